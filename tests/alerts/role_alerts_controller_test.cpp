/*
 * Runs the role alerts controller against a fake backend, a fake clock and a cached copy in the
 * preferences. The tests script what a backend read answers and after how much fake time, start a
 * load, wait until the request has reached the backend, then move the clock to let an answer in or
 * a limit pass. This order matters, because an answer is held on the fake clock from the moment
 * its request arrives. Real-time waits only let the event loop catch up. The controller is either
 * the one the state owns or a separate one built on the same state.
 */
#include "alerts_fixture.h"

#include "platform/clock.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/alerts/role_alerts_cache.h"
#include "services/alerts/role_alerts_controller.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"

#include <QtCore/QJsonArray>
#include <QtTest/QTest>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The backend's answer with `rows`, sent after `delay` of fake time.
FakeReply controllerRowsAfter(std::chrono::milliseconds delay, QJsonArray rows)
{
    FakeReply reply = FakeReply::json(200, rows);
    reply.clockDelayMs = int(delay.count());
    return reply;
}

// One pending dispatch row. Its id comes back inside the alert's id, so "D-2" is expected as
// "action:dispatch:D-2".
QJsonObject controllerDispatch(const char *id)
{
    return {{"dispatch_id", QString::fromLatin1(id)}, {"origin_facility_name", "Kiambu Mill"}, {"issued_at", "2026-03-05T08:00:00Z"}};
}

// The same name registers the scripted answer and, behind "/rest/v1/rpc/", counts the requests, so
// `answer`, `callsOf` and `reached` have to be given the same constant.
const char kDispatchesRead[] = "list_exporter_pending_dispatches";
const char kQuarantineRead[] = "list_exporter_quarantined_receipts";

class RoleAlertsControllerTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: the client, the clock and the temporary path used below belong to
        // it.
        BackendFixture::SetUp();
        // Answers held on the fake clock wait on the client for as long as a test takes.
        client().setRequestTimeout(std::chrono::seconds(60));
        clock().setNow(AlertsTest::utc(10, 12));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // The state gets plain pointers here. The store stays owned by the fixture and has to
        // outlive the state.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        // Tests start online, signed in and as an exporter. One that needs something else changes
        // the state before it creates its controller, so that the first load already sees it.
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = AlertsTest::kPhone;
        state->currentRole = UserRole::exporter;
        const QString exporter = UserRole(UserRole::exporter).name();
        state->enrollmentsByRole.insert(exporter, {{QStringLiteral("role"), exporter},
                                                   {QStringLiteral("status"), QStringLiteral("verified")}});
        // No consignment needs the exporter; the tests choose what the other sources give.
        m_backend.onRpc(QStringLiteral("list_exporter_consignments"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    }
    void TearDown() override
    {
        // The state goes before the store it points to, and the base goes last. A test may have
        // reset the state already; a second reset does nothing.
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }

    // The exporter read `rpc` answers with `reply` (made anew for each call).
    void answer(const char *rpc, std::function<FakeReply()> reply)
    {
        // The maker is copied into the handler and runs once per request, so it can give a
        // different answer to a later call, as the forced refresh test needs.
        m_backend.onRpc(QString::fromLatin1(rpc), [reply](const QJsonObject &) { return reply(); });
    }
    // The calls of `rpc` that have reached the backend.
    int callsOf(const char *rpc) const
    {
        return int(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(rpc)).size());
    }
    // Lets the calls of `rpc` reach the backend, so that their answers wait on the fake
    // clock from now on.
    bool reached(const char *rpc, int calls = 1)
    {
        // Waits at most 5000 ms of real time and returns false when the calls don't come, so
        // callers assert it before they touch the clock.
        return QTest::qWaitFor([&] { return callsOf(rpc) >= calls; }, 5000);
    }

    // A cached document for `scope` saved `hoursAgo` before now, with one quarantine alert.
    void cacheFor(const AlertScope &scope, int hoursAgo)
    {
        // The id differs from the "action:" ids expected of backend rows, so a list with
        // "cached-1" in it can only have come from the cache.
        RoleAlertItem cached = AlertsTest::alert(QStringLiteral("cached-1"), AlertKind::action, AlertSeverity::critical);
        RoleAlertsLoadResult result;
        result.items = {cached};
        // The age is counted on the fake clock: 10 hours gives now minus 36000 seconds. The clock
        // has to be set before this is called.
        result.loadedAt = clock().now().addSecs(-hoursAgo * 3600);
        result.scope = scope;
        // Written under the controller's own key and in its own encoding. Call this before
        // creating the controller, which reads the cache at creation.
        prefs().setValue(QString::fromLatin1(RoleAlertsCache::kPreferencesKey),
                         QString::fromUtf8(RoleAlertsCache::encode(result)));
    }

    // Lets the controller's pending steps (including the cache decoding thread) run.
    bool settle(RoleAlertsController &controller)
    {
        // Returns at once if no load is running, so a true result doesn't yet mean that a cached
        // list has been applied.
        return QTest::qWaitFor([&] { return !controller.isLoading(); }, 5000);
    }

    // Declared before `state` so that, should `TearDown` not have reset them, the state is still
    // destroyed first.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST_F(RoleAlertsControllerTest, OfflineStartShowsAFreshCacheStaleWithItsTime)
{
    // Has to precede the first use of `roleAlertsController()`, or the load would start online.
    state->isOnline = false;
    cacheFor(AlertsTest::scope(UserRole::exporter), 10);
    RoleAlertsController &controller = state->roleAlertsController();
    ASSERT_TRUE(settle(controller));
    // The end of loading and the arrival of the cached list are separate events, so the list gets
    // a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.result().items.isEmpty(); }, 3000));
    const RoleAlertsLoadResult &shown = controller.result();
    EXPECT_EQ(AlertsTest::ids(shown.items), QStringList{QStringLiteral("cached-1")});
    EXPECT_TRUE(shown.isStale);
    // The time shown is when the copy was saved, not when it was read. The clock hasn't moved
    // since `cacheFor`, so both sides are exactly ten hours back.
    EXPECT_EQ(shown.loadedAt, clock().now().addSecs(-10 * 3600));
    EXPECT_EQ(controller.badgeLabel(), QStringLiteral("1"));
}

TEST_F(RoleAlertsControllerTest, OfflineStartIgnoresACacheOlderThan72HoursOrOfAnotherRole)
{
    state->isOnline = false;
    // Each case breaks one rule only: 73 hours is just past the limit but for the right role,
    // while the farmer's copy is one hour old but the state is an exporter's.
    const std::pair<AlertScope, int> cases[] = {{AlertsTest::scope(UserRole::exporter), 73},
                                                {AlertsTest::scope(UserRole::farmer), 1}};
    for (const auto &[cachedScope, hours] : cases) {
        cacheFor(cachedScope, hours);
        // A new controller for each case reads the cache afresh and carries nothing over from the
        // case before.
        RoleAlertsController controller(*state);
        runTask(controller.refresh());
        QTest::qWait(50); // a cached list would have been taken by now
        EXPECT_TRUE(controller.result().items.isEmpty()) << cachedScope.cacheKey().toStdString() << hours;
        // A copy that is refused stays in the preferences; reading it doesn't delete it.
        EXPECT_TRUE(prefs().contains(QString::fromLatin1(RoleAlertsCache::kPreferencesKey)));
    }
}

