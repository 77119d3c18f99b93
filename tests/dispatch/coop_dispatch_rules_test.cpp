/*
 * Checks the rules behind a cooperative's truck dispatch, from choosing cargo to the shared
 * waybill. Selected batches and lots, with the quantities typed for them, go through
 * planSubmission, which returns either a refusal message or a plan. The plan feeds the dispatch
 * request, and together with the server's reply it gives the issued ticket shown on the card and
 * in the PDF. Typed quantities are treated in two ways: the running totals replace an unreadable
 * text with the batch's own figure, while submission refuses it. The last tests cover the ticket's
 * drawn outline and the file name of the shared document.
 */
#include "screens/aggregator/truck_dispatch/waybill_ticket_card.h"
#include "screens/aggregator/truck_dispatch/waybill_ticket_geometry.h"
#include "widgets/qr_view.h"

#include <QtWidgets/QLabel>
#include "services/dispatch/coop_dispatch_rules.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "support/recording_document_sink.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace {

// The defaults make a batch that has been received and can be dispatched; a test passes another
// status or plot where that is the point. The grade is the same throughout.
BatchItem coopRulesBatch(const char *id, const char *commodity, double weight, int bags,
                         const char *status = "received_at_coop", const char *plot = "Ridge")
{
    BatchItem batch;
    batch.batchId = QString::fromUtf8(id);
    batch.commodity = QString::fromUtf8(commodity);
    batch.plotName = QString::fromUtf8(plot);
    batch.weight = weight;
    batch.bags = bags;
    batch.grade = QStringLiteral("AA");
    batch.batchStatus = QString::fromUtf8(status);
    return batch;
}

// Weight and bags are variants so that a test can pass fractions or an empty variant, as a lot
// record may hold them.
QVariantMap coopRulesLot(const char *id, const char *code, QVariant weight, QVariant bags)
{
    return {{QStringLiteral("aggregate_lot_id"), QString::fromUtf8(id)},
            {QStringLiteral("lot_code"), QString::fromUtf8(code)},
            {QStringLiteral("commodity"), QStringLiteral("Coffee")},
            {QStringLiteral("storage_location"), QStringLiteral("Store B")},
            {QStringLiteral("available_weight_kg"), weight},
            {QStringLiteral("available_bags"), bags}};
}

// A valid starting point with nothing selected yet. No texts are entered for weight or bags, so a
// selected batch counts with its own figures until a test types something. L1 has fractional bags
// (5.9) to show how they are cut.
CoopDispatch::SubmissionInput coopRulesInput()
{
    CoopDispatch::SubmissionInput input;
    input.destinationFacilityId = QStringLiteral("fac-mill");
    input.aggregator = true;
    input.batches = {coopRulesBatch("B-500", "Coffee", 500, 10), coopRulesBatch("B-other", "Maize", 80, 2)};
    input.dispatchableLots = {coopRulesLot("L1", "LOT-1", 250.7, 5.9)};
    return input;
}

// Reduces the result to one text: the message of a refusal, or an empty text when a plan was made.
// The case table below uses the empty text to mean accepted.
QString coopRulesRefusal(const std::variant<CoopDispatch::Refusal, CoopDispatch::SubmissionPlan> &result)
{
    return std::holds_alternative<CoopDispatch::Refusal>(result) ? std::get<CoopDispatch::Refusal>(result).message
                                                                 : QString();
}

} // namespace

