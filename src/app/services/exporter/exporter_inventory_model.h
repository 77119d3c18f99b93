#pragma once

#include "services/exporter/exporter_inventory_rules.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringList>

// The export warehouse lines as a list model: each row one line, in the backend's
// order, with its display texts and lower-cased search tokens worked out once when the
// lines arrive.
class ExporterInventoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LineRole = Qt::UserRole + 1, // the row's map
        TitleRole,
        SubtitleRole,
        StatusRole,      // the screen status (lower case)
        StatusLabelRole, // the badge label
        WeightTextRole,  // "<weight> kg" or "—"
        BagsTextRole,    // the bag count or "—"
        GradeRole,       // the grade chip's text
        LineIdRole,      // exporter_inventory_lot_id as text
    };

    explicit ExporterInventoryModel(QObject *parent = nullptr);

    void setLines(const QList<ExporterInventoryLineRecord> &lines);
    const QList<ExporterInventoryLineRecord> &lines() const { return m_lines; }
    const ExporterInventoryLineRecord &lineAt(int row) const { return m_lines.at(row); }
    // The row's search tokens, lower-cased.
    const QStringList &searchTokens(int row) const { return m_rows.at(row).tokens; }
    const QString &statusOf(int row) const { return m_rows.at(row).status; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        QString title;
        QString subtitle;
        QString status;
        QString statusLabel;
        QString weight;
        QString bags;
        QString grade;
        QString lineId;
        QStringList tokens;
    };
    QList<ExporterInventoryLineRecord> m_lines;
    QList<Row> m_rows;
};

// The visible lines: those that pass the status filter and then the search, in backend
// order (no sorting).
class ExporterInventoryFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ExporterInventoryFilterModel(QObject *parent = nullptr);

    void setStatusFilter(InventoryStatusFilter filter);
    InventoryStatusFilter statusFilter() const { return m_filter; }
    // The trimmed search text.
    void setQuery(const QString &query);
    QString query() const { return m_query; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    InventoryStatusFilter m_filter = InventoryStatusFilter::all;
    QString m_query;
    QString m_lowerQuery;
};
