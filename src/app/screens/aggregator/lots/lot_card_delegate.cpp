/*
 * Paints lot cards in an item view and turns clicks on them into signals. geometry() holds the
 * layout: sizeHint takes an expanded card's height from it, paint draws by it, and editorEvent and
 * helpEvent test the mouse against it, so the drawn and clickable areas agree. The row data comes
 * from lotCardRowOf, which looks through proxy models to the LotCardModel. Scroll offsets of the
 * batch boxes are kept per lot id, changed by scrollBatches and used by paint.
 */
#include "screens/aggregator/lots/lot_card_delegate.h"

#include "l10n/counted_nouns.h"
#include "l10n/l10n.h"
#include "screens/aggregator/lots/lot_card_model.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace {

constexpr int kLotCardPadding = 16;
// Has to hold what paint puts in the box: the ratio bar starts at 48 and is 6 high, so it ends at
// 54 and leaves 8 below.
constexpr int kLotCapacityHeight = 62;
// The heading text takes 20 of this; the other 6 are the space above the batch box.
constexpr int kLotHeadingHeight = 26;
const QString kLotAutomaticNote = QStringLiteral(
    "Matched automatically because Coffee form, variety, target grade, storage location, and quality policy parameters "
    "align.");

// Finds the row behind an index that belongs to the LotCardModel itself or to one or two proxies
// over it. Anything else, an invalid index included, gives null, which every caller has to test.
// The pointer belongs to the model and is not to be kept.
const LotCardRow *lotCardRowOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const LotCardModel *>(index.model());
    if (model)
        return model->rowOf(index);
    const auto *proxy = qobject_cast<const QAbstractProxyModel *>(index.model());
    if (!proxy)
        return nullptr;
    const auto *source = qobject_cast<const LotCardModel *>(proxy->sourceModel());
    if (source)
        return source->rowOf(proxy->mapToSource(index));
    // A proxy over the stage filter (the dealt columns).
    const auto *inner = qobject_cast<const QAbstractProxyModel *>(proxy->sourceModel());
    if (!inner)
        return nullptr;
    const auto *base = qobject_cast<const LotCardModel *>(inner->sourceModel());
    // The outer proxy maps first and the inner one second: each mapToSource accepts only indexes
    // of its own model.
    return base ? base->rowOf(inner->mapToSource(proxy->mapToSource(index))) : nullptr;
}

// Weights are on Qt 6's scale, where 400 is normal, 600 demi-bold and 700 bold. Sizes are in
// pixels because the card's layout is too.
QFont lotCardFont(const QFont &base, int pixelSize, int weight)
{
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Height of the wrapped note with its padding. The 28 and 16 are paint's insets of 14 at each side
// and 8 above and below, so they have to change together. Three lines measuring 45 in all give 61.
// The 1000 is only room for the text to wrap into.
int lotNoteHeight(const QFont &base, int width)
{
    const QFontMetrics metrics(lotCardFont(base, 12, 400));
    return metrics.boundingRect(QRect(0, 0, std::max(40, width - 28), 1000), Qt::TextWordWrap, kLotAutomaticNote).height()
           + 16;
}

// A radius of half the height makes the ends round. The painter's pen and font are left changed,
// so callers set their own before drawing on.
void lotPill(QPainter *p, const QRect &rect, const QColor &fill, const QColor &text, const QFont &font, const QString &label)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), rect.height() / 2.0, rect.height() / 2.0);
    p->fillPath(path, fill);
    p->setPen(text);
    p->setFont(font);
    p->drawText(rect, Qt::AlignCenter, label);
}

QString lotWeightText(double kg)
{
    return QString::number(kg, 'f', 1) + QStringLiteral(" kg");
}

} // namespace

