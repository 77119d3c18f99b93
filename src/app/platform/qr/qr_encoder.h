#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <vector>

class QPainter;

// The modules of one QR symbol: `size` × `size` squares, dark or light.
class QrMatrix
{
public:
    QrMatrix() = default;
    QrMatrix(int size, std::vector<bool> modules);

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isDark(int x, int y) const { return m_modules[std::size_t(y) * std::size_t(m_size) + std::size_t(x)]; }

private:
    int m_size = 0;
    std::vector<bool> m_modules;
};

// QR codes of the application's payloads (harvest labels, dispatch tickets, passport
// links): UTF-8 bytes in one 8-bit segment at error correction level L, the smallest
// symbol that holds them. An empty text gives a valid symbol without content, so an
// empty label still prints a code of the usual look.
namespace QrEncoder {

// Throws std::runtime_error when the text is too long for any QR symbol.
QrMatrix encode(const QString &text);

// Fills the dark modules into `target` (a square) as one vector shape without outline;
// nothing is drawn for the light modules.
void paint(QPainter &painter, const QRectF &target, const QrMatrix &matrix, const QColor &dark = Qt::black);

// A raster copy, `modulePixels` per module, with `quietZone` light modules around it.
QImage toImage(const QrMatrix &matrix, int modulePixels, int quietZone = 4);

} // namespace QrEncoder
