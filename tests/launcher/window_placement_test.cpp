/*
 * Runs a table of screens through the window placement. Each row's logical rectangle is computed
 * first, and the physical one is then made from that result, so a mistake in the first step shows
 * in both checks.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char *name;
    // Without a work area the expected window equals that of a 1280 x 720 area: 90 percent is 1152
    // x 648, centred at 64, 36.
    std::optional<WorkArea> workArea;
    unsigned dpi;
    WindowPlacement logical;
    WindowPlacement physical;
};

class WindowPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(WindowPlacementTest, MatchesTheArithmetic)
{
    const PlacementCase &c = GetParam();
    const WindowPlacement logical = computeWindowPlacement(c.workArea, c.dpi);
    EXPECT_EQ(logical, c.logical);
    EXPECT_EQ(toPhysical(logical, c.dpi), c.physical);
}

// For laptop96, 90 percent of 1366 x 728 truncates to 1229 x 655, at (1366 - 1229) / 2 = 68.
// Larger screens stop at 1280 x 720.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacementTest,
    ::testing::Values(
        PlacementCase{"uhd144", WorkArea{0, 0, 3840, 2100}, 144, {640, 340, 1280, 720}, {960, 510, 1920, 1080}},
        PlacementCase{"laptop96", WorkArea{0, 0, 1366, 728}, 96, {68, 36, 1229, 655}, {68, 36, 1229, 655}},
        PlacementCase{"fullhd120", WorkArea{0, 0, 1920, 1040}, 120, {128, 56, 1280, 720}, {160, 70, 1600, 900}},
        PlacementCase{"leftTaskbar", WorkArea{48, 0, 1872, 1080}, 96, {344, 180, 1280, 720}, {344, 180, 1280, 720}},
        PlacementCase{"unreadableArea", std::nullopt, 96, {64, 36, 1152, 648}, {64, 36, 1152, 648}},
        PlacementCase{"dpiUnknown", WorkArea{0, 0, 1366, 728}, 0, {68, 36, 1229, 655}, {68, 36, 1229, 655}},
        // A work area left of the primary origin would centre at a negative x: clamped to 0.
        PlacementCase{"negativeOrigin", WorkArea{-1600, -200, 1600, 900}, 96, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        PlacementCase{"tinyScreen", WorkArea{0, 0, 800, 600}, 96, {40, 30, 720, 540}, {40, 30, 720, 540}}),
    [](const auto &info) { return std::string(info.param.name); });

// Here 655 * 1.25 = 818.75 becomes 818.
TEST(WindowPlacement, PhysicalSizeAtOtherDpiTruncates)
{
    // Origin (68, 36), size 1229 x 655 created on a 120 DPI monitor.
    EXPECT_EQ(toPhysical({68, 36, 1229, 655}, 120), (WindowPlacement{85, 45, 1536, 818}));
}

} // namespace
