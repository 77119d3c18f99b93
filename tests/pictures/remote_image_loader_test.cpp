// The loader of pictures at web addresses against the fake backend's public storage: a
// picture arrives decoded, refused and unusable replies fail without blocking, the disk
// cache serves a second view, and the picture square shows its placeholder until a
// picture arrives and whenever none can be shown.
#include "platform/images/remote_image_loader.h"
#include "support/backend_fixture.h"
#include "support/test_pictures.h"
#include "support/threaded_body_server.h"
#include "support/ui_driver.h"
#include "widgets/picture_square.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using TestPictures::bytes;

class RemoteImageLoaderTest : public BackendFixture
{
protected:
    QString publicAddress(const QString &object) const
    {
        return m_backend.url() + QStringLiteral("/storage/v1/object/public/agrovet_product_images/") + object;
    }
    QString serve(const QString &object, const QByteArray &bytes)
    {
        m_backend.objects().insert(QStringLiteral("agrovet_product_images/") + object, bytes);
        return publicAddress(object);
    }
    int fetchesOf(const QString &object) const
    {
        return int(m_backend.requestsTo(QStringLiteral("/storage/v1/object/public/agrovet_product_images/") + object).size());
    }
    // Asks for the picture and waits for the loader's answer.
    static std::optional<bool> load(RemoteImageLoader &loader, const QString &address, int timeoutMs = 5000)
    {
        std::optional<bool> outcome;
        QObject guard;
        QObject::connect(&loader, &RemoteImageLoader::finished, &guard, [&outcome, address](const QString &done, bool ok) {
            if (done == address)
                outcome = ok;
        });
        if (!loader.image(address).isNull())
            return true;
        (void)QTest::qWaitFor([&outcome] { return outcome.has_value(); }, timeoutMs); // the caller checks the outcome
        return outcome;
    }

    QTemporaryDir m_cacheDir;
    RemoteImageLimits m_limits = [] {
        RemoteImageLimits limits;
        limits.maxBodyBytes = 64 * 1024;
        limits.maxPixels = 1'000'000;
        limits.longestSide = 256;
        return limits;
    }();
};

} // namespace