// Works out the areas of one card. Only the left, top and width of itemRect are used, which lets
// sizeHint pass a rectangle of no height. The running height doubles as the offset of the next
// part, so the order of the additions is the order on the card.
LotCardDelegate::Geometry LotCardDelegate::geometry(const QRect &itemRect, const LotCardRow &row, bool expanded,
                                                    const QFont &font, int gap)
{
    Geometry g;
    const int width = itemRect.width();
    int height = kCollapsedHeight;
    if (expanded) {
        // The capacity block: 8 above, 62 for the box and 10 below, 80 in all. paint steps its own
        // y by the same amounts.
        height += 8 + kLotCapacityHeight + 10;
        if (row.automatic)
            height += lotNoteHeight(font, width - 2 * kLotCardPadding) + 8;
        height += kLotHeadingHeight;
        // The full height of the rows, which may exceed the box; paint scrolls when it does. A lot
        // without batches gets 28 for its one line of text.
        g.batchContentHeight = row.batches.isEmpty() ? 28 : int(row.batches.size()) * kBatchRowHeight;
        const int box = std::min(kBatchBoxMaxHeight, g.batchContentHeight);
        // Made before its own height is added, so that it starts right under the heading.
        g.batchBox = QRect(itemRect.left() + kLotCardPadding, itemRect.top() + height, width - 2 * kLotCardPadding, box);
        height += box + kLotCardPadding;
    }
    g.card = QRect(itemRect.left(), itemRect.top(), width, height);
    g.header = QRect(itemRect.left(), itemRect.top(), width, kCollapsedHeight);
    // right() of a QRect is its last pixel, left + width - 1. For a card 400 wide at 0 that is
    // 399, and the button covers 355 to 386.
    g.menuButton = QRect(g.card.right() - kLotCardPadding - 32 + 4, itemRect.top() + 12, 32, 32);
    // The gap counts for the item but not for the card or header, so the strip between two cards
    // takes no clicks.
    g.height = height + gap;
    return g;
}

// Space below each card, taken from the dynamic property "cardGap"; 12 when the property is not
// set.
int LotCardDelegate::gap() const
{
    const QVariant value = property("cardGap");
    return value.isValid() ? value.toInt() : 12;
}

// An index without a row gets no size at all. A collapsed card has a fixed height and skips
// geometry(); an expanded one depends on its batches and on how the note wraps.
QSize LotCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const LotCardRow *row = lotCardRowOf(index);
    if (!row)
        return {0, 0};
    const bool expanded = index.data(LotCardModel::ExpandedRole).toBool();
    if (!expanded)
        return {option.rect.width(), kCollapsedHeight + gap()};
    // The note's height follows from the width, so the widget's own width is preferred to the one
    // in the option.
    const int width = option.widget ? option.widget->width() : option.rect.width();
    return {width, geometry(QRect(0, 0, width, 0), *row, true, option.font, gap()).height};
}

// Moves a lot's batch box by delta and tells whether it moved. With content 300 and box 200 the
// limit is 100: from 80, a delta of 40 stops at 100 and returns true, and the next one returns
// false. Content that fits has a limit of 0.
bool LotCardDelegate::scrollBatches(const QString &lotId, int delta, int contentHeight, int boxHeight)
{
    const int limit = std::max(0, contentHeight - boxHeight);
    const int before = m_scroll.value(lotId);
    const int after = std::clamp(before + delta, 0, limit);
    if (after == before)
        return false;
    m_scroll.insert(lotId, after);
    return true;
}

