// The tile map: Web-Mercator round trips, template addresses, fixture tiles over HTTP with
// the disk cache, failed tiles, the plain ground, the fly-to, taps and switched-off gestures.
#include "platform/build_settings.h"
#include "support/backend_fixture.h"
#include "support/endless_body_server.h"
#include "support/test_environment.h"
#include "support/threaded_body_server.h"
#include "widgets/map/tile_map_view.h"
#include "widgets/map/tile_math.h"
#include "widgets/map/tile_provider.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString tileFixtureFolder()
{
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("fixtures/tiles"));
}

// Tiles answered at once from memory; listed addresses fail.
class FakeTileProvider final : public TileProvider
{
public:
    QStringList asked;
    bool failAll = false;
    void fetch(const QString &url) override
    {
        asked.append(url);
        if (failAll) {
            Q_EMIT tileFailed(url);
            return;
        }
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(QColor(0xFF4F7F43));
        Q_EMIT tileLoaded(url, image);
    }
};

} // namespace

TEST(TileMathTest, PixelAndCoordinateRoundTripsAtEveryZoom)
{
    const LatLng points[] = {{-1.289, 36.82}, {0, 0}, {60.17, 24.94}, {-33.87, 151.21}, {85.0511, -179.99}, {-85.0511, 179.99}};
    for (int z = 4; z <= 19; ++z) {
        for (const LatLng &p : points) {
            const QPointF px = TileMath::project(p, z);
            const LatLng back = TileMath::unproject(px, z);
            EXPECT_NEAR(back.latitude, p.latitude, 1e-9) << z;
            EXPECT_NEAR(back.longitude, p.longitude, 1e-9) << z;
            // One pixel is less than the metres a pixel covers.
            EXPECT_LT(TileMath::metresPerPixel(p.latitude, z), 40075017.0 / (256 << z) * 1.0000001) << z;
        }
        // The world is square and the equator runs through its middle.
        EXPECT_NEAR(TileMath::project({0, -180}, z).y(), TileMath::worldSize(z) / 2, 1e-6);
        EXPECT_NEAR(TileMath::project({0, 180}, z).x(), TileMath::worldSize(z), 1e-6);
    }
    // Beyond 85.0511 degrees the latitude is held at the edge.
    EXPECT_DOUBLE_EQ(TileMath::project({89.9, 0}, 5).y(), TileMath::project({85.0511, 0}, 5).y());
    EXPECT_DOUBLE_EQ(TileMath::project({-89.9, 0}, 5).y(), TileMath::project({-85.0511, 0}, 5).y());
    EXPECT_NEAR(TileMath::project({85.0511, 0}, 0).y(), 0, 0.01);
}

TEST(TileMathTest, TemplatesFillTheirPlaceholders)
{
    EXPECT_EQ(TileMath::tileUrl(QStringLiteral("https://mt1.example/vt/lyrs=s&x={x}&y={y}&z={z}"), 5, 7, 12),
              QStringLiteral("https://mt1.example/vt/lyrs=s&x=5&y=7&z=12"));
    QSet<QString> hosts;
    for (int x = 0; x < 3; ++x)
        hosts.insert(TileMath::tileUrl(QStringLiteral("https://{s}.tile.example/{z}/{x}/{y}.png"), x, 0, 3).section(QLatin1Char('.'), 0, 0));
    EXPECT_EQ(hosts, (QSet<QString>{QStringLiteral("https://a"), QStringLiteral("https://b"), QStringLiteral("https://c")}));
    EXPECT_TRUE(BuildSettings::tileSatelliteTemplate().isEmpty()); // tests never reach a tile server
}

class TileMapViewTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_backend.serveTiles(tileFixtureFolder());
    }
    int tileRequests() const { return int(m_backend.requestsTo(QStringLiteral("/tiles/")).size()); }
    static void show(TileMapView &view)
    {
        view.resize(480, 360);
        view.setCamera({-1.289, 36.82}, 15);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        (void)view.grab(); // the first paint asks for the tiles in view
    }
};

