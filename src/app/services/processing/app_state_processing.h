#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class RealtimeChannel;
class Timer;

// The processing floor's part of AppState: the five processing-hub counters (kept in
// AppState::processingHubCounts, which the sidebar reads) with their refresh, the 200 ms
// debounced refresh and the facility's realtime channel; the access rules of the floor;
// the processor application status with its compliance documents, renewal and
// notifications; the floor's lots and the reception-to-processing transfer queue; the lot
// handoff; held grade outputs; the loss report and the quarantined coffee list. AppState
// derives from this class, so every operation is called as AppState::<name>.
//
// Rows are string-keyed maps exactly as the backend returns them. Operations that begin
// with the online aggregator guard fail with its StateError (the action followed by
// " requires a verified, online collection-hub operator."); backend failures reach the
// caller unless a description says otherwise.
class AppStateProcessing
{
public:
    // ---- Processing-hub counters and realtime channel ----

    // Recomputes the five counters from four loads started together (incoming, floor lots,
    // grade stock, parchment ready for mill dispatch). Does nothing offline or for a user
    // who is neither an aggregator nor facility staff. All five become 0 at a facility
    // that is not an approved processor and is neither a dry mill nor a marketing
    // warehouse. One failing load ends the refresh: the counters keep their values and
    // nobody is notified. Listeners are notified only when a counter changed. A refresh
    // that answers after a sign-out, lock, role switch or facility switch is dropped.
    // Never fails.
    QCoro::Task<> refreshProcessingHubCounts();
    // Restarts the 200 ms one-shot timer that then runs refreshProcessingHubCounts: a
    // burst of calls gives one refresh, 200 ms after the last. Same conditions as above.
    void scheduleProcessingHubCountsRefresh();
    // Opens, keeps or closes the channel "processing-hub-" + facility id to match the
    // facility (empty: none). Kept for the same id while open; replaced for another id;
    // closed offline, without a backend client or without a facility. Never fails.
    QCoro::Task<> ensureProcessingHubRealtimeSubscription(QString facilityId);
    // The active facility became `facilityId`: when it is another than the one the figures
    // were worked out for, those figures and the status go first (resetProcessingHubSession);
    // then the channel is matched as above. Never fails.
    QCoro::Task<> followProcessingHubFacility(QString facilityId);
    // Removes the channel from the client and forgets it; a pending debounced refresh is
    // left to run (resetProcessingHubSession drops it with the figures).
    void tearDownProcessingHubRealtime();
    // The counters and processorApplicationStatus as for nobody signed in ("not_started",
    // all 0), notifying when something changed; refreshes still running are dropped. Run
    // on lock, sign-out, role switch and when the active facility changes, so nobody
    // passes the approval lock on another's status or sees another facility's figures.
    void resetProcessingHubSession();
    // Lock, sign-out and role switch: the channel goes, and so do the figures and the
    // facility they were scoped to.
    void endProcessingHubSession();

    // The counters under the names the hub and the sidebar speak of.
    int processingHubIncomingCount() const;
    int processingHubRunsInProgressCount() const;
    int processingHubAwaitingReleaseCount() const;
    int processingHubGradeStockCount() const;
    int processingHubMillDispatchCount() const;

    // The pending debounced refresh (none when nothing waits), the subscribed channel and
    // the facility it was opened for (kept after a failed subscription so that the next
    // call for the same facility tries again).
    std::unique_ptr<Timer> processingHubCountsTimer;
    RealtimeChannel *processingHubChannel = nullptr;
    std::optional<QString> processingHubChannelFacilityId;

    // ---- Access rules of the processing floor (read only the user's roles, duties and
    //      facility type) ----
    bool canAccessProcessingHub() const;
    bool canAccessIncomingProcessingHandoffs() const;
    bool canAccessQualityReleases() const;
    // False at a wet mill.
    bool canAccessGradeDispatch() const;
    // False at a dry mill; at a wet mill only the staff grant (manager, processing
    // operator, dispatcher); elsewhere also the verified account owner without a staff
    // workspace.
    bool canAccessMillDispatch() const;
    // processorApplicationStatus is exactly "approved".
    bool isProcessorApproved() const;

    // ---- Processor application status and compliance documents ----

