/*
 * Reads numbers from typed text and from backend values, and formats them for display. The typed
 * text parsers return an empty optional on bad input, and the fallback readers build on the same
 * decimal reading. An unreadable value therefore never passes as zero unless zero is the chosen
 * fallback.
 */
#include "services/intake/intake_numbers.h"

#include "utils/json_numbers.h"
#include "utils/number_text.h"

#include <cmath>

namespace IntakeNumbers {

std::optional<double> parseDecimal(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // This screens characters, not their order: "1,000" and "inf" stop here, while "1e" passes and
    // is left to the conversion below.
    for (const QChar c : trimmed) {
        // Only what a decimal literal holds: digits, one sign, a point and an exponent.
        if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')
              || c == QLatin1Char('e') || c == QLatin1Char('E')))
            return std::nullopt;
    }
    return NumberText::finiteReal(trimmed);
}

std::optional<int> parseWholeNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // Fails on "2.0" and on values beyond the int range; "-3" reads as -3.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return JsonNumbers::holdsNumber(value) || type == QMetaType::Short || type == QMetaType::UShort;
}

std::optional<double> readDecimal(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    if (value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return parseDecimal(value.toString());
}

double numberOr(const QVariant &value, double fallback)
{
    return readDecimal(value).value_or(fallback);
}

int wholeOr(const QVariant &value, int fallback)
{
    const std::optional<double> number = readDecimal(value);
    if (!number)
        return fallback;
    return int(JsonNumbers::toWhole(*number, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                   .value_or(fallback));
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Whole values print without a decimal point: 250.0 gives "250". The finite check and the
        // limit keep the cast within qint64; 1e15 itself goes to the general format and prints as
        // "1e+15".
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    return value.toString();
}

} // namespace IntakeNumbers
