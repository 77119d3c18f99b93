/*
 * Checks the lot desk's rules as plain functions, with no screen or backend: a lot row goes in as
 * a QVariantMap, and stages, labels, colours, menu entries, capacity figures, waybill data or
 * messages come out. Rows come from lotsRow and get further keys by insert where it has no
 * parameter for them. Two local helpers flatten the stage filters and the menu into lists, so a
 * whole result is compared at once, order included. The tables of cases run in loops that add the
 * case's input to the failure message. The tests share no state and can run in any order.
 */
#include "lots_fixture.h"

#include "services/farmer/batch_item.h"

#include <gtest/gtest.h>

namespace {

using LotDesk::LotAction;

// Asks matchesStage about every filter in turn, so one lot can come back under several keys. The
// result keeps the order of stageFilters(), and the expected lists below are written in that
// order.
QStringList lotRulesStages(const QVariantMap &lot)
{
    QStringList in;
    for (const LotDesk::StageFilter &filter : LotDesk::stageFilters())
        if (LotDesk::matchesStage(lot, filter.key))
            in.append(filter.key);
    return in;
}

// Drops the entry texts and keeps the actions in menu order, so a comparison also fails when an
// entry moves. The facility type is passed on because the same lot gets a different menu at a wet
// mill than at a collection hub.
QList<LotAction> lotRulesActions(const QVariantMap &lot, const QString &facilityType = QStringLiteral("collection_hub"))
{
    QList<LotAction> actions;
    for (const LotDesk::MenuEntry &entry : LotDesk::menuEntries(lot, facilityType))
        actions.append(entry.action);
    return actions;
}

} // namespace

TEST(LotRules, StageMembershipStatusLabelAndColour)
{
    struct Case {
        QVariant status;
        QVariant state;
        QStringList stages;
        QString label;
        QRgb colour;
    };
    // An invalid QVariant makes lotsRow leave the key out. The first case is therefore a lot with
    // neither status nor state, which is labelled "open" and counts as intake.
    const QVariant none;
    // Status and state both count. A state of "dispatched" alone puts an open lot in the
    // dispatched stage, and a dispatched lot still in processing_wip is in two stages. A
    // dispatched lot keeps its label while the colour follows the state: 0xFF15803D with
    // finished_available, 0xFF7C3AED with processing_wip. A state without wording of its own is
    // shown with spaces for underscores, as in "quality hold review".
    const QList<Case> cases{
        {none, none, {"all", "intake"}, "open", 0xFF3B82F6},
        {"sealed", "available_reception", {"all", "intake"}, "sealed", 0xFFD97706},
        {"dispatched", "available_reception", {"all", "dispatched"}, "Dispatched", 0xFF3B82F6},
        {"dispatched", "finished_available", {"all", "dispatched"}, "Dispatched", 0xFF15803D},
        {"open", "parchment_ready_for_dispatch", {"all", "processing"}, "Ready for dry-mill dispatch", 0xFF0F766E},
        {"open", "pending_processing_acceptance", {"all", "processing"}, "Pending Acceptance", 0xFFD97706},
        {"dispatched", "processing_wip", {"all", "processing", "dispatched"}, "Dispatched", 0xFF7C3AED},
        {"open", "held", {"all", "processing"}, "held", 0xFF7C3AED},
        {"processed", "finished_available", {"all", "ready"}, "Finished", 0xFF15803D},
        {"open", "dispatched", {"all", "dispatched"}, "dispatched", 0xFF22C55E},
        {"open", "quality_hold_review", {"all"}, "quality hold review", 0xFF3B82F6},
    };
    for (const Case &c : cases) {
        const QVariantMap lot = lotsRow(QStringLiteral("L"), c.status, c.state);
        const std::string what = (c.status.toString() + QLatin1Char('/') + c.state.toString()).toStdString();
        EXPECT_EQ(lotRulesStages(lot), c.stages) << what;
        EXPECT_EQ(LotDesk::statusLabel(lot), c.label) << what;
        EXPECT_EQ(LotDesk::statusColours(lot).foreground, c.colour) << what;
    }
    // An unknown key matches nothing; it does not fall back to "all".
    EXPECT_FALSE(LotDesk::matchesStage(lotsRow("L", none, none), QStringLiteral("archived")));
}

