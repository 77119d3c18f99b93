/*
 * Drives the lot operations of the state object against the fixture's backend. A test adds table
 * rows or sets the answer of a remote call, runs the operation to its end with runTask, and then
 * checks the result together with the requests the backend recorded. Most refusals arrive as a
 * StateError whose message is compared word for word. Several tests go offline or change an answer
 * halfway, so their steps depend on their order.
 */
#include "lots_fixture.h"

#include "support/log_capture.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

TEST_F(LotsFixture, LotsComeNewestFirstWithTheirAllocations)
{
    m_backend.table("aggregate_lots").setKey({"aggregate_lot_id"});
    // The older lot is added first, so the expected order cannot come from the order of insertion.
    addLot({{"aggregate_lot_id", "L-OLD"}, {"lot_code", "A"}, {"created_at", "2026-01-01T00:00:00Z"}});
    addLot({{"aggregate_lot_id", "L-NEW"}, {"lot_code", "B"}, {"created_at", "2026-02-01T00:00:00Z"}});
    // Only the newer lot gets an allocation; the other one covers the empty list.
    addInput("L-NEW", "BATCH-1", 60.5, 1);
    const QList<QVariantMap> lots = runTask(state->loadAggregateLots());
    ASSERT_EQ(lots.size(), 2);
    EXPECT_EQ(lots[0].value("aggregate_lot_id").toString(), QStringLiteral("L-NEW"));
    EXPECT_EQ(LotDesk::allocatedBatchIds(lots[0]), QStringList{"BATCH-1"});
    EXPECT_DOUBLE_EQ(LotDesk::allocatedWeight(lots[0]), 60.5);
    EXPECT_TRUE(LotDesk::allocationRows(lots[1]).isEmpty());
    const auto read = reads("aggregate_lots").constLast();
    // The allocations are asked for inside the lot query itself, as nested rows.
    EXPECT_TRUE(param(read, "select").contains("aggregate_lot_inputs(batch_id, allocated_weight_kg, allocated_bags)"));
    EXPECT_EQ(param(read, "order"), QStringLiteral("created_at.desc"));

    // From here on the state is offline, so the successful load has to come before this line.
    state->isOnline = false;
    try {
        runTask(state->loadAggregateLots());
        // FAIL records the failure and returns from the test; it is reached only if the call did
        // not throw.
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Aggregate lot lookup requires a verified, online collection-hub operator."));
    }
}

