/*
 * Turns loosely typed QVariant arguments into maps, integer checks and text. textForm calls itself
 * for the entries of maps and lists, so nested values are written by the same rules as the outer
 * one.
 */
#include "navigation/route_values.h"

#include "utils/json_numbers.h"
#include "utils/variant_maps.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

namespace RouteValues {

std::optional<QVariantMap> asMap(const QVariant &value)
{
    return VariantMaps::asMap(value);
}

bool isInteger(const QVariant &value)
{
    return JsonNumbers::heldInteger(value).has_value();
}

std::optional<QString> textForm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Inside a container an entry without a text form is written as "null", so its key or position
    // is kept; only the outermost value can give nullopt.
    const auto part = [](const QVariant &item) { return textForm(item).value_or(QStringLiteral("null")); };
    // QVariantMap iterates in key order, so b = 1 and a = null give "{a: null, b: 1}" whatever
    // order they were inserted in.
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
