#pragma once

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
