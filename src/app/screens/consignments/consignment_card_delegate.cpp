#include "screens/consignments/consignment_card_delegate.h"

#include "screens/consignments/consignment_list_model.h"
#include "services/consignments/consignment_records.h"
#include "widgets/exporter/card_painting.h"
#include "widgets/exporter/exporter_ui_kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kConsignmentCardPad = 16;
constexpr int kConsignmentCardGap = 10;
constexpr int kConsignmentTileSize = 40;
constexpr int kConsignmentLabelColumn = 78;

} // namespace

ConsignmentCardDelegate::Geometry ConsignmentCardDelegate::geometry(const QRect &card, const QModelIndex &index)
{
    Geometry g;
    g.card = card;
    const QRect inner = card.adjusted(kConsignmentCardPad, kConsignmentCardPad, -kConsignmentCardPad, -kConsignmentCardPad);
    const int x = inner.left();
    int y = inner.top();

    // Top row: tile, buyer over number, badge at the right (or under the names when a word
    // of the buyer would not fit beside it).
    const QString badgeLabel = ConsignmentStatus::badgeOf(index.data(ConsignmentListModel::StatusRole).toString()).label;
    const CardPainting::HeadRow head =
        CardPainting::headRow(inner, kConsignmentTileSize, index.data(ConsignmentListModel::BuyerRole).toString(), badgeLabel);
    g.tile = head.tile;
    g.buyer = head.buyer;
    g.number = head.number;
    g.badge = head.badge;
    y += head.height + kConsignmentCardGap;

    // Grade pill and quantity.
    const QFont gradeFont = CardPainting::pillFont();
    const int gradeWidth = CardPainting::textWidth(gradeFont, index.data(ConsignmentListModel::GradeRole).toString()) + 18;
    const int gradeHeight = QFontMetrics(gradeFont).height() + 4;
    const int quantityHeight = QFontMetrics(CardPainting::font(16, true)).height();
    const int quantityRow = qMax(gradeHeight, quantityHeight);
    g.grade = QRect(x, y + (quantityRow - gradeHeight) / 2, gradeWidth, gradeHeight);
    g.quantity = QRect(g.grade.right() + 1 + kConsignmentCardGap, y, qMax(0, inner.right() - g.grade.right() - kConsignmentCardGap),
                       quantityRow);
    y += quantityRow + kConsignmentCardGap;

    // The terms box: two label and value lines.
    const int termsLine = QFontMetrics(CardPainting::font(13, true)).height() + 4;
    g.terms = QRect(x, y, inner.width(), 8 + termsLine + 2 + termsLine + 8);
    y += g.terms.height() + kConsignmentCardGap;

    // The action row: the hint (when there is one) and the pill at the right.
    const QFont actionFont = CardPainting::font(12, true);
    const int actionWidth = 10 + CardPainting::textWidth(actionFont, index.data(ConsignmentListModel::ActionLabelRole).toString())
                            + 4 + 14 + 8;
    const int actionHeight = qMax(QFontMetrics(actionFont).height(), 14) + 8;
    const QString hint = index.data(ConsignmentListModel::HintRole).toString();
    const int hintWidth = qMax(40, inner.width() - actionWidth - kConsignmentCardGap);
    const int hintHeight = hint.isEmpty() ? 0 : CardPainting::wrappedHeight(CardPainting::font(12, false), hintWidth, hint);
    const int actionRow = qMax(actionHeight, hintHeight);
    g.action = QRect(inner.right() - actionWidth + 1, y + (actionRow - actionHeight) / 2, actionWidth, actionHeight);
    if (!hint.isEmpty())
        g.hint = QRect(x, y + (actionRow - hintHeight) / 2, hintWidth, hintHeight);
    y += actionRow;
    g.height = y + kConsignmentCardPad - card.top();
    return g;
}

QList<QPair<ConsignmentCardDelegate::Target, QRect>> ConsignmentCardDelegate::actionRects(const QRect &card,
                                                                                         const QModelIndex &index)
{
    return {{Target::action, geometry(card, index).action}, {Target::card, card}};
}

ConsignmentCardDelegate::ConsignmentCardDelegate(ConsignmentCardListView *view) : PaintedCardDelegate(view) {}

int ConsignmentCardDelegate::cardHeight(int width, const QModelIndex &index) const
{
    return geometry(QRect(0, 0, width, 0), index).height;
}

QString ConsignmentCardDelegate::heightKey(const QModelIndex &index) const
{
    // The buyer wraps beside the badge and the hint beside the pill.
    return index.data(ConsignmentListModel::BuyerRole).toString() + QChar(0x1F)
           + index.data(ConsignmentListModel::StatusRole).toString() + QChar(0x1F)
           + index.data(ConsignmentListModel::HintRole).toString() + QChar(0x1F)
           + index.data(ConsignmentListModel::ActionLabelRole).toString() + QChar(0x1F)
           + index.data(ConsignmentListModel::GradeRole).toString();
}

QList<QPair<int, QRect>> ConsignmentCardDelegate::targets(const QRect &card, const QModelIndex &index) const
{
    QList<QPair<int, QRect>> out;
    for (const auto &[target, rect] : actionRects(card, index))
        out.append({int(target), rect});
    return out;
}

void ConsignmentCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = view()->cardInCell(option.rect);
    const Geometry g = geometry(card, index);
    const QString status = index.data(ConsignmentListModel::StatusRole).toString();
    const ConsignmentCardLook look = ConsignmentCardLook::of(status, false);

    const bool focused = (option.state & QStyle::State_HasFocus) && view()->hasFocus();
    CardPainting::fillRounded(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, Qt::white,
                           focused ? ExporterTone::green : ExporterTone::border, focused ? 2 : 1);

    CardPainting::fillRounded(painter, g.tile, 10, look.fill);
    ShellIcon::paint(*painter, QRectF(g.tile.center().x() - 9.5, g.tile.center().y() - 9.5, 20, 20), look.icon, look.colour);

    CardPainting::paintWrapped(painter, g.buyer, CardPainting::font(16, true), ExporterTone::ink,
                            index.data(ConsignmentListModel::BuyerRole).toString());
    const QFont numberFont = CardPainting::font(12, false);
    painter->setFont(numberFont);
    painter->setPen(ExporterTone::muted);
    painter->drawText(g.number, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(numberFont)
                          .elidedText(index.data(ConsignmentListModel::NumberRole).toString(), Qt::ElideRight, g.number.width()));

    const ConsignmentStatus::Badge badge = ConsignmentStatus::badgeOf(status);
    const QColor badgeColour = QColor::fromRgba(badge.colour);
    CardPainting::fillRounded(painter, QRectF(g.badge).adjusted(0.5, 0.5, -0.5, -0.5), 11, CardPainting::atOpacity(badgeColour, 0.12),
                           CardPainting::atOpacity(badgeColour, 0.35));
    ShellIcon::paint(*painter, QRectF(g.badge.left() + 8, g.badge.center().y() - 5.5, 12, 12), badge.icon, badgeColour);
    painter->setFont(CardPainting::font(11, true));
    painter->setPen(badgeColour);
    painter->drawText(g.badge.adjusted(24, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, badge.label);

    CardPainting::fillRounded(painter, g.grade, 10, ExporterTone::greenFill);
    painter->setFont(CardPainting::pillFont());
    painter->setPen(ExporterTone::green);
    painter->drawText(g.grade, Qt::AlignCenter, index.data(ConsignmentListModel::GradeRole).toString());
    const QFont quantityFont = CardPainting::font(16, true);
    painter->setFont(quantityFont);
    painter->setPen(ExporterTone::ink);
    painter->drawText(g.quantity, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(quantityFont)
                          .elidedText(index.data(ConsignmentListModel::QuantityTextRole).toString(), Qt::ElideRight,
                                      g.quantity.width()));

    CardPainting::fillRounded(painter, g.terms, 10, QColor(0xF8, 0xFA, 0xFC));
    const QFont labelFont = CardPainting::font(13, false);
    const QFont valueFont = CardPainting::font(13, true);
    const int line = QFontMetrics(valueFont).height() + 4;
    const QStringList labels{QStringLiteral("Unit price"), QStringLiteral("Delivery")};
    const QStringList values{index.data(ConsignmentListModel::UnitPriceTextRole).toString(),
                             index.data(ConsignmentListModel::DeliveryTextRole).toString()};
    for (int i = 0; i < 2; ++i) {
        const QRect row(g.terms.left() + 12, g.terms.top() + 8 + i * (line + 2), g.terms.width() - 24, line);
        painter->setFont(labelFont);
        painter->setPen(ExporterTone::muted);
        painter->drawText(QRect(row.left(), row.top(), kConsignmentLabelColumn, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          labels.at(i));
        const QRect valueRect = row.adjusted(kConsignmentLabelColumn + 10, 0, 0, 0);
        painter->setFont(valueFont);
        painter->setPen(ExporterTone::ink);
        painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(valueFont).elidedText(values.at(i), Qt::ElideRight, valueRect.width()));
    }

    if (!g.hint.isEmpty())
        CardPainting::paintWrapped(painter, g.hint, CardPainting::font(12, false), ExporterTone::slate,
                                index.data(ConsignmentListModel::HintRole).toString());

    const QPoint mouse = view()->viewport()->mapFromGlobal(QCursor::pos());
    const bool pillHovered = (option.state & QStyle::State_MouseOver) && g.action.contains(mouse);
    CardPainting::fillRounded(painter, g.action, 12, pillHovered ? QColor(0xBB, 0xF7, 0xD0) : ExporterTone::greenFill);
    painter->setFont(CardPainting::font(12, true));
    painter->setPen(ExporterTone::green);
    painter->drawText(g.action.adjusted(10, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ConsignmentListModel::ActionLabelRole).toString());
    ShellIcon::paint(*painter, QRectF(g.action.right() - 8 - 14 + 1, g.action.center().y() - 6.5, 14, 14),
                     QStringLiteral("arrow_forward"), ExporterTone::green);
    painter->restore();
}

ConsignmentCardListView::ConsignmentCardListView(QWidget *parent) : PaintedCardGridView(kMinCardWidth, kSpacing, parent)
{
    setObjectName(QStringLiteral("consignmentCardList"));
    setCardDelegate(new ConsignmentCardDelegate(this));
    connect(this, &PaintedCardGridView::cardTriggered, this, [this](const QModelIndex &index, int target) {
        Q_EMIT cardActivated(index, ConsignmentCardDelegate::Target(target));
    });
}
