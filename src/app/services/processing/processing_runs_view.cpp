/*
 * Turns the lots of the processing floor into what the runs screen shows. pendingAcceptance() and
 * activeRuns() split the loaded lots by state; stageCounts() sums up the runs, while passesStage()
 * and matches() each test one run against a filter. The remaining functions word a single lot, a
 * total or an empty list. Lots stay loose maps throughout, and the stage texts depend on the
 * nested "processing_progress" map, which a lot may lack.
 */
#include "services/processing/processing_runs_view.h"

#include "domain/processing_checkpoint.h"
#include "l10n/key_labels.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/processing_figures.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>


namespace ProcessingRunsView {

namespace {

namespace Figures = ProcessingFigures;

// toMap() gives an empty map when the progress is absent or is no map, so callers can look up keys
// without checking first.
QVariantMap runsProgressOf(const QVariantMap &lot)
{
    return lot.value(QStringLiteral("processing_progress")).toMap();
}

// The first of two keys that holds a non-empty text.
QString runsFirstText(const QVariantMap &lot, const char *first, const char *second)
{
    const QString a = Figures::text(lot.value(QLatin1String(first)));
    return a.isEmpty() ? Figures::text(lot.value(QLatin1String(second))) : a;
}

} // namespace

QString nextStage(const QVariantMap &lot)
{
    // Lower-cased here so that stageCounts() and passesStage() can compare with plain lower-case
    // keys.
    return Figures::text(runsProgressOf(lot).value(QStringLiteral("next_stage"))).toLower();
}

QList<QVariantMap> pendingAcceptance(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : lots)
        if (Figures::text(lot.value(QStringLiteral("processing_state"))) == QLatin1String("pending_processing_acceptance"))
            out.append(lot);
    return out;
}

// Keeps the order of the input. At a dry mill a run must also be dry parchment; elsewhere the
// product form is not looked at.
QList<QVariantMap> activeRuns(const QList<QVariantMap> &lots, bool dryMill)
{
    QList<QVariantMap> out;
    for (const QVariantMap &lot : lots) {
        if (Figures::text(lot.value(QStringLiteral("processing_state"))) != QLatin1String("processing_wip"))
            continue;
        if (dryMill && Figures::text(lot.value(QStringLiteral("product_form"))) != QLatin1String("dry_parchment"))
            continue;
        out.append(lot);
    }
    return out;
}

// Expects runs already narrowed by activeRuns(), since it does not check the state itself. A run
// whose next stage is missing or is none of the four still counts in the total and the weight, so
// the stage figures may add up to less than the total: next stages "pulping", "drying" and none
// give a total of 3 with pulping 1 and drying 1.
StageCounts stageCounts(const QList<QVariantMap> &runs)
{
    StageCounts counts;
    counts.total = int(runs.size());
    for (const QVariantMap &run : runs) {
        const QString stage = nextStage(run);
        if (stage == QLatin1String("pulping"))
            ++counts.pulping;
        else if (stage == QLatin1String("washing"))
            ++counts.washing;
        else if (stage == QLatin1String("drying"))
            ++counts.drying;
        else if (stage == QLatin1String("milling"))
            ++counts.milling;
        counts.inFlightKg = counts.inFlightKg + Figures::weight(run.value(QStringLiteral("total_weight_kg")));
    }
    return counts;
}

// The key must be lower case, because the run's stage is: "Drying" would match no run.
bool passesStage(const QVariantMap &run, const QString &stageKey)
{
    return stageKey == QLatin1String("all") || nextStage(run) == stageKey;
}

bool matches(const QVariantMap &run, const QString &query)
{
    // A query of blanks only is no filter and lets every run through.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    // Each value is searched on its own, so a query cannot match across two fields: a code "LOT-7"
    // with variety "SL28" is found by "lot-7" or "sl2", not by "lot-7 sl28".
    const QStringList haystack = {Figures::text(run.value(QStringLiteral("lot_code"))),
                                  Figures::text(run.value(QStringLiteral("aggregate_lot_id"))), variety(run),
                                  runsFirstText(run, "coffee_grade", "grade"),
                                  Figures::text(run.value(QStringLiteral("product_form")))};
    for (const QString &value : haystack)
        if (!value.isEmpty() && value.toLower().contains(needle))
            return true;
    return false;
}

QString activeRunsCaption(int total)
{
    return total == 1 ? QStringLiteral("Batch in progress") : QStringLiteral("Batches in progress");
}

QString inFlightText(Money kg)
{
    return Figures::massText(kg, QStringLiteral(" KG"));
}

QString pipelineValue(const StageCounts &counts, bool dryMill)
{
    // A dry mill gets the milling figure alone. Elsewhere the three figures stand in the order
    // pulping, washing, drying, so 2, 0 and 1 read "2 / 0 / 1", and runs due for milling are not
    // shown.
    if (dryMill)
        return QString::number(counts.milling);
    return QStringLiteral("%1 / %2 / %3").arg(counts.pulping).arg(counts.washing).arg(counts.drying);
}

QString pendingBannerText(int count, bool dryMill)
{
    return QString::number(count) + QLatin1Char(' ')
        + (dryMill ? QStringLiteral("Parchment Lot(s)") : QStringLiteral("Lot(s)"))
        + QStringLiteral(" Awaiting Milling Floor Acceptance");
}

