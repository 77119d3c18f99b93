// Receipts built from texts of outside (farmer names, plots, footers, QR texts): the byte
// stream is read back command by command. Every byte is part of a command the encoder
// sends or of text (no control character), the paper is cut once, at the end, nothing
// opens the cash drawer, and a QR symbol's stored byte count is its data's, within what a
// QR code holds. A text outside Latin-1 or too long a QR text fails the build instead.
#include "fuzz_support.h"

#include "services/printing/escpos_encoder.h"
#include "services/printing/intake_receipt_escpos_builder.h"

namespace {

// Walks the stream; false at the first byte that is neither a known command nor text.
bool readsAsReceipt(const QByteArray &bytes, int &cuts)
{
    const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? quint8(bytes.at(i)) : 0x100; };
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned c = at(i);
        if (c == 0x0A) {
            ++i;
        } else if (c == 0x1B) {
            const unsigned op = at(i + 1);
            if (op == '@')
                i += 2;
            else if (op == '$' && at(i + 2) == 0 && at(i + 3) == 0)
                i += 4;
            else if (op == 'a' && (at(i + 2) == '0' || at(i + 2) == '1'))
                i += 3;
            else if ((op == 'E' || op == 'M') && at(i + 2) <= 1)
                i += 3;
            else if (op == 'd' && at(i + 2) <= 255)
                i += 3;
            else
                return false;
        } else if (c == 0x1C) {
            if (at(i + 1) != '.')
                return false;
            i += 2;
        } else if (c == 0x1D) {
            const unsigned op = at(i + 1);
            if (op == '!' && at(i + 2) <= 7) {
                i += 3;
            } else if (op == 'V' && at(i + 2) == '0') {
                ++cuts;
                i += 3;
                if (i != bytes.size())
                    return false; // the cut ends the receipt
            } else if (op == '(' && at(i + 2) == 'k' && i + 4 < bytes.size()) {
                const qsizetype count = qsizetype(at(i + 3)) + 256 * qsizetype(at(i + 4));
                if (count < 3 || at(i + 5) != 49)
                    return false;
                if (at(i + 6) == 'P' && count - 3 > EscPosEncoder::kMaxQrBytes)
                    return false;
                if (i + 5 + count > bytes.size())
                    return false;
                i += 5 + count;
            } else {
                return false;
            }
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

QString field(const QList<QString> &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int width = data[0] % 2 ? 58 : 80;
    // Code units as they come for the texts; a separator of U+0001 between fields.
    QString all = fuzzUtf16(data + 2, size - 2);
    if (data[1] % 4 == 0) {
        // Now and then a long QR text, around what the symbol holds.
        all += QStringLiteral("\x01KV1:H:") + QString(EscPosEncoder::kMaxQrBytes - 8 + data[1] % 16, QLatin1Char('q'));
    }
    const QList<QString> fields = all.split(QChar(1));
    IntakeReceiptDocument d;
    d.batchId = field(fields, 0);
    d.farmerName = field(fields, 1);
    d.plot = field(fields, 2);
    d.commodity = field(fields, 3);
    d.variety = field(fields, 4);
    d.bagType = field(fields, 5);
    d.storage = field(fields, 6);
    d.measurementLabel = field(fields, 7);
    if (fields.size() > 8)
        d.facilityName = fields.at(8);
    if (fields.size() > 9)
        d.farmerPhone = fields.at(9);
    if (fields.size() > 10)
        d.footer = fields.at(10);
    if (fields.size() > 11)
        d.grade = fields.at(11);
    if (fields.size() > 12)
        d.lotCode = fields.at(12);
    d.qrText = fields.size() > 13 ? fields.last() : QString();
    d.bagCount = int(data[1]);
    d.netWeightKg = double(data[0]) * 1.25;
    d.receivedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 5));
    QByteArray bytes;
    try {
        bytes = IntakeReceiptEscPosBuilder(width).encode(d);
    } catch (const ReceiptEncodingError &) {
        return 0;
    }
    int cuts = 0;
    KV_FUZZ_CHECK(readsAsReceipt(bytes, cuts));
    KV_FUZZ_CHECK(cuts == 1);
    return 0;
}
