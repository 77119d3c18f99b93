// GPS fix filtering: usable and accurate bounds, clusters, the stabilised fix, and the
// location lock on scripted fixes and the fake clock.
#include "plots_fixture.h"

#include "services/plots/gps_accuracy_service.h"
#include "services/plots/gps_location_lock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;

// Checks how raw GPS fixes become one trusted position, first in the stateless functions of
// GpsAccuracyService, then in GpsLocationLock, which keeps state between fixes. A fix must be
// usable to enter the lock's window; the window's best cluster gives an anchor, and later fixes
// either leave that anchor alone or, after enough movement, replace it. Requests are answered by a
// recent anchor or wait for a new one until they time out. Distances are metres north of one base
// point, and time comes from the fake clock.
TEST(GpsAccuracyServiceTest, UsableAndAccurateBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // usable20 is the answer for a limit of 20 m passed by the caller, accurate the answer for the
    // service's own limit, which the rows place at 5 m.
    struct Case {
        double lat;
        double accuracy;
        bool usable20;
        bool accurate;
    };
    // Both limits include their own value: 20 passes and 20.1 does not, 5 passes and 5.01 does
    // not. Zero, negative and non-finite accuracies are refused, and so is a good accuracy with a
    // latitude that is not a number. Comparisons with NaN are false, so a test for "too large"
    // alone would let it in.
    const Case cases[] = {
        {kPlotsLat, 20, true, false},  {kPlotsLat, 20.1, false, false}, {kPlotsLat, 5, true, true},
        {kPlotsLat, 5.01, true, false}, {kPlotsLat, 0.5, true, true},   {kPlotsLat, 0, false, false},
        {kPlotsLat, -3, false, false},  {kPlotsLat, nan, false, false}, {kPlotsLat, inf, false, false},
        {nan, 3, false, false},
    };
    for (const Case &c : cases) {
        const PositionFix fix = ScriptedGeolocation::fixAt(c.lat, kPlotsLng, c.accuracy);
        EXPECT_EQ(GpsAccuracyService::isUsableFix(fix, 20), c.usable20) << c.lat << " " << c.accuracy;
        EXPECT_EQ(GpsAccuracyService::isAccurateFix(fix), c.accurate) << c.lat << " " << c.accuracy;
    }
}

TEST(GpsAccuracyServiceTest, MostConsistentClusterAndItsTies)
{
    // Two groups 100 m apart; the one whose accuracies add up to less wins a tie in size,
    // and with equal sums the earlier seed.
    const QList<PositionFix> unequal{plotsFix(0, 3), plotsFix(1, 3), plotsFix(100, 2), plotsFix(101, 2)};
    // Both groups have two fixes. The accuracies add up to 6 for the first and 4 for the second,
    // so the later group wins.
    const QList<PositionFix> won = GpsAccuracyService::mostConsistentCluster(unequal, 5, 8);
    ASSERT_EQ(won.size(), 2);
    EXPECT_EQ(won.at(0).accuracy, 2);
    // The groups are interleaved and both add up to 6. The seed at index 0 wins, and its partner
    // comes from index 2.
    const QList<PositionFix> equal{plotsFix(0, 3), plotsFix(100, 3), plotsFix(1, 3), plotsFix(101, 3)};
    const QList<PositionFix> first = GpsAccuracyService::mostConsistentCluster(equal, 5, 8);
    ASSERT_EQ(first.size(), 2);
    EXPECT_DOUBLE_EQ(first.at(0).latitude, equal.at(0).latitude); // input order kept
    EXPECT_DOUBLE_EQ(first.at(1).latitude, equal.at(2).latitude);
    // The larger cluster wins whatever its accuracies; unusable fixes take no part.
    const QList<PositionFix> mixed{plotsFix(0, 1), plotsFix(50, 4), plotsFix(52, 4), plotsFix(54, 4), plotsFix(1, 9)};
    // At the strict limits the 9 m fix drops out, leaving one fix against three. At the relaxed
    // ones it joins the fix at 0 m, making two against three. The three win both times, although
    // their accuracies add up to 12.
    EXPECT_EQ(GpsAccuracyService::mostConsistentCluster(mixed, 5, 8).size(), 3);
    EXPECT_EQ(GpsAccuracyService::mostConsistentCluster(mixed, 20, 25).size(), 3);
    // Without a usable fix the answer is an empty list, not an exception.
    EXPECT_TRUE(GpsAccuracyService::mostConsistentCluster({plotsFix(0, 9)}, 5, 8).isEmpty());
}

