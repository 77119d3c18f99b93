// The marketing warehouse's green-coffee intake: what is on its way, what it holds, what
// it has received, its storage bays, and the receipt of one grade waybill.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/dry_mill/dry_mill_log.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

// `always` decides what a blank id does: true sends the key with empty text, false leaves the key
// out. An id with content is sent either way, " F1 " as "F1".
QJsonObject greenIntakeFacilityParams(const QString &receivingFacilityId, bool always)
{
    QJsonObject params;
    const QString id = receivingFacilityId.trimmed();
    if (always || !id.isEmpty())
        params.insert(QStringLiteral("p_receiving_facility_id"), id);
    return params;
}

// Shared by the table reads and the bay insert; replies of backend procedures go to jsonListOfMaps
// directly.
QList<QVariantMap> greenIntakeRows(const QJsonArray &rows)
{
    return AppState::jsonListOfMaps(rows);
}

// A stock row carries its bay's code beside the embedded bay.
QList<QVariantMap> greenIntakeStockRows(const QJsonArray &rows)
{
    // The bay arrives as a map nested under its table's name, because the inventory query embeds
    // it. Its code is copied up one level so readers need not know that nesting.
    QList<QVariantMap> out = greenIntakeRows(rows);
    for (QVariantMap &row : out) {
        const QVariant bay = row.value(QStringLiteral("facility_storage_locations"));
        // A lot without a bay has no map here, so its row gets no `location_code` key at all.
        if (bay.metaType().id() == QMetaType::QVariantMap)
            row.insert(QStringLiteral("location_code"), bay.toMap().value(QStringLiteral("location_code")));
    }
    return out;
}

// Anything but a list gives an empty list, and elements that are not maps are dropped, so the
// caller can loop over the result without checking types.
QVariantList greenIntakeMapEntries(const QVariant &value)
{
    QVariantList kept;
    if (value.metaType().id() != QMetaType::QVariantList)
        return kept;
    for (const QVariant &entry : value.toList()) {
        if (entry.metaType().id() == QMetaType::QVariantMap)
            kept.append(entry.toMap());
    }
    return kept;
}

} // namespace

// Valid only because AppState derives from this class and the object is part of an AppState; the
// cast itself checks nothing. The protected constructor prevents creating this class on its own.
AppState &AppStateGreenIntake::greenIntakeCore()
{
    return static_cast<AppState &>(*this);
}

// A blank id leaves the facility key out of the call instead of sending empty text, so the backend
// can tell that no warehouse was named.
QCoro::Task<QList<QVariantMap>> AppStateGreenIntake::loadIncomingHubProcessedGradeDispatches(QString receivingFacilityId)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Hub incoming green"));
    const QJsonObject params = greenIntakeFacilityParams(receivingFacilityId, false);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_incoming_processed_grade_dispatches"), params);
    co_return AppState::jsonListOfMaps(reply);
}

// The guard stands outside the try block, so its failure reaches the caller, while a failure of
// the read ends as an empty list. To the caller that list looks the same as a warehouse without
// stock.
QCoro::Task<QList<QVariantMap>> AppStateGreenIntake::loadWarehouseGreenInventory(QString receivingFacilityId)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Warehouse green inventory"));
    QList<QVariantMap> rows;
    try {
        PostgrestQuery query = AuthSupport::client().from(QStringLiteral("processed_inventory_lots"));
        // The embedded facility_storage_locations(location_code) must stay in this selection:
        // greenIntakeStockRows takes the bay code from it. The strict comparison leaves out lots
        // whose available weight is exactly 0.
        query
            .select(QStringLiteral("processed_inventory_lot_id, output_lot_code, produced_grade, initial_weight_kg, "
                                   "available_weight_kg, initial_bag_count, available_bag_count, quality_status, "
                                   "final_moisture_percent, created_at, storage_location_id, "
                                   "facility_storage_locations(location_code)"))
            .eq(QStringLiteral("facility_id"), receivingFacilityId.trimmed())
            .gt(QStringLiteral("available_weight_kg"), 0)
            .order(QStringLiteral("created_at"), false);
        const QJsonArray reply = co_await query.rows();
        rows = greenIntakeStockRows(reply);
    } catch (...) {
        DryMillLog::warn(QStringLiteral("[HubIncomingGreen] loadWarehouseGreenInventory error: "));
        rows.clear();
    }
    co_return rows;
}

