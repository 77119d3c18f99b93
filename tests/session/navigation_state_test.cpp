/*
 * Checks how AppState moves between the desktop views of its roles. Setting a view appends it to
 * that role's history and moves the tabIndex shared by the roles when the view has a tab; going
 * back drops the last entry and works from the view that is left. setTabIndex runs the other way,
 * from an index to a view of currentRole, so the aggregator and exporter cases set the role before
 * they call it. At a dry mill the aggregator has its own tab list, and some requested views are
 * replaced by others.
 */
#include "services/app_state.h"
#include "support/test_environment.h"

#include <functional>

namespace {

using F = FarmerDesktopView;
using G = AggregatorDesktopView;

class NavigationStateTest : public PlatformFixture
{
protected:
    // Built with the fixture object, so it exists before PlatformFixture::SetUp() runs. Each test
    // gets a new fixture and with it fresh histories.
    std::unique_ptr<AppState> state = AppState::createDetached();
    int notified = 0;
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // Tests compare this count before and after a call, because earlier calls in the same test
        // have already raised it.
        state->addListener([this] { ++notified; });
    }
    // Both fields are needed for the dry mill rules. They are written directly, so the history,
    // the open view and tabIndex stay as they were.
    void atDryMill()
    {
        state->currentRole = UserRole::aggregator;
        state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    }
};

TEST_F(NavigationStateTest, StartsOnRootViews)
{
    // Each history holds its root from the start and is not empty. That single entry is what a
    // later back refuses to remove.
    EXPECT_EQ(state->farmerDesktopHistory, QList<F>{F::overview});
    EXPECT_EQ(state->aggregatorDesktopHistory, QList<G>{G::dashboard});
    EXPECT_EQ(state->agrovetDesktopHistory, QList<AgrovetDesktopView>{AgrovetDesktopView::dashboard});
    EXPECT_EQ(state->exporterDesktopHistory, QList<ExporterDesktopView>{ExporterDesktopView::dashboard});
    EXPECT_EQ(state->tabIndex, 0);
}

TEST_F(NavigationStateTest, FarmerViewsAndBackNavigation)
{
    state->setFarmerDesktopView(F::gisMapping);
    state->setFarmerDesktopView(F::gisMapping);
    EXPECT_EQ(state->farmerDesktopHistory, (QList<F>{F::overview, F::gisMapping})) << "the same view is appended once";
    EXPECT_EQ(state->tabIndex, 2);

    const QVariant args = QVariantMap{{QStringLiteral("store_id"), QStringLiteral("s1")}};
    // This view has no tab of its own, so the index stays at 2, left there by gisMapping.
    state->setFarmerDesktopView(F::agrovetStore, args);
    EXPECT_EQ(state->tabIndex, 2) << "a view without a tab leaves the index";
    EXPECT_EQ(state->farmerDesktopViewArguments, args);

    state->setFarmerDesktopView(F::settings);
    EXPECT_EQ(state->tabIndex, 4);

    // The index stays at 4, although it was 2 when this view was first open: a history entry does
    // not bring its old index back.
    EXPECT_TRUE(state->popFarmerDesktopView());
    EXPECT_EQ(state->farmerDesktopView, F::agrovetStore);
    EXPECT_EQ(state->tabIndex, 4);
    EXPECT_EQ(state->farmerDesktopViewArguments, QVariant()) << "setting settings cleared the arguments; back keeps that";
    // gisMapping has a tab, so here going back does move the index, from 4 to 2.
    EXPECT_TRUE(state->popFarmerDesktopView());
    EXPECT_EQ(state->farmerDesktopView, F::gisMapping);
    EXPECT_EQ(state->tabIndex, 2);
    EXPECT_TRUE(state->popFarmerDesktopView());
    EXPECT_EQ(state->tabIndex, 0);

    const int before = notified;
    EXPECT_FALSE(state->popFarmerDesktopView()) << "one entry: nothing to go back to";
    EXPECT_EQ(notified, before) << "a refused back does not notify";
    EXPECT_EQ(state->farmerDesktopHistory, QList<F>{F::overview});
}