TEST(CoopDispatchRules, CommodityIconsFirstRuleWins)
{
    using CoopDispatch::CommodityIcon;
    // Matching looks for a word inside the name and ignores case. "Coffee tea blend" fits both the
    // coffee and the tea rule and must give coffee, so the coffee rule has to be tried before the
    // tea rule. A name that fits none, the empty one included, gets the inventory icon.
    const std::pair<const char *, CommodityIcon> cases[] = {
        {"Coffee", CommodityIcon::coffee},          {"KAHAWA", CommodityIcon::coffee},
        {"Coffee tea blend", CommodityIcon::coffee}, {"Yellow corn", CommodityIcon::grain},
        {"Mahindi", CommodityIcon::grain},          {"Black tea", CommodityIcon::hotBeverage},
        {"Ngano", CommodityIcon::grass},            {"wheat", CommodityIcon::grass},
        {"Avocado", CommodityIcon::inventory},      {"", CommodityIcon::inventory},
    };
    for (const auto &[commodity, icon] : cases)
        EXPECT_EQ(CoopDispatch::commodityIcon(QString::fromUtf8(commodity)), icon) << commodity;
}

TEST(CoopDispatchRules, SearchesAndCommodityChips)
{
    const QList<BatchItem> all = {coopRulesBatch("KV-aa1", "Coffee", 10, 1), coopRulesBatch("KV-bb2", "coffee", 10, 1),
                                  coopRulesBatch("KV-cc3", "Maize", 10, 1, "sealed"),
                                  coopRulesBatch("KV-dd4", "Tea", 10, 1, "received_at_coop", "Hill top")};
    const QList<BatchItem> received = CoopDispatch::receivedBatches(all);
    // KV-cc3 is sealed and drops out, so index 2 below is KV-dd4. The test stops here if the size
    // is wrong, because the indexes would run past the end.
    ASSERT_EQ(received.size(), 3);
    // "All" comes first, then the commodities in the order of the batches. Spellings that differ
    // in case get chips of their own, and Maize has none because its batch was filtered out
    // before.
    EXPECT_EQ(CoopDispatch::commodityChips(received),
              (QStringList{QStringLiteral("All"), QStringLiteral("Coffee"), QStringLiteral("coffee"), QStringLiteral("Tea")}));

    // The chip "Coffee" also shows "coffee"; searches are lower-cased, never trimmed.
    EXPECT_TRUE(CoopDispatch::batchVisible(received[1], QString(), QStringLiteral("Coffee")));
    EXPECT_FALSE(CoopDispatch::batchVisible(received[2], QString(), QStringLiteral("Coffee")));
    EXPECT_TRUE(CoopDispatch::batchVisible(received[2], QStringLiteral("HILL"), QStringLiteral("All")));
    // The blank counts as part of the search: " top" is found inside "hill top", whereas " kv" in
    // the next check is not found, since nothing stands before the "kv" of the batch id.
    EXPECT_TRUE(CoopDispatch::batchVisible(received[2], QStringLiteral(" top"), QStringLiteral("All")));
    EXPECT_FALSE(CoopDispatch::batchVisible(received[0], QStringLiteral(" kv"), QStringLiteral("All")));

    QVariantMap lot = coopRulesLot("L1", "lot-abc", 1, 1);
    // Without the key there is no location to compare. The search for "store" below would
    // otherwise match "Store B".
    lot.remove(QStringLiteral("storage_location"));
    EXPECT_TRUE(CoopDispatch::lotVisible(lot, QStringLiteral("LOT-A")));
    EXPECT_TRUE(CoopDispatch::lotVisible(lot, QString()));
    EXPECT_FALSE(CoopDispatch::lotVisible(lot, QStringLiteral(" lot")));
    EXPECT_FALSE(CoopDispatch::lotVisible(lot, QStringLiteral("store"))); // missing value never matches
}

