// The operations monitor's queries and the facility's disputes against the fake backend.
#include "facility_admin_fixture.h"

#include "platform/backend/backend_errors.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Seeds dispatches and their line rows straight into the fake backend's tables, so a test decides
// what the state's queries can join. Batch lines and lot lines live in two tables that share just
// the dispatch_id; a dispatch may have rows in either, both or neither.
class MonitorQueriesTest : public FacilityAdminFixture
{
protected:
    void addDispatch(const char *json) { m_backend.table(QStringLiteral("coop_dispatches")).insert(obj(json)); }
    void addBatchLine(const char *dispatch, const char *batch)
    {
        QJsonObject row;
        row.insert(QStringLiteral("dispatch_id"), QString::fromLatin1(dispatch));
        row.insert(QStringLiteral("batch_id"), QString::fromLatin1(batch));
        m_backend.table(QStringLiteral("coop_dispatch_batch_items")).insert(row);
    }
    void addLotLine(const char *dispatch, const char *lot)
    {
        QJsonObject row;
        row.insert(QStringLiteral("dispatch_id"), QString::fromLatin1(dispatch));
        row.insert(QStringLiteral("aggregate_lot_id"), QString::fromLatin1(lot));
        m_backend.table(QStringLiteral("coop_dispatch_aggregate_lot_items")).insert(row);
    }
    // Returns the first row with that id, or an empty map. An empty map reads as 0 and as an empty
    // list, so an expected zero would also hold for a missing dispatch; check that the row is
    // there first, as the caller does.
    QVariantMap byId(const QList<QVariantMap> &rows, const QString &id)
    {
        for (const QVariantMap &row : rows)
            if (row.value(QStringLiteral("dispatch_id")).toString() == id)
                return row;
        return {};
    }
};

