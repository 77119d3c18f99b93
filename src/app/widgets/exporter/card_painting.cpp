/*
 * Measures and paints the parts that cards share: wrapped text, rounded boxes, the top of a card
 * and the action pill. Layout and painting are separate steps: layOutCardTop() computes rectangles
 * that paintCardTop() later fills. Both sides have to use the same fonts and paddings, or texts no
 * longer fit the space measured for them.
 */
#include "widgets/exporter/card_painting.h"

#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/shell/shell_icon.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Breaks the text into lines of the given width and returns their total height. Measuring and
// painting both use it, so they break lines at the same places. A word wider than the line is
// split, and a width below 1 counts as 1.
qreal cardPaintingLayOut(QTextLayout &layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

} // namespace

namespace CardPainting {

QFont font(int pixelSize, bool bold)
{
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont pillFont()
{
    QFont f = AppTheme::font(AppTheme::labelLarge());
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

int wrappedHeight(const QFont &font, int width, const QString &text)
{
    QTextLayout layout(text, font);
    // Rounded up, so that a fraction of a pixel in the last line is not lost.
    return int(std::ceil(cardPaintingLayOut(layout, width)));
}

void paintWrapped(QPainter *painter, const QRect &rect, const QFont &font, const QColor &colour, const QString &text)
{
    QTextLayout layout(text, font);
    cardPaintingLayOut(layout, rect.width());
    painter->setPen(colour);
    layout.draw(painter, rect.topLeft());
}

int textWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

// Tells how narrow a column can get before a word has to be split. Just spaces separate words, so
// a hyphenated name counts as one; an empty text gives 0.
int widestWordWidth(const QFont &font, const QString &text)
{
    int widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, textWidth(font, word));
    return widest;
}

// Places tile, buyer, number and badge. The badge stands at the right unless the buyer's widest
// word would not fit beside it; then it moves under the number and the names get the full width.
HeadRow headRow(const QRect &inner, int tileSize, const QString &buyer, const QString &badgeLabel)
{
    constexpr int kGap = 12;
    constexpr int kBadgeHeight = 22;
    HeadRow row;
    const QFont buyerFont = font(16, true);
    // Padding 8, icon 12, gap 4, text and padding 10: a label 50 px wide gives 84. paintCardTop()
    // relies on the same offsets.
    const int badgeWidth = 8 + 12 + 4 + textWidth(font(11, true), badgeLabel) + 10;
    row.tile = QRect(inner.left(), inner.top(), tileSize, tileSize);
    const int namesLeft = row.tile.right() + 1 + kGap;
    // QRect::right() is the last pixel inside, hence the + 1 terms. With an inner width of 300
    // from x 0, a 40 px tile and an 84 px badge, the names start at 52 and have 300 - 84 - 12 - 52
    // = 152 px. With the badge below they have 248.
    const int besideBadge = qMax(40, inner.right() + 1 - badgeWidth - kGap - namesLeft);
    const bool badgeBelow = widestWordWidth(buyerFont, buyer) > besideBadge;
    const int namesWidth = badgeBelow ? qMax(40, inner.right() + 1 - namesLeft) : besideBadge;
    row.buyer = QRect(namesLeft, inner.top(), namesWidth, wrappedHeight(buyerFont, namesWidth, buyer));
    const int numberHeight = QFontMetrics(font(12, false)).height();
    row.number = QRect(namesLeft, row.buyer.bottom() + 1 + 2, namesWidth, numberHeight);
    int namesBottom = row.number.bottom() + 1;
    if (badgeBelow) {
        row.badge = QRect(namesLeft, namesBottom + 6, badgeWidth, kBadgeHeight);
        namesBottom = row.badge.bottom() + 1;
    } else {
        row.badge = QRect(inner.right() - badgeWidth + 1, inner.top(), badgeWidth, kBadgeHeight);
    }
    // The tallest of tile, names and badge decides, so the next row clears all three.
    row.height = std::max({tileSize, namesBottom - inner.top(), kBadgeHeight});
    return row;
}

// An invalid border colour leaves out the outline. drawPath() also fills with the painter's
// current brush, so a caller that wants a border should have no brush set.
void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
                 qreal borderWidth)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter->fillPath(path, fill);
    if (border.isValid()) {
        painter->setPen(QPen(border, borderWidth));
        painter->drawPath(path);
    }
}

QColor atOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

