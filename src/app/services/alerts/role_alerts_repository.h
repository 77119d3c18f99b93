#pragma once

#include "domain/role_alert.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class AppState;

// Produces one load of a scope's alerts: the local alerts the state already knows (they
// need no backend) and the remote sources, each run one after another and guarded, so a
// failing source becomes one AlertSourceError and the others still run. A repository is
// made for every load and keeps nothing between calls.
class RoleAlertsRepository
{
public:
    explicit RoleAlertsRepository(AppState &state);

    // Every backend read of a source is limited to this; running out counts as a failure.
    static constexpr std::chrono::milliseconds kSourceTimeLimit{12000};

    // The scope of the signed-in user: session phone (else the remembered phone), role,
    // the active facility for an aggregator and the store id ("" until known) for an
    // agrovet operator.
    AlertScope currentScope() const;
    std::optional<QString> aggregatorFacilityHint() const;

    QCoro::Task<RoleAlertsLoadResult> loadAlerts(AlertScope scope);

private:
    struct Load {
        AlertScope scope;
        QList<RoleAlertItem> items;
        QList<AlertSourceError> errors;
    };
    using Rows = QList<QVariantMap>;
    // A read of another area's rows, a member of AppState.
    using RowsRead = QCoro::Task<Rows> (AppState::*)();
    // How a source's rows become alerts.
    enum class RowRule { invitations, handoffs, disputes, dispatches, quarantine, consignments };

    QCoro::Task<> loadFarmerAlerts(Load *load);
    QCoro::Task<> loadRoleEventAlerts(Load *load, QString legacySource);
    QCoro::Task<> loadAggregatorAlerts(Load *load);
    QCoro::Task<> loadAgrovetAlerts(Load *load);
    QCoro::Task<> loadAgrovetRemoteAlerts(Load *load);
    QCoro::Task<> loadExporterEnrollmentAlerts(Load *load);
    QCoro::Task<> loadExporterRemoteAlerts(Load *load);

    // Awaits a started source body; a failure becomes the source's error.
    static QCoro::Task<> runSource(QString name, QCoro::Task<> body, Load *load);
    // The bodies of the sources that read another area's rows.
    QCoro::Task<> roleEventSource(Load *load, QString legacySource);
    QCoro::Task<> rowsSource(Load *load, RowsRead read, RowRule rule);
    // The source `name`, read through `read` and turned into alerts by `rule`.
    QCoro::Task<> runRowsSource(QString name, RowsRead read, RowRule rule, Load *load);
    QCoro::Task<> creditRequestSource(Load *load);

    // A load waits on the backend for up to the time limit per source; the state may end
    // meanwhile (a sign-in torn down, a test over): then the load stops where it resumes.
    bool stateGone() const { return m_alive.isNull(); }

    AppState &m_state;
    QPointer<QObject> m_alive;
};
