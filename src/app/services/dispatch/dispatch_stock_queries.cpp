// The reads that tell the dispatch screens what may leave and where it may go.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dispatch/dispatch_history_merge.h"
#include "services/dispatch/dispatch_params.h"
#include "services/dispatch/dispatch_stock_rules.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

// Declares the category without defining it; the program needs one matching Q_LOGGING_CATEGORY
// definition to link.
Q_DECLARE_LOGGING_CATEGORY(lcDispatch)

namespace {

SupabaseClient &stockClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not initialised."));
}

// Every element must be a map (the destination search refuses anything else).
QList<QVariantMap> stockStrictRows(const QJsonValue &reply, const QString &message)
{
    // A reply that does not fit becomes a StateError carrying the caller's message, so a malformed
    // answer is not mistaken for an empty result.
    const std::optional<QList<QVariantMap>> rows = JsonRows::strictObjectMaps(reply);
    if (!rows)
        throw StateError(message);
    return *rows;
}

QVariantList stockTextList(const QStringList &values)
{
    QVariantList out;
    for (const QString &v : values)
        out.append(v);
    return out;
}

// The lot statuses that the cooperative lookup accepts. The query also filters on
// processing_state, and a lot has to pass both.
QVariantList stockLotStatuses()
{
    QVariantList out;
    out << QStringLiteral("open") << QStringLiteral("sealed") << QStringLiteral("processed");
    return out;
}

// The run stages whose output weight may stand as a lot's checkpoint; runs in other stages are
// never fetched.
QVariantList stockRunStages()
{
    QVariantList out;
    out << QStringLiteral("drying") << QStringLiteral("milling");
    return out;
}

} // namespace

// Reads the rows whose column matches one of the ids, in several requests when there are many. The
// parameters are taken by value so that the coroutine owns them across each co_await; references
// could dangle if the caller kept the task and let its arguments go.
QCoro::Task<QList<QVariantMap>> AppStateDispatch::selectWhereIn(QString table, QString columns, QString column,
                                                                QStringList ids)
{
    QList<QVariantMap> out;
    SupabaseClient &client = stockClient();
    // Slicing bounds the length of each request's filter. If kIdsPerRead were 100, 250 ids would
    // be read as 100, 100 and 50, since mid stops at the end of the list. No ids means no request
    // and an empty result.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        const QVariantList piece = stockTextList(ids.mid(start, kIdsPerRead));
        const QJsonArray rows = co_await client.from(table).select(columns).in(column, piece).rows();
        out.append(JsonRows::objectMaps(rows));
    }
    co_return out;
}

// Starts from the lots the procedure offers, then adds two further reads, processing runs and
// allocations, and lets DispatchStockRules join the three by lot id and drop lots with no weight
// left. The online and role check comes first, before any request goes out.
QCoro::Task<QList<QVariantMap>> AppStateDispatch::loadParchmentDispatchableLots()
{
    AppState &s = dispatchCore();
    s.requireOnlineAggregator(QStringLiteral("Parchment dispatch"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_parchment_dispatchable_aggregate_lots"));
    // An empty array is a valid answer meaning no stock; anything that is not an array is an error
    // and must not look like that.
    if (!reply.isArray())
        throw StateError(QStringLiteral("The parchment dispatch service returned an invalid response."));
    const QList<QVariantMap> lots = JsonRows::objectMaps(reply.toArray());
    if (lots.isEmpty())
        co_return lots;
    const QStringList ids = DispatchHistoryMerge::distinctTexts(lots, QStringLiteral("aggregate_lot_id"));
    // With no id to look up there is nothing to join, so the lots go back as received, without the
    // available weight and bag fields.
    if (ids.isEmpty())
        co_return lots;

    QList<QVariantMap> runs;
    SupabaseClient &client = stockClient();
    // Has its own loop because selectWhereIn can neither filter by stage nor sort. Sorting holds
    // within one slice, not across the joined list. That is enough for checkpointsByLot, which
    // needs newest first per lot: with distinct ids, all runs of a lot arrive in the same slice.
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
        const QVariantList piece = stockTextList(ids.mid(start, kIdsPerRead));
        const QJsonArray rows = co_await client.from(QStringLiteral("processing_runs"))
                                    .select(QStringLiteral("aggregate_lot_id, output_weight_kg, stage, created_at"))
                                    .in(QStringLiteral("aggregate_lot_id"), piece)
                                    .in(QStringLiteral("stage"), stockRunStages())
                                    .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last)
                                    .rows();
        runs.append(JsonRows::objectMaps(rows));
    }
    const QList<QVariantMap> allocations =
        co_await selectWhereIn(QStringLiteral("aggregate_lot_inputs"),
                               QStringLiteral("aggregate_lot_id, allocated_bags, allocated_weight_kg"),
                               QStringLiteral("aggregate_lot_id"), ids);
    // The checkpoint weight wins over the allocated weight where a lot has both; the bag count
    // comes from the allocations either way.
    co_return DispatchStockRules::parchmentDispatchableLots(lots, DispatchStockRules::checkpointsByLot(runs),
                                                            DispatchStockRules::allocationTotalsByLot(allocations));
}

