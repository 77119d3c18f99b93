/*
 * Reads numbers out of doubles, JSON values and variants, giving nothing instead of an unfit
 * value. Doubles and numeric texts end in toWhole, which checks range before it casts, while
 * variants that already hold integers skip the double step.
 */
#include "utils/json_numbers.h"

#include "utils/number_text.h"

#include <cmath>

namespace JsonNumbers {

std::optional<qint64> toWhole(double value, qint64 min, qint64 max, Rounding rounding)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Truncation goes towards zero: 2.7 gives 2 and -2.7 gives -2, while up gives 3 and -2.
    const double whole = rounding == Rounding::up ? std::ceil(value) : std::trunc(value);
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits qint64.
    constexpr double kLimit = 9223372036854775808.0;
    // The upper test is strict because 2^63 itself is one past the largest qint64.
    if (!(whole >= -kLimit && whole < kLimit))
        return std::nullopt;
    const qint64 n = static_cast<qint64>(whole);
    if (n < min || n > max)
        return std::nullopt;
    return n;
}

std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 min, qint64 max, Rounding rounding)
{
    if (!value.isDouble())
        return std::nullopt;
    return toWhole(value.toDouble(), min, max, rounding);
}

std::optional<qint64> wholeNumber(const QVariant &value, qint64 min, qint64 max, Rounding rounding)
{
    // Integers are compared as integers, since a double would lose digits beyond 2^53.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
        const qint64 n = value.toLongLong();
        if (n < min || n > max)
            return std::nullopt;
        return n;
    }
    case QMetaType::ULongLong: {
        const quint64 u = value.toULongLong();
        // The first test must precede the casts, which would turn a larger value negative.
        if (u > quint64(std::numeric_limits<qint64>::max()) || qint64(u) < min || qint64(u) > max)
            return std::nullopt;
        return qint64(u);
    }
    default:
        break;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return toWhole(d, min, max, rounding);
}

std::optional<qint64> heldInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

bool holdsNumber(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::Double || type == QMetaType::Float || heldInteger(value).has_value();
}

std::optional<double> realOf(const QVariant &value)
{
    if (holdsNumber(value))
        return value.toDouble();
    // Reached only by values that hold no number; a bool's text "true" is then refused by
    // finiteReal.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return NumberText::finiteReal(value.toString());
}

} // namespace JsonNumbers
