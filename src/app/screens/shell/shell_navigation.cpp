/*
 * Decides whether a requested tab or desktop view may open, then either stores the choice in
 * AppState or shows the reason for refusing. Selection goes through these functions because the
 * setters are reached only after the role's checks have passed. Messages go through ShellGates, so
 * replaced handlers apply here too.
 */
#include "screens/shell/shell_navigation.h"

#include "l10n/l10n.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_gates.h"
#include "services/app_state.h"

#include <QtCore/QPointer>

namespace ShellNavigation {

void handleTabSelect(QWidget *context, AppState &state, UserRole role, int index)
{
    // Tabs 0 and 4 are open to every role. The role checks below exclude one another, so at most
    // one gate is shown, and a refused tap leaves the tab index as it was.
    const bool middle = index >= 1 && index <= 3;
    if (role == UserRole::aggregator && state.isAggregatorActivityRestricted() && middle) {
        ShellGates::showAggregatorGate(context, state);
        return;
    }
    if (role == UserRole::agrovet && state.agrovetAccessState() != AgrovetAccessState::verified && middle) {
        ShellGates::showAgrovetGate(context, state);
        return;
    }
    if (role == UserRole::exporter && state.isExporterActivityRestricted() && middle) {
        ShellGates::showSnackBar(context, QString::fromLatin1(ShellGates::kExporterGateText),
                                 ShellGates::kGateSnackDuration);
        return;
    }
    // Unlike the other roles, a restricted farmer keeps tab 1; only 2 and 3 are held back.
    if (role == UserRole::farmer && (index == 2 || index == 3) && state.isFarmerKycReadinessRestricted()) {
        ShellGates::showKycGate(context, state, L10n::tr(RoleRouter::kycGateFeatureName(index)));
        return;
    }
    state.setTabIndex(index);
}

void selectAggregatorProcessingView(QWidget *context, AppState &state, AggregatorDesktopView view)
{
    using V = AggregatorDesktopView;
    // Checked before approval: a restricted aggregator stays on the current view, while missing
    // approval below moves the user to the hub.
    if (state.isAggregatorActivityRestricted()) {
        ShellGates::showAggregatorGate(context, state);
        return;
    }
    // Views not listed here, the hub among them, open without processor approval.
    const bool needsApproval = view == V::processingIncoming || view == V::processingRuns
        || view == V::processingMillDispatch || view == V::processingQuality || view == V::processingDispatch
        || view == V::processingWorkbench;
    if (!state.isPrimaryDryMillFacility() && needsApproval && !state.isProcessorApproved()) {
        // The view change rebuilds the sidebar, and with it the entry that was pressed: the
        // reason is shown over the window, which stays.
        const QPointer<QWidget> window(context ? context->window() : nullptr);
        state.setAggregatorDesktopView(V::processingHub);
        // At a marketing warehouse processor registration does not apply: the hub's
        // warehouse workspace says so, and no message asks for a registration.
        if (state.isPrimaryMarketingWarehouseFacility())
            return;
        const QString &status = state.processorApplicationStatus;
        // Any status other than these two, such as "rejected" or an empty one, gets the text
        // asking for registration.
        const bool pending = status == QLatin1String("submitted") || status == QLatin1String("under_review");
        ShellGates::showSnackBar(window,
                                 QString::fromLatin1(pending ? ShellGates::kProcessingPendingText
                                                             : ShellGates::kProcessingRegisterText),
                                 ShellGates::kGateSnackDuration);
        return;
    }
    state.setAggregatorDesktopView(view);
}

void openExporterDesktopView(QWidget *context, AppState &state, ExporterDesktopView view)
{
    using V = ExporterDesktopView;
    // These three views stay reachable before verification; the others need the verified state.
    if (view == V::dashboard || view == V::settings || view == V::alerts
        || state.exporterAccessState() == ExporterAccessState::verified) {
        state.setExporterDesktopView(view);
        return;
    }
    ShellGates::showSnackBar(context, QString::fromLatin1(ShellGates::kExporterGateText), ShellGates::kGateSnackDuration);
}

bool handleBack(AppState &state)
{
    // True means there is no earlier tab to return to and the caller may leave. From tab 3 the
    // first back goes to 0 and returns false, and the next returns true. Tab 0 has no gate, so the
    // index is set directly.
    if (state.tabIndex <= 0)
        return true;
    state.setTabIndex(0);
    return false;
}

} // namespace ShellNavigation
