// The signed-in home of each role, from the moment the sign-in's replies are in and the
// home is opened to its first painted frame, side by side with a bare Qt Widgets window's
// first frame (a window with one label, shown in the same process): the application as
// it starts, a fake backend on a loopback port that answers what the homes ask, a 1280 x 800
// window, offscreen. Before each side the process is left to finish what is pending (the
// last page's deletion, replies still on their way, posted events), so each side measures
// only itself. Prints every pair, the medians with their ranges and the ratio of the medians
// per role.
// Usage: bench_home_paint_bench [pairs] [home name] (default 11 pairs, every home).
// KAVENDU_BENCH_REQUESTS=1 lists what each home asked the backend; under callgrind
// (--collect-atstart=no) KAVENDU_BENCH_COLLECT=home (the default) or bare collects the
// counted pairs of that side only.
#include "bench_pairs.h"
#include "home_paint_backend.h"
#include "navigation/navigator.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/shell/app_startup.h"
#include "screens/shell/kavendu_app.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/offline_home.h"
#include "support/test_environment.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KV_COLLECT_TOGGLE() CALLGRIND_TOGGLE_COLLECT
#else
#define KV_COLLECT_TOGGLE() ((void)0)
#endif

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

// Counts the events the process delivers, but for the ticks of timers and the repaints they
// ask for (a spinner turning, a caret blinking): work that is still pending shows as events.
class EventCount : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Timer:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Paint:
            break;
        default:
            ++count;
        }
        return false;
    }
};

// Runs the event loop until the process has nothing left to do: posted events, deferred
// deletions and the fake backend's replies have run, and three rounds of 5 ms in a row
// delivered no event (3 s at most).
void settle()
{
    EventCount events;
    QEventLoop loop;
    QTimer round;
    round.setSingleShot(true);
    round.setInterval(5);
    QObject::connect(&round, &QTimer::timeout, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&events);
    QElapsedTimer elapsed;
    elapsed.start();
    int quiet = 0;
    while (quiet < 3 && elapsed.elapsed() < 3000) {
        const int before = events.count;
        round.start();
        loop.exec();
        quiet = events.count == before ? quiet + 1 : 0;
    }
    qApp->removeEventFilter(&events);
}

// Runs events until `window` has painted once more than `before`; gives the milliseconds
// since `clock` started, at the end of the event round that painted.
double untilPainted(PaintedWindow &window, int before, const QElapsedTimer &clock)
{
    while (window.paints <= before)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(clock.nsecsElapsed()) / 1e6;
}

// Not inlined, so a profile shows each side under its own name.
[[gnu::noinline]] double bareWindowFirstPaint()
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
    return ms;
}

[[gnu::noinline]] double homeFirstPaint(PaintedWindow &host, Navigator &navigator, const OfflineHome &home)
{
    QElapsedTimer clock;
    const int before = host.paints;
    clock.start();
    navigator.resetTo(QString::fromLatin1(home.route));
    return untilPainted(host, before, clock);
}

// The sign-in's replies: a session at the backend for the home's user, and the role, the
// enrolment and the facility the post-sign-in routing would have set.
void signIn(AppState &state, const OfflineHome &home, FakeBackend &backend)
{
    OfflineHomes::signIn(state, home);
    SupabaseAuth &auth = Backend::client()->auth();
    runTask(auth.signInWithOtp(state.sessionPhone));
    const AuthSession session = runTask(auth.verifyOtp(QStringLiteral("sms"), state.sessionPhone, backend.otpCode()));
    HomePaintBackend::prepare(backend, home, session.user.value(QStringLiteral("id")).toString());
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
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool listRequests = qEnvironmentVariableIntValue("KAVENDU_BENCH_REQUESTS") == 1;
    const bool collectBare = qEnvironmentVariable("KAVENDU_BENCH_COLLECT") == QLatin1String("bare");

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
    backend.setNow([fake] { return fake->msecsSinceEpoch() / 1000; });
    HomePaintBackend::serve(backend);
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
    if (!started || !navigator || !Backend::client()) {
        std::fprintf(stderr, "the application did not start with its backend\n");
        return 1;
    }
    AppState &state = AppState::instance();

    std::printf("home first paint after the sign-in's replies against a bare window's first paint, %d pairs, "
                "1280 x 800, %s\n",
                pairs, qPrintable(QGuiApplication::platformName()));
    double worst = 0;
    for (const OfflineHome &home : kOfflineHomes) {
        if (!only.isEmpty() && only != QLatin1String(home.name))
            continue;
        BenchPairs::Series homes, bares;
        for (int i = -1; i < pairs; ++i) { // the first pair warms caches and is not counted
            const bool counted = i >= 0;
            // Both sides start from the sign-in page with nothing pending.
            settle();
            if (counted && collectBare)
                KV_COLLECT_TOGGLE();
            const double bareMs = bareWindowFirstPaint();
            if (counted && collectBare)
                KV_COLLECT_TOGGLE();
            signIn(state, home, backend);
            backend.clearRequests();
            settle();
            if (counted && !collectBare)
                KV_COLLECT_TOGGLE();
            const double homeMs = homeFirstPaint(host, *navigator, home);
            if (counted && !collectBare)
                KV_COLLECT_TOGGLE();
            if (counted) {
                homes.ms.push_back(homeMs);
                bares.ms.push_back(bareMs);
            }
            // What the home does once shown (its loads and their replies) ends before the
            // next pair.
            settle();
            if (listRequests && i == -1) {
                std::printf("%s asked:\n", home.name);
                for (const FakeRequest &request : backend.requests())
                    std::printf("  %s %s%s%s\n", request.method.constData(), qPrintable(request.path),
                                request.query.isEmpty() ? "" : "?", request.query.left(120).constData());
            }
            runTask(OfflineHomes::signOut(state));
            navigator->resetTo(QStringLiteral("/"));
        }
        worst = std::max(worst, BenchPairs::report(home.name, "home", homes, "bare", bares, 3.0));
    }
    std::printf("highest ratio %.2f (goal <= 3)\n", worst);
    std::fflush(stdout);
    Backend::shutdown();
    return 0;
}