TEST(CoopDispatchRules, BarTotalsCountsAndShortLoad)
{
    const BatchItem batch = coopRulesBatch("B-500", "Coffee", 500, 10);
    // L1 counts with 250.7 kg and, cut toward zero, 5 bags. L2 has empty variants, which add 0 to
    // both sums.
    const QList<QVariantMap> lots = {coopRulesLot("L1", "LOT-1", 250.7, 5.9), coopRulesLot("L2", "LOT-2", QVariant(), QVariant())};

    // A text that is not a number counts as the batch's own figure.
    const CoopDispatch::CargoTotals totals = CoopDispatch::cargoTotals({{batch, QStringLiteral("abc"), QStringLiteral("x")}}, lots);
    // 500 kg in place of "abc" plus 250.7 gives 750.7; 10 bags in place of "x" plus 5 gives 15.
    // Had the bags been rounded, the sum would be 16.
    EXPECT_DOUBLE_EQ(totals.weightKg, 750.7);
    EXPECT_EQ(totals.bags, 15);

    EXPECT_EQ(CoopDispatch::countsText(0, 1), QStringLiteral("0 batches / 1 lot"));
    EXPECT_EQ(CoopDispatch::countsText(1, 2), QStringLiteral("1 batch / 2 lots"));
    // A first count of 0 gives the plain label even though the second is 1, and (1, 1) shows 1, so
    // the two counts are not added up.
    EXPECT_EQ(CoopDispatch::internalButtonText(0, 1), QStringLiteral("Internal Dispatch"));
    EXPECT_EQ(CoopDispatch::internalButtonText(1, 1), QStringLiteral("Internal (1)"));

    // The typed weight is compared as a number with the batch's 500 kg, so "500.000" is not short.
    // An empty text and "499,5" cannot be read as numbers and count as the full 500, which is why
    // the comma text is not short here although it looks smaller.
    const std::pair<const char *, bool> shortCases[] = {
        {"499.5", true}, {"500", false}, {"500.000", false}, {"600", false}, {"", false}, {"499,5", false}};
    for (const auto &[typed, isShort] : shortCases)
        EXPECT_EQ(CoopDispatch::isShortLoad({{batch, QString::fromUtf8(typed), QStringLiteral("10")}}), isShort) << typed;
    EXPECT_FALSE(CoopDispatch::isShortLoad({})); // lots alone are never short
}

TEST(CoopDispatchRules, SubmissionChecksInOrder)
{
    struct Case {
        const char *name;
        // Changes a fresh, valid input just enough to reach the check named by the case.
        std::function<void(CoopDispatch::SubmissionInput &)> change;
        // Empty when the input must be accepted.
        QString refusal;
    };
    // One message serves for too much, zero weight and unreadable text alike.
    const QString quantity = QStringLiteral("Enter actual loaded quantity for B-500.");
    // The limits lie at the edges: 500.001 of 500 kg is refused, so there is no tolerance, and so
    // are 11 of 10 bags. Zero kg is refused but zero bags are accepted. "499,5" is refused here,
    // unlike in the totals. A short load needs a reason of at least three characters after
    // trimming: " ab " leaves two and fails, "wet" passes.
    const Case cases[] = {
        {"nothing selected", [](auto &) {}, QStringLiteral("Please select at least one harvest batch or aggregate lot for dispatch.")},
        {"no destination", [](auto &in) { in.selectedLotIds = {QStringLiteral("L1")}; in.destinationFacilityId.reset(); },
         QStringLiteral("Select a destination collection hub or mill.")},
        {"not aggregator", [](auto &in) { in.selectedLotIds = {QStringLiteral("L1")}; in.aggregator = false; },
         QStringLiteral("Only an authorized cooperative operator can issue a dispatch.")},
        {"batch gone", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-gone")}; },
         QStringLiteral("One or more selected batches are no longer available. Refresh and try again.")},
        {"lot gone", [](auto &in) { in.selectedLotIds = {QStringLiteral("L-gone")}; },
         QStringLiteral("One or more selected lots are no longer dispatchable. Refresh and try again.")},
        {"over weight", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.weightTexts[QStringLiteral("B-500")] = QStringLiteral("500.001"); }, quantity},
        {"over bags", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.bagsTexts[QStringLiteral("B-500")] = QStringLiteral("11"); }, quantity},
        {"zero kg", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.weightTexts[QStringLiteral("B-500")] = QStringLiteral("0"); }, quantity},
        {"comma", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.weightTexts[QStringLiteral("B-500")] = QStringLiteral("499,5"); }, quantity},
        {"short, two letters", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.weightTexts[QStringLiteral("B-500")] = QStringLiteral("499.5"); in.varianceText = QStringLiteral(" ab ");},
         QStringLiteral("Explain the short load before issuing the waybill.")},
        {"short, three letters", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.weightTexts[QStringLiteral("B-500")] = QStringLiteral("499.5"); in.varianceText = QStringLiteral("wet");}, QString()},
        {"zero bags accepted", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; in.bagsTexts[QStringLiteral("B-500")] = QStringLiteral("0"); }, QString()},
        {"starting texts", [](auto &in) { in.selectedBatchIds = {QStringLiteral("B-500")}; }, QString()},
    };
    for (const Case &c : cases) {
        // Built anew in each round, so that the changes of one case do not carry over to the next.
        CoopDispatch::SubmissionInput input = coopRulesInput();
        c.change(input);
        EXPECT_EQ(coopRulesRefusal(CoopDispatch::planSubmission(input)), c.refusal) << c.name;
    }
}

