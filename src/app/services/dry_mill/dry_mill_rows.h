#pragma once

#include "l10n/money_format.h"
#include "services/intake/intake_numbers.h"

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <initializer_list>

// How the dry-mill screens read a backend row: a value as trimmed text ("" for none), and
// the first non-empty text of several keys.
namespace DryMillRows {

inline QString text(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return IntakeNumbers::valueText(value).trimmed();
}

inline QString first(const QVariantMap &row, std::initializer_list<const char *> keys, const QString &fallback)
{
    for (const char *key : keys) {
        const QString found = text(row.value(QString::fromLatin1(key)));
        if (!found.isEmpty())
            return found;
    }
    return fallback;
}

} // namespace DryMillRows

#include <cmath>

// Figures as the dry mill's statements and directories write them.
namespace DryMillFigures {

// `value` with exactly `decimals` decimals, rounded half away from zero ("-0" never shows).
inline QString fixed(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0)
        rounded = 0;
    return QString::number(rounded, 'f', decimals);
}

// A value read as a real number, 0 when it is missing or not a number.
inline double number(const QVariant &value)
{
    return IntakeNumbers::numberOr(value, 0);
}

// An amount of a statement row, exact; 0 when it is missing or not a number.
inline Money amount(const QVariant &value)
{
    return Money::fromVariant(value).value_or(Money());
}

// An amount in Kenyan shillings whatever the facility's currency, with exactly `decimals`
// decimals and no thousands separator: "KES 12500".
inline QString kes(Money amount, int decimals)
{
    return QStringLiteral("KES ") + amount.toFixed(decimals);
}

} // namespace DryMillFigures
