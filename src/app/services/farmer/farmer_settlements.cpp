#include "services/farmer/farmer_settlements.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>

#include <cmath>

namespace {

bool settlementHas(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    return v.isValid() && !v.isNull();
}

// The digits of a non-negative decimal text ("1500", "0.125") rounded half away from zero
// to `places` fraction digits.
QString roundDecimalText(const QString &text, int places)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? text : text.left(dot);
    QString fraction = dot < 0 ? QString() : text.mid(dot + 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    bool roundUp = fraction.size() > places && fraction.at(places) >= QLatin1Char('5');
    fraction = fraction.left(places).leftJustified(places, QLatin1Char('0'));
    QString digits = whole + fraction;
    if (roundUp) {
        int i = int(digits.size()) - 1;
        while (i >= 0) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    const int wholeLength = int(digits.size()) - places;
    QString out = digits.left(wholeLength);
    if (places > 0)
        out += QLatin1Char('.') + digits.mid(wholeLength);
    return out;
}

} // namespace

namespace SettlementText {

QString fixedDecimals(const QVariant &value, int places)
{
    bool ok = false;
    double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        number = 0;
    // The shortest text that reads back as the number is the decimal the backend sent.
    QString text = QString::number(std::abs(number), 'f', QLocale::FloatingPointShortest);
    const QString rounded = roundDecimalText(text, places);
    bool zero = true;
    for (QChar c : rounded) {
        if (c.isDigit() && c != QLatin1Char('0'))
            zero = false;
    }
    if (number < 0 && !zero)
        return QLatin1Char('-') + rounded;
    return rounded;
}

} // namespace SettlementText

SettlementCard SettlementCard::fromRow(const QVariantMap &row, const QString &currencyCode)
{
    SettlementCard card;
    QString status = QStringLiteral("pending");
    if (settlementHas(row, "settlement_status"))
        status = row.value(QStringLiteral("settlement_status")).toString();
    else if (settlementHas(row, "batch_status"))
        status = row.value(QStringLiteral("batch_status")).toString();
    card.paid = status == QLatin1String("paid");
    card.status = QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
    card.title = settlementHas(row, "batch_id") ? row.value(QStringLiteral("batch_id")).toString() : QStringLiteral("Batch");

    const QString code = currencyCode + QLatin1Char(' ');
    QStringList lines;
    const QString commodity = settlementHas(row, "commodity") ? row.value(QStringLiteral("commodity")).toString()
                                                              : QStringLiteral("Green coffee beans");
    lines.append(commodity + QStringLiteral(" • ") + card.status);
    if (settlementHas(row, "gross_amount")) {
        const QVariant deductions = settlementHas(row, "deductions_amount") ? row.value(QStringLiteral("deductions_amount")) : QVariant(0);
        lines.append(QStringLiteral("Gross: ") + code + SettlementText::fixedDecimals(row.value(QStringLiteral("gross_amount")), 2)
                     + QStringLiteral(" • Deductions: ") + code + SettlementText::fixedDecimals(deductions, 2));
    }
    const QVariantList adjustments = row.value(QStringLiteral("approved_adjustments")).toList();
    if (!adjustments.isEmpty()) {
        QStringList parts;
        for (const QVariant &a : adjustments) {
            const QVariantMap m = a.toMap();
            parts.append(m.value(QStringLiteral("type")).toString() + QStringLiteral(": ") + m.value(QStringLiteral("reason")).toString());
        }
        lines.append(QStringLiteral("Deduction details: ") + parts.join(QStringLiteral("; ")));
    }
    if (settlementHas(row, "exception_reason"))
        lines.append(QStringLiteral("Reason: ") + row.value(QStringLiteral("exception_reason")).toString());
    if (settlementHas(row, "payment_reference"))
        lines.append(QStringLiteral("Ref: ") + row.value(QStringLiteral("payment_reference")).toString());
    card.body = lines.join(QLatin1Char('\n'));
    if (settlementHas(row, "net_amount"))
        card.amount = code + SettlementText::fixedDecimals(row.value(QStringLiteral("net_amount")), 2);
    card.threeLine = settlementHas(row, "payment_reference") || settlementHas(row, "exception_reason");
    return card;
}
