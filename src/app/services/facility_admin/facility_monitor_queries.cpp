// The operations monitor's queries: in-transit dispatches with their line counts and lot
// codes, the facility's stock figures, and voiding a dispatch.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>

namespace {

// Thrown by both loaders below when the facility lookup finds nothing, since their queries have no
// meaning without a facility to filter on.
const QString kNoActiveHub = QStringLiteral("No active collection hub is assigned to this operator.");

// Ids from the dispatch rows and ids from the line items all pass through this function, so the
// hash lookups below compare the same text form. A null or missing value becomes an empty string.
QString monitorText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    return value.toString();
}

} // namespace

// An exception from the procedure skips the reload as well. A reply that rpcMap rejects still
// fails the call, but by then the local lists have been refreshed.
QCoro::Task<QVariantMap> AppStateFacilityAdmin::voidFacilityDispatch(QString reason, QString waybill)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Void dispatch"));
    QJsonObject params;
    params.insert(QStringLiteral("p_waybill_id"), waybill.trimmed());
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("void_facility_dispatch"), params);
    // The voided dispatch's batches are back in the facility's stock: the local lists
    // (which the monitor's counts read) are reloaded before the answer is judged.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return AppState::rpcMap(reply, QStringLiteral("The void dispatch service returned an invalid response."));
}

// Joins up to four tables in memory: the dispatches of the facility, their batch lines, their
// aggregate lot lines and the codes of those lots. Each returned row keeps its selected columns
// and gains batch_count, aggregate_lot_codes and aggregate_lot_count. The queries run one after
// another, and a failure in one of them fails the whole load.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadActiveFacilityDispatches()
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Active dispatch lookup"));
    const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
    if (!facilityId)
        throw StateError(kNoActiveHub);
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery dispatchQuery = client.from(QStringLiteral("coop_dispatches"));
    dispatchQuery
        .select(QStringLiteral("dispatch_id, waybill_number, destination, truck_number, driver_name, total_weight_kg, "
                               "total_bags, dispatched_at, status"))
        .eq(QStringLiteral("origin_facility_id"), *facilityId)
        .eq(QStringLiteral("status"), QStringLiteral("dispatched"))
        .order(QStringLiteral("dispatched_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray dispatchRows = co_await dispatchQuery.rows();
    QList<QVariantMap> dispatches = JsonRows::objectMaps(dispatchRows);
    // With no dispatches there are no ids to filter by, so the line queries are skipped.
    if (dispatches.isEmpty())
        co_return dispatches;

    // The ids of all dispatches go into one filter, so each line table is read once rather than
    // once per dispatch.
    QVariantList dispatchIds;
    dispatchIds.reserve(dispatches.size());
    for (const QVariantMap &row : dispatches)
        dispatchIds.append(monitorText(row.value(QStringLiteral("dispatch_id"))));

    PostgrestQuery batchQuery = client.from(QStringLiteral("coop_dispatch_batch_items"));
    batchQuery.select(QStringLiteral("dispatch_id, batch_id")).in(QStringLiteral("dispatch_id"), dispatchIds);
    const QJsonArray batchLines = co_await batchQuery.rows();
    PostgrestQuery lotLineQuery = client.from(QStringLiteral("coop_dispatch_aggregate_lot_items"));
    lotLineQuery.select(QStringLiteral("dispatch_id, aggregate_lot_id")).in(QStringLiteral("dispatch_id"), dispatchIds);
    const QJsonArray lotLines = co_await lotLineQuery.rows();

    // Gathers the lot ids the code query needs. Lines without an id are left out of the filter,
    // and a lot that appears on several lines is simply repeated in it.
    QVariantList lotIds;
    for (const QJsonValue &line : lotLines) {
        if (!line.isObject())
            continue;
        const QString id = monitorText(line.toObject().value(QStringLiteral("aggregate_lot_id")).toVariant());
        if (!id.isEmpty())
            lotIds.append(id);
    }
    QHash<QString, QString> lotCodes;
    // Without lot ids the query is skipped and lotCodes stays empty, which the lookups further
    // down accept.
    if (!lotIds.isEmpty()) {
        PostgrestQuery lotQuery = client.from(QStringLiteral("aggregate_lots"));
        lotQuery.select(QStringLiteral("aggregate_lot_id, lot_code")).in(QStringLiteral("aggregate_lot_id"), lotIds);
        const QJsonArray lots = co_await lotQuery.rows();
        for (const QJsonValue &lot : lots) {
            if (!lot.isObject())
                continue;
            const QJsonObject object = lot.toObject();
            const QString id = monitorText(object.value(QStringLiteral("aggregate_lot_id")).toVariant());
            const QJsonValue code = object.value(QStringLiteral("lot_code"));
            // A lot whose code is null or absent is shown by its id. A code that is present but
            // empty is kept as it is.
            lotCodes.insert(id, code.isNull() || code.isUndefined() ? id : monitorText(code.toVariant()));
        }
    }

    // One pass over each line list, grouped by dispatch, keeps the work linear in the
    // number of lines whatever the number of dispatches.
    QHash<QString, int> batchCounts;
    // operator[] creates a missing counter at 0, so the first line of a dispatch brings it to 1.
    for (const QJsonValue &line : batchLines)
        if (line.isObject())
            ++batchCounts[monitorText(line.toObject().value(QStringLiteral("dispatch_id")).toVariant())];
    QHash<QString, QStringList> codesByDispatch;
    for (const QJsonValue &line : lotLines) {
        if (!line.isObject())
            continue;
        const QJsonObject object = line.toObject();
        const QString dispatchId = monitorText(object.value(QStringLiteral("dispatch_id")).toVariant());
        const QString lotId = monitorText(object.value(QStringLiteral("aggregate_lot_id")).toVariant());
        const auto found = lotCodes.constFind(lotId);
        // A lot line always adds one entry, even when the lot query did not return its lot, so the
        // count matches the lines. With lots A (code "L-1"), B (null code) and C (not returned),
        // the dispatch gets "L-1", "B" and "Aggregate lot", and a count of 3.
        codesByDispatch[dispatchId].append(found != lotCodes.constEnd() ? *found : QStringLiteral("Aggregate lot"));
    }
    // The loop takes rows by reference because it writes into them. A dispatch without lines still
    // receives all three keys, as 0, an empty list and 0, so readers need no check for their
    // presence.
    for (QVariantMap &row : dispatches) {
        const QString id = monitorText(row.value(QStringLiteral("dispatch_id")));
        const QStringList codes = codesByDispatch.value(id);
        row.insert(QStringLiteral("batch_count"), batchCounts.value(id));
        row.insert(QStringLiteral("aggregate_lot_codes"), codes);
        row.insert(QStringLiteral("aggregate_lot_count"), int(codes.size()));
    }
    co_return dispatches;
}

// Passes on the summary rows of the operator's facility unchanged. A facility without rows gives
// an empty list; an operator without a facility gets the error instead.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityInventorySummary()
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Inventory summary"));
    const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
    if (!facilityId)
        throw StateError(kNoActiveHub);
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("facility_inventory_summary"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("facility_id"), *facilityId);
    const QJsonArray rows = co_await query.rows();
    co_return JsonRows::objectMaps(rows);
}