TEST(GpsAccuracyServiceTest, StabilisedPositionAndItsErrors)
{
    // Three fixes at one point: the point, with the best accuracy (no spread).
    const PositionFix still = GpsAccuracyService::stabilizedPosition({plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 2)}, 3, 25, 20);
    EXPECT_NEAR(still.latitude, kPlotsLat, 1e-12);
    EXPECT_NEAR(still.accuracy, 2, 1e-12);
    // The result is made from several fixes, so it carries no floor and is not marked as mocked.
    EXPECT_FALSE(still.floor.has_value());
    EXPECT_FALSE(still.isMocked);

    // 0, 3 and 6 m north, 2 m each: centre at 3 m, spread (3 + 0 + 3) / 3 = 2 m, so the
    // accuracy is the square root of 2² + 2².
    const PositionFix spread = GpsAccuracyService::stabilizedPosition({plotsFix(0, 2), plotsFix(3, 2), plotsFix(6, 2)}, 3, 25, 20);
    EXPECT_NEAR(spread.latitude, kPlotsLat + 3 * kPlotsMetre, 1e-9);
    EXPECT_NEAR(spread.accuracy, std::sqrt(8.0), 1e-9);

    // The weighted centre leans to the better fix: weights 1/1 and 1/3.
    const PositionFix centre = GpsAccuracyService::averageCoordinates({plotsFix(0, 1), plotsFix(4, 3)});
    // (0 × 1 + 4 × 1/3) / (1 + 1/3) = 1 m. Weights of one over the accuracy squared would give 0.4
    // m instead.
    EXPECT_NEAR(centre.latitude, kPlotsLat + 1 * kPlotsMetre, 1e-9);

    struct Case {
        QList<PositionFix> fixes;
        int minimum;
        double radius;
        double accuracy;
        const char *error;
    };
    // The first row has one fix within 20 m where three are needed, the second four where five are
    // needed. The third has enough fixes, but they lie 100 m apart, so no cluster reaches three;
    // the message then names the radius.
    const Case failures[] = {
        {{plotsFix(0, 3), plotsFix(0, 30)}, 3, 25, 20, "At least 3 accurate GPS readings are required."},
        {{plotsFix(0, 3), plotsFix(0, 3), plotsFix(0, 3), plotsFix(0, 3)}, 5, 8, 5,
         "At least 5 accurate GPS readings are required."},
        {{plotsFix(0, 3), plotsFix(100, 3), plotsFix(200, 3)}, 3, 25, 20,
         "GPS readings did not form a stable 25m location cluster."},
    };
    for (const Case &c : failures) {
        // The text is compared as well as the type, so the exception is caught by hand; the line
        // after the call reports a call that did not throw.
        try {
            GpsAccuracyService::stabilizedPosition(c.fixes, c.minimum, c.radius, c.accuracy);
            ADD_FAILURE() << "no error for " << c.error;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // Without fixes there are no weights to divide by, so an empty list is an error here.
    EXPECT_THROW(GpsAccuracyService::averageCoordinates({}), std::invalid_argument);
}

class GpsLocationLockTest : public PlotsFixture
{
protected:
    // Hands fixes straight to the lock, without a stream or a request, so these tests need no
    // subscription.
    void feed(GpsLocationLock &lock, std::initializer_list<PositionFix> fixes)
    {
        for (const PositionFix &f : fixes)
            lock.onLocationFix(f);
    }
};

TEST_F(GpsLocationLockTest, WindowKeepsTheNewestTwelveUsableFixes)
{
    GpsLocationLock lock;
    lock.onLocationFix(plotsFix(0, 20.1));
    lock.onLocationFix(plotsFix(0, 0));
    EXPECT_TRUE(lock.lockWindow().isEmpty());
    // Thirteen usable fixes for twelve places: the first, exactly at the 20 m limit, is the oldest
    // and has to leave.
    for (int i = 0; i < 13; ++i)
        lock.onLocationFix(plotsFix(0, i == 0 ? 20 : 4));
    ASSERT_EQ(lock.lockWindow().size(), 12);
    EXPECT_EQ(lock.lockWindow().first().accuracy, 4); // the 20 m fix was pushed out
}

TEST_F(GpsLocationLockTest, RelaxedClusterGivesTheFirstAnchorAtThreeFixes)
{
    GpsLocationLock lock;
    int dots = 0;
    QObject::connect(&lock, &GpsLocationLock::dotMoved, [&dots] { ++dots; });
    feed(lock, {plotsFix(0, 3), plotsFix(2, 3)});
    EXPECT_FALSE(lock.stablePosition());
    // The third fix completes a cluster of three, fewer than the five used with the strict limits.
    // The anchor is the mean of 0, 2 and 4 m, and the dot moves once.
    lock.onLocationFix(plotsFix(4, 3));
    ASSERT_TRUE(lock.stablePosition());
    EXPECT_EQ(lock.stablePositionAt(), clock().now());
    EXPECT_EQ(dots, 1);
    EXPECT_NEAR(lock.stablePosition()->latitude, kPlotsLat + 2 * kPlotsMetre, 1e-9);
}

TEST_F(GpsLocationLockTest, JitterKeepsTheAnchorAndMovementNeedsThreeMovingFixes)
{
    GpsLocationLock lock;
    feed(lock, {plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 4)});
    ASSERT_TRUE(lock.stablePosition());
    const QDateTime anchoredAt = lock.stablePositionAt();
    // Time moves on so that an anchor taken again would carry a later time, even if its position
    // hardly changed.
    clock().advance(1s);
    // A device lying still: fixes jitter by a few metres.
    feed(lock, {plotsFix(3, 4), plotsFix(-3, 4), plotsFix(2, 4), plotsFix(-2, 4)});
    EXPECT_EQ(lock.stablePositionAt(), anchoredAt);
    EXPECT_TRUE(lock.movementWindow().isEmpty());

    // The farmer walks 30 m north at 1 m/s; the window first has to be won by the new spot.
    GpsLocationLock moving;
    feed(moving, {plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 4)});
    const PositionFix anchor = *moving.stablePosition();
    // The old spot holds three fixes. Three new ones only tie with it and the earlier group keeps
    // the win, so the fourth is the first to count as movement and the fifth the second. The
    // sixth, below, makes three and moves the anchor.
    for (int i = 0; i < 5; ++i)
        moving.onLocationFix(plotsFix(30, 4, 1.0));
    EXPECT_DOUBLE_EQ(moving.stablePosition()->latitude, anchor.latitude);
    EXPECT_EQ(moving.movementWindow().size(), 2);
    moving.onLocationFix(plotsFix(30, 4, 1.0));
    EXPECT_NEAR(moving.stablePosition()->latitude, kPlotsLat + 30 * kPlotsMetre, 1e-9);
    // Emptied after the move, so the next one again needs three fixes of its own.
    EXPECT_TRUE(moving.movementWindow().isEmpty());

    // Without speeds the three fixes must spread 5 m or more.
    GpsLocationLock creeping;
    feed(creeping, {plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 4)});
    feed(creeping, {plotsFix(30, 4), plotsFix(30, 4), plotsFix(30, 4), plotsFix(30, 4), plotsFix(31, 4), plotsFix(32, 4)});
    // The anchor of the other lock serves for comparison, since both began with the same three
    // fixes.
    EXPECT_DOUBLE_EQ(creeping.stablePosition()->latitude, anchor.latitude); // 2 m apart: not travelled
    // This fix lies 5 m beyond those at 30 m, which just reaches the distance needed.
    creeping.onLocationFix(plotsFix(35, 4));
    EXPECT_GT(creeping.stablePosition()->latitude, kPlotsLat + 25 * kPlotsMetre);
    EXPECT_TRUE(GpsLocationLock::hasTravelledAcrossCluster({plotsFix(0, 4), plotsFix(5, 4)}));
    EXPECT_FALSE(GpsLocationLock::hasTravelledAcrossCluster({plotsFix(0, 4), plotsFix(4, 4)}));
}