// The load must keep the dispatches that have left this facility and are still under way, newest
// first. D3 is already received and D4 starts elsewhere, which leaves D2 (12 December) before D1
// (10 December). Both rejected rows have later dates, so either one slipping through would take
// the first place.
TEST_F(MonitorQueriesTest, InTransitDispatchesAreEnrichedInFiveCalls)
{
    addDispatch(R"({"dispatch_id": "D1", "waybill_number": "WB-1", "origin_facility_id": "FAC-HUB-7", "status": "dispatched", "dispatched_at": "2026-12-10T08:00:00Z"})");
    addDispatch(R"({"dispatch_id": "D2", "waybill_number": "WB-2", "origin_facility_id": "FAC-HUB-7", "status": "dispatched", "dispatched_at": "2026-12-12T08:00:00Z"})");
    addDispatch(R"({"dispatch_id": "D3", "waybill_number": "WB-3", "origin_facility_id": "FAC-HUB-7", "status": "received", "dispatched_at": "2026-12-13T08:00:00Z"})");
    addDispatch(R"({"dispatch_id": "D4", "waybill_number": "WB-4", "origin_facility_id": "FAC-OTHER", "status": "dispatched", "dispatched_at": "2026-12-14T08:00:00Z"})");
    addBatchLine("D1", "B1");
    addBatchLine("D1", "B2");
    addBatchLine("D1", "B3");
    // This line belongs to the received dispatch, so it must not add to any count below: D1 stays
    // at 3.
    addBatchLine("D3", "B9");
    // D2: the same lot on two lines, a lot without a code and a lot that does not exist.
    addLotLine("D2", "L1");
    addLotLine("D2", "L1");
    addLotLine("D2", "L2");
    addLotLine("D2", "L-GONE");
    FakeTable &lots = m_backend.table(QStringLiteral("aggregate_lots"));
    lots.insert(obj(R"({"aggregate_lot_id": "L1", "lot_code": "LOT-A"})"));
    lots.insert(obj(R"({"aggregate_lot_id": "L2", "lot_code": null})"));
    // From here the log holds just what the load asks for, which the exact list of requests below
    // depends on.
    m_backend.clearRequests();

    const QList<QVariantMap> rows = runTask(state->loadActiveFacilityDispatches());
    // An assertion that stops the test, because the next lines index into the list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).value(QStringLiteral("dispatch_id")).toString(), QStringLiteral("D2"));
    EXPECT_EQ(rows.at(1).value(QStringLiteral("dispatch_id")).toString(), QStringLiteral("D1"));
    const QVariantMap d1 = byId(rows, QStringLiteral("D1"));
    EXPECT_EQ(d1.value(QStringLiteral("batch_count")).toInt(), 3);
    EXPECT_EQ(d1.value(QStringLiteral("aggregate_lot_count")).toInt(), 0);
    EXPECT_TRUE(d1.value(QStringLiteral("aggregate_lot_codes")).toStringList().isEmpty());
    const QVariantMap d2 = byId(rows, QStringLiteral("D2"));
    EXPECT_EQ(d2.value(QStringLiteral("batch_count")).toInt(), 0);
    // Codes follow the lines, not the distinct lots. L1 on two lines gives LOT-A twice, L2 with a
    // null code falls back to its id, and the lot with no row reads "Aggregate lot". The count is
    // therefore 4, although three different lots are named.
    EXPECT_EQ(d2.value(QStringLiteral("aggregate_lot_codes")).toStringList(),
              (QStringList{QStringLiteral("LOT-A"), QStringLiteral("LOT-A"), QStringLiteral("L2"), QStringLiteral("Aggregate lot")}));
    EXPECT_EQ(d2.value(QStringLiteral("aggregate_lot_count")).toInt(), 4);

    // Comparing the whole list fixes both the order and the number of calls. Two dispatches still
    // cost five requests; a read per dispatch or per lot would add entries here.
    EXPECT_EQ(requestLine(), (QStringList{QStringLiteral("POST /rest/v1/rpc/trace_current_primary_facility_id"),
                                          QStringLiteral("GET /rest/v1/coop_dispatches"),
                                          QStringLiteral("GET /rest/v1/coop_dispatch_batch_items"),
                                          QStringLiteral("GET /rest/v1/coop_dispatch_aggregate_lot_items"),
                                          QStringLiteral("GET /rest/v1/aggregate_lots")}));
    // Each line list is read once with one set filter over every dispatch.
    for (const char *table : {"coop_dispatch_batch_items", "coop_dispatch_aggregate_lot_items"}) {
        const auto lineRead = reads(QString::fromLatin1(table)).first();
        // Stays empty when the read has no dispatch_id parameter, so the checks below fail and
        // print an empty filter.
        QString filter;
        for (const auto &param : lineRead)
            if (param.first == QLatin1String("dispatch_id"))
                filter = param.second;
        EXPECT_TRUE(filter.startsWith(QLatin1String("in.("))) << filter.toStdString();
        EXPECT_TRUE(filter.contains(QLatin1String("D1")) && filter.contains(QLatin1String("D2"))) << filter.toStdString();
    }
}

// Covers the ends of both queries on one backend: nothing to enrich, a read that fails halfway,
// rows of another facility, and no facility at all. The steps build on each other, so their order
// matters.
TEST_F(MonitorQueriesTest, NoDispatchNoFacilityAndAFailingLineRead)
{
    for (const char *table : {"coop_dispatches", "coop_dispatch_batch_items", "coop_dispatch_aggregate_lot_items", "aggregate_lots"})
        m_backend.table(QString::fromLatin1(table));
    m_backend.clearRequests();
    EXPECT_TRUE(runTask(state->loadActiveFacilityDispatches()).isEmpty());
    // The facility lookup and the dispatch read. With no dispatch ids to filter by, the two line
    // reads and the lot read are skipped.
    EXPECT_EQ(m_backend.requests().size(), 2);

    // A matching dispatch has to exist now; with an empty list the load would end before the line
    // read that is set to fail.
    addDispatch(R"({"dispatch_id": "D1", "origin_facility_id": "FAC-HUB-7", "status": "dispatched"})");
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("lines unavailable")), QStringLiteral("/rest/v1/coop_dispatch_aggregate_lot_items"));
    // A failed line read fails the whole load, instead of returning D1 with a lot count of 0 that
    // would look like real data.
    EXPECT_THROW(runTask(state->loadActiveFacilityDispatches()), PostgrestException);

    m_backend.table(QStringLiteral("facility_inventory_summary"))
        .insert(obj(R"({"facility_id": "FAC-HUB-7", "available_batch_count": 4, "available_batch_weight_kg": 820.5})"));
    // A second facility's row shows that the summary is filtered: one row comes back, with 4
    // batches and not 9.
    m_backend.table(QStringLiteral("facility_inventory_summary")).insert(obj(R"({"facility_id": "FAC-OTHER", "available_batch_count": 9})"));
    const QList<QVariantMap> summary = runTask(state->loadFacilityInventorySummary());
    ASSERT_EQ(summary.size(), 1);
    EXPECT_EQ(summary.first().value(QStringLiteral("available_batch_count")).toInt(), 4);

    // The facility lookup now yields nothing for the rest of the test, though rows for the old
    // facility are still in the tables.
    answerFacility(QString());
    // Both queries must stop with the same message. It is caught by hand because the text is
    // compared, not just the type; another exception type would leave the try block and fail the
    // test.
    for (const bool dispatches : {true, false}) {
        try {
            if (dispatches)
                runTask(state->loadActiveFacilityDispatches());
            else
                runTask(state->loadFacilityInventorySummary());
            ADD_FAILURE() << "no facility";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("No active collection hub is assigned to this operator."));
        }
    }
}

