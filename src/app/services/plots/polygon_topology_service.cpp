/*
 * Tests a closed boundary for crossing edges and averages its corner points, working directly on
 * the raw latitude and longitude values.
 */
#include "services/plots/polygon_topology_service.h"

#include <cmath>

int PolygonTopologyService::orientation(const LatLng &a, const LatLng &b, const LatLng &c, double tolerance)
{
    // Cross product of a→b and b→c: (0,0), (1,0), (1,1) as latitude, longitude gives 0 - 1 = -1,
    // so 2.
    const double v = (b.longitude - a.longitude) * (c.latitude - b.latitude)
        - (b.latitude - a.latitude) * (c.longitude - b.longitude);
    if (tolerance > 0 ? std::fabs(v) < tolerance : v == 0)
        return 0;
    return v > 0 ? 1 : 2;
}

bool PolygonTopologyService::isSelfIntersecting(const QList<LatLng> &boundary)
{
    return anyNonAdjacentEdgesMeet(boundary, [](const LatLng &p1, const LatLng &q1, const LatLng &p2, const LatLng &q2) {
        // Collinear edges give 0 four times, so an overlap is not reported.
        return orientation(p1, q1, p2) != orientation(p1, q1, q2) && orientation(p2, q2, p1) != orientation(p2, q2, q1);
    });
}

std::optional<LatLng> PolygonTopologyService::centroid(const QList<LatLng> &boundary)
{
    // Keeps the divisions below from dividing by zero.
    if (boundary.isEmpty())
        return std::nullopt;
    double latitude = 0;
    double longitude = 0;
    for (const LatLng &p : boundary) {
        latitude += p.latitude;
        longitude += p.longitude;
    }
    return LatLng{latitude / double(boundary.size()), longitude / double(boundary.size())};
}