EmptyState emptyState(bool filtered, bool dryMill, int millDispatchReadyCount)
{
    using K = EmptyState::Kind;
    // An active filter is ruled out first: it can empty the list by itself, so the texts about the
    // floor's own state might be untrue.
    if (filtered)
        return {K::filtered, QStringLiteral("No matching processing runs found"),
                QStringLiteral("Try adjusting your search criteria or stage filter."), QStringLiteral("Reset Filters")};
    // Comes before the dispatch check, so millDispatchReadyCount has no effect at a dry mill.
    if (dryMill)
        return {K::dryMill, QStringLiteral("No lots in hulling"),
                QStringLiteral("Receive dry parchment via incoming handoffs, issue lots to processing, then record "
                               "hulling output here."),
                {}};
    if (millDispatchReadyCount > 0)
        return {K::millDispatchReady, QStringLiteral("No lots in pulping, washing, or drying"),
                QStringLiteral("Dry parchment waiting for a dry mill is on the Mill Dispatch tab (next to this screen)."),
                QStringLiteral("Open Mill Dispatch")};
    return {K::none, QStringLiteral("No active processing runs in progress"),
            QStringLiteral("Accepted intake lots will appear here ready for pulping, washing, and drying."), {}};
}

QString shortId(const QVariant &aggregateLotId)
{
    const QString id = Figures::text(aggregateLotId);
    // Ids shorter than eight characters stay whole: "3f2a9c1e-77b0" becomes "3F2A9C1E", "ab12"
    // becomes "AB12".
    return (id.size() >= 8 ? id.left(8) : id).toUpper();
}

QString weightChip(const QVariantMap &lot)
{
    // A lot without a weight shows a dash, so that it is not mistaken for one with a measured
    // figure.
    if (!Figures::present(lot, QStringLiteral("total_weight_kg")))
        return QStringLiteral("— kg");
    return Figures::kgText(Figures::weight(lot.value(QStringLiteral("total_weight_kg"))));
}

// No chip unless the progress is a map and its history a list. An empty history passes and reads
// as 0 stages complete.
std::optional<QString> stagesChip(const QVariantMap &lot, const std::optional<QString> &facilityType)
{
    const QVariant progress = lot.value(QStringLiteral("processing_progress"));
    if (progress.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariant history = progress.toMap().value(QStringLiteral("history"));
    if (history.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    // The total is the length of the journey for this progress and facility type; the done figure
    // is the number of history entries, not matched against the journey's names. Two entries in a
    // journey of five read "2 of 5 stages complete".
    const QStringList journey = ProcessingCheckpoint::journeyStages(progress.toMap(), facilityType);
    const qsizetype done = history.toList().size();
    return QStringLiteral("%1 of %2 stages complete").arg(done).arg(journey.size());
}

QString cardGrade(const QVariantMap &lot)
{
    return runsFirstText(lot, "grade", "coffee_grade");
}

QString variety(const QVariantMap &lot)
{
    return runsFirstText(lot, "coffee_variety", "variety");
}

std::optional<QString> createdLine(const QVariantMap &lot)
{
    const QString stamp = Figures::text(lot.value(QStringLiteral("created_at")));
    if (stamp.isEmpty())
        return std::nullopt;
    // Tries the format with milliseconds first, then the plain ISO one; a stamp neither can read
    // yields no line instead of a wrong date.
    QDateTime parsed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(stamp, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    // The day is that of the device's time zone: 22:30 UTC on 1 March reads "2 Mar" at UTC+3. The
    // C locale keeps the month names English, like the text before them.
    return QStringLiteral("Lot created ") + QLocale::c().toString(parsed.toLocalTime(), QStringLiteral("d MMM yyyy"));
}

QString actionText(const QVariantMap &lot, bool dryMill)
{
    const QVariantMap progress = runsProgressOf(lot);
    // The profile outranks the next stage: a lot with this profile reads as ready for dispatch
    // even if its progress still names a stage.
    if (Figures::text(progress.value(QStringLiteral("profile_code"))) == QLatin1String("parchment_mill_dispatch"))
        return QStringLiteral("Ready for mill dispatch");
    // Read directly and not through nextStage(), so the label lookup receives the stage in its
    // stored case.
    const QString next = Figures::text(progress.value(QStringLiteral("next_stage")));
    if (!next.isEmpty())
        return QStringLiteral("Next: ") + FacilityProcessingFloor::stageDisplayLabel(next, dryMill);
    return QStringLiteral("Continue processing");
}

QString profileLabel(const QString &profileCode)
{
    // Both label tables in this file are static, so each is built once, on the first call of its
    // function.
    static const KeyLabels::Table profiles = {
        {"dry_mill_to_green", "Dry milling to green"},
        {"parchment_mill_dispatch", "Parchment to mill dispatch"},
    };
    return KeyLabels::label(profiles, profileCode);
}

QString qualityStatusLabel(const QString &status)
{
    static const KeyLabels::Table statuses = {
        {"on_hold", "On quality hold"},
        {"pending_release", "Awaiting release"},
    };
    return KeyLabels::label(statuses, status);
}

} // namespace ProcessingRunsView
