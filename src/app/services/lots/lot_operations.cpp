// The lot desk's backend operations: lots, creation, blending, allocation, the manager
// override, the lot dispatch and its waybill, hand-over notes and the EUDR export.
#include "services/lots/app_state_lots.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/lots/lot_desk_rules.h"
#include "services/lots/lot_geojson.h"
#include "utils/json_numbers.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

#include <cmath>

// Runs the lot desk's backend work as coroutines: reads query the backend tables directly, while
// changes to lots go through named backend procedures. Apart from the retired processing call, an
// operation first passes requireOnlineAggregator, so a rejection there comes before any request.
// Blending, allocating, overriding and dispatching then await restoreUserDataFromCloud for the
// session's phone before they return. Rows pass through the small helpers below, which drop
// non-objects and turn cells into text. The log category declared here is defined in
// trace_token_checks.cpp, so the two must be linked together.
Q_DECLARE_LOGGING_CATEGORY(lcLots)

namespace {

// Hands out a reference, so callers need no null check; verifyTraceToken instead takes the pointer
// from Backend::client() and tests it itself.
SupabaseClient &lotsClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// Entries that are not JSON objects are dropped, so the emptiness checks and logged row counts
// further down cover usable rows only: two objects and a null give a list of two.
QList<QJsonObject> lotsObjects(const QJsonArray &rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            out.append(row.toObject());
    }
    return out;
}

// Ids from different tables are matched as text, so every id cell has to pass through here;
// comparing one raw cell with one converted cell could miss a match.
QString lotsCellText(const QJsonValue &value)
{
    return LotDesk::text(value.toVariant());
}

// Keeps order and duplicates; callers that want distinct ids must filter them before building the
// list for in().
QVariantList lotsIdList(const QStringList &ids)
{
    QVariantList out;
    for (const QString &id : ids)
        out.append(id);
    return out;
}

// Takes an exception_ptr rather than a caught reference, so the text can be built after the catch
// block has ended.
QString lotsError(const std::exception_ptr &error)
{
    return DispatchErrorText::full(error);
}

} // namespace

// Returns the rows as they came, each lot carrying its own columns. The guard sits outside the try
// block, so its rejection reaches the caller without the database error lines in the log; a
// failing query is logged first and then rethrown.
QCoro::Task<QList<QVariantMap>> AppStateLots::loadAggregateLots()
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Aggregate lot lookup"));
    qCInfo(lcLots).noquote() << "[SUPABASE DATABASE FETCH] loadAggregateLots from aggregate_lots";
    std::exception_ptr failure;
    QList<QVariantMap> lots;
    try {
        // The nested aggregate_lot_inputs(...) part asks for the related input rows inside each
        // lot, which saves a second query per lot for its batches, weights and bags.
        const QJsonArray rows =
            co_await lotsClient()
                .from(QStringLiteral("aggregate_lots"))
                .select(QStringLiteral("aggregate_lot_id, lot_code, commodity, product_form, coffee_form_policy_id, "
                                       "variety, quality_grade, target_weight_kg, auto_created, specification, "
                                       "storage_location, status, processing_state, created_at, "
                                       "aggregate_lot_inputs(batch_id, allocated_weight_kg, allocated_bags)"))
                .order(QStringLiteral("created_at"), false)
                .rows();
        for (const QJsonObject &row : lotsObjects(rows))
            lots.append(row.toVariantMap());
    } catch (...) {
        // Kept until after the try block, so logging happens in one place and the caller still
        // receives the original exception with its type.
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[SUPABASE DATABASE ERROR] loadAggregateLots failed: ") + lotsError(failure);
        qCWarning(lcLots).noquote() << "[SUPABASE ERROR STACK] rethrown to the caller";
        std::rethrow_exception(failure);
    }
    qCInfo(lcLots).noquote() << QStringLiteral("[SUPABASE DATABASE SUCCESS] loadAggregateLots fetched %1 lots").arg(lots.size());
    co_return lots;
}

