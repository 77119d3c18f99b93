// The exporter guards and the little the exporter operations share.
#include "services/app_state.h"
#include "services/exporter/app_state_exporter.h"
#include "utils/state_error.h"

// Stops exporter operations with a StateError unless role, backend and connection allow them, and
// passes two refresh requests on to the application state. The stricter guard also wants a
// verified exporter; the registration guard leaves that out. All of them reach the shared state
// through these casts, which are valid only while the object is part of an AppState.
AppState &AppStateExporter::exporterCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateExporter::exporterCore() const
{
    return static_cast<const AppState &>(*this);
}

void AppStateExporter::requireOnlineExporter(const QString &operation) const
{
    const AppState &state = exporterCore();
    if (state.currentRole == UserRole::exporter && state.exporterAccessState() == ExporterAccessState::verified
        && state.isSupabaseActive() && state.isOnline)
        return;
    // The first obstacle names the cause: a missing backend wins over being offline, and
    // notVerified is what remains, so it also covers a user with another role. The message is the
    // same for each cause.
    const GuardCause cause = !state.isSupabaseActive() ? GuardCause::noBackend
        : !state.isOnline                              ? GuardCause::offline
                                                       : GuardCause::notVerified;
    throw StateError(operation + QStringLiteral(" requires an approved exporter warehouse and an online connection."),
                     cause);
}

void AppStateExporter::requireOnlineExporterRegistration(const QString &label) const
{
    const AppState &state = exporterCore();
    if (state.currentRole == UserRole::exporter && state.isSupabaseActive() && state.isOnline)
        return;
    // Verification isn't tested here, so notVerified can only mean that the current role is not
    // exporter.
    const GuardCause cause = !state.isSupabaseActive() ? GuardCause::noBackend
        : !state.isOnline                              ? GuardCause::offline
                                                       : GuardCause::notVerified;
    throw StateError(label + QStringLiteral(" requires an online connection."), cause);
}

void AppStateExporter::invalidateExporterRoleAlerts()
{
    // The role-alerts area recomputes the alert lists and workspace counts.
    AppState &state = exporterCore();
    state.invalidateRoleAlerts();
}

QCoro::Task<> AppStateExporter::reloadExporterEnrollments()
{
    AppState &state = exporterCore();
    co_await state.loadUserEnrollments(true, false);
}
