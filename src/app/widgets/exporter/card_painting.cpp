#include "widgets/exporter/card_painting.h"

#include "theme/app_theme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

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
