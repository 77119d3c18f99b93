#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

class AppState;

// The refusal of the retired processing record of a lot.
class LotProcessingRetired : public std::logic_error
{
public:
    LotProcessingRetired()
        : std::logic_error("Legacy aggregate processing is retired. Use the guided processing workflow (issue lot to "
                           "processing, then complete stages).")
    {
    }
};

// What a batch still offers to a lot: its full received weight and bags.
struct BatchAvailability {
    qint64 bags = 0;
    double weightKg = 0;
};

// One batch to allocate, with the quantity sent.
struct BatchAllocationEntry {
    QString batchId;
    double weightKg = 0;
    qint64 bags = 0;
};

// The lot desk's operations of AppState: the facility's aggregate lots, their creation,
// blending, allocation, manager override, dispatch to a mill, waybill lookup, EUDR export
// and hand-over notes, and the token checks behind harvest-label and dispatch-QR
// verification. AppState derives from this class, so they are called as AppState::<name>.
// Every backend operation starts with AppState::requireOnlineAggregator and its action
// words; the guard's StateError and backend failures reach the caller.
class AppStateLots
{
public:
    // aggregate_lots with their embedded aggregate_lot_inputs, newest first. "Aggregate
    // lot lookup".
    QCoro::Task<QList<QVariantMap>> loadAggregateLots();
    // create_aggregate_lot with the three texts trimmed. "Aggregate lot creation".
    QCoro::Task<QVariantMap> createAggregateLot(QString lotCode, QString buyerTerms, QString storageLocation);
    // blend_aggregate_lots (sources as given, p_evidence empty), then the account's cloud
    // restore. "Blend aggregate lots".
    QCoro::Task<QVariantMap> blendAggregateLots(QString reason, QStringList sourceLotIds, QString targetStorage);
    // The lot's latest dispatch (coop_dispatches) with quality_override_released set when
    // any of its dispatch lines had it, and origin_facility_name when it can be read.
    // "Aggregate lot waybill lookup".
    QCoro::Task<QVariantMap> loadAggregateLotWaybill(QString lotId);
    // The received batches among `batchIds` that no lot holds yet, with their full
    // received quantity. "Allocation availability".
    QCoro::Task<QHash<QString, BatchAvailability>> loadBatchAllocationAvailability(QStringList batchIds);
    // allocate_batches_to_aggregate_lot with the entries in order, then the cloud restore.
    // "Aggregate lot allocation".
    QCoro::Task<> allocateBatchesToAggregateLot(QString lotId, QList<BatchAllocationEntry> entries);
    // The received or allocated batch row a manager may move. "Manager override batch
    // lookup".
    QCoro::Task<QVariantMap> loadBatchForManagerLotOverride(QString batchId);
    // override_allocate_batch_to_aggregate_lot, then the cloud restore. "Manager lotting
    // override".
    QCoro::Task<> overrideAllocateBatchToAggregateLot(QString lotId, qint64 bags, QString batchId, QStringList evidence,
                                                      QString reason, double weightKg);
    // dispatch_aggregate_lot (the four transport texts trimmed), then the cloud restore.
    // "Aggregate lot dispatch".
    QCoro::Task<QVariantMap> dispatchAggregateLot(QString lotId, QString destinationFacilityId, QString driverName,
                                                  QString driverPhone, QString sealNumber, QString truckNumber);
    // Uploads a signed handover note to "processor-handovers" and gives its object path.
    // "Signed processing handover upload".
    QCoro::Task<QString> uploadProcessorHandoverNote(QString filePath);
    // The lot's EUDR FeatureCollection text. "EUDR GeoJSON export".
    QCoro::Task<QByteArray> exportAggregateLotEudrGeoJson(QString lotId);
    // The retired record of a processing yield made directly on a lot: always refused with
    // LotProcessingRetired (lots are issued to the processing floor instead).
    QCoro::Task<> recordAggregateLotProcessing();

    // None without a call unless the backend is active, the app online and the token at
    // least 32 characters long; otherwise `procedure` with p_token. A list reply gives a
    // copy of its first element when that is a map, a map reply a copy of it, anything
    // else none. Backend errors reach the caller.
    QCoro::Task<std::optional<QVariantMap>> verifyTraceToken(QString procedure, QString token);

    // The "verify_harvest_qr_token" record of a harvest label's token (the text after
    // "KV1:H:"); for a coffee batch the "verify_coffee_harvest_qr_token" record when that
    // check gives one (its errors keep the first record). Errors of the first check reach
    // the caller.
    QCoro::Task<std::optional<QVariantMap>> verifyHarvestQrToken(QString token);

    // Tokens shorter than this never reach the backend.
    static constexpr int kMinimumTraceTokenLength = 32;

protected:
    AppStateLots() = default;
    ~AppStateLots() = default;

private:
    AppState &lotsCore();
};
