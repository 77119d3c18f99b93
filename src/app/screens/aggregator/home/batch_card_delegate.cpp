/*
 * Draws the rows of the batch list and turns clicks on them into signals, without creating a
 * widget per row. geometry() is the one source of positions: sizeHint() takes the row height from
 * it, paint() draws into its rectangles and editorEvent() tests clicks against them, so a change
 * there moves all three together. The vertical steps in paint() repeat the sums in geometry() and
 * have to be changed with them. Rows for which no batch is found are treated as day headings, with
 * a fixed height and no clicks.
 */
#include "screens/aggregator/home/batch_card_delegate.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "screens/aggregator/home/batch_list_model.h"
#include "services/custody/batch_views.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/kit/kit_text.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>

namespace {

// The outer margins are part of the row itself, so neighbouring cards are 10 px apart without any
// spacing set on the view.
constexpr int kCardOuterV = 5;
constexpr int kCardOuterH = 10;
constexpr int kCardPad = 14;
constexpr int kCardInfoHeight = 20;
constexpr int kCardInfoGap = 14;
constexpr int kCardButtonHeight = 32;
const QColor kCardInk(AppTheme::Palette::slate900);
const QColor kCardMuted(AppTheme::Palette::slate500);
const QColor kCardGreen(AppTheme::Palette::green700);
const QColor kCardRed(AppTheme::Palette::red500);

// Text too wide for the rectangle is cut with an ellipsis, measured in the same font it is drawn
// with.
void batchCardText(QPainter *p, const QRect &rect, const QString &text, const QFont &font, const QColor &colour,
                   int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    p->setFont(font);
    p->setPen(colour);
    p->drawText(rect, flags, QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// Measures in the bold 12 px font that paint() uses for the buttons; another font there would make
// labels elide or float. The extra 28 px leave 14 on either side of the centred text.
int batchCardButtonWidth(const QString &text, const QFont &base)
{
    return QFontMetrics(Kit::paintedFont(base, 12, true)).horizontalAdvance(text) + 28;
}

// Accepts the grouped, filtered and plain models. A heading row and an unknown model both give
// null. The pointer leads into the model's own data, so it must not be kept across a change of the
// model.
const BatchItem *batchOfIndex(const QModelIndex &index)
{
    if (const auto *grouped = qobject_cast<const BatchDayGroupModel *>(index.model()))
        return grouped->isHeading(index.row()) ? nullptr : &grouped->batchAt(index.row());
    if (const auto *filtered = qobject_cast<const BatchFilterModel *>(index.model()))
        return &filtered->batchAt(index.row());
    if (const auto *list = qobject_cast<const BatchListModel *>(index.model()))
        return &list->batch(index.row());
    return nullptr;
}

// The item rectangle is not reliable while sizes are still being asked for, so the viewport's
// width is preferred. Without a view the rectangle is all there is.
int batchCardViewWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width();
}

} // namespace

QList<QPair<QString, QString>> BatchCardDelegate::infoItems(const BatchItem &batch)
{
    // geometry() and paint() both call this and match texts to rectangles by position, so the
    // order here is the order on the card. A moisture of 12.34 reads "12.3%", and the lot is added
    // just when its id is present and not empty.
    QList<QPair<QString, QString>> items{
        {QStringLiteral("label"), QStringLiteral("Grade ") + batch.grade},
        {QStringLiteral("water_drop"), QString::number(batch.moisture, 'f', 1) + QLatin1Char('%')},
        {QStringLiteral("landscape"), batch.plotName},
    };
    if (batch.aggregateLotId && !batch.aggregateLotId->isEmpty())
        items.append({QStringLiteral("layers"), QStringLiteral("Lot: ") + *batch.aggregateLotId});
    return items;
}

BatchCardDelegate::Geometry BatchCardDelegate::geometry(const QRect &itemRect, const BatchItem &batch, const QFont &font)
{
    Geometry g;
    const int left = itemRect.left() + kCardOuterH;
    // A very narrow row still gets a card of 200 px, which then runs past the row's edge instead
    // of collapsing.
    const int width = qMax(200, itemRect.width() - 2 * kCardOuterH);
    const int innerLeft = left + kCardPad;
    const int innerRight = left + width - kCardPad;
    int y = itemRect.top() + kCardOuterV;
    const int top = y;
    // Padding, id line, commodity line, weight line and divider with their gaps add up to 105, so
    // in a row starting at 0 the info texts begin at 5 + 105 = 110.
    y += kCardPad + 24 + 6 + 20 + 2 + 18 + 10 + 1 + 10;
    const QFontMetrics info(Kit::paintedFont(font, 12, false));
    int x = innerLeft;
    for (const auto &item : infoItems(batch)) {
        // A little slack: the advance is rounded, the eliding measures the exact width.
        const int w = qMin(18 + info.horizontalAdvance(item.second) + 3, innerRight - innerLeft);
        if (x > innerLeft && x + w > innerRight) {
            x = innerLeft;
            y += kCardInfoHeight + 4;
        }
        g.infoItems.append(QRect(x, y, w, kCardInfoHeight));
        x += w + kCardInfoGap;
    }
    y += kCardInfoHeight + 12;
    // The buttons are placed from the right edge inwards, so the history button stays put whether
    // or not the resolution button stands beside it.
    const int historyWidth = batchCardButtonWidth(QStringLiteral("Custody history"), font);
    g.history = QRect(innerRight - historyWidth, y, historyWidth, kCardButtonHeight);
    if (BatchViews::isHeldOrRejected(batch)) {
        const int resolveWidth = batchCardButtonWidth(QStringLiteral("Manager resolution"), font);
        g.resolve = QRect(g.history.left() - 8 - resolveWidth, y, resolveWidth, kCardButtonHeight);
    }
    y += kCardButtonHeight + kCardPad;
    g.card = QRect(left, top, width, y - top);
    // With one line of info texts the card is 183 px high and the row 193; each further line adds
    // 24.
    g.height = y - itemRect.top() + kCardOuterV;
    return g;
}

QSize BatchCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The rectangle passed on below has no height, since geometry() reads just its left, top and
    // width.
    const int width = qMax(240, batchCardViewWidth(option));
    const BatchItem *batch = batchOfIndex(index);
    if (!batch)
        return {width, kHeadingHeight};
    return {width, geometry(QRect(0, 0, width, 0), *batch, option.font).height};
}

void BatchCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QFont &base = option.font;
    const BatchItem *batch = batchOfIndex(index);
    // The view shares this painter between rows, so the pen, font and render hint have to be put
    // back on both ways out of this method.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (!batch) {
        const QRect r = option.rect.adjusted(kCardOuterH + 4, 12, -kCardOuterH, -4);
        batchCardText(p, r, index.data(BatchListModel::HeadingRole).toString(), Kit::paintedFont(base, 13, true), kCardMuted,
                      Qt::AlignLeft | Qt::AlignBottom);
        p->restore();
        return;
    }
    const Geometry g = geometry(option.rect, *batch, base);
    const bool selected = index.data(BatchListModel::SelectedRole).toBool();
    QPainterPath card;
    // The 2 px frame is drawn centred on its path. The inset of 1 px keeps it inside the card's
    // rectangle.
    card.addRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), 12, 12);
    p->fillPath(card, selected ? QColor(AppTheme::Palette::green50) : QColor(Qt::white));
    p->setPen(selected ? QPen(kCardGreen, 2) : QPen(QColor(AppTheme::Palette::slate200), 1));
    p->drawPath(card);

    const int innerLeft = g.card.left() + kCardPad;
    const int innerWidth = g.card.width() - 2 * kCardPad;
    int y = g.card.top() + kCardPad;

    // Id and status badge.
    const QColor colour = BatchViews::statusColor(*batch);
    const QString label = BatchViews::statusLabel(*batch);
    const QFont badgeFont = Kit::paintedFont(base, 11, true);
    // A long status gets at most half of the inner width and is elided, so that the batch id on
    // the left keeps its room: of 312 px the badge takes no more than 156.
    const int badgeWidth = qMin(QFontMetrics(badgeFont).horizontalAdvance(label) + 20, innerWidth / 2);
    const QRect badge(innerLeft + innerWidth - badgeWidth, y + 1, badgeWidth, 22);
    QColor tint = colour;
    tint.setAlphaF(0.1);
    QPainterPath badgePath;
    badgePath.addRoundedRect(QRectF(badge), 11, 11);
    p->fillPath(badgePath, tint);
    batchCardText(p, badge, label, badgeFont, colour, Qt::AlignCenter);
    batchCardText(p, QRect(innerLeft, y, badge.left() - innerLeft - 10, 24), batch->batchId, Kit::paintedFont(base, 14, true), kCardInk);
    y += 24 + 6;
    batchCardText(p, QRect(innerLeft, y, innerWidth, 20), batch->commodity + QStringLiteral(" - ") + batch->variety,
                  Kit::paintedFont(base, 14, true), kCardInk);
    y += 20 + 2;
    batchCardText(p, QRect(innerLeft, y, innerWidth, 18),
                  QString::number(batch->weight, 'f', 1) + QStringLiteral(" kg - ")
                      + L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch->bags, L10n::Noun::bag),
                  Kit::paintedFont(base, 13, false), QColor(AppTheme::Palette::slate700));
    y += 18 + 10;
    p->setPen(QPen(QColor(AppTheme::Palette::slate100), 1));
    p->drawLine(innerLeft, y, innerLeft + innerWidth, y);

    const QList<QPair<QString, QString>> items = infoItems(*batch);
    const QFont infoFont = Kit::paintedFont(base, 12, false);
    // Both lists come from infoItems() for the same batch; the second bound keeps the index valid
    // should they ever differ.
    for (qsizetype i = 0; i < items.size() && i < g.infoItems.size(); ++i) {
        const QRect r = g.infoItems[i];
        AppIcon::paint(*p, QRectF(r.left(), r.center().y() - 7, 14, 14), items[i].first, kCardMuted);
        batchCardText(p, r.adjusted(18, 0, 0, 0), items[i].second, infoFont, kCardMuted);
    }

    // Buttons.
    const QFont buttonFont = Kit::paintedFont(base, 12, true);
    // The half-pixel inset puts the 1 px outline on whole pixels, which keeps it sharp.
    auto outlined = [&](const QRect &r, const QString &text, const QColor &ink) {
        QPainterPath path;
        path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p->fillPath(path, Qt::white);
        p->setPen(QPen(ink, 1));
        p->drawPath(path);
        batchCardText(p, r, text, buttonFont, ink, Qt::AlignCenter);
    };
    // The rectangle is left empty for a batch that is neither held nor rejected, so no separate
    // status test is needed here or in editorEvent().
    if (!g.resolve.isEmpty())
        outlined(g.resolve, QStringLiteral("Manager resolution"), kCardRed);
    outlined(g.history, QStringLiteral("Custody history"), kCardGreen);
    p->restore();
}

bool BatchCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // Acts on the release alone; other events go to the base class.
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const BatchItem *batch = batchOfIndex(index);
    if (mouse->button() != Qt::LeftButton || !batch)
        return false;
    // Computed again from the same rectangle and font as in paint(), so the click areas match what
    // is on screen.
    const Geometry g = geometry(option.rect, *batch, option.font);
    const QPoint at = mouse->position().toPoint();
    // Copied before the signal is sent: a receiver may change the model, and batch points into its
    // data.
    const QString id = batch->batchId;
    // The buttons lie inside the card, so they are tested first; otherwise a click on them would
    // just select the batch. A click in the outer margin is reported as not handled.
    if (!g.resolve.isEmpty() && g.resolve.contains(at))
        Q_EMIT resolveRequested(id);
    else if (g.history.contains(at))
        Q_EMIT historyRequested(id);
    else if (g.card.contains(at))
        Q_EMIT selectRequested(id);
    else
        return false;
    return true;
}
