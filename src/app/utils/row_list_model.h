#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QList>

// A flat list model with one row per element of m_rows. An index outside the list shows
// nothing; any other hands its element to rowData().
template <typename Row>
class RowListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        return rowData(m_rows.at(index.row()), role);
    }

protected:
    // What `role` shows of `row`, one element of m_rows.
    virtual QVariant rowData(const Row &row, int role) const = 0;

    QList<Row> m_rows;
};
