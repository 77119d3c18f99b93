/*
 * Declares the set of line icons and a widget of fixed size that shows one of them in one colour;
 * the same drawing is open to any other painter through a static method.
 */
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class QPainter;
class QRectF;

// Line icons of the sign-in and role screens, drawn with the painter.
enum class AuthGlyph {
    leaf,
    satellite,
    qrScanner,
    wallet,
    person,
    fingerprint,
    sms,
    eye,
    eyeOff,
    arrowBack,
    language,
    checkCircle,
    errorOutline,
    infoOutline,
    verified,
    lock,
    hourglass,
    phone,
    plusCircle,
    close,
    check,
    tractor,
    warehouse,
    store,
    truck,
    arrowForward,
    ring,
};

class AuthGlyphIcon : public QWidget
{
    Q_OBJECT
public:
    AuthGlyphIcon(AuthGlyph glyph, QColor colour, int size, QWidget *parent = nullptr);

    AuthGlyph glyph() const { return m_glyph; }
    void setGlyph(AuthGlyph glyph);
    void setColour(const QColor &colour);

    // Draws into the largest centred square of `box`, so a box that isn't square never distorts
    // the glyph.
    static void paint(QPainter &painter, const QRectF &box, AuthGlyph glyph, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthGlyph m_glyph;
    QColor m_colour;
};
