/*
 * Counts refresh requests and signals after incrementing, so a listener that reads value() sees
 * the new tick.
 */
#include "services/exporter/exporter_workflow_refresh.h"

ExporterWorkflowRefresh &ExporterWorkflowRefresh::instance()
{
    static ExporterWorkflowRefresh refresh;
    return refresh;
}

int ExporterWorkflowRefresh::refresh()
{
    const int previous = m_value++;
    Q_EMIT changed(m_value);
    return previous;
}