TEST(CoopDispatchRules, LinesManifestAndRequest)
{
    CoopDispatch::SubmissionInput input = coopRulesInput();
    input.selectedBatchIds = {QStringLiteral("B-500")};
    input.selectedLotIds = {QStringLiteral("L1")};
    // The blanks are dropped before the number is read. At 499.5 of 500 kg the load is short, so
    // the variance text on the next line is needed: without it the result would be a refusal.
    input.weightTexts[QStringLiteral("B-500")] = QStringLiteral(" 499.5 ");
    input.varianceText = QStringLiteral("Spilled");
    const auto result = CoopDispatch::planSubmission(input);
    // Stops the test on a refusal; std::get would otherwise throw. The plan below is a reference
    // into result, which has to stay alive while it is used.
    ASSERT_TRUE(std::holds_alternative<CoopDispatch::SubmissionPlan>(result));
    const auto &plan = std::get<CoopDispatch::SubmissionPlan>(result);
    ASSERT_EQ(plan.batchLines.size(), 1);
    EXPECT_DOUBLE_EQ(plan.batchLines[0].value(QStringLiteral("loaded_weight_kg")).toDouble(), 499.5);
    // No bag text was entered for B-500, so the batch's own 10 bags are loaded.
    EXPECT_EQ(plan.batchLines[0].value(QStringLiteral("loaded_bags")).toLongLong(), 10);
    ASSERT_EQ(plan.lotLines.size(), 1);
    EXPECT_EQ(plan.lotLines[0].value(QStringLiteral("loaded_bags")).toLongLong(), 5); // cut toward zero
    EXPECT_DOUBLE_EQ(plan.lotLines[0].value(QStringLiteral("loaded_weight_kg")).toDouble(), 250.7);

    // The blank truck number and the empty last text show what is passed on as it stands: blanks
    // are not removed here, and an empty reason is sent as a text and not left out.
    const MixedDispatchRequest request = CoopDispatch::mixedDispatchRequest(
        plan, QStringLiteral("fac-mill"),
        {QStringLiteral("   "), QStringLiteral("Ann"), QStringLiteral("0700"), QStringLiteral("S1"), QString()});
    EXPECT_EQ(request.truckNumber, QStringLiteral("   ")); // the operation trims
    ASSERT_TRUE(request.varianceReason.has_value());       // always a text
    EXPECT_FALSE(request.returnCustodyFacilityId.has_value());

    QVariantMap bare = coopRulesLot("L2", "x", 3, 1);
    // Taking out code and commodity leaves the manifest to fill the gaps itself, while the grade
    // added below must come through unchanged.
    bare.remove(QStringLiteral("lot_code"));
    bare.remove(QStringLiteral("commodity"));
    bare.insert(QStringLiteral("grade"), QStringLiteral("PB"));
    const BatchItem noCommodity = coopRulesBatch("B-9", "", 40, 2);
    // Unlike planSubmission, the manifest does not refuse "n/a" but prints the batch's own 40 kg.
    // The empty commodity becomes Coffee, and the lot without a code is called "Aggregate lot" in
    // both the lot_code and batch_id fields.
    const QList<QVariantMap> manifest =
        CoopDispatch::manifestLines({{noCommodity, QStringLiteral("n/a"), QStringLiteral("1")}}, {bare});
    ASSERT_EQ(manifest.size(), 2);
    EXPECT_EQ(manifest[0].value(QStringLiteral("commodity")).toString(), QStringLiteral("Coffee"));
    EXPECT_DOUBLE_EQ(manifest[0].value(QStringLiteral("weight")).toDouble(), 40); // not a number: own weight
    EXPECT_EQ(manifest[0].value(QStringLiteral("bags")).toLongLong(), 1);
    EXPECT_EQ(manifest[1].value(QStringLiteral("lot_code")).toString(), QStringLiteral("Aggregate lot"));
    EXPECT_EQ(manifest[1].value(QStringLiteral("batch_id")).toString(), QStringLiteral("Aggregate lot"));
    EXPECT_EQ(manifest[1].value(QStringLiteral("grade")).toString(), QStringLiteral("PB"));
}

