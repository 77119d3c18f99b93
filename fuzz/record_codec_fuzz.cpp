// Stored record bytes: every collection's reader on any bytes, then the writer on what was
// read and the reader again; the second writing must give the bytes of the first (what a
// record reads as, it is stored as). The outbox side file of a reset is read too.
#include "fuzz_support.h"

#include "services/outbox_carry.h"
#include "services/record_codec.h"

namespace {

template <typename R>
void roundTrip(const QByteArray &bytes, const RecordLayout &layout)
{
    R first;
    try {
        decodeRecord(bytes, first);
    } catch (const RecordFormatError &) {
        return;
    }
    for (int p = 0; p < layout.count + 1; ++p) {
        try {
            (void)deserializeRecordProperty(layout, bytes, p);
        } catch (const RecordFormatError &) {
        }
    }
    const QByteArray written = encodeRecord(first);
    KV_FUZZ_CHECK(written.size() <= estimateRecordSize(first));
    R second;
    decodeRecord(written, second); // what the writer wrote, the reader reads
    KV_FUZZ_CHECK(encodeRecord(second) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    switch (data[0] % 12) {
    case 0: roundTrip<FarmerProfile>(bytes, RecordLayouts::farmerProfile()); break;
    case 1: roundTrip<Plot>(bytes, RecordLayouts::plot()); break;
    case 2: roundTrip<HarvestBatch>(bytes, RecordLayouts::harvestBatch()); break;
    case 3: roundTrip<ActivityItem>(bytes, RecordLayouts::activityItem()); break;
    case 4: roundTrip<SyncLog>(bytes, RecordLayouts::syncLog()); break;
    case 5: roundTrip<OutboxEvent>(bytes, RecordLayouts::outboxEvent()); break;
    case 6: roundTrip<AgrovetStore>(bytes, RecordLayouts::agrovetStore()); break;
    case 7: roundTrip<AgrovetProduct>(bytes, RecordLayouts::agrovetProduct()); break;
    case 8: roundTrip<AgrovetOperator>(bytes, RecordLayouts::agrovetOperator()); break;
    case 9: roundTrip<AgrovetCreditRequest>(bytes, RecordLayouts::agrovetCreditRequest()); break;
    case 10: roundTrip<AgrovetRepayment>(bytes, RecordLayouts::agrovetRepayment()); break;
    default: {
        const std::optional<QList<RawRecord>> carried = OutboxCarry::decode(bytes);
        if (carried)
            KV_FUZZ_CHECK(OutboxCarry::encode(*carried) == bytes);
        break;
    }
    }
    return 0;
}
