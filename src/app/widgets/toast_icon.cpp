/*
 * Draws small glyphs with painter calls instead of image files. paintEvent() fills the circle and
 * centres a box in it; paintGlyph() maps a 24 x 24 grid onto that box, sets the pen and draws the
 * chosen glyph in grid units. slash(), crosshair() and dot() take colour and scale from the
 * painter as they find it, so they rely on that set-up being done first. glyphForErrorIcon() picks
 * the glyph for an error.
 */
#include "widgets/toast_icon.h"

#include "widgets/auth/auth_glyph.h"

#include "l10n/user_facing_error.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

ToastGlyph glyphForErrorIcon(ErrorIcon icon)
{
    // There is no default label, so a compiler can warn about an enumerator without a case; a
    // value that matches none ends at errorOutline.
    switch (icon) {
    case ErrorIcon::wifiOff: return ToastGlyph::wifiOff;
    case ErrorIcon::gpsOff: return ToastGlyph::gpsOff;
    case ErrorIcon::lockOutline: return ToastGlyph::lockOutline;
    case ErrorIcon::locationDisabled: return ToastGlyph::locationDisabled;
    case ErrorIcon::locationOff: return ToastGlyph::locationOff;
    case ErrorIcon::securityShield: return ToastGlyph::securityShield;
    case ErrorIcon::qrCodeScanner: return ToastGlyph::qrCodeScanner;
    case ErrorIcon::cloudOff: return ToastGlyph::cloudOff;
    case ErrorIcon::errorOutline: break;
    }
    return ToastGlyph::errorOutline;
}

ToastIcon::ToastIcon(ToastGlyph glyph, QColor colour, QColor circleColour, int glyphSize, int circleSize,
                     QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_colour(colour)
    , m_circleColour(circleColour)
    , m_glyphSize(glyphSize)
{
    setFixedSize(circleSize, circleSize);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ToastIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_circleColour);
    p.drawEllipse(rect());
    // Dividing by 2.0 keeps half pixels: a glyph of 24 in a circle of 41 starts at 8.5, one in a
    // circle of 40 at 8.
    const QRectF box((width() - m_glyphSize) / 2.0, (height() - m_glyphSize) / 2.0, m_glyphSize, m_glyphSize);
    paintGlyph(p, box, m_glyph, m_colour);
}

