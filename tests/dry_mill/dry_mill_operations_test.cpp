/*
 * Exercises the dry mill calls of the app state from both ends: what the caller gets back, and
 * which requests and log lines were produced on the way. The reception tests cover looking up a
 * dispatch, recording its receipt, refusals and retries. The stored-lot tests cover the procedure
 * and the table query that takes over when its reply can't be used. Each test scripts the backend
 * before it makes the call, because the reply is chosen when the request arrives.
 */
#include "dry_mill_fixture.h"

#include "services/dry_mill/parchment_reception_form.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

using DryMillReceptionTest = DryMillFixture;

TEST_F(DryMillReceptionTest, LookupCleansLinesAndDefaultsTheStatus)
{
    // The expected lines are held as a QVariant so that an empty list, wanted for the broken text,
    // differs from a missing key, which would give an invalid variant.
    struct Case {
        const char *name;
        QJsonObject reply;
        QVariant expectedLines;
        QString expectedStatus;
    };
    // Only the first of the three elements is a map, so a list sent as real JSON shrinks to one
    // line, while the decoded text in the next case keeps its 5.
    const QJsonArray mixed{QJsonObject{{"origin_aggregate_lot_id", "L1"}}, 7, "x"};
    const Case cases[] = {
        {"list of maps and others", QJsonObject{{"dispatch_id", "D1"}, {"lines", mixed}},
         QVariantList{QVariantMap{{QStringLiteral("origin_aggregate_lot_id"), QStringLiteral("L1")}}}, QStringLiteral("dispatched")},
        // JSON text comes back as its decoding, whatever its elements are.
        {"json text", QJsonObject{{"dispatch_id", "D1"}, {"status", QJsonValue::Null}, {"lines", R"([{"lot_code":"C1"},5])"}},
         QVariantList{QVariantMap{{QStringLiteral("lot_code"), QStringLiteral("C1")}}, 5}, QStringLiteral("dispatched")},
        {"broken text", QJsonObject{{"dispatch_id", "D1"}, {"status", "received"}, {"lines", "[{"}}, QVariantList(),
         QStringLiteral("received")},
    };
    for (const Case &c : cases) {
        // Each pass replaces the handler of the one before, so the same procedure answers
        // differently for each case.
        answer("get_parchment_dispatch_for_dry_mill_reception", c.reply);
        const auto dispatch = runTask(state->loadParchmentDispatchForDryMillReception(QStringLiteral("  WB-77 ")));
        ASSERT_TRUE(dispatch) << c.name;
        EXPECT_EQ(dispatch->value(QStringLiteral("lines")), c.expectedLines) << c.name;
        // A missing status and an explicit null both become "dispatched"; a status that is
        // present, such as "received", is kept.
        EXPECT_EQ(dispatch->value(QStringLiteral("status")), c.expectedStatus) << c.name;
    }
    const auto calls = rpcCalls(QStringLiteral("get_parchment_dispatch_for_dry_mill_reception"));
    ASSERT_EQ(calls.size(), 3);
    // The spaces around WB-77 are gone by the time the id is sent, and it is the sole parameter.
    EXPECT_EQ(calls[0], (QJsonObject{{"p_dispatch_id", "WB-77"}}));

    // A list is no answer here, even with one good row in it, whereas the recording call below
    // accepts a list and takes its first row.
    answer("get_parchment_dispatch_for_dry_mill_reception", QJsonArray{QJsonObject{{"dispatch_id", "D1"}}});
    EXPECT_FALSE(runTask(state->loadParchmentDispatchForDryMillReception(QStringLiteral("D1"))));

    // A single map answers the dispatch (the reception desk and the QR terminal look it up so).
    answer("get_parchment_dispatch_for_dry_mill_reception", QJsonObject{{"dispatch_id", "D7"}});
    const auto byId = runTask(state->loadParchmentDispatchForDryMillReception(QStringLiteral("D7")));
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->value(QStringLiteral("dispatch_id")), QStringLiteral("D7"));

    // Offline nothing is asked.
    state->isOnline = false;
    // The lookups above were recorded too, so without clearing them the emptiness check would fail
    // whatever the offline call did.
    m_backend.clearRequests();
    EXPECT_FALSE(runTask(state->loadParchmentDispatchForDryMillReception(QStringLiteral("D1"))));
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(DryMillReceptionTest, RecordingSendsTrimmedParametersAndReadsTheReply)
{
    // Only the first row has a reception number, so reading DMR-1 back shows which of the two was
    // used.
    answer("receive_parchment_waybill_at_dry_mill",
           QJsonArray{QJsonObject{{"status", "accepted"}, {"reception_number", "DMR-1"}}, QJsonObject{{"status", "x"}}});
    const QVariantList lines{QVariantMap{{QStringLiteral("origin_aggregate_lot_id"), QStringLiteral("L1")},
                                         {QStringLiteral("received_weight_kg"), 2000.5}}};
    const QVariantMap result = runTask(state->receiveParchmentWaybillAtDryMill(
        QStringLiteral("dm-prc-1-2"), QStringLiteral(" D1 "), QStringLiteral("  seal ok  "), lines, false, 2000.5));
    EXPECT_EQ(result.value(QStringLiteral("reception_number")), QStringLiteral("DMR-1"));

    const auto calls = rpcCalls(QStringLiteral("receive_parchment_waybill_at_dry_mill"));
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject p = calls[0];
    // The six values checked one by one below and the received lines make seven; the count catches
    // a parameter that is added or dropped, which matters because PostgREST picks a function by
    // its argument names.
    EXPECT_EQ(p.keys().size(), 7);
    EXPECT_EQ(p.value("p_dispatch_id"), "D1");
    EXPECT_EQ(p.value("p_received_weight_kg").toDouble(), 2000.5);
    EXPECT_EQ(p.value("p_seal_intact"), false);
    EXPECT_EQ(p.value("p_notes"), "seal ok");
    // The caller passes no evidence, yet the parameter is still sent, as an empty list rather than
    // null.
    EXPECT_EQ(p.value("p_evidence"), QJsonArray());
    EXPECT_EQ(p.value("p_client_operation_id"), "dm-prc-1-2");
    EXPECT_EQ(p.value("p_received_lines").toArray().first().toObject().value("received_weight_kg").toDouble(), 2000.5);
}

