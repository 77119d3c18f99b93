// Outbox push against the loopback fake backend: N queued harvest batches, one run.
// The run's fixed 1 s wait passes on a fake clock, so the figures are the push itself.
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Each iteration fills a fresh store with events, starts one sync and waits for it to finish, then
// checks that the queue is empty. Filling and checking happen while the benchmark timer is paused.
// The clock, the timers and the fake server's time all come from one FakeClock, so main installs
// it before it starts the server and signs in. The same phone number signs in, owns the queued
// events and is the session's.
const QString kPhone = QStringLiteral("+254712345678");

// Not the owner: main moves the clock into the registry, which leaves the object at the same
// address. Null until main sets it, which must come before the first event is queued.
FakeClock *g_clock = nullptr;

FakeBackend &backend()
{
    static FakeBackend *b = [] {
        auto *fake = new FakeBackend;
        fake->start();
        // Reads the clock anew at each call, so the server's time follows every advance; whole
        // seconds, so 1500 ms gives 1.
        fake->setNow([] { return g_clock->msecsSinceEpoch() / 1000; });
        fake->onRpc(QStringLiteral("create_harvest_batch"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        return fake;
    }();
    return *b;
}

void fillQueue(IsarService &store, int n)
{
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("B-%1").arg(i);
        const QVariantMap payload{{QStringLiteral("batch_id"), id},
                                  {QStringLiteral("farmer_phone"), kPhone},
                                  {QStringLiteral("commodity"), QStringLiteral("Coffee")},
                                  {QStringLiteral("weight"), 62.5},
                                  {QStringLiteral("bags"), 1}};
        runTask(Outbox::enqueue(store, Outbox::makeEvent(kPhone, QStringLiteral("HarvestBatch"), id, QStringLiteral("CREATE"), payload)));
        // No two events are queued at the same fake millisecond.
        g_clock->advance(std::chrono::milliseconds(1));
    }
}

void BM_SyncRun(benchmark::State &bench)
{
    const int n = int(bench.range(0));
    for (auto _ : bench) {
        bench.PauseTiming();
        QTemporaryDir dir;
        IsarService store(dir.path());
        runTask(store.init());
        fillQueue(store, n);
        std::unique_ptr<AppState> state = AppState::createDetached();
        state->localStore = &store;
        state->sessionPhone = kPhone;
        state->isOnline = true;
        bench.ResumeTiming();

        QCoro::Task<> run = state->syncPendingActivities();
        // QCoro tasks start running when called, so the run is already under way when the clock
        // moves; an advance made before the call would not end its wait.
        g_clock->advance(std::chrono::seconds(1));
        runTask(std::move(run), 600000);

        bench.PauseTiming();
        if (!Outbox::allEvents(store).isEmpty())
            bench.SkipWithError("events left after the run");
        // Dropped while the store it points to still exists, and before timing resumes.
        state.reset();
        bench.ResumeTiming();
    }
    // Three iterations of 1000 events count as 3000 items, from which the library works out a
    // rate.
    bench.SetItemsProcessed(bench.iterations() * n);
    bench.SetComplexityN(n);
}

BENCHMARK(BM_SyncRun)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    g_clock = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*g_clock));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    Backend::initialize(backend().url(), backend().anonKey());
    SupabaseAuth &auth = Backend::client()->auth();
    runTask(auth.signInWithOtp(kPhone));
    // The code is read from the fake only after the request above has finished.
    runTask(auth.verifyOtp(QStringLiteral("sms"), kPhone, backend().otpCode()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
