/*
 * Paints small line icons and a turning busy arc into pixmaps, and swaps the two on a button while
 * work runs. Each drawing starts from a transparent canvas sized for the screen's pixel ratio, on
 * which the strokes are placed as fractions of the icon size. ButtonBusyIndicator drives the arc
 * with an endless animation and puts the idle icon back when the work ends.
 */
#include "screens/aggregator/receipt_printer_icons.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

namespace {

// Draws one symbol into a square of side s with its origin at the top left. Coordinates are
// fractions of s, so a shape keeps its proportions at any size. The switch has no default: a Kind
// added without a case draws nothing.
void receiptIconDraw(QPainter &p, ReceiptPrinterIcon::Kind kind, qreal s, const QColor &c)
{
    using K = ReceiptPrinterIcon::Kind;
    // The floor keeps strokes visible on tiny icons: at s = 12 the product is 1.08 and 1.4 is
    // used, at s = 22 it is 1.98.
    QPen pen(c, qMax<qreal>(1.4, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case K::printer: {
        // Paper in, body, paper out.
        p.drawRect(QRectF(s * 0.28, s * 0.12, s * 0.44, s * 0.22));
        p.drawRoundedRect(QRectF(s * 0.12, s * 0.34, s * 0.76, s * 0.34), s * 0.06, s * 0.06);
        // White fill makes the outgoing sheet cover the lower edge of the body, so it must be
        // drawn after the body.
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * 0.28, s * 0.56, s * 0.44, s * 0.30));
        p.setBrush(c);
        p.drawEllipse(QPointF(s * 0.74, s * 0.45), s * 0.03, s * 0.03);
        break;
    }
    case K::bluetooth: {
        // One continuous path and not separate lines, so the corners get the pen's round joins.
        QPainterPath rune;
        rune.moveTo(s * 0.30, s * 0.32);
        rune.lineTo(s * 0.68, s * 0.66);
        rune.lineTo(s * 0.50, s * 0.84);
        rune.lineTo(s * 0.50, s * 0.16);
        rune.lineTo(s * 0.68, s * 0.34);
        rune.lineTo(s * 0.30, s * 0.68);
        p.drawPath(rune);
        break;
    }
    case K::tune: {
        for (int i = 0; i < 3; ++i) {
            const qreal y = s * (0.25 + 0.25 * i);
            p.drawLine(QPointF(s * 0.14, y), QPointF(s * 0.86, y));
            const qreal knob = s * (i == 1 ? 0.34 : (i == 0 ? 0.64 : 0.52));
            // The filled knob hides the piece of line beneath it, which is why the line is drawn
            // first.
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(knob, y), s * 0.08, s * 0.08);
            p.setBrush(Qt::NoBrush);
        }
        break;
    }
    case K::lan: {
        p.drawRect(QRectF(s * 0.38, s * 0.12, s * 0.24, s * 0.20));
        p.drawLine(QPointF(s * 0.50, s * 0.32), QPointF(s * 0.50, s * 0.50));
        p.drawLine(QPointF(s * 0.22, s * 0.50), QPointF(s * 0.78, s * 0.50));
        p.drawLine(QPointF(s * 0.22, s * 0.50), QPointF(s * 0.22, s * 0.66));
        p.drawLine(QPointF(s * 0.78, s * 0.50), QPointF(s * 0.78, s * 0.66));
        p.drawRect(QRectF(s * 0.10, s * 0.66, s * 0.24, s * 0.20));
        p.drawRect(QRectF(s * 0.66, s * 0.66, s * 0.24, s * 0.20));
        break;
    }
    case K::check:
    case K::verified: {
        p.setBrush(c);
        // Without an outline the disc keeps its exact diameter of 0.84 s; the white pen set next
        // is for the tick alone.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        QPen white(Qt::white, qMax<qreal>(1.6, s * 0.10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(white);
        QPainterPath tick;
        tick.moveTo(s * 0.30, s * 0.52);
        tick.lineTo(s * 0.44, s * 0.66);
        tick.lineTo(s * 0.70, s * 0.38);
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case K::radio:
        p.drawEllipse(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72));
        break;
    case K::error: {
        p.drawEllipse(QRectF(s * 0.10, s * 0.10, s * 0.80, s * 0.80));
        p.drawLine(QPointF(s * 0.50, s * 0.28), QPointF(s * 0.50, s * 0.56));
        p.setBrush(c);
        p.drawEllipse(QPointF(s * 0.50, s * 0.70), s * 0.04, s * 0.04);
        break;
    }
    case K::back: {
        p.drawLine(QPointF(s * 0.20, s * 0.50), QPointF(s * 0.80, s * 0.50));
        p.drawLine(QPointF(s * 0.20, s * 0.50), QPointF(s * 0.44, s * 0.26));
        p.drawLine(QPointF(s * 0.20, s * 0.50), QPointF(s * 0.44, s * 0.74));
        break;
    }
    case K::search: {
        p.drawEllipse(QRectF(s * 0.16, s * 0.16, s * 0.46, s * 0.46));
        p.drawLine(QPointF(s * 0.56, s * 0.56), QPointF(s * 0.84, s * 0.84));
        break;
    }
    }
}