    // Reads list_current_facility_processor_applications and keeps the first row's status
    // (else "not_started"), notifying on change. Runs only with an active backend, online,
    // for an aggregator or facility staff. Failures are logged and otherwise ignored.
    QCoro::Task<> refreshProcessorApplicationStatus();
    // Guard "Processor registration"; every row in the backend's order; the kept status
    // follows the first row. A reply that is not a list of maps is a StateError.
    QCoro::Task<QList<QVariantMap>> loadProcessorApplications();
    // Every column of processor_application_documents of the application, ordered by
    // document_type descending with absent types last. No guard.
    QCoro::Task<QList<QVariantMap>> loadProcessorApplicationDocuments(QString processorApplicationId);
    // Guard "Processor approval renewal"; start_processor_renewal, then the status refresh.
    QCoro::Task<QVariantMap> startProcessorRenewal();
    // At most 25 processor notifications: for the aggregator role the unified role
    // notification events of "processor_notifications" mapped to notification rows; for
    // other roles list_scoped_processor_notifications, else the active facility's rows of
    // processor_notifications, newest first.
    QCoro::Task<QList<QVariantMap>> loadProcessorNotifications();

    // ---- Floor lots and the transfer queue ----

    // Guard "Processing workbench". The aggregate lots in the five floor states that the
    // backend lets the reader see, newest first; each lot in "processing_wip" gets
    // processing_progress and a total_weight_kg (its own, else the progress's accepted
    // input). All progress calls run at once; a failed one leaves its lot as it came. At a
    // dry mill only dry parchment lots are kept.
    QCoro::Task<QList<QVariantMap>> loadProcessingLots();
    // Guard "Processing progress"; get_primary_processing_lot_progress with p_lot. A reply
    // that is not a map fails with "The processing progress service returned invalid data.".
    QCoro::Task<QVariantMap> loadPrimaryProcessingLotProgress(QString lotId);
    // Guard "Processing incoming queue". At most 25 issued transfers from
    // list_scoped_issued_processing_transfers; when that fails or answers something other
    // than a list of maps, the active facility's issued rows of internal_lot_transfers with
    // their lot, newest issue first.
    QCoro::Task<QList<QVariantMap>> loadIncomingProcessingTransfers();

    static constexpr int kQueueLimit = 25;

    // ---- Lot handoff ----

    // Guard "Dispatch to processing"; issue_lot_to_processing with p_lot, p_notes,
    // p_manager_override_reason and p_handover_note_path (texts trimmed, none as null).
    // On success the counters refresh is scheduled and the role alerts are invalidated.
    // A failure is logged and rethrown.
    QCoro::Task<QVariantMap> issueLotToProcessing(QString lotId, std::optional<QString> managerOverrideReason,
                                                  std::optional<QString> notes,
                                                  std::optional<QString> handoverNotePath = std::nullopt);
    // Guard "Processing handoff acceptance"; accept_lot_for_processing with p_transfer,
    // p_accept and p_notes null. On success the role alerts are invalidated and the
    // counters refresh is scheduled. A failure is logged and rethrown.
    QCoro::Task<QVariantMap> acceptLotForProcessing(bool accept, QString transferId);

    // ---- Held grade outputs ----

    // Guard "Held grade outputs"; list_held_processed_inventory_lots.
    QCoro::Task<QList<QVariantMap>> loadHeldProcessedInventoryLots();
    // Guard "Held grade release"; release_held_processed_inventory_lot with the id, the
    // trimmed notes and the evidence list; then the counters refresh and the role alerts.
    QCoro::Task<QVariantMap> releaseHeldProcessedInventoryLot(QString processedInventoryLotId, QString notes,
                                                              QStringList evidence);
    // Stores one release photo of a grade output (object type "processing") and gives its
    // storage path, through the facility intake's evidence upload.
    QCoro::Task<QString> uploadProcessingEvidence(QString localPath, QString contentType, QString objectId);

    // ---- Stages and final quality ----