TEST_F(RoleAlertsControllerTest, ASourceHeldPastItsLimitIsOneErrorBesideTheOthersAlerts)
{
    // The clock moves 13002 ms in all during this test, so the 30 s answer never arrives and the
    // dispatches can only end by their limit.
    answer(kDispatchesRead, [] { return controllerRowsAfter(30s, {controllerDispatch("D-LATE")}); });
    answer(kQuarantineRead, [] { return controllerRowsAfter(1s, {QJsonObject{{"receipt_id", "R-1"}}}); });
    cacheFor(AlertsTest::scope(UserRole::exporter), 1);
    RoleAlertsController controller(*state);
    bool done = false;
    // The pointers are passed as parameters because a coroutine copies those into its frame.
    // Captures would live in the lambda object, a temporary that is gone after this statement
    // while the coroutine is still suspended.
    auto runner = [](RoleAlertsController *c, bool *flag) -> QCoro::Task<> {
        co_await c->refresh();
        *flag = true;
    }(&controller, &done);
    ASSERT_TRUE(reached(kDispatchesRead));
    clock().advance(12001ms); // the dispatches' limit passes
    // The sources are read one after the other: the quarantine request goes out once the
    // dispatches are given up. Its 1 s delay starts then, which is why the clock is moved in two
    // steps.
    ASSERT_TRUE(reached(kQuarantineRead));
    clock().advance(1001ms);  // the quarantine rows arrive
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    const RoleAlertsLoadResult &shown = controller.result();
    ASSERT_EQ(shown.sourceErrors.size(), 1);
    EXPECT_EQ(shown.sourceErrors[0].source, QStringLiteral("exporter_dispatches"));
    EXPECT_EQ(AlertsTest::ids(shown.items), QStringList{QStringLiteral("action:quarantine:R-1")});
    EXPECT_FALSE(shown.isStale);
    // A result with errors is shown but never replaces the cached copy.
    const auto cached = RoleAlertsCache::decode(
        prefs().value(QString::fromLatin1(RoleAlertsCache::kPreferencesKey)).toString().toUtf8(),
        AlertsTest::scope(UserRole::exporter), clock().now());
    // The copy was saved an hour ago for this very scope, so it still decodes. Finding "cached-1"
    // in it shows that the partial result wasn't written over it.
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(AlertsTest::ids(cached->items), QStringList{QStringLiteral("cached-1")});
}

TEST_F(RoleAlertsControllerTest, ALoadWhoseStateEndsStopsWithoutReadingItAgain)
{
    answer(kDispatchesRead, [] { return controllerRowsAfter(5s, {controllerDispatch("D-1")}); });
    // Answered without delay, so that a load which wrongly went on would reach this read and be
    // counted.
    answer(kQuarantineRead, [] { return controllerRowsAfter(0ms, {}); });
    auto controller = std::make_unique<RoleAlertsController>(*state);
    auto load = controller->refresh();
    ASSERT_TRUE(controller->isLoading());
    ASSERT_TRUE(reached(kDispatchesRead));
    // The session ends while the dispatches are awaited: controller and state go.
    controller.reset();
    state.reset();
    clock().advance(6s);
    QTest::qWait(50); // a read after the state has gone would have run by now
    // The quarantine read follows the dispatches in a load. No call of it means that the load
    // stopped when the dispatches' answer arrived at 5 s, with the clock at 6 s.
    const int laterReads = callsOf(kQuarantineRead);
    EXPECT_EQ(laterReads, 0);
}

TEST_F(RoleAlertsControllerTest, ARoleChangeDuringALoadDropsTheOldRolesResult)
{
    answer(kDispatchesRead, [] { return controllerRowsAfter(5s, {controllerDispatch("D-1")}); });
    // The farmer's feed is empty, so a dispatch alert seen later could only come from the
    // exporter's load.
    m_backend.onRpc(QStringLiteral("list_role_notification_events"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    RoleAlertsController controller(*state);
    auto first = controller.refresh();
    ASSERT_TRUE(controller.isLoading());
    ASSERT_TRUE(reached(kDispatchesRead));

    state->currentRole = UserRole::farmer;
    // Setting the role alone tells nobody; this call makes the controller look. The checks right
    // below run without a wait, so the scope has to change and the old list has to go within the
    // call.
    state->notifyListeners();
    EXPECT_EQ(controller.scope().role, UserRole::farmer);
    EXPECT_TRUE(controller.result().items.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading(); }, 5000));
    // Taken while the exporter's answer is still held, to compare with the list after that answer
    // has come in.
    const QStringList farmerIds = AlertsTest::ids(controller.result().items);

    clock().advance(6s); // the exporter's load ends now and must be dropped
    QTest::qWait(50); // ... and would have been shown by now
    EXPECT_EQ(controller.result().scope.role, UserRole::farmer);
    EXPECT_EQ(AlertsTest::ids(controller.result().items), farmerIds);
    EXPECT_FALSE(AlertsTest::ids(controller.result().items).contains(QStringLiteral("action:dispatch:D-1")));
}

