#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The figures, filters and texts of the processing runs screen and its run cards, over the
// floor's lot rows (ProcessingLotRecord, with processing_progress on the lots in work).
// At a dry mill the one floor stage is milling, shown as hulling.
namespace ProcessingRunsView {

// The lot's next stage lower-cased ("" when it has no progress or no next stage).
QString nextStage(const QVariantMap &lot);

// The lots that wait for processing acceptance, in the load's order.
QList<QVariantMap> pendingAcceptance(const QList<QVariantMap> &lots);
// The active runs: lots in "processing_wip", at a dry mill only dry parchment, in order.
QList<QVariantMap> activeRuns(const QList<QVariantMap> &lots, bool dryMill);

struct StageCounts
{
    int total = 0;
    int pulping = 0;
    int washing = 0;
    int drying = 0;
    int milling = 0;
    Money inFlightKg;
};
// Counted over the active runs by their next stage; other stages count in none.
StageCounts stageCounts(const QList<QVariantMap> &runs);
// "all" passes every run, another key the runs whose next stage is that key.
bool passesStage(const QVariantMap &run, const QString &stageKey);
// An empty query passes every run; otherwise the lower-cased query must be contained in the
// lot code, the lot id, the variety, the grade or the product form.
bool matches(const QVariantMap &run, const QString &query);

// The tile figures.
QString activeRunsCaption(int total);
// From 1000 kg "x.xx MT", else "x.x KG".
QString inFlightText(Money kg);
// Dry mill: the milling count; elsewhere pulping / washing / drying.
QString pipelineValue(const StageCounts &counts, bool dryMill);

// "<n> Parchment Lot(s) Awaiting Milling Floor Acceptance" at a dry mill, else "<n> Lot(s) ...".
QString pendingBannerText(int count, bool dryMill);

// The empty state: the first that applies of filtered, dry mill, parchment ready for mill
// dispatch elsewhere, and none of these.
struct EmptyState
{
    enum class Kind { filtered, dryMill, millDispatchReady, none };
    Kind kind = Kind::none;
    QString heading;
    QString text;
    QString button; // empty: no button
};
EmptyState emptyState(bool filtered, bool dryMill, int millDispatchReadyCount);

// ---- The run card ----

// The lot id's first 8 characters when it has 8 or more, in capitals ("" when missing).
QString shortId(const QVariant &aggregateLotId);
// "250.5 kg", or "— kg" without a weight.
QString weightChip(const QVariantMap &lot);
// "<runs> of <journey> stages complete" when the progress is a map with a history list;
// none otherwise. The runs are the history's entries, the journey is read for `facilityType`.
std::optional<QString> stagesChip(const QVariantMap &lot, const std::optional<QString> &facilityType);
// grade, else coffee_grade; coffee_variety, else variety (both "" when missing).
QString cardGrade(const QVariantMap &lot);
QString variety(const QVariantMap &lot);
// "Lot created 5 Mar 2026" (local day, English month), none when created_at does not read.
std::optional<QString> createdLine(const QVariantMap &lot);
// "Ready for mill dispatch", "Next: <stage>" or "Continue processing".
QString actionText(const QVariantMap &lot, bool dryMill);

// The words of a processing profile code ("dry_mill_to_green" reads "Dry milling to green").
QString profileLabel(const QString &profileCode);
// The words of a graded output's quality status ("on_hold" reads "On quality hold").
QString qualityStatusLabel(const QString &status);

} // namespace ProcessingRunsView
