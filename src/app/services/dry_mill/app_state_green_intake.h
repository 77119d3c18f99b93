#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;

// The marketing warehouse's green-coffee intake: its four list loaders, the receipt
// manifest of one grade waybill, the receipt itself and the registration of a storage bay.
// AppState derives from this class. Every operation starts with the verified, online
// operator guard; the warehouse id is sent trimmed.
class AppStateGreenIntake
{
public:
    // Grade waybills in transit to the warehouse (list_incoming_processed_grade_dispatches;
    // p_receiving_facility_id only when the id is not blank). Guard "Hub incoming green";
    // failures reach the caller.
    QCoro::Task<QList<QVariantMap>> loadIncomingHubProcessedGradeDispatches(QString receivingFacilityId);

    // The warehouse's lots with available weight above 0, newest first, each with the
    // `location_code` of its storage bay. Guard "Warehouse green inventory"; a failed read
    // is logged and gives no rows.
    QCoro::Task<QList<QVariantMap>> loadWarehouseGreenInventory(QString receivingFacilityId);

    // The newest 50 waybills received at the warehouse. Guard "Warehouse received
    // dispatches"; a failed read is logged and gives no rows.
    QCoro::Task<QList<QVariantMap>> loadWarehouseReceivedGreenDispatches(QString receivingFacilityId);

    // The warehouse's storage bays (list_receipt_storage_locations). Guard "Receipt storage
    // locations"; failures reach the caller.
    QCoro::Task<QList<QVariantMap>> loadReceiptStorageLocations(QString receivingFacilityId);

    // The receipt manifest of one waybill, its `line_items` always a list of maps. A reply
    // that is not a map fails with "The dispatch manifest could not be loaded.". Guard "Hub
    // incoming green manifest".
    QCoro::Task<QVariantMap> loadProcessedGradeDispatchReceiptManifest(QString dispatchId, QString receivingFacilityId);

    // Books the received lines of one waybill (receive_hub_processed_grade_dispatch) and
    // gives the first reply row; an empty reply fails with "Hub receive returned no
    // result.". `notes` is sent trimmed, null when blank. Guard "Hub green receipt".
    QCoro::Task<QVariantMap> receiveHubProcessedGradeDispatch(QString dispatchId, QVariantList receivedLines,
                                                              QString receivingFacilityId, QString notes = QString());

    // Inserts an active storage bay (code trimmed and upper-cased) and gives the inserted
    // row's location_id, location_code and capacity_kg. Guard "Create storage location".
    QCoro::Task<QVariantMap> createReceiptStorageLocation(QString facilityId, QString locationCode, double capacityKg);

protected:
    AppStateGreenIntake() = default;
    ~AppStateGreenIntake() = default;

private:
    AppState &greenIntakeCore();
};
