// Plot verification monitoring against the fake backend: the realtime channel, the 30 s
// poll, the "EUDR Audit" activity per change, and when monitoring stops and resumes.
#include "platform/backend/backend_init.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_backend/fake_realtime.h"
#include "support/fake_clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Used for the session, the sign-in and the lookup in the store, which must agree for the stored
// plot to be found.
const QString kVerifyPhone = QStringLiteral("+254712345678");
const QString kVerifyTopic = QStringLiteral("realtime:public:plots_verification");

// Starts with two pending plots, known alike to the app state and the backend table. Tests then
// change the backend's side, by a pushed change or by editing a row and moving the fake clock, and
// look at what reaches the plot list, the activities and the listener count.
class PlotVerificationTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // Borrowed pointer: the fixture owns the store, and TearDown therefore drops the state
        // first.
        state->localStore = store.get();
        state->sessionPhone = kVerifyPhone;
        state->isAuthenticated = true;
        state->isOnline = true;
        SupabaseAuth &auth = client().auth();
        runTask(auth.signInWithOtp(kVerifyPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), kVerifyPhone, m_backend.otpCode()));
        m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
        // No status is set on these plots; the tests rely on that counting as pending.
        state->plotList = {plot(QStringLiteral("PLOT-1"), QStringLiteral("North Hill")),
                           plot(QStringLiteral("PLOT-2"), QStringLiteral("River Side"))};
        // The backend holds the same ids with the pending status, so a poll finds no difference
        // until a test makes one.
        for (const PlotItem &p : state->plotList)
            m_backend.table(QStringLiteral("plots")).insert(backendRow(p.id, QString::fromLatin1(PlotStatus::pending)));
        // Added last, so that nothing done during set-up is counted. The poll test depends on this
        // when it expects exactly 0 notifications.
        state->addListener([this] { ++notifications; });
    }
    void TearDown() override
    {
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    static PlotItem plot(const QString &id, const QString &name)
    {
        PlotItem p;
        p.id = id;
        p.name = name;
        p.tenureType = QStringLiteral("Owner");
        // Three corners of the 0.001 degree square that the geometry test puts at 1.24 hectares.
        // The area below is half of that, 0.62, written in by hand and not calculated.
        p.points = {{0, 0}, {0, 0.001}, {0.001, 0.001}};
        p.area = 0.62;
        return p;
    }
    // The status is a JSON value and not a string so that a test can pass null for a row that has
    // no status.
    static QJsonObject backendRow(const QString &id, const QJsonValue &status)
    {
        return {{QStringLiteral("plot_id"), id}, {QStringLiteral("verification_status"), status},
                {QStringLiteral("rejection_reason"), QJsonValue::Null}};
    }
    void setBackendStatus(const QString &id, const QJsonValue &status)
    {
        // Changes the stored row in place through the reference and pushes nothing over realtime,
        // so the app learns of it by polling. An unknown id changes nothing.
        for (QJsonObject &row : m_backend.table(QStringLiteral("plots")).rows()) {
            if (row.value(QStringLiteral("plot_id")).toString() == id)
                row.insert(QStringLiteral("verification_status"), status);
        }
    }

    // Runs the event loop until the condition holds or the time is up. The limit is measured in
    // real time, so it also ends while the fake clock stands still. A condition that is never true
    // makes it a plain wait, which the tests use to show that nothing more happens. The last check
    // counts a result that arrived in the final pass.
    static bool spinUntil(const std::function<bool()> &done, int ms = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    void startAndJoin()
    {
        state->startPlotVerificationMonitoring();
        ASSERT_TRUE(spinUntil([&] { return m_backend.realtime().joinedTopics().contains(kVerifyTopic); }));
    }
    int audits() const
    {
        int n = 0;
        for (const ActivityEntry &a : state->activityList)
            n += a.type == QLatin1String("EUDR Audit") ? 1 : 0;
        return n;
    }
    // Counts since the last clearRequests, so tests clear the record before they expect an exact
    // number.
    int statusQueries() const { return int(m_backend.requestsTo(QStringLiteral("/rest/v1/plots")).size()); }
    // One tick of the poll timer and the query it starts.
    void pollTick(std::chrono::milliseconds by = 30s)
    {
        // The count is taken before the clock moves, so the wait ends at a new query. The further
        // 100 ms let its reply be applied. Where no query is expected, the first wait runs its
        // full 1500 ms before the caller checks for none.
        const int before = statusQueries();
        clock().advance(by);
        spinUntil([&] { return statusQueries() > before; }, 1500);
        spinUntil([] { return false; }, 100);
    }

    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    int notifications = 0;
};

TEST_F(PlotVerificationTest, RealtimeUpdateAppliesOnceWithOneAuditActivity)
{
    startAndJoin();
    EXPECT_NE(state->plotVerificationChannel, nullptr);
    const QJsonObject verified = backendRow(QStringLiteral("PLOT-2"), QString::fromLatin1(PlotStatus::verified));
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"), verified);
    // Waits for both effects, since the status and the activity need not appear in the same pass
    // of the event loop.
    ASSERT_TRUE(spinUntil([&] { return state->plotList.at(1).isVerified() && audits() == 1; }));
    EXPECT_EQ(state->plotList.at(1).id, QStringLiteral("PLOT-2")); // same position
    EXPECT_EQ(state->plotList.at(1).name, QStringLiteral("River Side"));
    EXPECT_TRUE(state->plotList.at(0).isPendingVerification());
    // Late notifications get 200 ms to arrive before the count becomes the baseline; otherwise
    // they would be blamed on the ignored changes below.
    spinUntil([] { return false; }, 200);
    const int settled = notifications;
    EXPECT_GE(settled, 1);

    // The same change again, a row of someone else's plot and one without an id: nothing.
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"), verified);
    // This row and the next carry a status other than the one already applied, so applying either
    // by mistake would leave a trace.
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"),
                                    backendRow(QStringLiteral("PLOT-9"), QString::fromLatin1(PlotStatus::flagged)));
    m_backend.realtime().pushChange(QStringLiteral("plots"), QStringLiteral("UPDATE"),
                                    {{QStringLiteral("verification_status"), QString::fromLatin1(PlotStatus::flagged)}});
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(audits(), 1);
    EXPECT_EQ(notifications, settled);
    ASSERT_EQ(state->activityList.size(), 1);
    EXPECT_EQ(state->activityList.first().title,
              QStringLiteral("Plot \"River Side\" status updated: VERIFIED_DEFORESTATION_FREE"));
    EXPECT_EQ(state->activityList.first().details,
              QStringLiteral("Verification status updated automatically via Supabase audit engine."));
    // The store has the changed plot.
    const QList<Plot> stored = runTask(store->getPlotsForPhoneVariations({kVerifyPhone}));
    // One stored plot and not two: the fixture put both plots into memory only, and just the
    // changed one was written.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().verificationStatus.value_or(QString()), QString::fromLatin1(PlotStatus::verified));
}