// The method takes the reason first and the waybill second. Both are strings, so swapped arguments
// would still compile; the different values in the expected payload reveal a swap.
TEST_F(MonitorQueriesTest, VoidSendsTheTrimmedWaybillAndReason)
{
    // The procedure answers with a list of one row, and the caller gets that row as a map.
    m_backend.onRpc(QStringLiteral("void_facility_dispatch"),
                    [](const QJsonObject &) { return FakeReply::json(200, arr(R"([{"dispatch_id": "D9", "status": "voided"}])")); });
    const QVariantMap answer = runTask(state->voidFacilityDispatch(QStringLiteral(" wrong truck "), QStringLiteral(" WB-9 ")));
    EXPECT_EQ(rpcCalls(QStringLiteral("void_facility_dispatch")).last(), obj(R"({"p_waybill_id": "WB-9", "p_reason": "wrong truck"})"));
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("voided"));
}

// The order is void call, reload, then the check of the answer. An empty reply ends in an error,
// yet the batches must already have been read again by then, so the local data does not depend on
// the shape of the reply.
TEST_F(MonitorQueriesTest, VoidReloadsTheUsersDataBeforeJudgingTheAnswer)
{
    m_backend.onRpc(QStringLiteral("void_facility_dispatch"), [](const QJsonObject &) { return FakeReply::empty(); });
    m_backend.clearRequests();
    try {
        runTask(state->voidFacilityDispatch(QStringLiteral("seal broken"), QStringLiteral("WB-9")));
        ADD_FAILURE() << "an empty answer is no map";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The void dispatch service returned an invalid response."));
    }
    const QStringList lines = requestLine();
    const qsizetype voided = lines.indexOf(QStringLiteral("POST /rest/v1/rpc/void_facility_dispatch"));
    // indexOf gives -1 when nothing matches, and a start of -1 would make the next search begin at
    // the last entry, so the position must be valid before it is used.
    ASSERT_GE(voided, 0);
    const qsizetype batchesRead = lines.indexOf(QStringLiteral("GET /rest/v1/harvest_batches"), voided);
    // Searching from the void call onwards ignores earlier batch reads. Without a later one the
    // result is -1 and the check fails, printing the requests made.
    EXPECT_GT(batchesRead, voided) << lines.join(QLatin1Char('\n')).toStdString();
}

using DisputesTest = FacilityAdminFixture;

