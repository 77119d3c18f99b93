#pragma once

#include "widgets/processing/processing_list_states.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QVariantMap>
#include <QtWidgets/QStyledItemDelegate>

// The loaded processing loss summaries, one row per lot.
class LossSummaryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }

private:
    QList<QVariantMap> m_rows;
};

// The search by lot code, in the loaded order.
class LossSummaryFilterModel : public RecordQueryFilterModel
{
    Q_OBJECT
public:
    explicit LossSummaryFilterModel(QObject *parent = nullptr);
};

// Paints one lot's loss card: the teal stripe, the lot code with its loss badge, the four
// measured rows and the total.
class LossCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kCardHeight = 254;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
