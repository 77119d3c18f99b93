/*
 * Runs the app state's dispatch calls against a fake backend and checks both what they send and
 * what they do with the reply. A test installs a handler under an RPC name, drives the returned
 * task to its end with runTask, then reads the recorded requests back. Reads of the profiles table
 * serve as proof that an account restore followed, and captured log text shows what a failure
 * writes. Connection, role and enrollments are changed directly on the state between calls, so the
 * order of the steps within a test matters.
 */
#include "dispatch_fixture.h"
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "support/alert_invalidations.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

namespace {

class DispatchOperationsTest : public DispatchFixture
{
protected:
    // A request with batch lines only: no lot lines, variance reason or return hub are set, which
    // the first test relies on. The driver's name and phone are padded with blanks so that
    // trimming shows in what is sent.
    MixedDispatchRequest mixed()
    {
        MixedDispatchRequest r;
        r.batchLines = {{{QStringLiteral("batch_id"), QStringLiteral("BATCH-1")},
                         {QStringLiteral("loaded_weight_kg"), 60.0},
                         {QStringLiteral("loaded_bags"), 1}}};
        r.destinationFacilityId = QStringLiteral("FAC-MILL");
        r.driverName = QStringLiteral(" Peter Mwangi ");
        r.driverPhone = QStringLiteral(" 0712345678 ");
        r.sealNumber = QStringLiteral("SEAL-1");
        r.truckNumber = QStringLiteral("KDA 123A");
        return r;
    }
    // Infers the restore from recorded requests to the profiles table. It cannot tell which call
    // led to the read, so a test that expects none must check after its last dispatch call.
    bool restoreRan() const { return !m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")).isEmpty(); }
};

} // namespace

TEST_F(DispatchOperationsTest, MixedDispatchSendsItsMapThenRestoresTheAccount)
{
    // The reply is an array holding one row, and the created record is read from that row.
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "D-1"}, {"waybill_number", "WB-1"}}});
    });
    const DispatchRecord created = runTask(state->createConfirmedMixedDispatch(mixed()));
    EXPECT_EQ(created.value(QStringLiteral("waybill_number")).toString(), QStringLiteral("WB-1"));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch"));
    // A fatal check, because the lines below index the first call.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_driver_name").toString(), QStringLiteral("Peter Mwangi"));
    // An absent key would read as undefined, for which isNull() is false, so this proves that an
    // explicit null was sent. The lot lines below are the opposite case: with none in the request
    // the key itself is missing.
    EXPECT_TRUE(calls[0].value("p_variance_reason").isNull());
    EXPECT_FALSE(calls[0].contains("p_aggregate_lot_lines"));
    EXPECT_TRUE(restoreRan());
}

TEST_F(DispatchOperationsTest, MixedDispatchFailureLogsOneBlockWithoutTheDriver)
{
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Batch already dispatched"},
                                                {"details", QJsonValue()}, {"hint", "Reload the cargo"}});
    });
    // Must exist before the call so that the lines written during the failure land in it.
    LogCapture log;
    EXPECT_THROW(runTask(state->createConfirmedMixedDispatch(mixed())), PostgrestException);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("[AppState.createConfirmedMixedDispatch] RPC ERROR:")));
    EXPECT_TRUE(text.contains(QStringLiteral("    • Message: Batch already dispatched")));
    EXPECT_TRUE(text.contains(QStringLiteral("    • Hint:    Reload the cargo")));
    // The truck registration stays in the log while the driver's name and phone must not appear.
    // Searching for the trimmed forms also finds the padded ones, since those contain them.
    EXPECT_TRUE(text.contains(QStringLiteral("KDA 123A")));
    EXPECT_FALSE(text.contains(QStringLiteral("Peter Mwangi")));
    EXPECT_FALSE(text.contains(QStringLiteral("0712345678")));
}

TEST_F(DispatchOperationsTest, AnInvalidReplyFailsWithTheOperationsMessage)
{
    // Status 200 with an empty array is a success at HTTP level but holds no row, so the operation
    // itself has to refuse it, with a StateError and not a PostgrestException.
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    try {
        runTask(state->createConfirmedMixedDispatch(mixed()));
        // Reached only if the call returns normally. An exception of another type passes the catch
        // below and fails the test as well.
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The mixed dispatch service returned an invalid response."));
    }
}

TEST_F(DispatchOperationsTest, GuardsRefuseBeforeAnythingIsSentOrLogged)
{
    state->isOnline = false;
    LogCapture log;
    try {
        runTask(state->createConfirmedMixedDispatch(mixed()));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Mixed batch and lot dispatch requires a verified, online collection-hub operator."));
    }
    try {
        // The request is empty, with no lines and no destination, yet the refusal names the
        // connection: the guard answers before the content of the request matters.
        runTask(state->createProcessedGradeDispatch(GradeDispatchRequest()));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Grade-output dispatch requires an online connection."));
    }
    // Back online but without enrollments, so the only thing changed against the fixture's state
    // is the operator's standing, and the refusal switches to the one about a verified operator.
    state->isOnline = true;
    state->enrollmentsByRole.clear();
    try {
        runTask(state->createProcessedGradeDispatch(GradeDispatchRequest()));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Grade-output dispatch requires a verified facility operator with an active workspace."));
    }
    // The common start of both RPC names stands for the mixed and the grade dispatch together.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/create_")).isEmpty());
    // A guard's refusal reaches the caller as an exception only; the error block is kept for calls
    // that reached the backend.
    EXPECT_FALSE(log.text().contains(QStringLiteral("RPC ERROR")));
}

