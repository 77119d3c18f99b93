#pragma once

#include "utils/money.h"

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
QString creditStore(const QVariantMap &row);        // store_name, else agrovet_store_id, else "Agrovert"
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
// The unpaid balance with no decimals ("750"); a balance with cents keeps them ("749.5").
QString unpaidBalanceText(const QVariantMap &record);
// item (else "Input") · farmer_phone · unpaid KES <balance text>
QString unpaidRecordEntry(const QVariantMap &record);
// "Shortfall amount (max KES <balance text>)"; the maximum is not enforced.
QString shortfallAmountLabel(const QVariantMap &record);

// ---- Legacy attribution ----
QString legacyTitle(const QVariantMap &row);
QString legacySubtitle(const QVariantMap &row);

// ---- Remittances ----
QString batchStatus(const QVariantMap &row);        // "draft" when missing
QString batchTitle(const QVariantMap &row);         // store_name (else agrovet_store_id) · KES total_amount
QString batchSubtitle(const QVariantMap &row);      // batch_number · status · payment method with blanks for "_"
QString storeEntry(const QVariantMap &store);       // store · KES pending (n lines)
const QList<QPair<QString, QString>> &remittanceMethods(); // mpesa_b2b, bank_transfer

} // namespace FinanceQueueTexts
