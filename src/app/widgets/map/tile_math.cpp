/*
 * Converts between coordinates and world pixels, and fills in tile addresses. Each zoom level
 * doubles the world's width, and both directions share worldSize, so they undo each other when
 * given the same zoom.
 */
#include "widgets/map/tile_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TileMath {

double clampLatitude(double latitude)
{
    return std::clamp(latitude, -maxLatitude, maxLatitude);
}

double worldSize(double zoom)
{
    return tileSize * std::pow(2.0, zoom);
}

QPointF project(const LatLng &point, double zoom)
{
    const double size = worldSize(zoom);
    // The clamp keeps y finite, as the projection runs to infinity at the poles. Latitude 0,
    // longitude 0 at zoom 0 gives (128, 128).
    const double lat = clampLatitude(point.latitude) * std::numbers::pi / 180.0;
    const double x = (point.longitude + 180.0) / 360.0 * size;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
    return {x, y};
}

LatLng unproject(const QPointF &worldPixel, double zoom)
{
    const double size = worldSize(zoom);
    const double longitude = worldPixel.x() / size * 360.0 - 180.0;
    const double n = std::numbers::pi * (1.0 - 2.0 * worldPixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {clampLatitude(latitude), longitude};
}

double metresPerPixel(double latitude, double zoom)
{
    const double lat = clampLatitude(latitude) * std::numbers::pi / 180.0;
    // Mercator stretches away from the equator, so a pixel at 60 degrees covers half as much
    // ground.
    return 2 * std::numbers::pi * 6378137.0 * std::cos(lat) / worldSize(zoom);
}

QString tileUrl(const QString &urlTemplate, int x, int y, int z)
{
    static const char subdomains[] = {'a', 'b', 'c'};
    QString url = urlTemplate;
    url.replace(QLatin1String("{x}"), QString::number(x));
    url.replace(QLatin1String("{y}"), QString::number(y));
    url.replace(QLatin1String("{z}"), QString::number(z));
    // Depends on the tile alone, so a tile keeps one address and caches keyed by it still match: x
    // 3, y 5 gives c.
    url.replace(QLatin1String("{s}"), QString(QLatin1Char(subdomains[std::abs(x + y) % 3])));
    return url;
}

} // namespace TileMath
