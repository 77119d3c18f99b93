// The intake operations against the fake backend: evidence upload, offline completion and
// its replay, the day's figures and the outbox fallback of the reception summary.
#include "intake_fixture.h"
#include "services/app_state.h"

#include "support/log_capture.h"

#include "services/intake/intake_params.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>
#include <QtTest/QTest>

#include <ctime>

namespace {

// Baseline request shared by the tests: gross 100 minus tare 5 gives the 95 kg net that later
// assertions expect, carried in 2 bags. The batch id is padded with spaces on purpose; the checks
// for a plain "B-1" further down hold only if completion trims it.
CompleteIntakeRequest opsIntakeRequest()
{
    CompleteIntakeRequest r;
    r.intakeGrade = QStringLiteral("Standard");
    r.bagType.id = QStringLiteral("BAG-50");
    r.bagType.standardWeightKg = 50;
    r.batchId = QStringLiteral(" B-1 ");
    r.clientOperationId = QStringLiteral("receipt-B-1-95.000-2-S-2");
    r.decisionCode = QStringLiteral("accept");
    r.grossWeightKg = 100;
    r.tareWeightKg = 5;
    r.moisturePercent = 12;
    r.foreignMatterPercent = 1;
    r.receivedBags = 2;
    r.storageLocation = QStringLiteral("S-2");
    return r;
}

// Runs `body` with the process's local time zone set to `zone`.
template <typename Body>
void opsWithTimeZone(const char *zone, Body body)
{
    // The old value is read before the overwrite, and whether it was set at all is kept apart from
    // its content, because qgetenv returns an empty array for an unset variable as well as for an
    // empty one.
    const QByteArray previous = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    // The C library caches the zone, so it has to be told to read TZ again after each change, both
    // here and after the restore below.
    tzset();
    body();
    if (had)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace

using IntakeOperationsTest = IntakeFixture;

// Runs the same upload twice, first with the registration refused and then with it accepted. The
// refused run must end with storage as empty as it began, and the accepted run must leave exactly
// one object, stored under the path that is both returned and registered.
TEST_F(IntakeOperationsTest, AFailedEvidenceRegistrationLeavesNoObjectBehind)
{
    m_backend.onRpc(QStringLiteral("get_current_facility_evidence_context"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fac-7")); });
    m_backend.onRpc(QStringLiteral("register_trace_evidence"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"message", "evidence registration refused"}});
    });
    const QString photo = writeFile(QStringLiteral("bag photo (1).png"), kIntakePngBytes);

    EXPECT_ANY_THROW(runTask(state->uploadTraceEvidence(photo, QStringLiteral("image/png"), QStringLiteral("B-1"),
                                                        QStringLiteral("inspection"))));
    // The storage request shows that the upload was attempted before registration failed. Without
    // this check, the empty object list below would also pass if the upload had never started.
    EXPECT_FALSE(m_backend.requestsTo(QStringLiteral("/storage/v1/object/trace-evidence/")).isEmpty());
    EXPECT_TRUE(m_backend.objects().isEmpty());

    m_backend.onRpc(QStringLiteral("register_trace_evidence"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    const QString path = runTask(state->uploadTraceEvidence(photo, QStringLiteral("image/png"), QStringLiteral("B-1"),
                                                            QStringLiteral("inspection")));
    // The path is built from the facility id answered by the context call, then the object type,
    // then the batch id.
    EXPECT_TRUE(path.startsWith(QStringLiteral("fac-7/inspection/B-1/"))) << path.toStdString();
    // Characters unsuited to a path each become an underscore: in "bag photo (1).png" the space
    // and the opening bracket give the double underscore before the 1, and the closing bracket
    // gives the one after it.
    EXPECT_TRUE(path.endsWith(QStringLiteral("-bag_photo__1_.png"))) << path.toStdString();
    ASSERT_EQ(m_backend.objects().size(), 1);
    EXPECT_EQ(m_backend.objects().firstKey(), QStringLiteral("trace-evidence/") + path);
    EXPECT_EQ(m_backend.objects().first(), kIntakePngBytes);
    const QList<QJsonObject> registered = rpcCalls(QStringLiteral("register_trace_evidence"));
    // Two calls are expected because the refused registration was recorded too; the last one
    // belongs to the successful upload.
    ASSERT_EQ(registered.size(), 2);
    EXPECT_EQ(registered.last().value("p_storage_path").toString(), path);
    EXPECT_EQ(registered.last().value("p_mime_type").toString(), QStringLiteral("image/png"));
    EXPECT_EQ(registered.last().value("p_object_type").toString(), QStringLiteral("inspection"));
}

// Follows one intake through its whole offline life: queued in the outbox, shown in the reception
// figures while still unsent, then pushed to the server and removed from the queue.
TEST_F(IntakeOperationsTest, OfflineCompletionQueuesOneEventThatTheSyncPushes)
{
    state->isOnline = false;
    const QVariantMap result = runTask(state->completeFacilityIntake(opsIntakeRequest()));
    EXPECT_EQ(result.value(QStringLiteral("offline")), QVariant(true));
    EXPECT_EQ(result.value(QStringLiteral("decision")).toString(), QStringLiteral("accept"));
    EXPECT_EQ(result.value(QStringLiteral("batch_status")).toString(), QStringLiteral("pending_sync"));
    // An offline completion must not even try the server, so the result above is produced locally
    // and marked as pending.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/complete_facility_intake_v2")).isEmpty());

    const QList<OutboxEvent> events = storedEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().tableName.value(), QStringLiteral("CompleteFacilityIntake"));
    EXPECT_EQ(events.first().recordId.value(), QStringLiteral("B-1"));
    EXPECT_EQ(events.first().action.value(), QStringLiteral("CREATE"));
    EXPECT_EQ(events.first().attempts, 0);
    // The queued event stores the RPC arguments as JSON text. The object parsed here is kept for
    // the comparison after the sync.
    const QJsonObject payload = QJsonDocument::fromJson(events.first().serializedData.value().toUtf8()).object();
    // The exact key count makes an argument added to or dropped from the queued call fail here,
    // even though only some of them are checked by value.
    EXPECT_EQ(payload.size(), 13);
    EXPECT_EQ(payload.value("p_batch_id").toString(), QStringLiteral("B-1"));
    EXPECT_EQ(payload.value("p_received_bags").toInt(), 2);
    EXPECT_EQ(payload.value("p_bag_type_id").toString(), QStringLiteral("BAG-50"));
    EXPECT_EQ(state->pendingOutboxEvents.size(), 1);

    // Offline, the workstation lists and counts the queued intake as a pending delivery.
    const QList<QVariantMap> recent = runTask(state->loadRecentFacilityReceipts());
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent.first().value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-1"));
    // The net weight is derived from the queued request: 100 gross minus 5 tare.
    EXPECT_DOUBLE_EQ(recent.first().value(QStringLiteral("received_weight_kg")).toDouble(), 95.0);
    EXPECT_EQ(recent.first().value(QStringLiteral("received_bags")).toInt(), 2);
    EXPECT_EQ(recent.first().value(QStringLiteral("storage_location")).toString(), QStringLiteral("S-2"));
    EXPECT_EQ(recent.first().value(QStringLiteral("pending_sync")), QVariant(true));
    EXPECT_EQ(state->recentFacilityReceiptTotal, 1);
    EXPECT_EQ(runTask(state->loadTodayAggregatorDeliveryCount()), 1);
    EXPECT_DOUBLE_EQ(state->todayNetWeightKg, 95.0);
    EXPECT_EQ(state->todayBagCount, 2);

    // Back online, the landed sync replays it unchanged and drops it from the outbox.
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"batch_id", "B-1"}}); });
    state->isOnline = true;
    signInToBackend();
    // The sync is started but not awaited yet, so that the fake clock can be moved on by a second
    // between its start and the wait for its end.
    QCoro::Task<> run = state->syncPendingActivities();
    clock().advance(std::chrono::seconds(1));
    runTask(std::move(run));
    const QList<QJsonObject> pushed = rpcCalls(QStringLiteral("complete_facility_intake_v2"));
    ASSERT_EQ(pushed.size(), 1);
    // Comparing whole objects proves that nothing was added, lost or recomputed between queueing
    // and replay.
    EXPECT_EQ(pushed.first(), payload);
    EXPECT_TRUE(storedEvents().isEmpty());
}

