#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;
class QRectF;

// The drawing steps the painted exporter cards share, so a card's measured height and what
// it paints come from the same text layout.
namespace CardPainting {

// The body font at a pixel size.
QFont font(int pixelSize, bool bold);
// The bold label font of the small grade pills.
QFont pillFont();
// The height of text wrapped at word boundaries, or anywhere inside a word longer than
// the width.
int wrappedHeight(const QFont &font, int width, const QString &text);
// Paints text wrapped as wrappedHeight measures it, from the rectangle's top left.
void paintWrapped(QPainter *painter, const QRect &rect, const QFont &font, const QColor &colour, const QString &text);
int textWidth(const QFont &font, const QString &text);
// A rounded rectangle filled, with a border when `border` is valid.
void fillRounded(QPainter *painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border = QColor(),
                 qreal borderWidth = 1);
QColor atOpacity(QColor colour, double opacity);

} // namespace CardPainting
