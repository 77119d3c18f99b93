/*
 * Turns boundary vertices into JSON and back, storing each coordinate under a long and a short
 * key. Reading accepts either key, and numbers held as text as well.
 */
#include "services/plots/boundary_points.h"

#include "utils/number_text.h"

#include <QtCore/QJsonObject>

namespace {

double boundaryCoordinate(const QJsonObject &vertex, const char *longKey, const char *shortKey)
{
    // A null under the long key falls back to the short key just as a missing one does. Unparsable
    // text there does not: it reads as 0 even when the short key holds a good number.
    QJsonValue v = vertex.value(QLatin1String(longKey));
    if (v.isUndefined() || v.isNull())
        v = vertex.value(QLatin1String(shortKey));
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return NumberText::real(v.toString()).value_or(0);
    return 0;
}

} // namespace

namespace BoundaryPoints {

QJsonArray toJson(const QList<LatLng> &points)
{
    QJsonArray out;
    for (const LatLng &p : points) {
        QJsonObject vertex;
        vertex.insert(QStringLiteral("latitude"), p.latitude);
        vertex.insert(QStringLiteral("longitude"), p.longitude);
        vertex.insert(QStringLiteral("lat"), p.latitude);
        vertex.insert(QStringLiteral("lng"), p.longitude);
        out.append(vertex);
    }
    return out;
}

QList<LatLng> fromJson(const QJsonValue &value)
{
    QList<LatLng> points;
    if (!value.isArray())
        return points;
    for (const QJsonValue &element : value.toArray()) {
        // Skipping an element shortens the ring, so its two neighbours become joined directly.
        if (!element.isObject())
            continue;
        const QJsonObject vertex = element.toObject();
        points.append(LatLng{boundaryCoordinate(vertex, "latitude", "lat"), boundaryCoordinate(vertex, "longitude", "lng")});
    }
    return points;
}

} // namespace BoundaryPoints