TEST_F(GpsLocationLockTest, RequestReusesARecentAnchorAndTimesOutAtTwentyFiveSeconds)
{
    GpsLocationLock lock;
    feed(lock, {plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 4)});
    // At 9 seconds the anchor still answers at once, before any event is processed; at 11 seconds
    // it no longer does.
    clock().advance(9s);
    PlotsPending<PositionFix> recent;
    auto r1 = plotsCapture(lock.getAccurateLocationFix(), &recent);
    EXPECT_TRUE(recent.done && recent.value);
    // Even a request answered from the anchor opens the stream, so newer fixes keep coming in.
    EXPECT_TRUE(lock.isSubscribed());
    EXPECT_EQ(geo().streamsOpened, 1);

    clock().advance(2s); // 11 s old: no longer answers at once
    PlotsPending<PositionFix> stale;
    auto r2 = plotsCapture(lock.getAccurateLocationFix(), &stale);
    EXPECT_FALSE(stale.done);
    EXPECT_TRUE(lock.hasPendingRequest());
    // Stops one millisecond short of 25 seconds to pin the limit exactly.
    clock().advance(24999ms);
    EXPECT_FALSE(stale.done);
    clock().advance(1ms);
    settle();
    ASSERT_TRUE(stale.done);
    EXPECT_TRUE(stale.failedWith("Could not obtain a stable GPS lock within 25 seconds."));
    EXPECT_FALSE(lock.hasPendingRequest());
    // The second request used the stream already open, and its timeout did not open another.
    EXPECT_EQ(geo().streamsOpened, 1);
}

