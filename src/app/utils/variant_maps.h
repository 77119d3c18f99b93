#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QVariant>
#include <QtCore/QVariantHash>
#include <QtCore/QVariantMap>

#include <optional>

// Key-value values carried in a QVariant, read as the text-keyed map the code works with.
namespace VariantMaps {

// `value` as a map when it holds a map, a hash or a JSON object; none otherwise.
inline std::optional<QVariantMap> asMap(const QVariant &value)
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

} // namespace VariantMaps
