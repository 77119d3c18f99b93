// Queueing 1,000 and 10,000 outbox events one after another through
// AppState::queueOutboxEvent, as the screens do, on a fresh store: the time per event should
// not grow with the queue, so 10 times the events take about 10 times as long. Prints every
// pair, the medians and their ratio. Usage: bench_outbox_bench [pairs] [shm|disk|both]
// (default 9, both).
#include "bench_pairs.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

const QString kOutboxBenchPhone = QStringLiteral("+254712345678");
FakeClock *g_outboxClock = nullptr;

// Queues `n` events on a fresh store; gives the milliseconds. `memoryFs`: the store on
// /dev/shm, where a flush costs nothing, so the figure is the queueing's own work without
// the disk (whose flush time varies with what else runs).
double queueEvents(int n, bool memoryFs)
{
    QTemporaryDir dir(memoryFs ? QStringLiteral("/dev/shm/kavendu-bench-XXXXXX") : QString());
    IsarService store(dir.path());
    runTask(store.init());
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->localStore = &store;
    state->sessionPhone = kOutboxBenchPhone;
    int notifications = 0;
    state->addListener([&notifications] { ++notifications; });
    const double ms = BenchPairs::timed([&] {
        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("B-%1").arg(i);
            runTask(state->queueOutboxEvent(QStringLiteral("HarvestBatch"), id, QStringLiteral("CREATE"),
                                            {{QStringLiteral("batch_id"), id},
                                             {QStringLiteral("farmer_phone"), kOutboxBenchPhone},
                                             {QStringLiteral("commodity"), QStringLiteral("Coffee")},
                                             {QStringLiteral("weight"), 62.5},
                                             {QStringLiteral("bags"), 1}}));
        }
    });
    if (state->pendingOutboxEvents.size() != n || notifications != n)
        throw std::runtime_error("queue or notification count");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    g_outboxClock = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*g_outboxClock));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QByteArray where = argc > 2 ? QByteArray(argv[2]) : QByteArray("both");
    for (const bool memoryFs : {true, false}) {
        if ((memoryFs && where == "disk") || (!memoryFs && where == "shm"))
            continue;
        BenchPairs::Series thousand, tenThousand;
        for (int pair = -1; pair < pairs; ++pair) { // the first pair warms up and is not counted
            const double small = queueEvents(1000, memoryFs);
            const double large = queueEvents(10000, memoryFs);
            if (pair >= 0) {
                thousand.ms.push_back(small);
                tenThousand.ms.push_back(large);
            }
        }
        BenchPairs::report(memoryFs ? "queueing 10,000 against 1,000 events, store on /dev/shm"
                                    : "queueing 10,000 against 1,000 events, store on disk (a flush per event)",
                           "10,000", tenThousand, "1,000", thousand, 11.0);
    }
    return 0;
}
