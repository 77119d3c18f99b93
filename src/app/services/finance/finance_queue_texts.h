#pragma once

#include "l10n/money.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The texts of the finance queue cards and dialogs. Amounts the cards show are the
// backend's values as it returned them (the JSON number's shortest text).
namespace FinanceQueueTexts {

// ---- Credit approvals ----
// "Active season policy: 2026", or none when the snapshot names no season.
std::optional<QString> activeSeasonHeader(const std::optional<QVariantMap> &snapshot);
QString creditFarmer(const QVariantMap &row);       // farmer_name, else "Farmer"
// store_name, else the name `knownNames` holds for agrovet_store_id, else "Agrovert"; the
// store's id is a key and never stands in for its name.
QString creditStore(const QVariantMap &row, const QHash<QString, QString> &knownNames = {});
// "KES 12,500" (whole, thousands separated), none without total_cost.
std::optional<QString> creditTotal(const QVariantMap &row);
QString creditItem(const QVariantMap &row);         // item_name, else "Input order"
// "3 line items" for a cart of more than one line.
std::optional<QString> creditLineCount(const QVariantMap &row);
// "Season 2026 • 05 Mar 2026" (the date only when created_at reads as a time).
QString creditSeasonLine(const QVariantMap &row);
// "Authority: Cooperative finance only · Policy max KES 50K".
QString creditAuthorityLine(const QVariantMap &row);
// The policy to open, when cooperative_policy_id is a non-empty text.
std::optional<QString> creditPolicyId(const QVariantMap &row);

// ---- Deduction disputes ----
QString disputeTitle(const QVariantMap &row);       // farmer · KES applied_amount
QString disputeSubtitle(const QVariantMap &row);    // store · reason \n Status: dispute_status

// ---- Guarantee shortfalls ----
QString shortfallTitle(const QVariantMap &row);
QString shortfallSubtitle(const QVariantMap &row);
QString shortfallApprovalText(const QVariantMap &row);
// total_cost minus amount_repaid, a missing value counting as 0.
Money unpaidBalance(const QVariantMap &record);
// item (else "Input") · farmer_phone · unpaid KES <balance, grouped, no decimals>
QString unpaidRecordEntry(const QVariantMap &record);
QString shortfallAmountLabel(const QVariantMap &record);
// A draw above the record's unpaid balance: the sentence that refuses it; none otherwise.
std::optional<QString> shortfallAmountRefusal(Money amount, const QVariantMap &record);

// ---- Legacy attribution ----
QString legacyTitle(const QVariantMap &row);
QString legacySubtitle(const QVariantMap &row);

// ---- Remittances ----
QString batchStatus(const QVariantMap &row);        // "draft" when missing
QString batchTitle(const QVariantMap &row);
QString batchSubtitle(const QVariantMap &row);
QString storeEntry(const QVariantMap &store);       // store · KES pending (n lines)
const QList<QPair<QString, QString>> &remittanceMethods(); // mpesa_b2b, bank_transfer
QString remittanceApprovalText(const QVariantMap &row);

} // namespace FinanceQueueTexts
