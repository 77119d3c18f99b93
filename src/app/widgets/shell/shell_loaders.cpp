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

ExporterWorkflowRefresh &ExporterWorkflowRefresh::instance()
{
    static ExporterWorkflowRefresh refresh;
    return refresh;
}

void ExporterWorkflowRefresh::bump()
{
    ++m_value;
    Q_EMIT changed(m_value);
}
