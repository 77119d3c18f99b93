// The geolocation layer: service and permission state, and the position stream with its
// distance filter, fed by a replayed NMEA log and by scripted fixes on the fake clock.
#include "devices/qt_geolocation.h"
#include "l10n/app_error_handler.h"
#include "platform/platform_registry.h"
#include "support/fake_clock.h"
#include "support/fake_geolocation.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <cmath>

namespace {

using namespace std::chrono_literals;

// The walk log: five fixes a second apart going south, HDOP 0.9, 1.2, 1.5, 1.8, 2.0, speeds
// 0, 0.5, 1.2, 0.3, 2.4 knots; the fixes lie 0, 1.85, 5.56, 8.34 and 9.27 m from the first.
QByteArray geoWalkLog()
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("fixtures/boundary_walk.nmea")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr double geoUere = 2.5;
constexpr double geoKnot = 1852.0 / 3600.0;

class GeolocationTest : public PlatformFixture
{
protected:
    // Collects what a stream delivers.
    struct Collector {
        std::unique_ptr<PositionStream> stream;
        QList<PositionFix> fixes;
        QStringList errors;
    };
    std::unique_ptr<Collector> listen(Geolocation &geo, double distanceFilter)
    {
        auto c = std::make_unique<Collector>();
        PositionStreamSettings settings;
        settings.distanceFilterMeters = distanceFilter;
        c->stream = geo.positionStream(settings);
        Collector *raw = c.get();
        QObject::connect(raw->stream.get(), &PositionStream::positionReceived, [raw](const PositionFix &f) { raw->fixes.append(f); });
        QObject::connect(raw->stream.get(), &PositionStream::errorOccurred, [raw](const QString &e) { raw->errors.append(e); });
        return c;
    }
    // Moves the fake clock through the log one fix at a time. The NMEA source hands each fix
    // on a moment after it read it, so every step waits until `unfiltered` has it.
    void replayFixes(const Collector &unfiltered, int count)
    {
        for (int i = 0; i < count; ++i) {
            clock().advance(i == 0 ? 0ms : 1000ms);
            EXPECT_TRUE(QTest::qWaitFor([&] { return unfiltered.fixes.size() > i; }, 3000)) << "fix " << i;
        }
    }
};

TEST_F(GeolocationTest, NmeaReplayGivesAccuracyAndSpeed)
{
    const QByteArray log = geoWalkLog();
    ASSERT_FALSE(log.isEmpty());
    NmeaReplayGeolocation geo(log, geoUere);
    EXPECT_TRUE(runTask(geo.isLocationServiceEnabled()));
    EXPECT_EQ(runTask(geo.checkPermission()), LocationPermission::whileInUse);

    auto walk = listen(geo, 0);
    replayFixes(*walk, 5);
    ASSERT_EQ(walk->fixes.size(), 5);
    const double hdops[] = {0.9, 1.2, 1.5, 1.8, 2.0};
    const double knots[] = {0.0, 0.5, 1.2, 0.3, 2.4};
    for (int i = 0; i < 5; ++i) {
        const PositionFix &f = walk->fixes.at(i);
        // Qt reports a 95 % radius: twice HDOP times the range error.
        EXPECT_NEAR(f.accuracy, 2 * hdops[i] * geoUere, 1e-9) << i;
        EXPECT_NEAR(f.altitudeAccuracy, 2 * 1.7 * geoUere, 1e-9) << i;
        EXPECT_NEAR(f.speed, knots[i] * geoKnot, 1e-6) << i;
        EXPECT_NEAR(f.longitude, 36.95, 1e-9) << i;
        EXPECT_EQ(f.timestamp, QDateTime(QDate(2025, 3, 15), QTime(6, 15, i), Qt::UTC)) << i;
    }
    EXPECT_NEAR(walk->fixes.at(0).latitude, -25.0 / 60.0, 1e-9);
    EXPECT_NEAR(walk->fixes.at(0).altitude, 1760.0, 1e-9);
    EXPECT_TRUE(walk->errors.isEmpty());
}

TEST_F(GeolocationTest, NmeaFixesWithinThreeMetresAreFilteredOut)
{
    NmeaReplayGeolocation geo(geoWalkLog(), geoUere);
    auto walk = listen(geo, 3);
    auto everything = listen(geo, 0);
    replayFixes(*everything, 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return walk->fixes.size() >= 3; }, 3000));
    // 1.85 m after the first: held back; 5.56 m: delivered; 2.78 m after that: held back;
    // 3.70 m: delivered.
    ASSERT_EQ(walk->fixes.size(), 3);
    EXPECT_NEAR(walk->fixes.at(0).accuracy, 4.5, 1e-9);
    EXPECT_NEAR(walk->fixes.at(1).accuracy, 7.5, 1e-9);
    EXPECT_NEAR(walk->fixes.at(2).accuracy, 10.0, 1e-9);
    EXPECT_NEAR(walk->fixes.at(1).distanceTo(walk->fixes.at(2)), 3.70, 0.02);
}

