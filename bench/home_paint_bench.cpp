// The signed-in home of each role, from the moment the sign-in's replies are in and the
// home is opened to its first painted frame, side by side with a bare Qt Widgets window's
// first frame (a window with one label, shown in the same process): the application as
// it starts, a fake backend on a loopback port, a 1280 x 800 window, offscreen. Prints
// every pair, the medians with their ranges and the ratio of the medians per role.
// Usage: bench_home_paint_bench [pairs] [home name] (default 11 pairs, every home).
#include "bench_pairs.h"
#include "navigation/app_startup.h"
#include "navigation/kavendu_app.h"
#include "navigation/navigator.h"
#include "platform/backend/backend_init.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/offline_home.h"
#include "support/test_environment.h"
#include "theme/app_theme.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A top-level window that notes the paint passes of its frames: a paint of the window or of
// any widget in it (a window whose page covers it with opaque widgets gets no paint event of
// its own, only its widgets do).
class PaintedWindow : public QWidget
{
public:
    PaintedWindow() { qApp->installEventFilter(&m_filter); }
    ~PaintedWindow() override { qApp->removeEventFilter(&m_filter); }
    int paints = 0;

private:
    class Filter : public QObject
    {
    public:
        explicit Filter(PaintedWindow &window) : m_window(window) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && watched->isWidgetType()
                && static_cast<QWidget *>(watched)->window() == &m_window)
                ++m_window.paints;
            return false;
        }

    private:
        PaintedWindow &m_window;
    };
    Filter m_filter{*this};
};

// Runs events until `window` has painted once more than `before`; gives the milliseconds
// since `clock` started, at the end of the event round that painted.
double untilPainted(PaintedWindow &window, int before, const QElapsedTimer &clock)
{
    while (window.paints <= before)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

double bareWindowFirstPaint()
{
    QElapsedTimer clock;
    clock.start();
    auto *window = new PaintedWindow;
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(QStringLiteral("Hello"), window));
    window->resize(1280, 800);
    window->show();
    const double ms = untilPainted(*window, 0, clock);
    delete window;
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KavenduHomePaintBench"));
    QStandardPaths::setTestModeEnabled(true);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;

    auto clock = std::make_unique<FakeClock>();
    FakeClock *fake = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*fake));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());

    FakeBackend backend;
    if (!backend.start()) {
        std::fprintf(stderr, "the fake backend did not start\n");
        return 1;
    }
    qputenv("KAVENDU_SUPABASE_URL", backend.url().toUtf8());
    qputenv("KAVENDU_SUPABASE_ANON_KEY", backend.anonKey().toUtf8());

    PaintedWindow host;
    host.resize(1280, 800);
    bool started = false;
    runTask(runStartup(&host, {}, [&] { started = true; }));
    host.show();
    untilPainted(host, 0, QElapsedTimer());
    auto *root = host.findChild<KavenduApp *>(QStringLiteral("kavenduApp"));
    Navigator *navigator = root ? root->navigator() : nullptr;
    if (!started || !navigator) {
        std::fprintf(stderr, "the application did not start\n");
        return 1;
    }
    AppState &state = AppState::instance();

    std::printf("home first paint after the sign-in's replies against a bare window's first paint, %d pairs, "
                "1280 x 800, %s\n",
                pairs, qPrintable(QGuiApplication::platformName()));
    double worst = 0;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const OfflineHome &home : kOfflineHomes) {
        if (!only.isEmpty() && only != QLatin1String(home.name))
            continue;
        BenchPairs::Series homes, bares;
        for (int i = -1; i < pairs; ++i) { // the first pair warms caches and is not counted
            OfflineHomes::signIn(state, home);
            QElapsedTimer timer;
            const int before = host.paints;
            timer.start();
            navigator->resetTo(QString::fromLatin1(home.route));
            const double homeMs = untilPainted(host, before, timer);
            const double bareMs = bareWindowFirstPaint();
            if (i >= 0) {
                homes.ms.push_back(homeMs);
                bares.ms.push_back(bareMs);
            }
            runTask(OfflineHomes::signOut(state));
            navigator->resetTo(QStringLiteral("/"));
            for (int round = 0; round < 4; ++round)
                QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const double ratio = homes.median() / bares.median();
        worst = std::max(worst, ratio);
        std::printf("%-20s home %7.1f ms (%.1f–%.1f)  bare %6.1f ms (%.1f–%.1f)  ratio %.2f (goal <= 3)\n", home.name,
                    homes.median(), homes.min(), homes.max(), bares.median(), bares.min(), bares.max(), ratio);
    }
    std::printf("highest ratio %.2f (goal <= 3)\n", worst);
    std::fflush(stdout);
    Backend::shutdown();
    return 0;
}
