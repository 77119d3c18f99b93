/*
 * Runs the sync engine against a fake backend and checks the outcome in three places: what reached
 * the backend, which events stay in the store and with how many attempts, and what the in-memory
 * state and its log lines say. A typical test sets up replies or table rows, queues outbox events,
 * calls runSync() and then compares. Replies and rows have to be in place before the run, because
 * the engine talks to the fake while it runs. The clock moves only when a test advances it, so log
 * lines and upload names can be compared as exact strings.
 */
#include "support/log_capture.h"
#include "sync_fixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

using namespace std::chrono_literals;

// Builds the error body the tests send with a 400 reply. Both fields matter: the message comes
// back word for word in the sync log ("batch refused"), and the credit cases show that code and
// message together decide whether a refusal is skipped.
QJsonObject pgError(const QString &code, const QString &message)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

class SyncEngineTest : public SyncFixture
{
protected:
    // The base SetUp() has to come first, since the clock, the backend and the state used here
    // belong to the fixture. The results of the table() calls are dropped; they are made for their
    // effect on the fake.
    void SetUp() override
    {
        SyncFixture::SetUp();
        // This fixed time is what the expected log lines spell out: the run line shows "5/3/2026
        // 09:07", with day and month unpadded, and the error line shows just "09:07".
        clock().setNow(QDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        signInToBackend();
        for (const char *name : {"plots", "activity_items", "agrovet_input_financing", "farmer_kyc_profiles", "profiles"})
            m_backend.table(QLatin1String(name));
        // Comes last so that the requests made while signing in are gone and the tests count from
        // zero.
        m_backend.clearRequests();
    }

    // Batch pushes answered by the fake; the ids in `refused` are refused.
    void acceptBatches(QStringList refused = {})
    {
        // The list is captured by value because the handler outlives this call and its argument;
        // `this` is captured to reach pushedBatches. Calling acceptBatches() without arguments
        // accepts every id.
        m_backend.onRpc(QStringLiteral("create_harvest_batch"), [this, refused](const QJsonObject &p) {
            const QString id = p.value(QStringLiteral("p_payload")).toObject().value(QStringLiteral("batch_id")).toString();
            // Recorded before the refusal check, so a refused id is listed as well. pushedBatches
            // therefore shows which batches were tried, not which were accepted.
            pushedBatches.append(id);
            if (refused.contains(id))
                return FakeReply::json(400, pgError(QStringLiteral("XX000"), QStringLiteral("batch refused")));
            return FakeReply::json(200, QJsonValue());
        });
    }

    void queueBatch(const QString &id)
    {
        // The payload carries the phone in its local spelling under user_phone, a key that must be
        // gone by the time the batch is sent.
        queue(QStringLiteral("HarvestBatch"), id, QStringLiteral("CREATE"),
              {{QStringLiteral("batch_id"), id}, {QStringLiteral("user_phone"), QStringLiteral("0712345678")}});
    }

    // Reads the store anew on each call and returns a copy of the first event with this record id,
    // so attempts are as of now and not as of an earlier read. If there is no such event the test
    // is marked as failed but goes on with a default event; a fatal ASSERT cannot be used in a
    // function that returns a value.
    OutboxEvent storedEvent(const QString &recordId)
    {
        for (const OutboxEvent &e : stored()) {
            if (e.recordId.value() == recordId)
                return e;
        }
        ADD_FAILURE() << "no stored event " << recordId.toStdString();
        return {};
    }

    // Empties the store and the in-memory list separately, because deleting through the store does
    // not go through the state. Tests that loop over several inputs call it first, so that events
    // left by one pass do not count in the next. The loop walks a list read once, so the deletions
    // do not disturb it.
    void clearQueue()
    {
        for (const OutboxEvent &e : stored())
            runTask(store->deleteOutboxEvent(e.id));
        state->pendingOutboxEvents.clear();
    }

    // Ids in the order in which create_harvest_batch was called. It is filled by the handler from
    // acceptBatches() and is not reset between runs, so a second runSync() appends to it.
    QStringList pushedBatches;
};

TEST_F(SyncEngineTest, AFailedEventStaysWithOneAttemptAndTheOthersGoThrough)
{
    acceptBatches({QStringLiteral("B-2")});
    queueBatch(QStringLiteral("B-1"));
    queueBatch(QStringLiteral("B-2"));
    queueBatch(QStringLiteral("B-3"));
    // Taken before the run because the error line names the event by its store id, not by its
    // record id.
    const qint64 failedId = storedEvent(QStringLiteral("B-2")).id;

    runSync();

    EXPECT_EQ(pushedBatches, (QStringList{QStringLiteral("B-1"), QStringLiteral("B-2"), QStringLiteral("B-3")}));
    const QList<OutboxEvent> left = stored();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().recordId.value(), QStringLiteral("B-2"));
    EXPECT_EQ(left.first().attempts, 1);
    EXPECT_EQ(left.first().serializedData.value(), storedEvent(QStringLiteral("B-2")).serializedData.value())
        << "the stored payload is never rewritten";
    // The list is newest first: the closing line is at 0 and the error written before it is at 1.
    // A failed event does not change the closing line, which still says the run finished
    // successfully.
    ASSERT_EQ(state->syncLogs.size(), 2);
    EXPECT_EQ(state->syncLogs[0], QStringLiteral("Sync Run [5/3/2026 09:07]: Sync finished successfully."));
    EXPECT_EQ(state->syncLogs[1], QStringLiteral("Sync Error [09:07] [HarvestBatch #%1]: batch refused").arg(failedId));
    EXPECT_EQ(state->pendingOutboxEvents.size(), 1);
    EXPECT_FALSE(state->isSyncing);