QPixmap receiptIconCanvas(int size)
{
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The pixmap holds device pixels, for example 27 by 27 for size 18 at ratio 1.5. Setting the
    // same ratio on it lets the painter go on working in logical units from 0 to 18.
    QPixmap out(QSize(size, size) * ratio);
    out.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined content, so it has to be cleared before anything is painted on
    // it.
    out.fill(Qt::transparent);
    return out;
}

} // namespace

namespace ReceiptPrinterIcon {

QPixmap pixmap(Kind kind, int size, const QColor &colour)
{
    QPixmap out = receiptIconCanvas(size);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    receiptIconDraw(painter, kind, size, colour);
    return out;
}

QIcon icon(Kind kind, int size, const QColor &colour)
{
    return QIcon(pixmap(kind, size, colour));
}

QPixmap busyFrame(int size, const QColor &colour, qreal angle)
{
    QPixmap out = receiptIconCanvas(size);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, qMax(2, size / 8), Qt::SolidLine, Qt::RoundCap));
    const QRectF box(size * 0.15, size * 0.15, size * 0.7, size * 0.7);
    // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock. The minus sign
    // makes growing angles turn clockwise: 90 gives a start of -1440, six o'clock. The arc spans
    // three quarters of the circle.
    painter.drawArc(box, int(-angle * 16), 270 * 16);
    return out;
}

} // namespace ReceiptPrinterIcon

ButtonBusyIndicator::ButtonBusyIndicator(QAbstractButton *button, QIcon idleIcon, QColor colour)
    : QObject(button)
    , m_button(button)
    , m_idleIcon(std::move(idleIcon))
    , m_colour(colour)
    , m_turn(new QVariantAnimation(this))
{
    // Doubles, so that the animation interpolates fractional angles. One turn takes 900 ms and
    // repeats until stop().
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        // Read for each frame, so the arc follows the button's current icon size.
        const int size = m_button->iconSize().height();
        m_button->setIcon(QIcon(ReceiptPrinterIcon::busyFrame(size, m_colour, angle.toReal())));
    });
    // Uses the member, as the idleIcon parameter has already been moved from.
    m_button->setIcon(m_idleIcon);
}

void ButtonBusyIndicator::setBusy(bool busy)
{
    // Repeated calls with the same state do nothing, so a caller may pass its flag on every redraw
    // without throwing the arc back to its start.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        m_button->setIcon(QIcon(ReceiptPrinterIcon::busyFrame(m_button->iconSize().height(), m_colour, 0)));
        m_turn->start();
    } else {
        // Stop first, then restore: a frame arriving after the idle icon was set would replace it.
        m_turn->stop();
        m_button->setIcon(m_idleIcon);
    }
}