// The table fallback keeps the open and under_review disputes, newest first: t2 (5 December), then
// t1 (1 December). The resolved t3 has the latest date and would lead the list if the status were
// not filtered.
TEST_F(DisputesTest, QueueFallsBackToTheTable)
{
    FakeTable &table = m_backend.table(QStringLiteral("traceability_disputes"));
    table.insert(obj(R"({"dispute_id": "t1", "status": "open", "opened_at": "2026-12-01T00:00:00Z", "object_type": "lot"})"));
    table.insert(obj(R"({"dispute_id": "t2", "status": "under_review", "opened_at": "2026-12-05T00:00:00Z"})"));
    table.insert(obj(R"({"dispute_id": "t3", "status": "resolved", "opened_at": "2026-12-09T00:00:00Z"})"));

    // The scoped procedure answers first.
    answer(QStringLiteral("list_scoped_open_facility_disputes"), arr(R"([{"dispute_id": "s1"}])"));
    QList<QVariantMap> rows = runTask(state->loadFacilityDisputes());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("list_scoped_open_facility_disputes")).last(), obj(R"({"p_limit": 25})"));

    // Its failure, or a list holding something that is not a row, reads the table.
    for (const bool refuse : {true, false}) {
        // The second pass answers with a valid row and the number 3. One bad entry discards the
        // whole list, so s1 must not appear among the ids.
        if (refuse)
            m_backend.onRpc(QStringLiteral("list_scoped_open_facility_disputes"),
                            [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("missing")); });
        else
            answer(QStringLiteral("list_scoped_open_facility_disputes"), arr(R"([{"dispute_id": "s1"}, 3])"));
        rows = runTask(state->loadFacilityDisputes());
        QStringList ids;
        for (const QVariantMap &row : rows)
            ids.append(row.value(QStringLiteral("dispute_id")).toString());
        EXPECT_EQ(ids, (QStringList{QStringLiteral("t2"), QStringLiteral("t1")}));
    }
    // The fallback is capped at the same 25 rows as the procedure.
    EXPECT_TRUE(reads(QStringLiteral("traceability_disputes")).last().contains({QStringLiteral("limit"), QStringLiteral("25")}));

    // A failing table read reaches the caller.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("table down")), QStringLiteral("/rest/v1/traceability_disputes"));
    // The procedure still gives the malformed list from the last pass, so this load does reach the
    // table, and no further fallback hides its error.
    EXPECT_THROW(runTask(state->loadFacilityDisputes()), PostgrestException);
}

TEST_F(DisputesTest, ResolutionAndReceiptDisputes)
{
    // An empty reply is enough here, unlike for voiding a dispatch, where it raises an error.
    m_backend.onRpc(QStringLiteral("resolve_traceability_dispute"), [](const QJsonObject &) { return FakeReply::empty(); });
    // A resolution of blanks is trimmed and sent as an empty string; it is neither refused nor
    // left out of the payload.
    runTask(state->resolveTraceabilityDispute(false, QStringLiteral("t1"), QStringLiteral("  ")));
    EXPECT_EQ(rpcCalls(QStringLiteral("resolve_traceability_dispute")).last(),
              obj(R"({"p_dispute_id": "t1", "p_resolution": "", "p_accept": false})"));
    EXPECT_EQ(alertInvalidations(), 1);

    // Two kinds of bad answer are told apart: something that is not a list counts as no
    // quarantines, while a list with an entry that is not a row raises an error.
    answer(QStringLiteral("list_source_exporter_quarantines"), obj(R"({"unexpected": true})"));
    EXPECT_TRUE(runTask(state->loadSourceExporterQuarantines()).isEmpty());
    answer(QStringLiteral("list_source_exporter_quarantines"), arr(R"([{"exporter_warehouse_receipt_id": "r1"}, "x"])"));
    EXPECT_THROW(runTask(state->loadSourceExporterQuarantines()), StateError);

    // As with voiding, a list of one row is unwrapped to that row, and the reason comes before the
    // receipt id in the call but is trimmed in the payload.
    answer(QStringLiteral("submit_exporter_receipt_dispute"), arr(R"([{"dispute_id": "x9"}])"));
    EXPECT_EQ(runTask(state->submitExporterReceiptDispute(QStringLiteral(" 60 bags loaded "), QStringLiteral("r1")))
                  .value(QStringLiteral("dispute_id"))
                  .toString(),
              QStringLiteral("x9"));
    EXPECT_EQ(rpcCalls(QStringLiteral("submit_exporter_receipt_dispute")).last(),
              obj(R"({"p_receipt": "r1", "p_reason": "60 bags loaded"})"));
    // A bare true holds no row to return, so the call fails although the backend reported success.
    answer(QStringLiteral("submit_exporter_receipt_dispute"), QJsonValue(true));
    EXPECT_THROW(runTask(state->submitExporterReceiptDispute(QStringLiteral("long enough text"), QStringLiteral("r1"))), StateError);
}

} // namespace