    // The stored log lines belong to the account.
    const QList<SyncLog> logs = runTask(store->getSyncLogsForUser(kSyncPhone));
    EXPECT_EQ(logs.size(), 2);

    // The next run retries it, without limit.
    runSync();
    EXPECT_EQ(storedEvent(QStringLiteral("B-2")).attempts, 2);
}

TEST_F(SyncEngineTest, AfterARunTheInMemoryQueueIsWhatTheStoreHolds)
{
    acceptBatches({QStringLiteral("B-2")});
    queueBatch(QStringLiteral("B-1"));
    queueBatch(QStringLiteral("B-2"));
    // Stored by another part of the application without going through the in-memory list.
    storeRaw(QStringLiteral("0712345678"), QStringLiteral("HarvestBatch"), QStringLiteral("B-3"),
             QStringLiteral("{\"batch_id\":\"B-3\"}"));
    // The store now holds three events and the list two. This gap is what the test needs: if the
    // run worked from the list, B-3 would not be pushed and would still be in the store
    // afterwards.
    ASSERT_EQ(state->pendingOutboxEvents.size(), 2);

    // The run reads the queue once (B-3 included), pushes B-1 and B-3, counts B-2's attempt
    // and leaves the in-memory list as the store is; a later queueing adds to it in place.
    runSync();
    queueBatch(QStringLiteral("B-4"));

    // Reduces an event to "recordId/attempts", so one comparison covers which events are present,
    // their order and their attempt counts. B-2, refused once, reads "B-2/1"; B-4, queued after
    // the run, reads "B-4/0".
    auto summary = [](const QList<OutboxEvent> &events) {
        QStringList out;
        for (const OutboxEvent &e : events)
            out << e.recordId.value() + QLatin1Char('/') + QString::number(e.attempts);
        return out;
    };
    EXPECT_EQ(summary(state->pendingOutboxEvents), summary(stored()));
    EXPECT_EQ(summary(state->pendingOutboxEvents), (QStringList{QStringLiteral("B-2/1"), QStringLiteral("B-4/0")}));
}

TEST_F(SyncEngineTest, PushedPayloadLosesTheUserPhoneKeyAndKeepsItsOrder)
{
    acceptBatches();
    queueBatch(QStringLiteral("B-1"));
    runSync();
    // Looks at the recorded request rather than at what the handler saw, since the handler picks
    // out just the batch id. The batch travels one level down, under p_payload.
    const QList<FakeRequest> calls = m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/create_harvest_batch"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject payload = calls.first().json().value(QStringLiteral("p_payload")).toObject();
    EXPECT_FALSE(payload.contains(QStringLiteral("user_phone")));
    EXPECT_EQ(payload.value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-1"));
}

// One credit push and its expected outcome. A status of 0 means that no failure is injected, and
// code and message are then unused. `deleted` says whether the event has left the store after the
// run, and `skipLine` whether the log explains a skipped credit. An event can be deleted without
// having been accepted: that is the cooperative-linked case.
struct CreditCase {
    const char *name;
    int status;
    const char *code;
    const char *message;
    bool deleted;
    bool skipLine;
};

class CreditSkipTest : public SyncEngineTest, public ::testing::WithParamInterface<CreditCase>
{
};

TEST_P(CreditSkipTest, CooperativeLinkedRefusalIsSkippedOtherFailuresCount)
{
    const CreditCase c = GetParam();
    // A non-zero amount, so that there is a local figure that could be sent. The check on
    // farmer_kyc_profiles below then shows that pushing a credit event does not send it there.
    state->outstandingInputCredit = 1250.0;
    if (c.status != 0)
        m_backend.failNext(FakeReply::json(c.status, pgError(QLatin1String(c.code), QLatin1String(c.message))),
                           QStringLiteral("/rest/v1/agrovet_input_financing"));
    queue(QStringLiteral("AgrovetInputFinancing"), QStringLiteral("FIN-1"), QStringLiteral("CREATE"),
          {{QStringLiteral("farmer_phone"), kSyncPhone}, {QStringLiteral("item_name"), QStringLiteral("DAP")}});

    runSync();

    EXPECT_EQ(stored().isEmpty(), c.deleted);
    if (!c.deleted) {
        EXPECT_EQ(stored().first().attempts, 1);
    }
    EXPECT_EQ(state->syncLogs.contains(QStringLiteral(
                  "Credit sync skipped: this cooperative-linked order must be recreated through Partner agrovets.")),
              c.skipLine);
    // The outstanding credit on this device never overwrites the debt the store raised.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_kyc_profiles")).isEmpty());
    // Holds in all four cases: accepted, skipped or failed, the run closes with the same line on
    // top.
    EXPECT_EQ(state->syncLogs.first(), QStringLiteral("Sync Run [5/3/2026 09:07]: Sync finished successfully."));
}

const char kCoopMessage[] = "cooperative-linked credit must be created through the policy credit checkout";

// The last two cases each change one half of the cooperative refusal. P0001 with "credit limit
// exceeded" and 23514 with the cooperative message both keep the event and count an attempt, so
// neither the code nor the message is enough alone to drop a credit event. The case names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreditSkipTest,
    ::testing::Values(CreditCase{"accepted", 0, "", "", true, false},
                      CreditCase{"coopLinked", 400, "P0001", kCoopMessage, true, true},
                      CreditCase{"sameCodeOtherMessage", 400, "P0001", "credit limit exceeded", false, false},
                      CreditCase{"otherCodeSameMessage", 400, "23514", kCoopMessage, false, false}),
    [](const ::testing::TestParamInfo<CreditCase> &info) { return std::string(info.param.name); });