// The three texts are trimmed but not checked, so a blank lot code is sent as an empty string and
// the backend has to judge it. Unlike the other lot changes, this one does not reload the user's
// data, so a caller that needs the new lot in a list must fetch it again.
QCoro::Task<QVariantMap> AppStateLots::createAggregateLot(QString lotCode, QString buyerTerms, QString storageLocation)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Aggregate lot creation"));
    QJsonObject params;
    params.insert(QStringLiteral("p_lot_code"), lotCode.trimmed());
    // The backend keeps a lot's buyer terms in its "specification" column.
    params.insert(QStringLiteral("p_specification"), buyerTerms.trimmed());
    params.insert(QStringLiteral("p_storage_location"), storageLocation.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("create_aggregate_lot"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The aggregate lot service returned an invalid response."));
}

// Sends all source lots in one procedure call. The reason and the target storage are both strings
// on either side of the id list, so a caller that swaps them still compiles.
QCoro::Task<QVariantMap> AppStateLots::blendAggregateLots(QString reason, QStringList sourceLotIds, QString targetStorage)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Blend aggregate lots"));
    QJsonObject params;
    params.insert(QStringLiteral("p_source_lot_ids"), QJsonArray::fromStringList(sourceLotIds));
    params.insert(QStringLiteral("p_target_storage"), targetStorage.trimmed());
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    // The procedure's evidence argument is always sent as an empty list here, as a blend has no
    // evidence parameter to fill it from.
    params.insert(QStringLiteral("p_evidence"), QJsonArray());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("blend_aggregate_lots"), params);
    // The reload comes before the reply is unpacked, so an unusable reply raises its error after
    // the local data has been refreshed. Such an error does not mean that the blend was refused.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    // The reply may be a list of rows or a bare object. For [{...}] the first row is unwrapped; an
    // empty list falls through and is handed to rpcMap as it is.
    if (reply.isArray() && !reply.toArray().isEmpty())
        co_return AppState::rpcMap(reply.toArray().first(), QStringLiteral("The blend service returned an invalid response."));
    co_return AppState::rpcMap(reply, QStringLiteral("The blend service returned an invalid response."));
}

// Builds the waybill in three steps: the lot's dispatch lines give the dispatch ids, those ids
// give one dispatch row, and that row's origin id gives a facility name. The first two steps throw
// StateError when they find nothing, while the name is optional.
QCoro::Task<QVariantMap> AppStateLots::loadAggregateLotWaybill(QString lotId)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Aggregate lot waybill lookup"));
    SupabaseClient &client = lotsClient();
    const QJsonArray lineRows = co_await client.from(QStringLiteral("coop_dispatch_aggregate_lot_items"))
                                    .select(QStringLiteral("dispatch_id, loaded_weight_kg, quality_override_released"))
                                    .eq(QStringLiteral("aggregate_lot_id"), lotId)
                                    .rows();
    const QList<QJsonObject> lines = lotsObjects(lineRows);
    if (lines.isEmpty())
        throw StateError(QStringLiteral("No issued waybill was found for this aggregate lot."));
    QStringList dispatchIds;
    bool overrideReleased = false;
    // One pass collects the distinct dispatch ids and the override flag. Lines with D1, D1, an
    // empty id and D2 give the ids D1 and D2. The flag turns true on the first released line and
    // never goes back, whichever dispatch that line belongs to.
    for (const QJsonObject &line : lines) {
        const QString id = lotsCellText(line.value(QLatin1String("dispatch_id")));
        if (!id.isEmpty() && !dispatchIds.contains(id))
            dispatchIds.append(id);
        if (line.value(QLatin1String("quality_override_released")).toBool(false))
            overrideReleased = true;
    }
    // Stays empty when no line carried a dispatch id, so that case skips the query and ends in the
    // same manifest error as a query without rows.
    QJsonArray dispatchRows;
    if (!dispatchIds.isEmpty()) {
        dispatchRows = co_await client.from(QStringLiteral("coop_dispatches"))
                           .select(QStringLiteral("dispatch_id, waybill_number, origin_facility_id, destination, "
                                                  "truck_number, driver_name, driver_phone, seal_number, "
                                                  "total_weight_kg, total_bags, dispatched_at, qr_token"))
                           .in(QStringLiteral("dispatch_id"), lotsIdList(dispatchIds))
                           .order(QStringLiteral("dispatched_at"), false)
                           .limit(1)
                           .rows();
    }
    const QList<QJsonObject> latest = lotsObjects(dispatchRows);
    if (latest.isEmpty())
        throw StateError(QStringLiteral("The dispatch manifest could not be loaded."));
    // The map holds the selected columns under their database names, plus
    // quality_override_released, which comes from the lot's lines and not from the dispatch row.
    QVariantMap waybill = latest.first().toVariantMap();
    waybill.insert(QStringLiteral("quality_override_released"), overrideReleased);
    const QString originId = lotsCellText(latest.first().value(QLatin1String("origin_facility_id")));
    if (!originId.isEmpty()) {
        // The name lookup has its own try block so that its failure cannot discard the dispatch
        // already loaded. The origin_facility_name key is added only for a non-empty name, so
        // readers must cope with its absence.
        try {
            const std::optional<QJsonObject> facility = co_await client.from(QStringLiteral("trace_facilities"))
                                                            .select(QStringLiteral("facility_name"))
                                                            .eq(QStringLiteral("facility_id"), originId)
                                                            .maybeSingle();
            const QString name = facility ? lotsCellText(facility->value(QLatin1String("facility_name"))) : QString();
            if (!name.isEmpty())
                waybill.insert(QStringLiteral("origin_facility_name"), name);
        } catch (const std::exception &) {
            // The waybill is still usable without the origin's name.
        }
    }
    co_return waybill;
}

