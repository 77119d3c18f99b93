/*
 * Converts a role to and from its lower-case text, falling back to farmer for text that names no
 * other role.
 */
#include "domain/user_role.h"

QString UserRole::name() const
{
    switch (m_value) {
    case aggregator:
        return QStringLiteral("aggregator");
    case agrovet:
        return QStringLiteral("agrovet");
    case exporter:
        return QStringLiteral("exporter");
    case farmer:
        break;
    }
    return QStringLiteral("farmer");
}

UserRole UserRole::fromDbValue(const QString &text)
{
    // Letter case is ignored but spaces are not: "Exporter" is recognised, while " exporter" gives
    // farmer.
    const QString lower = text.toLower();
    if (lower == QLatin1String("aggregator"))
        return aggregator;
    if (lower == QLatin1String("agrovet"))
        return agrovet;
    if (lower == QLatin1String("exporter"))
        return exporter;
    return farmer;
}

UserRole UserRole::fromDbValue(const QVariant &value)
{
    if (value.isNull() || !value.canConvert<QString>())
        return farmer;
    return fromDbValue(value.toString());
}
