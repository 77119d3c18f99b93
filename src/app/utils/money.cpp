/*
 * Converts decimal texts, JSON values and variants to ten-thousandths and back, and does the
 * arithmetic that needs rounding. Texts and floating numbers go through Money::parse, while
 * integers are scaled directly. Products and quotients are formed in 128 bits and rounded by one
 * helper, so halves are treated alike everywhere. Values being read pass moneyNarrow before they
 * become a Money, but the arithmetic methods cast their result back to qint64 without that check.
 */
#include "utils/money.h"

#include <QtCore/QJsonValue>
#include <QtCore/QLocale>
#include <QtCore/QVariant>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A double-width integer for products and quotients of ten-thousandths.
__extension__ typedef __int128 Wide;

constexpr qint64 kMoneyMaxUnits = std::numeric_limits<qint64>::max();
// Exponents past this only ever overflow or round to zero.
constexpr int kMoneyExponentCap = 100000;

// The exponent must stay at or below 38 for the result to fit; zero gives 1.
Wide moneyPowerOfTen(int exponent)
{
    Wide value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// n / d to the nearest whole number, halves away from zero (d != 0).
Wide moneyRoundedQuotient(Wide n, Wide d)
{
    // The sign is set aside so that rounding is symmetric: 25 / 10 has remainder 5, doubled to 10,
    // and gives 3, while -25 / 10 gives -3.
    const bool negative = (n < 0) != (d < 0);
    if (n < 0)
        n = -n;
    if (d < 0)
        d = -d;
    Wide q = n / d;
    if ((n % d) * 2 >= d)
        ++q;
    return negative ? -q : q;
}

// The range is symmetric and leaves out the lowest qint64, so an amount that passes here can be
// negated without overflow.
std::optional<qint64> moneyNarrow(Wide value)
{
    if (value > Wide(kMoneyMaxUnits) || value < -Wide(kMoneyMaxUnits))
        return std::nullopt;
    return qint64(value);
}

// The whole number spelt by `digits` (at most 38 of them, no sign).
Wide moneyDigitsValue(const QString &digits)
{
    Wide value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Expects a value that is not negative, as a negative one would skip the loop and give an empty
// text. The digits come lowest first, hence the prepend.
QString moneyWideText(Wide value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString text;
    while (value > 0) {
        text.prepend(QChar(u'0' + int(value % 10)));
        value /= 10;
    }
    return text;
}

bool moneyIsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A whole amount, when it fits.
std::optional<Money> moneyOfWhole(Wide whole)
{
    // The product is formed in 128 bits, so even the largest unsigned 64-bit input reaches the
    // range check without overflow.
    const std::optional<qint64> units = moneyNarrow(whole * Money::kScale);
    if (!units)
        return std::nullopt;
    return Money::fromUnits(*units);
}

// Steps past a sign at `i`, if there is one; true for a minus.
bool moneyTakeSign(QStringView s, qsizetype &i)
{
    if (i >= s.size() || (s[i] != u'+' && s[i] != u'-'))
        return false;
    return s[i++] == u'-';
}

} // namespace

std::optional<Money> Money::parse(QStringView text)
{
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    const bool negative = moneyTakeSign(s, i);
    // Holds the integer and fraction digits together without the point; fractionDigits remembers
    // where the point stood.
    QString digits;
    qsizetype fractionDigits = 0;
    bool anyDigit = false;
    while (i < s.size() && moneyIsDigit(s[i])) {
        digits.append(s[i++]);
        anyDigit = true;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && moneyIsDigit(s[i])) {
            digits.append(s[i++]);
            ++fractionDigits;
            anyDigit = true;
        }
    }
    // Refuses an empty text, a lone sign and a lone point.
    if (!anyDigit)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        const bool negativeExponent = moneyTakeSign(s, i);
        if (i >= s.size() || !moneyIsDigit(s[i]))
            return std::nullopt;
        while (i < s.size() && moneyIsDigit(s[i])) {
            // Capping at each step keeps a very long exponent from overflowing while its digits
            // are still consumed.
            exponent = std::min<qint64>(exponent * 10 + (s[i].unicode() - u'0'), kMoneyExponentCap);
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    // Leftover characters refuse the whole text: "1,250" stops at the comma and is not read as 1.
    if (i != s.size())
        return std::nullopt;

    // The value is digits × 10^(exponent - fractionDigits); in units one more factor 10^4.
    qsizetype leading = 0;
    // Without leading zeros the digit count measures the size of the number, which the limits
    // below rely on. It also lets zero with a huge exponent come out as zero.
    while (leading < digits.size() && digits[leading] == u'0')
        ++leading;
    digits.remove(0, leading);
    if (digits.isEmpty())
        return Money();
    // "2.5e6" has digits 25 and one fraction digit, so shift is 6 - 1 + 4 = 9 and the result is 25
    // × 10^9 units.
    const qint64 shift = exponent - fractionDigits + kDecimals;
    Wide units = 0;
    if (shift >= 0) {
        // The first digit is not zero and the largest qint64 has 19 digits, so a longer number
        // cannot fit. The test also bounds the power computed next.
        if (digits.size() + shift > 19)
            return std::nullopt;
        units = moneyDigitsValue(digits) * moneyPowerOfTen(int(shift));
    } else {
        // The number of leading digits that survive at four decimals. "1.23456" keeps 5 digits,
        // drops the 6 and gives 12346 units. "0.00005" keeps none but rounds up to 1 unit;
        // "0.000005" has keep -1 and gives 0.
        const qint64 keep = digits.size() + shift;
        if (keep > 19)
            return std::nullopt;
        QChar firstDropped = u'0';
        if (keep >= 0 && keep < digits.size())
            firstDropped = digits[keep];
        units = keep > 0 ? moneyDigitsValue(digits.left(keep)) : 0;
        // The dropped part is at least one half exactly when its first digit is 5 or more.
        if (firstDropped >= u'5')
            ++units;
    }
    // Nineteen digits can still exceed the range, so the exact check comes last.
    const std::optional<qint64> narrowed = moneyNarrow(negative ? -units : units);
    if (!narrowed)
        return std::nullopt;
    return Money(*narrowed);
}

std::optional<Money> Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The shortest text turns 0.1 into "0.1" and so into exactly 1000 units, without the binary
    // remainder.
    return parse(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<Money> Money::fromJson(const QJsonValue &value)
{
    if (value.isString())
        return parse(value.toString());
    if (!value.isDouble())
        return std::nullopt;
    // The JSON reader keeps integers that fit as integers; they need no decimal text.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return moneyOfWhole(Wide(number.toLongLong()));
    return fromDouble(value.toDouble());
}

std::optional<Money> Money::fromVariant(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return moneyOfWhole(Wide(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Read as unsigned so that a value above the signed range is refused by the range check
        // instead of wrapping to a negative amount.
        return moneyOfWhole(Wide(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::QString:
        return parse(value.toString());
    case QMetaType::QJsonValue:
        return fromJson(value.toJsonValue());
    default:
        return std::nullopt;
    }
}

Money Money::rounded(int decimals) const
{
    const int places = std::clamp(decimals, 0, kDecimals);
    // For two decimals the step is 100 units: 12.3456 is 123456 units, rounds to 1235 steps and
    // becomes 123500.
    const Wide step = moneyPowerOfTen(kDecimals - places);
    return Money(qint64(moneyRoundedQuotient(m_units, step) * step));
}

QString Money::toFixed(int decimals, int divideByPowerOfTen) const
{
    const int places = std::clamp(decimals, 0, 30);
    const int shift = std::clamp(divideByPowerOfTen, 0, 14);
    const int scale = kDecimals + shift; // decimal places of m_units read after the shift
    // Widened before the negation, which would overflow for the lowest qint64.
    Wide magnitude = m_units < 0 ? -Wide(m_units) : Wide(m_units);
    int fraction = places;
    int padding = 0;
    if (scale > places) {
        // Shift and rounding happen in a single division, so nothing is rounded twice. 1250000
        // with toFixed(1, 6) is 12500000000 units, divided by 10^9 to 12.5, rounded to 13 and
        // written "1.3".
        magnitude = moneyRoundedQuotient(magnitude, moneyPowerOfTen(scale - places));
    } else {
        // Every stored digit is shown, and the places beyond them are filled with zeros after the
        // point is set.
        fraction = scale;
        padding = places - scale;
    }
    QString digits = moneyWideText(magnitude);
    if (fraction > 0) {
        // Guarantees a digit before the point: 5 units with four fraction digits become "00005",
        // then "0.0005".
        if (digits.size() <= fraction)
            digits.prepend(QString(fraction + 1 - digits.size(), u'0'));
        digits.insert(digits.size() - fraction, u'.');
    }
    if (padding > 0)
        digits.append(QString(padding, u'0'));
    // Tests the rounded magnitude, so -0.4 at no decimals is written "0".
    if (m_units < 0 && magnitude != 0)
        digits.prepend(u'-');
    return digits;
}

QString Money::toString() const
{
    QString text = toFixed(kDecimals);
    // toFixed(kDecimals) contains a point, which stops the loop before it reaches integer zeros:
    // "100.0000" becomes "100." and then "100".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QJsonValue Money::toJson() const
{
    if (isWhole())
        return QJsonValue(m_units / kScale);
    return QJsonValue(toString().toDouble());
}

Money Money::multipliedBy(Money factor) const
{
    // Both factors carry the scale, so one is divided out: 12.5 × 0.2 is 125000 × 2000 / 10000 =
    // 25000 units, or 2.5.
    return Money(qint64(moneyRoundedQuotient(Wide(m_units) * factor.m_units, kScale)));
}

Money Money::dividedBy(qint64 divisor) const
{
    // A zero divisor gives a zero amount.
    if (divisor == 0)
        return Money();
    return Money(qint64(moneyRoundedQuotient(m_units, divisor)));
}

Money Money::percentOf(Money percent) const
{
    // 16 per cent of 250 is 2500000 × 160000 / 1000000 = 400000 units, or 40.
    return Money(qint64(moneyRoundedQuotient(Wide(m_units) * percent.m_units, Wide(100) * kScale)));
}

std::optional<qint64> parseWholeNumber(QStringView text)
{
    const QStringView s = text.trimmed();
    qsizetype i = 0;
    const bool negative = moneyTakeSign(s, i);
    if (i >= s.size())
        return std::nullopt;
    Wide value = 0;
    for (; i < s.size(); ++i) {
        if (!moneyIsDigit(s[i]))
            return std::nullopt;
        value = value * 10 + (s[i].unicode() - u'0');
        // Allows one past the largest qint64, the magnitude of the lowest one, until the sign is
        // applied. Stopping here also keeps long inputs from overflowing the accumulator.
        if (value > Wide(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > Wide(std::numeric_limits<qint64>::max()) || value < Wide(std::numeric_limits<qint64>::min()))
        return std::nullopt;
    return qint64(value);
}
