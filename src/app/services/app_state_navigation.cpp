// Tab and desktop view navigation state: the bottom tab and every role's desktop view
// with its back history, kept in step with each other.
#include "services/app_state.h"

namespace {

// Keeps the bottom tab and the desktop view of each role in step, in both directions: choosing a
// tab looks up the view for it, and opening a view looks up its tab. The end of a role's history
// is the view on screen, so going back drops that entry and shows the one before it. Listeners are
// told after each change except the reset to dashboards, which leaves that to its caller.
template <typename View>
void appendUnlessLast(QList<View> &history, View view)
{
    // Only a repeat of the newest entry is dropped, so going back never lands on the same view
    // twice running. Opening A, B, A still keeps three entries.
    if (history.isEmpty() || history.last() != view)
        history.append(view);
}

} // namespace

// Only the view of the current role follows the tab; the views and histories of the other roles
// stay as they are.
void AppState::setTabIndex(int index)
{
    tabIndex = index;
    switch (currentRole) {
    case UserRole::farmer: {
        const FarmerDesktopView view = DesktopViews::farmerViewForTab(index);
        if (view != farmerDesktopView) {
            farmerDesktopView = view;
            farmerDesktopHistory.append(view);
        }
        break;
    }
    case UserRole::agrovet: {
        const AgrovetDesktopView view = DesktopViews::agrovetViewForTab(index);
        if (view != agrovetDesktopView) {
            agrovetDesktopView = view;
            agrovetDesktopHistory.append(view);
        }
        break;
    }
    case UserRole::aggregator: {
        // The lookup needs the kind of facility, since a dry mill has its own tab list.
        const AggregatorDesktopView view = DesktopViews::aggregatorViewForTab(index, isPrimaryDryMillFacility());
        if (view != aggregatorDesktopView) {
            aggregatorDesktopView = view;
            aggregatorDesktopHistory.append(view);
        }
        break;
    }
    case UserRole::exporter: {
        const ExporterDesktopView view = DesktopViews::exporterViewForTab(index);
        if (view != exporterDesktopView) {
            exporterDesktopView = view;
            exporterDesktopHistory.append(view);
        }
        break;
    }
    }
    notifyListeners();
}

void AppState::setFarmerDesktopView(FarmerDesktopView view, const QVariant &args)
{
    farmerDesktopView = view;
    farmerDesktopViewArguments = args;
    appendUnlessLast(farmerDesktopHistory, view);
    // A view without a tab of its own leaves the previous tab selected.
    if (const auto tab = DesktopViews::farmerTabForView(view))
        tabIndex = *tab;
    notifyListeners();
}

bool AppState::popFarmerDesktopView()
{
    // The first entry is never removed, so last() below always has an element. False tells the
    // caller that there was nothing to go back to: with {dashboard, X} the first call returns true
    // and shows the dashboard, the second returns false.
    if (farmerDesktopHistory.size() < 2)
        return false;
    farmerDesktopHistory.removeLast();
    farmerDesktopView = farmerDesktopHistory.last();
    if (const auto tab = DesktopViews::farmerTabForView(farmerDesktopView))
        tabIndex = *tab;
    notifyListeners();
    return true;
}

void AppState::setAggregatorDesktopView(AggregatorDesktopView view, const QVariant &args)
{
    // Asked once, so the replacement of the view and the tab lookup further down rest on the same
    // answer.
    const bool atDryMill = isPrimaryDryMillFacility();
    // Replaced before anything is stored, so the history, the tab and the group checks below all
    // see the view that is really shown.
    if (atDryMill)
        view = DesktopViews::dryMillReplacement(view);
    aggregatorDesktopView = view;
    aggregatorDesktopViewArguments = args;
    appendUnlessLast(aggregatorDesktopHistory, view);
    if (const auto tab = DesktopViews::aggregatorTabForView(view, atDryMill))
        tabIndex = *tab;
    notifyListeners();

    // These show at the next rebuild.
    if (DesktopViews::opensReceiveProduceGroup(view)) {
        receiveProduceGroupExpanded = true;
    } else if (DesktopViews::opensProcessingHubGroup(view)) {
        processingHubGroupExpanded = true;
        // The counts are fetched again each time a view of this group is opened, even if the group
        // was already expanded.
        refreshProcessingHubCounts();
    }
}

bool AppState::popAggregatorDesktopView()
{
    if (aggregatorDesktopHistory.size() < 2)
        return false;
    aggregatorDesktopHistory.removeLast();
    aggregatorDesktopView = aggregatorDesktopHistory.last();
    // Going back uses the general tab list, also at a dry mill.
    if (const auto tab = DesktopViews::aggregatorTabForView(aggregatorDesktopView, false))
        tabIndex = *tab;
    notifyListeners();
    return true;
}

void AppState::setAgrovetDesktopView(AgrovetDesktopView view)
{
    agrovetDesktopView = view;
    appendUnlessLast(agrovetDesktopHistory, view);
    if (const auto tab = DesktopViews::agrovetTabForView(view))
        tabIndex = *tab;
    notifyListeners();
}

bool AppState::popAgrovetDesktopView()
{
    if (agrovetDesktopHistory.size() < 2)
        return false;
    agrovetDesktopHistory.removeLast();
    agrovetDesktopView = agrovetDesktopHistory.last();
    if (const auto tab = DesktopViews::agrovetTabForView(agrovetDesktopView))
        tabIndex = *tab;
    notifyListeners();
    return true;
}

void AppState::setExporterDesktopView(ExporterDesktopView view)
{
    exporterDesktopView = view;
    appendUnlessLast(exporterDesktopHistory, view);
    if (const auto tab = DesktopViews::exporterTabForView(view))
        tabIndex = *tab;
    notifyListeners();
}

bool AppState::popExporterDesktopView()
{
    if (exporterDesktopHistory.size() < 2)
        return false;
    exporterDesktopHistory.removeLast();
    exporterDesktopView = exporterDesktopHistory.last();
    if (const auto tab = DesktopViews::exporterTabForView(exporterDesktopView))
        tabIndex = *tab;
    notifyListeners();
    return true;
}

void AppState::toggleAggregatorProcessingHubExpanded()
{
    processingHubGroupExpanded = !processingHubGroupExpanded;
    notifyListeners();
}

void AppState::toggleAggregatorReceiveProduceExpanded()
{
    receiveProduceGroupExpanded = !receiveProduceGroupExpanded;
    notifyListeners();
}

// Each history restarts with one entry, so the pop methods return false until a new view is
// opened. The farmer's view and the tab index are not touched; setCurrentRole sets the tab to 0
// itself and notifies once its loads are done.
void AppState::resetRoleDesktopViewsToDashboards()
{
    agrovetDesktopView = AgrovetDesktopView::dashboard;
    agrovetDesktopHistory = {AgrovetDesktopView::dashboard};
    aggregatorDesktopView = AggregatorDesktopView::dashboard;
    aggregatorDesktopHistory = {AggregatorDesktopView::dashboard};
    exporterDesktopView = ExporterDesktopView::dashboard;
    exporterDesktopHistory = {ExporterDesktopView::dashboard};
}
