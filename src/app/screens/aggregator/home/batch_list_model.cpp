/*
 * Turns the facility's batches into the rows the lists show, through three stacked models.
 * setBatches sorts them and stores per batch the lowercase texts, filter bits and day that later
 * questions read. The filter model picks rows by query and filter and sends shownChanged once its
 * rows are settled, upon which the group model rebuilds its rows with headings between them. Each
 * layer has its own row numbers, so a row must be mapped down before the batch list is asked.
 * batch and batchAt return references into the list, which a later setBatches can replace.
 */
#include "screens/aggregator/home/batch_list_model.h"

#include <algorithm>

namespace {

// The enumerator's number is the bit's position: a filter numbered 3 gives 1 << 3 = 8. The result
// keeps eight bits, so a number of 8 or more would give 0 and that filter would match no row.
quint8 batchListFilterBit(BatchFilter filter)
{
    return quint8(1u << unsigned(filter));
}

} // namespace

// ---- BatchListModel ----

int BatchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant BatchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const BatchItem &b = m_entries[size_t(index.row())].batch;
    switch (role) {
    case Qt::DisplayRole:
    case BatchIdRole: return b.batchId;
    case SelectedRole: return !m_selectedId.isEmpty() && b.batchId == m_selectedId;
    default: return {};
    }
}

BatchListModel::Entry BatchListModel::entryFor(const BatchItem &batch)
{
    Entry e;
    e.batch = batch;
    e.lowerFields = {batch.batchId.toLower(), batch.commodity.toLower(), batch.variety.toLower(), batch.plotName.toLower(),
                     batch.aggregateLotId ? batch.aggregateLotId->toLower() : QString()};
    for (BatchFilter f : BatchViews::filters())
        if (BatchViews::matchesFilter(batch, {}, f))
            e.filters |= batchListFilterBit(f);
    e.day = batch.timestamp.date();
    return e;
}

void BatchListModel::setBatches(const QList<BatchItem> &batches)
{
    std::vector<const BatchItem *> order;
    order.reserve(size_t(batches.size()));
    for (const BatchItem &b : batches)
        order.push_back(&b);
    std::stable_sort(order.begin(), order.end(), [](const BatchItem *a, const BatchItem *b) { return a->timestamp > b->timestamp; });

    bool sameIds = order.size() == m_entries.size();
    for (size_t i = 0; sameIds && i < order.size(); ++i)
        sameIds = order[i]->batchId == m_entries[i].batch.batchId;
    // The same ids in the same places leave m_rowOfId and the row count right, so entries are
    // replaced one by one. A batch that moves past another, say A, B becoming B, A, takes the
    // reset below.
    if (sameIds) {
        for (size_t i = 0; i < order.size(); ++i) {
            if (!(*order[i] == m_entries[i].batch)) {
                // The new entry must be in place before dataChanged, as the filter model reads its
                // filter bits and texts again while handling that signal.
                m_entries[i] = entryFor(*order[i]);
                const QModelIndex at = index(int(i));
                Q_EMIT dataChanged(at, at);
            }
        }
        return;
    }
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(order.size());
    m_rowOfId.clear();
    m_rowOfId.reserve(qsizetype(order.size()));
    for (const BatchItem *b : order) {
        // The size before the push is the row the batch is about to get. With a repeated id the
        // later row replaces the earlier one in the lookup.
        m_rowOfId.insert(b->batchId, int(m_entries.size()));
        m_entries.push_back(entryFor(*b));
    }
    // Listeners run inside this call and may look up rows by id, so the entries and m_rowOfId must
    // both be complete by now.
    endResetModel();
}

bool BatchListModel::matchesQuery(int row, const QString &lowerQuery) const
{
    if (lowerQuery.isEmpty())
        return true;
    const Entry &e = m_entries[size_t(row)];
    // The fields are not joined, so a query has to lie within one of them. A batch without a lot
    // holds an empty text there, which contains no non-empty query.
    return std::any_of(e.lowerFields.begin(), e.lowerFields.end(), [&lowerQuery](const QString &field) { return field.contains(lowerQuery); });
}

bool BatchListModel::matchesFilter(int row, BatchFilter filter) const
{
    return (m_entries[size_t(row)].filters & batchListFilterBit(filter)) != 0;
}

void BatchListModel::setSelectedId(const QString &batchId)
{
    // Not a change of the batches: the views repaint, the filter is not asked again.
    m_selectedId = batchId;
}

// ---- BatchFilterModel ----

BatchFilterModel::BatchFilterModel(BatchListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    // Only a change of a batch's own fields can move it in or out; a repaint of the selection
    // frame does not need the filter again.
    setDynamicSortFilter(true);
    // One notice per change: a new filter or query is announced once it is complete, not
    // for each run of rows it moves.
    auto announce = [this] {
        if (!m_refiltering)
            Q_EMIT shownChanged();
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, announce);
    connect(this, &QAbstractItemModel::modelReset, this, announce);
    connect(this, &QAbstractItemModel::layoutChanged, this, announce);
}