// A batch counts as available when it has been received at the cooperative, has no allocation row
// and has both weight and bags above zero. With B1 at 120 kg in 2 bags, B2 at 80 kg in 1 bag but
// already allocated, and B3 at 50 kg in 0 bags, only B1 is returned. Ids that do not qualify are
// simply absent from the hash.
QCoro::Task<QHash<QString, BatchAvailability>> AppStateLots::loadBatchAllocationAvailability(QStringList batchIds)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Allocation availability"));
    QHash<QString, BatchAvailability> available;
    // Returns before the client is requested, so an empty selection costs no query and never sends
    // an in() filter without values.
    if (batchIds.isEmpty())
        co_return available;
    SupabaseClient &client = lotsClient();
    const QVariantList ids = lotsIdList(batchIds);
    // Both reads are created before either is awaited. QCoro tasks start when they are called, so
    // the two requests can overlap instead of the second waiting for the first.
    QCoro::Task<QJsonArray> receivedRead = client.from(QStringLiteral("harvest_batches"))
                                               .select(QStringLiteral("batch_id, coop_received_weight_kg, coop_received_bags"))
                                               .in(QStringLiteral("batch_id"), ids)
                                               .eq(QStringLiteral("batch_status"), QStringLiteral("received_at_coop"))
                                               .rows();
    QCoro::Task<QJsonArray> allocatedRead = client.from(QStringLiteral("aggregate_lot_inputs"))
                                                .select(QStringLiteral("batch_id, allocated_weight_kg, allocated_bags"))
                                                .in(QStringLiteral("batch_id"), ids)
                                                .rows();
    const QJsonArray received = co_await std::move(receivedRead);
    const QJsonArray allocated = co_await std::move(allocatedRead);
    for (const QJsonObject &row : lotsObjects(received)) {
        const QString id = lotsCellText(row.value(QLatin1String("batch_id")));
        if (id.isEmpty())
            continue;
        BatchAvailability entry;
        const QJsonValue weight = row.value(QLatin1String("coop_received_weight_kg"));
        // Anything but a finite JSON number, including a number sent as text, becomes 0, and the
        // sweep at the end then removes the batch.
        entry.weightKg = weight.isDouble() && std::isfinite(weight.toDouble()) ? weight.toDouble() : 0;
        const QJsonValue bags = row.value(QLatin1String("coop_received_bags"));
        // The fraction is cut off, so 2.9 becomes 2 and 0.4 becomes 0. The limit of 9e15 lies
        // below 2^53, where a double still holds every whole number exactly, and keeps the
        // conversion to qint64 within range.
        entry.bags = bags.isDouble() && std::isfinite(bags.toDouble()) && std::fabs(bags.toDouble()) < 9e15
                         ? qint64(std::trunc(bags.toDouble()))
                         : 0;
        available.insert(id, entry);
    }
    // Allocation is all or nothing: a single input row in any lot removes the batch, and the
    // allocated weight and bags are not subtracted from what was received.
    for (const QJsonObject &row : lotsObjects(allocated)) {
        const QString id = lotsCellText(row.value(QLatin1String("batch_id")));
        if (!id.isEmpty())
            available.remove(id);
    }
    // Erasing returns the next element, so the iterator is advanced by hand only when the entry
    // stays.
    for (auto it = available.begin(); it != available.end();) {
        if (!(it->weightKg > 0) || it->bags <= 0)
            it = available.erase(it);
        else
            ++it;
    }
    co_return available;
}