TEST_F(RemoteImageLoaderTest, APictureArrivesDecodedAndScaledToTheLongestSide)
{
    RemoteImageLoader loader(m_cacheDir.path(), m_limits);
    const QString small = serve(QStringLiteral("products/small.png"), bytes({40, 30}, Qt::darkGreen));
    const QString large = serve(QStringLiteral("products/large.jpg"), bytes({800, 400}, Qt::red, "JPG"));
    EXPECT_EQ(loader.status(small), RemoteImageLoader::Status::unknown);
    ASSERT_EQ(load(loader, small), std::optional<bool>(true));
    EXPECT_EQ(loader.status(small), RemoteImageLoader::Status::ready);
    EXPECT_EQ(loader.image(small).size(), QSize(40, 30));
    EXPECT_EQ(loader.image(small).pixelColor(5, 5), QColor(Qt::darkGreen));
    ASSERT_EQ(load(loader, large), std::optional<bool>(true));
    EXPECT_EQ(loader.image(large).size(), QSize(256, 128));
    // The cache folder is the user's alone.
    EXPECT_EQ(QFileInfo(loader.cacheDirectory()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}

TEST_F(RemoteImageLoaderTest, UnusableRepliesFailForGoodWithoutBlocking)
{
    RemoteImageLoader loader(m_cacheDir.path(), m_limits);
    struct Case
    {
        const char *name;
        QString address;
        std::function<void(const QString &)> arm; // a fault for the address's path
        int fetches;                               // requests that reach the backend
    };
    const QString prefix = QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/");
    auto faultFor = [this, prefix](FakeReply reply) {
        return [this, prefix, reply](const QString &object) { m_backend.failNext(reply, prefix + object); };
    };
    FakeReply undeclared = FakeReply::text(200, QByteArray(m_limits.maxBodyBytes + 4096, 'x'), "image/png");
    undeclared.undeclaredLength = true;
    FakeReply redirect = FakeReply::text(302, QByteArray());
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://pictures.example.invalid/a.png")));
    const QList<Case> cases{
        {"missing object (the storage's 400)", publicAddress(QStringLiteral("products/none.png")), {}, 1},
        {"404", serve(QStringLiteral("products/404.png"), bytes({8, 8}, Qt::blue)),
         faultFor(FakeReply::text(404, "Not Found", "text/html")), 1},
        {"body above the limit", serve(QStringLiteral("products/big.png"), QByteArray(m_limits.maxBodyBytes + 1, 'x')), {}, 1},
        {"undeclared body above the limit", serve(QStringLiteral("products/stream.png"), QByteArray("x")),
         faultFor(undeclared), 1},
        {"not a picture", serve(QStringLiteral("products/page.png"), QByteArray("<html><body>hello</body></html>")), {}, 1},
        {"more pixels than allowed", serve(QStringLiteral("products/bomb.png"), bytes({2000, 1000}, Qt::black, "PNG", QImage::Format_Mono)),
         {}, 1},
        {"redirect to plain http elsewhere", serve(QStringLiteral("products/moved.png"), bytes({8, 8}, Qt::blue)),
         faultFor(redirect), 1},
        {"plain http elsewhere", QStringLiteral("http://pictures.example.invalid/products/a.png"), {}, 0},
        {"not a web address", QStringLiteral("ftp://pictures.example.invalid/a.png"), {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString object = QUrl(c.address).path().section(QLatin1Char('/'), -1);
        if (c.arm)
            c.arm(object);
        const int before = fetchesOf(QStringLiteral("products/") + object);
        EXPECT_EQ(load(loader, c.address), std::optional<bool>(false));
        EXPECT_EQ(loader.status(c.address), RemoteImageLoader::Status::failed);
        EXPECT_TRUE(loader.image(c.address).isNull());
        if (c.address.startsWith(m_backend.url()))
            EXPECT_EQ(fetchesOf(QStringLiteral("products/") + object) - before, c.fetches);
        // Asking again fetches nothing: the failure stands.
        EXPECT_TRUE(loader.image(c.address).isNull());
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(fetchesOf(QStringLiteral("products/") + object) - before, c.fetches);
    }
}

TEST_F(RemoteImageLoaderTest, ASlowServerLeavesTheEventLoopRunningAndANetworkFailureIsRetriedLater)
{
    RemoteImageLoader loader(m_cacheDir.path(), m_limits);
    const QString address = serve(QStringLiteral("products/slow.png"), bytes({20, 20}, Qt::darkGreen));
    FakeReply slow = FakeReply::text(200, bytes({20, 20}, Qt::darkGreen), "image/png");
    slow.delayMs = 800;
    m_backend.failNext(slow, QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/slow.png"));
    EXPECT_TRUE(loader.image(address).isNull());
    EXPECT_EQ(loader.status(address), RemoteImageLoader::Status::loading);
    // The loop keeps turning while the picture is on its way.
    bool ticked = false;
    QTimer::singleShot(50, [&ticked] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 2000));
    EXPECT_EQ(loader.status(address), RemoteImageLoader::Status::loading);
    EXPECT_EQ(load(loader, address), std::optional<bool>(true));

    // A server that does not answer: failed now, asked for again a minute later.
    const QString unreachable = QStringLiteral("https://127.0.0.1:1/a.png");
    EXPECT_EQ(load(loader, unreachable), std::optional<bool>(false));
    EXPECT_EQ(loader.status(unreachable), RemoteImageLoader::Status::failed);
    clock().advance(std::chrono::seconds(61));
    EXPECT_EQ(loader.status(unreachable), RemoteImageLoader::Status::unknown);
    EXPECT_EQ(load(loader, unreachable), std::optional<bool>(false));
}

// The transfer time-out starts again with every byte, so a server dripping one byte at a
// time kept a picture loading for ever. The deadline ends the fetch, which fails as the
// network failing does: asked for again a minute later.
TEST_F(RemoteImageLoaderTest, APictureThatTricklesInFailsAtItsDeadline)
{
    RemoteImageLimits limits = m_limits;
    limits.deadlineMs = 1500;
    RemoteImageLoader loader(m_cacheDir.path(), limits);
    const QByteArray picture = bytes({120, 90}, Qt::darkGreen, "JPG");
    ASSERT_GT(picture.size(), 200); // longer than the wait below, one byte at a time
    const QString address = serve(QStringLiteral("products/drip.jpg"), picture);
    FakeReply drip = FakeReply::text(200, picture, "image/jpeg");
    drip.trickleMs = 50;
    m_backend.failNext(drip, QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/drip.jpg"));
    EXPECT_EQ(load(loader, address, 8000), std::optional<bool>(false));
    EXPECT_EQ(loader.status(address), RemoteImageLoader::Status::failed);
    clock().advance(std::chrono::seconds(61));
    EXPECT_EQ(loader.status(address), RemoteImageLoader::Status::unknown);
    // The next fetch is answered at once and arrives.
    EXPECT_EQ(load(loader, address), std::optional<bool>(true));
}

// A server faster than the UI thread, with no length declared: Qt's network thread took
// the whole body in (300 MiB held, 362 MB resident) before the progress check could stop
// it. The picture fails at its limit and the server is stopped there.
TEST_F(RemoteImageLoaderTest, AServerFasterThanTheUiThreadIsStoppedAtTheLimit)
{
    const qint64 body = 192LL * 1024 * 1024;
    ThreadedBodyServer server("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8), body);
    ASSERT_TRUE(server.start());
    // The picture's host is the project's own, so plain http is fetched.
    Backend::initialize(server.url(QString()), m_backend.anonKey());
    RemoteImageLoader loader(m_cacheDir.path(), RemoteImageLimits{});
    const QString address = server.url(QStringLiteral("/storage/v1/object/public/agrovet_product_images/huge.png"));
    std::optional<bool> outcome;
    QObject guard;
    QObject::connect(&loader, &RemoteImageLoader::finished, &guard, [&outcome](const QString &, bool ok) { outcome = ok; });
    EXPECT_TRUE(loader.image(address).isNull());
    // The body has started; the UI thread is then busy for a second, as a UI thread is,
    // while the network thread goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodyBytesSent() > 0; }, 10000));
    QThread::msleep(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_FALSE(*outcome);
    // Refused for its size, not timed out: it is not asked for again.
    clock().advance(std::chrono::seconds(61));
    EXPECT_EQ(loader.status(address), RemoteImageLoader::Status::failed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.done(); }, 10000));
    // The limit and what the sockets buffer; never the body.
    EXPECT_LT(server.bodyBytesSent(), RemoteImageLimits{}.maxBodyBytes + 24 * 1024 * 1024) << server.bodyBytesSent();
}

TEST_F(RemoteImageLoaderTest, ASecondViewIsServedByTheDiskCache)
{
    const QString address = serve(QStringLiteral("products/cached.png"), bytes({24, 24}, Qt::darkCyan));
    {
        RemoteImageLoader first(m_cacheDir.path(), m_limits);
        ASSERT_EQ(load(first, address), std::optional<bool>(true));
    }
    EXPECT_EQ(fetchesOf(QStringLiteral("products/cached.png")), 1);
    // A new loader (nothing in memory) over the same folder, and one whose memory was cleared.
    RemoteImageLoader second(m_cacheDir.path(), m_limits);
    ASSERT_EQ(load(second, address), std::optional<bool>(true));
    EXPECT_EQ(second.image(address).pixelColor(3, 3), QColor(Qt::darkCyan));
    second.clearMemory();
    ASSERT_EQ(load(second, address), std::optional<bool>(true));
    EXPECT_EQ(fetchesOf(QStringLiteral("products/cached.png")), 1);
}

TEST_F(RemoteImageLoaderTest, ThePictureSquareShowsItsPlaceholderUntilAPictureArrives)
{
    // The square uses the process's loader.
    RemoteImageLoader::shared().clearMemory();
    const QString product = serve(QStringLiteral("products/photo.png"), bytes({64, 48}, Qt::darkGreen));
    const QString category = serve(QStringLiteral("categories/seed.png"), bytes({64, 64}, Qt::darkYellow));
    FakeReply slow = FakeReply::text(200, bytes({64, 48}, Qt::darkGreen), "image/png");
    slow.delayMs = 500;
    m_backend.failNext(slow, QStringLiteral("/storage/v1/object/public/agrovet_product_images/products/photo.png"));

    PictureSquare square(64, 14);
    square.setPlaceholder({QStringLiteral("grass"), 28, Qt::darkGreen, QColor(0xF0FDF4)});
    square.setSources({product, category});
    EXPECT_TRUE(square.isPending());
    EXPECT_EQ(square.property("pictureSource").toString(), QStringLiteral("icon:grass"));
    ASSERT_TRUE(QTest::qWaitFor([&square] { return !square.isPending(); }, 5000));
    EXPECT_EQ(square.property("pictureSource").toString(), QStringLiteral("image"));
    EXPECT_EQ(square.property("pictureAddress").toString(), product);
    EXPECT_EQ(square.pixmap().toImage().pixelColor(20, 64), QColor(Qt::darkGreen));

    // A product picture that fails gives way to the category picture; with both failing
    // the icon stays.
    const QString missing = publicAddress(QStringLiteral("products/gone.png"));
    square.setSources({missing, category});
    ASSERT_TRUE(QTest::qWaitFor([&square] { return !square.isPending(); }, 5000));
    EXPECT_EQ(square.property("pictureAddress").toString(), category);
    square.setSources({missing, QStringLiteral("http://pictures.example.invalid/seed.png"), QStringLiteral("/no/such/file.png")});
    ASSERT_TRUE(QTest::qWaitFor([&square] { return !square.isPending(); }, 5000));
    EXPECT_EQ(square.property("pictureSource").toString(), QStringLiteral("icon:grass"));
    EXPECT_TRUE(square.property("pictureAddress").toString().isEmpty());
}
