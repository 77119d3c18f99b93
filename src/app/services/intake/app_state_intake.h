#pragma once

#include "services/intake/bag_calculation.h"
#include "services/intake/intake_params.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
struct ReceptionFarmerRegistration;

// The facility intake half of AppState: the intake policy reads, the cooperative intake of
// sealed batches (lookup, current inspection, readiness, storage locations, bag types,
// evidence upload, coffee-form inspection and receipt, non-coffee completion with its
// offline queueing, undo of an automatic lot allocation), the collection-hub dashboard
// record, the reception summary of the receive-produce workstation and the reception
// desk's farmer lookup, registration and walk-in intake. AppState derives from this class,
// so every operation is called as AppState::<name>.
//
// Every backend operation starts with AppState::requireOnlineAggregator and its action
// name (the StateError "<action> requires a verified, online collection-hub operator.");
// backend failures reach the caller unchanged unless a description says otherwise.
class AppStateIntake
{
public:
    // ---- Intake policies ----
    // The active facility_coffee_form_policies row of the operator's facility for the form
    // (policy_id, version, intake_grades, measurements, equipment_required,
    // acceptance_rules), none without one. Guard "Coffee form policy"; "No active
    // facility is assigned." without a facility; query failures are logged under
    // "[COFFEE FORM POLICY]" and rethrown.
    QCoro::Task<std::optional<QVariantMap>> loadActiveCoffeeFormPolicy(QString productForm);
    // load_active_facility_intake_policy; the reply when it is a map. Guard "Facility
    // intake policy lookup".
    QCoro::Task<std::optional<QVariantMap>> loadActiveGreenCoffeeQualityPolicy();

    // ---- Cooperative intake of sealed batches ----
    // The sealed batch row of harvest_batches (only "sealed" batches). Guard "Batch lookup".
    QCoro::Task<QVariantMap> loadBatchForInspection(QString batchId);
    // load_current_facility_inspection; its first map, none otherwise. Guard "Inspection lookup".
    QCoro::Task<std::optional<QVariantMap>> loadCurrentFacilityInspection(QString batchId);
    // What keeps the facility from receiving a batch of the form (none: not coffee), in
    // the order scale, policy, storage, packaging. Guard "Intake readiness check"; the
    // dashboard, policy and storage reads run together and any failure fails it.
    QCoro::Task<QStringList> loadFacilityIntakeReadinessIssues(std::optional<QString> productForm);
    // The active rows of facility_storage_location_occupancy, location_code descending,
    // missing codes last. Guard "Storage location lookup". Also used by the lot, processing,
    // dispatch and dry-mill screens.
    QCoro::Task<QList<QVariantMap>> loadFacilityStorageLocations();
    // list_facility_bag_types for the commodity: the usable types in the backend's order.
    // Guard "Bag type lookup".
    QCoro::Task<QList<BagTypeOption>> loadFacilityBagTypes(QString commodity);
    // Uploads one evidence file to "trace-evidence" under the facility's evidence prefix
    // and registers it; gives the storage path. A failed registration removes the uploaded
    // object before the error is rethrown. Object types: "inspection", "harvest_batch",
    // "processing", "dispatch". Guard "Evidence upload".
    QCoro::Task<QString> uploadTraceEvidence(QString filePath, QString contentType, QString objectId,
                                             QString objectType);
    // record_coffee_form_batch_inspection. Guard "Coffee form inspection".
    QCoro::Task<QVariantMap> recordCoffeeFormBatchInspection(CoffeeInspectionRequest request);
    // record_coffee_form_facility_receipt_and_auto_allocate, then the account's cloud
    // restore. Guard "Coffee form receipt".
    QCoro::Task<QVariantMap> receiveCoffeeFormBatch(CoffeeReceiptRequest request);
    // Online: complete_facility_intake_v2 (guard "Complete facility intake") and the cloud
    // restore. Offline or without a backend: one "CompleteFacilityIntake" outbox event with
    // the same parameters, and {offline: true, decision, batch_status: "pending_sync"}.
    QCoro::Task<QVariantMap> completeFacilityIntake(CompleteIntakeRequest request);
    // undo_automatic_lot_allocation, then the cloud restore. Guard "Automatic lot allocation undo".
    QCoro::Task<QVariantMap> undoAutomaticLotAllocation(QString batchId);

