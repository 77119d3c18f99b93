#pragma once

#include "services/custody/batch_views.h"
#include "services/farmer/batch_item.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QSortFilterProxyModel>

#include <array>
#include <functional>
#include <vector>

// The facility's harvest batches, newest first, with what the filters and the day headings
// read worked out once per batch when the list arrives, so that a keystroke only compares.
class BatchListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        BatchIdRole = Qt::UserRole + 1,
        SelectedRole,
        HeadingRole, // the day heading of a heading row (group model only)
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Sorted by timestamp, newest first (equal times keep their order). The same list again
    // changes nothing; the same ids in the same order repaint only the rows that changed.
    void setBatches(const QList<BatchItem> &batches);
    const BatchItem &batch(int row) const { return m_entries[size_t(row)].batch; }
    QDate day(int row) const { return m_entries[size_t(row)].day; }
    int rowOfId(const QString &batchId) const { return m_rowOfId.value(batchId, -1); }

    // The query (trimmed, any case) against id, commodity, variety, plot name and lot id.
    bool matchesQuery(int row, const QString &lowerQuery) const;
    bool matchesFilter(int row, BatchFilter filter) const;

    // The card painted with the selection frame (two-pane layout only); empty for none. The
    // views showing the list repaint themselves.
    void setSelectedId(const QString &batchId);
    const QString &selectedId() const { return m_selectedId; }

private:
    struct Entry {
        BatchItem batch;
        std::array<QString, 5> lowerFields; // id, commodity, variety, plot, lot (empty without one)
        quint8 filters = 0; // bit per BatchFilter
        QDate day;
    };
    static Entry entryFor(const BatchItem &batch);
    std::vector<Entry> m_entries;
    QHash<QString, int> m_rowOfId;
    QString m_selectedId;
};

// The status filter and the search over the batch list, in the model's order.
class BatchFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit BatchFilterModel(BatchListModel *source, QObject *parent = nullptr);

    BatchListModel *batches() const { return m_source; }
    void setFilter(BatchFilter filter);
    BatchFilter filter() const { return m_filter; }
    // `query` is trimmed here.
    void setQuery(const QString &query);
    const QString &query() const { return m_query; }

    const BatchItem &batchAt(int row) const;
    bool containsId(const QString &batchId) const;
    // The sum of the weights of the batches shown.
    double shownWeightKg() const;

Q_SIGNALS:
    // The rows shown changed (filter, query or batches).
    void shownChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void refilter();

    BatchListModel *m_source;
    BatchFilter m_filter = BatchFilter::all;
    QString m_query;
    QString m_lowerQuery;
    bool m_refiltering = false;
};

// The phone list: the shown batches walked in order under their day headings, each group
// where its heading first occurs. Heading rows carry HeadingRole; batch rows map to the
// filter model's rows.
class BatchDayGroupModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // `today` gives the local date the headings compare with.
    BatchDayGroupModel(BatchFilterModel *source, std::function<QDate()> today, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    bool isHeading(int row) const { return m_rows[size_t(row)].sourceRow < 0; }
    QString heading(int row) const { return m_rows[size_t(row)].heading; }
    // The batch of a batch row.
    const BatchItem &batchAt(int row) const;
    // The headings in order (for tests and the bench).
    QStringList headings() const;

private:
    void rebuild();
    struct Row {
        QString heading;    // heading rows only
        int sourceRow = -1; // filter-model row of a batch row
    };
    BatchFilterModel *m_source;
    std::function<QDate()> m_today;
    std::vector<Row> m_rows;
};
