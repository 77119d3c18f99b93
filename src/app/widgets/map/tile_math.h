#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QPointF>
#include <QtCore/QString>

// Web-Mercator arithmetic of 256-pixel XYZ tiles. World pixels count from the top-left
// corner of the world at a zoom (fractional zooms included).
namespace TileMath {

inline constexpr int tileSize = 256;
inline constexpr double maxLatitude = 85.0511;
inline constexpr double minZoom = 4;
inline constexpr double maxZoom = 19;

double clampLatitude(double latitude);
double worldSize(double zoom);
QPointF project(const LatLng &point, double zoom);
LatLng unproject(const QPointF &worldPixel, double zoom);
// Ground metres per screen pixel at a latitude.
double metresPerPixel(double latitude, double zoom);

// One tile of a template: {x}, {y}, {z}, and {s} rotating a, b, c with the tile.
QString tileUrl(const QString &urlTemplate, int x, int y, int z);

} // namespace TileMath
