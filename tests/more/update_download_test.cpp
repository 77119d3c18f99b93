/*
 * Drives the update download from a release description to the started installer, and checks the
 * refusals on the way. Tests prepare a reply in the fake backend or in a body server, run
 * downloadAndInstall and look at what the launcher was given, which files stay in the private
 * folder and what the host saw. A refusal arrives as an UpdateError. That folder belongs to the
 * whole process, so the fixture empties it of downloads before and after each of its tests. The
 * closing tests call the static address, file name and suffix rules directly.
 */
#include "platform/installer_launcher.h"
#include "platform/platform_registry.h"
#include "platform/private_files.h"
#include "services/update/app_update_service.h"
#include "support/backend_fixture.h"
#include "support/endless_body_server.h"
#include "support/threaded_body_server.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtTest/QTest>

namespace {

// Takes the place of the platform's launcher, so no installer is run. It reads the file during
// launch(), which shows the bytes as they were at the moment of starting, whatever happens to the
// file later.
class RecordingLauncher : public InstallerLauncher
{
public:
    bool launch(const QString &verifiedPath) override
    {
        launched.append(verifiedPath);
        QFile file(verifiedPath);
        // A file that cannot be opened leaves contents empty, so comparing it with the payload
        // fails.
        contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return result;
    }
    QStringList launched;
    QByteArray contents;
    bool result = true;
};

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

class UpdateDownloadTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        auto launcher = std::make_unique<RecordingLauncher>();
        // Ownership moves to the registry on the next line, so the raw pointer is taken first; it
        // stays usable only while this launcher is installed.
        m_launcher = launcher.get();
        PlatformRegistry::install<InstallerLauncher>(std::move(launcher));
        // The fake backend and the body servers are reached over plain HTTP on this machine;
        // without this permission the service would refuse their addresses before sending a
        // request.
        m_service.setAllowLoopbackHttp(true);
        // 13 bytes repeated 5,000 times, which makes 65,000 bytes.
        m_payload = QByteArray("MZ-installer-").repeated(5000);
        // The process id keeps test processes running at the same time from touching each other's
        // file in the shared temporary folder.
        m_fileName = QStringLiteral("kavendu_test_setup_%1.exe").arg(QCoreApplication::applicationPid());
        // The run's private folder is the process's: the installers that an earlier test of
        // any suite (the update dialog's) verified and started are still there.
        removeSavedDownloads();
    }
    void TearDown() override
    {
        // Where a test planted a link under this name, this removes the link and not the file it
        // points to.
        QFile::remove(targetPath());
        // The installers a test started stay where they were verified.
        removeSavedDownloads();
        BackendFixture::TearDown();
    }
    static void removeSavedDownloads()
    {
        const QDir scratch(PrivateFiles::scratchDirectory());
        for (const QString &name : savedDownloads())
            QFile::remove(scratch.filePath(name));
    }
    // Where the old builds saved the installer: the shared temporary folder, under the
    // feed's name.
    QString targetPath() const
    {
        return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QLatin1Char('/') + m_fileName;
    }
    // The downloads left in the run's private folder.
    static QStringList savedDownloads()
    {
        // The prefix is the one the service gives its downloads, so other files in the folder are
        // neither counted nor removed.
        return QDir(PrivateFiles::scratchDirectory()).entryList({QStringLiteral("kavendu-update-*")}, QDir::Files);
    }
    // No file size is set, so the limit for undeclared sizes applies unless a test fills in
    // fileSizeBytes. The address is plain HTTP on the fake backend.
    AppReleaseInfo release(const QString &sha) const
    {
        AppReleaseInfo r;
        r.version = QStringLiteral("2.0.0");
        r.buildNumber = 42;
        r.downloadUrl = m_backend.url() + QStringLiteral("/downloads/setup.exe");
        r.fileName = m_fileName;
        r.sha256 = sha;
        return r;
    }
    // failNext also takes a successful reply, so the same queue serves good bodies and errors.
    // Tests that download several times queue a reply for each round.
    void serve(FakeReply reply) { m_backend.failNext(std::move(reply), QStringLiteral("/downloads/")); }
    // Gives the refusal's message, or empty text if the download went through, so a test that
    // expects a refusal must check for text. Any exception other than UpdateError passes on to the
    // caller.
    QString failureOf(const AppReleaseInfo &r)
    {
        try {
            runTask(m_service.downloadAndInstall(r, {}));
        } catch (const UpdateError &e) {
            return e.message();
        }
        return {};
    }

    RecordingLauncher *m_launcher = nullptr;
    AppUpdateService m_service{[] { return PackageInfo{"duvevor_kavendu", "1.0.0", "41"}; }};
    QByteArray m_payload;
    QString m_fileName;
};

