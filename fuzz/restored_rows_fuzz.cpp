// Rows the restore reads from the backend: each row turned into the in-memory entry, the
// entry into the stored record and the record into its bytes and back, as a restore does.
#include "fuzz_support.h"

#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "services/record_codec.h"
#include "services/sync/cloud_restore.h"
#include "services/app_state.h"

#include <memory>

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
    // The records are mapped as the restore maps them: by the state of the signed-in owner.
    static const std::unique_ptr<AppState> mapper = [] {
        std::unique_ptr<AppState> state = AppState::createDetached();
        state->sessionPhone = QStringLiteral("+254712345678");
        return state;
    }();
    const QString key = row.value(QLatin1String("id")).toVariant().toString();

    storeAndRead(mapper->mapPlotToIsar(CloudRestore::plotEntry(key, row)));
    storeAndRead(mapper->mapBatchToIsar(CloudRestore::batchEntry(key, row)));
    const QStringList evidence{row.value(QLatin1String("storage_path")).toString()};
    storeAndRead(mapper->mapActivityToIsar(CloudRestore::activityEntry(key, row, evidence)));
    try {
        (void)CloudRestore::creditLogEntry(row);
    } catch (const std::exception &) {
    }
    return 0;
}
