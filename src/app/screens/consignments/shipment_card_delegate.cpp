/*
 * Lays out and paints a shipment row as a card. geometry() is the one source of positions:
 * cardHeight() runs it on a rectangle without height to measure a card, and paint() runs it again
 * on the card's place in its cell, so both must keep using it or content would spill out of the
 * measured height. The row's texts, queue and logistics fields are read through the roles of
 * ShipmentQueueModel at the time of the call; the delegate keeps no copy. The accent colour and
 * the queue icon both follow from InTransitRole.
 */
#include "screens/consignments/shipment_card_delegate.h"

#include "screens/consignments/shipment_queue_model.h"
#include "theme/palette.h"
#include "widgets/exporter/card_painting.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

// The padding applies at both sides, so a card 400 wide leaves 368 for its content.
constexpr int kShipmentCardPad = 16;
constexpr int kShipmentCardGap = 10;
constexpr int kShipmentTileSize = 40;
constexpr int kShipmentDetailLabelColumn = 70;
constexpr int kShipmentDetailIcon = 16;

QColor shipmentColour(const QModelIndex &index)
{
    // fromRgba() keeps the alpha byte of the palette constant, which QColor's QRgb constructor
    // would ignore.
    return QColor::fromRgba(index.data(ShipmentQueueModel::InTransitRole).toBool() ? ShipmentCardDelegate::kInTransitColour
                                                                                   : ShipmentCardDelegate::kReadyColour);
}

QString shipmentQueueIcon(const QModelIndex &index)
{
    return index.data(ShipmentQueueModel::InTransitRole).toBool() ? QStringLiteral("local_shipping")
                                                                  : QStringLiteral("north_east");
}

int shipmentDetailLine()
{
    // Measured in the font paint() uses for the values, plus 4 pixels of air.
    return QFontMetrics(CardPainting::font(13, true)).height() + 4;
}

} // namespace

ShipmentCardDelegate::Geometry ShipmentCardDelegate::geometry(const QRect &card, const QModelIndex &index)
{
    // y runs down the card as the top of the next block. The code here takes only left, top and
    // width from `card`, so a caller may pass a rectangle of height 0.
    Geometry g;
    int y = CardPainting::layOutCardTop(g, card, kShipmentCardPad, kShipmentCardGap, kShipmentTileSize,
                                        index.data(ShipmentQueueModel::BuyerRole).toString(),
                                        index.data(ShipmentQueueModel::BadgeLabelRole).toString(),
                                        index.data(ShipmentQueueModel::GradeRole).toString());
    const QRect inner = card.adjusted(kShipmentCardPad, kShipmentCardPad, -kShipmentCardPad, -kShipmentCardPad);
    const int x = inner.left();

    // The logistics box: one line per present field.
    const int details = int(index.data(ShipmentQueueModel::DetailsRole).toList().size());
    // With three fields and a line of 20 the box is 8 + 60 + 4 + 8 = 80 high, its rows starting 8,
    // 30 and 52 below its top. Without fields the block is skipped: `details` stays empty, which
    // paint() tests, and no gap is added.
    if (details > 0) {
        const int line = shipmentDetailLine();
        g.details = QRect(x, y, inner.width(), 8 + details * line + (details - 1) * 2 + 8);
        for (int i = 0; i < details; ++i)
            g.detailRows.append(QRect(x + 12, y + 8 + i * (line + 2), inner.width() - 24, line));
        y += g.details.height() + kShipmentCardGap;
    }

    // The action pill at the right.
    const QSize pill = CardPainting::actionPillSize(index.data(ShipmentQueueModel::ActionLabelRole).toString());
    // QRect::right() is left + width - 1, hence the + 1: with the inner edge at 383 and a pill 120
    // wide, x is 264 and the pill ends at 383.
    g.action = QRect(inner.right() - pill.width() + 1, y, pill.width(), pill.height());
    y += pill.height();
    // Taken relative to the card's top, so the result is the same wherever the card lies: content
    // ending at 680 in a card from 500 gives 680 + 16 - 500 = 196.
    g.height = y + kShipmentCardPad - card.top();
    return g;
}

ShipmentCardDelegate::ShipmentCardDelegate(ShipmentCardListView *view) : PaintedCardDelegate(view) {}

int ShipmentCardDelegate::cardHeight(int width, const QModelIndex &index) const
{
    return geometry(QRect(0, 0, width, 0), index).height;
}

