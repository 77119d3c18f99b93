#pragma once

#include "services/exporter/exporter_lot_display.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// The status filters of the inventory screen, in chip order.
enum class InventoryStatusFilter { all, available, quarantined, other };

// The inventory screen's rules over its lines: the screen status of a line, the counts
// and weights the banner and chips show, the filter and search, and the split check.
namespace ExporterInventoryRules {

// `inventory_status` as text in lower case ("" when absent).
QString lotStatus(const ExporterInventoryLineRecord &line);
QString filterLabel(InventoryStatusFilter filter);

struct Counts
{
    int total = 0;
    int available = 0;
    int quarantined = 0;
    int other = 0;            // neither available nor quarantined
    double availableKg = 0;   // current weight of the available lines
    int forFilter(InventoryStatusFilter filter) const;
};
Counts countsOf(const QList<ExporterInventoryLineRecord> &lines);

bool matchesFilter(const ExporterInventoryLineRecord &line, InventoryStatusFilter filter);
// An empty query keeps every line; otherwise a token, lower-cased, must contain the
// query lower-cased. `lowerQuery` is already trimmed and lower-cased.
bool matchesSearch(const ExporterInventoryLineRecord &line, const QString &lowerQuery);

// The line's totals the split must stay below.
struct SplitLimits
{
    double maxWeightKg = 0;
    qint64 bagCount = 0;
};
SplitLimits splitLimits(const ExporterInventoryLineRecord &line);
struct SplitEntry
{
    double weightKg = 0;
    qint64 bags = 0;
};
// The parsed entry when the weight is above 0 and below the line's weight and the bags
// are at least 1 and below its bags; none otherwise (also for text that is no number).
std::optional<SplitEntry> parseSplit(const QString &weightText, const QString &bagsText, const SplitLimits &limits);

} // namespace ExporterInventoryRules