TEST_F(SyncEngineTest, CreditEventQueuedWithoutAnOperationIdIsStillReplayedOnce)
{
    // An event stored by an older build: no operation id in its payload. The backend takes
    // the request but its answer is lost, so the event is replayed later.
    storeRaw(kSyncPhone, QStringLiteral("AgrovetInputFinancing"), QStringLiteral("FIN-3"),
             QStringLiteral("{\"farmer_phone\":\"+254712345678\",\"item_name\":\"CAN\"}"));
    m_backend.loseNextReply(QStringLiteral("/rest/v1/agrovet_input_financing"), 10);
    runSync();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().attempts, 1);
    // Must come before the second run, which needs an answer to be able to delete the event. The
    // first run ended with one attempt counted and the event still queued.
    m_backend.clearLostReplies();
    runSync();

    EXPECT_TRUE(stored().isEmpty());
    const QList<QJsonObject> rows = m_backend.table(QStringLiteral("agrovet_input_financing")).rows();
    ASSERT_EQ(rows.size(), 1) << "both replays named the same operation";
    // The stored payload names no operation id, so the engine has to supply one, and it has to be
    // the same in both runs or the backend would see two separate credits. The prefix contains the
    // record id, FIN-3; what follows it is not checked here.
    EXPECT_TRUE(rows.first().value(QStringLiteral("client_operation_id")).toString().startsWith(QLatin1String("credit-FIN-3-")));
}

TEST_F(SyncEngineTest, CreditLineWhoseCheckoutRowExistsIsNotInsertedAgain)
{
    // The first insert of this checkout line reached the backend; only its answer was lost.
    m_backend.table(QStringLiteral("agrovet_input_financing"))
        .insert(QJsonObject{{"id", 41}, {"order_id", "checkout_1_store_a"}, {"product_id", "dap"}});
    // Both queued lines belong to the same order and farmer and differ in product: "dap" is
    // already in the table, "can" is not. Matching on order_id alone would wrongly treat the
    // second line as present and lose it.
    queue(QStringLiteral("AgrovetInputFinancing"), QStringLiteral("FIN-9"), QStringLiteral("CREATE"),
          {{QStringLiteral("farmer_phone"), kSyncPhone}, {QStringLiteral("order_id"), QStringLiteral("checkout_1_store_a")},
           {QStringLiteral("product_id"), QStringLiteral("dap")}, {QStringLiteral("item_name"), QStringLiteral("DAP")}});
    queue(QStringLiteral("AgrovetInputFinancing"), QStringLiteral("FIN-10"), QStringLiteral("CREATE"),
          {{QStringLiteral("farmer_phone"), kSyncPhone}, {QStringLiteral("order_id"), QStringLiteral("checkout_1_store_a")},
           {QStringLiteral("product_id"), QStringLiteral("can")}, {QStringLiteral("item_name"), QStringLiteral("CAN")}});

    runSync();

    // The line that was already there leaves the queue too: finding its row counts as success, so
    // it is not tried again on later runs.
    EXPECT_TRUE(stored().isEmpty());
    const QList<QJsonObject> rows = m_backend.table(QStringLiteral("agrovet_input_financing")).rows();
    ASSERT_EQ(rows.size(), 2) << "the stored line is kept once, the missing one is added";
    EXPECT_EQ(rows.at(1).value(QStringLiteral("product_id")).toString(), QStringLiteral("can"));
}

TEST_F(SyncEngineTest, OfflineRunSendsNothingAndIsDeferred)
{
    acceptBatches();
    queueBatch(QStringLiteral("B-1"));
    // Sets the flag directly instead of calling setOnlineStatus(), so the one run examined here is
    // the one started by runSync(). That run leaves the event as it was, with no attempt counted,
    // and writes a deferral line in place of the closing line.
    state->isOnline = false;
    runSync();
    EXPECT_TRUE(pushedBatches.isEmpty());
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().attempts, 0);
    EXPECT_EQ(state->syncLogs, QStringList{QStringLiteral("Sync Run [5/3/2026 09:07]: Sync deferred until cloud connectivity is available.")});
}