TEST_F(LotsFixture, CreateAndBlendSendTrimmedParameters)
{
    m_backend.onRpc("create_aggregate_lot", [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"lot_code", "X"}}); });
    // The blend answers with an array of one row, and the caller receives that row as a map.
    m_backend.onRpc("blend_aggregate_lots", [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"target_lot_code", "BL-1"}, {"warnings", QJsonArray{"variety"}}}});
    });
    runTask(state->createAggregateLot("  ", " spec ", " LOC-A "));
    const QJsonObject create = rpcCalls("create_aggregate_lot").first();
    EXPECT_EQ(create.value("p_lot_code").toString(), QString(""));
    EXPECT_EQ(create.value("p_storage_location").toString(), QStringLiteral("LOC-A"));
    const QVariantMap blended = runTask(state->blendAggregateLots(" mix ", {"P", "A"}, " LOC-B "));
    EXPECT_EQ(blended.value("target_lot_code").toString(), QStringLiteral("BL-1"));
    const QJsonObject blend = rpcCalls("blend_aggregate_lots").first();
    // The source lots go out in the order given, P before A, and are not sorted.
    EXPECT_EQ(blend.value("p_source_lot_ids").toArray(), (QJsonArray{"P", "A"}));
    EXPECT_EQ(blend.value("p_evidence").toArray(), QJsonArray());
    EXPECT_EQ(blend.value("p_reason").toString(), QStringLiteral("mix"));

    // This replaces the earlier answer. An array without a row is reported as an error rather than
    // returned as an empty map.
    m_backend.onRpc("blend_aggregate_lots", [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    try {
        runTask(state->blendAggregateLots("r", {"P", "A"}, "L"));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The blend service returned an invalid response."));
    }
}

TEST_F(LotsFixture, AvailabilityLeavesOutAnyAllocatedOrEmptyBatch)
{
    // Only the first row is available. The second is partly allocated below, the third has no
    // weight, and the fourth has a status other than received_at_coop.
    for (const QJsonObject &row : {QJsonObject{{"batch_id", "B-FREE"}, {"batch_status", "received_at_coop"},
                                               {"coop_received_weight_kg", 100.06}, {"coop_received_bags", 2.9}},
                                   QJsonObject{{"batch_id", "B-PART"}, {"batch_status", "received_at_coop"},
                                               {"coop_received_weight_kg", 80}, {"coop_received_bags", 2}},
                                   QJsonObject{{"batch_id", "B-ZERO"}, {"batch_status", "received_at_coop"},
                                               {"coop_received_weight_kg", 0}, {"coop_received_bags", 2}},
                                   QJsonObject{{"batch_id", "B-MOVED"}, {"batch_status", "allocated"},
                                               {"coop_received_weight_kg", 50}, {"coop_received_bags", 1}}})
        addRow("harvest_batches", row);
    // Any allocation, even to another lot and with 0 bags, removes the whole batch: B-PART is not
    // offered with its remaining 70 kg.
    addInput("OTHER-LOT", "B-PART", 10, 0);
    const QHash<QString, BatchAvailability> available =
        runTask(state->loadBatchAllocationAvailability({"B-FREE", "B-PART", "B-ZERO", "B-MOVED"}));
    ASSERT_EQ(available.keys(), QStringList{"B-FREE"});
    EXPECT_DOUBLE_EQ(available.value("B-FREE").weightKg, 100.06);
    // The 2.9 bags are cut to 2, not rounded to 3, while the weight keeps its decimals.
    EXPECT_EQ(available.value("B-FREE").bags, 2);
    // The recorded requests are cleared so that the last check speaks only for the empty list,
    // which must be answered without asking the backend.
    m_backend.clearRequests();
    EXPECT_TRUE(runTask(state->loadBatchAllocationAvailability({})).isEmpty());
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(LotsFixture, LatestDispatchWaybillCarriesTheOverrideOfAnyLine)
{
    // The released override is on the line of the older dispatch and the newer one says false. The
    // waybill must still report true, since one released line of the lot is enough.
    for (const QJsonObject &line : {QJsonObject{{"aggregate_lot_id", "L1"}, {"dispatch_id", "D-OLD"}, {"quality_override_released", true}},
                                    QJsonObject{{"aggregate_lot_id", "L1"}, {"dispatch_id", "D-NEW"}, {"quality_override_released", false}},
                                    QJsonObject{{"aggregate_lot_id", "L2"}, {"dispatch_id", "D-X"}}})
        addRow("coop_dispatch_aggregate_lot_items", line);
    addRow("coop_dispatches", {{"dispatch_id", "D-OLD"}, {"waybill_number", "WB-1"}, {"dispatched_at", "2026-01-01T08:00:00Z"}});
    addRow("coop_dispatches", {{"dispatch_id", "D-NEW"}, {"waybill_number", "WB-2"}, {"origin_facility_id", "FAC-9"},
                               {"dispatched_at", "2026-02-01T08:00:00Z"}, {"qr_token", "tok"}});
    // The dispatch holds only the facility id; the name in the waybill comes from this row.
    addRow("trace_facilities", {{"facility_id", "FAC-9"}, {"facility_name", "Gatundu Hub"}});
    const QVariantMap waybill = runTask(state->loadAggregateLotWaybill("L1"));
    EXPECT_EQ(waybill.value("waybill_number").toString(), QStringLiteral("WB-2"));
    EXPECT_TRUE(waybill.value("quality_override_released").toBool());
    EXPECT_EQ(waybill.value("origin_facility_name").toString(), QStringLiteral("Gatundu Hub"));
    const auto read = reads("coop_dispatches").constLast();
    // Newest first with a limit of 1 lets the server choose the latest dispatch, here WB-2 of
    // February over WB-1 of January.
    EXPECT_EQ(param(read, "order"), QStringLiteral("dispatched_at.desc"));
    EXPECT_EQ(param(read, "limit"), QStringLiteral("1"));

    struct Missing {
        QString lot;
        QString message;
    };
    // The first lot has no dispatch line at all. The second has a line for D-X, but no row in
    // coop_dispatches, and gets a different message.
    for (const Missing &m : {Missing{"L-NONE", "No issued waybill was found for this aggregate lot."},
                             Missing{"L2", "The dispatch manifest could not be loaded."}}) {
        try {
            runTask(state->loadAggregateLotWaybill(m.lot));
            // ADD_FAILURE does not return, so the next case is still checked.
            ADD_FAILURE() << "no error for " << m.lot.toStdString();
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), m.message);
        }
    }
}

