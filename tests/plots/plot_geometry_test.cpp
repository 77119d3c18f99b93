// Plot boundary geometry: the geodesic area, the strict and the lenient self-intersection
// tests, the centre, and the rounded Vincenty distance.
#include "services/plots/area_calculator.h"
#include "services/plots/geodesic_distance.h"
#include "services/plots/polygon_topology_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QList<LatLng> geometryRing(std::initializer_list<std::pair<double, double>> points)
{
    QList<LatLng> ring;
    for (const auto &[lat, lng] : points)
        ring.append(LatLng{lat, lng});
    return ring;
}

QList<LatLng> geometryReversed(QList<LatLng> ring)
{
    std::reverse(ring.begin(), ring.end());
    return ring;
}

} // namespace

TEST(PlotGeometryTest, AreaInHectaresEitherDirection)
{
    struct Case {
        const char *name;
        QList<LatLng> ring;
        double hectares;
    };
    const QList<LatLng> small = geometryRing({{0, 0}, {0, 0.001}, {0.001, 0.001}, {0.001, 0}});
    const QList<LatLng> large = geometryRing({{0, 0}, {0, 0.01}, {0.01, 0.01}, {0.01, 0}});
    const Case cases[] = {
        {"no points", {}, 0},
        {"one point", geometryRing({{1, 1}}), 0},
        {"two points", geometryRing({{0, 0}, {0.001, 0.001}}), 0},
        {"0.001 degree square", small, 1.24},
        {"0.001 degree square reversed", geometryReversed(small), 1.24},
        {"0.01 degree square", large, 123.92},
        {"0.01 degree square reversed", geometryReversed(large), 123.92},
        {"points on one line", geometryRing({{0, 0}, {0, 0.002}, {0, 0.001}, {0, 0.003}}), 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(AreaCalculator::calculateGeodesicArea(c.ring), c.hectares) << c.name;
}

TEST(PlotGeometryTest, StrictAndLenientSelfIntersection)
{
    struct Case {
        const char *name;
        QList<LatLng> ring;
        bool strict;
        bool lenient;
    };
    const Case cases[] = {
        {"three points", geometryRing({{0, 0}, {1, 1}, {0, 1}}), false, false},
        {"triangle as four points", geometryRing({{0, 0}, {0, 2}, {2, 2}, {2, 0}}), false, false},
        {"bow-tie", geometryRing({{0, 0}, {1, 1}, {0, 1}, {1, 0}}), true, true},
        // Two edges lying on one line and overlapping: only the strict test counts them.
        {"collinear overlap", geometryRing({{0, 0}, {0, 2}, {0, 1}, {0, 3}}), true, false},
        {"repeated point", geometryRing({{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 0}}), true, true},
        // Callers pass open rings: a ring closed by its first point is refused by both.
        {"ring closed by its first point", geometryRing({{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}), true, true},
        {"a corner on a far edge", geometryRing({{0, 0}, {0, 4}, {2, 4}, {0, 2}, {-2, 2}}), true, true},
        {"near-collinear contact", geometryRing({{0, 0}, {0, 2}, {1, 2}, {1e-12, 1}, {1, 0}}), true, false},
        {"concave but simple", geometryRing({{0, 0}, {0, 3}, {3, 3}, {1, 1.5}, {3, 0}}), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AreaCalculator::isSelfIntersecting(c.ring), c.strict) << c.name;
        EXPECT_EQ(PolygonTopologyService::isSelfIntersecting(c.ring), c.lenient) << c.name;
    }
}

TEST(PlotGeometryTest, CentreIsThePlainMeanAndNoneWithoutPoints)
{
    const std::optional<LatLng> square = PolygonTopologyService::centroid(geometryRing({{0, 0}, {0, 2}, {2, 2}, {2, 0}}));
    ASSERT_TRUE(square);
    EXPECT_DOUBLE_EQ(square->latitude, 1);
    EXPECT_DOUBLE_EQ(square->longitude, 1);
    // Not area-weighted: a crowded corner pulls the centre.
    const std::optional<LatLng> crowded =
        PolygonTopologyService::centroid(geometryRing({{0, 0}, {0, 4}, {4, 4}, {4, 0}, {4, 1}, {4, 2}, {4, 3}}));
    ASSERT_TRUE(crowded);
    EXPECT_NEAR(crowded->latitude, 20.0 / 7, 1e-12);
    EXPECT_NEAR(crowded->longitude, 14.0 / 7, 1e-12);
    EXPECT_FALSE(PolygonTopologyService::centroid({}));
}

TEST(PlotGeometryTest, VincentyDistanceRoundedToTheMetre)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One degree of longitude on the equator is 111,319.49 m on WGS84; one of latitude
    // from the equator 110,574.39 m; Flinders Peak to Buninyong 54,972.271 m.
    EXPECT_EQ(GeodesicDistance::vincentyMeters(0, 0, 0, 1), 111319);
    EXPECT_EQ(GeodesicDistance::vincentyMeters(0, 0, 1, 0), 110574);
    EXPECT_EQ(GeodesicDistance::vincentyMeters(-37.95103341666667, 144.42486788888888, -37.65282113888889,
                                               143.92649552777777),
              54972);
    EXPECT_EQ(GeodesicDistance::vincentyMeters(-1.289, 36.82, -1.289, 36.82), 0);
    EXPECT_EQ(GeodesicDistance::vincentyMeters(nan, 36.82, -1.289, 36.82), 0);
    // Nearly antipodal points where the iteration does not settle count as 0.
    EXPECT_EQ(GeodesicDistance::vincentyMeters(0, 0, 0.5, 179.7), 0);
}
