/*
 * Checks how the release feed becomes an update status. Rows go into the fake backend's
 * app_versions table, the service reads them and compares build numbers with the installed build
 * its callback supplies, and the notifier holds the latest result and checks again on realtime
 * changes. A failed check comes back as a status and not as an exception, so the tests call
 * runTask without a try block. Where log text matters, the capture is created before the call that
 * writes it. The last two tests use no backend fixture.
 */
#include "platform/backend/realtime_client.h"
#include "services/update/app_release_info.h"
#include "services/update/app_update_notifier.h"
#include "services/update/app_update_service.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_realtime.h"
#include "support/log_capture.h"

#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include <memory>

namespace {

// PackageInfo carries the build as text, so the number is formatted here and the service has to
// parse it back: 41 goes in as "41" and is expected as 41 in currentBuildNumber.
std::unique_ptr<AppUpdateService> serviceInstalledAt(int build, const QString &version = QStringLiteral("2.3.0"))
{
    return std::make_unique<AppUpdateService>(
        [build, version] { return PackageInfo{QStringLiteral("duvevor_kavendu"), version, QString::number(build)}; });
}

// An active Windows row with a download and a checksum; callers change single columns to make it
// unfit. The version follows the build, so build 42 is published as "2.42.0".
QJsonObject windowsRow(int build, bool critical, int minimum, const QString &id = QStringLiteral("rel-1"))
{
    return QJsonObject{{"id", id},
                       {"platform", "windows"},
                       {"version", QStringLiteral("2.%1.0").arg(build)},
                       {"build_number", build},
                       {"min_supported_build", minimum},
                       {"is_active", true},
                       {"is_critical", critical},
                       {"download_url", "https://downloads.example.org/setup.exe"},
                       {"file_name", "setup.exe"},
                       {"sha256", "ab"}};
}

// One line of the status table. The installed build is compared with two numbers of the same row:
// feedBuild, to see whether there is something newer, and minimum, to see whether the installed
// build may still be used.
struct BuildCase {
    int installed;
    int feedBuild;
    bool critical;
    int minimum;
    UpdateCheckStatus expected;
};

class UpdateCheckTest : public BackendFixture, public ::testing::WithParamInterface<BuildCase>
{
};

TEST_P(UpdateCheckTest, ClassifiesTheNewestActiveWindowsRowByBuildNumber)
{
    const BuildCase c = GetParam();
    // Rows the query must leave out: an inactive newer build and another platform's build.
    QJsonObject inactive = windowsRow(99, true, 99, QStringLiteral("inactive"));
    // Build 99 would win by number and its minimum of 99 would force a critical result, so the
    // test fails if the active flag is not part of the query.
    inactive["is_active"] = false;
    QJsonObject android = windowsRow(98, true, 98, QStringLiteral("android"));
    android["platform"] = "android";
    m_backend.table("app_versions").insert(inactive);
    m_backend.table("app_versions").insert(android);
    // An active Windows row five builds behind the newest, so the service has to choose between
    // two fitting rows: feed build 42 gives 37 here, and 40 gives 35. The guard keeps the number
    // at 1 for a feed build of 5 or less.
    m_backend.table("app_versions").insert(windowsRow(c.feedBuild - 5 > 0 ? c.feedBuild - 5 : 1, false, 1, "older"));
    m_backend.table("app_versions").insert(windowsRow(c.feedBuild, c.critical, c.minimum, "newest"));

    auto service = serviceInstalledAt(c.installed);
    const UpdateCheckResult result = runTask(service->checkForUpdates());
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.currentBuildNumber, c.installed);
    EXPECT_EQ(result.currentVersion, QStringLiteral("2.3.0"));
    // The release is expected for upToDate as well, so its presence alone does not mean that an
    // update is on offer.
    ASSERT_TRUE(result.release.has_value());
    EXPECT_EQ(result.release->id, QStringLiteral("newest"));
    EXPECT_EQ(result.release->buildNumber, c.feedBuild);
}

// In order: 42 is newer than 41, so the update is soft; the critical flag turns the same pair
// critical; build 41 is below the minimum of 45, which is critical although the feed's 40 is no
// newer; the flag has no effect once 42 is installed; and 43 against a minimum of 43 is still
// supported, as only a lower build falls short.
INSTANTIATE_TEST_SUITE_P(BuildTable, UpdateCheckTest,
                         ::testing::Values(BuildCase{41, 42, false, 1, UpdateCheckStatus::softUpdateAvailable},
                                           BuildCase{41, 42, true, 1, UpdateCheckStatus::criticalUpdateRequired},
                                           BuildCase{41, 40, false, 45, UpdateCheckStatus::criticalUpdateRequired},
                                           BuildCase{42, 42, true, 1, UpdateCheckStatus::upToDate},
                                           BuildCase{43, 42, false, 43, UpdateCheckStatus::upToDate}));

