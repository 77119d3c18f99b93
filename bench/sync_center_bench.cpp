// The sync centre with 10,000 queued events: opening it (built, laid out and its first
// frame painted) and one more event queued while it is open (the model's row insert, the
// relayout and the next frame), each run printed with the median and range.
// Usage: bench_sync_center_bench [runs] (default 25). Offscreen platform. The store lives on /dev/shm so that the
// figures are the screen's work; the queueing's durable write on disk is what
// bench_outbox_bench measures.
#include "bench_pairs.h"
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
// as the next frame does: rounds of posted events until what one round posts (a layout
// that resizes the page, the repaint it asks for) has run too, so that no work of this
// frame is left for the next measurement.
void centreFrame(QWidget &screen)
{
    Q_UNUSED(screen);
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Milliseconds of `work` and the frame after it.
template <typename Work>
double withFrame(QWidget &screen, Work work)
{
    return BenchPairs::timed([&] {
        work();
        centreFrame(screen);
    });
}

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
    const int runs = argc > 1 ? std::max(9, std::atoi(argv[1])) : 25;
    CentreBenchWorld &world = centreWorld();

    // Opening: built, laid out and its first frame painted.
    BenchPairs::Series opening;
    for (int i = -1; i < runs; ++i) {
        SyncCenterScreen *screen = nullptr;
        const double ms = BenchPairs::timed([&] {
            screen = new SyncCenterScreen(*world.state, true);
            screen->resize(800, 1000);
            screen->show();
            centreFrame(*screen);
        });
        delete screen;
        QCoreApplication::processEvents();
        if (i >= 0)
            opening.ms.push_back(ms);
    }

    // One more event while the screen is open (the queueing with the screen's update and
    // the frame after it), beside a notification that changes nothing (the floor).
    auto *screen = new SyncCenterScreen(*world.state, true);
    screen->resize(800, 1000);
    screen->show();
    centreFrame(*screen);
    BenchPairs::Series oneMore, idle, frames;
    for (int i = -1; i < runs; ++i) {
        double frame = 0;
        const double more = BenchPairs::timed([&] {
            world.queueOne();
            frame = BenchPairs::timed([&] { centreFrame(*screen); });
        });
        const double floor = withFrame(*screen, [&] { world.state->notifyListeners(); });
        if (i >= 0) {
            oneMore.ms.push_back(more);
            idle.ms.push_back(floor);
            frames.ms.push_back(frame);
        }
    }
    delete screen;
    std::printf("sync centre with %d queued events, 800 x 1000, %s\n", kCentreBenchQueued,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  opening: median %.2f ms (%.2f–%.2f)\n", opening.median(), opening.min(), opening.max());
    BenchPairs::report("  one more event and its frame, beside a notification that changes nothing", "one more",
                       oneMore, "idle", idle, 0);
    std::printf("  of it the frame after the event (layout and paint): median %.2f ms (%.2f–%.2f)\n", frames.median(),
                frames.min(), frames.max());
    std::printf("  one more event: median %.2f ms (%.2f–%.2f), goal < 5 ms: %s\n", oneMore.median(), oneMore.min(),
                oneMore.max(), oneMore.median() < 5 ? "met" : "NOT met");
    return 0;
}
