// The green-coffee intake operations against the fake backend: parameters and trimming,
// the table reads (columns, filters, order, limit), reply shapes, the receipt's notes and
// the guard's refusal.
#include "dry_mill_fixture.h"

#include "support/log_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

using GreenIntakeOperationsTest = DryMillFixture;

namespace {

// Turns a refused operation into its message so that a test can compare it as text. The tests here
// set a reply with answer() or fill a fake table, run a state operation to its end with runTask,
// and check both the returned rows and the recorded request. An operation that is not refused
// gives an empty string, which fails the comparison with an expected sentence. Exceptions other
// than StateError are not caught and fail the test.
QString greenRefusal(const std::function<void()> &call)
{
    try {
        call();
    } catch (const StateError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Shows how the three lookups treat a blank argument differently: the first leaves the parameter
// out, the second sends it as an empty string, and the third sends null. Surrounding blanks are
// removed in the first and the third.
TEST_F(GreenIntakeOperationsTest, ProceduresSendTheTrimmedWarehouseAndKeepOnlyMapRows)
{
    // The number and the string in the reply are not objects and must be dropped, which leaves one
    // row of three.
    answer("list_incoming_processed_grade_dispatches", QJsonArray{QJsonObject{{"dispatch_id", "D1"}}, 5, "x"});
    answer("list_receipt_storage_locations", QJsonArray{QJsonObject{{"location_id", "B1"}, {"location_code", "BAY-A1"}}});
    // A null reply has to be read as no rows rather than as an error.
    answer("list_org_marketing_warehouses", QJsonValue::Null);

    const auto inbound = runTask(state->loadIncomingHubProcessedGradeDispatches(QStringLiteral(" WH-1 ")));
    ASSERT_EQ(inbound.size(), 1);
    EXPECT_EQ(inbound[0].value("dispatch_id"), QStringLiteral("D1"));
    runTask(state->loadIncomingHubProcessedGradeDispatches(QStringLiteral("   ")));
    const auto inboundCalls = rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches"));
    ASSERT_EQ(inboundCalls.size(), 2);
    // The extra brackets keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(inboundCalls[0], (QJsonObject{{"p_receiving_facility_id", "WH-1"}}));
    // An id of blanks is trimmed to nothing, and the request then has no parameters at all.
    EXPECT_EQ(inboundCalls[1], QJsonObject());

    EXPECT_EQ(runTask(state->loadReceiptStorageLocations(QStringLiteral(""))).size(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("list_receipt_storage_locations"))[0], (QJsonObject{{"p_receiving_facility_id", ""}}));

    EXPECT_TRUE(runTask(state->listOrgMarketingWarehouses()).isEmpty());
    runTask(state->listOrgMarketingWarehouses(QStringLiteral("  Momb ")));
    const auto lookups = rpcCalls(QStringLiteral("list_org_marketing_warehouses"));
    ASSERT_EQ(lookups.size(), 2);
    // The query is sent as an explicit null when none is given, and the limit of 100 is sent
    // without the caller naming it.
    EXPECT_EQ(lookups[0], (QJsonObject{{"p_query", QJsonValue::Null}, {"p_limit", 100}}));
    EXPECT_EQ(lookups[1], (QJsonObject{{"p_query", "Momb"}, {"p_limit", 100}}));
}

// Checks the filters twice, by the rows that come back and by the query parameters sent, so a read
// that filters on the client after fetching too much would not pass.
TEST_F(GreenIntakeOperationsTest, TableReadsFilterOrderAndFallBackToNoRows)
{
    m_backend.table("facility_storage_locations").setKey({"location_id"});
    m_backend.table("facility_storage_locations").insert({{"location_id", "B1"}, {"location_code", "BAY-A1"}});
    // The relation lets the fake backend resolve the storage location embedded in the select, as
    // the real table read expects.
    m_backend.relateManyToOne("processed_inventory_lots", "facility_storage_locations", "storage_location_id");
    // Two lots are there to be left out: P2 has no weight available and P4 is in another
    // warehouse. P3 is newer than P1, so the expected order, newest first, is the reverse of the
    // order of insertion.
    for (const QJsonObject &row :
         {QJsonObject{{"processed_inventory_lot_id", "P1"}, {"facility_id", "WH-1"}, {"available_weight_kg", 600},
                      {"storage_location_id", "B1"}, {"created_at", "2026-03-01T08:00:00Z"}},
          QJsonObject{{"processed_inventory_lot_id", "P2"}, {"facility_id", "WH-1"}, {"available_weight_kg", 0},
                      {"created_at", "2026-03-02T08:00:00Z"}},
          QJsonObject{{"processed_inventory_lot_id", "P3"}, {"facility_id", "WH-1"}, {"available_weight_kg", 30.5},
                      {"created_at", "2026-03-03T08:00:00Z"}},
          QJsonObject{{"processed_inventory_lot_id", "P4"}, {"facility_id", "WH-2"}, {"available_weight_kg", 900},
                      {"created_at", "2026-03-04T08:00:00Z"}}})
        m_backend.table("processed_inventory_lots").insert(row);
    const auto stock = runTask(state->loadWarehouseGreenInventory(QStringLiteral(" WH-1 ")));
    ASSERT_EQ(stock.size(), 2);
    EXPECT_EQ(stock[0].value("processed_inventory_lot_id"), QStringLiteral("P3"));
    EXPECT_EQ(stock[1].value("processed_inventory_lot_id"), QStringLiteral("P1"));
    // The code comes from the related location and is lifted into the row itself. A lot without a
    // location has no such key at all, rather than an empty one.
    EXPECT_EQ(stock[1].value("location_code"), QStringLiteral("BAY-A1"));
    EXPECT_FALSE(stock[0].contains("location_code"));
    // The last recorded read of the table is the one just made.
    const auto stockRead = reads(QStringLiteral("processed_inventory_lots")).last();
    EXPECT_EQ(param(stockRead, "facility_id"), QStringLiteral("eq.WH-1"));
    EXPECT_EQ(param(stockRead, "available_weight_kg"), QStringLiteral("gt.0"));
    EXPECT_EQ(param(stockRead, "order"), QStringLiteral("created_at.desc"));
    EXPECT_TRUE(param(stockRead, "select").contains("facility_storage_locations(location_code)"));

    // Gives R0 on 1 March, R1 on 2 March and R2 on 3 March. R2 is still on its way and is filtered
    // out, so R1 comes first of the two that remain.
    for (int i = 0; i < 3; ++i)
        m_backend.table("coop_dispatches")
            .insert({{"dispatch_id", QStringLiteral("R%1").arg(i)}, {"destination_facility_id", "WH-1"},
                     {"status", i == 2 ? "dispatched" : "received_destination"},
                     {"destination_received_at", QStringLiteral("2026-03-0%1T08:00:00Z").arg(i + 1)}});
    const auto history = runTask(state->loadWarehouseReceivedGreenDispatches(QStringLiteral("WH-1")));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].value("dispatch_id"), QStringLiteral("R1"));
    const auto historyRead = reads(QStringLiteral("coop_dispatches")).last();
    EXPECT_EQ(param(historyRead, "status"), QStringLiteral("eq.received_destination"));
    EXPECT_EQ(param(historyRead, "order"), QStringLiteral("destination_received_at.desc"));
    EXPECT_EQ(param(historyRead, "limit"), QStringLiteral("50"));

    // A failed read is logged with its fixed line and gives no rows; the guard still refuses.
    LogCapture log;
    // The failure is bound to the path of the stock table. The assertion on the log covers the
    // fixed start of the line, and the cause may follow it.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/processed_inventory_lots"));
    EXPECT_TRUE(runTask(state->loadWarehouseGreenInventory(QStringLiteral("WH-1"))).isEmpty());
    EXPECT_TRUE(log.text().contains("[HubIncomingGreen] loadWarehouseGreenInventory error: ")) << log.text().toStdString();
    // Going offline raises a StateError, unlike the failed read above. The sentence begins with
    // the operation's own name, which is why the manifest's refusal further down reads
    // differently.
    state->isOnline = false;
    EXPECT_EQ(greenRefusal([&] { runTask(state->loadWarehouseReceivedGreenDispatches(QStringLiteral("WH-1"))); }),
              QStringLiteral("Warehouse received dispatches requires a verified, online collection-hub operator."));
}

// Covers the calls a receipt needs, from the manifest over the receipt itself to a new bay, each
// with a usable reply and the first two also with an empty one.
TEST_F(GreenIntakeOperationsTest, ManifestReceiptAndBayRegistration)
{
    // The 3 among the line items is not an object and is dropped, so one item is left.
    answer("get_processed_grade_dispatch_receipt_manifest",
           QJsonObject{{"waybill_number", "WB-G1"}, {"line_items", QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P1"}}, 3}}});
    const QVariantMap manifest = runTask(state->loadProcessedGradeDispatchReceiptManifest(QStringLiteral(" D1 "), QStringLiteral(" WH-1 ")));
    EXPECT_EQ(manifest.value("line_items").toList().size(), 1);
    EXPECT_EQ(rpcCalls(QStringLiteral("get_processed_grade_dispatch_receipt_manifest"))[0],
              (QJsonObject{{"p_dispatch_id", "D1"}, {"p_receiving_facility_id", "WH-1"}}));
    // Line items that are not a list become an empty list, and the manifest itself is still
    // returned.
    answer("get_processed_grade_dispatch_receipt_manifest", QJsonObject{{"waybill_number", "WB-G1"}, {"line_items", "none"}});
    EXPECT_TRUE(runTask(state->loadProcessedGradeDispatchReceiptManifest(QStringLiteral("D1"), QStringLiteral("WH-1")))
                    .value("line_items").toList().isEmpty());
    // An empty array holds no manifest at all, so here the operation refuses instead of returning
    // an empty map.
    answer("get_processed_grade_dispatch_receipt_manifest", QJsonArray());
    EXPECT_EQ(greenRefusal([&] { runTask(state->loadProcessedGradeDispatchReceiptManifest(QStringLiteral("D1"), QStringLiteral("WH-1"))); }),
              QStringLiteral("The dispatch manifest could not be loaded."));

    const QVariantList lines{QVariantMap{{"processed_inventory_lot_id", "P1"}, {"received_weight_kg", 600.5},
                                         {"received_bag_count", 10}, {"storage_location_id", "B1"}}};
    // The reply is an array with one row, and the operation returns that row as its map.
    answer("receive_hub_processed_grade_dispatch", QJsonArray{QJsonObject{{"dispatch_id", "D1"}, {"status", "received_destination"}}});
    const QVariantMap receipt = runTask(state->receiveHubProcessedGradeDispatch(QStringLiteral(" D1 "), lines, QStringLiteral(" WH-1 "),
                                                                                QStringLiteral("  Seal not confirmed intact. Wet ")));
    EXPECT_EQ(receipt.value("status"), QStringLiteral("received_destination"));
    // A blank warehouse and blank notes are not handled alike: the first drops its key from the
    // request, the second stays in it as null.
    runTask(state->receiveHubProcessedGradeDispatch(QStringLiteral("D1"), lines, QStringLiteral("  "), QStringLiteral("   ")));
    const auto receipts = rpcCalls(QStringLiteral("receive_hub_processed_grade_dispatch"));
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_EQ(receipts[0].value("p_dispatch_id"), "D1");
    EXPECT_EQ(receipts[0].value("p_receiving_facility_id"), "WH-1");
    EXPECT_EQ(receipts[0].value("p_notes"), "Seal not confirmed intact. Wet");
    EXPECT_EQ(receipts[0].value("p_received_lines").toArray().first().toObject().value("received_weight_kg").toDouble(), 600.5);
    EXPECT_FALSE(receipts[1].contains("p_receiving_facility_id"));
    // isNull is false for a key that is absent, so this also proves that p_notes was sent.
    EXPECT_TRUE(receipts[1].value("p_notes").isNull());
    answer("receive_hub_processed_grade_dispatch", QJsonArray());
    EXPECT_EQ(greenRefusal([&] { runTask(state->receiveHubProcessedGradeDispatch(QStringLiteral("D1"), lines, QStringLiteral("WH-1"))); }),
              QStringLiteral("Hub receive returned no result."));

    m_backend.table("facility_storage_locations").setKey({"location_id"});
    // The code is trimmed and put in capitals before it is stored, so "  bay-a2 " becomes "BAY-A2"
    // in the returned row and in the request.
    const QVariantMap bay = runTask(state->createReceiptStorageLocation(QStringLiteral(" WH-1 "), QStringLiteral("  bay-a2 "), 50000));
    EXPECT_EQ(bay.value("location_code"), QStringLiteral("BAY-A2"));
    const auto inserts = m_backend.requestsTo(QStringLiteral("/rest/v1/facility_storage_locations"));
    ASSERT_FALSE(inserts.isEmpty());
    const QJsonObject inserted = inserts.last().json().isEmpty() ? QJsonObject() : inserts.last().json();
    EXPECT_EQ(inserted.value("facility_id"), "WH-1");
    EXPECT_EQ(inserted.value("location_code"), "BAY-A2");
    EXPECT_EQ(inserted.value("capacity_kg").toDouble(), 50000);
    // The caller does not pass this flag; the operation adds it to the new bay.
    EXPECT_EQ(inserted.value("active"), true);

    state->isOnline = false;
    EXPECT_EQ(greenRefusal([&] { runTask(state->loadProcessedGradeDispatchReceiptManifest(QStringLiteral("D1"), QStringLiteral("WH-1"))); }),
              QStringLiteral("Hub incoming green manifest requires a verified, online collection-hub operator."));
}