TEST_F(DryMillReceptionTest, InvalidReplyAndBackendErrorsAreLoggedAndPassedOn)
{
    // The request succeeds with status 200, but a bare number is neither a map nor a list of rows,
    // so the refusal comes from reading the reply.
    answer("receive_parchment_waybill_at_dry_mill", QJsonValue(42));
    {
        // The inner scope ends this capture before the second one starts, so each set of log
        // checks has its own text.
        LogCapture log;
        try {
            runTask(state->receiveParchmentWaybillAtDryMill(QStringLiteral("op"), QStringLiteral("D1"), {}, {}, true, 1));
            // FAIL returns from the test rather than throwing, so the handler below can't swallow
            // it.
            FAIL() << "expected a refusal";
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("The dry mill reception service returned an invalid response."));
        }
        EXPECT_TRUE(log.text().contains(QStringLiteral("🚨 [DryMillReception] receive_parchment_waybill_at_dry_mill unexpected error: ")));
    }

    failRpc("receive_parchment_waybill_at_dry_mill", 400);
    LogCapture log;
    // The padded arguments matter for the log checks: the request trims them, but the log shows
    // them as the caller gave them.
    EXPECT_ANY_THROW(runTask(state->receiveParchmentWaybillAtDryMill(QStringLiteral("op-9"), QStringLiteral(" D1 "),
                                                                     QStringLiteral(" n "), {}, true, 10)));
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QString(60, QChar(0x2550))));
    EXPECT_TRUE(text.contains(QStringLiteral("🚨 [PostgrestException] receive_parchment_waybill_at_dry_mill FAILED")));
    EXPECT_TRUE(text.contains(QStringLiteral("   Message: service unavailable")));
    EXPECT_TRUE(text.contains(QStringLiteral("   Details: pool exhausted")));
    EXPECT_TRUE(text.contains(QStringLiteral("     dispatchId:  D1 ")));
    // A whole number of kilograms is logged with one decimal, so 10 appears as 10.0.
    EXPECT_TRUE(text.contains(QStringLiteral("     receivedWeightKg: 10.0")));
    EXPECT_TRUE(text.contains(QStringLiteral("     clientOperationId: op-9")));
    EXPECT_TRUE(text.contains(QStringLiteral("     notes:  n ")));
}

TEST_F(DryMillReceptionTest, GuardRefusesOfflineWithoutCalling)
{
    // The fixture already supplies the role, the verified enrollment and the facility, so being
    // offline is the one condition that can trigger the guard.
    state->isOnline = false;
    try {
        runTask(state->receiveParchmentWaybillAtDryMill(QStringLiteral("op"), QStringLiteral("D1"), {}, {}, true, 1));
        FAIL() << "expected the guard";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dry mill parchment reception requires a verified, online collection-hub operator."));
    }
    EXPECT_TRUE(rpcCalls(QStringLiteral("receive_parchment_waybill_at_dry_mill")).isEmpty());
}