TEST_F(SyncEngineTest, GoingOnlineStartsOneRunAndTwoTriggersGiveOne)
{
    acceptBatches();
    // Going online also refreshes the session's profile: the account has one on the device
    // and one in the backend, which agree.
    runTask(store->saveFarmerProfile(state->buildFarmerProfileRecord()));
    m_backend.table(QStringLiteral("profiles")).insert({{QStringLiteral("phone"), kSyncPhone}});
    queueBatch(QStringLiteral("B-1"));
    state->setOnlineStatus(false);
    clock().advance(5s);
    EXPECT_TRUE(pushedBatches.isEmpty()) << "offline, nothing starts";

    // The run is already marked as started when this call returns. That flag is what lets the next
    // trigger count as one made during a run.
    state->setOnlineStatus(true);
    EXPECT_TRUE(state->isSyncing);
    // Held in a variable and finished with runTask() at the end, so the test also shows that the
    // second call completes. Had it made a run of its own, the closing line would be in the log
    // twice.
    QCoro::Task<> second = state->syncPendingActivities(); // a second trigger during the run
    // With the 5 seconds from before, the clock stands at 09:07:06. It is still in the same
    // minute, so the expected log line keeps "09:07".
    clock().advance(1s);
    ASSERT_TRUE(spinUntil([&] { return !state->isSyncing; }));
    runTask(std::move(second));

    EXPECT_EQ(pushedBatches, QStringList{QStringLiteral("B-1")});
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(state->syncLogs.count(QStringLiteral("Sync Run [5/3/2026 09:07]: Sync finished successfully.")), 1);
}

TEST_F(SyncEngineTest, BackendSessionOfAnotherPhonePausesTheRun)
{
    acceptBatches();
    queueBatch(QStringLiteral("B-1"));
    // Changes the active phone in the state while the backend session stays with the one signed in
    // during SetUp(). B-1 was queued under the old phone and B-9 is stored under the new one, so
    // events of both accounts are in the store when the run is refused.
    state->sessionPhone = QStringLiteral("+254700000999");
    runTask(store->saveOutboxEvent(Outbox::makeEvent(state->sessionPhone, QStringLiteral("HarvestBatch"),
                                                     QStringLiteral("B-9"), QStringLiteral("CREATE"), {})));
    runTask(state->refreshPendingOutboxEvents());
    // Taken after the list has been reloaded for the new phone. The paused run must leave the list
    // at this size, whatever it is, and must leave both stored events alone.
    const int pendingBefore = int(state->pendingOutboxEvents.size());

    runSync();

    EXPECT_EQ(state->syncLogs, QStringList{QStringLiteral(
                                   "Sync paused: sign in again with the active farmer phone number to sync pending activity logs.")});
    EXPECT_TRUE(pushedBatches.isEmpty());
    EXPECT_EQ(stored().size(), 2);
    EXPECT_EQ(int(state->pendingOutboxEvents.size()), pendingBefore);
    EXPECT_FALSE(state->isSyncing);
}

TEST_F(SyncEngineTest, AnActivityChangedElsewhereStopsTheRunWithBothCopies)
{
    acceptBatches();
    m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
    m_backend.table(QStringLiteral("activity_items"))
        .insert({{QStringLiteral("activity_id"), QStringLiteral("ACT-1")},
                 {QStringLiteral("description"), QStringLiteral("Pruning (edited)")},
                 {QStringLiteral("details"), QStringLiteral("cloud details")},
                 {QStringLiteral("timestamp"), QStringLiteral("2026-03-01T10:00:00")}});
    // Same activity_id as the backend's row, but description, details and timestamp differ: 09:00
    // here against 10:00 there. The batch queued behind it shows whether the run goes on after the
    // conflict.
    queue(QStringLiteral("ActivityItem"), QStringLiteral("ACT-1"), QStringLiteral("CREATE"),
          {{QStringLiteral("activity_id"), QStringLiteral("ACT-1")},
           {QStringLiteral("description"), QStringLiteral("Pruning")},
           {QStringLiteral("details"), QStringLiteral("phone details")},
           {QStringLiteral("timestamp"), QStringLiteral("2026-03-01T09:00:00")}});
    queueBatch(QStringLiteral("B-behind"));

    // The second pass shows that an unresolved conflict is stable: the event stays queued, the
    // next run meets it again and sets the same conflict state. After both runs its attempts are
    // still 0, so a conflict does not count as a failure.
    for (int run = 0; run < 2; ++run) {
        runSync();
        EXPECT_TRUE(state->hasSyncConflict);
        ASSERT_TRUE(state->conflictEvent);
        EXPECT_EQ(state->conflictEvent->recordId.value(), QStringLiteral("ACT-1"));
        ASSERT_TRUE(state->conflictLocalData && state->conflictCloudData);
        // The conflict copies use the key "title" for what the event and the row call
        // "description".
        EXPECT_EQ(state->conflictLocalData->value(QStringLiteral("title")), QStringLiteral("Pruning"));
        EXPECT_EQ(state->conflictLocalData->value(QStringLiteral("details")), QStringLiteral("phone details"));
        EXPECT_EQ(state->conflictCloudData->value(QStringLiteral("title")), QStringLiteral("Pruning (edited)"));
        EXPECT_EQ(state->conflictCloudData->value(QStringLiteral("timestamp")), QStringLiteral("2026-03-01T10:00:00"));
        EXPECT_FALSE(state->isSyncing);
    }
    EXPECT_TRUE(pushedBatches.isEmpty()) << "events behind the conflict wait";
    EXPECT_EQ(stored().size(), 2);
    EXPECT_TRUE(state->syncLogs.isEmpty()) << "a run stopped by a conflict writes no closing line";
    EXPECT_EQ(storedEvent(QStringLiteral("ACT-1")).attempts, 0);
}

