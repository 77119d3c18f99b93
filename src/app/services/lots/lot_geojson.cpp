/*
 * Builds the GeoJSON text of a lot, one feature per batch, with the plot boundary as a polygon and
 * the batch data as properties. featureCollection() finds each batch's plot by id, lets
 * exteriorRing() make a closed ring of its points, and hands that same ring to isCompliant(), so
 * the geometry and the compliance flag rest on the same points. A batch without a plot or a usable
 * boundary still gets its feature, which keeps the totals in the head equal to the number of
 * batches.
 */
#include "services/lots/lot_geojson.h"

#include "utils/number_text.h"
#include "utils/ordered_json.h"

#include <QtCore/QJsonArray>

#include <cmath>

namespace {

// The short key is tried only when the long one is absent or null. A long key holding another kind
// of value, such as a bool, gives none even if the short key is good.
std::optional<double> geoCoordinate(const QJsonObject &point, const char *longKey, const char *shortKey)
{
    QJsonValue value = point.value(QLatin1String(longKey));
    if (value.isUndefined() || value.isNull())
        value = point.value(QLatin1String(shortKey));
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return NumberText::finiteReal(value.toString());
    return std::nullopt;
}

OrderedJson geoCell(const QJsonObject &row, const char *key)
{
    return OrderedJson::fromJson(row.value(QLatin1String(key)));
}

// Gives ids one text form for the plot lookup: a numeric 42 becomes "42". Null, missing, array and
// object values give empty text.
QString geoText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// One count serves both totals because every batch yields exactly one feature.
OrderedJson geoCollectionHead(const QString &lotId, const QDateTime &exportedAt, int count)
{
    OrderedJson collection = OrderedJson::object();
    collection.insert(QStringLiteral("type"), QStringLiteral("FeatureCollection"));
    collection.insert(QStringLiteral("aggregate_lot_id"), lotId);
    collection.insert(QStringLiteral("exported_at"), LotGeoJson::exportedAtText(exportedAt));
    collection.insert(QStringLiteral("total_batches"), count);
    collection.insert(QStringLiteral("total_features"), count);
    return collection;
}

} // namespace

