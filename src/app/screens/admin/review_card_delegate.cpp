/*
 * Draws one review card per list item and turns mouse releases on it into signals for a button or
 * for the card. No geometry is stored: cardHeight and buttonRects work it out from the card's
 * contents and the item's width, and sizing, painting and hit testing rely on them, so what is
 * drawn and what reacts to a click stay in step. The card and its busy mark are read from the
 * model by role when needed. A spacing or font changed in paint needs the same change in
 * cardHeight.
 */
#include "screens/admin/review_card_delegate.h"

#include "screens/admin/review_card_model.h"
#include "services/admin/review_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/item_row_metrics.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>

namespace {

constexpr int kReviewCardPadding = 14;
constexpr int kReviewIconTile = 40;
constexpr int kReviewButtonHeight = 34;
constexpr int kReviewChipHeight = 22;

} // namespace

ReviewCardDelegate::ReviewCardDelegate(QObject *parent)
    : CardClickDelegate(parent)
    , m_title(ItemRowMetrics::font(15, QFont::Bold))
    , m_line(ItemRowMetrics::font(13, QFont::Normal))
    , m_chip(ItemRowMetrics::font(11, QFont::DemiBold))
    , m_button(ItemRowMetrics::font(13, QFont::DemiBold))
{
}

int ReviewCardDelegate::buttonsWidth(const ReviewCard &card) const
{
    const QFontMetrics fm(m_button);
    int total = 0;
    for (const QString &caption : card.buttons)
        total += fm.horizontalAdvance(caption) + 28 + 8;
    return total > 0 ? total - 8 : 0;
}

// Adds up the steps paint takes downwards: padding, title, each line with 3 pixels above it, then
// one row for badge and chips. Texts are elided rather than wrapped, so the width matters only
// through buttonsBelow, which adds 44 pixels for buttons under the texts. A step changed here but
// not in paint makes the content overrun the frame or leaves a hole.
int ReviewCardDelegate::cardHeight(const ReviewCard &card, int width) const
{
    int h = kReviewCardPadding + QFontMetrics(m_title).height();
    h += int(card.lines.size()) * (QFontMetrics(m_line).height() + 3);
    if (!card.badge.isEmpty() || !card.chips.isEmpty())
        h += 8 + kReviewChipHeight;
    h += kReviewCardPadding;
    if (!card.buttons.isEmpty() && buttonsBelow(width))
        h += kReviewButtonHeight + 10;
    // A short card must still hold the icon tile, or the buttons beside the texts. With an icon, a
    // title 20 pixels high and nothing else, the sum is 14 + 20 + 14 = 48, and the minimum of 28 +
    // 40 = 68 wins.
    const int minimum = 2 * kReviewCardPadding + qMax(card.icon.isEmpty() ? 0 : kReviewIconTile, card.buttons.isEmpty() ? 0 : kReviewButtonHeight);
    return qMax(h, minimum);
}

QSize ReviewCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = ItemRowMetrics::rowWidth(option);
    const ReviewCard card = index.data(ReviewCardModel::CardRole).value<ReviewCard>();
    // The gap belongs to the item but not to the card: paint and leftReleased use cardHeight
    // alone, so these last 10 pixels stay blank and report no click.
    return {width, cardHeight(card, width) + gap};
}

QList<QRect> ReviewCardDelegate::buttonRects(const QRect &itemRect, const ReviewCard &card) const
{
    QList<QRect> rects;
    if (card.buttons.isEmpty())
        return rects;
    const QFontMetrics fm(m_button);
    const int cardH = cardHeight(card, itemRect.width());
    const int y = buttonsBelow(itemRect.width()) ? itemRect.top() + cardH - kReviewCardPadding - kReviewButtonHeight
                                                 : itemRect.top() + (cardH - kReviewButtonHeight) / 2;
    int x = itemRect.left() + itemRect.width() - kReviewCardPadding;
    // Goes from the last caption to the first because the row is anchored at the right edge;
    // prepending restores caption order, so an index into the result is also an index into
    // card.buttons. In an item 600 wide at left 0, captions 40 and 50 wide give buttons of 68 and
    // 78: the last starts at 586 - 78 = 508, the first at 508 - 8 - 68 = 432.
    for (qsizetype i = card.buttons.size() - 1; i >= 0; --i) {
        const int w = fm.horizontalAdvance(card.buttons.at(i)) + 28;
        x -= w;
        rects.prepend(QRect(x, y, w, kReviewButtonHeight));
        x -= 8;
    }
    return rects;
}

void ReviewCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ReviewCard card = index.data(ReviewCardModel::CardRole).value<ReviewCard>();
    const bool busy = index.data(ReviewCardModel::BusyRole).toBool();
    const QRect item = option.rect;
    const int cardH = cardHeight(card, item.width());
    const QRect frame(item.left(), item.top(), item.width(), cardH);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(AppTheme::Palette::slate200), 1));
    painter->setBrush((option.state & QStyle::State_MouseOver) ? QColor(AppTheme::Palette::slate25) : QColor(Qt::white));
    // The half pixel inset puts the 1 pixel outline on whole pixels, so antialiasing neither blurs
    // it nor pushes it outside the frame.
    painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    int left = frame.left() + kReviewCardPadding;
    if (!card.icon.isEmpty()) {
        const QRect tile(left, frame.top() + kReviewCardPadding, kReviewIconTile, kReviewIconTile);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(AppTheme::Palette::green50));
        painter->drawRoundedRect(tile, 10, 10);
        AppIcon::paint(*painter, QRectF(tile.center().x() - 10, tile.center().y() - 10, 20, 20), card.icon,
                       QColor(AppTheme::Palette::green700));
        left += kReviewIconTile + 12;
    }
    const QList<QRect> buttons = buttonRects(item, card);
    int right = frame.right() - kReviewCardPadding;
    // Buttons beside the texts take their width from the text column, which then ends 12 pixels
    // before the first button; with buttons below, the texts keep the full width.
    if (!buttons.isEmpty() && !buttonsBelow(item.width()))
        right = buttons.first().left() - 12;
    const int textWidth = qMax(20, right - left);

    int y = frame.top() + kReviewCardPadding;
    painter->setFont(m_title);
    painter->setPen(QColor(AppTheme::Palette::slate900));
    const QFontMetrics titleMetrics(m_title);
    painter->drawText(QRect(left, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(card.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height();
    painter->setFont(m_line);
    painter->setPen(QColor(AppTheme::Palette::slate500));
    const QFontMetrics lineMetrics(m_line);
    for (const QString &line : card.lines) {
        y += 3;
        painter->drawText(QRect(left, y, textWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          lineMetrics.elidedText(line, Qt::ElideRight, textWidth));
        y += lineMetrics.height();
    }
    if (!card.badge.isEmpty() || !card.chips.isEmpty()) {
        y += 8;
        int x = left;
        painter->setFont(m_chip);
        const QFontMetrics chipMetrics = painter->fontMetrics(); // the metrics of the font as the painter draws it
        auto pill = [&](const QString &text, const QColor &fill, const QColor &ink) {
            // A pill is cut to the room left in the text column. Once 16 pixels or fewer remain it
            // is dropped and x stays put, so the chips after it are dropped too. With the column
            // ending at 354 and x at 300, a text 60 wide gets a pill of 54 instead of 78.
            const int w = qMin(chipMetrics.horizontalAdvance(text) + 18, qMax(0, left + textWidth - x));
            if (w <= 16)
                return;
            const QRect r(x, y, w, kReviewChipHeight);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(r, 11, 11);
            painter->setPen(ink);
            // Two pixels of slack: the advance is rounded, and eliding at exactly that width
            // cuts a text that fits.
            painter->drawText(r.adjusted(7, 0, -7, 0), Qt::AlignCenter, chipMetrics.elidedText(text, Qt::ElideRight, w - 14));
            x += w + 6;
        };
        if (!card.badge.isEmpty()) {
            const ReviewRules::BadgeColors colors = ReviewRules::workspaceStatusColors(card.badge);
            pill(card.badge.toUpper(), QColor::fromRgba(colors.background), QColor::fromRgba(colors.text));
        }
        for (int i = 0; i < card.chips.size(); ++i) {
            const bool green = i < card.greenChips;
            pill(card.chips.at(i), green ? QColor(AppTheme::Palette::green100) : QColor(AppTheme::Palette::slate100),
                 green ? QColor(AppTheme::Palette::green800) : QColor(AppTheme::Palette::slate600));
        }
    }
    painter->setFont(m_button);
    for (int i = 0; i < buttons.size(); ++i) {
        const QString &caption = card.buttons.at(i);
        // The last caption is the main one, and main wins over red: a last caption listed in
        // redButtons is still drawn green. Busy overrides both and leaves only the fill to tell
        // the main button apart.
        const bool main = i == buttons.size() - 1;
        const bool red = card.redButtons.contains(caption);
        QColor fill = main ? QColor(AppTheme::Palette::green700) : QColor(Qt::white);
        QColor ink = main ? QColor(Qt::white) : (red ? QColor(AppTheme::Palette::red600) : QColor(AppTheme::Palette::slate700));
        QColor border = main ? fill : (red ? QColor(AppTheme::Palette::red200) : QColor(AppTheme::Palette::slate300));
        if (busy) {
            fill = main ? QColor(AppTheme::Palette::slate300) : QColor(AppTheme::Palette::slate50);
            ink = QColor(AppTheme::Palette::slate400);
            border = QColor(AppTheme::Palette::slate200);
        }
        painter->setPen(QPen(border, 1));
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(buttons.at(i)).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter->setPen(ink);
        painter->drawText(buttons.at(i), Qt::AlignCenter, caption);
    }
    painter->restore();
}

// Tests the buttons before the card, since they lie inside it; a release on a busy button ends
// here and does not fall through to cardClicked. Every path returns true, also for the blank gap
// under the card.
bool ReviewCardDelegate::leftReleased(const QMouseEvent &mouse, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    const ReviewCard card = index.data(ReviewCardModel::CardRole).value<ReviewCard>();
    const QPoint at = mouse.position().toPoint();
    const QList<QRect> buttons = buttonRects(option.rect, card);
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).contains(at)) {
            // A row whose call runs takes no second press.
            if (!index.data(ReviewCardModel::BusyRole).toBool())
                Q_EMIT buttonClicked(index, i);
            return true;
        }
    }
    if (QRect(option.rect.left(), option.rect.top(), option.rect.width(), cardHeight(card, option.rect.width())).contains(at))
        Q_EMIT cardClicked(index);
    return true;
}
