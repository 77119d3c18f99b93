/*
 * Runs the stock and destination queries of the dispatch state against a fake backend and checks
 * both the rows that come back and the requests that were sent. A test first sets up table rows or
 * RPC handlers, then runs the coroutine to its end with runTask, then reads the recorded calls.
 * The cases centre on how weights and bags are joined from several tables, which ids are left out
 * of a request, and whether a bad reply is skipped, read as empty or thrown as an error.
 */
#include "dispatch_fixture.h"

#include "platform/backend/backend_errors.h"
#include "support/log_capture.h"
#include "utils/state_error.h"

namespace {

// Weight and creation time are taken as QJsonValue so that a case can pass a default-constructed
// one, which is JSON null, beside ordinary numbers and strings.
QJsonObject stockRun(const char *lot, QJsonValue weight, const char *stage, QJsonValue createdAt)
{
    return QJsonObject{{"aggregate_lot_id", lot}, {"output_weight_kg", weight}, {"stage", stage}, {"created_at", createdAt}};
}

// Several allocations may name the same lot; the queries are expected to add up their weights and
// bags.
QJsonObject stockAllocation(const char *lot, double weight, int bags)
{
    return QJsonObject{{"aggregate_lot_id", lot}, {"allocated_weight_kg", weight}, {"allocated_bags", bags}};
}

// Gives the first row of the lot, or an empty map when there is none. An empty map also passes an
// isNull check, so such a check proves something only beside one that needs a real value, as with
// LOT-2 below.
QVariantMap byLot(const QList<QVariantMap> &rows, const char *lot)
{
    for (const QVariantMap &row : rows)
        if (row.value(QStringLiteral("aggregate_lot_id")).toString() == QLatin1String(lot))
            return row;
    return {};
}

using StockQueriesTest = DispatchFixture;

} // namespace

TEST_F(StockQueriesTest, ParchmentLotsTakeTheNewestPositiveRunAndItsStage)
{
    // The RPC names the candidate lots, and the weights are worked out from the tables filled
    // below. The trailing 7 is not an object and must be dropped without failing the whole reply.
    m_backend.onRpc(QStringLiteral("list_parchment_dispatchable_aggregate_lots"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"aggregate_lot_id", "LOT-1"}, {"lot_code", "L1"}},
                                               QJsonObject{{"aggregate_lot_id", "LOT-2"}, {"available_weight_kg", 1}},
                                               QJsonObject{{"aggregate_lot_id", "LOT-3"}},
                                               QJsonObject{{"aggregate_lot_id", "LOT-4"}}, QJsonValue(7)});
    });
    const QString runs = QStringLiteral("processing_runs");
    // The newest run of LOT-1 has no weight, so the search must go on to the older run with 950.5
    // kg. The stage has to move with it: "milling" from that run, not "drying" from the newest.
    addRow(runs, stockRun("LOT-1", QJsonValue(), "drying", "2025-03-05T08:00:00Z"));
    addRow(runs, stockRun("LOT-1", 950.5, "milling", "2025-03-01T08:00:00Z"));
    // This run is in neither of the two stages the query asks for, so LOT-2 has no checkpoint. Its
    // weight is then the sum of its allocations, 300 + 200.5 = 500.5 kg with 5 + 3 = 8 bags, in
    // place of the 1 kg the RPC gave.
    addRow(runs, stockRun("LOT-2", 123.0, "sorting", "2025-03-06T08:00:00Z"));
    // Zero is not a positive output, and LOT-3 has no allocations to fall back on, so it ends at 0
    // kg and is left out.
    addRow(runs, stockRun("LOT-3", 0.0, "drying", "2025-03-06T08:00:00Z"));
    // An undated run must count as the oldest, or its 999 kg would win. Of the dated ones, 4 March
    // with 400 kg comes before 1 March with 500 kg.
    addRow(runs, stockRun("LOT-4", 999.0, "milling", QJsonValue()));
    addRow(runs, stockRun("LOT-4", 500.0, "milling", "2025-03-01T08:00:00Z"));
    addRow(runs, stockRun("LOT-4", 400.0, "drying", "2025-03-04T08:00:00Z"));
    const QString inputs = QStringLiteral("aggregate_lot_inputs");
    addRow(inputs, stockAllocation("LOT-2", 300, 5));
    addRow(inputs, stockAllocation("LOT-2", 200.5, 3));
    // The 1000 kg allocated to LOT-1 gives way to the run's 950.5 kg, but its 20 bags are still
    // used, since the runs carry no bag count.
    addRow(inputs, stockAllocation("LOT-1", 1000, 20));

    const QList<QVariantMap> lots = runTask(state->loadParchmentDispatchableLots());
    ASSERT_EQ(lots.size(), 3); // LOT-3 comes to 0 kg
    EXPECT_EQ(lots[0].value(QStringLiteral("aggregate_lot_id")).toString(), QStringLiteral("LOT-1"));
    const QVariantMap one = byLot(lots, "LOT-1");
    EXPECT_DOUBLE_EQ(one.value(QStringLiteral("available_weight_kg")).toDouble(), 950.5);
    EXPECT_DOUBLE_EQ(one.value(QStringLiteral("checkpoint_output_weight_kg")).toDouble(), 950.5);
    // The stage of the run that gave the weight: a milling output.
    EXPECT_EQ(one.value(QStringLiteral("checkpoint_stage")).toString(), QStringLiteral("milling"));
    EXPECT_EQ(one.value(QStringLiteral("available_bags")).toLongLong(), 20);
    const QVariantMap two = byLot(lots, "LOT-2");
    EXPECT_DOUBLE_EQ(two.value(QStringLiteral("available_weight_kg")).toDouble(), 500.5);
    EXPECT_EQ(two.value(QStringLiteral("available_bags")).toLongLong(), 8);
    EXPECT_TRUE(two.value(QStringLiteral("checkpoint_output_weight_kg")).isNull());
    EXPECT_TRUE(two.value(QStringLiteral("checkpoint_stage")).isNull());
    const QVariantMap four = byLot(lots, "LOT-4");
    EXPECT_DOUBLE_EQ(four.value(QStringLiteral("available_weight_kg")).toDouble(), 400.0);
    EXPECT_EQ(four.value(QStringLiteral("checkpoint_stage")).toString(), QStringLiteral("drying"));

    // One read has to serve all the lots, not one read for each. The order matters to the result:
    // newest first with undated runs last is what lets the first usable run be the right one.
    const auto runReads = reads(runs);
    ASSERT_EQ(runReads.size(), 1);
    EXPECT_EQ(param(runReads[0], QStringLiteral("stage")), QStringLiteral("in.(drying,milling)"));
    EXPECT_EQ(param(runReads[0], QStringLiteral("order")), QStringLiteral("created_at.desc.nullslast"));
}