TEST_F(NavigationStateTest, TabOnCurrentViewOnlyStoresTheIndex)
{
    state->setFarmerDesktopView(F::gisMapping);
    const int before = notified;
    // Index 2 belongs to gisMapping, which is already open, so the history keeps its two entries,
    // yet listeners still hear of the change once.
    state->setTabIndex(2);
    EXPECT_EQ(state->farmerDesktopHistory.size(), 2);
    EXPECT_EQ(notified, before + 1);

    state->setTabIndex(3);
    EXPECT_EQ(state->farmerDesktopView, F::syncCenter);
    // The number itself is kept in tabIndex even though no farmer tab matches it; only the view
    // falls back.
    state->setTabIndex(9);
    EXPECT_EQ(state->farmerDesktopView, F::overview) << "any other index gives the first view";
    EXPECT_EQ(state->tabIndex, 9);
}

// One request at a dry mill: the view asked for, the view that ends up open and in the history,
// and the tab index that goes with it.
struct DryMillCase {
    G requested;
    G stored;
    int tab;
};

class DryMillRemapTest : public NavigationStateTest, public ::testing::WithParamInterface<DryMillCase>
{
};

TEST_P(DryMillRemapTest, ReplacesViewsADryMillDoesNotHave)
{
    atDryMill();
    // No case expects -1, so a case that expects tab 0 cannot pass merely because the index
    // started at 0.
    state->tabIndex = -1;
    state->setAggregatorDesktopView(GetParam().requested);
    EXPECT_EQ(state->aggregatorDesktopView, GetParam().stored);
    EXPECT_EQ(state->aggregatorDesktopHistory.last(), GetParam().stored);
    EXPECT_EQ(state->tabIndex, GetParam().tab);
}

// The first seven rows are replaced: five views become processingRuns on tab 1 and two become
// receiveProduceScan on tab 0. The other seven stay as requested. Several views can share a tab:
// syncCenter, outturnStatements and processingCompliance all give 4.
INSTANTIATE_TEST_SUITE_P(Views, DryMillRemapTest,
                         ::testing::Values(DryMillCase{G::dashboard, G::processingRuns, 1},
                                           DryMillCase{G::batches, G::processingRuns, 1},
                                           DryMillCase{G::facilityDuvevor, G::processingRuns, 1},
                                           DryMillCase{G::financeWorkspace, G::processingRuns, 1},
                                           DryMillCase{G::processingMillDispatch, G::processingRuns, 1},
                                           DryMillCase{G::receiveProduce, G::receiveProduceScan, 0},
                                           DryMillCase{G::receiveProduceWalkin, G::receiveProduceScan, 0},
                                           DryMillCase{G::incomingGreen, G::incomingGreen, 0},
                                           DryMillCase{G::qrScanner, G::qrScanner, 2},
                                           DryMillCase{G::dispatchHistory, G::dispatchHistory, 3},
                                           DryMillCase{G::syncCenter, G::syncCenter, 4},
                                           DryMillCase{G::outturnStatements, G::outturnStatements, 4},
                                           DryMillCase{G::processingCompliance, G::processingCompliance, 4},
                                           DryMillCase{G::receiveProduceScan, G::receiveProduceScan, 0}));

TEST_F(NavigationStateTest, DryMillWalkinOpensReceiveGroup)
{
    atDryMill();
    // Closed first, so that only the call below can have opened it. The group opens even though
    // the walk-in view is replaced by the scan view.
    state->receiveProduceGroupExpanded = false;
    state->setAggregatorDesktopView(G::receiveProduceWalkin);
    EXPECT_EQ(state->aggregatorDesktopView, G::receiveProduceScan);
    EXPECT_EQ(state->tabIndex, 0);
    EXPECT_TRUE(state->receiveProduceGroupExpanded);
}

