/*
 * Draws a symbol into a transparent pixmap with twice the pixels of its nominal size, which keeps
 * it sharp on high-density screens.
 */
#include "widgets/line_icons.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

namespace LineIcons {

QIcon search(int size, const QColor &colour)
{
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A tenth of the size, but at least 1.6: 24 gives 2.4 and 12 gives 1.6.
    const qreal pen = qMax<qreal>(1.6, size / 10.0);
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    const qreal lens = size * 0.58;
    const QRectF circle(size * 0.14, size * 0.14, lens, lens);
    p.drawEllipse(circle);
    const QPointF from = circle.center() + QPointF(lens * 0.36, lens * 0.36);
    p.drawLine(from, QPointF(size * 0.86, size * 0.86));
    return QIcon(pixmap);
}

} // namespace LineIcons
