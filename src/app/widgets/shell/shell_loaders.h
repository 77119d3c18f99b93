#pragma once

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

// The counter the exporter screens bump after every exporter workflow change.
class ExporterWorkflowRefresh : public QObject
{
    Q_OBJECT
public:
    static ExporterWorkflowRefresh &instance();

    int value() const { return m_value; }
    void bump();

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};