TEST_F(NavigationStateTest, BackAtDryMillUsesTheGeneralTabList)
{
    atDryMill();
    state->setAggregatorDesktopView(G::syncCenter);
    EXPECT_EQ(state->tabIndex, 4) << "setting at a dry mill";
    // Pushes a second view so that there is something to go back from; syncCenter is then reached
    // by a pop and not by a set.
    state->setAggregatorDesktopView(G::alerts);
    EXPECT_TRUE(state->popAggregatorDesktopView());
    EXPECT_EQ(state->aggregatorDesktopView, G::syncCenter);
    // The same view has two indexes, 4 in the dry mill list and 3 in the general one, and the pop
    // takes the second although the facility is still a dry mill.
    EXPECT_EQ(state->tabIndex, 3) << "going back uses the general list";
}

TEST_F(NavigationStateTest, ProcessingViewsOpenGroupAndRefreshCountsButBackDoesNot)
{
    state->currentRole = UserRole::aggregator;
    state->isOnline = true;
    // Online, without a backend or an approved processor application, a counters refresh
    // zeroes the counters at once: each step starts from a stale figure, and counts as a
    // refresh when that figure is gone after it.
    int refreshes = 0;
    const auto step = [&](const std::function<void()> &run) {
        // Written again before every step, so one refresh cannot be counted twice.
        state->processingHubCounts.incoming = 7;
        run();
        if (state->processingHubCounts.incoming == 0)
            ++refreshes;
    };
    state->processingHubGroupExpanded = false;

    step([&] { state->setAggregatorDesktopView(G::processingRuns); });
    EXPECT_TRUE(state->processingHubGroupExpanded);
    EXPECT_EQ(refreshes, 1);

    step([&] { state->setAggregatorDesktopView(G::alerts); });
    // Closed by hand after the first step opened it; if going back opened the group, the flag
    // would be true again below.
    state->processingHubGroupExpanded = false;
    step([&] { EXPECT_TRUE(state->popAggregatorDesktopView()); });
    EXPECT_EQ(state->aggregatorDesktopView, G::processingRuns);
    EXPECT_FALSE(state->processingHubGroupExpanded);
    // Still 1 after three steps: neither opening alerts nor returning to processingRuns refreshed
    // the counters.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(NavigationStateTest, AggregatorTabsGeneralAndDryMill)
{
    state->currentRole = UserRole::aggregator;
    state->setTabIndex(1);
    EXPECT_EQ(state->aggregatorDesktopView, G::batches);
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // Indexes 0 to 4 are the dry mill tabs, and 5 gives processingRuns just as 1 does. Changing
    // the facility type is enough for the next setTabIndex to use this list.
    const G dryTabs[] = {G::receiveProduceScan, G::processingRuns, G::processingQuality, G::processingDispatch,
                         G::facilitySettings, G::processingRuns};
    for (int tab = 0; tab < 6; ++tab) {
        state->setTabIndex(tab);
        EXPECT_EQ(state->aggregatorDesktopView, dryTabs[tab]) << tab;
    }
}

TEST_F(NavigationStateTest, AgrovetAndExporterFollowTheirTabs)
{
    state->setAgrovetDesktopView(AgrovetDesktopView::creditRequests);
    EXPECT_EQ(state->tabIndex, 2);
    // Leaves the index at 2, where creditRequests put it.
    state->setAgrovetDesktopView(AgrovetDesktopView::storeProfile);
    EXPECT_EQ(state->tabIndex, 2);
    EXPECT_TRUE(state->popAgrovetDesktopView());
    EXPECT_EQ(state->agrovetDesktopView, AgrovetDesktopView::creditRequests);

    state->setExporterDesktopView(ExporterDesktopView::quarantine);
    EXPECT_EQ(state->tabIndex, 3);
    state->setExporterDesktopView(ExporterDesktopView::consignments);
    EXPECT_EQ(state->tabIndex, 3);
    state->currentRole = UserRole::exporter;
    state->setTabIndex(1);
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::incoming);
    // Dashboard, quarantine, consignments and incoming: a view opened through a tab is added to
    // the history like one set directly.
    EXPECT_EQ(state->exporterDesktopHistory.size(), 4);
}

} // namespace
