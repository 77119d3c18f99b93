#pragma once

#include "services/farmer/sealed_batch_rules.h"
#include "utils/row_list_model.h"

#include <QtWidgets/QStyledItemDelegate>

// One row of the sealed batches register: a day header or a row of batch cards.
struct SealedBatchRow
{
    bool isHeader = false;
    QString header;     // header rows
    QString summary;    // header rows
    QList<BatchItem> batches; // card rows, at most `columns`
};

// The sealed batches register as rows: a day header, then the day's batch cards in rows
// of `columns` cards.
class SealedBatchListModel : public RowListModel<SealedBatchRow>
{
    Q_OBJECT
public:
    using RowListModel::RowListModel;

    using Row = SealedBatchRow;

    void setGroups(const QList<SealedBatches::DayGroup> &groups, const QDate &today, int columns);
    const Row &row(int index) const { return m_rows.at(index); }
    int columns() const { return m_columns; }
    int batchCount() const { return m_batchCount; }

protected:
    QVariant rowData(const Row &r, int role) const override;

private:
    int m_columns = 1;
    int m_batchCount = 0;
};

// Paints day headers and batch cards. A card is (width − (columns − 1) × 12) / columns wide,
// 12 px apart.
class SealedBatchCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    enum class Action { none, card, viewQr, qrPdf, receipt };
    static constexpr int kGap = 12;
    static constexpr int kCardHeight = 178;
    static constexpr int kHeaderHeight = 44;

    // The card `slot` of a row `rowRect` wide, and its three buttons.
    static QRect cardRect(const QRect &rowRect, int slot, int columns);
    static QRect buttonRect(const QRect &card, int button);
    // What a press at `pos` in a card row hits: the card's slot and the action.
    static std::pair<int, Action> hit(const QRect &rowRect, const QPoint &pos, int columns, int cards);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintCard(QPainter *painter, const QRect &rect, const BatchItem &batch) const;
};
