// The processing-hub counters on the fake clock and the fake backend: the debounce of
// realtime pushes, failing and unchanged refreshes, the reset on sign-out and the
// facility's channel.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "platform/backend/realtime_client.h"
#include "support/fake_backend/fake_realtime.h"

namespace {

using namespace std::chrono_literals;

// Sets up a small processing floor on the fake backend and checks how AppState turns it into five
// counters and how often listeners hear of it. Tests either await a refresh directly or take the
// realtime path, where a change pushed on the facility's channel starts a debounce timer and
// advancing the fake clock past its due time starts the refresh. The counters, the approval
// status, the channel and the pending timer share one AppState, and the later tests show which of
// them each way of closing or switching clears.
class ProcessingCountersTest : public ProcessingFixture
{
protected:
    // The base fixture comes first, as the state and the backend used below are its own. The
    // listener is added after the status is set, so that assignment cannot be counted as a
    // notification.
    void SetUp() override
    {
        ProcessingFixture::SetUp();
        // The status is known already: the counters' own notifications are counted.
        state->processorApplicationStatus = QStringLiteral("approved");
        m_listener = state->addListener([this] { ++notified; });
        // Two transfers, a lot in work, one awaiting release, one held, three grade lots
        // and one parchment lot ready for mill dispatch.
        answerList("list_scoped_issued_processing_transfers",
                   QJsonArray{QJsonObject{{"transfer_id", "T-1"}}, QJsonObject{{"transfer_id", "T-2"}}});
        addRow(QStringLiteral("aggregate_lots"), floorLot("L-1", "processing_wip"));
        addRow(QStringLiteral("aggregate_lots"), floorLot("L-2", "awaiting_quality_release"));
        addRow(QStringLiteral("aggregate_lots"), floorLot("L-3", "held"));
        // The same progress is returned for whichever lot is asked about; these tests look at how
        // many lots there are, not at their weights.
        m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"accepted_input_weight_kg", 500}});
        });
        answerList("list_dispatchable_processed_inventory_lots",
                   QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P-1"}},
                              QJsonObject{{"processed_inventory_lot_id", "P-2"}},
                              QJsonObject{{"processed_inventory_lot_id", "P-3"}}});
        answerList("list_parchment_dispatchable_aggregate_lots", QJsonArray{QJsonObject{{"lot_code", "DP-1"}}});
    }

    // Counts refreshes by the application status request, which a counter refresh sends once, so
    // the number rises even when no figure changes.
    int refreshes() const { return int(rpcCalls(QStringLiteral("list_current_facility_processor_applications")).size()); }
    // Null as long as no refresh has been scheduled, or if the timer is not the fake one, so
    // callers test the pointer before they use it.
    FakeTimer *debounce() const { return dynamic_cast<FakeTimer *>(state->processingHubCountsTimer.get()); }
    // The order is incoming, runs in progress, awaiting release, grade stock, mill dispatch; the
    // expected lists in the tests follow it.
    QList<int> counts() const
    {
        return {state->processingHubIncomingCount(), state->processingHubRunsInProgressCount(),
                state->processingHubAwaitingReleaseCount(), state->processingHubGradeStockCount(),
                state->processingHubMillDispatchCount()};
    }
    // Waits in real time, because replies arrive through the event loop while the fake clock
    // stands still.
    bool waitCounts(const QList<int> &expected)
    {
        return QTest::qWaitFor([&] { return counts() == expected; }, 5000);
    }

    // Listener calls since SetUp; tests compare it before and after a refresh to see whether
    // anyone was told.
    int notified = 0;
    AppState::ListenerId m_listener{};
};

// From SetUp: T-1 and T-2 give 2, L-1 gives 1, L-2 and the held L-3 together give 2, P-1 to P-3
// give 3 and DP-1 gives 1.
const QList<int> kFloorCounts{2, 1, 2, 3, 1};

