#include "services/custody/batch_views.h"

#include "l10n/key_labels.h"
#include "l10n/l10n.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace BatchViews {

QList<BatchFilter> filters()
{
    return {BatchFilter::all, BatchFilter::received, BatchFilter::allocated, BatchFilter::held, BatchFilter::dispatched};
}

QString filterName(BatchFilter filter)
{
    switch (filter) {
    case BatchFilter::all: return QStringLiteral("All");
    case BatchFilter::received: return QStringLiteral("Received");
    case BatchFilter::allocated: return QStringLiteral("Allocated");
    case BatchFilter::held: return QStringLiteral("Held");
    case BatchFilter::dispatched: return QStringLiteral("Dispatched");
    }
    return {};
}

bool countsAsAllocated(const BatchItem &batch)
{
    return batch.effectiveStatus() == QLatin1String("allocated") || batch.aggregateLotId.has_value();
}

bool isAtFacility(const BatchItem &batch)
{
    const QString status = batch.effectiveStatus();
    return status == QLatin1String("received_at_coop") || status == QLatin1String("allocated");
}

bool isHeldOrRejected(const BatchItem &batch)
{
    const QString status = batch.effectiveStatus();
    return status == QLatin1String("held") || status == QLatin1String("rejected");
}

bool isAllocatedNow(const BatchItem &batch)
{
    const QString status = batch.effectiveStatus();
    return countsAsAllocated(batch) && !isHeldOrRejected(batch) && status != QLatin1String("dispatched")
           && status != QLatin1String("received_destination");
}

QColor statusColor(const BatchItem &batch)
{
    const QString s = batch.effectiveStatus();
    if (s == QLatin1String("received_at_coop"))
        return QColor(0x3B, 0x82, 0xF6);
    if (s == QLatin1String("allocated") || s == QLatin1String("sealed"))
        return QColor(0x15, 0x80, 0x3D);
    if (s == QLatin1String("dispatched") || s == QLatin1String("received_destination"))
        return QColor(0x7A, 0x52, 0x30);
    if (s == QLatin1String("held") || s == QLatin1String("rejected"))
        return QColor(0xEF, 0x44, 0x44);
    if (countsAsAllocated(batch))
        return QColor(0x15, 0x80, 0x3D);
    return QColor(0x64, 0x74, 0x8B);
}

QString statusLabel(const BatchItem &batch)
{
    // "Allocated to Lot" only while the batch is allocated: a held, rejected or dispatched
    // batch reads what it is now, as the tiles and the filters count it, though it keeps its
    // lot id (shown beside it as "Lot: ...").
    if (isAllocatedNow(batch))
        return QStringLiteral("Allocated to Lot");
    return batch.effectiveStatus().replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString batchStatusLabel(const QString &status)
{
    static const KeyLabels::Table statuses = {
        {"received_at_coop", "Received at coop"},
        {"received_destination", "Received at destination"},
        {"pending_sync", "Pending sync"},
    };
    return KeyLabels::label(statuses, status);
}

bool matchesFilter(const BatchItem &batch, const QString &query, BatchFilter filter)
{
    if (!query.isEmpty()) {
        const QString q = query.toLower();
        const bool found = batch.batchId.toLower().contains(q) || batch.commodity.toLower().contains(q)
                           || batch.variety.toLower().contains(q) || batch.plotName.toLower().contains(q)
                           || (batch.aggregateLotId && batch.aggregateLotId->toLower().contains(q));
        if (!found)
            return false;
    }
    const QString s = batch.effectiveStatus();
    switch (filter) {
    case BatchFilter::all: return true;
    case BatchFilter::received: return s == QLatin1String("received_at_coop");
    case BatchFilter::allocated: return isAllocatedNow(batch);
    case BatchFilter::held: return isHeldOrRejected(batch);
    case BatchFilter::dispatched: return s == QLatin1String("dispatched") || s == QLatin1String("received_destination");
    }
    return true;
}

QList<BatchItem> filtered(const QList<BatchItem> &batches, const QString &query, BatchFilter filter)
{
    QList<BatchItem> out;
    for (const BatchItem &batch : batches)
        if (matchesFilter(batch, query, filter))
            out.append(batch);
    std::stable_sort(out.begin(), out.end(), [](const BatchItem &a, const BatchItem &b) { return a.timestamp > b.timestamp; });
    return out;
}

BatchSummary summary(const QList<BatchItem> &batches)
{
    BatchSummary out;
    for (const BatchItem &batch : batches) {
        const QString s = batch.effectiveStatus();
        if (s == QLatin1String("received_at_coop")) {
            ++out.received;
            out.availableKg += batch.weight;
        }
        if (isAllocatedNow(batch))
            ++out.allocated;
        if (s == QLatin1String("dispatched") || s == QLatin1String("received_destination"))
            ++out.dispatched;
    }
    return out;
}

QString dayHeading(const QDateTime &timestamp, const QDate &today)
{
    // The date the timestamp holds (a time read with a UTC offset keeps its UTC date).
    const QDate day = timestamp.date();
    if (day == today)
        return L10n::tr(QStringLiteral("Today"));
    if (day == today.addDays(-1))
        return L10n::tr(QStringLiteral("Yesterday"));
    return L10n::formatDate(QDateTime(day, QTime(12, 0)));
}

QString recentGroupHeader(const QDateTime &timestamp, const QDate &today)
{
    const QDate day = timestamp.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    if (day >= today.addDays(-(today.dayOfWeek() - 1)))
        return QStringLiteral("This Week");
    if (day >= QDate(today.year(), today.month(), 1))
        return QStringLiteral("This Month");
    if (day >= QDate(today.year(), 1, 1))
        return QStringLiteral("This Year");
    return QStringLiteral("Older");
}

} // namespace BatchViews
