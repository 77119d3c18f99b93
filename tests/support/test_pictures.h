#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

// Encoded pictures for tests that serve or pick images.
namespace TestPictures {

// A picture of `size` in `colour` with a pale disc in the middle (so a snapshot shows a
// picture, not a plain square), encoded as `format`. A mono picture is plain black.
inline QByteArray bytes(const QSize &size, const QColor &colour, const char *format = "PNG",
                        QImage::Format pixels = QImage::Format_RGB32)
{
    QImage image(size, pixels);
    if (pixels == QImage::Format_Mono) {
        image.fill(0);
    } else {
        image.fill(colour);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour.lighter(170));
        const int side = qMin(size.width(), size.height()) / 3;
        painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), side / 2, side / 2);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

} // namespace TestPictures