QString ShipmentCardDelegate::heightKey(const QModelIndex &index) const
{
    // The buyer wraps beside the badge; the box grows with the fields present.
    return index.data(ShipmentQueueModel::BuyerRole).toString() + QChar(0x1F)
           + index.data(ShipmentQueueModel::BadgeLabelRole).toString() + QChar(0x1F)
           + QString::number(index.data(ShipmentQueueModel::DetailsRole).toList().size());
}

QList<QPair<int, QRect>> ShipmentCardDelegate::targets(const QRect &card, const QModelIndex &) const
{
    return {{kCardTarget, card}};
}

void ShipmentCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Font, pen and render hint are changed below; the restore at the end keeps them from reaching
    // whatever is painted next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The cell and the card can differ, so the view is asked for the card's rectangle.
    const QRect card = view()->cardInCell(option.rect);
    const Geometry g = geometry(card, index);
    const QColor colour = shipmentColour(index);
    const QString queueIcon = shipmentQueueIcon(index);

    const bool focused = (option.state & QStyle::State_HasFocus) && view()->hasFocus();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The half-pixel inset puts the middle of a 1-pixel border on pixel centres, inside the card.
    // Focus wins over hover in both colour and width.
    CardPainting::fillRounded(
        painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, Qt::white,
        focused ? colour
                : (hovered ? CardPainting::atOpacity(colour, 0.45) : QColor::fromRgba(AppTheme::Palette::slate200)),
        focused ? 2 : 1);

    CardPainting::paintCardTop(painter, g,
                               {CardPainting::atOpacity(colour, 0.12), queueIcon, colour,
                                index.data(ShipmentQueueModel::BuyerRole).toString(),
                                index.data(ShipmentQueueModel::NumberRole).toString(), queueIcon,
                                index.data(ShipmentQueueModel::BadgeLabelRole).toString(), colour,
                                index.data(ShipmentQueueModel::GradeRole).toString(),
                                index.data(ShipmentQueueModel::QuantityTextRole).toString()});

    if (!g.details.isEmpty()) {
        CardPainting::fillRounded(painter, g.details, 10, QColor(AppTheme::Palette::slate50));
        const QVariantList rows = index.data(ShipmentQueueModel::DetailsRole).toList();
        const QFont labelFont = CardPainting::font(13, false);
        const QFont valueFont = CardPainting::font(13, true);
        // The rows are read again from the model here, so both sizes bound the loop and neither
        // at() can run past its list.
        for (int i = 0; i < rows.size() && i < g.detailRows.size(); ++i) {
            const QVariantMap row = rows.at(i).toMap();
            const QRect line = g.detailRows.at(i);
            ShellIcon::paint(*painter,
                             QRectF(line.left(), line.center().y() - kShipmentDetailIcon / 2.0 + 0.5,
                                    kShipmentDetailIcon, kShipmentDetailIcon),
                             row.value(QStringLiteral("icon")).toString(),
                             QColor::fromRgba(AppTheme::Palette::slate600));
            const QRect labelRect(line.left() + kShipmentDetailIcon + 8, line.top(), kShipmentDetailLabelColumn, line.height());
            painter->setFont(labelFont);
            painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
            painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, row.value(QStringLiteral("label")).toString());
            // The value starts 16 + 8 + 70 + 8 = 102 pixels from the line's left and takes the
            // rest. It has one line, so a longer text is elided.
            const QRect valueRect = line.adjusted(labelRect.right() + 1 - line.left() + 8, 0, 0, 0);
            painter->setFont(valueFont);
            painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
            painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(valueFont)
                                  .elidedText(row.value(QStringLiteral("value")).toString(), Qt::ElideRight, valueRect.width()));
        }
    }

    CardPainting::paintActionPill(painter, g.action, CardPainting::atOpacity(colour, hovered ? 0.2 : 0.1), colour,
                                  index.data(ShipmentQueueModel::ActionLabelRole).toString());
    painter->restore();
}

ShipmentCardListView::ShipmentCardListView(QWidget *parent) : PaintedCardGridView(kMinCardWidth, kSpacing, parent)
{
    setObjectName(QStringLiteral("shipmentCardList"));
    // The delegate gets this view because paint() asks it for the card's rectangle and for the
    // focus.
    setCardDelegate(new ShipmentCardDelegate(this));
}
