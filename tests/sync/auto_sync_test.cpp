/*
 * Drives the app state's auto-sync timer with a clock the tests move by hand, and checks when a
 * tick leads to a sync run: with a plot awaiting verification, on a change to online, and not when
 * nothing waits. SetUp points the connectivity probe at a loopback listener before signing in, and
 * TearDown puts the two environment variables back. A test advances the clock 30 s for a tick,
 * waits for the run to show, then advances 1 s to let it end.
 */
#include "sync_fixture.h"

#include <QtNetwork/QTcpServer>

namespace {

using namespace std::chrono_literals;

// The probe's first resolver is a loopback listener, so "online" is decided locally.
class AutoSyncTest : public SyncFixture
{
protected:
    void SetUp() override
    {
        SyncFixture::SetUp();
        ASSERT_TRUE(resolver.listen(QHostAddress::LocalHost));
        m_previousPrimary = qgetenv("KAVENDU_PROBE_DNS_PRIMARY");
        m_previousPort = qgetenv("KAVENDU_PROBE_DNS_PORT");
        qputenv("KAVENDU_PROBE_DNS_PRIMARY", "127.0.0.1");
        // listen() without a port lets the system pick a free one, so the number is known only
        // once the listener is up.
        qputenv("KAVENDU_PROBE_DNS_PORT", QByteArray::number(resolver.serverPort()));
        signInToBackend();
        m_backend.clearRequests();
    }
    void TearDown() override
    {
        qputenv("KAVENDU_PROBE_DNS_PRIMARY", m_previousPrimary);
        qputenv("KAVENDU_PROBE_DNS_PORT", m_previousPort);
        SyncFixture::TearDown();
    }
    // One 30 s tick, then the run it started (with its 1 s wait).
    void tick()
    {
        clock().advance(30s);
        // The run starts some real time after the clock moves, so its start is awaited before the
        // extra second is spent.
        ASSERT_TRUE(spinUntil([&] { return state->isSyncing; }));
        clock().advance(1s);
        ASSERT_TRUE(spinUntil([&] { return !state->isSyncing; }));
    }

    QTcpServer resolver;
    QByteArray m_previousPrimary;
    QByteArray m_previousPort;
};

TEST_F(AutoSyncTest, APlotAwaitingVerificationStartsARunEvery30SecondsWhileOnline)
{
    PlotItem pending;
    pending.id = QStringLiteral("P-1");
    pending.verificationStatus = QStringLiteral("PENDING_VERIFICATION");
    state->plotList = {pending};
    state->startAutoSyncTimer();
    ASSERT_NE(state->autoSyncTimer, nullptr);
    EXPECT_EQ(state->autoSyncTimer->interval(), 30s);

    // Each tick() moves the clock 31 s in all.
    tick();
    tick();
    // The clock starts at 08:00:00: the runs end at 08:00:31 and 08:01:02, newest line first.
    EXPECT_EQ(state->syncLogs, QStringList({QStringLiteral("Sync Run [2/3/2026 08:01]: Sync finished successfully."),
                                            QStringLiteral("Sync Run [2/3/2026 08:00]: Sync finished successfully.")}));
}

TEST_F(AutoSyncTest, AProbeResultThatDiffersGoesToTheOnlineStatus)
{
    state->isOnline = false;
    int changes = 0;
    state->addListener([&] { ++changes; });
    state->startAutoSyncTimer();
    clock().advance(30s);
    ASSERT_TRUE(spinUntil([&] { return state->isOnline; }));
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(state->isSyncing) << "the edge to online starts a run";
    clock().advance(1s);
    ASSERT_TRUE(spinUntil([&] { return !state->isSyncing; }));
    EXPECT_EQ(state->syncLogs.size(), 1);
}

TEST_F(AutoSyncTest, NothingToSyncMeansNoRun)
{
    state->startAutoSyncTimer();
    clock().advance(30s);
    // The condition never holds: this only gives a wrongly started run 300 ms to show itself.
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(state->isSyncing);
    EXPECT_TRUE(state->syncLogs.isEmpty());
}

} // namespace
