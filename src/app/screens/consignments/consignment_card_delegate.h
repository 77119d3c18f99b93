#pragma once

#include "screens/exporter/painted_card_grid_view.h"
#include "widgets/exporter/card_painting.h"

class ConsignmentCardListView;

// Paints one row of ConsignmentListModel as a consignment card: the status tile, buyer and
// number over the status badge, the grade pill and quantity, the shaded terms box (unit
// price and delivery) and the action row (the wrapping hint, when the status has one, and
// the green action pill). The whole card and its pill are targets; both open the
// consignment.
class ConsignmentCardDelegate : public PaintedCardDelegate
{
    Q_OBJECT
public:
    enum class Target { card = PaintedCardDelegate::kCardTarget, action };

    // Where the parts of a card lie, for a card drawn in `card`.
    struct Geometry : CardPainting::CardTop
    {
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
    int cardHeight(int width, const QModelIndex &index) const override;
    QString heightKey(const QModelIndex &index) const override;
    QList<QPair<int, QRect>> targets(const QRect &card, const QModelIndex &index) const override;
};

// The consignment cards by the exporter card grid rule (minimum card width 400), painted by
// ConsignmentCardDelegate. A grid row is as tall as its tallest card (the hint and the
// buyer wrap with the width).
class ConsignmentCardListView : public PaintedCardGridView
{
    Q_OBJECT
public:
    static constexpr int kMinCardWidth = 400;
    static constexpr int kSpacing = 12;

    explicit ConsignmentCardListView(QWidget *parent = nullptr);

Q_SIGNALS:
    void cardActivated(const QModelIndex &index, ConsignmentCardDelegate::Target target);
};
