/*
 * Turns a picture into a list of texts with their format names; a null picture, or one with no
 * valid code, gives an empty list.
 */
#include "devices/barcode_decoder.h"

#include <QtGui/QImage>

#include <ZXing/ReadBarcode.h>

namespace BarcodeDecoder {

QList<ScannedCode> decode(const QImage &image)
{
    QList<ScannedCode> codes;
    if (image.isNull())
        return codes;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of grey, so grey must outlive it. QImage pads rows to four
    // bytes, so the stride is passed: 641 pixels take 644 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        ScannedCode code;
        code.text = QString::fromStdString(result.text());
        code.format = QString::fromLatin1(ZXing::ToString(result.format()));
        codes.append(code);
    }
    return codes;
}

} // namespace BarcodeDecoder
