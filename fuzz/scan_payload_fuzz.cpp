// Scanned and typed codes: the scan payload parser, the harvest label and batch id readers
// of the lots desk, the dispatch QR text, and the records a scan looks up (as JSON). A code
// is read as one form with the token its prefix leaves; a batch id found is a "BATCH-" run
// of the text; a number of a record shows as its text whatever its size (1e300, NaN).
#include "fuzz_support.h"

#include "services/dispatch/waybill_pdf_service.h"
#include "services/farmer/scan_payload.h"
#include "services/lots/lot_desk_rules.h"

#include <cstring>

namespace {

void checkCode(const QString &raw)
{
    const ScanPayload::Parsed parsed = ScanPayload::parse(raw);
    const QString trimmed = raw.trimmed();
    KV_FUZZ_CHECK(parsed.text == trimmed);
    switch (parsed.form) {
    case ScanPayload::Form::dispatchTicket:
    case ScanPayload::Form::harvestLabel:
        KV_FUZZ_CHECK(!parsed.token.isEmpty());
        KV_FUZZ_CHECK(trimmed.endsWith(parsed.token) && trimmed.size() == parsed.token.size() + 6);
        break;
    case ScanPayload::Form::waybillReference:
        KV_FUZZ_CHECK(parsed.token == trimmed);
        break;
    case ScanPayload::Form::unrecognised:
        break;
    }
    KV_FUZZ_CHECK(!ScanPayload::kindOf(parsed.form).isEmpty());
    KV_FUZZ_CHECK(ScanPayload::digest(raw).size() == 64);
    (void)ScanPayload::cleanedErrorText(raw);

    if (const std::optional<QString> token = LotDesk::harvestLabelToken(raw))
        KV_FUZZ_CHECK(trimmed == QStringLiteral("KV1:H:") + *token);
    if (const std::optional<QString> batch = LotDesk::batchIdIn(raw)) {
        KV_FUZZ_CHECK(batch->startsWith(QLatin1String("BATCH-")));
        KV_FUZZ_CHECK(raw.contains(*batch));
    }
    const QString qr = WaybillPdfService::dispatchQrPayload(raw, QStringLiteral("WB-1"));
    if (!trimmed.isEmpty()) {
        KV_FUZZ_CHECK(qr.startsWith(QLatin1String("KV1:D:")));
        const ScanPayload::Parsed back = ScanPayload::parse(qr);
        KV_FUZZ_CHECK(back.form == ScanPayload::Form::dispatchTicket || qr.size() == 6
                      || qr.trimmed() != qr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        checkCode(QString::fromUtf8(rest));
        break;
    case 1:
        // UTF-16 code units as they come, lone surrogates included.
        checkCode(fuzzUtf16(data + 1, size - 1));
        break;
    default: {
        QVariantMap record = fuzzObject(rest).toVariantMap();
        // Doubles of any bit pattern: the record's numbers need not come from JSON text.
        for (qsizetype at = 0; at + 8 <= rest.size() && at < 64; at += 8) {
            double value = 0;
            std::memcpy(&value, rest.constData() + at, sizeof value);
            record.insert(at % 16 ? QStringLiteral("weight") : QStringLiteral("total_weight_kg"), value);
        }
        KV_FUZZ_CHECK(ScanPayload::harvestDetail(record).startsWith(QLatin1String("Batch ID: ")));
        KV_FUZZ_CHECK(ScanPayload::dispatchDetail(record).startsWith(QLatin1String("Waybill ID: ")));
        KV_FUZZ_CHECK(!ScanPayload::shownValue(record, "weight").isEmpty());
        break;
    }
    }
    return 0;
}