TEST_F(LotsFixture, DispatchSendsTrimmedTransportAndRestores)
{
    m_backend.onRpc("dispatch_aggregate_lot", [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"dispatch_id", "D-1"}, {"waybill_number", "WB-1"}});
    });
    const QVariantMap reply = runTask(state->dispatchAggregateLot("L1", "FAC-MILL", " Peter Mwangi ", " 0712345678 ",
                                                                  " SEAL-1 ", " KDA 123A "));
    EXPECT_EQ(reply.value("waybill_number").toString(), QStringLiteral("WB-1"));
    const QJsonObject params = rpcCalls("dispatch_aggregate_lot").first();
    // The whole object is compared, so a missing, extra or untrimmed parameter fails the test.
    EXPECT_EQ(params, (QJsonObject{{"p_aggregate_lot_id", "L1"}, {"p_destination_facility_id", "FAC-MILL"},
                                   {"p_truck_number", "KDA 123A"}, {"p_driver_name", "Peter Mwangi"},
                                   {"p_driver_phone", "0712345678"}, {"p_seal_number", "SEAL-1"}}));
    EXPECT_FALSE(m_backend.requestsTo("/rest/v1/profiles").isEmpty());
}

TEST_F(LotsFixture, HandoverNoteGoesUnderTheFacilityWithASafeName)
{
    // The space and both brackets each become an underscore and are not merged, which gives
    // hand_over__1_.pdf; the dot stays.
    const QString file = tempPath("hand over (1).pdf");
    {
        // The block closes the file, so its content is on disk before the upload reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 signed");
    }
    const QString path = runTask(state->uploadProcessorHandoverNote(file));
    // The name starts with the time in microseconds, for example 5 ms gives 5000. The fixture's
    // clock must show the same moment here as during the upload.
    const QString micros = QString::number(clock().msecsSinceEpoch() * 1000);
    EXPECT_EQ(path, kDispatchFacility + "/" + micros + "-hand_over__1_.pdf");
    bool stored = false;
    // The object is found by the name processor-handovers in its key, by the returned path at the
    // key's end, and by its content.
    for (auto it = m_backend.objects().constBegin(); it != m_backend.objects().constEnd(); ++it)
        stored = stored || (it.key().contains("processor-handovers") && it.key().endsWith(path) && it.value() == "%PDF-1.4 signed");
    EXPECT_TRUE(stored) << m_backend.objects().keys().join(", ").toStdString();

    // The path begins with the facility, so without an assigned one the same upload is refused.
    answerFacility(QString());
    try {
        runTask(state->uploadProcessorHandoverNote(file));
        FAIL() << "no error";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("No active facility is assigned."));
    }
}

TEST_F(LotsFixture, TokenChecksNeedThirtyTwoCharactersAndAConnection)
{
    int calls = 0;
    // The handler counts its calls, which shows whether a token reached the service or was turned
    // away before.
    m_backend.onRpc("verify_harvest_qr_token", [&calls](const QJsonObject &) {
        ++calls;
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "BATCH-1"}, {"commodity", "maize"}}});
    });
    // One character short of 32 gives no result and makes no call.
    EXPECT_FALSE(runTask(state->verifyHarvestQrToken(QString(31, QLatin1Char('a')))).has_value());
    EXPECT_EQ(calls, 0);
    const std::optional<QVariantMap> found = runTask(state->verifyHarvestQrToken(QString(32, QLatin1Char('a'))));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->value("batch_id").toString(), QStringLiteral("BATCH-1"));
    state->isOnline = false;
    // Offline, even a long enough token gives an empty result rather than an error, and the count
    // stays at 1.
    EXPECT_FALSE(runTask(state->verifyHarvestQrToken(QString(64, QLatin1Char('a')))).has_value());
    EXPECT_EQ(calls, 1);
}

TEST_F(LotsFixture, OverrideLookupRefusesStockThatLeftReception)
{
    m_backend.table("harvest_batches").setKey({"batch_id"});
    addRow("harvest_batches", {{"batch_id", "BATCH-A"}, {"batch_status", "allocated"}, {"coop_received_weight_kg", 60}});
    addRow("harvest_batches", {{"batch_id", "BATCH-D"}, {"batch_status", "dispatched"}});
    // An allocated batch is still accepted here, and the blanks around its id are ignored.
    EXPECT_EQ(runTask(state->loadBatchForManagerLotOverride(" BATCH-A ")).value("batch_id").toString(), QStringLiteral("BATCH-A"));
    // A dispatched batch, an id without a row and a blank id are each refused with their own
    // message.
    const QList<QPair<QString, QString>> refusals{
        {"BATCH-D", "Only received facility stock can be reassigned to an automatic lot."},
        {"BATCH-Z", "The batch could not be found in this facility custody."},
        {"  ", "Enter or scan a received batch ID first."}};
    for (const auto &[id, message] : refusals) {
        try {
            runTask(state->loadBatchForManagerLotOverride(id));
            ADD_FAILURE() << "no error for " << id.toStdString();
        } catch (const StateError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}