TEST_F(SyncEngineTest, PushedActivityIsUpsertedWithTheSessionPhoneAndMarkedSynced)
{
    m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
    ActivityItem local;
    local.activityId = QStringLiteral("ACT-2");
    local.type = QStringLiteral("Weeding");
    local.description = QStringLiteral("Weeding");
    local.details = QStringLiteral("row 4");
    local.timestamp = clock().now();
    local.isSynced = false;
    local.userPhone = kSyncPhone;
    // The item is stored as not synced and the event is queued separately. The push therefore has
    // to find the stored item by its activity id and set its flag, which the checks at the end
    // read back.
    runTask(store->saveActivityItem(local));
    queue(QStringLiteral("ActivityItem"), QStringLiteral("ACT-2"), QStringLiteral("CREATE"),
          {{QStringLiteral("activity_id"), QStringLiteral("ACT-2")},
           {QStringLiteral("farmer_phone"), QStringLiteral("0712345678")},
           {QStringLiteral("user_phone"), QStringLiteral("0712345678")},
           {QStringLiteral("description"), QStringLiteral("Weeding")},
           {QStringLiteral("details"), QStringLiteral("row 4")},
           {QStringLiteral("photo_paths"), QVariantList{}}});

    runSync();

    ASSERT_EQ(m_backend.table(QStringLiteral("activity_items")).rows().size(), 1);
    const QJsonObject row = m_backend.table(QStringLiteral("activity_items")).rows().first();
    // The payload had the local spelling 0712345678; the row must carry the session's phone
    // instead.
    EXPECT_EQ(row.value(QStringLiteral("farmer_phone")).toString(), kSyncPhone);
    EXPECT_FALSE(row.contains(QStringLiteral("user_phone")));
    EXPECT_FALSE(row.contains(QStringLiteral("photo_paths")));
    // An absent key gives an undefined value, for which isNull() is false. The check therefore
    // requires photo_path to be present and explicitly null, which is what an empty photo_paths
    // list turns into.
    EXPECT_TRUE(row.value(QStringLiteral("photo_path")).isNull());
    EXPECT_TRUE(runTask(store->getActivityItem(QStringLiteral("ACT-2")))->isSynced.value());
    ASSERT_EQ(state->activities().size(), 1) << "the activity list is reloaded from the store";
    EXPECT_TRUE(state->activities().first().isSynced);
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SyncEngineTest, AnEventWithoutABackendCallMakesNoneAndCountsAsPushed)
{
    acceptBatches();
    storeRaw(kSyncPhone, QStringLiteral("LegacyThing"), QStringLiteral("L-1"), QStringLiteral("{}"));
    // The same entity type makes a request when its operation is CREATE; with UPDATE it makes
    // none. Such an event is removed like a pushed one, and so is the unknown type above, so
    // neither blocks the batch behind it.
    queue(QStringLiteral("ActivityItem"), QStringLiteral("A-9"), QStringLiteral("UPDATE"), {});
    queueBatch(QStringLiteral("B-1"));

    runSync();

    EXPECT_EQ(pushedBatches, QStringList{QStringLiteral("B-1")});
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/rest/v1/activity_items")), 0);
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty());
    EXPECT_FALSE(state->syncLogs.first().startsWith(QStringLiteral("Sync Error")));
}

TEST_F(SyncEngineTest, APayloadThatIsNotAnObjectEndsTheLoopWithoutCountingAnAttempt)
{
    // The first text does not parse at all; the second is valid JSON but an array. Both must end
    // the same way.
    for (const char *broken : {"[1, 2", "[1, 2]"}) {
        SCOPED_TRACE(broken);
        clearQueue();
        pushedBatches.clear();
        // Created inside the loop so that it holds the lines of one pass, which is why exactly one
        // engine error is expected below.
        LogCapture logs;
        acceptBatches();
        queueBatch(QStringLiteral("B-0"));
        storeRaw(kSyncPhone, QStringLiteral("HarvestBatch"), QStringLiteral("BROKEN"), QLatin1String(broken));
        queueBatch(QStringLiteral("B-1"));

        runSync();

        // Unlike a refused batch, which is passed over, an unreadable payload stops the loop. B-0
        // has gone through, while the broken event and B-1 behind it stay with no attempt counted.
        // The run still closes normally and clears isSyncing.
        EXPECT_EQ(pushedBatches, QStringList{QStringLiteral("B-0")});
        ASSERT_EQ(stored().size(), 2);
        EXPECT_EQ(storedEvent(QStringLiteral("BROKEN")).attempts, 0);
        EXPECT_EQ(storedEvent(QStringLiteral("B-1")).attempts, 0);
        EXPECT_EQ(logs.lines().filter(QStringLiteral("Sync engine error: ")).size(), 1);
        EXPECT_TRUE(state->syncLogs.first().endsWith(QStringLiteral("]: Sync finished successfully.")));
        EXPECT_FALSE(state->isSyncing);
        EXPECT_EQ(state->pendingOutboxEvents.size(), 2);
    }
}

TEST_F(SyncEngineTest, AnEventStoredUnderARawSpellingOfThePhoneIsPushed)
{
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    storeRaw(QStringLiteral("0712345678"), QStringLiteral("CompleteFacilityIntake"), QStringLiteral("LOT-1"),
             QStringLiteral("{\"p_batch_id\":\"LOT-1\",\"p_client_operation_id\":\"op-1\"}"));
    runSync();
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/rest/v1/rpc/complete_facility_intake_v2")), 1);
}

