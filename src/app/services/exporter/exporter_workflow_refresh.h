#pragma once

#include <QtCore/QObject>

// The exporter workflow refresh tick: one application-wide counter through which one
// exporter screen tells the others to reload. Only its changes carry meaning; the
// screens that follow it (dashboard, incoming, inventory, staging lots, record shipment
// and the sidebar identity while the role is exporter) reload on every change.
class ExporterWorkflowRefresh : public QObject
{
    Q_OBJECT
public:
    // The one instance, created on first use and kept for the life of the process.
    static ExporterWorkflowRefresh &instance();

    int value() const { return m_value; }
    // Adds one to the tick and notifies every listener at once; yields the value before.
    int refresh();

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

// The refresh tick as the exporter screens reach it.
inline ExporterWorkflowRefresh &exporterWorkflowRefreshProvider()
{
    return ExporterWorkflowRefresh::instance();
}
