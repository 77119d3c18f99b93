/*
 * Translates between a desktop's bottom tab index and the view it shows, in both directions.
 * Constant arrays hold the views in tab order, and two templates read them, one by index and one
 * by search, so a single table serves both directions. The aggregator desktop has a second,
 * dry-mill mode that bypasses its table for a pair of switches, where several views share one tab.
 * The other functions swap views a dry mill does without, test whether a view belongs to a group,
 * and spell an agrovet view as text. Nothing here keeps state.
 */
#include "services/desktop_views.h"

#include <cstddef>

namespace DesktopViews {

namespace {

// The views of a desktop's bottom tabs, in tab order: a tab shows its view (a tab out of
// range the first), and a view not among them has no tab.
template <typename View, std::size_t N>
View viewAtTab(const View (&tabs)[N], int tab)
{
    // Tab 0 and negative tabs both take the fallback, so the index never goes below zero: with
    // five entries, 4 gives the last view, while 5 and -1 give the first.
    return tab > 0 && tab < int(N) ? tabs[tab] : tabs[0];
}

template <typename View, std::size_t N>
std::optional<int> tabOfView(const View (&tabs)[N], View view)
{
    for (std::size_t i = 0; i < N; ++i) {
        // The first match wins, so a view listed twice would report its lower tab.
        if (tabs[i] == view)
            return int(i);
    }
    return std::nullopt;
}

// The position in the array is the tab index, so moving an entry changes both directions at once.
constexpr FarmerDesktopView kFarmerTabs[] = {FarmerDesktopView::overview, FarmerDesktopView::activityLedger,
                                             FarmerDesktopView::gisMapping, FarmerDesktopView::syncCenter,
                                             FarmerDesktopView::settings};
// storeProfile is the one agrovet view without an entry, so its tab lookup gives no value.
constexpr AgrovetDesktopView kAgrovetTabs[] = {AgrovetDesktopView::dashboard, AgrovetDesktopView::catalog,
                                               AgrovetDesktopView::creditRequests, AgrovetDesktopView::syncCenter,
                                               AgrovetDesktopView::settings};
// The cooperative's tabs; a dry mill's group several views under each tab.
constexpr AggregatorDesktopView kAggregatorTabs[] = {AggregatorDesktopView::dashboard, AggregatorDesktopView::batches,
                                                     AggregatorDesktopView::qrScanner, AggregatorDesktopView::syncCenter,
                                                     AggregatorDesktopView::facilitySettings};
constexpr ExporterDesktopView kExporterTabs[] = {ExporterDesktopView::dashboard, ExporterDesktopView::incoming,
                                                 ExporterDesktopView::inventory, ExporterDesktopView::quarantine,
                                                 ExporterDesktopView::settings};

} // namespace

FarmerDesktopView farmerViewForTab(int tab)
{
    return viewAtTab(kFarmerTabs, tab);
}

AgrovetDesktopView agrovetViewForTab(int tab)
{
    return viewAtTab(kAgrovetTabs, tab);
}

ExporterDesktopView exporterViewForTab(int tab)
{
    return viewAtTab(kExporterTabs, tab);
}

std::optional<int> farmerTabForView(FarmerDesktopView view)
{
    return tabOfView(kFarmerTabs, view);
}

std::optional<int> agrovetTabForView(AgrovetDesktopView view)
{
    return tabOfView(kAgrovetTabs, view);
}

std::optional<int> exporterTabForView(ExporterDesktopView view)
{
    return tabOfView(kExporterTabs, view);
}

AggregatorDesktopView aggregatorViewForTab(int tab, bool atDryMill)
{
    using V = AggregatorDesktopView;
    // Tab 1 has no case of its own: it reaches the default together with indexes out of range, so
    // both 1 and 7 give processingRuns.
    if (atDryMill) {
        switch (tab) {
        case 0: return V::receiveProduceScan;
        case 2: return V::processingQuality;
        case 3: return V::processingDispatch;
        case 4: return V::facilitySettings;
        default: return V::processingRuns;
        }
    }
    return viewAtTab(kAggregatorTabs, tab);
}

std::optional<int> aggregatorTabForView(AggregatorDesktopView view, bool atDryMill)
{
    using V = AggregatorDesktopView;
    if (atDryMill) {
        // Must stay the inverse of the dry-mill switch in aggregatorViewForTab: the view that a
        // tab opens has to map back to that tab, or the highlighted tab would not match the view.
        switch (view) {
        case V::receiveProduceScan:
        case V::receiveProduce:
        case V::processingIncoming:
        case V::incomingGreen:
            return 0;
        case V::processingRuns:
        case V::processingHub:
        case V::processingWorkbench:
        case V::aggregateLots:
            return 1;
        case V::processingQuality:
        case V::qrScanner:
            return 2;
        case V::processingDispatch:
        case V::dispatchHistory:
            return 3;
        case V::facilitySettings:
        case V::facilityStaff:
        case V::processingCompliance:
        case V::syncCenter:
        case V::dryMillClients:
        case V::outturnStatements:
        case V::alerts:
            return 4;
        // The views that end here are ones dryMillReplacement swaps, so a view passed through it
        // first has a tab.
        default:
            return std::nullopt;
        }
    }
    return tabOfView(kAggregatorTabs, view);
}

AggregatorDesktopView dryMillReplacement(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    // The replacements map to themselves, so applying this twice changes nothing more.
    switch (view) {
    case V::receiveProduce:
    case V::receiveProduceWalkin:
        return V::receiveProduceScan;
    case V::dashboard:
    case V::batches:
    case V::facilityDuvevor:
    case V::financeWorkspace:
    case V::processingMillDispatch:
        return V::processingRuns;
    default:
        return view;
    }
}

bool opensReceiveProduceGroup(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    return view == V::receiveProduce || view == V::receiveProduceScan || view == V::receiveProduceWalkin;
}

bool opensProcessingHubGroup(AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    // The group does not follow the dry-mill tabs: aggregateLots shares tab 1 with processingHub
    // but is not in it.
    switch (view) {
    case V::processingHub:
    case V::processingIncoming:
    case V::incomingGreen:
    case V::processingRuns:
    case V::processingMillDispatch:
    case V::processingQuality:
    case V::processingDispatch:
    case V::processingWorkbench:
    case V::facilityStaff:
    case V::processingCompliance:
        return true;
    default:
        return false;
    }
}

QString text(AgrovetDesktopView view)
{
    // Indexed by the enumerator's number, so the names must keep the declaration order of
    // AgrovetDesktopView; a new enumerator without a name here would read the wrong entry or run
    // past the end.
    static const char *const names[] = {"dashboard", "catalog", "creditRequests", "syncCenter", "storeProfile", "settings"};
    return QStringLiteral("AgrovetDesktopView.") + QString::fromLatin1(names[static_cast<int>(view)]);
}

} // namespace DesktopViews
