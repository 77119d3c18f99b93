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

    // True when `meet(p1, q1, p2, q2)` holds for edges p1–q1 and p2–q2 of the closed
    // `boundary` that are not neighbours; the first and the last edge, which share the first
    // point, are never compared. False below 4 points.
    template <typename Meet>
    static bool anyNonAdjacentEdgesMeet(const QList<LatLng> &boundary, Meet meet)
    {
        const qsizetype n = boundary.size();
        if (n < 4)
            return false;
        for (qsizetype i = 0; i < n; ++i) {
            for (qsizetype j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1)
                    continue; // both meet at the first point
                if (meet(boundary.at(i), boundary.at((i + 1) % n), boundary.at(j), boundary.at((j + 1) % n)))
                    return true;
            }
        }
        return false;
    }
};