// Five counters move from zero in the first refresh, yet listeners are called once: a refresh
// publishes its figures together.
TEST_F(ProcessingCountersTest, RefreshCountsTheFloorAndNotifiesOnlyOnChange)
{
    runTask(state->refreshProcessingHubCounts());
    EXPECT_EQ(counts(), kFloorCounts);
    EXPECT_EQ(notified, 1);
    // The same floor again: nobody hears of it.
    runTask(state->refreshProcessingHubCounts());
    // The second refresh did ask the backend again; it stayed silent because the figures came out
    // equal.
    EXPECT_EQ(refreshes(), 2);
    EXPECT_EQ(notified, 1);
    // One change is one notification.
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-4", "held"));
    runTask(state->refreshProcessingHubCounts());
    EXPECT_EQ(counts(), (QList<int>{2, 1, 3, 3, 1}));
    EXPECT_EQ(notified, 2);
}

// A refresh is all or nothing. Were the loads that succeeded taken over, the runs would go from 1
// to 2 and the mill dispatch from 1 to 0, next to a grade stock nobody could read.
TEST_F(ProcessingCountersTest, OneFailingLoadKeepsEveryValueAndNotifiesNobody)
{
    runTask(state->refreshProcessingHubCounts());
    ASSERT_EQ(counts(), kFloorCounts);
    const int before = notified;
    // Everything else changed, but the grade stock cannot be read.
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-9", "processing_wip"));
    answerList("list_parchment_dispatchable_aggregate_lots", {});
    failRpc("list_dispatchable_processed_inventory_lots");
    runTask(state->refreshProcessingHubCounts());
    EXPECT_EQ(counts(), kFloorCounts);
    EXPECT_EQ(notified, before);
}

// Zero here is a result, not a failure: the earlier figures are overwritten, whereas a failed load
// keeps them.
TEST_F(ProcessingCountersTest, UnapprovedCollectionHubReadsZeroWithoutLoading)
{
    runTask(state->refreshProcessingHubCounts());
    ASSERT_EQ(counts(), kFloorCounts);
    answerStatus(QStringLiteral("under_review"));
    state->activePrimaryFacilityType = QStringLiteral("collection_hub");
    // Forgets the first refresh's requests, so the check below sees only what this one asked for.
    m_backend.clearRequests();
    runTask(state->refreshProcessingHubCounts());
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0}));
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_scoped_issued_processing_transfers")).isEmpty());
    // A dry mill counts without approval, its incoming being parchment waybills.
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    answerList("list_incoming_parchment_dispatches",
               QJsonArray{QJsonObject{{"dispatch_id", "D-1"}}, QJsonObject{{"dispatch_id", "D-2"}},
                          QJsonObject{{"dispatch_id", "D-3"}}});
    // Gives {3, 1, 0, 3, 1}: three waybills, L-7 alone in progress, nothing awaiting release since
    // L-2 and L-3 are not dry parchment, and the two stock lists as before.
    addRow(QStringLiteral("aggregate_lots"), floorLot("L-7", "processing_wip", "dry_parchment"));
    runTask(state->refreshProcessingHubCounts());
    // Only the dry parchment lot counts at a dry mill.
    EXPECT_EQ(counts(), (QList<int>{3, 1, 0, 3, 1}));
}

