#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

enum class ErrorIcon;

// The glyphs of notices, snack bars and error views (drawn, Material rounded style).
enum class ToastGlyph {
    checkCircle,
    errorOutline,
    warningTriangle,
    infoOutline,
    wifiOff,
    gpsOff,
    lockOutline,
    locationDisabled,
    locationOff,
    securityShield,
    qrCodeScanner,
    cloudOff,
    undo,
    fingerprint,
};

ToastGlyph glyphForErrorIcon(ErrorIcon icon);

// A glyph of `glyphSize` px in `colour`, centred in a filled circle of `circleColour`.
class ToastIcon : public QWidget
{
    Q_OBJECT
public:
    ToastIcon(ToastGlyph glyph, QColor colour, QColor circleColour, int glyphSize, int circleSize,
              QWidget *parent = nullptr);

    ToastGlyph glyph() const { return m_glyph; }

    // Draws `glyph` into `box` (a square) with strokes of `colour`.
    static void paintGlyph(QPainter &painter, const QRectF &box, ToastGlyph glyph, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ToastGlyph m_glyph;
    QColor m_colour;
    QColor m_circleColour;
    int m_glyphSize;
};
