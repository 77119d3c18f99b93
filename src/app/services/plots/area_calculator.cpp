/*
 * Turns a boundary ring into hectares and tests whether its edges meet. The area adds up one
 * spherical term per edge, while the shape test lends areSegmentsIntersecting to
 * PolygonTopologyService, which chooses the edge pairs. No state is kept between calls.
 */
#include "services/plots/area_calculator.h"

#include "services/plots/polygon_topology_service.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kAreaEarthRadius = 6378137.0;
constexpr double kAreaCollinearTolerance = 1e-11;

double areaRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The point lies inside the bounding rectangle of segment a–b, bounds included.
bool areaWithinSegmentBox(const LatLng &a, const LatLng &b, const LatLng &point)
{
    return std::min(a.latitude, b.latitude) <= point.latitude && point.latitude <= std::max(a.latitude, b.latitude)
        && std::min(a.longitude, b.longitude) <= point.longitude && point.longitude <= std::max(a.longitude, b.longitude);
}

} // namespace

double AreaCalculator::calculateGeodesicArea(const QList<LatLng> &boundary)
{
    const qsizetype n = boundary.size();
    if (n < 3)
        return 0;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const LatLng &a = boundary.at(i);
        // The modulo closes the ring: after the last point comes the first.
        const LatLng &b = boundary.at((i + 1) % n);
        sum += areaRadians(b.longitude - a.longitude)
            * (2 + std::sin(areaRadians(a.latitude)) + std::sin(areaRadians(b.latitude)));
    }
    // The sum's sign depends on the direction of the ring, hence fabs. A square of 0.001 degrees
    // at the equator gives about 12392 square metres, so 1.24 hectares.
    const double squareMetres = std::fabs(sum * kAreaEarthRadius * kAreaEarthRadius / 2);
    const double hectares = squareMetres / 10000;
    // The value the two-decimal text of the number reads back as.
    return QString::number(hectares, 'f', 2).toDouble();
}

bool AreaCalculator::areSegmentsIntersecting(const LatLng &p1, const LatLng &q1, const LatLng &p2, const LatLng &q2)
{
    const int o1 = PolygonTopologyService::orientation(p1, q1, p2, kAreaCollinearTolerance);
    const int o2 = PolygonTopologyService::orientation(p1, q1, q2, kAreaCollinearTolerance);
    const int o3 = PolygonTopologyService::orientation(p2, q2, p1, kAreaCollinearTolerance);
    const int o4 = PolygonTopologyService::orientation(p2, q2, q1, kAreaCollinearTolerance);
    if (o1 != o2 && o3 != o4)
        return true;
    // Orientation 0 puts the point on the segment's line, perhaps beyond its ends; the box test
    // decides. Overlapping segments on one line have four zeros and are found only here.
    if (o1 == 0 && areaWithinSegmentBox(p1, q1, p2))
        return true;
    if (o2 == 0 && areaWithinSegmentBox(p1, q1, q2))
        return true;
    if (o3 == 0 && areaWithinSegmentBox(p2, q2, p1))
        return true;
    if (o4 == 0 && areaWithinSegmentBox(p2, q2, q1))
        return true;
    return false;
}

bool AreaCalculator::isSelfIntersecting(const QList<LatLng> &boundary)
{
    return PolygonTopologyService::anyNonAdjacentEdgesMeet(boundary, &AreaCalculator::areSegmentsIntersecting);
}