QCoro::Task<QList<QVariantMap>> AppStateDispatch::loadDispatchableProcessedInventoryLots(
    std::optional<QString> dispatchingFacilityId)
{
    AppState &s = dispatchCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Finished grade inventory"));
    // The trimmed value is used for both the log line and the request, so the two name the same
    // facility.
    const std::optional<QString> supplied = suppliedInput(dispatchingFacilityId);
    QString facility;
    if (supplied) {
        facility = *supplied;
    } else {
        // Asked only to name the facility in the log line; the procedure knows it.
        const QJsonValue own = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
        // Stands in the log when the reply is not text; it is never sent to the procedure.
        facility = QStringLiteral("null");
        if (own.isString())
            facility = own.toString();
    }
    // Without a supplied facility the map is empty, and the choice of facility is left to the
    // procedure.
    const QJsonObject params = DispatchParams::dispatchableGradeLots(supplied);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_dispatchable_processed_inventory_lots"), params);
    const QList<QVariantMap> rows = AppState::jsonListOfMaps(reply);
    qCInfo(lcDispatch).noquote() << QStringLiteral("[GradeDispatch] facility=") + facility
                                        + QStringLiteral(" list_dispatchable_processed_inventory_lots returned ")
                                        + QString::number(rows.size()) + QStringLiteral(" row(s)");
    co_return rows;
}

// Collects the stock of all listed warehouses by running the single-facility load once for each,
// one after another, and marking every row with the warehouse it came from. The result follows the
// order of the warehouse list.
QCoro::Task<QList<QVariantMap>> AppStateDispatch::loadOrgMarketingWarehouseDispatchableStock()
{
    AppState &s = dispatchCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Marketing warehouse export stock"));
    // The list comes from a callable that may not be set, so it is tested before use to give a
    // readable error.
    if (!dispatchNeighbours.listOrgMarketingWarehouses)
        throw StateError(QStringLiteral("The marketing warehouse list is not available in this build."));
    const QList<QVariantMap> warehouses = co_await dispatchNeighbours.listOrgMarketingWarehouses(QString());
    QList<QVariantMap> out;
    for (const QVariantMap &warehouse : warehouses) {
        const QString id = DispatchFields::text(warehouse, QStringLiteral("facility_id"));
        // An empty id must not reach the load below: it would count as not supplied, the procedure
        // would pick a facility by itself, and those rows would be marked with the wrong
        // warehouse.
        if (id.isEmpty())
            continue;
        QString name = DispatchFields::text(warehouse, QStringLiteral("facility_name"));
        // The default name covers a missing or null name; a name of empty text is kept as it is.
        if (!DispatchFields::present(warehouse, QStringLiteral("facility_name")))
            name = QStringLiteral("Marketing warehouse");
        std::exception_ptr failure;
        QList<QVariantMap> rows;
        // One warehouse that cannot be read must not hide the others. Its error is kept, logged
        // after the catch and then passed over, so the caller may get a partial list and learns of
        // the gap only from the log.
        try {
            const std::optional<QString> facility = id;
            rows = co_await loadDispatchableProcessedInventoryLots(facility);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            qCWarning(lcDispatch).noquote() << QStringLiteral("[GradeDispatch] loadOrgMarketingWarehouseDispatchableStock ")
                                                   + id + QStringLiteral(": ") + DispatchErrorText::full(failure);
            continue;
        }
        // Each row is copied because it is changed. Once the lists are joined, these two fields
        // are what tells the warehouses apart; they overwrite fields of the same name in the row.
        for (QVariantMap row : rows) {
            row.insert(QStringLiteral("dispatching_facility_id"), id);
            row.insert(QStringLiteral("dispatching_facility_name"), name);
            out.append(row);
        }
    }
    co_return out;
}

