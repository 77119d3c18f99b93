#pragma once

#include "services/farmer/activity_entry.h"
#include "services/farmer/batch_item.h"
#include "services/farmer/farmer_settlements.h"
#include "services/farmer/harvest_records.h"
#include "services/intake/bag_calculation.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
struct ActivityItem;
struct HarvestBatch;

// The farmer workspace half of AppState: harvest batches, farm activities with their
// evidence photos, the settlement reads and the scanner's backend checks. AppState derives
// from this class, so the operations are called as AppState::<name>.
class AppStateFarmer
{
public:
    // ---- The lists (newest first). The load, the restore, the push and the lock write
    //      them; screens read copies. ----
    QList<BatchItem> batchList;
    QList<ActivityEntry> activityList;
    FarmerFinancialSummary financialSummary;

    const QList<BatchItem> batches() const { return batchList; }
    const QList<ActivityEntry> activities() const { return activityList; }
    // The sum of the batches' weights in kg; 0 without batches.
    double totalHarvestedKg() const;

    // Reloads one phone's lists from the local store: with `refreshEnrollments` the role
    // enrolments first, with `refreshOperatorStore` (agrovet role) the operator's store;
    // then activities, plots of every spelling of the phone (re-owned to its canonical
    // form), batches, sync log lines and pending outbox events. Does not notify.
    QCoro::Task<> loadUserScopedData(QString phone, bool refreshEnrollments = true, bool refreshOperatorStore = true);

    // ---- Harvest batches ----
    HarvestBatch mapBatchToIsar(const BatchItem &batch) const;
    static BatchItem mapBatchFromIsar(const HarvestBatch &record);
    // Records and seals one batch: validation (HarvestRangeError before anything is made),
    // id and label, list head, the local record with its "HarvestBatch" outbox event in one
    // store transaction, then create_harvest_batch online, which makes the event unneeded
    // when the backend takes it (the same payload on every road), then the "Harvest"
    // activity. Store, outbox and activity errors reach the caller.
    QCoro::Task<BatchItem> addBatch(HarvestBatchInput input);
    // The usable bag types the backend lists for the commodity, or the platform bag type
    // alone (offline, no backend, no usable row, any failure). Never fails.
    QCoro::Task<QList<BagTypeOption>> loadHarvestBagTypes(QString commodity);

    // ---- Farm activities ----
    // Never throws; every outcome is in the result.
    QCoro::Task<ActivitySaveResult> addActivity(QString type, QString title, QString details, ActivityExtras extras);
    QCoro::Task<ActivitySaveResult> addActivity(QString type, QString title, QString details);
    // "ACT-", the microseconds since the epoch and a secure random number below 2^31 − 1,
    // both in lower-case hexadecimal.
    static QString newActivityId();
    // Copies a photo into the evidence folder as `baseName` plus the source's extension
    // ("jpg" when it has none); none when the source is missing or a step fails.
    QCoro::Task<std::optional<QString>> persistActivityPhoto(QString sourcePath, QString baseName);
    // Uploads the photos to "activity-images", upserts their activity_evidence rows and
    // gives one signed address (3600 s) per photo. Throws StateError without a verified
    // phone session or when a photo is gone; backend errors reach the caller.
    QCoro::Task<QStringList> syncActivityEvidence(QString activityId, QStringList devicePaths);
    ActivityItem mapActivityToIsar(const ActivityEntry &entry) const;
    static ActivityEntry mapActivityFromIsar(const ActivityItem &record);
    // Where the evidence copies go: "activity-evidence" under this folder; empty means the
    // user's documents folder (tests point it elsewhere).
    QString evidenceRootDirectory;
    QString evidenceDirectory() const;

    // ---- Settlements ----
    // The rows of farmer_settlement_statement, newest payment first; empty offline or
    // without a backend. Request errors reach the caller.
    QCoro::Task<QList<QVariantMap>> loadDuvevoRettlementStatement();
    // Replaces the summary with the backend's paid income (farmer role, online), else with
    // the zero summary. Never fails, never notifies.
    QCoro::Task<> refreshFarmerFinancialSummary();

    // ---- Verification scanner ----
    QCoro::Task<std::optional<QVariantMap>> verifyDispatchQrToken(QString token);
    // False without a call unless the backend is active and the app online; otherwise
    // true only when can_receive_dispatch_at_destination answers exactly true.
    QCoro::Task<bool> canReceiveDispatchAtDestination(QString dispatchId);
    // Logs one scan attempt (online only) with the SHA-256 of the scanned text, never the
    // text itself. Every failure is ignored.
    QCoro::Task<> recordTraceScanAttempt(QString outcome, QString scanKind, QString scannedText);

protected:
    AppStateFarmer() = default;
    ~AppStateFarmer() = default;

private:
    AppState &farmerCore();
    const AppState &farmerCore() const;
    QCoro::Task<bool> uploadActivityDirectly(ActivityEntry entry, QStringList copies);
};