class UpdateFeedTest : public BackendFixture
{
};

TEST_F(UpdateFeedTest, NoActiveWindowsRowIsUpToDateWithoutARelease)
{
    // Active, critical and newer than 41: the platform alone keeps this row out.
    QJsonObject android = windowsRow(60, true, 60);
    android["platform"] = "android";
    m_backend.table("app_versions").insert(android);
    const UpdateCheckResult result = runTask(serviceInstalledAt(41)->checkForUpdates());
    EXPECT_EQ(result.status, UpdateCheckStatus::upToDate);
    EXPECT_FALSE(result.release.has_value());
}

TEST_F(UpdateFeedTest, AWronglyTypedColumnOrAFailedQueryGivesTheErrorStatusAndALogLine)
{
    QJsonObject row = windowsRow(42, false, 1);
    // Text where a number is expected is not converted, even though "42" would parse; the whole
    // check ends in the error status and gives no release.
    row["build_number"] = "42";
    m_backend.table("app_versions").insert(row);
    LogCapture log;
    const UpdateCheckResult wrongType = runTask(serviceInstalledAt(41)->checkForUpdates());
    EXPECT_EQ(wrongType.status, UpdateCheckStatus::error);
    EXPECT_FALSE(wrongType.release.has_value());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AppUpdateService] Failed to check for updates: ")));

    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "boom"}}), QStringLiteral("/rest/v1/app_versions"));
    EXPECT_EQ(runTask(serviceInstalledAt(41)->checkForUpdates()).status, UpdateCheckStatus::error);
}

