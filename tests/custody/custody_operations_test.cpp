// The custody reads and the batch exception resolution against the fake backend.
#include "facility_admin/facility_admin_fixture.h"

#include "platform/backend/backend_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Runs the state's custody coroutines to their end and compares both sides: the value or error the
// caller gets, and the parameters the backend was sent.
class CustodyOperationsTest : public FacilityAdminFixture
{
protected:
    // Turns a failure into its message so it can be compared as text. A task that succeeds gives
    // an empty string, which differs from the expected messages and so fails the comparison.
    // Exceptions not derived from std::exception pass through.
    template <typename T>
    QString failureText(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
};

TEST_F(CustodyOperationsTest, CustodyHistoryKeepsMapElementsInOrderAndFailsWithTheGuardOffline)
{
    // Of the five elements only the two objects survive; 7, "text" and null are dropped without an
    // error. The answer has "b" before "a", so a load that sorted the events would fail here.
    answer(QStringLiteral("get_facility_batch_custody_history"),
           arr(R"([{"event_type": "b"}, 7, "text", {"event_type": "a"}, null])"));
    const QList<QVariantMap> events = runTask(state->loadFacilityBatchCustodyHistory(QStringLiteral("  HB-1 ")));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).value(QStringLiteral("event_type")).toString(), QStringLiteral("b"));
    EXPECT_EQ(events.at(1).value(QStringLiteral("event_type")).toString(), QStringLiteral("a"));
    // The id was passed with spaces around it and is sent trimmed: "  HB-1 " becomes "HB-1".
    EXPECT_EQ(rpcCalls(QStringLiteral("get_facility_batch_custody_history")).last(), obj(R"({"p_batch_id": "HB-1"})"));

    // A reply that is not a list is a failure, logged with the batch.
    LogCapture log;
    answer(QStringLiteral("get_facility_batch_custody_history"), obj(R"({"event_type": "a"})"));
    EXPECT_THROW(runTask(state->loadFacilityBatchCustodyHistory(QStringLiteral("HB-1"))), StateError);
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("[CustodyHistory] Load failed for batch HB-1:")));

    // Clearing the earlier requests lets the last check show that the offline guard refuses before
    // anything is sent.
    m_backend.clearRequests();
    state->isOnline = false;
    EXPECT_EQ(failureText(state->loadFacilityBatchCustodyHistory(QStringLiteral("HB-1"))),
              QStringLiteral("Batch custody history requires a verified, online collection-hub operator."));
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(CustodyOperationsTest, MillsListSendsItsLimitAndReadsNullAsEmpty)
{
    // A default QJsonValue is JSON null; this call reads it as no rows, where the history above
    // throws on a reply that is not a list.
    answer(QStringLiteral("list_owner_coffee_custody_at_mills"), QJsonValue());
    EXPECT_TRUE(runTask(state->loadOwnerCoffeeCustodyAtMills()).isEmpty());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_owner_coffee_custody_at_mills")).last(), obj(R"({"p_limit": 50})"));

    // The bare 3 is skipped as in the history, leaving one row.
    answer(QStringLiteral("list_owner_coffee_custody_at_mills"), arr(R"([{"lot_code": "L-1"}, 3])"));
    EXPECT_EQ(runTask(state->loadOwnerCoffeeCustodyAtMills()).size(), 1);

    // Still online, so losing the enrolments is what brings up the operator message.
    state->enrollmentsByRole.clear();
    EXPECT_EQ(failureText(state->loadOwnerCoffeeCustodyAtMills()),
              QStringLiteral("Owner coffee at mills requires a verified facility operator with an active workspace."));
    // The enrolments are still cleared, so both conditions now fail. Getting the connection
    // message shows that being online is checked first.
    state->isOnline = false;
    EXPECT_EQ(failureText(state->loadOwnerCoffeeCustodyAtMills()), QStringLiteral("Owner coffee at mills requires an online connection."));
}

