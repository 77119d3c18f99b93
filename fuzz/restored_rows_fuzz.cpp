// Rows the restore reads from the backend: each row turned into the in-memory entry, the
// entry into the stored record and the record into its bytes and back, as a restore does.
#include "fuzz_support.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "services/record_codec.h"
#include "services/sync/cloud_restore.h"
#include "services/sync/record_mapping.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    PlatformRegistry::install<Clock>(std::make_unique<SystemClock>());
    Logging::installMessageHandler();
    Logging::setSink([](const QString &) {});
    return 0;
}

namespace {

template <typename R>
void storeAndRead(const R &record)
{
    QByteArray bytes;
    try {
        bytes = encodeRecord(record);
    } catch (const UninitializedFieldError &) {
        return;
    }
    R back;
    decodeRecord(bytes, back);
    KV_FUZZ_CHECK(encodeRecord(back) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject row = fuzzObject(fuzzBytes(data, size), "plot_id");
    const QString owner = QStringLiteral("+254712345678");
    const QString key = row.value(QLatin1String("id")).toVariant().toString();

    storeAndRead(RecordMapping::plotRecord(CloudRestore::plotEntry(key, row), owner));
    storeAndRead(RecordMapping::batchRecord(CloudRestore::batchEntry(key, row), owner));
    const QStringList evidence{row.value(QLatin1String("storage_path")).toString()};
    storeAndRead(RecordMapping::activityItem(CloudRestore::activityEntry(key, row, evidence), owner));
    try {
        (void)CloudRestore::creditLogEntry(row);
    } catch (const std::exception &) {
    }
    return 0;
}
