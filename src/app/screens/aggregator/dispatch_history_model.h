#pragma once

#include "services/dispatch/dispatch_history_view.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QSortFilterProxyModel>

#include <vector>

// The loaded dispatch history, one row per dispatch, with the search text of each row
// worked out once when the rows arrive so filtering stays cheap on every keystroke.
class DispatchHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the DispatchRecord map
        DispatchIdRole,
        GeneratingRole, // its waybill PDF is being made
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setRecords(const QList<DispatchRecord> &records);
    const DispatchRecord &record(int row) const { return m_entries[size_t(row)].record; }
    const QString &haystack(int row) const { return m_entries[size_t(row)].haystack; }
    double weightKg(int row) const { return m_entries[size_t(row)].weightKg; }

    void setGenerating(const QString &dispatchId, bool generating);
    bool isGenerating(const QString &dispatchId) const { return m_generating.contains(dispatchId); }

private:
    struct Entry {
        DispatchRecord record;
        QString dispatchId;
        QString haystack;
        double weightKg = 0;
    };
    std::vector<Entry> m_entries;
    QHash<QString, QList<int>> m_rowsOfId;
    QSet<QString> m_generating;
};

// The status filter and the search over the history, in the loaded order.
class DispatchHistoryFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DispatchHistoryFilterModel(DispatchHistoryModel *source, QObject *parent = nullptr);

    void setStatusFilter(DispatchHistoryView::StatusFilter filter);
    DispatchHistoryView::StatusFilter statusFilter() const { return m_filter; }
    // The typed text; the query is its trimmed, lower-cased form.
    void setQueryText(const QString &typed);
    const QString &query() const { return m_query; }
    // The sum of total_weight_kg over the rows shown.
    double shownWeightKg() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DispatchHistoryModel *m_source;
    DispatchHistoryView::StatusFilter m_filter = DispatchHistoryView::StatusFilter::all;
    QString m_query;
};
