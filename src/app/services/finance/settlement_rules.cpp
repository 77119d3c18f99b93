/*
 * Turns settlement, batch, deduction and contract records into the texts, choices and input checks
 * of the settlement screens. The functions keep no state between calls apart from fixed lists
 * built on first use, and they reach no backend. Most read a field through raw or status, which
 * put a plain text in place of a missing value, and build on that. A settlement's status decides
 * its actions, while the contract ids found in the settlements decide which contracts are locked.
 * Trigger values and both their labels come from one table, so they stay in step.
 */
#include "services/finance/settlement_rules.h"

#include "l10n/money_format.h"
#include "services/coffee_product_form.h"
#include "services/finance/finance_labels.h"
#include "services/finance/finance_values.h"
#include "utils/key_table.h"

namespace SettlementRules {

namespace {

namespace FV = FinanceValues;

// The contract is expected as an object embedded in the settlement. When it is absent or not an
// object the result is none, and each caller has its own answer for that.
std::optional<QVariantMap> settlementContract(const QVariantMap &settlement)
{
    return FV::object(settlement.value(QStringLiteral("facility_purchase_contracts")));
}

} // namespace

// A missing value becomes an empty text, so callers test isEmpty() instead of telling absent from
// empty.
QString raw(const QVariant &value)
{
    return FV::textOr(value, QString());
}

// A settlement without a status counts as provisional, and passing that on to actions offers the
// provisional steps.
QString status(const QVariantMap &settlement)
{
    return FV::textOr(settlement.value(QStringLiteral("status")), QStringLiteral("provisional"));
}

// A provisional settlement can still be changed or approved, a payable one can only be paid. Any
// other status, "paid" included, gives an empty list.
QList<Action> actions(const QString &status)
{
    if (status == QLatin1String("provisional"))
        return {Action::applyCredit, Action::adjust, Action::approve};
    if (status == QLatin1String("payable"))
        return {Action::pay};
    return {};
}

QString actionLabel(Action action)
{
    switch (action) {
    case Action::applyCredit: return QStringLiteral("Apply agrovet credit");
    case Action::adjust: return QStringLiteral("Adjust");
    case Action::approve: return QStringLiteral("Approve");
    case Action::pay: return QStringLiteral("Pay");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new action lacks a label.
    return {};
}

QString statusIcon(const QString &status)
{
    return status == QLatin1String("paid") ? QStringLiteral("check_circle") : QStringLiteral("payments");
}

QString title(const QVariantMap &settlement)
{
    return QStringLiteral("Batch ") + raw(settlement.value(QStringLiteral("batch_id")));
}

QString subtitle(const QVariantMap &settlement)
{
    QString code = QStringLiteral("Contract");
    // The word "Contract" stays in place both when no contract is embedded and when its code is
    // empty, so the line does not begin with a bare separator.
    if (const std::optional<QVariantMap> contract = settlementContract(settlement)) {
        const QString text = raw(contract->value(QStringLiteral("contract_code")));
        if (!text.isEmpty())
            code = text;
    }
    return code + QStringLiteral(" • ") + FinanceLabels::spaced(status(settlement)) + QStringLiteral(" • ")
           + FinanceLabels::kes(settlement.value(QStringLiteral("net_amount")));
}

// False without an embedded contract, so a settlement read without its contract is not recognised
// as a buyer sale.
bool isBuyerSale(const QVariantMap &settlement)
{
    const std::optional<QVariantMap> contract = settlementContract(settlement);
    return contract && raw(contract->value(QStringLiteral("settlement_trigger"))) == QLatin1String("buyer_sale");
}

QString settlementId(const QVariantMap &settlement)
{
    return raw(settlement.value(QStringLiteral("settlement_id")));
}

QString deductionTitle(const QVariantMap &line)
{
    if (const std::optional<QVariantMap> store = FV::object(line.value(QStringLiteral("agrovets")))) {
        const QString name = raw(store->value(QStringLiteral("name")));
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Agrovert");
}

QString deductionSubtitle(const QVariantMap &line)
{
    return FV::textOr(line.value(QStringLiteral("status")), QStringLiteral("applied")) + QStringLiteral(" • input credit");
}

QString deductionAmount(const QVariantMap &line)
{
    return FinanceLabels::kes(line.value(QStringLiteral("applied_amount")));
}

// A stored batchStatus wins over the isSealed flag: "received_at_coop" with isSealed true stays
// "received_at_coop". The flag counts only when the status is empty, and a missing flag reads as
// false, giving "active".
QString effectiveBatchStatus(const QVariantMap &batch)
{
    const QString status = raw(batch.value(QStringLiteral("batchStatus")));
    if (!status.isEmpty())
        return status;
    return batch.value(QStringLiteral("isSealed")).toBool() ? QStringLiteral("sealed") : QStringLiteral("active");
}

// Keeps the order of the given batches and does not remove duplicates.
QStringList eligibleBatchIds(const QList<BatchItem> &batches)
{
    QStringList ids;
    for (const BatchItem &batch : batches) {
        if (batch.effectiveStatus() == QLatin1String("received_at_coop"))
            ids.append(batch.batchId);
    }
    return ids;
}

// Each pair is the value, then its label for the user. The list is built once and lives until the
// program ends, so the returned reference stays valid.
const QList<QPair<QString, QString>> &paymentMethods()
{
    static const QList<QPair<QString, QString>> methods = {{QStringLiteral("mpesa"), QStringLiteral("M-Pesa")},
                                                           {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
                                                           {QStringLiteral("cash"), QStringLiteral("Cash")}};
    return methods;
}

const QList<QPair<QString, QString>> &adjustmentTypes()
{
    static const QList<QPair<QString, QString>> types = {{QStringLiteral("levy"), QStringLiteral("Levy")},
                                                         {QStringLiteral("quality"), QStringLiteral("Quality adjustment")},
                                                         {QStringLiteral("credit_offset"), QStringLiteral("Credit offset")},
                                                         {QStringLiteral("manual"), QStringLiteral("Manual deduction")}};
    return types;
}

// Zero is refused as well as negative or unreadable text: "250" gives 250, while "0" and "-5" give
// none. Contract prices differ, as they may be zero.
std::optional<Money> adjustmentAmount(const QString &typed)
{
    const std::optional<Money> amount = Money::parse(typed);
    if (!amount || !amount->isPositive())
        return std::nullopt;
    return amount;
}

// A contract is inactive only when the field holds a real boolean false. A missing field, the text
// "false" or the number 0 all count as active.
bool isContractActive(const QVariantMap &contract)
{
    const QVariant active = contract.value(QStringLiteral("active"));
    if (!FV::present(active))
        return true;
    return !(active.typeId() == QMetaType::Bool && !active.toBool());
}

// Collects the contracts that settlements already refer to, for isContractLocked and
// isContractEditable. Settlements without a contract id add nothing.
QSet<QString> usedContractIds(const QList<QVariantMap> &settlements)
{
    QSet<QString> ids;
    for (const QVariantMap &settlement : settlements) {
        const QString id = raw(settlement.value(QStringLiteral("contract_id")));
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QString contractId(const QVariantMap &contract)
{
    return raw(contract.value(QStringLiteral("contract_id")));
}

bool isContractLocked(const QVariantMap &contract, const QSet<QString> &usedIds)
{
    const QString id = contractId(contract);
    return !id.isEmpty() && usedIds.contains(id);
}

// Both conditions must hold: an active contract stops being editable once any settlement in the
// set uses it, and an inactive one is not editable even if unused.
bool isContractEditable(const QVariantMap &contract, const QSet<QString> &usedIds)
{
    return isContractActive(contract) && !isContractLocked(contract, usedIds);
}

namespace {

// The settlement triggers in the dialog's order: the value, its card label and its dialog label.
struct SettlementTrigger {
    const char *key; // the trigger's value
    const char *card;
    const char *dialog;
};

// The order matters twice: triggerValues returns the values in it, and triggerDialogLabel falls
// back to the first entry. Putting another entry first changes that fallback.
constexpr SettlementTrigger kSettlementTriggers[] = {
    {"facility_acceptance", "Facility acceptance", "Pay after facility acceptance"},
    {"destination_acceptance", "Destination receipt", "Pay after destination receipt"},
    {"buyer_sale", "Buyer sale", "Pay after buyer sale approval"},
};

} // namespace

// Built from the table on the first call, so a trigger added there appears here without a second
// edit.
const QStringList &triggerValues()
{
    static const QStringList values = [] {
        QStringList all;
        for (const SettlementTrigger &trigger : kSettlementTriggers)
            all.append(QLatin1String(trigger.key));
        return all;
    }();
    return values;
}

// Unlike the dialog label, an unrecognised or missing trigger is named as unknown here rather than
// shown as the first one.
QString triggerCardLabel(const QVariant &trigger)
{
    const SettlementTrigger *known = KeyTable::find(kSettlementTriggers, raw(trigger));
    return known ? QString::fromLatin1(known->card) : QStringLiteral("Unknown trigger");
}

QString triggerDialogLabel(const QString &trigger)
{
    // Any other value reads as the first trigger, facility acceptance.
    const SettlementTrigger *known = KeyTable::find(kSettlementTriggers, trigger);
    return QString::fromLatin1((known ? known : &kSettlementTriggers[0])->dialog);
}

const QList<QPair<QString, QString>> &productForms()
{
    static const QList<QPair<QString, QString>> forms = {
        {QString(), QStringLiteral("Any form / legacy transition")},
        {QStringLiteral("coffee_cherry"), QStringLiteral("Fresh cherry")},
        {QStringLiteral("wet_parchment"), QStringLiteral("Wet parchment")},
        {QStringLiteral("dry_parchment"), QStringLiteral("Dry parchment")},
        {QStringLiteral("green_coffee_beans"), QStringLiteral("Green coffee beans")}};
    return forms;
}

// With trigger "buyer_sale", no currency and a price stored as the text "85", the line reads
// "Buyer sale • KES 85/kg".
QString contractPriceLine(const QVariantMap &contract)
{
    // The contract's own currency ("KES" when it has none) and the price as stored.
    const QString currency = FV::textOr(contract.value(QStringLiteral("currency")), QStringLiteral("KES"));
    return triggerCardLabel(contract.value(QStringLiteral("settlement_trigger"))) + QStringLiteral(" • ") + currency
           + QLatin1Char(' ') + FinanceLabels::asSent(contract.value(QStringLiteral("price_per_kg"))) + QStringLiteral("/kg");
}

// Shows the stored value, not the label from productForms: "wet_parchment" reads "Form:
// wet_parchment". Without a form the result is empty.
QString contractFormLine(const QVariantMap &contract)
{
    const QString form = raw(contract.value(QStringLiteral("product_form")));
    return form.isEmpty() ? QString() : QStringLiteral("Form: ") + form;
}

// Only parses; a negative price passes here and is refused by contractFormError, so that check has
// to come before the value is used.
std::optional<Money> contractPrice(const QString &typed)
{
    return Money::parse(typed);
}

// Returns the first problem found, or none when the form can be sent. The code is checked only for
// a new contract and after trimming, so " AB " counts as 2 characters and is refused. A price of 0
// is accepted; a negative or unreadable one is not.
std::optional<QString> contractFormError(bool creating, const QString &code, const QString &price)
{
    if (creating && code.trimmed().size() < 3)
        return QStringLiteral("Enter a contract code of at least 3 characters.");
    const std::optional<Money> value = contractPrice(price);
    if (!value || value->isNegative())
        return QStringLiteral("Enter a valid non-negative price per kg.");
    return std::nullopt;
}

QString adjustmentTitle(const QVariantMap &adjustment)
{
    // The stored type, not its label.
    return raw(adjustment.value(QStringLiteral("adjustment_type"))) + QStringLiteral(" • ")
           + FinanceLabels::kes(adjustment.value(QStringLiteral("deduction_amount")));
}

QString adjustmentReason(const QVariantMap &adjustment)
{
    return raw(adjustment.value(QStringLiteral("reason")));
}

} // namespace SettlementRules