TEST_F(GeolocationTest, ScriptedFixesArriveOnTheFakeClockAndAreFiltered)
{
    ScriptedGeolocation geo;
    const double metre = 1.0 / 111320.0; // degrees of latitude near the equator
    const double lat = -0.4167;
    geo.scheduleFix(1000ms, ScriptedGeolocation::fixAt(lat, 36.95, 4));
    geo.scheduleFix(2000ms, ScriptedGeolocation::fixAt(lat + 2.9 * metre, 36.95, 4));
    geo.scheduleFix(3000ms, ScriptedGeolocation::fixAt(lat + 3.1 * metre, 36.95, 4, 0.9));
    geo.scheduleFix(4000ms, ScriptedGeolocation::fixAt(std::nan(""), 36.95, 4));
    auto filtered = listen(geo, 3);
    auto all = listen(geo, 0);

    clock().advance(999ms);
    EXPECT_TRUE(all->fixes.isEmpty());
    clock().advance(1ms);
    ASSERT_EQ(all->fixes.size(), 1);
    EXPECT_EQ(all->fixes.at(0).timestamp, clock().now());
    clock().advance(3000ms);
    EXPECT_EQ(all->fixes.size(), 4);
    ASSERT_EQ(filtered->fixes.size(), 3); // 2.9 m held back; a fix without a position is passed on
    EXPECT_NEAR(filtered->fixes.at(1).speed, 0.9, 1e-12);
    EXPECT_FALSE(filtered->fixes.at(2).hasCoordinates());

    // Ending the subscription ends the deliveries.
    filtered->stream.reset();
    EXPECT_EQ(geo.openStreams(), 1);
    geo.pushFix(ScriptedGeolocation::fixAt(lat + 50 * metre, 36.95, 3));
    EXPECT_EQ(all->fixes.size(), 5);
}

TEST_F(GeolocationTest, NoSourceMeansServicesOff)
{
    QtGeolocation geo([](QObject *) -> QGeoPositionInfoSource * { return nullptr; });
    EXPECT_FALSE(runTask(geo.isLocationServiceEnabled()));
    EXPECT_EQ(runTask(geo.checkPermission()), LocationPermission::denied);
    EXPECT_EQ(runTask(geo.requestPermission()), LocationPermission::denied);
    auto nothing = listen(geo, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nothing->errors.isEmpty(); }, 5000));
    ASSERT_EQ(nothing->errors.size(), 1);
    EXPECT_TRUE(nothing->fixes.isEmpty());
    // The error reads as disabled location services wherever it is shown.
    EXPECT_TRUE(AppErrorHandler::parse(nothing->errors.first(), QStringLiteral("getGpsLocation"))
                == UserFacingError::locationServicesDisabled());
}

TEST_F(GeolocationTest, ScriptedPermissionRequests)
{
    ScriptedGeolocation geo;
    geo.permission = LocationPermission::denied;
    geo.permissionAfterRequest = LocationPermission::deniedForever;
    EXPECT_EQ(runTask(geo.checkPermission()), LocationPermission::denied);
    EXPECT_EQ(runTask(geo.requestPermission()), LocationPermission::deniedForever);
    EXPECT_EQ(geo.permissionRequests, 1);
    geo.servicesEnabled = false;
    EXPECT_FALSE(runTask(geo.isLocationServiceEnabled()));
}

} // namespace