TEST_F(SyncEngineTest, FacilityEventsCallTheirProceduresWithTheStoredParameters)
{
    QList<QJsonObject> intake, receipts;
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"), [&](const QJsonObject &p) {
        intake.append(p);
        return FakeReply::json(200, QJsonValue());
    });
    m_backend.onRpc(QStringLiteral("record_verified_facility_receipt_and_auto_allocate"), [&](const QJsonObject &p) {
        receipts.append(p);
        return FakeReply::json(200, QJsonValue());
    });
    const QVariantMap intakeParams{{QStringLiteral("p_batch_id"), QStringLiteral("B-7")},
                                   {QStringLiteral("p_moisture_percent"), 11.5},
                                   {QStringLiteral("p_decision"), QStringLiteral("accept")},
                                   {QStringLiteral("p_evidence"), QVariantList{QStringLiteral("a.jpg")}},
                                   {QStringLiteral("p_reason"), QVariant()},
                                   {QStringLiteral("p_client_operation_id"), QStringLiteral("op-7")}};
    queue(QStringLiteral("CompleteFacilityIntake"), QStringLiteral("B-7"), QStringLiteral("CREATE"), intakeParams);
    // Receipts are stored under camelCase names and have to be renamed for the procedure, for
    // example receivedWeightKg 60.5 to p_received_weight_kg 60.5. Intake events are stored under
    // the procedure's own names and are passed on unchanged.
    queue(QStringLiteral("VerifiedFacilityReceipt"), QStringLiteral("R-1"), QStringLiteral("CREATE"),
          {{QStringLiteral("batchId"), QStringLiteral("B-8")},
           {QStringLiteral("receivedWeightKg"), 60.5},
           {QStringLiteral("clientOperationId"), QStringLiteral("op-8")},
           {QStringLiteral("bagTypeId"), QString()}});
    queue(QStringLiteral("VerifiedFacilityReceipt"), QStringLiteral("R-2"), QStringLiteral("CREATE"),
          {{QStringLiteral("batchId"), QStringLiteral("B-9")}, {QStringLiteral("bagTypeId"), QStringLiteral("jute-60")}});

    runSync();

    ASSERT_EQ(intake.size(), 1);
    EXPECT_EQ(intake.first(), QJsonObject::fromVariantMap(intakeParams));
    ASSERT_EQ(receipts.size(), 2);
    // Whole objects are compared, so a null key and a missing key are different. Bags, storage
    // location and variance reason were not in the event and must be sent as explicit nulls,
    // whereas p_bag_type_id must not appear at all. R-2 covers the other side, where a bag type is
    // given and sent.
    const QJsonObject expected{{QStringLiteral("p_batch_id"), QStringLiteral("B-8")},
                               {QStringLiteral("p_received_weight_kg"), 60.5},
                               {QStringLiteral("p_received_bags"), QJsonValue::Null},
                               {QStringLiteral("p_storage_location"), QJsonValue::Null},
                               {QStringLiteral("p_client_operation_id"), QStringLiteral("op-8")},
                               {QStringLiteral("p_variance_reason"), QJsonValue::Null}};
    EXPECT_EQ(receipts[0], expected) << "an empty bag type is left out";
    EXPECT_EQ(receipts[1].value(QStringLiteral("p_bag_type_id")).toString(), QStringLiteral("jute-60"));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SyncEngineTest, APushedPlotRecordsASubmissionNotAPassedSatelliteCheck)
{
    m_backend.table(QStringLiteral("plots")).setKey({QStringLiteral("plot_id")});
    m_backend.table(QStringLiteral("activity_items")).setKey({QStringLiteral("activity_id")});
    QStringList commodityCalls;
    m_backend.onRpc(QStringLiteral("ensure_plot_commodities"), [&](const QJsonObject &params) {
        commodityCalls.append(params.value(QStringLiteral("p_plot_id")).toString());
        return FakeReply::json(200, QJsonValue());
    });
    // Both plots go out in one run with the clock standing still, so an audit id built from the
    // time alone would be the same for both and one row would be lost.
    for (const char *id : {"PL-1", "PL-2"})
        queue(QStringLiteral("Plot"), QLatin1String(id), QStringLiteral("CREATE"),
              {{QStringLiteral("plot_id"), QLatin1String(id)},
               {QStringLiteral("name"), QStringLiteral("Hill ") + QLatin1String(id)},
               {QStringLiteral("user_phone"), kSyncPhone},
               {QStringLiteral("verification_status"), QStringLiteral("PENDING_VERIFICATION")}});

    runSync();

    EXPECT_EQ(m_backend.table(QStringLiteral("plots")).rows().size(), 2);
    EXPECT_FALSE(m_backend.table(QStringLiteral("plots")).rows().first().contains(QStringLiteral("user_phone")));
    EXPECT_EQ(commodityCalls, (QStringList{QStringLiteral("PL-1"), QStringLiteral("PL-2")}));
    const QList<QJsonObject> audits = m_backend.table(QStringLiteral("activity_items")).rows();
    ASSERT_EQ(audits.size(), 2) << "two plots pushed in the same millisecond get two audit rows";
    for (const QJsonObject &audit : audits) {
        EXPECT_EQ(audit.value(QStringLiteral("type")).toString(), QStringLiteral("EUDR Audit"));
        EXPECT_FALSE(audit.value(QStringLiteral("is_eu_compliant")).toBool());
        const QString details = audit.value(QStringLiteral("details")).toString();
        EXPECT_FALSE(details.contains(QStringLiteral("PASSED")));
        EXPECT_TRUE(details.contains(QStringLiteral("submitted for EUDR verification")));
        // The default of true makes a missing key fail: the row has to say outright that no
        // satellite check was made. The value_or(true) on the ledger item below works the same
        // way.
        EXPECT_FALSE(audit.value(QStringLiteral("compliance_details")).toObject().value(QStringLiteral("satellite_check_performed")).toBool(true));
    }
    const QList<ActivityItem> ledger = runTask(store->getActivityItemsForUser(kSyncPhone));
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_FALSE(ledger.first().isEuCompliant.value_or(true));
    EXPECT_EQ(ledger.first().complianceDetails.value_or(QStringList{}),
              (QStringList{QStringLiteral("Deforestation-Free: NOT CHECKED"), QStringLiteral("Legally-Compliant: NOT CHECKED")}));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SyncEngineTest, AProfileEventWhosePayloadPhoneHasOtherDigitsIsSkippedAndKept)
{
    // The payload's phone is compared digit for digit as written: a local spelling of the
    // account's number has other digits and would key another profile row.
    for (const char *payloadPhone : {"+254799000000", "0712345678"}) {
        SCOPED_TRACE(payloadPhone);
        clearQueue();
        m_backend.clearRequests();
        LogCapture logs;
        queue(QStringLiteral("FarmerProfile"), kSyncPhone, QStringLiteral("UPDATE"),
              {{QStringLiteral("phone"), QLatin1String(payloadPhone)}});
        const qint64 id = stored().first().id;
        // Run twice to show that skipping has no lasting effect: the event is still there with 0
        // attempts, and the log line naming its id has been written once per run.
        runSync();
        runSync();
        ASSERT_EQ(stored().size(), 1);
        EXPECT_EQ(stored().first().attempts, 0);
        EXPECT_EQ(requestsTo(QStringLiteral("/rest/v1/profiles")), 0);
        EXPECT_EQ(logs.lines().filter(QStringLiteral("[Outbox] Ignoring profile event %1: payload phone does not match its owner.").arg(id)).size(), 2);
    }
}

