/*
 * Builds the texts of the finance queue screens from the raw backend rows, one small function per
 * title, subtitle or label. The functions change nothing and call no backend; they read a row
 * through FinanceValues, put a fallback where a value is missing and join the parts. Amounts
 * mostly pass through FinanceLabels::kes, which writes them as sent, while the unpaid balance is
 * computed here once and shared by the texts that show it. A function that returns an optional
 * gives none when its line should be left out.
 */
#include "services/finance/finance_queue_texts.h"

#include "l10n/counted_nouns.h"
#include "l10n/money_format.h"
#include "services/dispatch/dispatch_history_view.h"
#include "services/finance/cooperative_policy_helpers.h"
#include "services/finance/finance_labels.h"
#include "services/finance/finance_values.h"

#include <QtCore/QLocale>

namespace FinanceQueueTexts {

namespace {

namespace FV = FinanceValues;

// Missing text becomes empty, so the joined lines below keep their separators even when a part is
// absent.
QString queueRaw(const QVariantMap &row, const char *key)
{
    return FV::textOr(row.value(QLatin1String(key)), QString());
}

} // namespace

// Gives none without a snapshot, without a policy object in it, or with an empty season, so the
// prefix never stands alone.
std::optional<QString> activeSeasonHeader(const std::optional<QVariantMap> &snapshot)
{
    if (!snapshot)
        return std::nullopt;
    const std::optional<QVariantMap> policy = FV::object(snapshot->value(QStringLiteral("active_policy")));
    if (!policy)
        return std::nullopt;
    const QString season = queueRaw(*policy, "season");
    if (season.isEmpty())
        return std::nullopt;
    return QStringLiteral("Active season policy: ") + season;
}

QString creditFarmer(const QVariantMap &row)
{
    return FV::firstTextOr(row, {"farmer_name"}, QStringLiteral("Farmer"));
}

// Falls back from the store's name to its id, and to a fixed word only when the row has neither.
QString creditStore(const QVariantMap &row)
{
    return FV::firstTextOr(row, {"store_name", "agrovet_store_id"}, QStringLiteral("Agrovert"));
}

// Uses the formatted money style, unlike the titles below that write an amount as sent; a total
// that cannot be read as an amount gives none and not a zero.
std::optional<QString> creditTotal(const QVariantMap &row)
{
    const std::optional<Money> total = FV::amount(row.value(QStringLiteral("total_cost")));
    if (!total)
        return std::nullopt;
    return formatFacilityMoney(QStringLiteral("KES"), 0, *total);
}

QString creditItem(const QVariantMap &row)
{
    return FV::textOr(row.value(QStringLiteral("item_name")), QStringLiteral("Input order"));
}

// Gives none for one line or fewer, so the plural always fits: 3 elements read "3 line items". It
// counts every element of cart_items, including those that are not objects.
std::optional<QString> creditLineCount(const QVariantMap &row)
{
    const std::optional<QVariantList> lines = FV::list(row.value(QStringLiteral("cart_items")));
    if (!lines || lines->size() <= 1)
        return std::nullopt;
    return QString::number(lines->size()) + QStringLiteral(" line items");
}

QString creditSeasonLine(const QVariantMap &row)
{
    QString line = QStringLiteral("Season ") + FV::textOr(row.value(QStringLiteral("season")), QStringLiteral("—"));
    const std::optional<QDateTime> created = DispatchHistoryView::parseTimestamp(queueRaw(row, "created_at"));
    // The date is left out when created_at cannot be parsed. It is the local day: a row stamped
    // 22:30 UTC shows the next day at UTC+3. The C locale keeps the month names English on any
    // system.
    if (created)
        line += QStringLiteral(" • ") + QLocale::c().toString(created->toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
    return line;
}

QString creditAuthorityLine(const QVariantMap &row)
{
    QString authority = FV::textOr(row.value(QStringLiteral("approval_authority")), QStringLiteral("cooperative_finance"));
    // The row's code differs from the one the label function is given, so it is translated first.
    // A row without an authority takes the same path through the default; other codes go through
    // unchanged.
    if (authority == QLatin1String("cooperative_finance"))
        authority = QStringLiteral("cooperative_finance_only");
    QString line = QStringLiteral("Authority: ") + inputCreditApprovalModeLabel(authority);
    const QVariant max = row.value(QStringLiteral("policy_max_credit_per_farmer"));
    if (FV::present(max))
        line += QStringLiteral(" · Policy max ") + formatPolicyKes(max);
    return line;
}

// Accepts only a non-empty string; an id sent as a number gives none.
std::optional<QString> creditPolicyId(const QVariantMap &row)
{
    const QVariant id = row.value(QStringLiteral("cooperative_policy_id"));
    if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
        return std::nullopt;
    return id.toString();
}

QString disputeTitle(const QVariantMap &row)
{
    return queueRaw(row, "farmer_name") + QStringLiteral(" · ") + FinanceLabels::kes(row.value(QStringLiteral("applied_amount")));
}

QString disputeSubtitle(const QVariantMap &row)
{
    return FV::firstTextOr(row, {"store_name"}, QStringLiteral("Agrovert")) + QStringLiteral(" · ") + queueRaw(row, "reason")
           + QStringLiteral("\nStatus: ") + queueRaw(row, "dispute_status");
}

QString shortfallTitle(const QVariantMap &row)
{
    return queueRaw(row, "farmer_name") + QStringLiteral(" · ") + FinanceLabels::kes(row.value(QStringLiteral("amount")));
}

QString shortfallSubtitle(const QVariantMap &row)
{
    return queueRaw(row, "store_name") + QStringLiteral(" · ") + queueRaw(row, "season") + QStringLiteral(" · ")
           + queueRaw(row, "reason_context");
}

// Reads the same "amount" as shortfallTitle, so the confirmation names the figure shown in the
// list.
QString shortfallApprovalText(const QVariantMap &row)
{
    return QStringLiteral("Approve ") + FinanceLabels::kes(row.value(QStringLiteral("amount"))) + QStringLiteral(" guarantee draw for ")
           + queueRaw(row, "farmer_name")
           + QStringLiteral("? This commits reserve funds and creates an internal cooperative loan.");
}

// Positive for the rows that keepUnpaidFinancing lets through; for other records it can be zero
// or, when more was repaid than owed, negative.
Money unpaidBalance(const QVariantMap &record)
{
    return FV::amountOr(record.value(QStringLiteral("total_cost")), Money())
           - FV::amountOr(record.value(QStringLiteral("amount_repaid")), Money());
}

QString unpaidBalanceText(const QVariantMap &record)
{
    // No decimals, as a whole balance is written; a balance with cents keeps them, so the
    // amount put in the field is never more than what is unpaid.
    const Money balance = unpaidBalance(record);
    // 1500.00 equals its rounded value and reads "1500"; 1500.75 rounds to 1501, differs, and is
    // written in full.
    return balance.rounded(0) == balance ? balance.toFixed(0) : balance.toString();
}

QString unpaidRecordEntry(const QVariantMap &record)
{
    return FV::textOr(record.value(QStringLiteral("item_name")), QStringLiteral("Input")) + QStringLiteral(" · ")
           + queueRaw(record, "farmer_phone") + QStringLiteral(" · unpaid KES ") + unpaidBalanceText(record);
}

// Takes its maximum from unpaidBalanceText, so the limit in the label and the balance in the
// record's entry are always the same text.
QString shortfallAmountLabel(const QVariantMap &record)
{
    return QStringLiteral("Shortfall amount (max KES ") + unpaidBalanceText(record) + QLatin1Char(')');
}

// Shows the outstanding_amount sent with the row; it is not worked out with unpaidBalance.
QString legacyTitle(const QVariantMap &row)
{
    return queueRaw(row, "farmer_name") + QStringLiteral(" · ") + FinanceLabels::kes(row.value(QStringLiteral("outstanding_amount")));
}

QString legacySubtitle(const QVariantMap &row)
{
    return FV::firstTextOr(row, {"store_name", "agrovet_store_id"}, QString()) + QStringLiteral(" · ")
           + queueRaw(row, "approval_status") + QStringLiteral("\nPolicy season ") + queueRaw(row, "season")
           + QStringLiteral(" · original ") + FinanceLabels::kes(row.value(QStringLiteral("total_cost")));
}

QString batchStatus(const QVariantMap &row)
{
    return FV::textOr(row.value(QStringLiteral("status")), QStringLiteral("draft"));
}

QString batchTitle(const QVariantMap &row)
{
    return FV::firstTextOr(row, {"store_name", "agrovet_store_id"}, QString()) + QStringLiteral(" · ")
           + FinanceLabels::kes(row.value(QStringLiteral("total_amount")));
}

// The payment method is the stored code with blanks ("bank transfer"), not the label from
// remittanceMethods ("Bank transfer").
QString batchSubtitle(const QVariantMap &row)
{
    return queueRaw(row, "batch_number") + QStringLiteral(" · ") + batchStatus(row) + QStringLiteral(" · ")
           + FinanceLabels::spaced(queueRaw(row, "payment_method"));
}

QString storeEntry(const QVariantMap &store)
{
    // The count as sent, in the English of the line around it ("1 line" in the singular).
    const QString lines = queueRaw(store, "line_count");
    return queueRaw(store, "store_name") + QStringLiteral(" · ") + FinanceLabels::kes(store.value(QStringLiteral("pending_amount")))
           + QStringLiteral(" (") + lines + (lines == QLatin1String("1") ? QStringLiteral(" line)") : QStringLiteral(" lines)"));
}

// Each pair is the code, then its label. The list is built on the first call and lives until the
// program ends, so the returned reference stays valid.
const QList<QPair<QString, QString>> &remittanceMethods()
{
    static const QList<QPair<QString, QString>> methods = {{QStringLiteral("mpesa_b2b"), QStringLiteral("M-Pesa B2B")},
                                                           {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")}};
    return methods;
}

} // namespace FinanceQueueTexts