// Sends the whole selection in one procedure call and then reloads the user's data. Entries go out
// as given: weights and bags are not checked against loadBatchAllocationAvailability, and repeated
// batches are not merged.
QCoro::Task<> AppStateLots::allocateBatchesToAggregateLot(QString lotId, QList<BatchAllocationEntry> entries)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Aggregate lot allocation"));
    // An empty selection raises std::invalid_argument, not the StateError used elsewhere here, so
    // a handler for StateError alone may not catch it. As this is a coroutine, the exception
    // reaches the caller through the awaited task.
    if (entries.isEmpty())
        throw std::invalid_argument("Select at least one batch to allocate.");
    QJsonArray allocations;
    for (const BatchAllocationEntry &entry : entries) {
        QJsonObject line;
        line.insert(QStringLiteral("batch_id"), entry.batchId);
        line.insert(QStringLiteral("weight_kg"), entry.weightKg);
        line.insert(QStringLiteral("bags"), entry.bags);
        allocations.append(line);
    }
    QJsonObject params;
    params.insert(QStringLiteral("p_aggregate_lot_id"), lotId);
    params.insert(QStringLiteral("p_allocations"), allocations);
    co_await s.backendRpc(QStringLiteral("allocate_batches_to_aggregate_lot"), params);
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
}

// Finds one batch for a manager to move into a lot. Blank input, an unknown id and an unsuitable
// status each raise their own StateError, whose text can tell the user which case applied.
QCoro::Task<QVariantMap> AppStateLots::loadBatchForManagerLotOverride(QString batchId)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Manager override batch lookup"));
    // Typed or scanned ids may carry stray spaces, which would make the exact match on batch_id
    // fail.
    const QString id = batchId.trimmed();
    if (id.isEmpty())
        throw StateError(QStringLiteral("Enter or scan a received batch ID first."));
    qCInfo(lcLots).noquote() << QStringLiteral("[AggregateLots] Looking up manager override batch ") + id;
    const std::optional<QJsonObject> row =
        co_await lotsClient()
            .from(QStringLiteral("harvest_batches"))
            .select(QStringLiteral("batch_id, commodity, weight, bags, batch_status, coop_received_weight_kg, coop_received_bags"))
            .eq(QStringLiteral("batch_id"), id)
            .maybeSingle();
    if (!row)
        throw StateError(QStringLiteral("The batch could not be found in this facility custody."));
    const QString status = lotsCellText(row->value(QLatin1String("batch_status")));
    // Already allocated batches are accepted here, unlike in loadBatchAllocationAvailability,
    // because an override may reassign stock that already sits in a lot.
    if (status != QLatin1String("received_at_coop") && status != QLatin1String("allocated"))
        throw StateError(QStringLiteral("Only received facility stock can be reassigned to an automatic lot."));
    co_return row->toVariantMap();
}

// The parameters follow a different order from the procedure's keys, with bags second and weight
// last. As qint64 and double convert to each other implicitly, a caller that mixes the two up
// still compiles.
QCoro::Task<> AppStateLots::overrideAllocateBatchToAggregateLot(QString lotId, qint64 bags, QString batchId,
                                                                QStringList evidence, QString reason, double weightKg)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Manager lotting override"));
    QJsonObject params;
    params.insert(QStringLiteral("p_aggregate_lot_id"), lotId);
    // Trimmed in the same way as in loadBatchForManagerLotOverride, so the id that was looked up
    // and the id that is allocated agree.
    params.insert(QStringLiteral("p_batch_id"), batchId.trimmed());
    params.insert(QStringLiteral("p_weight_kg"), weightKg);
    params.insert(QStringLiteral("p_bags"), bags);
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromStringList(evidence));
    co_await s.backendRpc(QStringLiteral("override_allocate_batch_to_aggregate_lot"), params);
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
}