// Each push restarts the 200 ms wait instead of adding a refresh of its own, so a burst of changes
// costs one round of requests.
TEST_F(ProcessingCountersTest, ThreePushesWithinAHundredMillisecondsGiveOneRefreshAfterTheLast)
{
    int subscribed = 0;
    runTask(state->ensureProcessingHubRealtimeSubscription(kProcessingFacility));
    ASSERT_NE(state->processingHubChannel, nullptr);
    // A push sent before the channel is subscribed would reach no one, so the test waits for this
    // status first.
    QObject::connect(state->processingHubChannel, &RealtimeChannel::statusChanged, state.get(),
                     [&subscribed](ChannelStatus s, const QString &) { subscribed += s == ChannelStatus::SUBSCRIBED; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscribed > 0; }, 5000));
    EXPECT_TRUE(m_backend.realtime().joinedTopics().contains(QStringLiteral("realtime:processing-hub-") + kProcessingFacility));

    // One row for each watched table. They carry the facility's id, by which the channel filters;
    // pushChange returns how many subscriptions a change reached.
    const QJsonObject lot{{"facility_id", kProcessingFacility}, {"aggregate_lot_id", "L-1"}};
    const QJsonObject transfer{{"facility_id", kProcessingFacility}, {"transfer_id", "T-1"}};
    const QJsonObject grade{{"facility_id", kProcessingFacility}, {"processed_inventory_lot_id", "P-1"}};
    // Another facility's change reaches nobody.
    EXPECT_EQ(m_backend.realtime().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("UPDATE"),
                                              QJsonObject{{"facility_id", "FAC-OTHER"}}),
              0);

    const QList<QPair<QString, QJsonObject>> pushes{{QStringLiteral("aggregate_lots"), lot},
                                                    {QStringLiteral("internal_lot_transfers"), transfer},
                                                    {QStringLiteral("processed_inventory_lots"), grade}};
    for (int i = 0; i < pushes.size(); ++i) {
        if (i > 0)
            clock().advance(50ms);
        // The due time expected if this push restarts the timer: 200 ms for the first, then 250
        // and 300.
        const QDateTime due = clock().now().addMSecs(200);
        ASSERT_EQ(m_backend.realtime().pushChange(pushes.at(i).first, QStringLiteral("INSERT"), pushes.at(i).second), 1);
        // The push arrives in real time, so the clock may move on only when the timer shows the
        // new due time; otherwise the next 50 ms would be counted from the wrong moment.
        ASSERT_TRUE(QTest::qWaitFor([&] { return debounce() && debounce()->isActive() && debounce()->dueAt() == due; },
                                    5000))
            << "push " << i;
    }
    // Pushes at 0, 50 and 100 ms: nothing before 300 ms, one refresh then.
    clock().advance(199ms);
    // It is now 299 ms. The due times of the first two pushes, 200 and 250, have gone by without a
    // refresh.
    settle();
    EXPECT_EQ(refreshes(), 0);
    clock().advance(1ms);
    ASSERT_TRUE(waitCounts(kFloorCounts));
    settle();
    EXPECT_EQ(refreshes(), 1);
    // The timer fires once and does not repeat.
    clock().advance(1000ms);
    settle();
    EXPECT_EQ(refreshes(), 1);
}

// Subscribing again is cheap for the same facility and a full change of channel for another, so
// callers may ask for the subscription repeatedly.
TEST_F(ProcessingCountersTest, ChannelKeptForTheSameFacilityAndReplacedForAnother)
{
    runTask(state->ensureProcessingHubRealtimeSubscription(kProcessingFacility));
    RealtimeChannel *first = state->processingHubChannel;
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_backend.realtime().joinedTopics().contains(QStringLiteral("realtime:processing-hub-") + kProcessingFacility); },
        5000));
    runTask(state->ensureProcessingHubRealtimeSubscription(kProcessingFacility));
    EXPECT_EQ(state->processingHubChannel, first);
    // The same pointer and a single join frame: the second call sent nothing to the server.
    EXPECT_EQ(m_backend.realtime().framesWith(QStringLiteral("phx_join")).size(), 1);

    runTask(state->ensureProcessingHubRealtimeSubscription(QStringLiteral("FAC-WET-2")));
    ASSERT_NE(state->processingHubChannel, nullptr);
    EXPECT_EQ(state->processingHubChannelFacilityId, std::optional<QString>(QStringLiteral("FAC-WET-2")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The new topic must be joined and the old one left; with both open, changes at the
            // former facility would still trigger refreshes.
            const QStringList topics = m_backend.realtime().joinedTopics();
            return topics.contains(QStringLiteral("realtime:processing-hub-FAC-WET-2"))
                && !topics.contains(QStringLiteral("realtime:processing-hub-") + kProcessingFacility);
        },
        5000));

    // Offline the channel goes.
    state->isOnline = false;
    // The facility is unchanged, so it is the offline state alone that makes this call drop the
    // channel.
    runTask(state->ensureProcessingHubRealtimeSubscription(QStringLiteral("FAC-WET-2")));
    EXPECT_EQ(state->processingHubChannel, nullptr);
    EXPECT_FALSE(state->processingHubChannelFacilityId.has_value());
}

