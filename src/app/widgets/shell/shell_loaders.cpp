/*
 * Keeps each loader slot in a function-local static, built empty on first call and filled through
 * the returned reference.
 */
#include "widgets/shell/shell_loaders.h"

namespace ShellLoaders {

ExporterApplicationsLoader &exporterApplications()
{
    static ExporterApplicationsLoader loader;
    return loader;
}

CollectionHubDashboardLoader &collectionHubDashboard()
{
    static CollectionHubDashboardLoader loader;
    return loader;
}

} // namespace ShellLoaders
