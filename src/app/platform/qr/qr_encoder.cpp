/*
 * Turns text into a square matrix of dark and light modules with libqrencode, and draws such a
 * matrix as vector shapes or as a grayscale image. encode() loads the library at its first call
 * and reports failures as std::runtime_error. paint() and toImage() need just the matrix, so they
 * work without the library.
 */
#include "platform/qr/qr_encoder.h"

#include "platform/system_library.h"

#include <QtCore/QDebug>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <qrencode.h>

#include <memory>
#include <optional>
#include <stdexcept>

QrMatrix::QrMatrix(int size, std::vector<bool> modules)
    : m_size(size)
    , m_modules(std::move(modules))
{
}

namespace {

// libqrencode, loaded the first time a code is made.
struct QrEncoderFunctions {
    KAVENDU_SYSTEM_FUNCTION(QRinput_new2);
    KAVENDU_SYSTEM_FUNCTION(QRinput_append);
    KAVENDU_SYSTEM_FUNCTION(QRinput_free);
    KAVENDU_SYSTEM_FUNCTION(QRcode_encodeInput);
    KAVENDU_SYSTEM_FUNCTION(QRcode_free);
};

const QrEncoderFunctions &qrencode()
{
    // Initialised once per process, so a failed load is remembered as well: later calls throw
    // without trying again.
    static const std::optional<QrEncoderFunctions> loaded = SystemLibrary::loadTable<QrEncoderFunctions>(
        SystemLibraryNames::qrencode,
        [](SystemLibrary &library, QrEncoderFunctions &f) {
            KAVENDU_RESOLVE(library, f, QRinput_new2);
            KAVENDU_RESOLVE(library, f, QRinput_append);
            KAVENDU_RESOLVE(library, f, QRinput_free);
            KAVENDU_RESOLVE(library, f, QRcode_encodeInput);
            KAVENDU_RESOLVE(library, f, QRcode_free);
        },
        [](const QString &failure) { qWarning().noquote() << QStringLiteral("[QrEncoder] QR codes are unavailable: ") + failure; });
    if (!loaded)
        throw std::runtime_error("QR codes cannot be made on this computer.");
    return *loaded;
}

struct QrEncoderCodeDeleter {
    // unique_ptr calls this for a non-null pointer only, which the loaded library must have made,
    // so qrencode() does not throw here.
    void operator()(QRcode *code) const { qrencode().QRcode_free(code); }
};
struct QrEncoderInputDeleter {
    void operator()(QRinput *input) const { qrencode().QRinput_free(input); }
};

} // namespace

namespace QrEncoder {

QrMatrix encode(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const QrEncoderFunctions &f = qrencode();
    // Version 0 lets the library pick the smallest symbol that fits, and level L, the lowest error
    // correction, leaves the most room for data.
    std::unique_ptr<QRinput, QrEncoderInputDeleter> input(f.QRinput_new2(0, QR_ECLEVEL_L));
    if (!input)
        throw std::runtime_error("The QR encoder could not start.");
    // The library refuses data of length 0, so empty text skips the append. UTF-8 bytes count
    // against the capacity, not characters: "é" takes two.
    if (!bytes.isEmpty()
        && f.QRinput_append(input.get(), QR_MODE_8, bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData())) != 0)
        throw std::runtime_error("The QR code text could not be encoded.");
    std::unique_ptr<QRcode, QrEncoderCodeDeleter> code(f.QRcode_encodeInput(input.get()));
    if (!code)
        throw std::runtime_error("The text is too long for a QR code.");
    const int size = code->width;
    std::vector<bool> modules(std::size_t(size) * std::size_t(size));
    // The library stores one byte per module, row by row. Just the lowest bit says dark; the
    // others describe the module's role.
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 0x01) != 0;
    return QrMatrix(size, std::move(modules));
}

void paint(QPainter &painter, const QRectF &target, const QrMatrix &matrix, const QColor &dark)
{
    if (matrix.isEmpty())
        return;
    // The code is a square at the target's top left: 21 modules in 210 by 297 are 10 each and fill
    // 210 by 210. No quiet zone is added, so the caller has to leave one.
    const qreal module = qMin(target.width(), target.height()) / matrix.size();
    // Each run of dark modules in a row is one rectangle, reaching a hair into the row
    // below when that row continues it, so that anti-aliased renderers (PDF viewers,
    // printer drivers) show no light seams between rows.
    const qreal overlap = module * 0.04;
    QPainterPath path;
    // The rectangles overlap between rows; an odd-even fill would turn those strips into holes.
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < matrix.size(); ++y) {
        int x = 0;
        while (x < matrix.size()) {
            if (!matrix.isDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            bool continuesBelow = false;
            while (x < matrix.size() && matrix.isDark(x, y)) {
                // One dark module below is enough to lengthen the whole run. With modules of 10, a
                // run from x 2 to 4 starts at 20 and is 30 wide and 10.4 high.
                continuesBelow = continuesBelow || (y + 1 < matrix.size() && matrix.isDark(x, y + 1));
                ++x;
            }
            const qreal height = module + (continuesBelow ? overlap : 0);
            path.addRect(QRectF(target.left() + start * module, target.top() + y * module, (x - start) * module, height));
        }
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark);
    painter.drawPath(path);
    painter.restore();
}

QImage toImage(const QrMatrix &matrix, int modulePixels, int quietZone)
{
    // The quiet zone is counted in modules on both sides: 21 modules, a zone of 4 and 3 pixels
    // each give (21 + 8) * 3 = 87 pixels.
    const int modules = matrix.size() + 2 * quietZone;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_Grayscale8);
    // White covers the quiet zone and the light modules, so the loops write dark ones only.
    image.fill(Qt::white);
    for (int y = 0; y < matrix.size(); ++y) {
        for (int x = 0; x < matrix.size(); ++x) {
            if (!matrix.isDark(x, y))
                continue;
            for (int dy = 0; dy < modulePixels; ++dy) {
                // Fetched for each row because QImage pads rows to 4 bytes: 87 pixels take 88, so
                // the rows do not follow one another without gaps.
                uchar *line = image.scanLine((y + quietZone) * modulePixels + dy);
                for (int dx = 0; dx < modulePixels; ++dx)
                    line[(x + quietZone) * modulePixels + dx] = 0;
            }
        }
    }
    return image;
}

} // namespace QrEncoder