TEST_F(TileMapViewTest, FixtureTilesRenderAndASecondViewComesFromTheDiskCache)
{
    const QString cache = tempPath(QStringLiteral("tiles"));
    {
        NetworkTileProvider provider(cache);
        TileMapView view;
        view.setTileProvider(&provider);
        view.setTileTemplate(m_backend.tilesUrl(QStringLiteral("satellite")));
        MapLayers layers;
        layers.polygons.append(MapPolygon{{{-1.2885, 36.8195}, {-1.2885, 36.8205}, {-1.2895, 36.8205}, {-1.2895, 36.8195}},
                                          QColor(0xFF166534), QColor(134, 239, 172, 90), 2});
        layers.pins.append(MapPin{{-1.2885, 36.8195}, 1, QColor(0xFF8B5A2B)});
        layers.dot = LatLng{-1.289, 36.82};
        layers.circle = MapCircle{{-1.289, 36.82}, 30, QColor(0xFF2563EB)};
        view.setLayers(layers);
        show(view);
        const int expected = view.tileRequests();
        ASSERT_GT(expected, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.loadedTiles() == expected; }, 5000));
        EXPECT_EQ(tileRequests(), expected);
        const FakeRequest first = m_backend.requestsTo(QStringLiteral("/tiles/")).first();
        EXPECT_TRUE(first.header("user-agent").contains("com.kavendu.app"));
        saveSnapshot(&view, QStringLiteral("tile_map_fixture_tiles"));
        // A corner far from the overlays shows the fixture tile's green, not the ground.
        const QImage shot = view.grab().toImage();
        const QColor corner = shot.pixelColor(5, shot.height() - 5);
        EXPECT_GT(corner.green(), corner.red() + 20);
    }
    m_backend.clearRequests();
    NetworkTileProvider again(cache);
    TileMapView second;
    second.setTileProvider(&again);
    second.setTileTemplate(m_backend.tilesUrl(QStringLiteral("satellite")));
    show(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.loadedTiles() == second.tileRequests(); }, 5000));
    EXPECT_EQ(tileRequests(), 0);

    // The cached files are named by hashes of the tile addresses: no folder of the cache
    // lets another user of the machine list them.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QStringList folders{cache};
    QDirIterator below(cache, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (below.hasNext())
        folders.append(below.next());
    EXPECT_GT(folders.size(), 1);
    int files = 0;
    QDirIterator stored(cache, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    for (; stored.hasNext(); ++files)
        EXPECT_EQ(QFile::permissions(stored.next()) & others, QFileDevice::Permissions()) << stored.filePath().toStdString();
    EXPECT_GT(files, 0);
    for (const QString &folder : folders)
        EXPECT_EQ(QFile::permissions(folder) & others, QFileDevice::Permissions()) << folder.toStdString();
}

// A tile is tens of kilobytes. A server sending hundreds of megabytes, declared or not, is
// cut off once the body passes the limit: the tile fails as any failed tile does, and the
// connection is let go.
TEST_F(TileMapViewTest, AnOversizedTileIsCutOffAndFailsLikeAFailedOne)
{
    EndlessBodyServer server;
    ASSERT_TRUE(server.start());
    NetworkTileProvider provider(tempPath(QStringLiteral("oversized_tiles")));
    QStringList failed, loaded;
    QObject::connect(&provider, &TileProvider::tileFailed, [&failed](const QString &url) { failed.append(url); });
    QObject::connect(&provider, &TileProvider::tileLoaded, [&loaded](const QString &url, const QImage &) { loaded.append(url); });
    struct Case
    {
        const char *name;
        std::optional<qint64> declaredLength;
    };
    const Case cases[] = {{"300 MiB declared", qint64(300) * 1024 * 1024}, {"no length, no end", std::nullopt}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply({200, "image/png", c.declaredLength, -1, QByteArray("\x89PNG\r\n\x1a\n", 8)});
        const QString url = server.url(QStringLiteral("/tiles/huge/15/%1/0.png").arg(n++));
        const qint64 sentBefore = server.bodyBytesSent();
        provider.fetch(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.contains(url) || loaded.contains(url); }, 20000));
        EXPECT_TRUE(failed.contains(url));
        EXPECT_FALSE(loaded.contains(url));
        // What the client took before it stopped: the limit and what the sockets buffer.
        EXPECT_LT(server.bodyBytesSent() - sentBefore, NetworkTileProvider::kMaxTileBytes + 24 * 1024 * 1024);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 5000));
    }
    // A failed tile may be asked for again.
    const QString again = server.url(QStringLiteral("/tiles/huge/15/0/0.png"));
    provider.fetch(again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed.count(again) == 2; }, 20000));
}

// A server faster than the UI thread: Qt's network thread took the whole body in while the
// UI thread worked through it (300 MiB held, 655 MB resident, the UI stalled for a second
// before the cut-off). The body is taken in only a little ahead of its reading, so the
// cut-off at the limit holds however fast the server sends.
TEST_F(TileMapViewTest, AServerFasterThanTheUiThreadIsCutOffAtTheLimitToo)
{
    const qint64 body = 192LL * 1024 * 1024;
    ThreadedBodyServer server("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8), body);
    ASSERT_TRUE(server.start());
    NetworkTileProvider provider(tempPath(QStringLiteral("fast_tiles")));
    bool failed = false, loaded = false;
    QObject::connect(&provider, &TileProvider::tileFailed, [&failed] { failed = true; });
    QObject::connect(&provider, &TileProvider::tileLoaded, [&loaded] { loaded = true; });
    provider.fetch(server.url(QStringLiteral("/tiles/fast/15/1/1.png")));
    // The body has started; the UI thread is then busy for a second (painting, a layout),
    // as a UI thread is, while the network thread goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodyBytesSent() > 0; }, 10000));
    QThread::msleep(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed || loaded; }, 60000));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(loaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.done(); }, 10000));
    // The limit, the read-ahead and what the sockets buffer; never the body.
    EXPECT_LT(server.bodyBytesSent(), NetworkTileProvider::kMaxTileBytes + 24 * 1024 * 1024) << server.bodyBytesSent();
}

