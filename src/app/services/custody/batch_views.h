#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

struct BatchItem;

// The status filters of the batch list, in chip order.
enum class BatchFilter { all, received, allocated, held, dispatched };

// The figures of the phone summary strip, over every batch whatever the filter.
struct BatchSummary
{
    int received = 0;
    int allocated = 0;
    int dispatched = 0;
    double availableKg = 0;
};

// How the facility screens read and sort the harvest batches they hold.
namespace BatchViews {

QList<BatchFilter> filters();
QString filterName(BatchFilter filter);

// Allocated by status or by carrying a lot id (an empty id counts too).
bool countsAsAllocated(const BatchItem &batch);
// Received at the facility or allocated there: the batches the facility holds now.
bool isAtFacility(const BatchItem &batch);
QColor statusColor(const BatchItem &batch);
// "Allocated to Lot" while the batch is allocated now (isAllocatedNow), else the effective
// status with its underscores as blanks ("received at coop", "held", "dispatched").
QString statusLabel(const BatchItem &batch);
// The label of a stored batch status ("received_at_coop" reads "Received at coop").
QString batchStatusLabel(const QString &status);
bool isHeldOrRejected(const BatchItem &batch);
// Allocated and still so: a held, rejected or dispatched batch is counted, filtered and
// labelled as what it is now, though it keeps its lot id.
bool isAllocatedNow(const BatchItem &batch);

// The query (already trimmed) against id, commodity, variety, plot name and lot id, then
// the status filter.
bool matchesFilter(const BatchItem &batch, const QString &query, BatchFilter filter);
// Matching batches, newest first.
QList<BatchItem> filtered(const QList<BatchItem> &batches, const QString &query, BatchFilter filter);
BatchSummary summary(const QList<BatchItem> &batches);

// The batch list's day heading: "Today", "Yesterday" (both translated) or the long date of
// the current language (the timestamp's own calendar date).
QString dayHeading(const QDateTime &timestamp, const QDate &today);
// The home dashboard's group: "Today", "Yesterday", "This Week" (Monday start),
// "This Month", "This Year" or "Older".
QString recentGroupHeader(const QDateTime &timestamp, const QDate &today);

// Runs of a list already sorted newest first, grouped under `header` in order of first
// appearance.
template <typename Header>
QList<QPair<QString, QList<BatchItem>>> grouped(const QList<BatchItem> &sorted, Header header);

} // namespace BatchViews

#include "services/farmer/batch_item.h"

template <typename Header>
QList<QPair<QString, QList<BatchItem>>> BatchViews::grouped(const QList<BatchItem> &sorted, Header header)
{
    QList<QPair<QString, QList<BatchItem>>> groups;
    for (const BatchItem &batch : sorted) {
        const QString title = header(batch.timestamp);
        auto it = std::find_if(groups.begin(), groups.end(), [&title](const auto &g) { return g.first == title; });
        if (it == groups.end())
            groups.append({title, {batch}});
        else
            it->second.append(batch);
    }
    return groups;
}