TEST_F(DispatchOperationsTest, GradeDispatchRefreshesCountersAndAlertsOnlyAfterSuccess)
{
    // The counters refresh waiting for its debounce (one timer, restarted by each request
    // for a refresh), and the role-alert invalidations.
    const auto counters = [this] { return state->processingHubCountsTimer && state->processingHubCountsTimer->isActive() ? 1 : 0; };
    // Watching starts before the failing call so that an invalidation sent by mistake on failure
    // would be counted.
    AlertInvalidations alerts;
    alerts.watch(*state);
    // Captured by reference in the handler, so flipping it turns the same handler from a 500 reply
    // to a success without installing another.
    bool fail = true;
    m_backend.onRpc(QStringLiteral("create_processed_grade_dispatch"), [&fail](const QJsonObject &) {
        if (fail)
            return FakeReply::json(500, QJsonObject{{"message", "boom"}});
        return FakeReply::json(200, QJsonObject{{"dispatch_id", "D-2"}, {"shipment_id", "S-1"},
                                                {"master_manifest_number", "MST-1"}, {"sub_manifest_sequence", 1}});
    });
    GradeDispatchRequest r;
    r.destinationFacilityId = QStringLiteral("FAC-EXP");
    r.createShipment = true;
    EXPECT_THROW(runTask(state->createProcessedGradeDispatch(r)), PostgrestException);
    EXPECT_EQ(counters(), 0);
    EXPECT_EQ(alerts(), 0);
    fail = false;
    const DispatchRecord created = runTask(state->createProcessedGradeDispatch(r));
    EXPECT_EQ(created.value(QStringLiteral("master_manifest_number")).toString(), QStringLiteral("MST-1"));
    // One means that the timer is running, not that exactly one refresh was asked for.
    EXPECT_EQ(counters(), 1);
    EXPECT_EQ(alerts(), 1);
    // The failed attempt was recorded too, hence last() for the successful one.
    EXPECT_EQ(rpcCalls(QStringLiteral("create_processed_grade_dispatch")).last().value("p_create_shipment"), QJsonValue(true));
    // No cloud restore follows a grade dispatch.
    EXPECT_FALSE(restoreRan());
}

TEST_F(DispatchOperationsTest, ReceiptAnswersWithTheReplyAndRestores)
{
    QJsonObject answer{{"status", "disputed"}};
    m_backend.onRpc(QStringLiteral("receive_dispatch_with_reconciliation"),
                    [&answer](const QJsonObject &) { return FakeReply::json(200, answer); });
    const QVariantMap reply = runTask(state->receiveDispatchAtDestination(
        QStringLiteral("D-1"), 598.5, QStringLiteral("intact"), QStringLiteral("  ok "), {QStringLiteral("REF")}));
    EXPECT_EQ(reply.value(QStringLiteral("status")).toString(), QStringLiteral("disputed"));
    // The notes were typed as "  ok " and go out trimmed.
    EXPECT_EQ(rpcCalls(QStringLiteral("receive_dispatch_with_reconciliation")).first().value("p_notes").toString(),
              QStringLiteral("ok"));
    EXPECT_TRUE(restoreRan());
    // Takes the place of the first handler. A bare true is valid JSON but no object, so there is
    // no reply map to hand back and the call fails with its own message.
    m_backend.onRpc(QStringLiteral("receive_dispatch_with_reconciliation"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(true)); });
    try {
        runTask(state->receiveDispatchAtDestination(QStringLiteral("D-1"), 1, QStringLiteral("intact"), QString(), {}));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The receipt service returned an invalid response."));
    }
}

TEST_F(DispatchOperationsTest, LookupAnswersNoneWithoutCallingForBlanksOrOffline)
{
    // This handler would answer with a row, so the two empty results that follow come from the
    // checks before the call and not from the backend.
    m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "D-7"}, {"status", "dispatched"}}});
    });
    EXPECT_FALSE(runTask(state->lookupDispatchForDestinationReceipt(QStringLiteral("   "))));
    state->isOnline = false;
    EXPECT_FALSE(runTask(state->lookupDispatchForDestinationReceipt(QStringLiteral("WB-7"))));
    EXPECT_TRUE(rpcCalls(QStringLiteral("lookup_dispatch_for_destination")).isEmpty());
    state->isOnline = true;
    // No role guard: a farmer's scanner may look a dispatch up.
    state->currentRole = UserRole::farmer;
    const std::optional<DispatchRecord> found = runTask(state->lookupDispatchForDestinationReceipt(QStringLiteral(" WB-7 ")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value(QStringLiteral("dispatch_id")).toString(), QStringLiteral("D-7"));
    // first() is the call made with " WB-7 ", as the blank and the offline lookups sent nothing;
    // the reference arrives trimmed.
    EXPECT_EQ(rpcCalls(QStringLiteral("lookup_dispatch_for_destination")).first().value("p_reference").toString(),
              QStringLiteral("WB-7"));
    m_backend.onRpc(QStringLiteral("lookup_dispatch_for_destination"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue("D-7")); });
    // Unlike the receipt, a lookup does not throw on a reply of the wrong shape: a bare text
    // simply counts as nothing found.
    EXPECT_FALSE(runTask(state->lookupDispatchForDestinationReceipt(QStringLiteral("WB-7"))));
}