TEST_F(UpdateDownloadTest, AVerifiedDownloadReportsProgressAndStartsTheInstallerOnce)
{
    serve(FakeReply::text(200, m_payload, "application/octet-stream"));
    QList<double> progress;
    qint64 lastReceived = 0, lastTotal = 0;
    // Letter case of the feed's checksum does not matter.
    runTask(m_service.downloadAndInstall(release(sha256Hex(m_payload).toUpper()),
                                         [&](double p, qint64 received, qint64 total) {
                                             progress.append(p);
                                             lastReceived = received;
                                             lastTotal = total;
                                         }));
    ASSERT_EQ(m_launcher->launched.size(), 1);
    // The name is the service's own choice, not the feed's: the path is in the private folder,
    // starts with the service's prefix and takes only the file type from the feed's name.
    const QString launched = m_launcher->launched.first();
    EXPECT_TRUE(PrivateFiles::isScratchFile(launched)) << launched.toStdString();
    EXPECT_TRUE(QFileInfo(launched).fileName().startsWith(QLatin1String("kavendu-update-"))) << launched.toStdString();
    EXPECT_TRUE(launched.endsWith(QLatin1String(".exe"))) << "the installer keeps its file type";
    // The owner's bits are masked out and nothing may be left, so any permission for group or
    // others fails. Qt reports the owner and the current user separately, which is why both sets
    // are in the mask.
    EXPECT_EQ(QFile::permissions(launched) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::Permissions())
        << "only its owner can read or change it";
    EXPECT_EQ(m_launcher->contents, m_payload);
    EXPECT_FALSE(QFile::exists(targetPath())) << "nothing is written to the shared temporary folder";
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // Equal neighbours pass, so a repeated value is fine but a step back is not.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(lastReceived, m_payload.size());
    EXPECT_EQ(lastTotal, m_payload.size());
}

TEST_F(UpdateDownloadTest, AFileThatDoesNotMatchTheChecksumIsDeletedAndNeverStarted)
{
    // The body is 8 bytes longer than the payload, but the release declares no size, so it is the
    // checksum that refuses it.
    serve(FakeReply::text(200, m_payload + "tampered", "application/octet-stream"));
    EXPECT_EQ(failureOf(release(sha256Hex(m_payload))),
              QStringLiteral("Checksum mismatch! The downloaded update may be corrupted."));
    EXPECT_TRUE(m_launcher->launched.isEmpty());
    EXPECT_TRUE(savedDownloads().isEmpty()) << "the unverified file is removed";
}

TEST_F(UpdateDownloadTest, AFileSomeoneElsePlacedUnderTheFeedsNameIsNeitherWrittenNorStarted)
{
    // Planted in the shared temporary folder before the download: a file, and a link to a
    // file of the user's.
    const QString victim = tempPath(QStringLiteral("victim.txt"));
    for (const bool link : {false, true}) {
        // The second round needs the name free again, as the first one left its planted file
        // there.
        QFile::remove(targetPath());
        QFile victimFile(victim);
        ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        victimFile.write("keep me");
        victimFile.close();
        if (link) {
            ASSERT_TRUE(QFile::link(victim, targetPath()));
        } else {
            QFile planted(targetPath());
            ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
            planted.write("planted");
        }
        // The launcher lives through both rounds, so its list is emptied for the count of one
        // below to hold in each.
        m_launcher->launched.clear();
        serve(FakeReply::text(200, m_payload, "application/octet-stream"));
        runTask(m_service.downloadAndInstall(release(sha256Hex(m_payload)), {}));

        ASSERT_EQ(m_launcher->launched.size(), 1);
        // Canonical paths resolve links, so a launched path that led to the planted file by
        // another route would be caught too.
        EXPECT_NE(QFileInfo(m_launcher->launched.first()).canonicalFilePath(), QFileInfo(targetPath()).canonicalFilePath());
        EXPECT_EQ(m_launcher->contents, m_payload);
        // In the link round the file behind the link is read, because a write through the link
        // would change that file and leave the link as it was.
        QFile after(link ? victim : targetPath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), link ? QByteArray("keep me") : QByteArray("planted")) << "link: " << link;
    }
}

TEST_F(UpdateDownloadTest, AFailedDownloadLeavesNoFile)
{
    serve(FakeReply::text(500, "<html>down</html>", "text/html"));
    EXPECT_FALSE(failureOf(release(sha256Hex(m_payload))).isEmpty());
    EXPECT_TRUE(savedDownloads().isEmpty());
}