    // ---- Collection-hub dashboard record ----
    // The facility row, registration summary, inventory figures, open_lot_count,
    // active_bag_type_count and packaging_ready of the operator's collection hub; hands
    // the facility row to applyIntakeReceiptAutoPrintFromFacilityRecord. Guard
    // "Collection-hub dashboard".
    QCoro::Task<QVariantMap> loadCollectionHubDashboard();
    // The operator's aggregator_facilities summary row by any written form of the session
    // (or remembered) phone; none without a backend, offline or without a row.
    QCoro::Task<std::optional<QVariantMap>> loadOwnAggregatorRegistrationSummaryRow();
    bool isAggregatorUnderReview() const;

    // ---- Reception summary of the receive-produce workstation ----
    int todayDeliveryCount = 0;
    double todayNetWeightKg = 0;
    int todayBagCount = 0;
    int recentFacilityReceiptTotal = 0;
    // The last loaded recent receipt entries (services/intake/reception_summary.h).
    QList<QVariantMap> recentFacilityReceipts() const { return m_recentFacilityReceipts; }
    // At most five recent entries and the total, from facility_receipts, else from the
    // pending outbox. Never fails.
    QCoro::Task<QList<QVariantMap>> loadRecentFacilityReceipts(bool notify = true);
    // Today's count, net weight and bags (not notified). Never fails.
    QCoro::Task<int> loadTodayAggregatorDeliveryCount();
    // The account's cloud restore for the signed-in phone (nothing without one).
    QCoro::Task<> refreshBatches();

    // ---- Reception desk ----
    // lookup_reception_farmer with the trimmed national ID. Guard "Farmer reception lookup".
    QCoro::Task<QVariantMap> lookupReceptionFarmer(QString nationalId);
    // The cooperative policy service's reception registration, arguments unchanged.
    QCoro::Task<QVariantMap> registerFarmerAtReception(ReceptionFarmerRegistration registration);
    QCoro::Task<QVariantMap> approveLegacyRosterPlot(QString plotId, QString resolutionReference);
    QCoro::Task<> assertReceptionFarmerMemberEligible(QString farmerPhone);
    // record_delivery_farmer_association for the operator's facility; only online with a
    // phone; failures are logged and swallowed.
    QCoro::Task<> recordReceptionFarmerAssociation(QString farmerPhone);
    // The walk-in delivery in one call (coffee or general procedure), then the farmer
    // association and the operator's cloud restore. Guard "Create harvest at reception".
    QCoro::Task<QVariantMap> createReceptionHarvestIntake(ReceptionIntakeRequest request);
    // Walk-in intake is not offered at a dry mill.
    bool canAccessFarmerCherryIntake() const;

protected:
    AppStateIntake() = default;
    ~AppStateIntake() = default;
    // Fills the neighbours' hooks the intake area serves (the dispatch evidence upload).
    void installIntakeHooks();

private:
    AppState &intakeCore();
    const AppState &intakeCore() const;
    // trace_current_primary_facility_id, else ensure_current_collection_hub_membership; ""
    // when neither gives a non-empty text.
    QCoro::Task<QString> resolveIntakeFacilityId();

    QList<QVariantMap> m_recentFacilityReceipts;
    // The reads of the summary run side by side (a restore, the workstation, an intake): a
    // read that answers after a later one has landed keeps its result to itself.
    quint64 m_receiptsReads = 0;
    quint64 m_dayTotalsReads = 0;
};