namespace LotGeoJson {

std::optional<QList<QPointF>> exteriorRing(const QJsonValue &boundaryPoints)
{
    QList<QPointF> ring;
    // toArray() gives an empty array for anything that is not one, so a missing boundary ends as
    // no ring.
    for (const QJsonValue &entry : boundaryPoints.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject point = entry.toObject();
        const std::optional<double> latitude = geoCoordinate(point, "latitude", "lat");
        const std::optional<double> longitude = geoCoordinate(point, "longitude", "lng");
        // A point lacking either coordinate is dropped and its neighbours are joined directly.
        if (!latitude || !longitude)
            continue;
        // GeoJSON positions put longitude first, so x holds longitude and y latitude.
        ring.append(QPointF(*longitude, *latitude));
    }
    // Used only to count different corners, as fewer than three enclose no area; the ring itself
    // keeps its repeats. QPointF compares approximately, so nearly equal points count as one.
    QList<QPointF> distinct;
    for (const QPointF &position : ring) {
        if (!distinct.contains(position))
            distinct.append(position);
    }
    if (distinct.size() < 3)
        return std::nullopt;
    // A GeoJSON ring must end on its first position: A, B, C becomes A, B, C, A, while a ring that
    // is already closed is left alone. The size check above ensures that first() has an element.
    if (ring.first() != ring.last())
        ring.append(ring.first());
    return ring;
}

// Needs both a closed ring of at least four positions, which is a triangle plus its closing point,
// and a verified plot. A missing status reads as empty text.
bool isCompliant(const QJsonObject &plot, const std::optional<QList<QPointF>> &ring)
{
    if (!ring || ring->size() < 4 || ring->first() != ring->last())
        return false;
    return plot.value(QLatin1String("verification_status")).toString() == QLatin1String(kVerifiedStatus);
}

// Local wall-clock time with milliseconds; the text carries no zone offset.
QString exportedAtText(const QDateTime &exportedAt)
{
    return exportedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QByteArray emptyCollection(const QString &lotId, const QDateTime &exportedAt)
{
    OrderedJson collection = geoCollectionHead(lotId, exportedAt, 0);
    // A FeatureCollection must have the features member even when there is nothing to list.
    collection.insert(QStringLiteral("features"), OrderedJson::array());
    return collection.toJson(2);
}

QByteArray featureCollection(const QString &lotId, const QDateTime &exportedAt, const QList<QJsonObject> &batches,
                             const QHash<QString, QJsonObject> &plotsById)
{
    OrderedJson features = OrderedJson::array();
    for (const QJsonObject &batch : batches) {
        const QString plotId = geoText(batch.value(QLatin1String("plot_id")));
        const auto plotIt = plotId.isEmpty() ? plotsById.constEnd() : plotsById.constFind(plotId);
        // An unknown plot becomes an empty object, so the reads below need no special case: it has
        // no ring, no name and is not compliant.
        const QJsonObject plot = plotIt == plotsById.constEnd() ? QJsonObject() : *plotIt;
        const std::optional<QList<QPointF>> ring = exteriorRing(plot.value(QLatin1String("boundary_points")));

        OrderedJson geometry;
        if (ring) {
            OrderedJson positions = OrderedJson::array();
            for (const QPointF &p : *ring) {
                OrderedJson position = OrderedJson::array();
                position.append(p.x());
                position.append(p.y());
                positions.append(position);
            }
            // Polygon coordinates are a list of rings, so the single exterior ring is wrapped once
            // more: [[[lng, lat], ...]].
            OrderedJson coordinates = OrderedJson::array();
            coordinates.append(positions);
            geometry = OrderedJson::object();
            geometry.insert(QStringLiteral("type"), QStringLiteral("Polygon"));
            geometry.insert(QStringLiteral("coordinates"), coordinates);
        }

        QString plotName = plot.value(QLatin1String("name")).toString();
        // The plot's own name comes first, then the one stored on the batch, then a fixed text. A
        // name that is not a string reads as empty and falls through as well.
        if (plotName.isEmpty())
            plotName = batch.value(QLatin1String("plot_name")).toString();
        if (plotName.isEmpty())
            plotName = QStringLiteral("Farm Plot");

        OrderedJson properties = OrderedJson::object();
        properties.insert(QStringLiteral("batch_id"), geoCell(batch, "batch_id"));
        properties.insert(QStringLiteral("farmer_phone"), geoCell(batch, "farmer_phone"));
        // Written in the text form used for the lookup, so a numeric id comes out as a string and
        // a missing one as empty text.
        properties.insert(QStringLiteral("plot_id"), plotId);
        properties.insert(QStringLiteral("plot_name"), plotName);
        properties.insert(QStringLiteral("commodity"), geoCell(batch, "commodity"));
        properties.insert(QStringLiteral("weight_kg"), geoCell(batch, "weight"));
        properties.insert(QStringLiteral("bags"), geoCell(batch, "bags"));
        properties.insert(QStringLiteral("grade"), geoCell(batch, "grade"));
        properties.insert(QStringLiteral("moisture_pct"), geoCell(batch, "moisture"));
        properties.insert(QStringLiteral("receiving_facility_id"), geoCell(batch, "receiving_facility_id"));
        properties.insert(QStringLiteral("coop_received_at"), geoCell(batch, "coop_received_at"));
        properties.insert(QStringLiteral("eudr_compliant"), isCompliant(plot, ring));

        OrderedJson feature = OrderedJson::object();
        feature.insert(QStringLiteral("type"), QStringLiteral("Feature"));
        feature.insert(QStringLiteral("geometry"), geometry);
        feature.insert(QStringLiteral("properties"), properties);
        features.append(feature);
    }
    OrderedJson collection = geoCollectionHead(lotId, exportedAt, int(batches.size()));
    collection.insert(QStringLiteral("features"), features);
    return collection.toJson(2);
}

} // namespace LotGeoJson
