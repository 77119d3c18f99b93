#pragma once

#include "utils/row_list_model.h"
#include "widgets/processing/processing_list_states.h"

#include <QtCore/QVariantMap>
#include <QtWidgets/QStyledItemDelegate>

// The loaded processing loss summaries, one row per lot.
class LossSummaryModel : public RowListModel<QVariantMap>
{
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };
    using RowListModel::RowListModel;
    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }

protected:
    QVariant rowData(const QVariantMap &row, int role) const override;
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