TEST_F(GpsLocationLockTest, TwoWaitersShareOneRequestAndOneStream)
{
    GpsLocationLock lock;
    PlotsPending<PositionFix> first;
    PlotsPending<PositionFix> second;
    auto r1 = plotsCapture(lock.getAccurateLocationFix(), &first);
    clock().advance(5s);
    // Asked five seconds later with no anchor yet, so it joins the request already waiting.
    auto r2 = plotsCapture(lock.getAccurateLocationFix(), &second);
    EXPECT_EQ(geo().streamsOpened, 1);
    geo().pushFix(plotsFix(0, 3));
    geo().pushFix(plotsFix(1, 3));
    EXPECT_FALSE(first.done);
    // These fixes arrive through the stream the request opened; the third gives the anchor that
    // answers both waiters.
    geo().pushFix(plotsFix(2, 3));
    settle();
    ASSERT_TRUE(first.done && first.value);
    ASSERT_TRUE(second.done && second.value);
    EXPECT_DOUBLE_EQ(first.value->latitude, second.value->latitude);
    // Stream errors are only logged; the stream stays.
    geo().pushError(QStringLiteral("satellites lost"));
    EXPECT_EQ(geo().openStreams(), 1);
}

TEST_F(GpsLocationLockTest, WhileWalkingEveryStabilisedFixIsTakenAndTheDotStays)
{
    GpsLocationLock lock;
    int dots = 0;
    QObject::connect(&lock, &GpsLocationLock::dotMoved, [&dots] { ++dots; });
    feed(lock, {plotsFix(0, 4), plotsFix(0, 4), plotsFix(0, 4)});
    EXPECT_EQ(dots, 1);
    lock.setWalking(true);
    PlotsPending<PositionFix> request;
    // Makes the anchor too old to answer, so the request has to wait for the next fix.
    clock().advance(11s);
    auto r = plotsCapture(lock.getAccurateLocationFix(), &request);
    EXPECT_FALSE(request.done);
    lock.onLocationFix(plotsFix(3, 4)); // within the still threshold, taken all the same
    settle();
    // 3 m would count as jitter for a lock at rest. While walking, the anchor is renewed and the
    // request answered, but dotMoved is not sent again.
    EXPECT_EQ(lock.stablePositionAt(), clock().now());
    EXPECT_EQ(dots, 1);
    EXPECT_TRUE(request.done && request.value);
}
