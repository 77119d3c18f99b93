// Queueing N outbox events one after another through AppState::queueOutboxEvent, as the
// screens do, on a fresh store: the time per event should not grow with the queue.
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kOutboxBenchPhone = QStringLiteral("+254712345678");
FakeClock *g_outboxClock = nullptr;

// range(1) == 1: the store on /dev/shm, where a flush costs nothing, so the figure is the
// queueing's own work without the disk (whose flush time varies with what else runs).
void BM_QueueEvents(benchmark::State &bench)
{
    const int n = int(bench.range(0));
    const bool memoryFs = bench.range(1) == 1;
    for (auto _ : bench) {
        bench.PauseTiming();
        QTemporaryDir dir(memoryFs ? QStringLiteral("/dev/shm/kavendu-bench-XXXXXX") : QString());
        IsarService store(dir.path());
        runTask(store.init());
        std::unique_ptr<AppState> state = AppState::createDetached();
        state->localStore = &store;
        state->sessionPhone = kOutboxBenchPhone;
        int notifications = 0;
        state->addListener([&notifications] { ++notifications; });
        bench.ResumeTiming();

        for (int i = 0; i < n; ++i) {
            const QString id = QStringLiteral("B-%1").arg(i);
            runTask(state->queueOutboxEvent(QStringLiteral("HarvestBatch"), id, QStringLiteral("CREATE"),
                                            {{QStringLiteral("batch_id"), id},
                                             {QStringLiteral("farmer_phone"), kOutboxBenchPhone},
                                             {QStringLiteral("commodity"), QStringLiteral("Coffee")},
                                             {QStringLiteral("weight"), 62.5},
                                             {QStringLiteral("bags"), 1}}));
        }

        bench.PauseTiming();
        if (state->pendingOutboxEvents.size() != n || notifications != n)
            bench.SkipWithError("queue or notification count");
        state.reset();
        bench.ResumeTiming();
    }
    bench.SetItemsProcessed(bench.iterations() * n);
}

BENCHMARK(BM_QueueEvents)
    ->ArgNames({"events", "shm"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
