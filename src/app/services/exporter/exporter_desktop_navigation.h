#pragma once

#include "services/desktop_views.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The eleven views of the exporter workspace: their breadcrumb titles, sidebar sections
// and the page class each view shows as the root of the workstation pane.
namespace ExporterDesktopViews {

// "Overview", "Receive coffee", ... "Account & settings".
QString title(ExporterDesktopView view);
// "EXPORT WORKSPACE", "WAREHOUSE INTAKE & QC", "CONSIGNMENT LOGISTICS" or "SYSTEM".
QString section(ExporterDesktopView view);
// The page class of the view's root page ("ExporterHomeScreen", ...).
QString screenClass(ExporterDesktopView view);
// Whether the view gate lets the view open for an exporter that is not verified.
bool opensWithoutApproval(ExporterDesktopView view);
// Every view, in declaration order.
QList<ExporterDesktopView> all();

} // namespace ExporterDesktopViews
