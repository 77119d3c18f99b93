#include "screens/consignments/shipment_card_delegate.h"

#include "screens/consignments/shipment_queue_model.h"
#include "widgets/exporter/card_painting.h"
#include "widgets/exporter/exporter_ui_kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr int kShipmentCardPad = 16;
constexpr int kShipmentCardGap = 10;
constexpr int kShipmentTileSize = 40;
constexpr int kShipmentDetailLabelColumn = 70;
constexpr int kShipmentDetailIcon = 16;

QColor shipmentColour(const QModelIndex &index)
{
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
    return QFontMetrics(CardPainting::font(13, true)).height() + 4;
}

} // namespace

ShipmentCardDelegate::Geometry ShipmentCardDelegate::geometry(const QRect &card, const QModelIndex &index)
{
    Geometry g;
    g.card = card;
    const QRect inner = card.adjusted(kShipmentCardPad, kShipmentCardPad, -kShipmentCardPad, -kShipmentCardPad);
    const int x = inner.left();
    int y = inner.top();

    // Top row: tile, buyer over number, badge at the right (or under the names when a word
    // of the buyer would not fit beside it).
    const CardPainting::HeadRow head =
        CardPainting::headRow(inner, kShipmentTileSize, index.data(ShipmentQueueModel::BuyerRole).toString(),
                              index.data(ShipmentQueueModel::BadgeLabelRole).toString());
    g.tile = head.tile;
    g.buyer = head.buyer;
    g.number = head.number;
    g.badge = head.badge;
    y += head.height + kShipmentCardGap;

    // Grade pill and quantity.
    const QFont gradeFont = CardPainting::pillFont();
    const int gradeWidth = CardPainting::textWidth(gradeFont, index.data(ShipmentQueueModel::GradeRole).toString()) + 18;
    const int gradeHeight = QFontMetrics(gradeFont).height() + 4;
    const int quantityRow = qMax(gradeHeight, QFontMetrics(CardPainting::font(16, true)).height());
    g.grade = QRect(x, y + (quantityRow - gradeHeight) / 2, gradeWidth, gradeHeight);
    g.quantity = QRect(g.grade.right() + 1 + kShipmentCardGap, y,
                       qMax(0, inner.right() - g.grade.right() - kShipmentCardGap), quantityRow);
    y += quantityRow + kShipmentCardGap;

    // The logistics box: one line per present field.
    const int details = int(index.data(ShipmentQueueModel::DetailsRole).toList().size());
    if (details > 0) {
        const int line = shipmentDetailLine();
        g.details = QRect(x, y, inner.width(), 8 + details * line + (details - 1) * 2 + 8);
        for (int i = 0; i < details; ++i)
            g.detailRows.append(QRect(x + 12, y + 8 + i * (line + 2), inner.width() - 24, line));
        y += g.details.height() + kShipmentCardGap;
    }

    // The action pill at the right.
    const QFont actionFont = CardPainting::font(12, true);
    const int actionWidth =
        10 + CardPainting::textWidth(actionFont, index.data(ShipmentQueueModel::ActionLabelRole).toString()) + 4 + 14 + 8;
    const int actionHeight = qMax(QFontMetrics(actionFont).height(), 14) + 8;
    g.action = QRect(inner.right() - actionWidth + 1, y, actionWidth, actionHeight);
    y += actionHeight;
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
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = view()->cardInCell(option.rect);
    const Geometry g = geometry(card, index);
    const QColor colour = shipmentColour(index);
    const QString queueIcon = shipmentQueueIcon(index);

    const bool focused = (option.state & QStyle::State_HasFocus) && view()->hasFocus();
    const bool hovered = option.state & QStyle::State_MouseOver;
    CardPainting::fillRounded(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, Qt::white,
                              focused ? colour : (hovered ? CardPainting::atOpacity(colour, 0.45) : ExporterTone::border),
                              focused ? 2 : 1);

    CardPainting::fillRounded(painter, g.tile, 10, CardPainting::atOpacity(colour, 0.12));
    ShellIcon::paint(*painter, QRectF(g.tile.center().x() - 9.5, g.tile.center().y() - 9.5, 20, 20), queueIcon, colour);

    CardPainting::paintWrapped(painter, g.buyer, CardPainting::font(16, true), ExporterTone::ink,
                               index.data(ShipmentQueueModel::BuyerRole).toString());
    const QFont numberFont = CardPainting::font(12, false);
    painter->setFont(numberFont);
    painter->setPen(ExporterTone::muted);
    painter->drawText(g.number, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(numberFont)
                          .elidedText(index.data(ShipmentQueueModel::NumberRole).toString(), Qt::ElideRight, g.number.width()));

    CardPainting::fillRounded(painter, QRectF(g.badge).adjusted(0.5, 0.5, -0.5, -0.5), 11,
                              CardPainting::atOpacity(colour, 0.12), CardPainting::atOpacity(colour, 0.35));
    ShellIcon::paint(*painter, QRectF(g.badge.left() + 8, g.badge.center().y() - 5.5, 12, 12), queueIcon, colour);
    painter->setFont(CardPainting::font(11, true));
    painter->setPen(colour);
    painter->drawText(g.badge.adjusted(24, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ShipmentQueueModel::BadgeLabelRole).toString());

    CardPainting::fillRounded(painter, g.grade, 10, ExporterTone::greenFill);
    painter->setFont(CardPainting::pillFont());
    painter->setPen(ExporterTone::green);
    painter->drawText(g.grade, Qt::AlignCenter, index.data(ShipmentQueueModel::GradeRole).toString());
    const QFont quantityFont = CardPainting::font(16, true);
    painter->setFont(quantityFont);
    painter->setPen(ExporterTone::ink);
    painter->drawText(g.quantity, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(quantityFont)
                          .elidedText(index.data(ShipmentQueueModel::QuantityTextRole).toString(), Qt::ElideRight,
                                      g.quantity.width()));

    if (!g.details.isEmpty()) {
        CardPainting::fillRounded(painter, g.details, 10, QColor(0xF8, 0xFA, 0xFC));
        const QVariantList rows = index.data(ShipmentQueueModel::DetailsRole).toList();
        const QFont labelFont = CardPainting::font(13, false);
        const QFont valueFont = CardPainting::font(13, true);
        for (int i = 0; i < rows.size() && i < g.detailRows.size(); ++i) {
            const QVariantMap row = rows.at(i).toMap();
            const QRect line = g.detailRows.at(i);
            ShellIcon::paint(*painter,
                             QRectF(line.left(), line.center().y() - kShipmentDetailIcon / 2.0 + 0.5, kShipmentDetailIcon,
                                    kShipmentDetailIcon),
                             row.value(QStringLiteral("icon")).toString(), ExporterTone::slate);
            const QRect labelRect(line.left() + kShipmentDetailIcon + 8, line.top(), kShipmentDetailLabelColumn, line.height());
            painter->setFont(labelFont);
            painter->setPen(ExporterTone::muted);
            painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, row.value(QStringLiteral("label")).toString());
            const QRect valueRect = line.adjusted(labelRect.right() + 1 - line.left() + 8, 0, 0, 0);
            painter->setFont(valueFont);
            painter->setPen(ExporterTone::ink);
            painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(valueFont)
                                  .elidedText(row.value(QStringLiteral("value")).toString(), Qt::ElideRight, valueRect.width()));
        }
    }

    CardPainting::fillRounded(painter, g.action, 12, CardPainting::atOpacity(colour, hovered ? 0.2 : 0.1));
    painter->setFont(CardPainting::font(12, true));
    painter->setPen(colour);
    painter->drawText(g.action.adjusted(10, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ShipmentQueueModel::ActionLabelRole).toString());
    ShellIcon::paint(*painter, QRectF(g.action.right() - 8 - 14 + 1, g.action.center().y() - 6.5, 14, 14),
                     QStringLiteral("arrow_forward"), colour);
    painter->restore();
}

ShipmentCardListView::ShipmentCardListView(QWidget *parent) : PaintedCardGridView(kMinCardWidth, kSpacing, parent)
{
    setObjectName(QStringLiteral("shipmentCardList"));
    setCardDelegate(new ShipmentCardDelegate(this));
}