QCoro::Task<QList<QVariantMap>> AppStateDispatch::loadDispatchableAggregateLots()
{
    AppState &s = dispatchCore();
    s.requireOnlineAggregator(QStringLiteral("Dispatchable lot lookup"));
    SupabaseClient &client = stockClient();
    // The nested aggregate_lot_inputs(...) in the select makes PostgREST return each lot with its
    // input rows as a list inside it, so weights and bags need no second request. The names
    // selected there must match those cooperativeDispatchableLots reads, or its sums would stay at
    // 0 and every lot would be dropped.
    const QJsonArray rows =
        co_await client.from(QStringLiteral("aggregate_lots"))
            .select(QStringLiteral("aggregate_lot_id, lot_code, commodity, variety, quality_grade, storage_location, "
                                   "status, processing_state, auto_created, "
                                   "aggregate_lot_inputs(batch_id, allocated_weight_kg, allocated_bags)"))
            .in(QStringLiteral("status"), stockLotStatuses())
            .eq(QStringLiteral("processing_state"), QStringLiteral("available_reception"))
            .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last)
            .rows();
    co_return DispatchStockRules::cooperativeDispatchableLots(JsonRows::objectMaps(rows));
}

QCoro::Task<QList<OpenGradeShipmentRecord>> AppStateDispatch::listOpenGradeDispatchShipments(
    QString destinationFacilityId, std::optional<QString> dispatchingFacilityId)
{
    AppState &s = dispatchCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Open grade dispatch shipments"));
    // The destination is always sent, trimmed; the dispatching facility is left out when blank.
    const QJsonObject params = DispatchParams::openGradeShipments(destinationFacilityId, dispatchingFacilityId);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_open_grade_dispatch_shipments"), params);
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<QList<DispatchDestinationRecord>> AppStateDispatch::listProcessedGradeDispatchDestinations(
    std::optional<QString> custodyOwnerOrganizationId, std::optional<QString> declaredReturnCustodyFacilityId,
    std::optional<QString> originFacilityId)
{
    AppState &s = dispatchCore();
    s.requireOnlineFacilityOperator(QStringLiteral("Grade-output dispatch destination lookup"));
    const QJsonObject params =
        DispatchParams::gradeDestinations(custodyOwnerOrganizationId, declaredReturnCustodyFacilityId, originFacilityId);
    // The error is held outside the try so it can be logged and then rethrown as the same
    // exception. Callers can still catch it by its original type.
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        reply = co_await s.backendRpc(QStringLiteral("list_processed_grade_dispatch_destinations"), params);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcDispatch).noquote() << QStringLiteral("[SUPABASE DATABASE ERROR] processed-grade destination lookup failed: ")
                                               + DispatchErrorText::full(failure);
        std::rethrow_exception(failure);
    }
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<QList<DispatchDestinationRecord>> AppStateDispatch::searchDispatchDestinations(int limit, QString query)
{
    AppState &s = dispatchCore();
    s.requireOnlineAggregator(QStringLiteral("Dispatch destination lookup"));
    // A blank query goes out as null, and the limit is passed on without a range check.
    const QJsonObject params = DispatchParams::destinationSearch(query, limit);
    std::exception_ptr failure;
    QList<DispatchDestinationRecord> rows;
    try {
        qCInfo(lcDispatch).noquote() << QStringLiteral("[SUPABASE DATABASE CALL] search_dispatch_destinations RPC");
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("search_dispatch_destinations"), params);
        // Read inside the try on purpose: a reply of the wrong shape is then logged as a failed
        // lookup and rethrown, just like an error of the call itself.
        rows = stockStrictRows(reply, QStringLiteral("The destination search returned an invalid response."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcDispatch).noquote() << QStringLiteral("[SUPABASE DATABASE ERROR] search_dispatch_destinations RPC failed: ")
                                               + DispatchErrorText::full(failure);
        qCWarning(lcDispatch).noquote() << QStringLiteral("[SUPABASE ERROR STACK] rethrown to the caller");
        std::rethrow_exception(failure);
    }
    // Reached only on success, since a failure has been rethrown above.
    qCInfo(lcDispatch).noquote() << QStringLiteral("[SUPABASE DATABASE SUCCESS] search_dispatch_destinations returned ")
                                        + QString::number(rows.size()) + QStringLiteral(" facilities");
    co_return rows;
}
