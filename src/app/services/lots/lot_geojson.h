#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>

#include <optional>

// The EUDR traceability package of an aggregate lot: a GeoJSON FeatureCollection with one
// Feature per harvest batch of the lot, the batch's plot as its polygon and the batch's
// provenance as its properties. Keys stay in the order written here; two-space indent.
namespace LotGeoJson {

// The plot status that alone makes a Feature EUDR compliant.
inline constexpr auto kVerifiedStatus = "VERIFIED_DEFORESTATION_FREE";

// The exterior ring of a plot boundary (a list of maps with latitude/longitude, else
// lat/lng, in decimal degrees) as (longitude, latitude) positions, closed by repeating the
// first position when the last differs. A point lacking either coordinate (or one that is
// not a number) is left out. None when fewer than three distinct positions remain: such a
// boundary encloses no area and is not a polygon.
std::optional<QList<QPointF>> exteriorRing(const QJsonValue &boundaryPoints);

// True for a plot verified deforestation-free whose ring is a closed linear ring.
bool isCompliant(const QJsonObject &plot, const std::optional<QList<QPointF>> &ring);

// The FeatureCollection text. `batches` are the harvest_batches rows in the backend's
// order; `plotsById` the plots rows by plot_id text (empty when they could not be read).
// A batch without a usable plot polygon gets geometry null and eudr_compliant false.
QByteArray featureCollection(const QString &lotId, const QDateTime &exportedAt, const QList<QJsonObject> &batches,
                             const QHash<QString, QJsonObject> &plotsById);

// The same text for a lot without allocated batches.
QByteArray emptyCollection(const QString &lotId, const QDateTime &exportedAt);

// exported_at: local date and time, ISO 8601 with milliseconds, no zone designator.
QString exportedAtText(const QDateTime &exportedAt);

} // namespace LotGeoJson