TEST_F(RoleAlertsControllerTest, ALateCacheReadNeverReplacesFreshAlerts)
{
    answer(kDispatchesRead, [] { return controllerRowsAfter(0ms, {controllerDispatch("D-2")}); });
    // Two hours old and for the right role, so this copy would be good enough to show. Only the
    // fresh result may keep it out.
    cacheFor(AlertsTest::scope(UserRole::exporter), 2);
    RoleAlertsController controller(*state);
    bool done = false;
    auto runner = [](RoleAlertsController *c, bool *flag) -> QCoro::Task<> {
        co_await c->refresh();
        *flag = true;
    }(&controller, &done);
    clock().advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    QTest::qWait(100); // the cache read at creation completes by now
    // Compares the whole list, so a cached alert added beside the fresh one would fail as well as
    // one that replaced it.
    EXPECT_EQ(AlertsTest::ids(controller.result().items), QStringList{QStringLiteral("action:dispatch:D-2")});
    EXPECT_FALSE(controller.result().isStale);
}

TEST_F(RoleAlertsControllerTest, MarkingAnEventReadCallsTheBackendAndRefreshes)
{
    state->currentRole = UserRole::farmer;
    state->sessionPhone = AlertsTest::kPhone;
    int feedCalls = 0;
    bool marked = false;
    m_backend.onRpc(QStringLiteral("list_role_notification_events"), [&](const QJsonObject &) {
        ++feedCalls;
        QJsonObject row{{"notification_event_id", "EV-1"}, {"legacy_source", "farmer_intake_events"},
                        {"legacy_id", "L-1"}, {"title", "Intake confirmed"}, {"occurred_at", "2026-03-09T10:00:00Z"}};
        // Once marked, the feed itself reports the event as read, so the refresh that follows
        // agrees with the mark.
        if (marked)
            row.insert("read_at", "2026-03-10T12:00:00Z");
        return FakeReply::json(200, QJsonArray{row});
    });
    m_backend.onRpc(QStringLiteral("mark_role_notification_event_read"), [&](const QJsonObject &) {
        marked = true;
        return FakeReply::json(200, QJsonValue());
    });
    RoleAlertsController &controller = state->roleAlertsController();
    // No `refresh()` is called here: the controller starts its first load itself. Counting the
    // feed call keeps the wait from ending before that load has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading() && feedCalls == 1; }, 5000));
    const int badgeBefore = controller.badgeCount();
    // Held as a copy, since the refresh after the mark brings a new list.
    RoleAlertItem event;
    for (const RoleAlertItem &item : controller.result().items)
        if (item.id == QLatin1String("unified:EV-1"))
            event = item;
    ASSERT_FALSE(event.isRead);
    ASSERT_EQ(event.kind, AlertKind::event);

    // An action is never marked.
    RoleAlertItem action = event;
    // Everything but the kind is kept, the event's id included, so the kind alone has to stop the
    // call.
    action.kind = AlertKind::action;
    runTask(controller.markEventRead(action));
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/mark_role_notification_event_read")).isEmpty());

    runTask(controller.markEventRead(event));
    const auto calls = m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/mark_role_notification_event_read"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].json().value("p_notification_event_id").toString(), QStringLiteral("EV-1"));
    // The second feed call is the refresh set off by the mark. Waiting for it as well as for the
    // end of loading makes sure the badge is read from the new result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feedCalls == 2 && !controller.isLoading(); }, 5000));
    EXPECT_EQ(controller.badgeCount(), badgeBefore - 1);
}