// A refusal by the server is not the same as being offline: the error goes to the caller, the RPC
// is tried once, and no event is stored that a later sync would send again.
TEST_F(IntakeOperationsTest, AFailedOnlineCompletionQueuesNothing)
{
    m_backend.onRpc(QStringLiteral("complete_facility_intake_v2"),
                    [](const QJsonObject &) { return FakeReply::json(400, QJsonObject{{"message", "batch not sealed"}}); });
    EXPECT_ANY_THROW(runTask(state->completeFacilityIntake(opsIntakeRequest())));
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_facility_intake_v2")).size(), 1);
    EXPECT_TRUE(storedEvents().isEmpty());
}

// A failed policy read is logged with its type and text; the line under the stack label
// repeats the failure, and the error reaches the caller unchanged.
TEST_F(IntakeOperationsTest, AFailedCoffeePolicyReadIsLoggedUnderItsStackLabel)
{
    // Refusing the facility lookup is enough to make the policy read fail, and its message is the
    // text searched for in the log.
    m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                    [](const QJsonObject &) { return FakeReply::json(400, QJsonObject{{"message", "policy store down"}}); });
    LogCapture log;
    EXPECT_ANY_THROW(runTask(state->loadActiveCoffeeFormPolicy(QStringLiteral(" dry_parchment "))));
    const qsizetype at = log.lines().indexOf(QStringLiteral("[COFFEE FORM POLICY] Query stack trace"));
    // indexOf gives -1 when no line equals the label, and 0 would leave no line before it.
    // Requiring at least 1 covers both cases before at - 1 is used as an index.
    ASSERT_GE(at, 1) << log.text().toStdString();
    EXPECT_TRUE(log.lines().at(at - 1).startsWith(
        QStringLiteral("[COFFEE FORM POLICY] Supabase query failed for productForm=dry_parchment; errorType=")))
        << log.lines().at(at - 1).toStdString();
    ASSERT_GT(log.lines().size(), at + 1);
    EXPECT_TRUE(log.lines().at(at + 1).contains(QStringLiteral("policy store down"))) << log.lines().at(at + 1).toStdString();
    // Ties the two lines together: whatever text follows the label must also be the tail of the
    // summary line before it, after "; error=".
    EXPECT_TRUE(log.lines().at(at - 1).endsWith(QStringLiteral("; error=") + log.lines().at(at + 1)));
}