// Closing the channel stops new pushes but not a refresh already due, unlike the sign-out in the
// next test, which cancels it too.
TEST_F(ProcessingCountersTest, ClosingTheChannelLeavesThePendingRefreshToRun)
{
    runTask(state->ensureProcessingHubRealtimeSubscription(kProcessingFacility));
    state->scheduleProcessingHubCountsRefresh();
    ASSERT_TRUE(debounce() && debounce()->isActive());

    const int before = refreshes();
    state->tearDownProcessingHubRealtime();
    EXPECT_EQ(state->processingHubChannel, nullptr);
    EXPECT_FALSE(state->processingHubChannelFacilityId.has_value());
    EXPECT_TRUE(debounce()->isActive());
    // 250 ms passes the 200 ms due time, and exactly one refresh follows.
    clock().advance(250ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes() == before + 1; }, 5000));
    EXPECT_TRUE(waitCounts(kFloorCounts));
}

// Sign-out clears all that belonged to the user: status, figures, channel and the waiting timer. A
// timer left running would load figures again for someone who has gone.
TEST_F(ProcessingCountersTest, SignOutResetsStatusAndCountersAndCancelsThePendingRefresh)
{
    runTask(state->refreshProcessingHubCounts());
    ASSERT_EQ(counts(), kFloorCounts);
    ASSERT_EQ(state->processorApplicationStatus, QStringLiteral("approved"));
    runTask(state->ensureProcessingHubRealtimeSubscription(kProcessingFacility));
    state->scheduleProcessingHubCountsRefresh();
    ASSERT_TRUE(debounce() && debounce()->isActive());

    const int before = refreshes();
    state->unsubscribeRealtimeSync();
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("not_started"));
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(state->processingHubChannel, nullptr);
    // Far beyond the 200 ms delay, so a timer that had survived would have fired by now.
    clock().advance(500ms);
    settle();
    EXPECT_EQ(refreshes(), before);

    // Another user signs in: the approval lock reads "not_started" until the backend answers.
    state->sessionPhone = QStringLiteral("+254722000444");
    // Changes only what the backend would answer; the state keeps "not_started" until it asks.
    answerStatus(QStringLiteral("submitted"));
    EXPECT_FALSE(state->isProcessorApproved());
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("not_started"));
    runTask(state->refreshProcessorApplicationStatus());
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("submitted"));
}

// Cancelling the timer does not help with a refresh that is already running, so its late answer
// has to be recognised as outdated and thrown away.
TEST_F(ProcessingCountersTest, ARefreshAnsweringAfterSignOutIsDropped)
{
    // The first refresh is still waiting for the backend when the user signs out.
    bool done = false;
    // The task starts at once and runs up to its first wait, so its request is under way before
    // the sign-out below. The flag shows that it still finishes normally, although its answer is
    // not used.
    auto pending = [](AppState *s, bool *flag) -> QCoro::Task<> {
        co_await s->refreshProcessingHubCounts();
        *flag = true;
    }(state.get(), &done);
    state->unsubscribeRealtimeSync();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("not_started"));
    // The backend did answer with the floor's figures and "approved"; zeros here mean they were
    // not stored.
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0}));
}

// Following a facility clears figures and status only when the id differs from the one followed
// before, so repeated announcements of the same facility do not make the counters flicker to zero.
TEST_F(ProcessingCountersTest, AFacilitySwitchDropsThePreviousFacilitysFigures)
{
    // The facility the shell announced first.
    runTask(state->followProcessingHubFacility(kProcessingFacility));
    runTask(state->refreshProcessingHubCounts());
    ASSERT_EQ(counts(), kFloorCounts);
    // The same facility again keeps everything.
    runTask(state->followProcessingHubFacility(kProcessingFacility));
    EXPECT_EQ(counts(), kFloorCounts);
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("approved"));
    // Another facility: nothing of the first one is shown while its own refresh runs.
    state->activePrimaryFacilityId = QStringLiteral("FAC-WET-2");
    runTask(state->followProcessingHubFacility(QStringLiteral("FAC-WET-2")));
    EXPECT_EQ(counts(), (QList<int>{0, 0, 0, 0, 0}));
    // The approval goes with the figures: the first facility's "approved" must not count for the
    // second before its own status is loaded.
    EXPECT_EQ(state->processorApplicationStatus, QStringLiteral("not_started"));
}

} // namespace
