#include "navigation/route_values.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace RouteValues {

std::optional<QVariantMap> asMap(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap:
        return value.toMap();
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    default:
        return std::nullopt;
    }
}

bool isInteger(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

std::optional<QString> textForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const auto part = [](const QVariant &item) { return textForm(item).value_or(QStringLiteral("null")); };
    if (const std::optional<QVariantMap> map = asMap(value)) {
        QStringList pairs;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            pairs.append(it.key() + QStringLiteral(": ") + part(it.value()));
        return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList
        || value.metaType().id() == QMetaType::QJsonArray) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(part(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (!value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

} // namespace RouteValues