TEST_F(DryMillReceptionTest, RetryOfOneReceptionKeepsItsOperationId)
{
    int attempts = 0;
    // The counter is captured by reference so that it lasts across requests: the first gets a 503,
    // later ones succeed.
    m_backend.onRpc(QStringLiteral("receive_parchment_waybill_at_dry_mill"), [&attempts](const QJsonObject &) {
        if (++attempts == 1)
            return FakeReply::json(503, QJsonObject{{"message", "busy"}});
        return FakeReply::json(200, QJsonObject{{"status", "accepted"}});
    });
    // One form lives through both attempts, and the operation id is asked from it anew each time,
    // so the test depends on the form keeping its id.
    ParchmentReceptionForm form;
    form.initFromDispatch({{QStringLiteral("dispatch_id"), QStringLiteral("D1")},
                           {QStringLiteral("expected_weight_kg"), 100},
                           {QStringLiteral("lines"), QVariantList{QVariantMap{{QStringLiteral("origin_aggregate_lot_id"), QStringLiteral("L1")},
                                                                              {QStringLiteral("expected_weight_kg"), 100}}}}});
    for (int i = 0; i < 2; ++i) {
        try {
            // The first attempt is expected to throw and the loop must go on. The second would be
            // swallowed as well, so the call count below is what proves that both requests were
            // sent.
            runTask(state->receiveParchmentWaybillAtDryMill(form.clientOperationId(), form.dispatchId(), form.notes,
                                                            form.receivedLines(), form.sealIntact, form.totalReceivedKg()));
        } catch (...) {
        }
    }
    const auto calls = rpcCalls(QStringLiteral("receive_parchment_waybill_at_dry_mill"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].value("p_client_operation_id"), calls[1].value("p_client_operation_id"));
    // The prefix check also rules out two missing ids, which would compare equal as well.
    EXPECT_TRUE(calls[0].value("p_client_operation_id").toString().startsWith(QStringLiteral("dm-prc-")));
}

using DryMillStoredLotsTest = DryMillFixture;

TEST_F(DryMillStoredLotsTest, ProcedureRowsComeAsTheyAre)
{
    // The text element is dropped and the two maps keep the order of the reply, L2 before L1, with
    // no sorting by id.
    answer("list_dry_mill_stored_parchment_lots",
           QJsonArray{QJsonObject{{"aggregate_lot_id", "L2"}, {"moisture_percent", 12.4}}, "skip", QJsonObject{{"aggregate_lot_id", "L1"}}});
    const auto lots = runTask(state->loadDryMillStoredParchmentLots());
    ASSERT_EQ(lots.size(), 2);
    EXPECT_EQ(lots[0].value(QStringLiteral("aggregate_lot_id")), QStringLiteral("L2"));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dry_mill_stored_parchment_lots")).first(), (QJsonObject{{"p_limit", 50}}));
    // The table is left alone when the procedure gives a usable list.
    EXPECT_TRUE(reads(QStringLiteral("aggregate_lots")).isEmpty());
}

