#pragma once

#include "services/exporter/exporter_workflow_refresh.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;

// Role-context loads the identity card waits for, filled in by the areas that own them
// (the exporter applications and the collection-hub dashboard). An empty slot means this
// build has no such load: the card then has no role context.
namespace ShellLoaders {

using ExporterApplicationsLoader = std::function<QCoro::Task<QList<QVariantMap>>(AppState &)>;
using CollectionHubDashboardLoader = std::function<QCoro::Task<QVariantMap>(AppState &)>;

ExporterApplicationsLoader &exporterApplications();
CollectionHubDashboardLoader &collectionHubDashboard();

} // namespace ShellLoaders
