/*
 * Draws symbols such as arrows, a padlock or an eye as vector shapes, so one drawing serves every
 * size. Coordinates lie on a grid of 24 by 24 units with y growing downwards; the static paint()
 * maps that grid onto a box and then draws the shapes of one glyph. The widget is a thin shell
 * around it: it keeps a glyph and a colour, its setters ask for a repaint, and its paint event
 * hands both to paint().
 */
#include "widgets/auth/auth_glyph.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

AuthGlyphIcon::AuthGlyphIcon(AuthGlyph glyph, QColor colour, int size, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_colour(std::move(colour))
{
    // The fixed square keeps a layout from stretching the icon. No background is filled, so the
    // parent shows between the strokes.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void AuthGlyphIcon::setGlyph(AuthGlyph glyph)
{
    // update() only queues a paint event, so changing glyph and colour together normally costs one
    // repaint.
    m_glyph = glyph;
    update();
}

void AuthGlyphIcon::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

void AuthGlyphIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_glyph, m_colour);
}

void AuthGlyphIcon::paint(QPainter &p, const QRectF &box, AuthGlyph glyph, const QColor &colour)
{
    // Paired with the restore() at the end, which gives the caller its pen, brush, hint and
    // transform back; a return inside the switch would skip that.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the scale and the spare length is split evenly. A box of 48 by 32 at
    // the origin gives s = 32, a shift of (8, 0) and a scale of 1.33, so the pen of 2 units comes
    // out about 2.7 pixels wide.
    const double s = std::min(box.width(), box.height());
    p.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    p.scale(s / 24.0, s / 24.0);
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    // Turns from outlines to solid shapes. Nothing turns back before restore(), so a case draws
    // its outlines first or sets a new pen, as the leaf does for its vein.
    auto fill = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    };

    // With no default label, a compiler that checks enum switches can point out a new glyph that
    // has no case; it would paint nothing.
    switch (glyph) {
    case AuthGlyph::leaf: {
        QPainterPath leaf;
        leaf.moveTo(5, 19);
        leaf.cubicTo(4, 10, 10, 4, 20, 4);
        leaf.cubicTo(20, 14, 14, 20, 5, 19);
        fill();
        p.drawPath(leaf);
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 18), QPointF(15, 9));
        break;
    }
    case AuthGlyph::satellite:
        p.drawRect(QRectF(9.5, 9.5, 5, 5));
        p.drawRect(QRectF(2, 10, 6, 4));
        p.drawRect(QRectF(16, 10, 6, 4));
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock: 90 *
        // 16 is the upper right quarter.
        p.drawArc(QRectF(13, 2, 9, 9), 0, 90 * 16);
        break;
    case AuthGlyph::qrScanner:
        p.drawPolyline(QPolygonF({{3, 8}, {3, 3}, {8, 3}}));
        p.drawPolyline(QPolygonF({{16, 3}, {21, 3}, {21, 8}}));
        p.drawPolyline(QPolygonF({{3, 16}, {3, 21}, {8, 21}}));
        p.drawPolyline(QPolygonF({{16, 21}, {21, 21}, {21, 16}}));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case AuthGlyph::wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
        p.drawRoundedRect(QRectF(14, 11, 7, 5), 1.5, 1.5);
        break;
    case AuthGlyph::person:
        p.drawEllipse(QRectF(8, 3, 8, 8));
        // The ellipse's box reaches down to 27, outside the grid, but only its upper half is drawn
        // and that ends at y = 20.
        p.drawArc(QRectF(4, 13, 16, 14), 0, 180 * 16);
        break;
    case AuthGlyph::fingerprint:
        for (int i = 0; i < 4; ++i) {
            // The radii are 3, 5.6, 8.2 and 10.8. The last arc peaks at 13 - 10.8 = 2.2; a fifth
            // would leave the grid.
            const double r = 3 + i * 2.6;
            p.drawArc(QRectF(12 - r, 13 - r, 2 * r, 2 * r), 20 * 16, (140 + i * 10) * 16);
        }
        p.drawLine(QPointF(12, 13), QPointF(12, 20));
        break;
    case AuthGlyph::sms:
        p.drawRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        p.drawPolyline(QPolygonF({{7, 17}, {6, 21}, {11, 17}}));
        fill();
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(8 + i * 4, 10.5), 1.3, 1.3);
        break;
    case AuthGlyph::eye:
    case AuthGlyph::eyeOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        // A quadratic curve gets halfway to its control point: with the ends at 12 and the control
        // at 2, the lid peaks at y = 7, which clears the pupil's top at 9.
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (glyph == AuthGlyph::eyeOff)
            p.drawLine(QPointF(4, 3), QPointF(20, 21));
        break;
    }
    case AuthGlyph::arrowBack:
        p.drawLine(QPointF(20, 12), QPointF(4, 12));
        p.drawPolyline(QPolygonF({{10, 6}, {4, 12}, {10, 18}}));
        break;
    case AuthGlyph::arrowForward:
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawPolyline(QPolygonF({{14, 6}, {20, 12}, {14, 18}}));
        break;
    case AuthGlyph::language:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case AuthGlyph::checkCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawPolyline(QPolygonF({{8, 12.5}, {11, 15.5}, {16.5, 9}}));
        break;
    case AuthGlyph::check:
        p.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
        break;
    case AuthGlyph::errorOutline:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case AuthGlyph::infoOutline:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case AuthGlyph::verified: {
        QPolygonF badge;
        for (int i = 0; i < 16; ++i) {
            // Sixteen corners, 22.5 degrees apart, alternate between radius 10 and 8.2, which
            // makes eight tips; the first is at (22, 12).
            const double r = (i % 2) ? 8.2 : 10;
            const double a = i * M_PI / 8;
            badge << QPointF(12 + r * std::cos(a), 12 + r * std::sin(a));
        }
        p.drawPolygon(badge);
        p.drawPolyline(QPolygonF({{8.5, 12}, {11, 14.5}, {15.5, 9.5}}));
        break;
    }
    case AuthGlyph::lock:
        p.drawRoundedRect(QRectF(5, 10, 14, 11), 2, 2);
        // The half ellipse ends at y = 9, so two short lines carry it down to the body at 10.
        p.drawArc(QRectF(8, 3, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 9), QPointF(8, 10));
        p.drawLine(QPointF(16, 9), QPointF(16, 10));
        break;
    case AuthGlyph::hourglass:
        p.drawLine(QPointF(6, 3), QPointF(18, 3));
        p.drawLine(QPointF(6, 21), QPointF(18, 21));
        p.drawPolyline(QPolygonF({{7, 3}, {7, 7}, {12, 12}, {7, 17}, {7, 21}}));
        p.drawPolyline(QPolygonF({{17, 3}, {17, 7}, {12, 12}, {17, 17}, {17, 21}}));
        break;
    case AuthGlyph::phone:
        p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
        p.drawLine(QPointF(11, 18.5), QPointF(13, 18.5));
        break;
    case AuthGlyph::plusCircle:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case AuthGlyph::ring:
        p.drawEllipse(QRectF(3, 3, 18, 18));
        break;
    case AuthGlyph::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case AuthGlyph::tractor:
        p.drawEllipse(QRectF(3, 12, 9, 9));
        p.drawEllipse(QRectF(16, 15, 6, 6));
        p.drawPolyline(QPolygonF({{5, 12}, {5, 5}, {12, 5}, {14, 11}, {21, 11}, {21, 15}}));
        break;
    case AuthGlyph::warehouse:
        p.drawPolyline(QPolygonF({{3, 21}, {3, 9}, {12, 3}, {21, 9}, {21, 21}}));
        p.drawRect(QRectF(7, 13, 10, 8));
        p.drawLine(QPointF(7, 17), QPointF(17, 17));
        break;
    case AuthGlyph::store:
        p.drawLine(QPointF(3, 8), QPointF(21, 8));
        p.drawPolyline(QPolygonF({{4, 8}, {6, 3}, {18, 3}, {20, 8}}));
        p.drawPolyline(QPolygonF({{5, 10}, {5, 21}, {19, 21}, {19, 10}}));
        p.drawRect(QRectF(9, 14, 6, 7));
        break;
    case AuthGlyph::truck:
        p.drawRect(QRectF(2, 6, 12, 10));
        p.drawPolyline(QPolygonF({{14, 9}, {18, 9}, {21, 12}, {21, 16}, {14, 16}}));
        p.drawEllipse(QRectF(4, 15, 4, 4));
        p.drawEllipse(QRectF(15, 15, 4, 4));
        break;
    }
    p.restore();
}