// A reply of the wrong shape gives an empty optional here, not an exception.
TEST_F(CustodyOperationsTest, CustodyJourneyIsAMapOrNothing)
{
    answer(QStringLiteral("get_aggregate_lot_custody_journey"), obj(R"({"lot_code": "L-7"})"));
    const std::optional<QVariantMap> journey = runTask(state->getAggregateLotCustodyJourney(QStringLiteral(" AL-7 ")));
    ASSERT_TRUE(journey.has_value());
    EXPECT_EQ(journey->value(QStringLiteral("lot_code")).toString(), QStringLiteral("L-7"));
    EXPECT_EQ(rpcCalls(QStringLiteral("get_aggregate_lot_custody_journey")).last(), obj(R"({"p_aggregate_lot_id": "AL-7"})"));
    // Even a list holding one suitable object is not unwrapped, unlike the reply to a batch
    // resolution.
    answer(QStringLiteral("get_aggregate_lot_custody_journey"), arr(R"([{"lot_code": "L-7"}])"));
    EXPECT_FALSE(runTask(state->getAggregateLotCustodyJourney(QStringLiteral("AL-7"))).has_value());
}

TEST_F(CustodyOperationsTest, ResolutionSendsEveryValueThenRestoresAndChecksTheReply)
{
    // The service answers with a list of one row, and the caller receives that row as a map.
    answer(QStringLiteral("resolve_batch_exception"), arr(R"([{"batch_status": "allocated"}])"));
    BatchExceptionResolution r;
    // The text fields carry stray spaces on purpose; the request below must hold them trimmed, "
    // HB-9 " as "HB-9".
    r.batchId = QStringLiteral(" HB-9 ");
    r.grade = QStringLiteral(" AA ");
    r.variety = QStringLiteral("SL28 ");
    r.resolutionReason = QStringLiteral("  re-dried ");
    r.moisturePercent = 11.5;
    r.foreignMatterPercent = 0.5;
    r.grossWeightKg = 120;
    r.tareWeightKg = 1.5;
    // References and a storage path travel in one list, and their order must be the same in
    // p_evidence.
    r.evidence = {QStringLiteral("REF-1"), QStringLiteral("REF-2"), QStringLiteral("FAC-HUB-7/harvest_batch/HB-9/1-a.jpg")};
    const QVariantMap reply = runTask(state->resolveBatchException(r));
    EXPECT_EQ(reply.value(QStringLiteral("batch_status")).toString(), QStringLiteral("allocated"));
    EXPECT_EQ(rpcCalls(QStringLiteral("resolve_batch_exception")).last(),
              obj(R"({"p_batch_id": "HB-9", "p_grade": "AA", "p_variety": "SL28", "p_resolution_reason": "re-dried",
                      "p_moisture_percent": 11.5, "p_foreign_matter_percent": 0.5, "p_gross_weight_kg": 120,
                      "p_tare_weight_kg": 1.5,
                      "p_evidence": ["REF-1", "REF-2", "FAC-HUB-7/harvest_batch/HB-9/1-a.jpg"]})"));
    // The account's batches are read again after the resolution.
    const QStringList lines = requestLine();
    // Finds the resolution among the recorded requests; the check after it asks for at least one
    // later request, whichever it is.
    const qsizetype at = lines.indexOf(QStringLiteral("POST /rest/v1/rpc/resolve_batch_exception"));
    ASSERT_GE(at, 0);
    EXPECT_GT(lines.size(), at + 1);

    // A bare true is neither a row nor a list of rows, so it is reported as an invalid response
    // even though the call itself was answered.
    answer(QStringLiteral("resolve_batch_exception"), QJsonValue(true));
    EXPECT_EQ(failureText(state->resolveBatchException(r)), QStringLiteral("The exception resolution service returned an invalid response."));

    // Without this the resolution requests made above would still be on record and the final check
    // could not hold.
    m_backend.clearRequests();
    state->isOnline = false;
    EXPECT_EQ(failureText(state->resolveBatchException(r)),
              QStringLiteral("Batch exception resolution requires a verified, online collection-hub operator."));
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

} // namespace