void BatchFilterModel::setFilter(BatchFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    refilter();
}

void BatchFilterModel::setQuery(const QString &query)
{
    const QString trimmed = query.trimmed();
    if (trimmed == m_query)
        return;
    m_query = trimmed;
    m_lowerQuery = trimmed.toLower();
    refilter();
}

void BatchFilterModel::refilter()
{
    // invalidateFilter sends rowsInserted and rowsRemoved for each run of rows; the flag silences
    // them, and the one signal after it goes out even when no row moved.
    m_refiltering = true;
    invalidateFilter();
    m_refiltering = false;
    Q_EMIT shownChanged();
}

bool BatchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_source->matchesQuery(sourceRow, m_lowerQuery) && m_source->matchesFilter(sourceRow, m_filter);
}

const BatchItem &BatchFilterModel::batchAt(int row) const
{
    // The row must be one this model shows: an invalid index maps to row -1, which batch does not
    // check.
    return m_source->batch(mapToSource(index(row, 0)).row());
}

bool BatchFilterModel::containsId(const QString &batchId) const
{
    const int sourceRow = m_source->rowOfId(batchId);
    // A batch the list knows but the filter hides has no counterpart here, so its mapped index is
    // invalid.
    return sourceRow >= 0 && mapFromSource(m_source->index(sourceRow)).isValid();
}

double BatchFilterModel::shownWeightKg() const
{
    double sum = 0;
    const int n = rowCount();
    for (int i = 0; i < n; ++i)
        sum += batchAt(i).weight;
    return sum;
}

// ---- BatchDayGroupModel ----

BatchDayGroupModel::BatchDayGroupModel(BatchFilterModel *source, std::function<QDate()> today, QObject *parent)
    : QAbstractListModel(parent)
    , m_source(source)
    , m_today(std::move(today))
{
    connect(source, &BatchFilterModel::shownChanged, this, &BatchDayGroupModel::rebuild);
    connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &, const QModelIndex &) {
        // A batch repainted in place: its row here is repainted too.
        if (!m_rows.empty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    });
    rebuild();
}

int BatchDayGroupModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BatchDayGroupModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &r = m_rows[size_t(index.row())];
    if (r.sourceRow < 0)
        return role == BatchListModel::HeadingRole || role == Qt::DisplayRole ? QVariant(r.heading) : QVariant();
    if (role == BatchListModel::HeadingRole)
        return {};
    if (role == BatchListModel::SelectedRole)
        return false; // the phone list selects nothing
    return m_source->index(r.sourceRow, 0).data(role);
}

const BatchItem &BatchDayGroupModel::batchAt(int row) const
{
    return m_source->batchAt(m_rows[size_t(row)].sourceRow);
}

QStringList BatchDayGroupModel::headings() const
{
    QStringList out;
    for (const Row &r : m_rows)
        if (r.sourceRow < 0)
            out.append(r.heading);
    return out;
}

void BatchDayGroupModel::rebuild()
{
    const QDate today = m_today();
    const int n = m_source->rowCount();
    BatchListModel *list = m_source->batches();
    // A heading per calendar day, worked out once per day.
    QHash<QDate, int> groupOfDay;
    QList<QString> titles;
    QHash<QString, int> groupOfTitle;
    std::vector<std::vector<int>> members;
    for (int i = 0; i < n; ++i) {
        const QDate day = list->day(m_source->mapToSource(m_source->index(i, 0)).row());
        auto known = groupOfDay.constFind(day);
        int group;
        if (known != groupOfDay.cend()) {
            group = *known;
        } else {
            const QString title = BatchViews::dayHeading(QDateTime(day, QTime(12, 0)), today);
            // Groups go by title, not by date, so two days that share a title fall under one
            // heading, placed where the title first came up.
            group = int(groupOfTitle.value(title, -1));
            if (group < 0) {
                group = int(titles.size());
                titles.append(title);
                groupOfTitle.insert(title, group);
                members.emplace_back();
            }
            groupOfDay.insert(day, group);
        }
        members[size_t(group)].push_back(i);
    }
    beginResetModel();
    m_rows.clear();
    // One row per batch plus one per heading: batches 0 and 1 under one title and 2 under another
    // give heading, 0, 1, heading, 2, which is 3 + 2 = 5 rows.
    m_rows.reserve(size_t(n) + size_t(titles.size()));
    for (qsizetype g = 0; g < titles.size(); ++g) {
        m_rows.push_back({titles[g], -1});
        for (int row : members[size_t(g)])
            m_rows.push_back({{}, row});
    }
    endResetModel();
}