TEST_F(DryMillStoredLotsTest, FallbackReadsTheSilosParchmentAndInventsNoMoisture)
{
    failRpc("list_dry_mill_stored_parchment_lots");
    // The helper sets no grade, so a lot shows the default unless a test adds one.
    auto lot = [](const char *id, const char *facility, const char *form, const char *stateName, const char *created) {
        return QJsonObject{{"aggregate_lot_id", id},  {"lot_code", QStringLiteral("LOT-") + id},
                           {"facility_id", facility}, {"product_form", form},
                           {"processing_state", stateName}, {"created_at", created}};
    };
    m_backend.table("aggregate_lots").insert(lot("A", "FAC-DRY-1", "dry_parchment", "available_reception", "2026-03-01T08:00:00Z"));
    // B is a day newer than A and must therefore come first. D is excluded by its product form and
    // E by its processing state, although both are newer still.
    QJsonObject graded = lot("B", "FAC-DRY-1", "dry_parchment", "pending_processing_acceptance", "2026-03-02T08:00:00Z");
    graded.insert("quality_grade", "P1");
    m_backend.table("aggregate_lots").insert(graded);
    m_backend.table("aggregate_lots").insert(lot("D", "FAC-DRY-1", "wet_parchment", "available_reception", "2026-03-04T08:00:00Z"));
    m_backend.table("aggregate_lots").insert(lot("E", "FAC-DRY-1", "dry_parchment", "processing_wip", "2026-03-05T08:00:00Z"));
    m_backend.table("aggregate_lot_inputs").insert(QJsonObject{{"aggregate_lot_id", "B"}, {"allocated_weight_kg", 1200.5}, {"allocated_bags", 20}});
    // This weight is text and has no bag count: the sums are 1200.5 + 300 = 1500.5 kg and 20 + 0 =
    // 20 bags.
    m_backend.table("aggregate_lot_inputs").insert(QJsonObject{{"aggregate_lot_id", "B"}, {"allocated_weight_kg", "300"}});

    LogCapture log;
    const auto lots = runTask(state->loadDryMillStoredParchmentLots());
    ASSERT_EQ(lots.size(), 2);
    EXPECT_EQ(lots[0].value(QStringLiteral("aggregate_lot_id")), QStringLiteral("B"));
    EXPECT_DOUBLE_EQ(lots[0].value(QStringLiteral("weight_kg")).toDouble(), 1500.5);
    EXPECT_EQ(lots[0].value(QStringLiteral("bag_count")).toInt(), 20);
    EXPECT_EQ(lots[0].value(QStringLiteral("intake_grade")), QStringLiteral("P1"));
    // Lot A has no input rows, so its weight is zero and the lot is still listed.
    EXPECT_EQ(lots[1].value(QStringLiteral("weight_kg")).toDouble(), 0.0);
    EXPECT_EQ(lots[1].value(QStringLiteral("intake_grade")), QStringLiteral("Standard"));
    for (const QVariantMap &row : lots) {
        // The keys must be absent, not zero or empty, so that a reader can tell an unknown
        // moisture from a measured one.
        EXPECT_FALSE(row.contains(QStringLiteral("moisture_percent")));
        EXPECT_FALSE(row.contains(QStringLiteral("waybill_number")));
        EXPECT_EQ(row.value(QStringLiteral("client_name")), QStringLiteral("Cooperative Client"));
        EXPECT_EQ(row.value(QStringLiteral("origin_facility_name")), QStringLiteral("Registered Cooperative"));
    }
    EXPECT_TRUE(log.text().contains(QStringLiteral("[loadDryMillStoredParchmentLots] RPC failed, falling back to direct query: ")));

    const auto read = reads(QStringLiteral("aggregate_lots"));
    // The inputs are embedded in the select, so one read brings the lots with their weights and no
    // query per lot is needed.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(param(read[0], QStringLiteral("select")),
              QStringLiteral("aggregate_lot_id, lot_code, storage_location, quality_grade, status, processing_state, "
                             "created_at, aggregate_lot_inputs(allocated_weight_kg, allocated_bags)"));
    // No facility filter: the backend decides which lots the reader sees.
    EXPECT_TRUE(param(read[0], QStringLiteral("facility_id")).isEmpty());
    EXPECT_EQ(param(read[0], QStringLiteral("product_form")), QStringLiteral("eq.dry_parchment"));
    EXPECT_EQ(param(read[0], QStringLiteral("processing_state")),
              QStringLiteral("in.(available_reception,pending_processing_acceptance)"));
    EXPECT_EQ(param(read[0], QStringLiteral("order")), QStringLiteral("created_at.desc"));
    EXPECT_EQ(param(read[0], QStringLiteral("limit")), QStringLiteral("50"));
}

TEST_F(DryMillStoredLotsTest, FailedFallbackGivesNoRows)
{
    // A map instead of a list, sent with status 200, also leads to the fallback, but not by way of
    // an error.
    answer("list_dry_mill_stored_parchment_lots", QJsonObject{{"rows", 1}});
    // The failure is tied to the table's path so that the procedure call, which comes first,
    // doesn't use it up.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/aggregate_lots"));
    LogCapture log;
    // A failure of both sources reaches the caller as an empty list, not an exception, so the log
    // is where it can be told from a mill without lots.
    EXPECT_TRUE(runTask(state->loadDryMillStoredParchmentLots()).isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("❌ [loadDryMillStoredParchmentLots] Fallback query failed: ")));
    // The procedure call itself went through, so the line about its failure must not appear.
    EXPECT_FALSE(log.text().contains(QStringLiteral("RPC failed")));
}