    // Guard "Primary processing"; complete_primary_processing_stage with p_lot,
    // p_output_weight_kg (null when none), p_notes trimmed and p_measurement_basis (always
    // sent). Then the counters refresh and the role alerts. A failure is logged and rethrown.
    QCoro::Task<QVariantMap> completePrimaryProcessingStage(QString lotId, QString basis, QString notes,
                                                            std::optional<double> outputKg);
    // Guard "Processing measurement correction"; correct_primary_processing_measurement with
    // p_run, p_corrected_output and p_reason trimmed. Nothing is refreshed.
    QCoro::Task<QVariantMap> correctPrimaryProcessingMeasurement(QString runId, QString reason, double correctedOutputKg);
    // Guard "Final quality and release"; complete_final_quality_and_release with p_lot,
    // p_moisture_percent, p_outputs, p_rejected_coffee_kg and p_notes trimmed. Yields the
    // created grade output lots (a null reply is none; a reply that is not a list is a
    // StateError; items that are not maps are dropped). Then the counters refresh and the
    // role alerts. A failure is logged and rethrown.
    QCoro::Task<QList<QVariantMap>> completeFinalQualityAndRelease(QString lotId, QString notes, QVariantList outputs,
                                                                   double moisturePercent, double rejectedKg);

    // ---- Loss report and quarantined coffee ----

    // Guard "Processing loss report"; list_processing_loss_summaries.
    QCoro::Task<QList<QVariantMap>> loadProcessingLossSummaries();
    // Guard "Quarantined coffee"; list_quarantined_rejected_coffee.
    QCoro::Task<QList<QVariantMap>> loadQuarantinedRejectedCoffee();

    // ---- Hold decisions, disposal, the processor application and notification marks ----

    // Guard "Quality hold resolution" (its failure unlogged); resolve_processed_lot_hold
    // with p_lot, p_action (reprocess, override_release or cancel_dispose), p_reason trimmed
    // and p_evidence (items with the key "reference"). Then the counters refresh and the
    // role alerts. A failure after the guard is logged with the lot and the action and
    // rethrown.
    QCoro::Task<QVariantMap> resolveProcessedLotHold(QString action, QVariantList evidence, QString lotId,
                                                     QString reason);
    // Guard "Rejected coffee disposal"; dispose_rejected_coffee with p_rejected_coffee_lot_id
    // and p_reason trimmed. The reply is not read.
    QCoro::Task<> disposeRejectedCoffee(QString reason, QString rejectedCoffeeLotId);
    // Guard "Processor registration"; submit_processor_application with the country code
    // trimmed and upper-cased, the texts trimmed, the capacity and p_licence_expires null.
    // Then the kept application status is refreshed.
    QCoro::Task<QVariantMap> submitProcessorApplication(QString countryCode, QString jurisdiction, QString legalName,
                                                        QString licenceNumber, QString premises, double capacityKg);
    // Guard "Processor compliance document upload". A file of 1 byte to 10 MB is stored in
    // "processor-compliance" at "<application>/<type>-<micros>-<name>" (cache 3600, never
    // over an existing object) and registered by register_processor_document. When the
    // registration fails the stored object is removed again and the registration's error
    // is rethrown. A file of another size, or one that cannot be read, is refused before
    // anything is sent.
    QCoro::Task<QVariantMap> uploadProcessorComplianceDocument(QString processorApplicationId, QString documentType,
                                                               QString localPath);
    // For the aggregator role through the unified feed (the event id looked up when none is
    // given; "Unified processor notification not found for mark-read." when there is none);
    // for other roles read_at of the processor_notifications row is set to the current time
    // in UTC, then the role alerts are invalidated. Backend errors are thrown.
    QCoro::Task<> markProcessorNotificationRead(QString notificationId,
                                                std::optional<QString> notificationEventId = std::nullopt);

    // ---- Calls into neighbouring areas (each area fills its own when the state is set up) ----
    struct ProcessingNeighbours {
        // The role alerts' list_role_notification_events (legacy source, limit, role name).
        std::function<QCoro::Task<QList<QVariantMap>>(QString legacySource, int limit, QString role)>
            loadRoleNotificationEvents;
    };
    ProcessingNeighbours processingNeighbours;

protected:
    AppStateProcessing();
    ~AppStateProcessing();

    // Fills the neighbours' calls and the sync hook this area serves; AppState's constructor
    // calls it.
    void installProcessingHooks();

private:
    AppState &processingCore();
    const AppState &processingCore() const;

    bool processingHubRefreshAllowed() const;
    // Counts a status the backend just gave, unless a reset came in between.
    void keepProcessorApplicationStatus(const QList<QVariantMap> &rows, quint64 epoch);

    // Bumped by every reset: a load that started under an older value is dropped.
    quint64 m_processingHubEpoch = 0;
    // The facility the counters and the status were last worked out for.
    QString m_processingHubScopeFacilityId;
};
