#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QRect>
#include <QtWidgets/QListView>
#include <QtWidgets/QStyledItemDelegate>

#include "widgets/exporter/exporter_responsive_layout.h"

class ConsignmentCardListView;

// Paints one row of ConsignmentListModel as a consignment card: the status tile, buyer and
// number over the status badge, the grade pill and quantity, the shaded terms box (unit
// price and delivery) and the action row (the wrapping hint, when the status has one, and
// the green action pill). The whole card and its pill are targets; both open the
// consignment.
class ConsignmentCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Target { card, action };

    // Where the parts of a card lie, for a card drawn in `card`.
    struct Geometry
    {
        QRect card;
        QRect tile;
        QRect buyer;
        QRect number;
        QRect badge;
        QRect grade;
        QRect quantity;
        QRect terms;
        QRect hint; // empty when the status has no hint
        QRect action;
        int height = 0; // the height the card's content needs at this width
    };
    static Geometry geometry(const QRect &card, const QModelIndex &index);
    // The targets of a card, the action pill first (it lies on the card).
    static QList<QPair<Target, QRect>> actionRects(const QRect &card, const QModelIndex &index);

    explicit ConsignmentCardDelegate(ConsignmentCardListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

Q_SIGNALS:
    void activated(const QModelIndex &index, ConsignmentCardDelegate::Target target);

private:
    ConsignmentCardListView *m_view;
};

// The consignment cards by the exporter card grid rule, painted by ConsignmentCardDelegate.
// A grid row is as tall as its tallest card (the hint and the buyer wrap with the width).
// The view does not scroll itself: it is as tall as its rows and sits in a scrolling page.
// Return, Enter or Space opens the current card; the arrow keys move between cards.
class ConsignmentCardListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int kMinCardWidth = 400;
    static constexpr int kSpacing = 12;

    explicit ConsignmentCardListView(QWidget *parent = nullptr);

    ExporterCardGridRule rule() const { return m_rule; }
    // The card of a row, in viewport coordinates.
    QRect cardRect(const QModelIndex &index) const;
    // The card inside the cell rectangle the view hands the delegate.
    QRect cardInCell(const QRect &cell) const;
    int cellWidth() const { return m_cellWidth; }
    // The height of the grid row that holds `row` (without the spacing below it).
    int gridRowHeight(int row) const;

    void setModel(QAbstractItemModel *model) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void cardActivated(const QModelIndex &index, ConsignmentCardDelegate::Target target);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void relayoutCards();
    int cardHeightOf(const QModelIndex &index);

    ExporterCardGridRule m_rule;
    int m_cellWidth = 1;
    int m_contentHeight = 0;
    QList<int> m_gridRowHeights;
    QHash<QString, int> m_heightCache; // by the texts that decide a card's height, at m_rule's width
};