TEST(CoopDispatchRules, IssuedTicketFromTheReply)
{
    // The client's sums, used when the reply brings no totals: 499.5 + 250 = 749.5 kg and 10 + 5 =
    // 15 bags. The first reply below gives 700 kg and 14 bags instead, so the test can tell which
    // source was used.
    CoopDispatch::SubmissionPlan plan;
    plan.loadedBatchWeightKg = 499.5;
    plan.loadedBatchBags = 10;
    plan.lotWeightKg = 250;
    plan.lotBags = 5;
    const QDateTime now(QDate(2025, 1, 2), QTime(8, 0));

    const CoopDispatch::IssuedTicket full = CoopDispatch::issuedTicket(
        {{QStringLiteral("dispatch_id"), QStringLiteral("d-1")}, {QStringLiteral("waybill_number"), QStringLiteral("WB-0042")},
         {QStringLiteral("qr_token"), QStringLiteral("tok")}, {QStringLiteral("total_weight_kg"), 700.0},
         {QStringLiteral("total_bags"), 14}, {QStringLiteral("dispatched_at"), QStringLiteral("2025-03-04T23:05:00+03:00")}},
        plan, now);
    EXPECT_EQ(full.waybillNumber, QStringLiteral("WB-0042"));
    EXPECT_EQ(full.qrText, QStringLiteral("KV1:D:tok"));
    EXPECT_DOUBLE_EQ(full.totalWeightKg, 700.0);
    EXPECT_EQ(full.totalBags, 14);
    // 23:05 at +03:00 is 20:05 UTC on the same day. The date 4 March also shows the order of day
    // and month, which a date such as 3 March would hide.
    EXPECT_EQ(CoopDispatch::ticketTimeText(full.dispatchTime), QStringLiteral("04/03/2025, 20:05")); // its UTC time, day first as Kenya reads it

    // Without token, number, totals or time: the waybill number falls back to the id and the
    // QR text to it, the totals to the client's sums, the time to now.
    const CoopDispatch::IssuedTicket bare =
        CoopDispatch::issuedTicket({{QStringLiteral("dispatch_id"), QStringLiteral("d-2")}}, plan, now);
    EXPECT_EQ(bare.waybillNumber, QStringLiteral("d-2"));
    // The fallback carries no KV1:D: prefix, which marks a token; the id is printed bare.
    EXPECT_EQ(bare.qrText, QStringLiteral("d-2"));
    EXPECT_DOUBLE_EQ(bare.totalWeightKg, 749.5);
    EXPECT_EQ(bare.totalBags, 15);
    EXPECT_EQ(bare.dispatchTime, now);

    EXPECT_EQ(CoopDispatch::originName(std::nullopt), QStringLiteral("Collection Hub"));
    // An empty name is treated like a missing one.
    EXPECT_EQ(CoopDispatch::originName(QString()), QStringLiteral("Collection Hub"));
    // The leading "Bad state: " is removed once; the same words later in the message belong to the
    // text and stay.
    EXPECT_EQ(CoopDispatch::errorText(QStringLiteral("Bad state: Mixed dispatch: offline. Bad state: x")),
              QStringLiteral("Mixed dispatch: offline. Bad state: x"));
}

