// Case tables of the processing floor's pure rules: access getters, the counters' loaders
// by facility type, the hub's view choice, the action grid, the inbox weights and the
// weighted loss of the loss report.
#include "processing_fixture.h"

#include "domain/processing_checkpoint.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/handoff_inbox_view.h"
#include "services/processing/loss_report_view.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_hub_counts.h"
#include "services/processing/processing_hub_view.h"

#include <ctime>

namespace {

// Rows fill this struct by position: two texts, two user flags, duties, roles, then the five
// expected answers in the order the loop checks them. The answers are neighbouring bools, so a
// moved field would shift expectations without a compile error.
struct AccessCase {
    const char *name;
    const char *facilityType;
    bool staffWorkspace;
    bool manager;
    QStringList duties;
    QStringList roles;
    bool hub, incoming, quality, grade, mill;
};

// Adds nothing to the fixture; it gives the access tests a suite name of their own while they
// share the fixture's state.
class ProcessingAccessRulesTest : public ProcessingFixture
{
};

TEST_F(ProcessingAccessRulesTest, GettersFollowDutiesRolesAndFacilityType)
{
    // The rows work in pairs. A manager at a wet mill may dispatch to a mill but not dispatch
    // grades, and at a dry mill it is the other way round. A quality approver gets the hub and the
    // releases but not the incoming handoffs, an operator the incoming handoffs but not the
    // releases.
    const QList<AccessCase> cases = {
        // The verified owner has no duties: mill dispatch at a collection hub, not at a wet mill.
        {"owner at collection hub", "collection_hub", false, false, {}, {}, false, false, false, false, true},
        {"owner at wet mill", "wet_mill", false, false, {}, {}, false, false, false, false, false},
        {"owner at dry mill", "dry_mill", false, false, {}, {}, false, false, false, false, false},
        {"dispatcher alone at wet mill", "wet_mill", true, false, {}, {"dispatcher"}, false, false, false, false, true},
        {"dispatcher at collection hub", "collection_hub", true, false, {}, {"dispatcher"}, false, false, false, false, true},
        {"staff without duties at hub", "collection_hub", true, false, {}, {}, false, false, false, false, false},
        {"manager at wet mill", "wet_mill", true, true, {}, {"facility_manager"}, true, true, true, false, true},
        {"manager at dry mill", "dry_mill", true, true, {}, {"facility_manager"}, true, true, true, true, false},
        {"operator at dry mill", "dry_mill", true, false, {"processing_operator"}, {}, true, true, false, true, false},
        {"quality approver at wet mill", "wet_mill", true, false, {"quality_approver"}, {}, true, false, true, false, false},
        {"quality approver at hub", "collection_hub", true, false, {"quality_approver"}, {}, true, false, true, true, false},
        // Duties are exact texts.
        {"duty in capitals", "collection_hub", true, false, {"Processing_Operator"}, {}, false, false, false, false, false},
    };
    // All rows run against one state object. Each round writes all five inputs again, so a manager
    // flag or duty of an earlier row can't leak into a later one; an input added to the table has
    // to be written here too.
    for (const AccessCase &c : cases) {
        SCOPED_TRACE(c.name);
        state->activePrimaryFacilityType = QLatin1String(c.facilityType);
        state->hasFacilityStaffWorkspaceAccess = c.staffWorkspace;
        state->isFacilityManager = c.manager;
        // Duties and roles become sets, so neither their order nor a repeated entry in a row
        // matters.
        state->departmentDuties = QSet<QString>(c.duties.begin(), c.duties.end());
        state->facilityRoles = QSet<QString>(c.roles.begin(), c.roles.end());
        // These are EXPECT checks, not ASSERT, so one failing getter still lets the other four
        // report for the same row.
        EXPECT_EQ(state->canAccessProcessingHub(), c.hub);
        EXPECT_EQ(state->canAccessIncomingProcessingHandoffs(), c.incoming);
        EXPECT_EQ(state->canAccessQualityReleases(), c.quality);
        EXPECT_EQ(state->canAccessGradeDispatch(), c.grade);
        EXPECT_EQ(state->canAccessMillDispatch(), c.mill);
    }
}

TEST_F(ProcessingAccessRulesTest, ApprovalIsExactlyApproved)
{
    // The comparison is case sensitive: of the five texts only the first gives true, and
    // "Approved" and the empty text both count as not approved.
    for (const char *status : {"approved", "Approved", "renewal_pending", "not_started", ""}) {
        state->processorApplicationStatus = QLatin1String(status);
        EXPECT_EQ(state->isProcessorApproved(), QLatin1String(status) == QLatin1String("approved")) << status;
    }
}

TEST(ProcessingHubCountingRules, LoaderPerFacilityType)
{
    namespace C = ProcessingHubCounting;
    // The facility id is part of the case because, for a warehouse, the grade stock source depends
    // on whether the id is there, not on the type alone.
    struct Case {
        const char *type;
        const char *facility;
        C::GradeStockSource grade;
        C::IncomingSource incoming;
    };
    // An empty facility type is expected to load like a collection hub. Among these types only the
    // dry mill takes its incoming count from parchment waybills; the others take it from
    // processing transfers.
    const QList<Case> cases = {
        {"dry_mill", "FAC-1", C::GradeStockSource::ownFacility, C::IncomingSource::parchmentWaybills},
        {"marketing_warehouse", "FAC-1", C::GradeStockSource::warehouse, C::IncomingSource::processingTransfers},
        // A warehouse whose id is not known yet asks for its own lots through the backend.
        {"marketing_warehouse", "", C::GradeStockSource::ownFacility, C::IncomingSource::processingTransfers},
        {"collection_hub", "FAC-1", C::GradeStockSource::organisationWarehouses, C::IncomingSource::processingTransfers},
        {"", "FAC-1", C::GradeStockSource::organisationWarehouses, C::IncomingSource::processingTransfers},
        {"wet_mill", "FAC-1", C::GradeStockSource::ownFacility, C::IncomingSource::processingTransfers},
    };
    for (const Case &c : cases) {
        // The first operand has to be a std::string, since two C strings can't be joined with +.
        SCOPED_TRACE(std::string(c.type) + "/" + c.facility);
        EXPECT_EQ(C::gradeStockSource(QLatin1String(c.type), QLatin1String(c.facility)), c.grade);
        EXPECT_EQ(C::incomingSource(QLatin1String(c.type)), c.incoming);
    }
    // With true as first argument the counters apply even at a wet mill. With false the facility
    // type decides: a dry mill and a marketing warehouse still count, a collection hub and a wet
    // mill don't.
    EXPECT_TRUE(C::countersApply(true, QStringLiteral("wet_mill")));
    EXPECT_TRUE(C::countersApply(false, QStringLiteral("dry_mill")));
    EXPECT_TRUE(C::countersApply(false, QStringLiteral("marketing_warehouse")));
    EXPECT_FALSE(C::countersApply(false, QStringLiteral("collection_hub")));
    EXPECT_FALSE(C::countersApply(false, QStringLiteral("wet_mill")));
}

TEST(ProcessingHubCountingRules, CountsFloorStates)
{
    // Seven lots go in, yet the two lot counters add up to four, so a lot may fall into neither of
    // them. The lot without a state checks that a missing key is tolerated.
    QList<QVariantMap> lots;
    for (const char *s : {"processing_wip", "processing_wip", "awaiting_quality_release", "held",
                          "pending_processing_acceptance", "parchment_ready_for_dispatch"})
        lots.append(QVariantMap{{"processing_state", s}});
    lots.append(QVariantMap{}); // no state at all
    // Incoming, grade stock and mill dispatch are handed through unchanged. The numbers 3, 5 and 7
    // all differ, so two swapped arguments would show up at once.
    const ProcessingHubCounting::Counts c = ProcessingHubCounting::count(3, lots, 5, 7);
    EXPECT_EQ(c.incoming, 3);
    EXPECT_EQ(c.runsInProgress, 2);
    EXPECT_EQ(c.awaitingRelease, 2);
    EXPECT_EQ(c.gradeStock, 5);
    EXPECT_EQ(c.millDispatch, 7);
}

TEST(ProcessingHubViewRules, ViewChoice)
{
    using V = ProcessingHubView::View;
    struct Case {
        const char *name;
        ProcessingHubView::Inputs in;
        V view;
    };
    // Turns seven positional values into named fields so that each case fits on a line. The order
    // is staff, hub, manager, type, loading, failed, status, and the compiler won't notice two
    // swapped bools.
    auto inputs = [](bool staff, bool hub, bool manager, const char *type, bool loading, bool failed,
                     const char *status) {
        ProcessingHubView::Inputs in;
        in.staffWorkspace = staff;
        in.canAccessProcessingHub = hub;
        in.facilityManager = manager;
        in.facilityType = QLatin1String(type);
        in.loading = loading;
        in.loadFailed = failed;
        in.status = QLatin1String(status);
        return in;
    };
    // Several rows fix which input wins. The warehouse row is also loading and still gets the
    // warehouse view, and the loading row is already approved but has to wait. The same
    // "under_review" gives a manager the onboarding and an operator only the staff status.
    const QList<Case> cases = {
        {"staff without duties", inputs(true, false, false, "wet_mill", false, false, "approved"), V::noAccess},
        {"warehouse", inputs(false, false, false, "marketing_warehouse", true, false, "not_started"),
         V::marketingWarehouse},
        {"loading", inputs(false, false, false, "wet_mill", true, false, "approved"), V::loading},
        // A failed load never invites a new registration.
        {"failed load", inputs(false, false, false, "wet_mill", false, true, "not_started"), V::loadFailed},
        {"approved owner", inputs(false, false, false, "wet_mill", false, false, "approved"), V::dashboard},
        {"approved operator", inputs(true, true, false, "wet_mill", false, false, "approved"), V::dashboard},
        {"owner not started", inputs(false, false, false, "wet_mill", false, false, "not_started"), V::onboarding},
        {"manager under review", inputs(true, true, true, "dry_mill", false, false, "under_review"), V::onboarding},
        {"operator under review", inputs(true, true, false, "dry_mill", false, false, "under_review"),
         V::staffStatus},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProcessingHubView::choose(c.in), c.view) << c.name;
}

TEST(ProcessingHubViewRules, ActionGridColumnsAndTiles)
{
    struct Case {
        double width;
        int columns;
        double tile;
    };
    // At 700 the six tiles share the width: (700 - 5 * 12) / 6 = 106.666. At 1000 the same sum
    // gives about 156.7, which is cut to 120, so the grid no longer fills the width.
    const QList<Case> cases = {
        {500, 4, 116},  // (500 - 3 * 12) / 4
        {200, 2, 92},   // narrow: the fixed tile
        {359, 3, 92},   // below 360 the tile stays 92
        {360, 3, 112},  // (360 - 24) / 3
        {1000, 6, 120}, // six at most, tiles held at 120
        {700, 6, 106.666},
    };
    for (const Case &c : cases) {
        // The grid depends on the width alone, so no widget has to be built. The tile width is
        // compared with a tolerance because 640 / 6 has no exact decimal form.
        const ProcessingHubView::ActionGrid g = ProcessingHubView::actionGrid(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_NEAR(g.tileWidth, c.tile, 0.01) << c.width;
    }
}

TEST(HandoffInboxRules, WeightsAndTags)
{
    struct Case {
        const char *name;
        QVariantMap transfer;
        const char *tag;
    };
    // A lot that weighs 0 itself, with two allocated inputs. One weight is a number and the other
    // a text, and both must be read: 400.25 + 100.25 = 500.5.
    const QVariantMap allocations{
        {"weight_kg", 0},
        {"aggregate_lot_inputs", QVariantList{QVariantMap{{"allocated_weight_kg", 400.25}},
                                              QVariantMap{{"allocated_weight_kg", "100.25"}}}}};
    // The rows follow the search order: the transfer's own quantity, then the lot's weight, then
    // the sum of its allocations. A lot weight of 0 lets the search go on, while a quantity of 0
    // stops it, even with 50 kg in the next field.
    const QList<Case> cases = {
        {"rounds half away from zero", QVariantMap{{"quantity_kg", 999.95}}, "1000.0 KG"},
        {"quantity first", QVariantMap{{"quantity_kg", 12.5}, {"weight_kg", 80}}, "12.5 KG"},
        {"lot weight", QVariantMap{{"aggregate_lots", QVariantMap{{"total_weight_kg", "250"}}}}, "250.0 KG"},
        {"allocations when the lot weighs 0", QVariantMap{{"aggregate_lots", allocations}}, "500.5 KG"},
        {"nothing known", QVariantMap{{"transfer_id", "T-9"}}, "Weight Pending"},
        {"a present 0 quantity ends the search", QVariantMap{{"quantity_kg", 0}, {"weight_kg", 50}}, "Weight Pending"},
    };
    // Each row runs through both steps, resolving the weight and formatting it, so a wrong tag may
    // come from either.
    for (const Case &c : cases)
        EXPECT_EQ(HandoffInboxView::weightTag(HandoffInboxView::resolveWeight(c.transfer)), QLatin1String(c.tag))
            << c.name;

    // Together the two weigh 1000.45 kg and are shown in tonnes. The first alone, 999.95 kg, stays
    // in kilograms although it prints as 1000.0, so the unit is chosen before rounding.
    const QList<QVariantMap> two{QVariantMap{{"quantity_kg", 999.95}}, QVariantMap{{"quantity_kg", 0.5}}};
    EXPECT_EQ(HandoffInboxView::pendingWeightText(HandoffInboxView::totalWeight(two)), QStringLiteral("1.00 MT"));
    // Below a tonne the header keeps kilograms, rounded like the cards.
    EXPECT_EQ(HandoffInboxView::pendingWeightText(HandoffInboxView::totalWeight({two.first()})),
              QStringLiteral("1000.0 KG"));
}

TEST(HandoffInboxRules, TransferTimeIsLocal)
{
    // The floor in Nairobi (UTC+3) reads a late-evening UTC transfer as the next day.
    const QByteArray oldZone = qgetenv("TZ");
    // TZ belongs to the whole process, and tzset makes the C library read it again. Both texts are
    // built under the Nairobi zone and the old zone is put back before anything is compared.
    qputenv("TZ", "Africa/Nairobi");
    tzset();
    const QString shown = HandoffInboxView::transferredText(QVariantMap{{"created_at", "2026-03-01T21:30:00Z"}});
    // Without a created_at the issue time is used. This one also carries milliseconds, which must
    // not stop it from being read: 05:00 UTC becomes 08:00.
    const QString fallback = HandoffInboxView::transferredText(QVariantMap{{"issued_at", "2026-03-01T05:00:00.250Z"}});
    if (oldZone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldZone);
    tzset();
    EXPECT_EQ(shown, QStringLiteral("Transferred 2026-03-02 00:30"));
    EXPECT_EQ(fallback, QStringLiteral("Transferred 2026-03-01 08:00"));
    // A time that can't be read gives an empty text, without the "Transferred" prefix.
    EXPECT_EQ(HandoffInboxView::transferredText(QVariantMap{{"created_at", "not a time"}}), QString());
}

TEST(LossReportRules, WeightedLossAndTexts)
{
    // Row B holds its input weight as text, so the totals only come out right when both forms are
    // read: 4000 kg in and 1000 kg lost.
    const QList<QVariantMap> rows{
        QVariantMap{{"lot_code", "A"}, {"processing_input_weight_kg", 1000}, {"total_loss_kg", 100}},
        QVariantMap{{"lot_code", "B"}, {"processing_input_weight_kg", "3000"}, {"total_loss_kg", 900}},
    };
    const LossReportView::Figures f = LossReportView::figures(rows);
    EXPECT_EQ(f.count, 2);
    // 1000 kg lost of 4000 kg: 25 %, not the mean of 10 % and 30 % (20 %).
    EXPECT_EQ(LossReportView::avgVariancePill(f), QStringLiteral("25.0% Avg Variance"));
    EXPECT_TRUE(LossReportView::varianceIsHigh(f));
    // Exactly 1000 kg already counts as a tonne here, while the empty report further down stays in
    // kilograms.
    EXPECT_EQ(LossReportView::totalLossPill(f), QStringLiteral("1.00 MT Total Loss"));
    EXPECT_EQ(LossReportView::auditedRunsPill(f), QStringLiteral("2 Audited Runs"));

    struct Case {
        const char *name;
        QVariantMap row;
        const char *badge;
    };
    // The badge is loss over input: 185 / 1000 = 18.5 %. A missing, zero or unreadable input
    // leaves nothing to divide by, and the badge falls back to 0.0 %.
    const QList<Case> cases = {
        {"18.5 %", QVariantMap{{"processing_input_weight_kg", 1000}, {"total_loss_kg", 185}}, "18.5% Loss"},
        {"no input", QVariantMap{{"total_loss_kg", 185}}, "0.0% Loss"},
        {"zero input", QVariantMap{{"processing_input_weight_kg", 0}, {"total_loss_kg", 185}}, "0.0% Loss"},
        {"unreadable text counts 0", QVariantMap{{"processing_input_weight_kg", "lots"}, {"total_loss_kg", 5}},
         "0.0% Loss"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LossReportView::lossBadge(c.row), QLatin1String(c.badge)) << c.name;

    // Exactly 20 % is amber; 20.5 % is red.
    const LossReportView::Figures twenty = LossReportView::figures(
        {QVariantMap{{"processing_input_weight_kg", 1000}, {"total_loss_kg", 200}}});
    EXPECT_FALSE(LossReportView::varianceIsHigh(twenty));
    const LossReportView::Figures over = LossReportView::figures(
        {QVariantMap{{"processing_input_weight_kg", 1000}, {"total_loss_kg", 205}}});
    EXPECT_TRUE(LossReportView::varianceIsHigh(over));
    // A report without rows still gives full texts, with zeros for the variance and the loss.
    const LossReportView::Figures none = LossReportView::figures({});
    EXPECT_EQ(LossReportView::avgVariancePill(none), QStringLiteral("0.0% Avg Variance"));
    EXPECT_EQ(LossReportView::totalLossPill(none), QStringLiteral("0.0 kg Total Loss"));

    // The search ignores case and finds a part of the lot code. The second row has its match in
    // the variety only, and that doesn't count.
    EXPECT_TRUE(LossReportView::matches(QVariantMap{{"lot_code", "WM-Lot-07"}}, QStringLiteral("lot-07")));
    EXPECT_FALSE(LossReportView::matches(QVariantMap{{"lot_code", "WM-7"}, {"variety", "SL28"}}, QStringLiteral("sl28")));
}

TEST(ProcessingDomainRules, MillDispatchReleaseAndOutputLabel)
{
    // Only the status text tells a release to mill dispatch; an empty answer is simply no release.
    EXPECT_TRUE(FacilityProcessingFloor::isMillDispatchRelease({{"status", "parchment_ready_for_dispatch"}}));
    EXPECT_FALSE(FacilityProcessingFloor::isMillDispatchRelease({{"status", "processing_wip"}}));
    EXPECT_FALSE(FacilityProcessingFloor::isMillDispatchRelease({}));
    // The stage is matched exactly: "Milling" with a capital gets the drying label, and so does no
    // stage at all.
    EXPECT_EQ(ProcessingCheckpoint::outputLabel(QStringLiteral("milling")), QStringLiteral("Milling output"));
    EXPECT_EQ(ProcessingCheckpoint::outputLabel(QStringLiteral("Milling")), QStringLiteral("Drying output"));
    EXPECT_EQ(ProcessingCheckpoint::outputLabel(std::nullopt), QStringLiteral("Drying output"));
}

TEST(ProcessingFiguresRules, RoundRobinColumnsKeepOrder)
{
    // Both limits belong to the larger count: three columns from 1350 and two from 750, with one
    // pixel less dropping a column.
    EXPECT_EQ(ProcessingFigures::cardColumns(1350), 3);
    EXPECT_EQ(ProcessingFigures::cardColumns(1349), 2);
    EXPECT_EQ(ProcessingFigures::cardColumns(750), 2);
    EXPECT_EQ(ProcessingFigures::cardColumns(749), 1);
    // Cards are dealt in turn, so card i lands in column i % 3. Of seven cards column 0 gets 0, 3
    // and 6, and column 2 gets 2 and 5. The parentheses keep the macro from splitting the list at
    // its commas.
    EXPECT_EQ(ProcessingFigures::dealtRows(7, 0, 3), (QList<int>{0, 3, 6}));
    EXPECT_EQ(ProcessingFigures::dealtRows(7, 2, 3), (QList<int>{2, 5}));
}

} // namespace
