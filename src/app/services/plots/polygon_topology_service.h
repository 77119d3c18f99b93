#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QList>

#include <optional>

// The lenient shape test run when a drawn boundary is closed and for imported plots, and
// the plain centre of a boundary.
class PolygonTopologyService
{
public:
    // True only when two non-adjacent edges properly straddle each other, with exact
    // orientations; collinear overlaps and touching points are not counted. False below
    // 4 points.
    static bool isSelfIntersecting(const QList<LatLng> &boundary);

    // The arithmetic mean of the latitudes and of the longitudes (not area-weighted);
    // none for a boundary without points.
    static std::optional<LatLng> centroid(const QList<LatLng> &boundary);

    // 0 collinear, 1 clockwise-positive, 2 negative; x is the latitude, y the longitude.
    // Below `tolerance` in absolute size counts as collinear.
    static int orientation(const LatLng &a, const LatLng &b, const LatLng &c, double tolerance = 0);
};
