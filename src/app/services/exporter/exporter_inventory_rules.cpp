/*
 * Sorts warehouse lines into available, quarantined and the rest, and checks the amounts typed for
 * a split. Counting and filtering both compare the text from lotStatus, so a chip's count agrees
 * with the lines its filter keeps. For a split, splitLimits reads the line's totals and parseSplit
 * measures the typed texts against them. Nothing is stored between calls.
 */
#include "services/exporter/exporter_inventory_rules.h"

#include "services/exporter/exporter_values.h"

#include <cmath>

namespace ExporterInventoryRules {

QString lotStatus(const ExporterInventoryLineRecord &line)
{
    return ExporterValues::plainText(line.value(QStringLiteral("inventory_status"))).toLower();
}

QString filterLabel(InventoryStatusFilter filter)
{
    switch (filter) {
    case InventoryStatusFilter::all: return QStringLiteral("All");
    case InventoryStatusFilter::available: return QStringLiteral("Available");
    case InventoryStatusFilter::quarantined: return QStringLiteral("Quarantined");
    case InventoryStatusFilter::other: return QStringLiteral("Committed / other");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new filter is not handled.
    return QStringLiteral("All");
}

int Counts::forFilter(InventoryStatusFilter filter) const
{
    switch (filter) {
    case InventoryStatusFilter::all: return total;
    case InventoryStatusFilter::available: return available;
    case InventoryStatusFilter::quarantined: return quarantined;
    case InventoryStatusFilter::other: return other;
    }
    return total;
}

Counts countsOf(const QList<ExporterInventoryLineRecord> &lines)
{
    // Each line lands in exactly one of three groups, so available, quarantined and other add up
    // to the total. Lines of 60 kg "available", 40.5 kg "Available" and 10 kg "reserved" give
    // total 3, available 2, other 1 and availableKg 100.5.
    Counts counts;
    counts.total = int(lines.size());
    for (const ExporterInventoryLineRecord &line : lines) {
        const QString status = lotStatus(line);
        if (status == QLatin1String(ExporterInventoryStatus::available)) {
            ++counts.available;
            counts.availableKg += ExporterValues::realOr(line.value(QStringLiteral("current_weight_kg")));
        } else if (status == QLatin1String(ExporterInventoryStatus::quarantined)) {
            ++counts.quarantined;
        } else {
            ++counts.other;
        }
    }
    return counts;
}

bool matchesFilter(const ExporterInventoryLineRecord &line, InventoryStatusFilter filter)
{
    const QString status = lotStatus(line);
    const bool available = status == QLatin1String(ExporterInventoryStatus::available);
    const bool quarantined = status == QLatin1String(ExporterInventoryStatus::quarantined);
    switch (filter) {
    case InventoryStatusFilter::all: return true;
    case InventoryStatusFilter::available: return available;
    case InventoryStatusFilter::quarantined: return quarantined;
    // The complement of the two named statuses, so an empty or unknown status belongs here too, as
    // in countsOf.
    case InventoryStatusFilter::other: return !available && !quarantined;
    }
    return true;
}

bool matchesSearch(const ExporterInventoryLineRecord &line, const QString &lowerQuery)
{
    if (lowerQuery.isEmpty())
        return true;
    const QStringList tokens = ExporterLotDisplay::inventorySearchTokens(line);
    // The tokens come straight from the line in their original case, hence the case-insensitive
    // search.
    for (const QString &token : tokens)
        if (token.contains(lowerQuery, Qt::CaseInsensitive))
            return true;
    return false;
}

SplitLimits splitLimits(const ExporterInventoryLineRecord &line)
{
    return {ExporterValues::realOr(line.value(QStringLiteral("current_weight_kg"))),
            ExporterValues::wholeOr(line.value(QStringLiteral("current_bag_count")))};
}

std::optional<SplitEntry> parseSplit(const QString &weightText, const QString &bagsText, const SplitLimits &limits)
{
    // The flags are needed because a failed conversion returns 0, which can't be told from a typed
    // zero.
    bool weightOk = false;
    const double weight = weightText.trimmed().toDouble(&weightOk);
    bool bagsOk = false;
    const qint64 bags = bagsText.trimmed().toLongLong(&bagsOk);
    if (!weightOk || !std::isfinite(weight) || !(weight > 0) || !(weight < limits.maxWeightKg))
        return std::nullopt;
    // At least one bag must move and one must stay, so a line with a single bag can't be split.
    // With 10 bags, "9" passes and "10" does not; "2.5" already fails as a whole number.
    if (!bagsOk || bags < 1 || bags >= limits.bagCount)
        return std::nullopt;
    return SplitEntry{weight, bags};
}

} // namespace ExporterInventoryRules
