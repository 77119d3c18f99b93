#pragma once

#include "services/plots/plot_item.h"

#include <QtCore/QList>

// The area of a plot boundary and the strict shape test run when a drawn plot is saved.
// A boundary is an open ring: the edge from the last point back to the first is implied.
class AreaCalculator
{
public:
    // Spherical polygon area (earth radius 6,378,137 m) in hectares rounded to two
    // decimals, whichever way round the boundary runs; 0 below 3 points.
    static double calculateGeodesicArea(const QList<LatLng> &boundary);

    // True when two non-adjacent edges touch, cross or overlap (orientations below 1e-11
    // count as collinear); false below 4 points. The first and the last edge, which share
    // the first point, are never compared.
    static bool isSelfIntersecting(const QList<LatLng> &boundary);

    // Whether segment p1–q1 meets segment p2–q2, collinear contacts included.
    static bool areSegmentsIntersecting(const LatLng &p1, const LatLng &q1, const LatLng &p2, const LatLng &q2);
};