TEST_F(IntakeOperationsTest, TheDayRunsFromLocalMidnightForTwentyFourHours)
{
    // The checks run inside a lambda, so a failing ASSERT returns only from the lambda and the
    // time zone is still restored afterwards.
    opsWithTimeZone("Africa/Nairobi", [this] {
        // 01:30 in Nairobi (UTC+3) is still the previous day in UTC.
        clock().setNow(QDateTime(QDate(2026, 12, 14), QTime(22, 30), Qt::UTC));
        // Received at 21:10 UTC, which is 00:10 on 15 December in Nairobi, ten minutes into the
        // local day.
        addRow(QStringLiteral("facility_receipts"), QJsonObject{{"receipt_id", "R-1"},
                                                                {"facility_id", kIntakeFacility},
                                                                {"received_weight_kg", 60.5},
                                                                {"received_bags", 2},
                                                                {"received_at", "2026-12-14T21:10:00.000Z"}});
        EXPECT_EQ(runTask(state->loadTodayAggregatorDeliveryCount()), 1);
        EXPECT_DOUBLE_EQ(state->todayNetWeightKg, 60.5);
        EXPECT_EQ(state->todayBagCount, 2);
        const auto read = reads(QStringLiteral("facility_receipts"));
        ASSERT_FALSE(read.isEmpty());
        QStringList bounds;
        // The received_at parameter occurs twice in one query, as lower and upper bound, so all
        // pairs are scanned instead of looking up a single value.
        for (const auto &p : read.last())
            if (p.first == QLatin1String("received_at"))
                bounds << p.second;
        // Sorting makes the check independent of the order in which the bounds were sent; "gte"
        // sorts before "lt".
        bounds.sort();
        // Local midnight on 15 December is 21:00 UTC on the 14th. The lower bound is inclusive and
        // the upper one exclusive, so a receipt at exactly midnight belongs to one day only. These
        // bounds are the real proof, since a UTC day would have contained the receipt as well.
        EXPECT_EQ(bounds, (QStringList{QStringLiteral("gte.2026-12-14T21:00:00.000Z"),
                                       QStringLiteral("lt.2026-12-15T21:00:00.000Z")}));
        EXPECT_EQ(param(read.last(), QStringLiteral("facility_id")), QStringLiteral("eq.") + kIntakeFacility);
    });
}