// Draws the card from the top down. The view shares one painter among its items, so the state is
// saved first and restored at the end; the batch box has a second pair of its own for its clip.
void LotCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const LotCardRow *row = lotCardRowOf(index);
    if (!row)
        return;
    const bool expanded = index.data(LotCardModel::ExpandedRole).toBool();
    const Geometry g = geometry(option.rect, *row, expanded, option.font, gap());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel inwards puts the one-pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p->fillPath(card, Qt::white);
    p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    p->drawPath(card);

    const int left = g.card.left() + kLotCardPadding;
    const int right = g.menuButton.left() - 8;
    // Layers icon.
    const QRect iconBox(left, g.card.top() + 14, 36, 36);
    QPainterPath iconPath;
    iconPath.addRoundedRect(QRectF(iconBox), 10, 10);
    p->fillPath(iconPath, QColor(AppTheme::Palette::emerald50));
    AppIcon::paint(*p, QRectF(iconBox.adjusted(8, 8, -8, -8)), QStringLiteral("layers"), QColor(AppTheme::Palette::green600));

    // Title and status chip.
    const QFont titleFont = lotCardFont(option.font, 15, 700);
    const QFont chipFont = lotCardFont(option.font, 10, 700);
    const QFontMetrics chipMetrics(chipFont);
    // The chip is as wide as its text plus 16, but takes at most half the room beside the icon,
    // and that cap never falls below 60. For a card 400 wide at 0, left is 16 and right is 347, so
    // the cap is (331 - 48) / 2 = 141.
    const int chipWidth = std::min(chipMetrics.horizontalAdvance(row->chipText) + 16, std::max(60, (right - left - 48) / 2));
    const int textLeft = iconBox.right() + 12;
    const QFontMetrics titleMetrics(titleFont);
    // The title gets what the chip leaves. In the same card textLeft is 63, so a chip of 141
    // leaves 347 - 63 - 141 - 8 = 135, and a longer title is elided.
    const int titleRoom = std::max(20, right - textLeft - chipWidth - 8);
    const QString title = titleMetrics.elidedText(row->title, Qt::ElideRight, titleRoom);
    p->setFont(titleFont);
    p->setPen(QColor(AppTheme::Palette::slate900));
    const QRect titleRect(textLeft, g.card.top() + 14, titleMetrics.horizontalAdvance(title) + 2, 20);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    const QColor chipText = QColor::fromRgba(row->chipColours.foreground);
    // A status without a background colour gets its text colour at alpha 28 of 255, about 11
    // percent.
    QColor chipFill = row->chipColours.background ? QColor::fromRgba(*row->chipColours.background) : chipText;
    if (!row->chipColours.background)
        chipFill.setAlpha(28);
    // The chip follows the title's drawn width instead of standing at the right edge. Its text may
    // use all but 10 of the width, so it is cut only when the cap above applied.
    lotPill(p, QRect(titleRect.right() + 8, titleRect.top() + 1, chipWidth, 18), chipFill, chipText, chipFont,
            chipMetrics.elidedText(row->chipText, Qt::ElideRight, chipWidth - 10));

    // Detail line.
    const QFont detailFont = lotCardFont(option.font, 12, 400);
    p->setFont(detailFont);
    p->setPen(QColor(AppTheme::Palette::slate500));
    const QRect detailRect(textLeft, g.card.top() + 38, right - textLeft, 18);
    p->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(detailFont).elidedText(row->detail, Qt::ElideRight, detailRect.width()));

    // Origin badge and batch count.
    const QFont badgeFont = lotCardFont(option.font, 10, 700);
    const QString badge = row->automatic ? QStringLiteral("AUTOMATIC MATCH") : QStringLiteral("MANUALLY CREATED");
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 16;
    const QRect badgeRect(textLeft, g.card.top() + 64, badgeWidth, 20);
    lotPill(p, badgeRect, row->automatic ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::slate100),
            row->automatic ? QColor(AppTheme::Palette::green700) : QColor(AppTheme::Palette::slate600), badgeFont, badge);
    p->setFont(lotCardFont(option.font, 12, 600));
    p->setPen(QColor(AppTheme::Palette::slate700));
    p->drawText(QRect(badgeRect.right() + 10, badgeRect.top(), std::max(0, right - badgeRect.right() - 10), 20),
                Qt::AlignLeft | Qt::AlignVCenter, LotDesk::allocatedBatchesText(int(row->batches.size())));

    // Actions button.
    const bool hover = (option.state & QStyle::State_MouseOver)
                       && g.menuButton.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint());
    if (hover) {
        QPainterPath round;
        round.addEllipse(QRectF(g.menuButton));
        p->fillPath(round, QColor(AppTheme::Palette::slate100));
    }
    AppIcon::paint(*p, QRectF(g.menuButton.adjusted(6, 6, -6, -6)), QStringLiteral("more_horiz"), QColor(AppTheme::Palette::slate700));

    if (expanded) {
        // From here y repeats the steps by which geometry() reached the batch box. A height
        // changed in one place and not in the other would make the heading and the box overlap or
        // drift apart.
        int y = g.card.top() + kCollapsedHeight;
        p->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
        p->drawLine(g.card.left() + 1, y, g.card.right() - 1, y);
        y += 8;
        const int inner = g.card.width() - 2 * kLotCardPadding;
        const QRect box(left, y, inner, kLotCapacityHeight);
        QPainterPath boxPath;
        boxPath.addRoundedRect(QRectF(box), 12, 12);
        p->fillPath(boxPath, QColor(AppTheme::Palette::slate50));
        p->setFont(lotCardFont(option.font, 11, 600));
        p->setPen(QColor(AppTheme::Palette::slate500));
        p->drawText(QRect(box.left() + 12, box.top() + 8, inner - 24, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    row->capacity.label);
        p->setFont(lotCardFont(option.font, 14, 700));
        p->setPen(QColor(AppTheme::Palette::slate900));
        p->drawText(QRect(box.left() + 12, box.top() + 24, inner - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    row->capacity.value);
        // Without a ratio there is no bar. The value is used as it comes and is expected to be
        // between 0 and 1: in a card 400 wide the track is 344, so 0.25 fills 86.
        if (row->capacity.ratio) {
            const QRectF track(box.left() + 12, box.top() + 48, inner - 24, 6);
            QPainterPath trackPath;
            trackPath.addRoundedRect(track, 3, 3);
            p->fillPath(trackPath, QColor(AppTheme::Palette::slate200));
            QPainterPath fill;
            fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * *row->capacity.ratio, 6), 3, 3);
            p->fillPath(fill, QColor(AppTheme::Palette::green500));
        }
        y += kLotCapacityHeight + 10;
        if (row->automatic) {
            // Measured with the same font and width as in geometry(), so the box drawn is the
            // height that was reserved.
            const int h = lotNoteHeight(option.font, inner);
            const QRect note(left, y, inner, h);
            QPainterPath notePath;
            notePath.addRoundedRect(QRectF(note), 10, 10);
            p->fillPath(notePath, QColor(AppTheme::Palette::green50));
            p->setFont(lotCardFont(option.font, 12, 400));
            p->setPen(QColor(AppTheme::Palette::green800));
            p->drawText(note.adjusted(14, 8, -14, -8), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, kLotAutomaticNote);
            y += h + 8;
        }
        p->setFont(lotCardFont(option.font, 11, 700));
        p->setPen(QColor(AppTheme::Palette::slate500));
        p->drawText(QRect(left, y, inner, kLotHeadingHeight - 6), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("ALLOCATED INVENTORY BATCHES"));
        // The batch box.
        p->save();
        // Rows cut by the scroll offset would otherwise be painted over the heading and past the
        // end of the card.
        p->setClipRect(g.batchBox);
        if (row->batches.isEmpty()) {
            p->setFont(lotCardFont(option.font, 12, 400));
            p->setPen(QColor(AppTheme::Palette::slate400));
            p->drawText(g.batchBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No batches allocated to this lot yet."));
        } else {
            const int offset = batchScroll(row->lotId);
            const bool scrolls = g.batchContentHeight > g.batchBox.height();
            const int rowRight = g.batchBox.right() - (scrolls ? 8 : 0);
            // Only rows that touch the box are drawn. With a box three rows high, scrolled by one
            // and a half, i runs from 1 to 4; the last index is capped for lists that end sooner.
            const int first = offset / kBatchRowHeight;
            const int last = std::min(int(row->batches.size()) - 1, (offset + g.batchBox.height()) / kBatchRowHeight);
            const QFont idFont = lotCardFont(option.font, 13, 700);
            const QFont subFont = lotCardFont(option.font, 11, 400);
            for (int i = first; i <= last; ++i) {
                const BatchItem &batch = row->batches.at(i);
                const int top = g.batchBox.top() + i * kBatchRowHeight - offset;
                AppIcon::paint(*p, QRectF(g.batchBox.left(), top + 13, 22, 22), QStringLiteral("qr_code"),
                               QColor(AppTheme::Palette::slate600));
                const int textX = g.batchBox.left() + 32;
                const QString weight = lotWeightText(batch.weight);
                const QString bags = L10n::countOf(L10n::forLocale(QStringLiteral("en_KE")), batch.bags, L10n::Noun::bag);
                // The right-hand column is as wide as the wider of weight and bag count, measured
                // for each row; the batch id and its details are elided to what remains.
                const int figures = std::max(QFontMetrics(idFont).horizontalAdvance(weight),
                                             QFontMetrics(subFont).horizontalAdvance(bags));
                const int textWidth = std::max(20, rowRight - textX - figures - 10);
                p->setFont(idFont);
                p->setPen(QColor(AppTheme::Palette::slate900));
                p->drawText(QRect(textX, top + 6, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetrics(idFont).elidedText(batch.batchId, Qt::ElideRight, textWidth));
                p->drawText(QRect(rowRight - figures, top + 6, figures, 18), Qt::AlignRight | Qt::AlignVCenter, weight);
                p->setFont(subFont);
                p->setPen(QColor(AppTheme::Palette::slate500));
                // A batch known only by its allocation has no plot, commodity or grade to show.
                const auto shown = [](const QString &value) { return value.isEmpty() ? QStringLiteral("—") : value; };
                // Single missing parts become dashes: plot "North" and grade "AA" without a
                // commodity give "North • — (Grade AA)".
                const QString sub = batch.plotName.isEmpty() && batch.commodity.isEmpty() && batch.grade.isEmpty()
                                        ? QStringLiteral("—")
                                        : shown(batch.plotName) + QStringLiteral(" • ") + shown(batch.commodity)
                                              + QStringLiteral(" (Grade ") + shown(batch.grade) + QStringLiteral(")");
                p->drawText(QRect(textX, top + 26, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                            QFontMetrics(subFont).elidedText(sub, Qt::ElideRight, textWidth));
                p->drawText(QRect(rowRight - figures, top + 26, figures, 16), Qt::AlignRight | Qt::AlignVCenter, bags);
            }
            if (scrolls) {
                // The scroll bar is always shown while the batches do not fit.
                const QRectF track(g.batchBox.right() - 4, g.batchBox.top(), 4, g.batchBox.height());
                QPainterPath trackPath;
                trackPath.addRoundedRect(track, 2, 2);
                p->fillPath(trackPath, QColor(AppTheme::Palette::slate100));
                const double share = double(g.batchBox.height()) / g.batchContentHeight;
                const double thumbHeight = std::max(24.0, track.height() * share);
                // The thumb moves over the track less its own length, so it ends exactly at the
                // bottom even when held at its minimum of 24. Box 240 and content 480 give a thumb
                // of 120 and a travel of 120; an offset of 120 out of 240 puts it 60 down.
                const double travel = track.height() - thumbHeight;
                const double progress = double(offset) / std::max(1, g.batchContentHeight - g.batchBox.height());
                QPainterPath thumb;
                thumb.addRoundedRect(QRectF(track.left(), track.top() + travel * progress, 4, thumbHeight), 2, 2);
                p->fillPath(thumb, QColor(AppTheme::Palette::slate400));
            }
        }
        p->restore();
    }
    p->restore();
}

// Acts when the left button is released. Clicks below the header of an expanded card return false
// and so are not taken here.
bool LotCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const LotCardRow *row = lotCardRowOf(index);
    if (!row)
        return false;
    const Geometry g = geometry(option.rect, *row, index.data(LotCardModel::ExpandedRole).toBool(), option.font, gap());
    const QPoint pos = mouse->position().toPoint();
    // Tested before the header, which the button overlaps; the other way round, a click on the
    // button would toggle the card.
    if (g.menuButton.contains(pos)) {
        Q_EMIT menuRequested(index, mouse->globalPosition().toPoint());
        return true;
    }
    if (g.header.contains(pos)) {
        Q_EMIT toggleRequested(index);
        return true;
    }
    return false;
}

// Handles tooltip requests for the menu button and leaves other help events to the base class.
bool LotCardDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const LotCardRow *row = lotCardRowOf(index);
    if (!row)
        return false;
    const Geometry g = geometry(option.rect, *row, index.data(LotCardModel::ExpandedRole).toBool(), option.font, gap());
    if (g.menuButton.contains(event->pos())) {
        // The rectangle makes Qt hide the tip as soon as the cursor leaves the button.
        QToolTip::showText(event->globalPos(), QStringLiteral("Lot actions"), view, g.menuButton);
        return true;
    }
    // Elsewhere on the card a tip still showing is taken down, and the event counts as handled, so
    // the base class is not asked for one.
    QToolTip::hideText();
    return true;
}