// All six parameters are strings, so the compiler cannot catch a wrong order; check call sites
// against this signature. Free text is trimmed, while the two ids are sent unchanged.
QCoro::Task<QVariantMap> AppStateLots::dispatchAggregateLot(QString lotId, QString destinationFacilityId, QString driverName,
                                                            QString driverPhone, QString sealNumber, QString truckNumber)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Aggregate lot dispatch"));
    QJsonObject params;
    params.insert(QStringLiteral("p_aggregate_lot_id"), lotId);
    params.insert(QStringLiteral("p_destination_facility_id"), destinationFacilityId);
    params.insert(QStringLiteral("p_truck_number"), truckNumber.trimmed());
    params.insert(QStringLiteral("p_driver_name"), driverName.trimmed());
    params.insert(QStringLiteral("p_driver_phone"), driverPhone.trimmed());
    params.insert(QStringLiteral("p_seal_number"), sealNumber.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("dispatch_aggregate_lot"), params);
    // Runs before the reply is checked, so a dispatch that the backend has accepted is reflected
    // in the reloaded data even if its reply then proves unusable.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return AppState::rpcMap(reply, QStringLiteral("The aggregate dispatch service returned an invalid response."));
}

// Stores the signed note under a path built from the facility, the time and the file name, and
// returns that path. Nothing here links the note to a lot, so the caller has to keep the path.
QCoro::Task<QString> AppStateLots::uploadProcessorHandoverNote(QString filePath)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("Signed processing handover upload"));
    const QJsonValue facility = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
    // A null or any other non-string reply becomes empty text and ends in the error below, before
    // the file is opened.
    const QString facilityId = facility.isString() ? facility.toString().trimmed() : QString();
    if (facilityId.isEmpty())
        throw StateError(QStringLiteral("No active facility is assigned."));
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("The handover note could not be read."));
    // The whole file is held in memory, so it can be closed before the upload is awaited.
    const QByteArray bytes = file.readAll();
    file.close();
    // The clock gives milliseconds, so the last three digits are always zero: 1700000000123
    // becomes 1700000000123000.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    const QString path = LotDesk::handoverNotePath(facilityId, micros, QFileInfo(filePath).fileName());
    StorageUploadOptions options;
    options.cacheControl = QStringLiteral("3600");
    // With upsert off, an object that already exists at the path makes the upload fail instead of
    // being overwritten.
    options.upsert = false;
    const StorageBucket bucket = lotsClient().storage().from(QStringLiteral("processor-handovers"));
    co_await bucket.upload(path, bytes, options);
    co_return path;
}

QCoro::Task<> AppStateLots::recordAggregateLotProcessing()
{
    throw LotProcessingRetired();
    // Never reached, but it makes the function a coroutine. Without it the exception would be
    // thrown at the call itself rather than when the returned task is awaited.
    co_return;
}

