#pragma once

#include "screens/exporter/painted_card_grid_view.h"
#include "theme/palette.h"
#include "widgets/exporter/card_painting.h"

class ShipmentCardListView;

// Paints one row of ShipmentQueueModel as a shipment card: the queue tile (outbound and
// green waiting to ship, travel and blue in transit), buyer over number beside the status
// badge, the grade pill and quantity, the shaded box of the logistics fields present
// (container, carrier, port; none when all are missing) and the action pill with its
// forward arrow. The whole card is one target.
class ShipmentCardDelegate : public PaintedCardDelegate
{
    Q_OBJECT
public:
    static constexpr unsigned kReadyColour = AppTheme::Palette::green700;
    static constexpr unsigned kInTransitColour = AppTheme::Palette::sky600;

    // Where the parts of a card lie, for a card drawn in `card`.
    struct Geometry : CardPainting::CardTop
    {
        QRect details;           // empty when no logistics field is present
        QList<QRect> detailRows; // one per present field, in order
        QRect action;
        int height = 0; // the height the card's content needs at this width
    };
    static Geometry geometry(const QRect &card, const QModelIndex &index);

    explicit ShipmentCardDelegate(ShipmentCardListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int cardHeight(int width, const QModelIndex &index) const override;
    QString heightKey(const QModelIndex &index) const override;
    QList<QPair<int, QRect>> targets(const QRect &card, const QModelIndex &index) const override;
};

// The shipment cards by the exporter card grid rule, minimum card width 400.
class ShipmentCardListView : public PaintedCardGridView
{
    Q_OBJECT
public:
    static constexpr int kMinCardWidth = 400;
    static constexpr int kSpacing = 12;

    explicit ShipmentCardListView(QWidget *parent = nullptr);
};
