/*
 * Lays out and paints the consignment cards from the texts that ConsignmentListModel gives by
 * role. The static geometry() is the one source of positions: painting, height measuring and hit
 * targets each call it, so a card is clicked where it is drawn. It measures with the same fonts
 * that paint() draws with, so a change to a font or a spacing has to be made in both. The list
 * view installs the delegate and turns its integer targets back into the Target enum.
 */
#include "screens/consignments/consignment_card_delegate.h"

#include "screens/consignments/consignment_list_model.h"
#include "services/consignments/consignment_records.h"
#include "theme/palette.h"
#include "widgets/exporter/card_painting.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QCursor>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kConsignmentCardPad = 16;
constexpr int kConsignmentCardGap = 10;
constexpr int kConsignmentTileSize = 40;
// Width of the label column in the terms box. The values start 10 px after it, 88 px from the left
// of the row.
constexpr int kConsignmentLabelColumn = 78;

} // namespace

// Stacks the parts downwards with y as the running top edge: card top, terms box, action row.
// Below the card top only the left, top and width of the card are used, so a card of height 0 can
// be measured.
ConsignmentCardDelegate::Geometry ConsignmentCardDelegate::geometry(const QRect &card, const QModelIndex &index)
{
    Geometry g;
    const QString badgeLabel = ConsignmentStatus::badgeOf(index.data(ConsignmentListModel::StatusRole).toString()).label;
    int y = CardPainting::layOutCardTop(g, card, kConsignmentCardPad, kConsignmentCardGap, kConsignmentTileSize,
                                        index.data(ConsignmentListModel::BuyerRole).toString(), badgeLabel,
                                        index.data(ConsignmentListModel::GradeRole).toString());
    const QRect inner = card.adjusted(kConsignmentCardPad, kConsignmentCardPad, -kConsignmentCardPad, -kConsignmentCardPad);
    const int x = inner.left();

    // The terms box: two label and value lines.
    const int termsLine = QFontMetrics(CardPainting::font(13, true)).height() + 4;
    // Padding of 8 above and below, with 2 between the lines. For a font height of 17 a line is 21
    // and the box 8 + 21 + 2 + 21 + 8 = 60.
    g.terms = QRect(x, y, inner.width(), 8 + termsLine + 2 + termsLine + 8);
    y += g.terms.height() + kConsignmentCardGap;

    // The action row: the hint (when there is one) and the pill at the right.
    const QSize pill = CardPainting::actionPillSize(index.data(ConsignmentListModel::ActionLabelRole).toString());
    const int actionWidth = pill.width();
    const int actionHeight = pill.height();
    const QString hint = index.data(ConsignmentListModel::HintRole).toString();
    // The hint wraps in what the pill leaves free: a 400 px card has 368 inside its padding, so a
    // 120 px pill leaves 368 - 120 - 10 = 238. The floor of 40 keeps the wrapping width positive
    // on very narrow cards.
    const int hintWidth = qMax(40, inner.width() - actionWidth - kConsignmentCardGap);
    const int hintHeight = hint.isEmpty() ? 0 : CardPainting::wrappedHeight(CardPainting::font(12, false), hintWidth, hint);
    const int actionRow = qMax(actionHeight, hintHeight);
    // QRect::right() is left + width - 1, hence the + 1 that puts the pill's last pixel column on
    // the inner edge. The lower of pill and hint is centred in the row: a 36 px pill beside a 48
    // px hint moves down by 6.
    g.action = QRect(inner.right() - actionWidth + 1, y + (actionRow - actionHeight) / 2, actionWidth, actionHeight);
    // Without a hint the rectangle stays empty, which is what paint() tests before drawing it.
    if (!hint.isEmpty())
        g.hint = QRect(x, y + (actionRow - hintHeight) / 2, hintWidth, hintHeight);
    y += actionRow;
    // Taken relative to the card's top, so the height is the same wherever the card lies.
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

// Holds the five texts that geometry() reads, so equal keys mean equal heights at the same width.
// A further text that affects the layout has to be added here too. The 0x1F separator keeps "ab" +
// "c" distinct from "a" + "bc".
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
    // Passing false for the manager is enough here, because only the icon and colours are used and
    // they don't depend on the role. The label and hint come from the model, which knows the role.
    const ConsignmentCardLook look = ConsignmentCardLook::of(status, false);

    const bool focused = (option.state & QStyle::State_HasFocus) && view()->hasFocus();
    CardPainting::fillRounded(painter, QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 16, Qt::white,
                              focused ? QColor::fromRgba(AppTheme::Palette::green700)
                                      : QColor::fromRgba(AppTheme::Palette::slate200),
                              focused ? 2 : 1);

    const ConsignmentStatus::Badge badge = ConsignmentStatus::badgeOf(status);
    CardPainting::paintCardTop(painter, g,
                               {look.fill, look.icon, look.colour,
                                index.data(ConsignmentListModel::BuyerRole).toString(),
                                index.data(ConsignmentListModel::NumberRole).toString(), badge.icon, badge.label,
                                QColor::fromRgba(badge.colour), index.data(ConsignmentListModel::GradeRole).toString(),
                                index.data(ConsignmentListModel::QuantityTextRole).toString()});

    CardPainting::fillRounded(painter, g.terms, 10, QColor(AppTheme::Palette::slate50));
    const QFont labelFont = CardPainting::font(13, false);
    const QFont valueFont = CardPainting::font(13, true);
    // Has to equal termsLine in geometry(), or the two lines no longer fit the box.
    const int line = QFontMetrics(valueFont).height() + 4;
    const QStringList labels{QStringLiteral("Unit price"), QStringLiteral("Delivery")};
    const QStringList values{index.data(ConsignmentListModel::UnitPriceTextRole).toString(),
                             index.data(ConsignmentListModel::DeliveryTextRole).toString()};
    for (int i = 0; i < 2; ++i) {
        // With a line height of 21 the rows start 8 and 31 px below the top of the box.
        const QRect row(g.terms.left() + 12, g.terms.top() + 8 + i * (line + 2), g.terms.width() - 24, line);
        painter->setFont(labelFont);
        painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
        painter->drawText(QRect(row.left(), row.top(), kConsignmentLabelColumn, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          labels.at(i));
        const QRect valueRect = row.adjusted(kConsignmentLabelColumn + 10, 0, 0, 0);
        painter->setFont(valueFont);
        painter->setPen(QColor::fromRgba(AppTheme::Palette::slate900));
        // A long value is cut with an ellipsis rather than wrapped, since the box reserves a
        // single line for it.
        painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(valueFont).elidedText(values.at(i), Qt::ElideRight, valueRect.width()));
    }

    if (!g.hint.isEmpty())
        CardPainting::paintWrapped(painter, g.hint, CardPainting::font(12, false),
                                   QColor::fromRgba(AppTheme::Palette::slate600),
                                   index.data(ConsignmentListModel::HintRole).toString());

    // The style option carries no cursor position, so it is read at paint time and mapped to
    // viewport coordinates, the ones the card rectangle uses.
    const QPoint mouse = view()->viewport()->mapFromGlobal(QCursor::pos());
    const bool pillHovered = (option.state & QStyle::State_MouseOver) && g.action.contains(mouse);
    CardPainting::paintActionPill(
        painter, g.action,
        pillHovered ? QColor(AppTheme::Palette::green200) : QColor::fromRgba(AppTheme::Palette::green100),
        QColor::fromRgba(AppTheme::Palette::green700), index.data(ConsignmentListModel::ActionLabelRole).toString());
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
