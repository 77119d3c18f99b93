#include "screens/aggregator/truck_dispatch/waybill_ticket_geometry.h"
#include "theme/palette.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

QPainterPath TicketClipper::getClip(const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal y = kNotchAt * h;
    const qreal r = kNotchRadius;
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, y - r);
    // Each side is cut by a semicircle turning into the card: negative sweeps run
    // clockwise, so the left arc passes through (r, y) and the right one through (w - r, y).
    path.arcTo(QRectF(-r, y - r, 2 * r, 2 * r), 90, -180);
    path.lineTo(0, h);
    path.lineTo(w, h);
    path.lineTo(w, y + r);
    path.arcTo(QRectF(w - r, y - r, 2 * r, 2 * r), 270, -180);
    path.lineTo(w, 0);
    path.closeSubpath();
    return path;
}

QList<qreal> DashedLinePainter::dashStarts(qreal width)
{
    QList<qreal> starts;
    for (qreal x = 0; x < width; x += kDash + kGap)
        starts.append(x);
    return starts;
}

void DashedLinePainter::paint(QPainter &painter, const QSizeF &size)
{
    QPen pen{QColor(AppTheme::Palette::slate200)};
    pen.setWidthF(kStroke);
    pen.setCapStyle(Qt::FlatCap);
    // A pen's dash pattern counts in stroke widths.
    pen.setDashPattern({kDash / kStroke, kGap / kStroke});
    const QList<qreal> starts = dashStarts(size.width());
    if (starts.isEmpty())
        return;
    painter.save();
    painter.setPen(pen);
    painter.drawLine(QPointF(0, 0), QPointF(starts.last() + kDash, 0));
    painter.restore();
}