TEST(WaybillTicketGeometry, OutlineOfA500PixelCard)
{
    const QPainterPath path = TicketClipper::getClip(QSizeF(320, 500));
    const QRectF bounds = path.boundingRect();
    EXPECT_DOUBLE_EQ(bounds.top(), 0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 500);
    // The side arcs stand between 278 and 302 from the top and cut 12 into each edge: the
    // outline never leaves the card.
    EXPECT_NEAR(bounds.left(), 0, 1e-6);
    EXPECT_NEAR(bounds.right(), 320, 1e-6);
    // The start values lie far outside the card, so the first arc point replaces them. If no arc
    // point were found, both height checks would still pass, but deepestLeft would stay at 0 and
    // fail the check for 12.
    qreal arcTop = 1e9;
    qreal arcBottom = -1e9;
    qreal deepestLeft = 0;
    qreal deepestRight = 320;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Points strictly between the two edges belong to the arcs, as the straight sides have x
        // at 0 or 320. The elements include the control points of curves, and since a Bézier curve
        // stays within the hull of its control points, their range also bounds the curve itself.
        if (e.x > 0 && e.x < 320) {
            arcTop = std::min(arcTop, e.y);
            arcBottom = std::max(arcBottom, e.y);
            // The middle of the 320-wide card separates the left notch from the right one.
            if (e.x < 160)
                deepestLeft = std::max(deepestLeft, e.x);
            else
                deepestRight = std::min(deepestRight, e.x);
        }
    }
    EXPECT_GE(arcTop, 278);
    EXPECT_LE(arcBottom, 302);
    EXPECT_NEAR(deepestLeft, 12, 1e-6);
    EXPECT_NEAR(deepestRight, 308, 1e-6);
    // The notches are outside the card; just above and below them the card is whole.
    EXPECT_FALSE(path.contains(QPointF(6, 290)));
    EXPECT_FALSE(path.contains(QPointF(314, 290)));
    EXPECT_TRUE(path.contains(QPointF(14, 290)));
    EXPECT_TRUE(path.contains(QPointF(6, 270)));
    EXPECT_TRUE(path.contains(QPointF(314, 310)));
    // Where each straight edge meets its arc.
    EXPECT_EQ(path.elementAt(1).y, 278);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
}

TEST(WaybillTicketGeometry, SeamDashes)
{
    // A dash starts every 9 units as long as the start is smaller than the width. At 20 that gives
    // 0, 9 and 18; at 18 the third start would equal the width and is left out.
    EXPECT_EQ(DashedLinePainter::dashStarts(20), (QList<qreal>{0, 9, 18}));
    EXPECT_EQ(DashedLinePainter::dashStarts(18), (QList<qreal>{0, 9}));
    EXPECT_TRUE(DashedLinePainter::dashStarts(0).isEmpty());

    // Painted: ink under the dashes (0–5, 9–14), none in the gaps.
    QImage image(40, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        painter.translate(0, 1);
        DashedLinePainter::paint(painter, QSizeF(20, 2));
    }
    const auto inked = [&image](int x) { return qAlpha(image.pixel(x, 1)) > 0 || qAlpha(image.pixel(x, 0)) > 0; };
    // The dash that starts at 18 keeps its full length of 5 and runs to 23, past the width of 20.
    // That is why 21 must be inked, while 25 must not.
    for (int x : {1, 3, 10, 12, 19, 21})
        EXPECT_TRUE(inked(x)) << x;
    for (int x : {6, 7, 15, 16, 25})
        EXPECT_FALSE(inked(x)) << x;
}

