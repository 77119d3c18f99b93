#pragma once

#include "platform/scanning/scanned_code.h"

#include <QtCore/QList>

class QImage;

// Reads every QR code and barcode in a picture with zxing-cpp, turned symbols included.
// Safe to call from any thread.
namespace BarcodeDecoder {

QList<ScannedCode> decode(const QImage &image);

} // namespace BarcodeDecoder
