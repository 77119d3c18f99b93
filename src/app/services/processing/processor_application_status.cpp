// The facility's processor application: its status (which unlocks the processing floor),
// its compliance documents, an approval renewal and the processor notifications.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_hub_view.h"
#include "services/processing/processing_log.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

namespace {

// Every element must be a map.
QList<QVariantMap> statusStrictRows(const QJsonValue &reply, const QString &message)
{
    const std::optional<QList<QVariantMap>> rows = JsonRows::strictObjectMaps(reply);
    if (!rows)
        throw StateError(message);
    return *rows;
}

// One text for both reads of the application list, so a malformed reply is reported alike whether
// it came through the refresh or the load.
const QString &statusApplicationsInvalid()
{
    static const QString text = QStringLiteral("The processor application service returned an invalid response.");
    return text;
}

QJsonObject statusLimitParams(int limit)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), limit);
    return params;
}

// A role notification event as a processor notification row.
QVariantMap statusNotificationFromEvent(const QVariantMap &event)
{
    // Two fields change name on the way: legacy_id becomes notification_id and occurred_at becomes
    // created_at. The others keep theirs. A field the event lacks still gets its key, with an
    // invalid QVariant as value, so a row has the same nine keys whatever the event holds.
    QVariantMap row;
    row.insert(QStringLiteral("notification_id"), event.value(QStringLiteral("legacy_id")));
    row.insert(QStringLiteral("created_at"), event.value(QStringLiteral("occurred_at")));
    for (const char *key : {"title", "body", "read_at", "payload", "notification_event_id", "facility_id",
                            "notification_type"})
        row.insert(QLatin1String(key), event.value(QLatin1String(key)));
    return row;
}

QList<QVariantMap> statusNotificationsFromEvents(const QList<QVariantMap> &events)
{
    QList<QVariantMap> out;
    out.reserve(events.size());
    for (const QVariantMap &event : events)
        out.append(statusNotificationFromEvent(event));
    return out;
}

} // namespace

// Both the refresh and the load hand their rows here, together with the epoch they noted before
// calling the backend.
void AppStateProcessing::keepProcessorApplicationStatus(const QList<QVariantMap> &rows, quint64 epoch)
{
    // A status read for the session or facility before a reset is not this one's.
    if (epoch != m_processingHubEpoch)
        return;
    AppState &s = processingCore();
    const QString status = ProcessingHubView::statusOf(rows);
    // Listeners are told of a change of status, not of each read, so repeated refreshes with the
    // same answer stay silent.
    if (status == s.processorApplicationStatus)
        return;
    // Set before the notification, because a listener reads the status from the shared state.
    s.processorApplicationStatus = status;
    s.notifyListeners();
}

// The quiet read: a refused precondition, a failed call or a malformed reply leaves the last known
// status in place, and the caller sees a normal completion. The submission and the renewal rely on
// this when they await it as their last step.
QCoro::Task<> AppStateProcessing::refreshProcessorApplicationStatus()
{
    AppState &s = processingCore();
    if (!s.isSupabaseActive() || !s.isOnline
        || !(s.currentRole == UserRole::aggregator || s.hasFacilityStaffWorkspaceAccess))
        co_return;
    // Noted before the first suspension. A reset can happen while the call is under way, and an
    // epoch read after it would match and let the old session's status through.
    const quint64 epoch = m_processingHubEpoch;
    std::exception_ptr failure;
    QList<QVariantMap> rows;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_current_facility_processor_applications"));
        rows = statusStrictRows(reply, statusApplicationsInvalid());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ProcessingLog::warn(QStringLiteral("refreshProcessorApplicationStatus failed: ")
                            + DispatchErrorText::full(failure));
        co_return;
    }
    keepProcessorApplicationStatus(rows, epoch);
}

// The same read as the refresh, but errors reach the caller. The epoch guards the shared status
// alone: the rows are returned even when a reset came in between.
QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadProcessorApplications()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processor registration"));
    const quint64 epoch = m_processingHubEpoch;
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_current_facility_processor_applications"));
    const QList<QVariantMap> rows = statusStrictRows(reply, statusApplicationsInvalid());
    keepProcessorApplicationStatus(rows, epoch);
    co_return rows;
}

// A read of the table itself, not an RPC. There is no role or online check before it, so a failed
// query surfaces as the exception of the awaited call.
QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadProcessorApplicationDocuments(QString processorApplicationId)
{
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("processor_application_documents"));
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("processor_application_id"), processorApplicationId)
        .order(QStringLiteral("document_type"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    // This conversion returns a plain list instead of an optional, so there is no "invalid
    // response" error here as there is for the RPC replies.
    co_return JsonRows::objectMaps(rows);
}

// The reply is checked before the status is read again, and the refresh is awaited so that a
// caller resumes after it has ended. As the refresh logs its own failures, it cannot turn a
// renewal that went through into an error.
QCoro::Task<QVariantMap> AppStateProcessing::startProcessorRenewal()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processor approval renewal"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("start_processor_renewal"));
    const QVariantMap result =
        AppState::rpcMap(reply, QStringLiteral("The processor renewal service returned an invalid response."));
    co_await refreshProcessorApplicationStatus();
    co_return result;
}

// An aggregator's notifications come from the role events, reshaped into notification rows.
// Another role asks the scoped RPC first and falls back to the table when that throws. Each route
// passes kQueueLimit as its limit.
QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadProcessorNotifications()
{
    AppState &s = processingCore();
    if (s.currentRole == UserRole::aggregator) {
        // The loader is a hook set from outside this class, so it is tested before the call.
        if (!processingNeighbours.loadRoleNotificationEvents)
            throw StateError(QStringLiteral("Role notifications are not available in this build."));
        const QList<QVariantMap> events = co_await processingNeighbours.loadRoleNotificationEvents(
            QStringLiteral("processor_notifications"), kQueueLimit, UserRole(UserRole::aggregator).name());
        co_return statusNotificationsFromEvents(events);
    }

    const QJsonObject params = statusLimitParams(kQueueLimit);
    std::exception_ptr scopedFailure;
    QList<QVariantMap> rows;
    try {
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_scoped_processor_notifications"), params);
        rows = statusStrictRows(reply, QStringLiteral("The processor notification service returned an invalid response."));
    } catch (...) {
        // The fallback has to co_await, which C++ does not allow inside a catch block, so the
        // failure is carried out of it and tested below.
        scopedFailure = std::current_exception();
    }
    // An empty list is a valid answer and is returned as it is. The table read is for a thrown
    // error, which includes a reply that statusStrictRows refused.
    if (!scopedFailure)
        co_return rows;

    // The backend decides which notifications the reader sees.
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("processor_notifications"));
    query.select(QStringLiteral("*"))
        .order(QStringLiteral("created_at"), false)
        .limit(kQueueLimit);
    const QJsonArray table = co_await query.rows();
    co_return JsonRows::objectMaps(table);
}