// Follows the same pattern as the inventory read: the guard may throw, the read may not. The rows
// need no reshaping, since no other table is embedded.
QCoro::Task<QList<QVariantMap>> AppStateGreenIntake::loadWarehouseReceivedGreenDispatches(QString receivingFacilityId)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Warehouse received dispatches"));
    QList<QVariantMap> rows;
    try {
        PostgrestQuery query = AuthSupport::client().from(QStringLiteral("coop_dispatches"));
        // The descending order decides which rows the limit keeps: of 120 received waybills the 50
        // with the latest destination_received_at remain. Without it the 50 would be arbitrary.
        query
            .select(QStringLiteral("dispatch_id, waybill_number, origin_facility_id, destination_facility_id, destination, "
                                   "truck_number, driver_name, driver_phone, seal_number, total_weight_kg, total_bags, "
                                   "dispatched_at, destination_received_at, destination_received_by, receipt_notes, status"))
            .eq(QStringLiteral("destination_facility_id"), receivingFacilityId.trimmed())
            .eq(QStringLiteral("status"), QStringLiteral("received_destination"))
            .order(QStringLiteral("destination_received_at"), false)
            .limit(50);
        const QJsonArray reply = co_await query.rows();
        rows = greenIntakeRows(reply);
    } catch (...) {
        DryMillLog::warn(QStringLiteral("[HubIncomingGreen] loadWarehouseReceivedGreenDispatches error: "));
        rows.clear();
    }
    co_return rows;
}

// Here the facility key is sent even when the id is blank, and there is no try block, so a failed
// call is not mistaken for a warehouse without bays.
QCoro::Task<QList<QVariantMap>> AppStateGreenIntake::loadReceiptStorageLocations(QString receivingFacilityId)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Receipt storage locations"));
    const QJsonObject params = greenIntakeFacilityParams(receivingFacilityId, true);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_receipt_storage_locations"), params);
    co_return AppState::jsonListOfMaps(reply);
}

// Starts from the shared facility parameters and adds the waybill's id, so both ids go out
// trimmed. Apart from `line_items`, the fields of the reply are passed on as received.
QCoro::Task<QVariantMap> AppStateGreenIntake::loadProcessedGradeDispatchReceiptManifest(QString dispatchId,
                                                                                        QString receivingFacilityId)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Hub incoming green manifest"));
    QJsonObject params = greenIntakeFacilityParams(receivingFacilityId, true);
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("get_processed_grade_dispatch_receipt_manifest"), params);
    // A null or a list is refused here, before the conversion below could turn it into an empty
    // manifest.
    if (!reply.isObject())
        throw StateError(QStringLiteral("The dispatch manifest could not be loaded."));
    QVariantMap manifest = reply.toObject().toVariantMap();
    // Overwrites the entry under the same key. A manifest with missing or null `line_items`
    // therefore still gets the key, holding an empty list.
    manifest.insert(QStringLiteral("line_items"), greenIntakeMapEntries(manifest.value(QStringLiteral("line_items"))));
    co_return manifest;
}

// A blank warehouse id is left out of the parameters, as in the incoming list, whereas the
// manifest call sends it. The received lines are passed on in the order given, with no check of
// their content.
QCoro::Task<QVariantMap> AppStateGreenIntake::receiveHubProcessedGradeDispatch(QString dispatchId, QVariantList receivedLines,
                                                                               QString receivingFacilityId, QString notes)
{
    AppState &s = greenIntakeCore();
    s.requireOnlineAggregator(QStringLiteral("Hub green receipt"));
    QJsonObject params = greenIntakeFacilityParams(receivingFacilityId, false);
    params.insert(QStringLiteral("p_dispatch_id"), dispatchId.trimmed());
    params.insert(QStringLiteral("p_received_lines"), QJsonArray::fromVariantList(receivedLines));
    const QString trimmedNotes = notes.trimmed();
    params.insert(QStringLiteral("p_notes"), trimmedNotes.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmedNotes));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("receive_hub_processed_grade_dispatch"), params);
    const QList<QVariantMap> rows = AppState::jsonListOfMaps(reply);
    // This check comes after the backend has run the receipt, so the error tells only that no row
    // came back, not that nothing was booked.
    if (rows.isEmpty())
        throw StateError(QStringLiteral("Hub receive returned no result."));
    co_return rows.first();
}

// Writes to the table directly instead of calling a backend procedure, and lets a failed insert
// reach the caller.
QCoro::Task<QVariantMap> AppStateGreenIntake::createReceiptStorageLocation(QString facilityId, QString locationCode,
                                                                           double capacityKg)
{
    // The guard comes first so that nothing is built or sent when it refuses.
    greenIntakeCore().requireOnlineAggregator(QStringLiteral("Create storage location"));
    QJsonObject row;
    row.insert(QStringLiteral("facility_id"), facilityId.trimmed());
    // Typing differences in case and outer spaces vanish: " a-01 " and "A-01" are stored as the
    // same code.
    row.insert(QStringLiteral("location_code"), locationCode.trimmed().toUpper());
    row.insert(QStringLiteral("capacity_kg"), capacityKg);
    row.insert(QStringLiteral("active"), true);
    PostgrestQuery query = AuthSupport::client().from(QStringLiteral("facility_storage_locations"));
    // The selection asks for the inserted row back, which is how the caller learns the
    // location_id; without it the reply would carry no row to return.
    query.insert(row).select(QStringLiteral("location_id, location_code, capacity_kg"));
    const QJsonArray inserted = co_await query.rows();
    const QList<QVariantMap> rows = greenIntakeRows(inserted);
    // An insert that gives no row back is treated as a failure, which also keeps first() below
    // from being called on an empty list.
    if (rows.isEmpty())
        throw StateError(QStringLiteral("The storage bay could not be registered."));
    co_return rows.first();
}