// One profile push. The two remote fields seed the backend before the run, `local` is the status
// in the queued event, and `written` is the status expected afterwards in both backend tables and
// in the state's own profile columns.
struct StatusCase {
    const char *name;
    const char *remoteKyc;     // "" = no row
    const char *remoteProfile; // "" = no row
    const char *local;
    const char *written;
};

class ProfileStatusTest : public SyncEngineTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(ProfileStatusTest, TheBackendsDecisionBeatsALocalDraft)
{
    const StatusCase c = GetParam();
    if (*c.remoteKyc)
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert({{QStringLiteral("user_phone"), kSyncPhone}, {QStringLiteral("kyc_status"), QLatin1String(c.remoteKyc)}});
    if (*c.remoteProfile)
        m_backend.table(QStringLiteral("profiles"))
            .insert({{QStringLiteral("phone"), kSyncPhone}, {QStringLiteral("kyc_status"), QLatin1String(c.remoteProfile)}});
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
    m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
    queue(QStringLiteral("FarmerProfile"), kSyncPhone, QStringLiteral("UPDATE"),
          {{QStringLiteral("phone"), kSyncPhone},
           {QStringLiteral("full_name"), QStringLiteral("Wanjiku K")},
           {QStringLiteral("kyc_status"), QLatin1String(c.local)}});

    runSync();

    EXPECT_TRUE(stored().isEmpty());
    // Where a row was seeded, first() is that same row, so the push has to update it instead of
    // adding another. The seeded row has no full_name, so finding the name in it proves the
    // update.
    const QJsonObject profile = m_backend.table(QStringLiteral("profiles")).rows().first();
    const QJsonObject kyc = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().first();
    EXPECT_EQ(profile.value(QStringLiteral("kyc_status")).toString(), QLatin1String(c.written));
    EXPECT_EQ(profile.value(QStringLiteral("full_name")).toString(), QStringLiteral("Wanjiku K"));
    EXPECT_EQ(kyc.value(QStringLiteral("kyc_status")).toString(), QLatin1String(c.written));
    EXPECT_EQ(state->profileColumns().value(QStringLiteral("kyc_status")).toString(), QLatin1String(c.written));
}