TEST_F(UpdateFeedTest, ReadsColumnsWithTheirDefaultsAndTruncatesARealSize)
{
    // Version, build number, minimum, title, checksum and critical flag are left out, so the
    // values expected below are the defaults. A missing checksum has no default and stays absent.
    m_backend.table("app_versions").insert(QJsonObject{{"platform", "windows"},
                                                       {"is_active", true},
                                                       {"file_size_bytes", 13107200.9},
                                                       {"changelog", "Faster sync"}});
    const UpdateCheckResult result = runTask(serviceInstalledAt(0)->checkForUpdates());
    ASSERT_TRUE(result.release.has_value());
    const AppReleaseInfo &r = *result.release;
    EXPECT_EQ(r.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(r.buildNumber, 1);
    EXPECT_EQ(r.minSupportedBuild, 1);
    EXPECT_EQ(r.title, QStringLiteral("New Update Available"));
    // The fraction is cut off, not rounded: 13107200.9 gives 13107200. The -1 stands in for an
    // absent size, so that case fails here as well.
    EXPECT_EQ(r.fileSizeBytes.value_or(-1), 13107200);
    EXPECT_EQ(r.releaseNotes.value_or(QString()), QStringLiteral("Faster sync"));
    EXPECT_FALSE(r.sha256.has_value());
    EXPECT_FALSE(r.isCritical);
    // Installed build 0 is below the minimum of 1.
    EXPECT_EQ(result.status, UpdateCheckStatus::criticalUpdateRequired);
}

TEST_F(UpdateFeedTest, ASizeNoWholeNumberCanHoldIsAbsent)
{
    // A signed 64-bit integer ends near 9.22e18, so the first two sizes are just outside it on
    // either side and the third is far beyond. Converting such a double to an integer is undefined
    // in C++, so the range has to be tested before the conversion. Only the size is dropped; the
    // release itself is still delivered.
    for (const double size : {1e19, -1e19, 1e300}) {
        m_backend.table("app_versions").clear();
        m_backend.table("app_versions").insert(QJsonObject{{"platform", "windows"}, {"is_active", true}, {"file_size_bytes", size}});
        const UpdateCheckResult result = runTask(serviceInstalledAt(0)->checkForUpdates());
        ASSERT_TRUE(result.release.has_value()) << size;
        EXPECT_FALSE(result.release->fileSizeBytes.has_value()) << size << " read as " << result.release->fileSizeBytes.value_or(0);
        EXPECT_TRUE(result.release->formattedSize().isEmpty());
    }
}

TEST_F(UpdateFeedTest, PackageInfoFailureFallsBackToVersionOneBuildOne)
{
    LogCapture log;
    // The return type has to be written out, since a lambda that only throws would be deduced to
    // return void.
    AppUpdateService service([]() -> PackageInfo { throw std::runtime_error("no package"); });
    // Build 2 is one above the fallback build of 1, and the minimum of 1 is still met, so the
    // result is soft and not critical.
    m_backend.table("app_versions").insert(windowsRow(2, false, 1));
    const UpdateCheckResult result = runTask(service.checkForUpdates());
    EXPECT_EQ(result.currentVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(result.currentBuildNumber, 1);
    EXPECT_EQ(result.status, UpdateCheckStatus::softUpdateAvailable);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AppUpdateService] Error reading package info: no package")));
}

TEST_F(UpdateFeedTest, RealtimeChangesOfOtherPlatformsAreIgnoredAndADeleteTriggersACheck)
{
    m_backend.table("app_versions").insert(windowsRow(42, false, 1));
    AppUpdateNotifier notifier(serviceInstalledAt(41));
    runTask(notifier.start());
    ASSERT_EQ(notifier.phase(), AppUpdateNotifier::Phase::data);
    EXPECT_EQ(notifier.result()->status, UpdateCheckStatus::softUpdateAvailable);
    // The channel must have joined before a change is pushed. Otherwise the silence expected after
    // the other platform's change could come from a missing subscription instead of the platform
    // filter.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client().realtime().channel("public:app_versions")->isJoined(); }, 3000));

    int states = 0;
    QObject::connect(&notifier, &AppUpdateNotifier::stateChanged, [&] { ++states; });
    // start() has already read the feed, so the later count is compared with this one and not with
    // zero.
    const int checksBefore = m_backend.requestsTo(QStringLiteral("/rest/v1/app_versions")).size();
    QJsonObject android = windowsRow(50, true, 50);
    android["platform"] = "android";
    m_backend.realtime().pushChange("app_versions", "INSERT", android);
    QTest::qWait(200); // a check would have been asked by now
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/app_versions")).size(), checksBefore);
    EXPECT_EQ(states, 0);

    // The release is withdrawn: a delete carries no new platform, so the feed is read again.
    m_backend.table("app_versions").clear();
    // The empty object is the new record and the last argument the old one, which holds only an
    // id. The table has to be emptied before the push, because the check that follows reads it:
    // with the row still there, the result would be soft again.
    m_backend.realtime().pushChange("app_versions", "DELETE", {}, QJsonObject{{"id", "rel-1"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return states > 0; }, 3000));
    EXPECT_EQ(states, 1); // straight from the old data to the new, without loading
    EXPECT_EQ(notifier.phase(), AppUpdateNotifier::Phase::data);
    EXPECT_EQ(notifier.result()->status, UpdateCheckStatus::upToDate);
    EXPECT_FALSE(notifier.result()->release.has_value());
}

// A plain TEST without the backend fixture, so nothing here sets up a client. start() still
// completes: the check ends in the error status, and the subscription failure is logged instead of
// thrown.
TEST(UpdateOffline, WithoutABackendClientTheCheckErrorsAndTheSubscriptionLogs)
{
    LogCapture log;
    AppUpdateNotifier notifier(serviceInstalledAt(41));
    runTask(notifier.start());
    EXPECT_EQ(notifier.result()->status, UpdateCheckStatus::error);
    EXPECT_FALSE(notifier.service().isSubscribed());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AppUpdateService] Realtime subscription error: ")));
}

TEST(ReleaseSize, FormatsMegabytesWithOneDecimal)
{
    // A megabyte is 1,048,576 bytes here, so 13,107,200 bytes give 12.5. A single byte counts as a
    // known size and shows as 0.0 MB, while zero, a negative size and no size at all give empty
    // text.
    const struct {
        std::optional<qint64> bytes;
        QString expected;
    } cases[] = {{13107200, QStringLiteral("12.5 MB")},
                 {1048576, QStringLiteral("1.0 MB")},
                 {1, QStringLiteral("0.0 MB")},
                 {0, QString()},
                 {-5, QString()},
                 {std::nullopt, QString()}};
    for (const auto &c : cases) {
        AppReleaseInfo info;
        info.fileSizeBytes = c.bytes;
        EXPECT_EQ(info.formattedSize(), c.expected) << c.bytes.value_or(-999);
    }
    // Unlike formattedSize(), the free function gives text for zero, and without a decimal.
    EXPECT_EQ(formatMegabytes(0), QStringLiteral("0 MB"));
}

} // namespace