TEST(CoopDispatchRules, TheSharedWaybillIsNamedAfterItsWaybillNumber)
{
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The sink is shared by the tests of this program, so the number of earlier shares is noted
    // and the new one is read as the last entry.
    const qsizetype before = sink.shared().size();
    CoopDispatch::TicketFacts facts;
    // The id and the waybill number differ, so a file named after the id would be noticed. The
    // reply has no totals and the plan is empty; the name does not depend on either.
    facts.ticket = CoopDispatch::issuedTicket({{QStringLiteral("dispatch_id"), QStringLiteral("5b1e-uuid")},
                                               {QStringLiteral("waybill_number"), QStringLiteral("WB-0042")},
                                               {QStringLiteral("qr_token"), QStringLiteral("tok")}},
                                              {}, QDateTime(QDate(2025, 3, 4), QTime(9, 5)));
    facts.destinationName = QStringLiteral("Kiambu Mill");
    facts.texts = {QStringLiteral(" KDA 123 "), QStringLiteral("Ann"), QStringLiteral("0700"), QStringLiteral("S-1"), QStringLiteral("   ")};
    facts.manifest = CoopDispatch::manifestLines({{coopRulesBatch("B-1", "Coffee", 60, 1), QStringLiteral("60"), QStringLiteral("1")}}, {});
    // Waits until the share has finished; the sink is read right after.
    runTask(CoopDispatch::shareTicketWaybill(facts));
    ASSERT_EQ(sink.shared().size(), before + 1);
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Waybill_WB-0042.pdf"));
}

TEST(WaybillTicketGeometry, TheTicketCardShowsTheIssuedWaybill)
{
    // No waybill number is given, so the card has to work with the id alone. The reply brings its
    // own time, which leaves the empty fallback time unused.
    const CoopDispatch::IssuedTicket ticket = CoopDispatch::issuedTicket(
        {{QStringLiteral("dispatch_id"), QStringLiteral("5b1e0c2a-77d1")}, {QStringLiteral("qr_token"), QStringLiteral("tok-9")},
         {QStringLiteral("total_weight_kg"), 749.5}, {QStringLiteral("total_bags"), 15},
         {QStringLiteral("dispatched_at"), QStringLiteral("2025-03-04T09:05:00Z")}},
        {}, QDateTime());
    WaybillTicketCard card(ticket, QStringLiteral("Kiambu Dry Mill"),
                           {QStringLiteral(" KDA 123X "), QStringLiteral("Ann Wanjiru"), QStringLiteral("0700111222"),
                            QStringLiteral("SEAL-77"), QString()});
    // The height comes from the card's own size hint, so the outline and the snapshot are those of
    // a card laid out in full.
    card.resize(480, card.sizeHint().height());
    card.show();
    EXPECT_EQ(card.qrView()->text(), QStringLiteral("KV1:D:tok-9"));
    QStringList shown;
    // Collects the texts of all labels at any depth, so the checks do not depend on the card's
    // layout. The list is then searched for whole texts, not for parts of them.
    for (const QLabel *label : card.findChildren<QLabel *>())
        shown << label->text();
    // The truck as the dispatch recorded it, not with the blanks typed around it.
    EXPECT_TRUE(shown.contains(QStringLiteral("KDA 123X")));
    // The check above could pass with the padded text in another label, so its absence is checked
    // separately.
    EXPECT_FALSE(shown.contains(QStringLiteral(" KDA 123X ")));
    EXPECT_TRUE(shown.contains(QStringLiteral("04/03/2025, 09:05")));
    // The weight is shown without decimals: 749.5 becomes 750.
    EXPECT_TRUE(shown.contains(QStringLiteral("750 KG (15 Bags)")));
    // The point (1, 1) would be inside a square corner, so leaving it out shows that the card's
    // outline is rounded there.
    EXPECT_FALSE(card.outline().contains(QPointF(1, 1))); // rounded corner
    saveSnapshot(&card, QStringLiteral("coop_waybill_ticket"));
}
