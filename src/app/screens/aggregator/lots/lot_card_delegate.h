#pragma once

#include <QtCore/QHash>
#include <QtWidgets/QStyledItemDelegate>

struct LotCardRow;

// Paints a lot card: the collapsed tile (layers icon, code, status chip, detail line,
// origin badge, batch count and the actions button) and, expanded, the capacity box, the
// automatic-match note, the heading and the lot's batches in a box at most 220 px high that
// scrolls on its own with an always visible scroll bar.
class LotCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    struct Geometry {
        QRect card;
        QRect menuButton;
        QRect header;     // the part a click expands or collapses
        QRect batchBox;   // expanded only
        int batchContentHeight = 0;
        int height = 0;
    };
    static constexpr int kCollapsedHeight = 100;
    static constexpr int kBatchRowHeight = 50;
    static constexpr int kBatchBoxMaxHeight = 220;

    static Geometry geometry(const QRect &itemRect, const LotCardRow &row, bool expanded, const QFont &font, int gap);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // How far the batch box of a lot is scrolled; changed by the wheel over the box.
    int batchScroll(const QString &lotId) const { return m_scroll.value(lotId); }
    // Scrolls the box by `delta` px; true when it moved.
    bool scrollBatches(const QString &lotId, int delta, int contentHeight, int boxHeight);
    // The actions button names itself on hover.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

Q_SIGNALS:
    void menuRequested(const QModelIndex &index, const QPoint &globalPos);
    void toggleRequested(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int gap() const;
    QHash<QString, int> m_scroll;
};
