/*
 * Holds the dispatch history as a flat list and narrows it by status and search text. setRecords()
 * replaces the rows and prepares each one's search text and weight once, so the filter model can
 * read them by source row without parsing the record again. The generating flags are kept by
 * dispatch id, apart from the rows, and so outlast a reload.
 */
#include "screens/aggregator/dispatch_history_model.h"

int DispatchHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DispatchHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= m_entries.size())
        return {};
    const Entry &entry = m_entries[size_t(index.row())];
    switch (role) {
    case RecordRole: return entry.record;
    case DispatchIdRole: return entry.dispatchId;
    case GeneratingRole: return m_generating.contains(entry.dispatchId);
    case Qt::DisplayRole: return DispatchHistoryView::waybillHeading(entry.record);
    case Qt::AccessibleTextRole:
        return DispatchHistoryView::waybillHeading(entry.record) + QStringLiteral(", ")
               + DispatchHistoryView::destinationName(entry.record);
    default: return {};
    }
}

// Rebuilds rows and id index inside one model reset, so views drop their old indexes before the
// entries go.
void DispatchHistoryModel::setRecords(const QList<DispatchRecord> &records)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(size_t(records.size()));
    m_rowsOfId.clear();
    for (const DispatchRecord &record : records) {
        Entry entry;
        entry.record = record;
        entry.dispatchId = DispatchFields::text(record, QStringLiteral("dispatch_id"));
        entry.haystack = DispatchHistoryView::searchHaystack(record);
        entry.weightKg = DispatchFields::real(record, QStringLiteral("total_weight_kg"));
        // Must run before the push, while the size is still the new row's number. Ids may repeat:
        // A, B, A leaves rows 0 and 2 under A.
        m_rowsOfId[entry.dispatchId].append(int(m_entries.size()));
        m_entries.push_back(std::move(entry));
    }
    endResetModel();
}

void DispatchHistoryModel::setGenerating(const QString &dispatchId, bool generating)
{
    if (generating)
        m_generating.insert(dispatchId);
    else
        m_generating.remove(dispatchId);
    const QVector<int> roles{GeneratingRole};
    // Each row with this id is announced. An id without rows announces nothing, but its flag stays
    // and shows once such a record is loaded.
    for (int row : m_rowsOfId.value(dispatchId)) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, roles);
    }
}

DispatchHistoryFilterModel::DispatchHistoryFilterModel(DispatchHistoryModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    // Changed data in the source, such as a generating flag, does not filter or sort the rows
    // again; the setters below ask for that themselves.
    setDynamicSortFilter(false);
}

void DispatchHistoryFilterModel::setStatusFilter(DispatchHistoryView::StatusFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidateRowsFilter();
}

void DispatchHistoryFilterModel::setQueryText(const QString &typed)
{
    const QString query = DispatchHistoryView::normalizedQuery(typed);
    // Compares the normalised texts, so typing that leaves the query the same does not filter
    // again.
    if (query == m_query)
        return;
    m_query = query;
    invalidateRowsFilter();
}

double DispatchHistoryFilterModel::shownWeightKg() const
{
    double total = 0;
    // Adds up only the rows that pass the filter, mapping each back to its source row. With 1200
    // hidden and 800 shown the result is 800, and with no rows 0.
    for (int row = 0; row < rowCount(); ++row)
        total += m_source->weightKg(mapToSource(index(row, 0)).row());
    return total;
}

// A row has to pass both the status filter and the search.
bool DispatchHistoryFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (!DispatchHistoryView::matchesFilter(m_source->record(sourceRow), m_filter))
        return false;
    return DispatchHistoryView::haystackMatches(m_source->haystack(sourceRow), m_query);
}
