#pragma once

#include "services/intake/intake_local_batches.h"
#include "services/models/outbox_event.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

// The figures of the reception floor: one entry per recent facility receipt, the day's
// totals, and the texts the workstation shows for them. Pure functions; AppState's loaders
// (app_state_intake.h) feed them backend rows or the pending outbox.
//
// An entry is a string-keyed map with "receipt_id" (text or null), "batch_id",
// "received_weight_kg" (real), "received_bags" (integer), "storage_location",
// "received_at" (local QDateTime), "commodity", "variety", "status" and "pending_sync".
namespace ReceptionSummary {

using LocalBatchLookup = std::function<std::optional<IntakeLocalBatch>(const QString &batchId)>;

// An entry from a facility_receipts row; the row's embedded harvest_batches value may be
// a map or a list (its first map counts). `now` stands in for a missing receipt time.
QVariantMap entryFromRow(const QVariantMap &row, const LocalBatchLookup &localBatch, const QDateTime &now);

// Pending deliveries of the outbox, newest first: "VerifiedFacilityReceipt" events, and
// the cooperative intakes queued offline ("CompleteFacilityIntake": batch p_batch_id,
// weight gross - tare, bags p_received_bags, storage p_storage_location), so an intake
// recorded offline shows as pending instead of disappearing. Events whose payload is not
// a JSON object are skipped.
QList<QVariantMap> pendingEntries(const QList<OutboxEvent> &events, const LocalBatchLookup &localBatch);

struct DayTotals
{
    int count = 0;
    double netWeightKg = 0;
    int bags = 0;
};
// The pending deliveries queued on `today` (local calendar date).
DayTotals pendingDayTotals(const QList<OutboxEvent> &events, const QDate &today);
// Totals of facility_receipts rows.
DayTotals rowTotals(const QList<QVariantMap> &rows);

// Today's local midnight in UTC and the instant 86,400 s later, as ISO-8601 UTC texts.
struct DayBounds
{
    QString startUtc;
    QString endUtc;
};
DayBounds dayBounds(const QDateTime &nowLocal);

// 1,000 kg and more as tonnes with two decimals ("1.25 MT"); below, kilograms with one
// decimal when there is a fraction ("12.5 kg", "12 kg").
QString weightText(double kilograms);
// "HH:mm" for a time of `now`'s day, else "d MMM, HH:mm".
QString receivedTimeText(const QDateTime &receivedAt, const QDateTime &now);
// The chip of a recent delivery: "PENDING SYNC", else the status in capitals with blanks
// for underscores ("RECEIVED AT COOP"; "RECEIVED" without a status).
QString statusChipText(const QVariantMap &entry);
// The second line of a recent delivery: commodity, variety and "n bag(s)" joined by " • ".
QString detailLine(const QVariantMap &entry);

// The mean moisture of the batches recorded on `today` with a moisture above 0; none
// without such a batch (the pane then shows "—").
std::optional<double> averageMoistureToday(const QList<IntakeLocalBatch> &batches, const QDate &today);

} // namespace ReceptionSummary