TEST_F(UpdateDownloadTest, AnHttpStatusOtherThan200FailsWithItsCode)
{
    for (int status : {404, 500, 403}) {
        // The status alone decides: the body is never shown in the message, which carries only the
        // code.
        serve(FakeReply::text(status, "<html>nope</html>", "text/html"));
        EXPECT_EQ(failureOf(release(sha256Hex(m_payload))), QStringLiteral("Download failed with HTTP %1").arg(status));
    }
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

TEST_F(UpdateDownloadTest, AReleaseWithoutAChecksumIsNeverDownloadedOrStarted)
{
    // A checksum of blanks counts as none, just like an absent one.
    for (const std::optional<QString> &sha : {std::optional<QString>(), std::optional<QString>(QStringLiteral("  "))}) {
        AppReleaseInfo r = release({});
        r.sha256 = sha;
        EXPECT_TRUE(failureOf(r).contains(QStringLiteral("no checksum")));
    }
    // The refusal comes before any request, so no reply had to be queued for this test.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/downloads/")).isEmpty());
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

TEST_F(UpdateDownloadTest, PlainHttpIsRefusedBeforeAnyRequestUnlessExplicitlyAllowedForLoopback)
{
    // A service of its own, left at its default, since the fixture's has been told to accept
    // loopback addresses. failureOf() uses the fixture's service, hence the separate try block
    // below.
    AppUpdateService strict([] { return PackageInfo{"duvevor_kavendu", "1.0.0", "41"}; });
    // A good reply is ready, so a request that did go out would succeed and the test would notice.
    serve(FakeReply::text(200, m_payload, "application/octet-stream"));
    bool refused = false;
    try {
        runTask(strict.downloadAndInstall(release(sha256Hex(m_payload)), {}));
    } catch (const UpdateError &e) {
        refused = e.message().contains(QStringLiteral("HTTPS"));
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/downloads/")).isEmpty());
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

TEST_F(UpdateDownloadTest, ACancelledDownloadNeverStartsTheInstaller)
{
    serve(FakeReply::text(200, m_payload, "application/octet-stream"));
    auto cancellation = std::make_shared<UpdateCancellation>();
    bool failed = false;
    try {
        // The flag is set from inside a progress report, so the download is already under way when
        // it is cancelled. The service shares the object with the callback and has to look at it
        // again before starting the installer. Cancelling ends in an UpdateError, like any other
        // failure.
        runTask(m_service.downloadAndInstall(release(sha256Hex(m_payload)),
                                             [&](double, qint64, qint64) { cancellation->cancelled = true; },
                                             cancellation));
    } catch (const UpdateError &) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

// A host that sends more than the release declares fills no disk: the download stops as
// soon as it passes the declared size (a release declaring none: a fixed bound), nothing
// past the bound is written, no file stays and nothing is started. A reply declaring a
// longer body is refused before its body is read.
TEST_F(UpdateDownloadTest, ADownloadPastItsBoundIsStoppedAndRefused)
{
    EndlessBodyServer host;
    ASSERT_TRUE(host.start());
    const qint64 undeclaredBound = 256 * 1024;
    // Lowered from the default so that the case without a declared size reaches its limit after
    // 256 KiB.
    m_service.setMaxUndeclaredDownloadBytes(undeclaredBound);
    const QString pastDeclared = QStringLiteral(
        "The download is larger than the update's declared size, so it was stopped and nothing was installed.");
    struct Case
    {
        const char *name;
        std::optional<qint64> feedSize;
        std::optional<qint64> declaredLength;
        // The most bytes that progress may report as received. It is 0 where the reply's declared
        // length already exceeds the feed's size, because nothing of that body should be taken.
        qint64 bound;
        QString message;
    };
    const QList<Case> cases{
        {"the feed declares 1,000 bytes, the host sends without end", 1000, std::nullopt, 1000, pastDeclared},
        {"the feed declares 1,000 bytes, the host declares 400 MiB", 1000, qint64(400) * 1024 * 1024, 0, pastDeclared},
        {"no size anywhere, the host sends without end", std::nullopt, std::nullopt, undeclaredBound,
         QStringLiteral("The download is larger than an update can be, so it was stopped and nothing was installed.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.setReply({200, "application/octet-stream", c.declaredLength, -1, QByteArray()});
        AppReleaseInfo r = release(sha256Hex(m_payload));
        r.downloadUrl = host.url(QStringLiteral("/downloads/setup.exe"));
        r.fileSizeBytes = c.feedSize;
        // The host's counter runs on through all the cases, so each one is measured from where it
        // stood before.
        const qint64 sentBefore = host.bodyBytesSent();
        qint64 written = 0;
        QString failure;
        try {
            runTask(m_service.downloadAndInstall(r, [&written](double, qint64 received, qint64) { written = received; }));
        } catch (const UpdateError &e) {
            failure = e.message();
        }
        EXPECT_EQ(failure, c.message);
        EXPECT_LE(written, c.bound);
        // The transfer stopped: what the host got out is the bound and what sockets buffer.
        EXPECT_LT(host.bodyBytesSent() - sentBefore, c.bound + 24 * 1024 * 1024);
        // The connection has to be closed as well; a stalled but open one would let the host go on
        // sending later.
        EXPECT_TRUE(QTest::qWaitFor([&host] { return host.openConnections() == 0; }, 5000));
        EXPECT_TRUE(savedDownloads().isEmpty());
        EXPECT_TRUE(m_launcher->launched.isEmpty());
    }

    // Within its bound a download goes as before.
    host.setReply({200, "application/octet-stream", std::nullopt, 4096, QByteArray()});
    const QByteArray body = QByteArray(4096, 'k');
    AppReleaseInfo fits = release(sha256Hex(body));
    fits.downloadUrl = host.url(QStringLiteral("/downloads/setup.exe"));
    // The declared size equals the body exactly, so the limit itself is still allowed: 4,096 of
    // 4,096 bytes pass, and only a byte more would be refused.
    fits.fileSizeBytes = body.size();
    runTask(m_service.downloadAndInstall(fits, {}));
    ASSERT_EQ(m_launcher->launched.size(), 1);
    EXPECT_EQ(m_launcher->contents, body);
}

// A host faster than the UI thread, with no size declared anywhere: Qt's network thread
// went on taking the body in after the stop at the bound (an endless host: 1 GiB written,
// 6.3 GB resident before the refusal). The body comes in only a little ahead of the
// writes, so the transfer ends at the bound.
TEST_F(UpdateDownloadTest, AHostFasterThanTheUiThreadStopsAtTheBound)
{
    const qint64 bound = 256 * 1024;
    m_service.setMaxUndeclaredDownloadBytes(bound);
    // 192 MiB is far above the 24.25 MiB allowed at the end, so a transfer that ran on to the end
    // of the body could not pass.
    ThreadedBodyServer host("application/octet-stream", QByteArray(), 192LL * 1024 * 1024);
    ASSERT_TRUE(host.start());
    AppReleaseInfo r = release(sha256Hex(m_payload));
    r.downloadUrl = host.url(QStringLiteral("/downloads/setup.exe"));
    bool done = false;
    QString failure;
    // What the coroutine needs comes in as parameters and not as captures, because captures live
    // in the lambda object and not in the coroutine's frame. The release is copied into the frame;
    // the service, done and failure are references and must outlive the task.
    auto run = [](AppUpdateService &service, AppReleaseInfo release, bool &done, QString &failure) -> QCoro::Task<> {
        try {
            co_await service.downloadAndInstall(release, {});
        } catch (const UpdateError &e) {
            failure = e.message();
        }
        done = true;
    };
    // The task starts running at the call and goes on whenever the event loop turns. runTask would
    // wait for its end, which would leave no point at which to block this thread in the middle of
    // the transfer.
    QCoro::Task<> download = run(m_service, r, done, failure);
    // The body has started; the UI thread is then busy for a second, as a UI thread is,
    // while the network thread goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.bodyBytesSent() > 0; }, 10000));
    // msleep stops this thread's event loop altogether, where QTest::qWait would keep it turning
    // and let the writes keep up.
    QThread::msleep(1000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    EXPECT_EQ(failure, QStringLiteral("The download is larger than an update can be, so it was stopped and nothing was installed."));
    // The host sends from another thread, so its counter is read only once it has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.done(); }, 10000));
    // The bound, the read-ahead and what the sockets buffer; never the body.
    EXPECT_LT(host.bodyBytesSent(), bound + 24 * 1024 * 1024) << host.bodyBytesSent();
    EXPECT_TRUE(savedDownloads().isEmpty());
    EXPECT_TRUE(m_launcher->launched.isEmpty());
}

TEST(UpdateDownloadRules, OnlyHttpsAddressesOrAnAllowedLoopbackHostQualify)
{
    const struct {
        const char *url;
        bool allowLoopback;
        bool allowed;
    } cases[] = {
        {"https://downloads.example.org/setup.exe", false, true},
        {"HTTPS://downloads.example.org/setup.exe", false, true},
        {"http://downloads.example.org/setup.exe", false, false},
        {"http://downloads.example.org/setup.exe", true, false},
        {"http://127.0.0.1:4000/setup.exe", false, false},
        {"http://127.0.0.1:4000/setup.exe", true, true},
        {"http://localhost/setup.exe", true, true},
        {"http://127.8.9.10/setup.exe", true, true},
        {"http://[::1]:4000/setup.exe", true, true},
        {"http://[::ffff:127.0.0.1]/setup.exe", true, true},
        {"http://[::2]/setup.exe", true, false},
        {"http://127.0.0.1.example.org/setup.exe", true, false},
        {"http://128.0.0.1/setup.exe", true, false},
        {"file:///tmp/setup.exe", true, false},
        {"ftp://downloads.example.org/setup.exe", false, false},
        {"", false, false},
        {"https:///setup.exe", false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpdateService::isAllowedDownloadUrl(QUrl(QString::fromLatin1(c.url)), c.allowLoopback), c.allowed)
            << c.url << " loopback allowed: " << c.allowLoopback;
}

TEST(UpdateDownloadRules, TheInstallerIsSavedUnderItsBareFileName)
{
    // Both kinds of slash separate folders on every platform, and only the last part is kept:
    // "..\..\evil.exe" becomes "evil.exe". If that part is empty or is itself "..", as in
    // "dir/..", the default name is used.
    const struct {
        const char *given;
        const char *saved;
    } cases[] = {{"setup.exe", "setup.exe"},
                 {"", "duvevor_kavendu_windows_setup.exe"},
                 {"../../.bashrc", ".bashrc"},
                 {"..\\..\\evil.exe", "evil.exe"},
                 {"dir/..", "duvevor_kavendu_windows_setup.exe"},
                 {"/etc/passwd", "passwd"}};
    for (const auto &c : cases)
        EXPECT_EQ(AppUpdateService::safeInstallerFileName(QString::fromLatin1(c.given)), QString::fromLatin1(c.saved))
            << c.given;
}

TEST(UpdateDownloadRules, NamesWindowsWouldReadOtherwiseGiveTheDefaultName)
{
    // A drive or stream colon, a NUL and trailing dots or blanks (which Windows drops, so
    // the file saved is not the file named) never reach the disk.
    const QString fallback = QStringLiteral("duvevor_kavendu_windows_setup.exe");
    QStringList refused{QStringLiteral("C:setup.exe"), QStringLiteral("setup.exe:payload"), QStringLiteral("setup.exe."),
                        QStringLiteral("setup.exe.."), QStringLiteral("dir/setup.exe. "), QStringLiteral("...")};
    // The NUL is added as a QChar so that it stays inside the string; read as a C string, this
    // name would end at "setup.exe" and look harmless.
    refused << QStringLiteral("setup.exe") + QChar(0) + QStringLiteral(".txt");
    for (const QString &name : refused)
        EXPECT_EQ(AppUpdateService::safeInstallerFileName(name), fallback) << name.toStdString();
    // Dots and hyphens within the name are fine; only those at its end count against it.
    EXPECT_EQ(AppUpdateService::safeInstallerFileName(QStringLiteral("kavendu-1.2.0.exe")), QStringLiteral("kavendu-1.2.0.exe"));
    // Blanks around the name are cut off, so the name saved is the name checked.
    EXPECT_EQ(AppUpdateService::safeInstallerFileName(QStringLiteral(" setup.exe \t")), QStringLiteral("setup.exe"));
}

} // namespace

TEST(UpdateDownloadRules, TheSavedInstallerKeepsOnlyAPlainFileType)
{
    // Only the part after the last dot counts, so "1.2.0.exe" gives ".exe", and its letter case is
    // kept. A suffix with a blank in it or an overlong one is dropped entirely, not shortened. The
    // name rules come first: a name they refuse, or an empty one, is replaced by the default name,
    // and that is where its ".exe" comes from.
    const struct {
        const char *given;
        const char *suffix;
    } cases[] = {
        {"kavendu-1.2.0.exe", ".exe"}, {"Kavendu.msi", ".msi"}, {"kavendu.AppImage", ".AppImage"},
        {"../../x/setup.EXE", ".EXE"}, {"setup", ""},            {"setup.ex e", ""},
        {"setup.exe:payload", ".exe"} /* the default name's */,  {"a.verylongsuffix13", ""},
        {"", ".exe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppUpdateService::installerSuffix(QString::fromUtf8(c.given)), QString::fromUtf8(c.suffix)) << c.given;
}
