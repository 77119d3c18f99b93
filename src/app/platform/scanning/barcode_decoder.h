#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>

class QImage;

// One code read from a picture: its text and its symbology ("QRCode", "Code128", …).
struct ScannedCode
{
    QString text;
    QString format;

    bool operator==(const ScannedCode &other) const = default;
};

// Reads every QR code and barcode in a picture with zxing-cpp, turned symbols included.
// Safe to call from any thread.
namespace BarcodeDecoder {

QList<ScannedCode> decode(const QImage &image);

} // namespace BarcodeDecoder

Q_DECLARE_METATYPE(ScannedCode)
