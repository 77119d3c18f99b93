// The facility's disputes: the open traceability disputes and their resolution, and the
// exporter's quarantine decisions the mill may dispute.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

// Two sources are tried in turn. The scoped procedure's rows are returned when strictObjectMaps
// accepts the reply; an exception or a reply it does not accept leads on to the table. The online
// check stands before the try, so its refusal reaches the caller instead of starting the table
// read.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityDisputes()
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Dispute queue"));
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_limit"), 25);
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_scoped_open_facility_disputes"), params);
        std::optional<QList<QVariantMap>> rows = JsonRows::strictObjectMaps(reply);
        if (rows)
            co_return *rows;
    } catch (...) {
        // A backend without the scoped procedure still lists its disputes from the table.
    }
    // The table read follows the handler because C++ forbids co_await inside a catch block. A
    // failure from here on is not caught and goes to the caller.
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("traceability_disputes"));
    // Both open and under_review count as unresolved, and the cap of 25 rows is the same as the
    // procedure's p_limit.
    query.select(QStringLiteral("*"))
        .in(QStringLiteral("status"), QVariantList{QStringLiteral("open"), QStringLiteral("under_review")})
        .order(QStringLiteral("opened_at"), false)
        .limit(25);
    const QJsonArray rows = co_await query.rows();
    co_return JsonRows::objectMaps(rows);
}

// The role alerts are invalidated only once the procedure has returned. If it throws, the alerts
// stay as they are and the caller receives the failure.
QCoro::Task<> AppStateFacilityAdmin::resolveTraceabilityDispute(bool accept, QString disputeId, QString resolution)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Dispute resolution"));
    QJsonObject params;
    params.insert(QStringLiteral("p_dispute_id"), disputeId);
    params.insert(QStringLiteral("p_resolution"), resolution.trimmed());
    params.insert(QStringLiteral("p_accept"), accept);
    co_await s.backendRpc(QStringLiteral("resolve_traceability_dispute"), params);
    s.invalidateRoleAlerts();
}

// A reply that is not an array, such as null, counts as no quarantines and gives an empty list.
// Inside an array the check is strict: [{...}, 5] throws at the second element, so a damaged reply
// is never shown as a shorter list.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadSourceExporterQuarantines()
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Exporter receipt disputes"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_source_exporter_quarantines"));
    QList<QVariantMap> out;
    if (!reply.isArray())
        co_return out;
    for (const QJsonValue &row : reply.toArray()) {
        if (!row.isObject())
            throw StateError(QStringLiteral("The exporter dispute service returned invalid data."));
        out.append(row.toObject().toVariantMap());
    }
    co_return out;
}

// The receipt id is sent as given and only the reason is trimmed. rpcMap judges the reply and
// carries the message for one it cannot accept.
QCoro::Task<QVariantMap> AppStateFacilityAdmin::submitExporterReceiptDispute(QString reason, QString receiptId)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Exporter receipt disputes"));
    QJsonObject params;
    params.insert(QStringLiteral("p_receipt"), receiptId);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("submit_exporter_receipt_dispute"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The exporter dispute service returned invalid data."));
}
