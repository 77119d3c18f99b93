// The sweep that tells whether an imported boundary touches itself, held to the pairwise
// test it replaces: shapes of every kind of touch, and many small rings on a coarse grid
// (where collinear points, shared vertices and overlaps are common and every orientation
// is exact).
#include "services/plots/boundary_crossing.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

QList<LatLng> ringOf(std::initializer_list<std::pair<double, double>> lonLat)
{
    QList<LatLng> ring;
    for (const auto &[lon, lat] : lonLat)
        ring.append(LatLng{lat, lon});
    return ring;
}

struct ShapeCase
{
    const char *name;
    QList<LatLng> ring;
    bool touches;
};

class BoundaryShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(BoundaryShapes, SweepAndPairsAgree)
{
    const ShapeCase &c = GetParam();
    EXPECT_EQ(BoundaryCrossing::edgesTouchByPairs(c.ring), c.touches);
    EXPECT_EQ(BoundaryCrossing::edgesTouch(c.ring), c.touches);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BoundaryShapes,
    ::testing::Values(
        ShapeCase{"square", ringOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), false},
        ShapeCase{"triangle_never", ringOf({{0, 0}, {2, 0}, {0, 0}}), false},
        ShapeCase{"bow_tie", ringOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}}), true},
        ShapeCase{"concave_comb", ringOf({{0, 0}, {6, 0}, {6, 3}, {5, 3}, {5, 1}, {4, 1}, {4, 3}, {3, 3}, {3, 1},
                                          {2, 1}, {2, 3}, {0, 3}}),
                  false},
        ShapeCase{"vertex_on_an_edge", ringOf({{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}), true},
        ShapeCase{"same_point_twice", ringOf({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}), true},
        ShapeCase{"repeated_at_once", ringOf({{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}}), true},
        ShapeCase{"spike_back_along_an_edge", ringOf({{0, 0}, {3, 0}, {1, 0}, {1, 2}, {0, 2}}), true},
        ShapeCase{"spike_past_the_start", ringOf({{1, 0}, {3, 0}, {0, 0}, {0, 2}, {1, 2}}), true},
        ShapeCase{"vertical_edges_crossing", ringOf({{0, 0}, {0, 4}, {2, 4}, {2, 1}, {-1, 1}, {-1, 0}}), true},
        ShapeCase{"vertical_edges_simple", ringOf({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 2}, {0, 2}}), false},
        ShapeCase{"collinear_overlap_far_apart", ringOf({{0, 0}, {4, 0}, {4, 1}, {3, 1}, {3, 0.5}, {1, 0.5}, {1, 0}, {0.5, 0},
                                                         {0.5, 2}, {0, 2}}),
                  true},
        ShapeCase{"straight_run_is_simple", ringOf({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {0, 1}}), false},
        ShapeCase{"star_crossing", ringOf({{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}), true}),
    [](const auto &info) { return std::string(info.param.name); });

// Small rings on a 5 × 5 grid: collinear runs, shared points and overlaps on every other
// ring. The sweep must answer as the pairs do, every time.
TEST(BoundaryCrossingSweep, AnswersAsEveryPairDoesOnGridRings)
{
    QRandomGenerator random(20260305);
    int touching = 0;
    for (int round = 0; round < 20'000; ++round) {
        const int n = 4 + int(random.bounded(9));
        QList<LatLng> ring;
        for (int i = 0; i < n; ++i)
            ring.append(LatLng{double(random.bounded(5)) * 0.25, double(random.bounded(5)) * 0.25});
        const bool expected = BoundaryCrossing::edgesTouchByPairs(ring);
        touching += expected ? 1 : 0;
        ASSERT_EQ(BoundaryCrossing::edgesTouch(ring), expected) << "round " << round;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(touching, 2'000);
    EXPECT_LT(touching, 19'990);

    // Larger rings walked round a centre by angle: mostly simple, now and then touching
    // where two points share a direction.
    int simple = 0;
    for (int round = 0; round < 3'000; ++round) {
        const int n = 8 + int(random.bounded(50));
        QList<std::pair<double, LatLng>> byAngle;
        for (int i = 0; i < n; ++i) {
            const int x = int(random.bounded(17)) - 8;
            const int y = int(random.bounded(17)) - 8;
            if (x == 0 && y == 0)
                continue;
            byAngle.append({std::atan2(double(y), double(x)), LatLng{y / 16.0, x / 16.0}});
        }
        std::sort(byAngle.begin(), byAngle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<LatLng> ring;
        for (const auto &entry : byAngle)
            ring.append(entry.second);
        const bool expected = BoundaryCrossing::edgesTouchByPairs(ring);
        simple += expected ? 0 : 1;
        ASSERT_EQ(BoundaryCrossing::edgesTouch(ring), expected) << "walked round " << round;
    }
    EXPECT_GT(simple, 100);
    EXPECT_LT(simple, 2'900);
}

// Simple rings of many points (a walked field, a star-shaped field) are told simple, and
// one crossing among 200,000 points is found.
TEST(BoundaryCrossingSweep, ManyPointsAreReadInOneSweep)
{
    QList<LatLng> circle;
    QList<LatLng> star;
    const int points = 200'000;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * M_PI * i / points;
        circle.append(LatLng{-1.289 + 0.0008 * std::sin(angle), 36.82 + 0.0008 * std::cos(angle)});
        const double radius = i % 2 ? 0.0004 : 0.0009;
        star.append(LatLng{-1.289 + radius * std::sin(angle), 36.82 + radius * std::cos(angle)});
    }
    EXPECT_FALSE(BoundaryCrossing::edgesTouch(circle));
    EXPECT_FALSE(BoundaryCrossing::edgesTouch(star));
    std::swap(circle[50'000], circle[150'000]);
    EXPECT_TRUE(BoundaryCrossing::edgesTouch(circle));
}

TEST(BoundaryCrossingSweep, TheCheckpointCanStopIt)
{
    QList<LatLng> circle;
    for (int i = 0; i < 50'000; ++i)
        circle.append(LatLng{std::sin(2 * M_PI * i / 50'000), std::cos(2 * M_PI * i / 50'000)});
    int calls = 0;
    EXPECT_THROW(BoundaryCrossing::edgesTouch(circle,
                                              [&calls] {
                                                  if (++calls == 3)
                                                      throw std::runtime_error("stop");
                                              }),
                 std::runtime_error);
    EXPECT_EQ(calls, 3);
}

} // namespace