// Covers a state that is online but cannot read the receipts table: the list and the day's figures
// must then come from the queued intakes.
TEST_F(IntakeOperationsTest, UnreadableReceiptsFallBackToTheOutbox)
{
    // Queued while offline at 09:00; the receipts table then refuses the read.
    clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    state->isOnline = false;
    runTask(state->completeFacilityIntake(opsIntakeRequest()));
    CompleteIntakeRequest other = opsIntakeRequest();
    // The second intake differs in batch, weights and bags but keeps the same clientOperationId;
    // both must still appear as separate entries.
    other.batchId = QStringLiteral("B-2");
    other.grossWeightKg = 61;
    other.tareWeightKg = 1;
    other.receivedBags = 1;
    // The five minutes give the two events distinct times, which the order check below depends on.
    clock().advance(std::chrono::minutes(5));
    runTask(state->completeFacilityIntake(other));

    state->isOnline = true;
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "relation unavailable"}}),
                       QStringLiteral("/rest/v1/facility_receipts"), 10);
    const QList<QVariantMap> recent = runTask(state->loadRecentFacilityReceipts());
    ASSERT_EQ(recent.size(), 2);
    // The newest intake comes first: B-2 was queued at 09:05, B-1 at 09:00.
    EXPECT_EQ(recent.at(0).value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-2"));
    EXPECT_EQ(recent.at(1).value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-1"));
    EXPECT_EQ(runTask(state->loadTodayAggregatorDeliveryCount()), 2);
    // Sum of both net weights: 100 - 5 = 95 and 61 - 1 = 60, together 155. The bags add up as 2 +
    // 1.
    EXPECT_DOUBLE_EQ(state->todayNetWeightKg, 155.0);
    EXPECT_EQ(state->todayBagCount, 3);

    // The next day the queued intakes are still listed but no longer counted as today's.
    clock().advance(std::chrono::hours(24));
    m_backend.clearFaults();
    state->isOnline = false;
    EXPECT_EQ(runTask(state->loadTodayAggregatorDeliveryCount()), 0);
    EXPECT_EQ(runTask(state->loadRecentFacilityReceipts()).size(), 2);
}

// The reads of the reception summary overlap (the workstation's, a restore's, an intake's):
// the earlier read answers last, from before a delivery landed. What the state keeps is
// what the later read found; the earlier read still gives its own answer to its caller.
TEST_F(IntakeOperationsTest, AnEarlierSummaryReadAnsweringLastLeavesTheLaterOnesFigures)
{
    signInToBackend();
    state->isOnline = true;
    clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    const QString receipts = QStringLiteral("/rest/v1/facility_receipts");
    // A successful but empty answer held back for 1.5 seconds, standing for a read that saw the
    // table before the delivery was there.
    const auto slowEmptyReply = [] {
        FakeReply reply = FakeReply::json(200, QJsonArray());
        reply.delayMs = 1500;
        return reply;
    };
    // Runs the event loop until more than `seen` receipt requests have arrived, and gives false
    // after ten seconds.
    const auto waitForReceiptsRead = [&](qsizetype seen) {
        return QTest::qWaitFor([&] { return m_backend.requestsTo(receipts).size() > seen; }, 10000);
    };

    // Despite its name, failNext is used here to plant a canned 200 reply for the next receipts
    // request.
    m_backend.failNext(slowEmptyReply(), receipts);
    QCoro::Task<int> earlierTotals = state->loadTodayAggregatorDeliveryCount();
    // The earlier read must have reached the backend before the later one starts; otherwise the
    // later read could take the slow reply and the two roles would be swapped.
    ASSERT_TRUE(waitForReceiptsRead(0));
    addRow(QStringLiteral("facility_receipts"), QJsonObject{{"receipt_id", "R-9"},
                                                            {"batch_id", "B-9"},
                                                            {"facility_id", kIntakeFacility},
                                                            {"received_weight_kg", 42.5},
                                                            {"received_bags", 3},
                                                            {"received_at", clock().now().addSecs(-600).toUTC().toString(Qt::ISODateWithMs)}});
    EXPECT_EQ(runTask(state->loadTodayAggregatorDeliveryCount()), 1);
    // Only now is the slow read awaited. Its caller gets the 0 it found, while the checks below
    // require the state to keep the later result.
    EXPECT_EQ(runTask(std::move(earlierTotals)), 0);
    EXPECT_EQ(state->todayDeliveryCount, 1);
    EXPECT_DOUBLE_EQ(state->todayNetWeightKg, 42.5);
    EXPECT_EQ(state->todayBagCount, 3);

    // Requests from the first half are already recorded, so the wait needs the current count as
    // its baseline; with 0 it would return at once.
    const qsizetype seen = m_backend.requestsTo(receipts).size();
    m_backend.failNext(slowEmptyReply(), receipts);
    QCoro::Task<QList<QVariantMap>> earlierList = state->loadRecentFacilityReceipts(false);
    ASSERT_TRUE(waitForReceiptsRead(seen));
    EXPECT_EQ(runTask(state->loadRecentFacilityReceipts(false)).size(), 1);
    EXPECT_TRUE(runTask(std::move(earlierList)).isEmpty());
    // Reads the list the state has kept, without a new load, so it shows which of the two answers
    // won.
    ASSERT_EQ(state->recentFacilityReceipts().size(), 1);
    EXPECT_EQ(state->recentFacilityReceipts().first().value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-9"));
}

TEST_F(IntakeOperationsTest, ARestoreRefreshesTheReceptionSummaryOfAnAggregator)
{
    // A state with the sync hooks the application installs (the fixture clears them).
    std::unique_ptr<AppState> restored = AppState::createDetached();
    // The second state works on the fixture's store, preferences and secure storage, so those must
    // outlive it.
    restored->localStore = store.get();
    restored->preferences = state->preferences;
    restored->secureStorage = state->secureStorage;
    restored->isOnline = true;
    restored->isAuthenticated = true;
    restored->sessionPhone = kIntakePhone;
    restored->currentRole = UserRole::aggregator;
    restored->enrollmentsByRole = state->enrollmentsByRole;
    signInToBackend();
    clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    addRow(QStringLiteral("facility_receipts"), QJsonObject{{"receipt_id", "R-9"},
                                                            {"batch_id", "B-9"},
                                                            {"facility_id", kIntakeFacility},
                                                            {"received_weight_kg", 42.5},
                                                            {"received_bags", 3},
                                                            {"received_at", clock().now().addSecs(-600).toUTC().toString(Qt::ISODateWithMs)}});
    // Starting from zero matters: the test never calls a load method itself, so the figures found
    // afterwards can only come from the restore.
    ASSERT_EQ(restored->todayDeliveryCount, 0);

    runTask(restored->restoreUserDataFromCloud(kIntakePhone));

    // Checked as soon as the restore task ends, so the summary must be refreshed by then and not
    // at some later time.
    EXPECT_EQ(restored->todayDeliveryCount, 1);
    EXPECT_DOUBLE_EQ(restored->todayNetWeightKg, 42.5);
    EXPECT_EQ(restored->todayBagCount, 3);
    const QList<QVariantMap> recent = restored->recentFacilityReceipts();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(recent.first().value(QStringLiteral("batch_id")).toString(), QStringLiteral("B-9"));
    EXPECT_EQ(restored->recentFacilityReceiptTotal, 1);
    restored.reset();
}