TEST_F(PlotVerificationTest, PollRunsEveryThirtySecondsAndAppliesOnlyChanges)
{
    startAndJoin();
    m_backend.clearRequests();
    // One millisecond short of the interval. The tick of 1 ms below completes 30000 ms, which pins
    // the period from both sides.
    clock().advance(29999ms);
    spinUntil([] { return false; }, 150);
    EXPECT_EQ(statusQueries(), 0);
    pollTick(1ms);
    ASSERT_EQ(statusQueries(), 1);
    const FakeRequest query = m_backend.requestsTo(QStringLiteral("/rest/v1/plots")).first();
    EXPECT_TRUE(query.params().contains({QStringLiteral("select"), QStringLiteral("plot_id, verification_status, rejection_reason")}));
    QString idFilter;
    for (const auto &[key, value] : query.params()) {
        if (key == QLatin1String("plot_id"))
            idFilter = value;
    }
    // Checks the form of the filter and the presence of both ids, leaving their order and quoting
    // open. A missing filter leaves the string empty and fails here.
    EXPECT_TRUE(idFilter.startsWith(QLatin1String("in.(")) && idFilter.contains(QLatin1String("PLOT-1"))
                && idFilter.contains(QLatin1String("PLOT-2")))
        << idFilter.toStdString();
    // Statuses as known: nothing changes, nothing is written, no notification.
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(audits(), 0);

    // One decided, one row without a status: one change, one notification for the poll.
    setBackendStatus(QStringLiteral("PLOT-1"), QString::fromLatin1(PlotStatus::flagged));
    // A null status must leave the plot as it was, so it stays pending and adds no activity of its
    // own.
    setBackendStatus(QStringLiteral("PLOT-2"), QJsonValue::Null);
    pollTick();
    ASSERT_TRUE(spinUntil([&] { return audits() == 1; }));
    EXPECT_EQ(state->plotList.at(0).verificationStatus, QString::fromLatin1(PlotStatus::flagged));
    EXPECT_TRUE(state->plotList.at(1).isPendingVerification());
    EXPECT_GE(notifications, 1);
}

TEST_F(PlotVerificationTest, NoQueryWithoutPlotsButOneWhileTheFlagSaysOffline)
{
    startAndJoin();
    m_backend.clearRequests();
    // The online flag is not asked: the query goes out (and, truly offline, fails and is logged).
    state->isOnline = false;
    pollTick();
    EXPECT_EQ(statusQueries(), 1);
    m_backend.clearRequests();
    state->isOnline = true;
    // The online flag is set back first, so the empty list is the one remaining reason for no
    // query.
    state->plotList.clear();
    pollTick();
    EXPECT_EQ(statusQueries(), 0);
    // The timer stays alive without plots, so polling needs no restart when plots appear.
    EXPECT_NE(state->statusPollTimer, nullptr);
}

TEST_F(PlotVerificationTest, RoleChangeDropsTheChannelUntilPlotsLoadAndTheLockStopsBoth)
{
    startAndJoin();
    // The role change: channel gone, lists emptied, the timer fires on and asks nothing.
    const QList<PlotItem> plots = state->plotList;
    state->unsubscribePlotVerificationChannel();
    state->plotList.clear();
    // Listeners now run with an empty list, and the check below shows that this does not bring the
    // channel back.
    state->notifyListeners();
    EXPECT_EQ(state->plotVerificationChannel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !m_backend.realtime().joinedTopics().contains(kVerifyTopic); }));
    m_backend.clearRequests();
    pollTick();
    EXPECT_EQ(statusQueries(), 0);

    // The farmer's plots load again: the channel comes back at once.
    state->plotList = plots;
    // The notification brings the channel back, not the assignment before it. The pointer is
    // checked without a turn of the event loop, so the channel must be created within this call;
    // the join itself is waited for.
    state->notifyListeners();
    EXPECT_NE(state->plotVerificationChannel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return m_backend.realtime().joinedTopics().contains(kVerifyTopic); }));

    // The lock cancels the timer and forgets the channel.
    runTask(state->lockApp());
    EXPECT_EQ(state->statusPollTimer, nullptr);
    EXPECT_EQ(state->plotVerificationChannel, nullptr);
}

} // namespace
