#pragma once

#include "services/farmer/batch_item.h"

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <optional>

// What the settlement, adjustment and contract pages show and allow. Pure functions over
// the rows as the backend returns them; amounts "as the backend returns them" are the
// JSON number's shortest text.
namespace SettlementRules {

// ---- Settlements ----
// The row's status, "provisional" when missing.
QString status(const QVariantMap &settlement);
enum class Action { applyCredit, adjust, approve, pay };
// "provisional": apply credit, adjust, approve; "payable": pay; anything else: none.
QList<Action> actions(const QString &status);
QString actionLabel(Action action);
// The payments icon, or check_circle for "paid".
QString statusIcon(const QString &status);
QString title(const QVariantMap &settlement);    // "Batch " + batch_id
// contract_code (else "Contract") • status with blanks for "_" • KES net_amount
QString subtitle(const QVariantMap &settlement);
// The embedded contract's trigger is "buyer_sale".
bool isBuyerSale(const QVariantMap &settlement);
QString settlementId(const QVariantMap &settlement);

// A deduction line: title (the store's name, else "Agrovert"), subtitle (its status, else
// "applied", + " • input credit") and the amount ("KES " + applied_amount).
QString deductionTitle(const QVariantMap &line);
QString deductionSubtitle(const QVariantMap &line);
QString deductionAmount(const QVariantMap &line);

// A value as the backend returned it: a number in its shortest decimal text.
QString raw(const QVariant &value);

// Harvest batches in memory (maps with id, batchStatus, isSealed): the ids of those whose
// effective status (the batch status, else "sealed" for a sealed batch, else "active") is
// "received_at_coop", in their order.
QString effectiveBatchStatus(const QVariantMap &batch);
QStringList eligibleBatchIds(const QList<BatchItem> &batches);

// (value, label) in the order offered.
const QList<QPair<QString, QString>> &paymentMethods();   // mpesa, bank_transfer, cash
const QList<QPair<QString, QString>> &adjustmentTypes();  // levy, quality, credit_offset, manual
// A typed deduction amount: a positive number (blanks around it ignored); none otherwise.
std::optional<Money> adjustmentAmount(const QString &typed);

// ---- Contracts ----
// A missing active counts as active.
bool isContractActive(const QVariantMap &contract);
// The text form of every settlement's contract_id (missing and empty ones left out).
QSet<QString> usedContractIds(const QList<QVariantMap> &settlements);
QString contractId(const QVariantMap &contract);
bool isContractLocked(const QVariantMap &contract, const QSet<QString> &usedIds);
// Active and not used.
bool isContractEditable(const QVariantMap &contract, const QSet<QString> &usedIds);
// The trigger values in the dialog's order.
const QStringList &triggerValues(); // facility_acceptance, destination_acceptance, buyer_sale
QString triggerCardLabel(const QVariant &trigger);   // "Unknown trigger" for another value
QString triggerDialogLabel(const QString &trigger);
// The product forms of the dialog: none ("Any form / legacy transition") first.
const QList<QPair<QString, QString>> &productForms();
// trigger card label • currency (else "KES"), a blank, price_per_kg as stored and "/kg"
// ("Facility acceptance • KES 45.5/kg").
QString contractPriceLine(const QVariantMap &contract);
// "Form: " + product_form, empty without one.
QString contractFormLine(const QVariantMap &contract);
// The dialog's validation: the first failing rule's sentence, none when the form passes.
std::optional<QString> contractFormError(bool creating, const QString &code, const QString &price);
// The typed price as a number (blanks ignored), none when it is not one.
std::optional<Money> contractPrice(const QString &typed);

// ---- Adjustments ----
QString adjustmentTitle(const QVariantMap &adjustment);   // adjustment_type • KES deduction_amount
QString adjustmentReason(const QVariantMap &adjustment);  // "" when missing

} // namespace SettlementRules
