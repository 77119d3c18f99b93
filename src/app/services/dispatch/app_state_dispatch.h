#pragma once

#include "services/dispatch/dispatch_params.h"
#include "services/dispatch/dispatch_records.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;

// The dispatch operations of AppState: creating dispatches and recording their receipt,
// the reads that tell the dispatch screens what may leave and where it may go, and the
// loaders of the dispatch history and of one full waybill. AppState derives from this
// class, so every operation is called as AppState::<name>.
//
// Rows are string-keyed maps exactly as the backend returns them (dispatch_records.h).
// Backend operations run the online role guard first; its StateError (the label and the
// guard's sentence) and backend failures reach the caller unless a description below
// says otherwise.
class AppStateDispatch
{
public:
    // ---- Creating and receiving dispatches ----

    // create_confirmed_mixed_dispatch, then the account's cloud restore. Guard "Mixed
    // batch and lot dispatch". A failure of the call is logged as one diagnostic block
    // (the parameter map without the driver's name and phone) and rethrown.
    QCoro::Task<DispatchRecord> createConfirmedMixedDispatch(MixedDispatchRequest request);
    // create_processed_grade_dispatch, then the processing-hub counter refresh and the
    // role alerts. Guard "Grade-output dispatch".
    QCoro::Task<DispatchRecord> createProcessedGradeDispatch(GradeDispatchRequest request);
    // receive_dispatch_with_reconciliation, then the account's cloud restore; the reply's
    // status is "disputed" when the receipt was recorded as disputed. Guard "Destination
    // receipt". `notes` is trimmed; `evidence` goes unchanged.
    QCoro::Task<QVariantMap> receiveDispatchAtDestination(QString dispatchId, double receivedWeightKg,
                                                          QString sealCondition, QString notes, QStringList evidence);
    // A dispatch awaiting receipt at the operator's facility by a typed or scanned
    // reference; none without a backend, offline or for a blank reference (nothing is
    // called then). No role guard.
    QCoro::Task<std::optional<DispatchRecord>> lookupDispatchForDestinationReceipt(QString reference);

    // ---- What may leave and where it may go ----

    // Dry parchment lots ready for a mill dispatch, with available_weight_kg (the newest
    // positive processing-run output, else the allocation sum), available_bags,
    // checkpoint_output_weight_kg and checkpoint_stage (the stage of that run).
    QCoro::Task<QList<QVariantMap>> loadParchmentDispatchableLots();
    // Released grade outputs of one facility (the operator's own when none is supplied).
    QCoro::Task<QList<QVariantMap>> loadDispatchableProcessedInventoryLots(
        std::optional<QString> dispatchingFacilityId = std::nullopt);
    // Released grade outputs of every marketing warehouse of the organisation, each row
    // tagged with dispatching_facility_id and dispatching_facility_name; a warehouse whose
    // load fails is logged and skipped.
    QCoro::Task<QList<QVariantMap>> loadOrgMarketingWarehouseDispatchableStock();
    // Aggregate lots at reception for a cooperative truck, with source_batch_count,
    // available_weight_kg and available_bags (only lots with weight and bags).
    QCoro::Task<QList<QVariantMap>> loadDispatchableAggregateLots();
    QCoro::Task<QList<OpenGradeShipmentRecord>> listOpenGradeDispatchShipments(
        QString destinationFacilityId, std::optional<QString> dispatchingFacilityId);
    QCoro::Task<QList<DispatchDestinationRecord>> listProcessedGradeDispatchDestinations(
        std::optional<QString> custodyOwnerOrganizationId, std::optional<QString> declaredReturnCustodyFacilityId,
        std::optional<QString> originFacilityId = std::nullopt);
    // Free-text destination search (callers pass 25, 40 or 100 as the limit); a blank
    // query searches everything.
    QCoro::Task<QList<DispatchDestinationRecord>> searchDispatchDestinations(int limit, QString query);

    // ---- History and waybills ----

    // The facility's outbound dispatches, newest first, each with batch_count,
    // aggregate_lot_count, processed_lot_count and manifest_labels. An empty list means
    // the facility has none: a history that could not be read (offline, no backend, the
    // dispatch rows unreadable) throws instead, with a StateError for the first two. The
    // line tables degrade one by one: one that cannot be read leaves its labels out.
    QCoro::Task<QList<DispatchRecord>> loadFacilityDispatchHistory();
    // One dispatch with origin_facility_name, variance_reason, line_items (batch lines,
    // lot lines, grade lines) and quality_override_released. Guard "Dispatch waybill
    // lookup"; a missing dispatch gives "The dispatch manifest could not be loaded.".
    QCoro::Task<DispatchRecord> loadFullDispatchWaybillDetails(QString dispatchId);

    // ---- Calls into neighbouring areas (each area fills its own when the state is set up) ----
    struct DispatchNeighbours {
        // The organisation's marketing warehouses (rows with facility_id, facility_name);
        // the dry-mill area's listOrgMarketingWarehouses.
        std::function<QCoro::Task<QList<QVariantMap>>(QString query)> listOrgMarketingWarehouses;
        // Uploads one evidence file and registers it; gives its storage path (the facility
        // intake area's uploadTraceEvidence).
        std::function<QCoro::Task<QString>(QString localPath, QString contentType, QString objectId,
                                           QString objectType)>
            uploadTraceEvidence;
    };
    DispatchNeighbours dispatchNeighbours;

    // Ids per `in` filter of one read: a history of thousands of dispatches is read in
    // pieces so no request line grows past what a server accepts.
    static constexpr int kIdsPerRead = 100;

protected:
    AppStateDispatch() = default;
    ~AppStateDispatch() = default;

private:
    AppState &dispatchCore();
    const AppState &dispatchCore() const;

    // Rows of `table` whose `column` is one of `ids` (read in pieces; none for no ids).
    QCoro::Task<QList<QVariantMap>> selectWhereIn(QString table, QString columns, QString column, QStringList ids);
    // The operator's facility for the history: trace_current_primary_facility_id, else
    // ensure_current_collection_hub_membership; "" when neither answers.
    QCoro::Task<QString> historyFacilityId();
    struct HistoryFilter {
        QString facilityId;
        QString phone;
    };
    QCoro::Task<QList<QVariantMap>> readDispatchRows(HistoryFilter filter);
    QCoro::Task<QList<WaybillLineItem>> waybillBatchLines(QString dispatchId);
    struct LotLinesResult {
        QList<WaybillLineItem> items;
        bool qualityOverrideReleased = false;
    };
    QCoro::Task<LotLinesResult> waybillLotLines(QString dispatchId);
    QCoro::Task<QList<WaybillLineItem>> waybillGradeLines(QString dispatchId);
};
