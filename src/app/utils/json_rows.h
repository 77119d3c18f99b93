#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QVariantMap>

#include <optional>

// Rows of a backend reply (a JSON array of objects) as variant maps, the form the
// services and screens read.
namespace JsonRows {

// Every object of `rows` as a map, in order; elements that are not objects are left out.
inline QList<QVariantMap> objectMaps(const QJsonArray &rows)
{
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            out.append(row.toObject().toVariantMap());
    }
    return out;
}

// The same for a reply that must be an array of objects only; none when it is anything else.
inline std::optional<QList<QVariantMap>> strictObjectMaps(const QJsonValue &reply)
{
    if (!reply.isArray())
        return std::nullopt;
    QList<QVariantMap> out;
    for (const QJsonValue &row : reply.toArray()) {
        if (!row.isObject())
            return std::nullopt;
        out.append(row.toObject().toVariantMap());
    }
    return out;
}

} // namespace JsonRows
