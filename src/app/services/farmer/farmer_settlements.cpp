#include "services/farmer/farmer_settlements.h"

#include "l10n/key_labels.h"
#include "l10n/money_format.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantList>

namespace {

bool settlementHas(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    return v.isValid() && !v.isNull();
}

} // namespace

SettlementCard SettlementCard::fromRow(const QVariantMap &row, const QString &currencyCode)
{
    SettlementCard card;
    QString status = QStringLiteral("pending");
    if (settlementHas(row, "settlement_status"))
        status = row.value(QStringLiteral("settlement_status")).toString();
    else if (settlementHas(row, "batch_status"))
        status = row.value(QStringLiteral("batch_status")).toString();
    card.paid = status == QLatin1String("paid");
    card.status = KeyLabels::label({}, status);
    card.title = settlementHas(row, "batch_id") ? row.value(QStringLiteral("batch_id")).toString() : QStringLiteral("Batch");

    // Amounts in the one money text of the app: the code, digit grouping, two decimals.
    const auto money = [&currencyCode](const QVariant &value) {
        return formatFacilityMoney(currencyCode, 2, Money::fromVariant(value).value_or(Money()));
    };
    QStringList lines;
    const QString commodity = settlementHas(row, "commodity") ? row.value(QStringLiteral("commodity")).toString()
                                                              : QStringLiteral("Green coffee beans");
    lines.append(commodity + QStringLiteral(" • ") + card.status);
    if (settlementHas(row, "gross_amount")) {
        const QVariant deductions = settlementHas(row, "deductions_amount") ? row.value(QStringLiteral("deductions_amount")) : QVariant(0);
        lines.append(QStringLiteral("Gross: ") + money(row.value(QStringLiteral("gross_amount"))) + QStringLiteral(" • Deductions: ")
                     + money(deductions));
    }
    const QVariantList adjustments = row.value(QStringLiteral("approved_adjustments")).toList();
    if (!adjustments.isEmpty()) {
        QStringList parts;
        for (const QVariant &a : adjustments) {
            const QVariantMap m = a.toMap();
            parts.append(KeyLabels::label({}, m.value(QStringLiteral("type")).toString()) + QStringLiteral(": ")
                         + m.value(QStringLiteral("reason")).toString());
        }
        lines.append(QStringLiteral("Deduction details: ") + parts.join(QStringLiteral("; ")));
    }
    if (settlementHas(row, "exception_reason"))
        lines.append(QStringLiteral("Reason: ") + row.value(QStringLiteral("exception_reason")).toString());
    if (settlementHas(row, "payment_reference"))
        lines.append(QStringLiteral("Ref: ") + row.value(QStringLiteral("payment_reference")).toString());
    card.body = lines.join(QLatin1Char('\n'));
    if (settlementHas(row, "net_amount"))
        card.amount = money(row.value(QStringLiteral("net_amount")));
    card.threeLine = settlementHas(row, "payment_reference") || settlementHas(row, "exception_reason");
    return card;
}
