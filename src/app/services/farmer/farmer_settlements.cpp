/*
 * Turns one row of the settlement view into the ready texts of a card. fromRow reads optional
 * fields through settlementHas and amounts through settlementAmount, so a missing or null column
 * leads to a default text or a dropped line rather than an error. The net amount is shown as the
 * row gives it and is not worked out from gross and deductions.
 */
#include "services/farmer/farmer_settlements.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <cmath>
#include <optional>

namespace {

// A missing key gives an invalid QVariant and a JSON null gives a null one; both count as absent.
bool settlementHas(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    return v.isValid() && !v.isNull();
}

// An amount of the view as the backend sends it (a number, or a number's text); none when
// absent or not a number.
std::optional<double> settlementAmount(const QVariantMap &row, const char *key)
{
    if (!settlementHas(row, key))
        return std::nullopt;
    bool ok = false;
    const double value = row.value(QLatin1String(key)).toDouble(&ok);
    // Text such as "nan" or "inf" converts without an error, so the finite test is needed to keep
    // it off the card.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Two decimals, no grouping: the amount as the statement writes it.
QString settlementFixed(double amount)
{
    return QString::number(amount, 'f', 2);
}

} // namespace

SettlementCard SettlementCard::fromRow(const QVariantMap &row)
{
    SettlementCard card;
    // The settlement's own status wins, then the batch's, and a row with neither shows "pending".
    QString status = QStringLiteral("pending");
    if (settlementHas(row, "settlement_status"))
        status = row.value(QStringLiteral("settlement_status")).toString();
    else if (settlementHas(row, "batch_status"))
        status = row.value(QStringLiteral("batch_status")).toString();
    card.paid = status == QLatin1String("paid");
    // replace() edits in place, so it works on a copy: "awaiting_pricing" is shown as "awaiting
    // pricing".
    card.status = QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
    card.title = settlementHas(row, "batch_id") ? row.value(QStringLiteral("batch_id")).toString() : QStringLiteral("Batch");

    QStringList lines;
    const QString commodity = settlementHas(row, "commodity") ? row.value(QStringLiteral("commodity")).toString()
                                                              : QStringLiteral("Green coffee beans");
    lines.append(commodity + QStringLiteral(" • ") + card.status);
    const std::optional<double> gross = settlementAmount(row, "gross_amount");
    // Without a gross amount the line is dropped, deductions included. With a gross of 1500 and no
    // deductions it reads "Gross: KES 1500.00 • Deductions: KES 0.00".
    if (gross) {
        const double deductions = settlementAmount(row, "deductions_amount").value_or(0);
        lines.append(QStringLiteral("Gross: KES ") + settlementFixed(*gross) + QStringLiteral(" • Deductions: KES ")
                     + settlementFixed(deductions));
    }
    // An absent column converts to an empty list, so no details line is added.
    const QVariantList adjustments = row.value(QStringLiteral("approved_adjustments")).toList();
    if (!adjustments.isEmpty()) {
        QStringList parts;
        for (const QVariant &a : adjustments) {
            // Each adjustment becomes its type and reason, as in "input credit: seed advance", and
            // several are joined with "; ".
            const QVariantMap m = a.toMap();
            // The type is a key ("input_credit"): written as the status is, blanks for "_".
            parts.append(m.value(QStringLiteral("type")).toString().replace(QLatin1Char('_'), QLatin1Char(' ')) + QStringLiteral(": ")
                         + m.value(QStringLiteral("reason")).toString());
        }
        lines.append(QStringLiteral("Deduction details: ") + parts.join(QStringLiteral("; ")));
    }
    if (settlementHas(row, "exception_reason"))
        lines.append(QStringLiteral("Reason: ") + row.value(QStringLiteral("exception_reason")).toString());
    if (settlementHas(row, "payment_reference"))
        lines.append(QStringLiteral("Ref: ") + row.value(QStringLiteral("payment_reference")).toString());
    card.body = lines.join(QLatin1Char('\n'));
    // A row without a usable net amount leaves the text empty instead of showing zero.
    if (const std::optional<double> net = settlementAmount(row, "net_amount"))
        card.amount = QStringLiteral("KES ") + settlementFixed(*net);
    // Depends only on the reference and the reason; the gross and deduction lines do not count
    // here.
    card.threeLine = settlementHas(row, "payment_reference") || settlementHas(row, "exception_reason");
    return card;
}
