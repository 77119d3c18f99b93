#include "widgets/exporter/card_painting.h"

#include "theme/app_theme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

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

int widestWordWidth(const QFont &font, const QString &text)
{
    int widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = qMax(widest, textWidth(font, word));
    return widest;
}

HeadRow headRow(const QRect &inner, int tileSize, const QString &buyer, const QString &badgeLabel)
{
    constexpr int kGap = 12;
    constexpr int kBadgeHeight = 22;
    HeadRow row;
    const QFont buyerFont = font(16, true);
    const int badgeWidth = 8 + 12 + 4 + textWidth(font(11, true), badgeLabel) + 10;
    row.tile = QRect(inner.left(), inner.top(), tileSize, tileSize);
    const int namesLeft = row.tile.right() + 1 + kGap;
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
    row.height = std::max({tileSize, namesBottom - inner.top(), kBadgeHeight});
    return row;
}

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

} // namespace CardPainting
