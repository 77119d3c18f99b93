#pragma once

#include "screens/shell/role_tabs.h"
#include "services/desktop_views.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

// The one mapping of desktop views to the pages that show them, with the header's section
// and label of each view. Pages are named by their class; the page registry builds them.
namespace WorkstationViews {

struct ViewInfo
{
    QString section;
    QString label;
};

ViewInfo farmerInfo(FarmerDesktopView view);
ShellPage farmerPage(FarmerDesktopView view, const QVariant &arguments);

ViewInfo agrovetInfo(AgrovetDesktopView view);
ShellPage agrovetPage(AgrovetDesktopView view);

ViewInfo aggregatorInfo(AggregatorDesktopView view);
// `facilityType` is AppState::activePrimaryFacilityType; `approved` the processor approval.
ShellPage aggregatorPage(AggregatorDesktopView view, const QVariant &arguments, const QString &facilityType,
                         bool approved);

// The exporter's workstation brings its own bar and views: the pane shows this page,
// which follows AppState::exporterDesktopView by itself.
inline constexpr const char *kExporterWorkstationPage = "ExporterDesktopWorkstation";

// Every view of each role, in declaration order (for tests and the build's view list).
QList<FarmerDesktopView> allFarmerViews();
QList<AgrovetDesktopView> allAgrovetViews();
QList<AggregatorDesktopView> allAggregatorViews();

} // namespace WorkstationViews