// Follows the chain from lot to batches to plots, then hands the rows to LotGeoJson for the text.
// A failure in the first two queries aborts the export, while a failed plot query only costs the
// polygons. Two batches B1 and B2 on the same plot P1 lead to one plot id in the third query but
// two Features.
QCoro::Task<QByteArray> AppStateLots::exportAggregateLotEudrGeoJson(QString lotId)
{
    AppState &s = lotsCore();
    s.requireOnlineAggregator(QStringLiteral("EUDR GeoJSON export"));
    qCInfo(lcLots).noquote() << "==================== [EUDR EXPORT START] ====================";
    std::exception_ptr failure;
    QByteArray text;
    try {
        SupabaseClient &client = lotsClient();
        qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT FETCH 1/3] Querying aggregate_lot_inputs for lot_id: ") + lotId;
        const QJsonArray inputRows = co_await client.from(QStringLiteral("aggregate_lot_inputs"))
                                         .select(QStringLiteral("batch_id, allocated_weight_kg, allocated_bags, allocated_at"))
                                         .eq(QStringLiteral("aggregate_lot_id"), lotId)
                                         .rows();
        const QList<QJsonObject> inputs = lotsObjects(inputRows);
        qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT RAW 1/3] aggregate_lot_inputs returned %1 rows:").arg(inputs.size());
        QStringList batchIds;
        for (const QJsonObject &row : inputs) {
            const QString id = lotsCellText(row.value(QLatin1String("batch_id")));
            qCInfo(lcLots).noquote() << QStringLiteral("   -> batch_id: ") + id + QStringLiteral(", weight: ")
                                            + lotsCellText(row.value(QLatin1String("allocated_weight_kg")))
                                            + QStringLiteral(" kg, bags: ")
                                            + lotsCellText(row.value(QLatin1String("allocated_bags")));
            // Repeated ids are kept, which does no harm: the in() filter returns each matching
            // batch row once, and Features are built from those rows.
            if (!id.isEmpty())
                batchIds.append(id);
        }
        const QDateTime now = Clock::current().now();
        // A lot without batches yields an empty collection, not an error, so the caller still gets
        // a document to save.
        if (batchIds.isEmpty()) {
            qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT WARN] No batch IDs allocated to aggregate_lot_id: ") + lotId;
            text = LotGeoJson::emptyCollection(lotId, now);
        } else {
            qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT FETCH 2/3] Querying harvest_batches for %1 allocated batch IDs: ")
                                                .arg(batchIds.size())
                                            + batchIds.join(QStringLiteral(", "));
            const QJsonArray batchRows = co_await client.from(QStringLiteral("harvest_batches"))
                                             .select(QStringLiteral("*"))
                                             .in(QStringLiteral("batch_id"), lotsIdList(batchIds))
                                             .rows();
            const QList<QJsonObject> batches = lotsObjects(batchRows);
            // The farmer's phone stays out of the log.
            qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT RAW 2/3] harvest_batches returned %1 rows:").arg(batches.size());
            QStringList plotIds;
            for (const QJsonObject &batch : batches) {
                const QString plotId = lotsCellText(batch.value(QLatin1String("plot_id")));
                qCInfo(lcLots).noquote() << QStringLiteral("   -> batch_id: ") + lotsCellText(batch.value(QLatin1String("batch_id")))
                                                + QStringLiteral(", plot_id: ") + plotId + QStringLiteral(", plot_name: ")
                                                + lotsCellText(batch.value(QLatin1String("plot_name")))
                                                + QStringLiteral(", weight: ")
                                                + lotsCellText(batch.value(QLatin1String("weight"))) + QStringLiteral(" kg");
                // Batches often share a plot, so each plot is requested once. A batch without a
                // plot id adds nothing here but stays in the batch list and still gets its
                // Feature.
                if (!plotId.isEmpty() && !plotIds.contains(plotId))
                    plotIds.append(plotId);
            }
            QHash<QString, QJsonObject> plots;
            if (!plotIds.isEmpty()) {
                qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT FETCH 3/3] Querying plots table for %1 plot IDs: ")
                                                    .arg(plotIds.size())
                                                + plotIds.join(QStringLiteral(", "));
                // Catches std::exception here so that the export continues with an empty plot
                // table; anything else thrown reaches the outer handler and ends the export.
                try {
                    const QJsonArray plotRows =
                        co_await client.from(QStringLiteral("plots"))
                            .select(QStringLiteral("plot_id, name, tenure_type, area, boundary_points, eudr_risk_score, "
                                                   "verification_status"))
                            .in(QStringLiteral("plot_id"), lotsIdList(plotIds))
                            .rows();
                    // Keyed by the id's text because featureCollection looks plots up that way; if
                    // a plot id came back twice, the later row would win.
                    for (const QJsonObject &plot : lotsObjects(plotRows))
                        plots.insert(lotsCellText(plot.value(QLatin1String("plot_id"))), plot);
                } catch (const std::exception &error) {
                    qCWarning(lcLots).noquote() << QStringLiteral("[EUDR EXPORT WARN 3/3] plots query failed: ")
                                                           + QString::fromUtf8(error.what());
                }
                qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT RAW 3/3] plots table returned %1 rows:").arg(plots.size());
                for (auto it = plots.constBegin(); it != plots.constEnd(); ++it) {
                    qCInfo(lcLots).noquote() << QStringLiteral("   -> plot_id: ") + it.key() + QStringLiteral(", name: ")
                                                    + lotsCellText(it->value(QLatin1String("name")))
                                                    + QStringLiteral(", boundary_points: %1")
                                                          .arg(it->value(QLatin1String("boundary_points")).toArray().size());
                }
            }
            text = LotGeoJson::featureCollection(lotId, now, batches, plots);
            qCInfo(lcLots).noquote() << QStringLiteral("[EUDR EXPORT SUCCESS] Compiled %1 features for lot ").arg(batches.size()) + lotId;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // On failure the error is logged and rethrown, so the closing END line appears in the log only
    // for exports that produced a text.
    if (failure) {
        qCWarning(lcLots).noquote() << QStringLiteral("[EUDR EXPORT EXCEPTION] exportAggregateLotEudrGeoJson failed for lot ")
                                               + lotId + QStringLiteral(": ") + lotsError(failure);
        qCWarning(lcLots).noquote() << "[EUDR EXPORT STACK] rethrown to the caller";
        std::rethrow_exception(failure);
    }
    qCInfo(lcLots).noquote() << "==================== [EUDR EXPORT END] ====================";
    co_return text;
}