// Fills in the rectangles and returns the y at which the next part of the card starts, gap
// included. That is a position in the card's coordinates, not a height.
int layOutCardTop(CardTop &top, const QRect &card, int pad, int gap, int tileSize, const QString &buyer,
                  const QString &badgeLabel, const QString &grade)
{
    top.card = card;
    const QRect inner = card.adjusted(pad, pad, -pad, -pad);
    int y = inner.top();

    // Top row: tile, buyer over number, badge at the right (or under the names when a word
    // of the buyer would not fit beside it).
    const HeadRow head = headRow(inner, tileSize, buyer, badgeLabel);
    top.tile = head.tile;
    top.buyer = head.buyer;
    top.number = head.number;
    top.badge = head.badge;
    y += head.height + gap;

    // Grade pill and quantity.
    const QFont gradeFont = pillFont();
    const int gradeWidth = textWidth(gradeFont, grade) + 18;
    const int gradeHeight = QFontMetrics(gradeFont).height() + 4;
    const int quantityRow = qMax(gradeHeight, QFontMetrics(font(16, true)).height());
    // The pill is centred in a row as high as the taller of pill and quantity text.
    top.grade = QRect(inner.left(), y + (quantityRow - gradeHeight) / 2, gradeWidth, gradeHeight);
    // The quantity takes what is left of the row, never less than 0. With the inner right at 299,
    // the pill's right at 79 and a gap of 8, it starts at 88 and is 212 px wide, ending at 299.
    top.quantity = QRect(top.grade.right() + 1 + gap, y, qMax(0, inner.right() - top.grade.right() - gap), quantityRow);
    return y + quantityRow + gap;
}

void paintCardTop(QPainter *painter, const CardTop &top, const CardTopLook &look)
{
    const QColor ink = QColor::fromRgba(AppTheme::Palette::slate900);
    const QColor green = QColor::fromRgba(AppTheme::Palette::green700);
    fillRounded(painter, top.tile, 10, look.tileFill);
    ShellIcon::paint(*painter, QRectF(top.tile.center().x() - 9.5, top.tile.center().y() - 9.5, 20, 20), look.tileIcon,
                     look.tileIconColour);

    paintWrapped(painter, top.buyer, font(16, true), ink, look.buyer);
    const QFont numberFont = font(12, false);
    painter->setFont(numberFont);
    painter->setPen(QColor::fromRgba(AppTheme::Palette::slate500));
    // The number has one line in the layout, so it is cut with an ellipsis, while the buyer wraps
    // into the height measured for it.
    painter->drawText(top.number, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(numberFont).elidedText(look.number, Qt::ElideRight, top.number.width()));

    // The half-pixel inset keeps a 1 px outline inside the badge and on whole pixels.
    fillRounded(painter, QRectF(top.badge).adjusted(0.5, 0.5, -0.5, -0.5), 11, atOpacity(look.badgeColour, 0.12),
                atOpacity(look.badgeColour, 0.35));
    ShellIcon::paint(*painter, QRectF(top.badge.left() + 8, top.badge.center().y() - 5.5, 12, 12), look.badgeIcon,
                     look.badgeColour);
    painter->setFont(font(11, true));
    painter->setPen(look.badgeColour);
    // The text starts after padding, icon and gap: 8 + 12 + 4 = 24.
    painter->drawText(top.badge.adjusted(24, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, look.badgeLabel);

    fillRounded(painter, top.grade, 10, QColor::fromRgba(AppTheme::Palette::green100));
    painter->setFont(pillFont());
    painter->setPen(green);
    painter->drawText(top.grade, Qt::AlignCenter, look.grade);
    const QFont quantityFont = font(16, true);
    painter->setFont(quantityFont);
    painter->setPen(ink);
    painter->drawText(top.quantity, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(quantityFont).elidedText(look.quantity, Qt::ElideRight, top.quantity.width()));
}

// Padding 10, text, gap 4, arrow 14 and padding 8: a label 60 px wide gives a pill of 96.
QSize actionPillSize(const QString &label)
{
    const QFont actionFont = font(12, true);
    return QSize(10 + textWidth(actionFont, label) + 4 + 14 + 8, qMax(QFontMetrics(actionFont).height(), 14) + 8);
}

void paintActionPill(QPainter *painter, const QRect &pill, const QColor &fill, const QColor &ink, const QString &label)
{
    fillRounded(painter, pill, 12, fill);
    painter->setFont(font(12, true));
    painter->setPen(ink);
    // The 26 px kept free at the right are gap, arrow and padding (4 + 14 + 8). In a pill 96 px
    // wide from x 0, the text spans 10 to 70 and the arrow starts at 74.
    painter->drawText(pill.adjusted(10, 0, -26, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    ShellIcon::paint(*painter, QRectF(pill.right() - 8 - 14 + 1, pill.center().y() - 6.5, 14, 14),
                     QStringLiteral("arrow_forward"), ink);
}

} // namespace CardPainting