namespace {

// Glyphs are drawn on a 24 x 24 grid, like the Material icons.
void slash(QPainter &p)
{
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void crosshair(QPainter &p, bool centreDot)
{
    // The ring has radius 7, so its edge lies at 5 and 19, where the four ticks meet it.
    p.drawEllipse(QPointF(12, 12), 7, 7);
    p.drawLine(QPointF(12, 1.5), QPointF(12, 5));
    p.drawLine(QPointF(12, 19), QPointF(12, 22.5));
    p.drawLine(QPointF(1.5, 12), QPointF(5, 12));
    p.drawLine(QPointF(19, 12), QPointF(22.5, 12));
    if (centreDot) {
        p.save();
        // The pen stays on, so its stroke adds to the dot's radius; restore() gives later shapes
        // their empty brush back.
        p.setBrush(p.pen().color());
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
        p.restore();
    }
}

void dot(QPainter &p, QPointF at)
{
    // The colour is read first, because setting Qt::NoPen replaces the pen and its colour with it.
    const QColor colour = p.pen().color();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(at, 1.4, 1.4);
    p.restore();
}

} // namespace

void ToastIcon::paintGlyph(QPainter &painter, const QRectF &box, ToastGlyph glyph, const QColor &colour)
{
    QPainter &p = painter;
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // The width is in grid units and grows with the scale: in a box of 48 px the stroke is 4 px
    // wide.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (glyph) {
    case ToastGlyph::checkCircle:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.5, 15.5), QPointF(16.5, 9)}));
        break;
    case ToastGlyph::errorOutline:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        dot(p, QPointF(12, 16.5));
        break;
    case ToastGlyph::warningTriangle:
        p.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(22, 20.5), QPointF(2, 20.5)}));
        p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        dot(p, QPointF(12, 17.3));
        break;
    case ToastGlyph::infoOutline:
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        dot(p, QPointF(12, 7.5));
        break;
    case ToastGlyph::wifiOff:
        // drawArc() counts in sixteenths of a degree: from 40 degrees over 100 to 140, even about
        // the top. Both arcs share the centre (12, 15).
        p.drawArc(QRectF(2, 5, 20, 20), 40 * 16, 100 * 16);
        p.drawArc(QRectF(5.5, 8.5, 13, 13), 40 * 16, 100 * 16);
        dot(p, QPointF(12, 18));
        slash(p);
        break;
    case ToastGlyph::gpsOff:
        crosshair(p, true);
        slash(p);
        break;
    case ToastGlyph::locationDisabled:
        crosshair(p, false);
        slash(p);
        break;
    case ToastGlyph::locationOff: {
        QPainterPath pin;
        pin.moveTo(12, 21.5);
        pin.cubicTo(7, 15.5, 5, 12, 5, 9);
        // QPainterPath counts in degrees, not sixteenths. From 180 by -180 the arc runs clockwise
        // over the top, from (5, 9) to (19, 9), where the two curves meet it.
        pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
        pin.cubicTo(19, 12, 17, 15.5, 12, 21.5);
        p.drawPath(pin);
        p.drawEllipse(QPointF(12, 9), 2.3, 2.3);
        slash(p);
        break;
    }
    case ToastGlyph::lockOutline:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        // The half circle ends at (8, 8) and (16, 8); the two lines carry it down to the body at
        // 10.5.
        p.drawArc(QRectF(8, 3, 8, 10), 0, 180 * 16);
        p.drawLine(QPointF(8, 8), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 8), QPointF(16, 10.5));
        dot(p, QPointF(12, 15.7));
        break;
    case ToastGlyph::securityShield: {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.lineTo(20, 11);
        shield.cubicTo(20, 16, 16.5, 20, 12, 21.5);
        shield.cubicTo(7.5, 20, 4, 16, 4, 11);
        shield.lineTo(4, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        // A mark of caution inside, not a tick: this shield stands for a refusal, and a
        // ticked shield reads as "verified".
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
        dot(p, QPointF(12, 15.7));
        break;
    }
    case ToastGlyph::qrCodeScanner:
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(3, 3), QPointF(8, 3)}));
        p.drawPolyline(QPolygonF({QPointF(16, 3), QPointF(21, 3), QPointF(21, 8)}));
        p.drawPolyline(QPolygonF({QPointF(21, 16), QPointF(21, 21), QPointF(16, 21)}));
        p.drawPolyline(QPolygonF({QPointF(8, 21), QPointF(3, 21), QPointF(3, 16)}));
        p.drawRect(QRectF(7, 7, 3.5, 3.5));
        p.drawRect(QRectF(13.5, 7, 3.5, 3.5));
        p.drawRect(QRectF(7, 13.5, 3.5, 3.5));
        dot(p, QPointF(15.2, 15.2));
        break;
    case ToastGlyph::cloudOff: {
        QPainterPath cloud;
        cloud.moveTo(6.5, 19);
        // arcTo() joins each arc to the last by a straight line. The first starts at the bottom
        // (6.5, 19) and the third ends at (18, 19), so closing the path draws a level base.
        cloud.arcTo(QRectF(2, 11, 9, 8), 270, -180);
        cloud.arcTo(QRectF(6, 5, 11, 11), 160, -150);
        cloud.arcTo(QRectF(14, 10, 8, 9), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        slash(p);
        break;
    }
    case ToastGlyph::undo: {
        // An arrow pointing back, its tail bending round to the right.
        QPainterPath tail;
        tail.moveTo(5, 10);
        tail.lineTo(14.5, 10);
        // The arc runs from the top of its box, (14.5, 10), clockwise to the bottom, (14.5, 19),
        // so it meets both straight parts without a step.
        tail.arcTo(QRectF(10, 10, 9, 9), 90, -180);
        tail.lineTo(9, 19);
        p.drawPath(tail);
        p.drawPolyline(QPolygonF({QPointF(9, 5.5), QPointF(4.5, 10), QPointF(9, 14.5)}));
        break;
    }
    case ToastGlyph::fingerprint:
        // The sign-in screen's own fingerprint drawing, in the 24-unit box.
        AuthGlyphIcon::paint(p, QRectF(0, 0, 24, 24), AuthGlyph::fingerprint, colour);
        break;
    }
    p.restore();
}
