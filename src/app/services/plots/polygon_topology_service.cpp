#include "services/plots/polygon_topology_service.h"

#include <cmath>

int PolygonTopologyService::orientation(const LatLng &a, const LatLng &b, const LatLng &c, double tolerance)
{
    const double v = (b.longitude - a.longitude) * (c.latitude - b.latitude)
        - (b.latitude - a.latitude) * (c.longitude - b.longitude);
    if (tolerance > 0 ? std::fabs(v) < tolerance : v == 0)
        return 0;
    return v > 0 ? 1 : 2;
}

bool PolygonTopologyService::isSelfIntersecting(const QList<LatLng> &boundary)
{
    const qsizetype n = boundary.size();
    if (n < 4)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        for (qsizetype j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue; // both meet at the first point
            const LatLng &p1 = boundary.at(i);
            const LatLng &q1 = boundary.at((i + 1) % n);
            const LatLng &p2 = boundary.at(j);
            const LatLng &q2 = boundary.at((j + 1) % n);
            if (orientation(p1, q1, p2) != orientation(p1, q1, q2) && orientation(p2, q2, p1) != orientation(p2, q2, q1))
                return true;
        }
    }
    return false;
}

std::optional<LatLng> PolygonTopologyService::centroid(const QList<LatLng> &boundary)
{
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