TEST_F(TileMapViewTest, FailedTilesDrawNeutralSquaresAndAreAskedForAgainAfterAMove)
{
    FakeTileProvider provider;
    provider.failAll = true;
    TileMapView view;
    view.setTileProvider(&provider);
    view.setTileTemplate(QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"));
    show(view);
    const int firstRound = int(provider.asked.size());
    ASSERT_GT(firstRound, 0);
    EXPECT_EQ(view.failedTiles(), firstRound);
    (void)view.grab();
    EXPECT_EQ(provider.asked.size(), firstRound); // not asked again while the map stands still
    const QColor square = view.grab().toImage().pixelColor(3, 3);
    EXPECT_EQ(square, QColor(0xFFD4D1CA));
    view.setCamera(view.center(), view.zoom());
    (void)view.grab();
    EXPECT_GE(provider.asked.size(), 2 * firstRound);
}

TEST_F(TileMapViewTest, EmptyTemplateDrawsOverlaysOnPlainGroundAndAsksForNothing)
{
    FakeTileProvider provider;
    TileMapView view;
    view.setTileProvider(&provider);
    MapLayers layers;
    layers.pins.append(MapPin{{-1.289, 36.82}, 1, QColor(0xFF2563EB)});
    view.setLayers(layers);
    show(view);
    EXPECT_TRUE(provider.asked.isEmpty());
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(0xFFE7E5DF));
    const QPointF pin = view.toScreen({-1.289, 36.82});
    EXPECT_EQ(shot.pixelColor(int(pin.x()) - 8, int(pin.y())), QColor(0xFF2563EB));
}

TEST_F(TileMapViewTest, FlyToTakesHalfASecondEaseInOutToZoomSeventeen)
{
    FakeTileProvider provider;
    TileMapView view;
    view.setTileProvider(&provider);
    show(view);
    const LatLng target{-0.4167, 36.95};
    view.flyTo(target);
    QVariantAnimation *fly = view.flyAnimation();
    ASSERT_NE(fly, nullptr);
    EXPECT_EQ(fly->duration(), 500);
    EXPECT_EQ(fly->easingCurve().type(), QEasingCurve::InOutCubic);
    fly->setCurrentTime(250);
    EXPECT_GT(view.zoom(), 15);
    EXPECT_LT(view.zoom(), 17);
    fly->setCurrentTime(500);
    EXPECT_DOUBLE_EQ(view.zoom(), 17);
    EXPECT_NEAR(view.center().latitude, target.latitude, 1e-9);
    EXPECT_NEAR(view.center().longitude, target.longitude, 1e-9);
    // Zoom stays within 4 to 19.
    view.setCamera(target, 25);
    EXPECT_DOUBLE_EQ(view.zoom(), 19);
    view.setCamera(target, 1);
    EXPECT_DOUBLE_EQ(view.zoom(), 4);
}

TEST_F(TileMapViewTest, TapsGiveCoordinatesAndGesturesCanBeSwitchedOff)
{
    FakeTileProvider provider;
    TileMapView view;
    view.setTileProvider(&provider);
    show(view);
    QList<LatLng> taps;
    QObject::connect(&view, &TileMapView::tapped, [&taps](const LatLng &p) { taps.append(p); });
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 80));
    ASSERT_EQ(taps.size(), 1);
    const QPointF back = view.toScreen(taps.first());
    EXPECT_NEAR(back.x(), 100, 0.01);
    EXPECT_NEAR(back.y(), 80, 0.01);

    // A drag pans; with gestures off it does not, and the wheel does not zoom.
    const LatLng before = view.center();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&view, QPoint(260, 200));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(260, 200));
    EXPECT_NE(view.center().longitude, before.longitude);
    EXPECT_EQ(taps.size(), 1);
    view.setGesturesEnabled(false);
    const LatLng still = view.center();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(&view, QPoint(260, 240));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(260, 240));
    EXPECT_EQ(view.center(), still);
    QWheelEvent wheel(QPointF(240, 180), view.mapToGlobal(QPointF(240, 180)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 15);
    view.setGesturesEnabled(true);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 15.5);

    // A preview map takes no input.
    view.setPreview(true);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_EQ(taps.size(), 1);
}

TEST_F(TileMapViewTest, TheImportPreviewAsksForTilesUnderItsOwnPackageName)
{
    NetworkTileProvider provider(tempPath(QStringLiteral("preview_tiles")), NetworkTileProvider::kImportPreviewPackage);
    TileMapView view;
    view.setTileProvider(&provider);
    view.setTileTemplate(m_backend.tilesUrl(QStringLiteral("street")));
    show(view);
    ASSERT_GT(view.tileRequests(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.loadedTiles() == view.tileRequests(); }, 5000));
    const QByteArray agent = m_backend.requestsTo(QStringLiteral("/tiles/")).first().header("user-agent");
    EXPECT_TRUE(agent.endsWith("(com.duvevor.kavendu)")) << agent.constData();
    EXPECT_FALSE(agent.contains("com.kavendu.app")) << agent.constData();
}