TEST(LotRules, MenuEntriesFollowStatusStateFormAndFacility)
{
    using A = LotAction;
    struct Case {
        QVariantMap lot;
        QString facility;
        QList<A> actions;
    };
    // lotsRow has no parameter for auto_created, so the flag is added afterwards. It is what
    // brings overrideAllocate into the menu.
    QVariantMap automatic = lotsRow("L", "open", "available_reception", "dry_parchment");
    automatic.insert(QStringLiteral("auto_created"), true);
    // A missing or unknown product form offers neither dispatch nor processing. Green coffee can
    // be dispatched but not sent to processing, while cherry at the hub can do both. Once the same
    // cherry lot is sealed, only dispatch and the export remain, so allocating and blending need
    // an open lot.
    const QList<Case> cases{
        {lotsRow("L", {}, {}), "collection_hub", {A::allocate, A::blend, A::exportEudr}},
        {lotsRow("L", {}, {}, "legacy_unknown"), "collection_hub", {A::allocate, A::blend, A::exportEudr}},
        {lotsRow("L", "open", "available_reception", "green_coffee_beans"), "collection_hub",
         {A::allocate, A::blend, A::dispatch, A::exportEudr}},
        {automatic, "wet_mill", {A::allocate, A::overrideAllocate, A::sendToProcessing, A::blend, A::exportEudr}},
        {lotsRow("L", "open", "available_reception", "coffee_cherry"), "collection_hub",
         {A::allocate, A::sendToProcessing, A::blend, A::dispatch, A::exportEudr}},
        {lotsRow("L", "sealed", "available_reception", "coffee_cherry"), "collection_hub", {A::dispatch, A::exportEudr}},
        {lotsRow("L", "processed", "finished_available"), "collection_hub", {A::gradeDispatch, A::exportEudr}},
        {lotsRow("L", "dispatched", "finished_available"), "collection_hub", {A::shareWaybill, A::exportEudr}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lotRulesActions(c.lot, c.facility), c.actions) << c.lot.value("product_form").toString().toStdString();
    // Gives the text of the processing entry, or an empty string when the menu has none, so a
    // missing entry fails the comparison below instead of passing unnoticed.
    const auto textOf = [](const QVariantMap &lot, const QString &facility) {
        for (const LotDesk::MenuEntry &entry : LotDesk::menuEntries(lot, facility))
            if (entry.action == A::sendToProcessing)
                return entry.text;
        return QString();
    };
    // The same action on the same lot is worded by facility: the wet mill releases dry parchment
    // for the mill, the hub dispatches it to processing.
    EXPECT_EQ(textOf(automatic, "wet_mill"), QStringLiteral("Release for mill dispatch"));
    EXPECT_EQ(textOf(automatic, "collection_hub"), QStringLiteral("Dispatch to processing"));
}

TEST(LotRules, CapacityFillAndBatchCounts)
{
    struct Case {
        double allocated;
        QVariant target;
        std::optional<int> percent;
    };
    // The percentage is rounded and capped: 49.5 of 100 gives 50, 33.3 gives 33 and 150 gives 100.
    // A missing, zero or negative target gives no ratio at all, so nothing is divided by zero.
    const QList<Case> cases{{0, 100.0, 0}, {49.5, 100.0, 50}, {150, 100.0, 100}, {30, QVariant(), std::nullopt},
                            {30, 0.0, std::nullopt}, {30, -5.0, std::nullopt}, {33.3, 100.0, 33}};
    for (const Case &c : cases) {
        const std::optional<double> ratio = LotDesk::fillRatio(c.allocated, c.target);
        // This stops the test when only one side has a value. The dereference of c.percent below
        // relies on both being present together.
        ASSERT_EQ(ratio.has_value(), c.percent.has_value()) << c.allocated;
        if (ratio)
            EXPECT_EQ(LotDesk::fillPercent(*ratio), *c.percent) << c.allocated;
    }
    // The allocations add up to 100 + 50 = 150 kg against a target of 100. The text keeps the true
    // 150.0 while the ratio and the percentage stop at full.
    QVariantMap lot = lotsRow("L", {}, {}, {}, {{"BATCH-1", 100.0, 2}, {"BATCH-2", 50.0, 1}});
    lot.insert(QStringLiteral("target_weight_kg"), 100.0);
    const LotDesk::Capacity full = LotDesk::capacity(lot);
    EXPECT_EQ(full.label, QStringLiteral("Lot Packing Capacity"));
    EXPECT_EQ(full.value, QStringLiteral("150.0 / 100.0 kg (100%)"));
    EXPECT_DOUBLE_EQ(*full.ratio, 1.0);
    // Without a target there is nothing to measure against, so only the allocated weight is
    // written.
    lot.remove(QStringLiteral("target_weight_kg"));
    EXPECT_EQ(LotDesk::capacity(lot).value, QStringLiteral("150.0 kg"));
    EXPECT_EQ(LotDesk::allocatedBatchesText(1), QStringLiteral("1 Allocated Batch"));
    EXPECT_EQ(LotDesk::allocatedBatchesText(0), QStringLiteral("0 Allocated Batches"));
    EXPECT_EQ(LotDesk::allocateButtonText(0), QStringLiteral("Allocate 0 batches"));
    EXPECT_EQ(LotDesk::allocateButtonText(1), QStringLiteral("Allocate 1 batch"));

    // A lot row whose inputs are missing, null or hold no map has no allocations.
    for (const QVariant &inputs : {QVariant(), QVariant::fromValue(nullptr), QVariant(QVariantList{1, "x"})}) {
        // The row is built without allocations so that the key holds exactly the value under test.
        // The last of them is a list whose items are a number and a string, not maps.
        QVariantMap bare = lotsRow("L", {}, {});
        bare.insert(QStringLiteral("aggregate_lot_inputs"), inputs);
        EXPECT_TRUE(LotDesk::allocationRows(bare).isEmpty());
    }
}

TEST(LotRules, LotBatchesComeFromAllocationsOrTheLotIdInListOrder)
{
    // The allocations name BATCH-3 before BATCH-1 on purpose: the result has to follow the batch
    // list, not the allocation rows.
    const QVariantMap lot = lotsRow("L1", {}, {}, {}, {{"BATCH-3", 1, 1}, {"BATCH-1", 1, 1}});
    QList<BatchItem> batches;
    for (const char *id : {"BATCH-1", "BATCH-2", "BATCH-3", "BATCH-4"}) {
        BatchItem b;
        b.batchId = QLatin1String(id);
        batches.append(b);
    }
    // BATCH-4 has no allocation row and belongs to the lot through its own aggregateLotId. BATCH-2
    // has neither link and must be left out.
    batches[3].aggregateLotId = QStringLiteral("L1");
    QStringList ids;
    for (const BatchItem &b : LotDesk::lotBatches(lot, batches))
        ids.append(b.batchId);
    EXPECT_EQ(ids, (QStringList{"BATCH-1", "BATCH-3", "BATCH-4"}));

    // An allocated batch the list does not hold follows, as its allocation row gives it.
    const QVariantMap wider = lotsRow("L1", {}, {}, {}, {{"BATCH-9", 240.5, 4}, {"BATCH-3", 1, 1}});
    // BATCH-9 comes first among the allocations but last in the result, because batches found in
    // the list go ahead of those known only by an allocation. BATCH-1 drops out, as this lot does
    // not allocate it.
    const QList<BatchItem> found = LotDesk::lotBatches(wider, batches);
    ids.clear();
    for (const BatchItem &b : found)
        ids.append(b.batchId);
    EXPECT_EQ(ids, (QStringList{"BATCH-3", "BATCH-4", "BATCH-9"}));
    // Weight and bags come from the allocation row. It has no plot name, so that field stays
    // empty.
    EXPECT_DOUBLE_EQ(found.last().weight, 240.5);
    EXPECT_EQ(found.last().bags, 4);
    EXPECT_TRUE(found.last().plotName.isEmpty());
}

TEST(LotRules, BlendCodesAndSourcesKeepEveryTypedCode)
{
    // Codes are trimmed at both ends, and the empty pieces between or after commas are dropped.
    EXPECT_EQ(LotDesk::blendCodes(QStringLiteral("  A , , B  ,")), (QStringList{"A", "B"}));
    const QList<QVariantMap> eligible{{{"lot_code", "A"}, {"aggregate_lot_id", "ID-A"}},
                                      {{"lot_code", "P"}, {"aggregate_lot_id", "ID-P"}},
                                      {{"lot_code", "B"}, {"aggregate_lot_id", "ID-B"}}};
    struct Case {
        QString typed;
        QStringList ids;
        std::optional<QString> missing;
    };
    // The parent lot's id comes first even when nothing is typed. Duplicates are kept, so "A, A,
    // P" gives ID-P, ID-A, ID-A, ID-P with the parent in it twice. Codes are matched by case: "a"
    // is not "A" and is reported as missing.
    const QList<Case> cases{
        {"A, B", {"ID-P", "ID-A", "ID-B"}, std::nullopt},
        {"A, A, P", {"ID-P", "ID-A", "ID-A", "ID-P"}, std::nullopt},
        {"P", {"ID-P", "ID-P"}, std::nullopt},
        {"", {"ID-P"}, std::nullopt},
        {"A, a", {"ID-P", "ID-A"}, QStringLiteral("a")},
    };
    for (const Case &c : cases) {
        const LotDesk::BlendSources sources = LotDesk::blendSources("ID-P", LotDesk::blendCodes(c.typed), eligible);
        EXPECT_EQ(sources.missing, c.missing) << c.typed.toStdString();
        // With a missing code the id list is not checked; only the reported code matters then.
        if (!c.missing)
            EXPECT_EQ(sources.lotIds, c.ids) << c.typed.toStdString();
    }
}

TEST(LotRules, ScannedLabelsAndOverrideNotices)
{
    struct Label {
        QString scanned;
        std::optional<QString> token;
        std::optional<QString> batch;
    };
    // The token prefix must be in capitals, and spaces around the scan are ignored. A batch id is
    // looked for anywhere in the text: the first match wins and ends at the first character that
    // cannot belong to it, so "BATCH-2026-0004x!" loses its "!". Lower-case "batch-12" is not an
    // id.
    const QList<Label> labels{
        {"  KV1:H:abc123  ", QStringLiteral("abc123"), std::nullopt},
        {"kv1:h:abc BATCH-77", std::nullopt, QStringLiteral("BATCH-77")},
        {"Label BATCH-2026-0004x! and BATCH-9", std::nullopt, QStringLiteral("BATCH-2026-0004x")},
        {"batch-12", std::nullopt, std::nullopt},
    };
    for (const Label &l : labels) {
        EXPECT_EQ(LotDesk::harvestLabelToken(l.scanned), l.token) << l.scanned.toStdString();
        // The batch id is only compared for scans that are not labels.
        if (!l.token)
            EXPECT_EQ(LotDesk::batchIdIn(l.scanned), l.batch) << l.scanned.toStdString();
    }
    // An error is recognised by a phrase inside it, so the "ERROR: " in front does no harm. The
    // match depends on case: the last row has the first row's words in capitals and gets the
    // general message.
    const QList<QPair<QString, QString>> notices{
        {"ERROR: this batch is already in the selected automatic lot", "This batch is already in this lot. No override is needed."},
        {"processing records exist; only an allocation in an open automatic lot can move",
         "This batch can only be moved from an open automatic lot."},
        {"source lot has processing records", "This batch cannot be moved because its source lot has processing records."},
        {"This Batch Is Already In The Selected Automatic Lot",
         "Could not record the manager override. Please review the batch and try again."},
    };
    for (const auto &[error, message] : notices)
        EXPECT_EQ(LotDesk::overrideErrorMessage(error), message) << error.toStdString();
    // Evidence is split by line, each line is trimmed and blank lines vanish, so a text of white
    // space alone gives an empty list.
    EXPECT_EQ(LotDesk::evidenceLines(QStringLiteral("  \n\t\n")), QStringList());
    EXPECT_EQ(LotDesk::evidenceLines(QStringLiteral(" APR-1 \n\nphoto 7")), (QStringList{"APR-1", "photo 7"}));
}

TEST(LotRules, WaybillLinesAndRequest)
{
    QVariantMap lot = lotsRow("L1", "dispatched", "available_reception", "green_coffee_beans",
                              {{"BATCH-1", 60.0, 1}, {"BATCH-2", 55.5, 1}, {"BATCH-3", 40.0, 1}});
    lot.insert(QStringLiteral("quality_grade"), QStringLiteral("AA"));
    // These lines are built before any grade is added below. They keep their null grade, which is
    // why later checks of the grade call waybillLineItems again.
    const QList<QVariantMap> lines = LotDesk::waybillLineItems(lot);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1].value("lot_code").toString(), QStringLiteral("BATCH-2"));
    EXPECT_DOUBLE_EQ(lines[1].value("loaded_weight_kg").toDouble(), 55.5);
    // The lines carry the lot's target grade, else its grade; its intake grade is not one.
    EXPECT_TRUE(lines[0].value("grade").isNull());
    lot.insert(QStringLiteral("grade"), QStringLiteral("AB"));
    EXPECT_EQ(LotDesk::waybillLineItems(lot)[2].value("grade").toString(), QStringLiteral("AB"));
    lot.insert(QStringLiteral("target_grade"), QStringLiteral("PB"));
    EXPECT_EQ(LotDesk::waybillLineItems(lot)[0].value("grade").toString(), QStringLiteral("PB"));
    EXPECT_EQ(lines[0].value("commodity").toString(), QStringLiteral("Coffee"));

    // A lot without allocations still gets one line, made from its own code, total bags and
    // available weight.
    QVariantMap bare = lotsRow("L2", {}, {});
    bare.insert(QStringLiteral("total_bags"), 4);
    bare.insert(QStringLiteral("available_weight_kg"), 240.0);
    const QList<QVariantMap> single = LotDesk::waybillLineItems(bare);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].value("lot_code").toString(), QStringLiteral("LOT-L2"));
    EXPECT_EQ(single[0].value("loaded_bags").toInt(), 4);
    EXPECT_DOUBLE_EQ(single[0].value("loaded_weight_kg").toDouble(), 240.0);
    EXPECT_TRUE(single[0].value("grade").isNull());

    // A fixed time stands in for the present, so the fallback dispatch time can be compared
    // exactly.
    const QDateTime now(QDate(2026, 5, 2), QTime(10, 30));
    // A dispatch that holds only a bag count shows the fallback of each field. The count is cut to
    // a whole number, so 2.7 gives 2 bags.
    const WaybillShareRequest fallback = LotDesk::waybillRequest(lot, {{"total_bags", 2.7}}, now);
    EXPECT_EQ(fallback.waybillNumber, QStringLiteral("WAYBILL"));
    EXPECT_EQ(fallback.destinationName, QStringLiteral("Destination mill"));
    EXPECT_EQ(fallback.originFacilityName, QStringLiteral("Collection Hub"));
    EXPECT_EQ(fallback.driverName, QStringLiteral("N/A"));
    EXPECT_EQ(fallback.totalBags, 2);
    EXPECT_EQ(fallback.dispatchTime, now);
    EXPECT_FALSE(fallback.qrToken.has_value());
    // No waybill number is given here, so the dispatch id takes its place.
    const WaybillShareRequest full = LotDesk::waybillRequest(
        lot, {{"dispatch_id", "D-9"}, {"qr_token", "tok"}, {"quality_override_released", true},
              {"dispatched_at", "2026-05-01T08:15:00"}, {"origin_facility_name", "Gatundu Hub"}},
        now);
    EXPECT_EQ(full.waybillNumber, QStringLiteral("D-9"));
    EXPECT_EQ(full.qrToken, QStringLiteral("tok"));
    EXPECT_TRUE(full.qualityOverrideReleased);
    EXPECT_EQ(full.originFacilityName, QStringLiteral("Gatundu Hub"));
    // The dispatch's own time wins over now: the date is 1 May, while now is 2 May.
    EXPECT_EQ(full.dispatchTime.date(), QDate(2026, 5, 1));
}

TEST(LotRules, HandoverNoteNamesKeepOnlySafeCharacters)
{
    // Each character that is not kept becomes one underscore, so ") " style runs are not merged: "
    // (" turns into two. Dots stay but slashes do not, so a name cannot add folders to the path.
    EXPECT_EQ(LotDesk::handoverNoteName(QStringLiteral("hand over (1).pdf")), QStringLiteral("hand_over__1_.pdf"));
    EXPECT_EQ(LotDesk::handoverNoteName(QStringLiteral("../../etc/passwd")), QStringLiteral(".._.._etc_passwd"));
    // The path is the facility, a slash, the number, a hyphen and the cleaned name. The accented
    // letter counts as one character and gives one underscore.
    EXPECT_EQ(LotDesk::handoverNotePath(QStringLiteral("FAC-1"), 1700000000000000, QStringLiteral("nöte.pdf")),
              QStringLiteral("FAC-1/1700000000000000-n_te.pdf"));
}
