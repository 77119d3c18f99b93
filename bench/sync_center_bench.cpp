// The sync centre with 10,000 queued events: opening it (built, laid out and its first
// frame painted) and one more event queued while it is open (the model's row insert, the
// relayout and the next frame). Offscreen platform. The store lives on /dev/shm so that the
// figures are the screen's work; the queueing's durable write on disk is what
// bench_outbox_bench measures.
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/sync_center/sync_center_screen.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const QString kCentreBenchPhone = QStringLiteral("+254712345678");
constexpr int kCentreBenchQueued = 10000;

struct CentreBenchWorld {
    QTemporaryDir dir{QStringLiteral("/dev/shm/kavendu-bench-XXXXXX")};
    IsarService store{dir.path()};
    std::unique_ptr<AppState> state;
    int next = 0;

    CentreBenchWorld()
    {
        runTask(store.init());
        state = AppState::createDetached();
        state->localStore = &store;
        state->sessionPhone = kCentreBenchPhone;
        state->isOnline = false;
        for (int i = 0; i < kCentreBenchQueued; ++i)
            queueOne();
    }
    void queueOne()
    {
        const QString id = QStringLiteral("B-%1").arg(next++);
        runTask(state->queueOutboxEvent(QStringLiteral("HarvestBatch"), id, QStringLiteral("CREATE"),
                                        {{QStringLiteral("batch_id"), id}, {QStringLiteral("weight"), 62.5}}));
    }
};

CentreBenchWorld &centreWorld()
{
    static CentreBenchWorld *world = new CentreBenchWorld;
    return *world;
}

// Lets the delayed layouts run and the window paint what changed into its backing store,
// as the next frame does.
void centreFrame(QWidget &screen)
{
    Q_UNUSED(screen);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void BM_SyncCenterOpen10k(benchmark::State &bench)
{
    CentreBenchWorld &world = centreWorld();
    for (auto _ : bench) {
        auto *screen = new SyncCenterScreen(*world.state, true);
        screen->resize(800, 1000);
        screen->show();
        centreFrame(*screen);
        bench.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        bench.ResumeTiming();
    }
}

void BM_SyncCenterOneMoreEvent10k(benchmark::State &bench)
{
    CentreBenchWorld &world = centreWorld();
    auto *screen = new SyncCenterScreen(*world.state, true);
    screen->resize(800, 1000);
    screen->show();
    centreFrame(*screen);
    // Reported apart: the queueing with the screen's update (store write, notification,
    // model insert, texts) and the frame after it (relayout and painting).
    QElapsedTimer clock;
    qint64 queueNs = 0, frameNs = 0;
    for (auto _ : bench) {
        clock.start();
        world.queueOne();
        queueNs += clock.nsecsElapsed();
        clock.start();
        centreFrame(*screen);
        frameNs += clock.nsecsElapsed();
    }
    bench.counters["queue_ms"] = double(queueNs) / 1e6 / double(bench.iterations());
    bench.counters["frame_ms"] = double(frameNs) / 1e6 / double(bench.iterations());
    delete screen;
}

// One notification that changes nothing the screen shows, and its frame: the floor under
// the figure above.
void BM_SyncCenterIdleNotify10k(benchmark::State &bench)
{
    CentreBenchWorld &world = centreWorld();
    auto *screen = new SyncCenterScreen(*world.state, true);
    screen->resize(800, 1000);
    screen->show();
    centreFrame(*screen);
    for (auto _ : bench) {
        world.state->notifyListeners();
        centreFrame(*screen);
    }
    delete screen;
}

BENCHMARK(BM_SyncCenterIdleNotify10k)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SyncCenterOpen10k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SyncCenterOneMoreEvent10k)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    FakeClock *fake = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*fake));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