TEST_F(RoleAlertsControllerTest, AFailingMarkLeavesTheEventUnread)
{
    state->currentRole = UserRole::farmer;
    m_backend.onRpc(QStringLiteral("list_role_notification_events"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"notification_event_id", "EV-9"}, {"title", "Step done"}}});
    });
    m_backend.onRpc(QStringLiteral("mark_role_notification_event_read"), [](const QJsonObject &) {
        return FakeReply::json(500, QJsonObject{{"message", "boom"}});
    });
    RoleAlertsController controller(*state);
    runTask(controller.refresh());
    const int before = controller.badgeCount();
    // The badge has to count something first, or finding it unchanged after the failed mark would
    // prove nothing.
    ASSERT_GT(before, 0);
    for (const RoleAlertItem &item : controller.result().items)
        if (item.kind == AlertKind::event)
            runTask(controller.markEventRead(item));
    EXPECT_EQ(controller.badgeCount(), before);
    RoleAlertItem missingId = AlertsTest::alert(QStringLiteral("x"), AlertKind::event, AlertSeverity::info);
    runTask(controller.markEventRead(missingId)); // no id in its metadata: nothing sent
    // The one request is the failed mark of EV-9. The item without an id adds none, and the
    // failure isn't sent again.
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/mark_role_notification_event_read")).size(), 1);
}

TEST_F(RoleAlertsControllerTest, AForcedRefreshDuringALoadEndsTheLoadingAndShowsOnlyItsOwnAnswer)
{
    // The first load and a forced one beside it answer in either order; the older answer
    // neither ends the loading while the newer load runs nor replaces the newer answer.
    struct Case {
        std::chrono::milliseconds firstAnswersAfter;
        std::chrono::milliseconds secondAnswersAfter;
    };
    // With {1s, 5s} the older answer is in at 1001 ms and loading must go on until 5001 ms. With
    // {5s, 1s} the newer one ends the loading at 1001 ms and the older, arriving by 5001 ms, must
    // change nothing.
    const Case cases[] = {{1s, 5s}, {5s, 1s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.firstAnswersAfter.count());
        // Shared because the handler stays registered with the backend after this round of the
        // loop has ended.
        auto calls = std::make_shared<int>(0);
        answer(kDispatchesRead, [calls, c] {
            ++*calls;
            // Answers go by order of arrival: the first request gets the old row, the second the
            // new one.
            return *calls == 1 ? controllerRowsAfter(c.firstAnswersAfter, {controllerDispatch("D-OLD")})
                               : controllerRowsAfter(c.secondAnswersAfter, {controllerDispatch("D-NEW")});
        });
        answer(kQuarantineRead, [] { return controllerRowsAfter(0ms, {}); });
        m_backend.onRpc(QStringLiteral("list_role_notification_events"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
        RoleAlertsController controller(*state);
        auto first = controller.refresh();
        auto second = controller.refresh(true);
        // Both requests have to be held before the clock moves, or the delays wouldn't start
        // together.
        ASSERT_TRUE(QTest::qWaitFor([&] { return *calls == 2; }, 5000));

        clock().advance(1001ms); // one of the two answers
        const bool newerDone = c.secondAnswersAfter < c.firstAnswersAfter;
        if (newerDone)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading(); }, 5000));
        else
            QTest::qWait(100); // the older answer alone ends nothing
        EXPECT_EQ(controller.isLoading(), !newerDone);
        EXPECT_FALSE(AlertsTest::ids(controller.result().items).contains(QStringLiteral("action:dispatch:D-OLD")));

        clock().advance(4s); // the other one
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading(); }, 5000));
        (void)QTest::qWaitFor([&] { return AlertsTest::ids(controller.result().items) == QStringList{QStringLiteral("action:dispatch:D-NEW")}; }, 5000);
        EXPECT_EQ(AlertsTest::ids(controller.result().items), QStringList{QStringLiteral("action:dispatch:D-NEW")});
    }
}