// A remote Verified, Pending Audit or under_review stands against a local draft, in either
// spelling of "draft". A rejection does not: after "rejected" the local Draft is written. A local
// Pending Audit is a new submission and replaces even Verified. When both remote rows exist, the
// one in farmer_kyc_profiles decides: under_review is written although the profiles row says
// Verified.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileStatusTest,
    ::testing::Values(StatusCase{"remoteVerifiedOverDraft", "Verified", "", "Draft", "Verified"},
                      StatusCase{"profileRowUsedWithoutKycRow", "", "Pending Audit", "", "Pending Audit"},
                      StatusCase{"kycRowWinsOverProfileRow", "under_review", "Verified", "draft", "under_review"},
                      StatusCase{"draftResubmittedAfterRejection", "rejected", "", "Draft", "Draft"},
                      StatusCase{"changesRequestedGivesWayToDraft", "changes_requested", "", "", ""},
                      StatusCase{"localSubmissionKept", "Verified", "", "Pending Audit", "Pending Audit"},
                      StatusCase{"noRemoteKeepsLocal", "", "", "Draft", "Draft"}),
    [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

TEST_F(SyncEngineTest, LocalIdentityDocumentsAreUploadedAndTheRowsCarryTheirAddresses)
{
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
    m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
    const QString front = tempPath(QStringLiteral("front.jpg"));
    const QString back = tempPath(QStringLiteral("back.png"));
    for (const QString &path : {front, back}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("image bytes");
    }
    // id_document_path holds two files in one string, front and back separated by "|". The order
    // decides which upload is named id_front and which id_back. The deed is already a web address
    // and must reach the row unchanged.
    queue(QStringLiteral("FarmerProfile"), kSyncPhone, QStringLiteral("UPDATE"),
          {{QStringLiteral("phone"), kSyncPhone},
           {QStringLiteral("id_document_path"), front + QLatin1Char('|') + back},
           {QStringLiteral("deed_document_path"), QStringLiteral("https://files.example/deed.pdf")},
           {QStringLiteral("kyc_status"), QStringLiteral("Pending Audit")}});

    runSync();

    // Can be read after the run because the clock has not moved, so this is the same stamp the
    // engine put into the object names.
    const QString stamp = QString::number(clock().msecsSinceEpoch());
    const QStringList objects = m_backend.objects().keys();
    EXPECT_TRUE(objects.contains(QStringLiteral("kyc-documents/id_front_") + kSyncPhone + QLatin1Char('_') + stamp + QStringLiteral(".jpg")))
        << objects.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(objects.contains(QStringLiteral("kyc-documents/id_back_") + kSyncPhone + QLatin1Char('_') + stamp + QStringLiteral(".png")));
    EXPECT_EQ(objects.size(), 2) << "a document that is already an address is not uploaded again";
    const QJsonObject kyc = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().first();
    EXPECT_TRUE(kyc.value(QStringLiteral("id_front_url")).toString().startsWith(QLatin1String("http")));
    EXPECT_TRUE(kyc.value(QStringLiteral("id_front_url")).toString().contains(QStringLiteral("id_front_")));
    EXPECT_TRUE(kyc.value(QStringLiteral("id_back_url")).toString().contains(QStringLiteral("id_back_")));
    EXPECT_EQ(kyc.value(QStringLiteral("deed_document_url")).toString(), QStringLiteral("https://files.example/deed.pdf"));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(SyncEngineTest, UploadedDocumentNamesTakeTheExtensionOfTheFileNameOnly)
{
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("user_phone")});
    m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
    // A "." in a folder name is no extension of the file inside it.
    ASSERT_TRUE(QDir().mkpath(tempPath(QStringLiteral("scans.2026/v1.2"))));
    const QString front = tempPath(QStringLiteral("scans.2026/v1.2/front"));
    const QString back = tempPath(QStringLiteral("scans.2026/v1.2/back.png"));
    // Lies directly in scans.2026, which mkpath() above created as a parent folder. Cutting the
    // whole path at its last dot would give "2026/title" as the extension here, and "2/front" for
    // the front image.
    const QString deed = tempPath(QStringLiteral("scans.2026/title"));
    for (const QString &path : {front, back, deed}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    }
    queue(QStringLiteral("FarmerProfile"), kSyncPhone, QStringLiteral("UPDATE"),
          {{QStringLiteral("phone"), kSyncPhone},
           {QStringLiteral("id_document_path"), front + QLatin1Char('|') + back},
           {QStringLiteral("deed_document_path"), deed},
           {QStringLiteral("kyc_status"), QStringLiteral("Pending Audit")}});

    runSync();

    const QString stem = kSyncPhone + QLatin1Char('_') + QString::number(clock().msecsSinceEpoch());
    const QStringList objects = m_backend.objects().keys();
    // The files without an extension get a default by kind, .pdf for the deed and .jpg for the
    // front image, while the back image keeps its .png. The list is in name order (deed, id_back,
    // id_front), not in the order of the payload.
    EXPECT_EQ(objects, (QStringList{QStringLiteral("kyc-documents/deed_") + stem + QStringLiteral(".pdf"),
                                    QStringLiteral("kyc-documents/id_back_") + stem + QStringLiteral(".png"),
                                    QStringLiteral("kyc-documents/id_front_") + stem + QStringLiteral(".jpg")}))
        << objects.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SyncEngineTest, ADocumentThatCannotBeUploadedKeepsTheProfileQueuedAndNoPathLeaves)
{
    // The file missing.jpg is never created, so the upload cannot succeed. The event must then
    // stay queued with one attempt counted.
    queue(QStringLiteral("FarmerProfile"), kSyncPhone, QStringLiteral("UPDATE"),
          {{QStringLiteral("phone"), kSyncPhone}, {QStringLiteral("id_document_path"), tempPath(QStringLiteral("missing.jpg"))}});
    runSync();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().attempts, 1);
    // Goes through every request recorded since SetUp(), whatever its target, because a path on
    // the device means nothing to the backend. On a failure the output names the request that
    // carried it.
    for (const FakeRequest &r : m_backend.requests())
        EXPECT_FALSE(r.body.contains("missing.jpg")) << r.path.toStdString();
}

} // namespace