TEST_F(StockQueriesTest, ParchmentRowsWithoutIdsComeBackUnchangedAndANullReplyFails)
{
    // Without a lot id there is nothing to join on, so the row passes through even at 0 kg, where
    // LOT-3 was dropped, and the runs table is not read at all.
    m_backend.onRpc(QStringLiteral("list_parchment_dispatchable_aggregate_lots"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"lot_code", "L9"}, {"available_weight_kg", 0}}});
    });
    const QList<QVariantMap> lots = runTask(state->loadParchmentDispatchableLots());
    ASSERT_EQ(lots.size(), 1);
    EXPECT_FALSE(lots[0].contains(QStringLiteral("checkpoint_stage")));
    EXPECT_TRUE(reads(QStringLiteral("processing_runs")).isEmpty());

    m_backend.onRpc(QStringLiteral("list_parchment_dispatchable_aggregate_lots"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // A null body is an error here, not an empty list, so a broken reply can't pass for having no
    // stock.
    EXPECT_THROW(runTask(state->loadParchmentDispatchableLots()), StateError);
}

TEST_F(StockQueriesTest, CooperativeLotsNeedWeightAndBags)
{
    const QString lots = QStringLiteral("aggregate_lots");
    // Each lot tests one rule: A qualifies, B has no bags, C has the wrong status and D the wrong
    // processing state. C has weight and bags, so only the filter in the request keeps it out.
    addRow(lots, QJsonObject{{"aggregate_lot_id", "A"}, {"status", "open"}, {"processing_state", "available_reception"},
                             {"created_at", "2025-03-02"}});
    addRow(lots, QJsonObject{{"aggregate_lot_id", "B"}, {"status", "sealed"}, {"processing_state", "available_reception"},
                             {"created_at", "2025-03-03"}});
    addRow(lots, QJsonObject{{"aggregate_lot_id", "C"}, {"status", "dispatched"}, {"processing_state", "available_reception"}});
    addRow(lots, QJsonObject{{"aggregate_lot_id", "D"}, {"status", "open"}, {"processing_state", "in_processing"}});
    const QString inputs = QStringLiteral("aggregate_lot_inputs");
    // The two inputs of A add up to 60 + 40.5 = 100.5 kg and 1 + 2 = 3 bags, and they come from
    // two batches.
    addRow(inputs, QJsonObject{{"aggregate_lot_id", "A"}, {"batch_id", "B1"}, {"allocated_weight_kg", 60}, {"allocated_bags", 1}});
    addRow(inputs, QJsonObject{{"aggregate_lot_id", "A"}, {"batch_id", "B2"}, {"allocated_weight_kg", 40.5}, {"allocated_bags", 2}});
    addRow(inputs, QJsonObject{{"aggregate_lot_id", "B"}, {"batch_id", "B3"}, {"allocated_weight_kg", 80}, {"allocated_bags", 0}});
    addRow(inputs, QJsonObject{{"aggregate_lot_id", "C"}, {"batch_id", "B4"}, {"allocated_weight_kg", 80}, {"allocated_bags", 2}});

    const QList<QVariantMap> rows = runTask(state->loadDispatchableAggregateLots());
    ASSERT_EQ(rows.size(), 1); // B has weight but no bags
    EXPECT_EQ(rows[0].value(QStringLiteral("aggregate_lot_id")).toString(), QStringLiteral("A"));
    EXPECT_EQ(rows[0].value(QStringLiteral("source_batch_count")).toLongLong(), 2);
    EXPECT_DOUBLE_EQ(rows[0].value(QStringLiteral("available_weight_kg")).toDouble(), 100.5);
    EXPECT_EQ(rows[0].value(QStringLiteral("available_bags")).toLongLong(), 3);
    const auto lotReads = reads(lots);
    ASSERT_EQ(lotReads.size(), 1);
    EXPECT_EQ(param(lotReads[0], QStringLiteral("status")), QStringLiteral("in.(open,sealed,processed)"));
    EXPECT_EQ(param(lotReads[0], QStringLiteral("processing_state")), QStringLiteral("eq.available_reception"));
}

TEST_F(StockQueriesTest, OneFailingWarehouseOfThreeIsSkipped)
{
    // W3 has no name, to bring out the fallback name, and one warehouse has a blank id, which must
    // not lead to a request. The lambda captures nothing, so its coroutine depends on no captured
    // data that could be gone when it resumes.
    state->dispatchNeighbours.listOrgMarketingWarehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> {
        QList<QVariantMap> out;
        out << QVariantMap{{QStringLiteral("facility_id"), QStringLiteral("W1")}, {QStringLiteral("facility_name"), QStringLiteral("Nyeri WH")}}
            << QVariantMap{{QStringLiteral("facility_id"), QStringLiteral("W2")}, {QStringLiteral("facility_name"), QStringLiteral("Thika WH")}}
            << QVariantMap{{QStringLiteral("facility_id"), QStringLiteral("")}}
            << QVariantMap{{QStringLiteral("facility_id"), QStringLiteral("W3")}};
        co_return out;
    };
    // Only W2 fails. The lot id is built from the facility asked for, which lets the checks below
    // tell which warehouse a row came from.
    m_backend.onRpc(QStringLiteral("list_dispatchable_processed_inventory_lots"), [](const QJsonObject &p) {
        const QString facility = p.value("p_dispatching_facility_id").toString();
        if (facility == QLatin1String("W2"))
            return FakeReply::json(500, QJsonObject{{"message", "warehouse offline"}});
        return FakeReply::json(200, QJsonArray{QJsonObject{{"processed_inventory_lot_id", "PIL-" + facility}}});
    });
    // The capture has to exist before the load runs, since the lines checked below are written
    // during it.
    LogCapture log;
    const QList<QVariantMap> rows = runTask(state->loadOrgMarketingWarehouseDispatchableStock());
    // W1 and W3 give one row each. The failure of W2 costs only its own rows and shows in the log
    // instead of reaching the caller.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("dispatching_facility_id")).toString(), QStringLiteral("W1"));
    EXPECT_EQ(rows[0].value(QStringLiteral("dispatching_facility_name")).toString(), QStringLiteral("Nyeri WH"));
    EXPECT_EQ(rows[1].value(QStringLiteral("processed_inventory_lot_id")).toString(), QStringLiteral("PIL-W3"));
    EXPECT_EQ(rows[1].value(QStringLiteral("dispatching_facility_name")).toString(), QStringLiteral("Marketing warehouse"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[GradeDispatch] loadOrgMarketingWarehouseDispatchableStock W2: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[GradeDispatch] facility=W1 list_dispatchable_processed_inventory_lots returned 1 row(s)")));
    // The blank warehouse id was never asked for.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dispatchable_processed_inventory_lots")).size(), 3);
}

TEST_F(StockQueriesTest, WithoutTheWarehouseListTheStockSaysSo)
{
    // With the neighbour function unset the load must throw; an empty list would read as
    // warehouses without stock.
    state->dispatchNeighbours.listOrgMarketingWarehouses = nullptr;
    EXPECT_THROW(runTask(state->loadOrgMarketingWarehouseDispatchableStock()), StateError);
}

TEST_F(StockQueriesTest, OwnFacilityGradeStockNamesTheFacilityInTheLog)
{
    // A null reply means no rows for this query, unlike the parchment list above, where it throws.
    // The blank facility id is not sent, and the log names the fixture's own facility in its
    // place.
    m_backend.onRpc(QStringLiteral("list_dispatchable_processed_inventory_lots"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    LogCapture log;
    EXPECT_TRUE(runTask(state->loadDispatchableProcessedInventoryLots(QStringLiteral("  "))).isEmpty());
    EXPECT_FALSE(rpcCalls(QStringLiteral("list_dispatchable_processed_inventory_lots")).first().contains("p_dispatching_facility_id"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[GradeDispatch] facility=") + kDispatchFacility));
}

TEST_F(StockQueriesTest, ShipmentsAndDestinationsSendOnlySuppliedIds)
{
    m_backend.onRpc(QStringLiteral("list_open_grade_dispatch_shipments"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"shipment_id", "S1"}, {"trucks_issued", 2}}, 3});
    });
    // The first id is sent without its outer blanks, and the second, blank throughout, is left out
    // of the request altogether. The stray 3 in the reply is skipped, which leaves one shipment.
    const QList<QVariantMap> open = runTask(state->listOpenGradeDispatchShipments(QStringLiteral(" FAC-EXP "), QStringLiteral(" ")));
    ASSERT_EQ(open.size(), 1);
    const QJsonObject sent = rpcCalls(QStringLiteral("list_open_grade_dispatch_shipments")).first();
    EXPECT_EQ(sent.value("p_destination_facility_id").toString(), QStringLiteral("FAC-EXP"));
    EXPECT_FALSE(sent.contains("p_dispatching_facility_id"));

    m_backend.onRpc(QStringLiteral("list_processed_grade_dispatch_destinations"),
                    [](const QJsonObject &) { return FakeReply::json(500, QJsonObject{{"message", "no destinations"}}); });
    LogCapture log;
    // The error is both logged and passed on with its own type, so a caller can still tell a
    // database failure from a StateError. The nullopt argument must leave its key out of the
    // request.
    EXPECT_THROW(runTask(state->listProcessedGradeDispatchDestinations(QStringLiteral("ORG"), std::nullopt, QStringLiteral("O"))),
                 PostgrestException);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[SUPABASE DATABASE ERROR] processed-grade destination lookup failed: ")));
    const QJsonObject asked = rpcCalls(QStringLiteral("list_processed_grade_dispatch_destinations")).first();
    EXPECT_EQ(asked.value("p_custody_owner_organization_id").toString(), QStringLiteral("ORG"));
    EXPECT_EQ(asked.value("p_origin_facility_id").toString(), QStringLiteral("O"));
    EXPECT_FALSE(asked.contains("p_declared_return_custody_facility_id"));
}

TEST_F(StockQueriesTest, DestinationSearchNeedsAListOfMaps)
{
    // The handler holds this variable by reference, so the loop below changes the reply by
    // assigning to it. It must therefore live as long as the handler can be called.
    QJsonValue answer = QJsonArray{QJsonObject{{"facility_id", "F1"}}};
    m_backend.onRpc(QStringLiteral("search_dispatch_destinations"), [&answer](const QJsonObject &) { return FakeReply::json(200, answer); });
    LogCapture log;
    EXPECT_EQ(runTask(state->searchDispatchDestinations(25, QStringLiteral("   "))).size(), 1);
    // For a missing key value() gives undefined, for which isNull is false. The check therefore
    // asks for p_query to be sent as an explicit null when the search text is blank.
    EXPECT_TRUE(rpcCalls(QStringLiteral("search_dispatch_destinations")).first().value("p_query").isNull());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[SUPABASE DATABASE SUCCESS] search_dispatch_destinations returned 1 facilities")));
    // One element that is not a map spoils the whole reply, even beside a good facility. The
    // shipment list above is laxer and skips such an element.
    for (const QJsonValue &bad : {QJsonValue(), QJsonValue(QJsonArray{QJsonObject{{"facility_id", "F1"}}, 5})}) {
        answer = bad;
        EXPECT_THROW(runTask(state->searchDispatchDestinations(40, QStringLiteral("x"))), StateError);
    }
    EXPECT_TRUE(log.text().contains(QStringLiteral("[SUPABASE DATABASE ERROR] search_dispatch_destinations RPC failed: ")));
}
