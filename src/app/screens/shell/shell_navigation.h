#pragma once

#include "domain/user_role.h"
#include "services/desktop_views.h"

class AppState;
class QWidget;

// Where a tab, a rail destination, a sidebar entry or a desktop view is chosen, the gates
// apply here; the screens themselves never check.
namespace ShellNavigation {

// The one handler of a tab or rail selection: the aggregator, agrovet, exporter and
// farmer KYC gates for tabs 1 to 3 (2 and 3 for the farmer), else the tab opens.
void handleTabSelect(QWidget *context, AppState &state, UserRole role, int index);

// The processing gate of an aggregator processing view.
void selectAggregatorProcessingView(QWidget *context, AppState &state, AggregatorDesktopView view);

// The exporter's view gate: dashboard, settings and alerts always open; the others only
// while the exporter is verified, else a 4 s snack bar.
void openExporterDesktopView(QWidget *context, AppState &state, ExporterDesktopView view);

// A system back that nothing popped: tab 0 or below closes the application (true is
// returned); any other tab goes to tab 0 without a gate.
bool handleBack(AppState &state);

} // namespace ShellNavigation
