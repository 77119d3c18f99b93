#include "support/test_environment.h"

#include "devices/device_layers.h"
#include "network/network_layers.h"
#include "platform/clock.h"
#include "platform/lifecycle.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_clock.h"
#include "support/fake_lifecycle.h"
#include "support/recording_clipboard.h"
#include "support/recording_document_sink.h"
#include "support/scripted_code_scanner.h"
#include "support/scripted_file_picker.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace {

void installDoubles()
{
    PlatformRegistry::clear();
    auto clock = std::make_unique<FakeClock>();
    FakeClock *raw = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*raw));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    PlatformRegistry::install<Lifecycle>(std::make_unique<FakeLifecycle>());
    // Device and document layers: nothing opens a dialog, a camera or a browser.
    PlatformRegistry::install<Clipboard>(std::make_unique<RecordingClipboard>());
    PlatformRegistry::install<UrlOpener>(std::make_unique<RecordingUrlOpener>());
    PlatformRegistry::install<DocumentSink>(std::make_unique<RecordingDocumentSink>());
    PlatformRegistry::install<FilePicker>(std::make_unique<ScriptedFilePicker>());
    PlatformRegistry::install<CodeScanner>(std::make_unique<ScriptedCodeScanner>());
}

// Every dialog of the application stands in the shared modal over its page: a dialog
// shown as a window of its own (a stock QDialog, a message box) fails the test that shows
// it, whether or not the test pictures it. The platform's file picker is the one window of
// its own.
class StrayDialogWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (VisualChecks::isStrayDialog(widget))
                ADD_FAILURE() << VisualChecks::strayDialogFault(widget).toStdString();
        }
        return false;
    }
};

} // namespace

void TestEnvironment::SetUp()
{
    static StrayDialogWatch *watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new StrayDialogWatch;
        QCoreApplication::instance()->installEventFilter(watch);
    }
    // No test reaches a real tile server: maps draw on a plain ground unless a test points
    // a template at the fake backend's tiles.
    for (const char *name : {"KAVENDU_TILE_SATELLITE_TEMPLATE", "KAVENDU_TILE_STREET_TEMPLATE", "KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE"})
        qputenv(name, QByteArray());
    // The device layers are linked into the tests: a layer the registration installs is
    // made from them, not from the module file of the program.
    DeviceModule::setSource([] { return &linkedDeviceLayers(); });
    NetworkModule::setSource([] { return &linkedNetworkLayers(); });
    installDoubles();
    // Every window remembers the width a test gave it, for the snapshot's check that no
    // page holds its window out wider.
    VisualChecks::recordAskedWidths();
}

PlatformFixture::PlatformFixture()
{
    // The process's state is the application's own: an earlier test may have initialised it
    // against its own backend (or none), signed someone in, left it offline or subscribed
    // it to a client that is gone. Each test starts with one nothing ran on.
    AppState::renewInstance();
}

void PlatformFixture::SetUp()
{
    installDoubles();
    // Until a start-up initialises it, the state reads this test's layers.
    AppState &state = AppState::instance();
    state.preferences = &PlatformRegistry::get<Preferences>();
    state.secureStorage = &PlatformRegistry::get<SecureStore>();
}

void PlatformFixture::TearDown()
{
    installDoubles();
}

FakeClock &PlatformFixture::clock()
{
    return static_cast<FakeClock &>(PlatformRegistry::get<Clock>());
}

QString saveSnapshot(QWidget *widget, const QString &name)
{
    // A message never covers what the person reads or acts on, is drawn above a modal's scrim
    // and goes with its page, a modal shows its main action whole, and the page fits the
    // width the window was given, on any page a test pictures. A message's place is judged as it settles: a page that changed just before (a
    // form whose messages went) posts the notice's new place, and a busy machine may not have
    // run it yet.
    if (widget) {
        // A page is pictured once its short transitions (a changed step marker, chip or
        // card fading up, marked "kvTransition") have ended.
        QElapsedTimer transitions;
        transitions.start();
        auto transitioning = [widget] {
            for (const QWidget *w : widget->window()->findChildren<QWidget *>())
                if (w->property("kvTransition").toBool())
                    return true;
            return false;
        };
        while (transitioning() && transitions.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int pass = 0; pass < 6; ++pass)
            QCoreApplication::sendPostedEvents();
        QWidget *window = widget->window();
        for (const QString &fault : VisualChecks::noticesOverActions(window) + VisualChecks::noticesOverReading(window)
                                        + VisualChecks::misplacedNotices(window) + VisualChecks::modalFaults(window)
                                        + VisualChecks::windowWiderThanAsked(window, VisualChecks::askedWidth(window)))
            ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString();
    }
    // Every page a snapshot is taken of is read for what a person should never read: raw
    // keys and ISO times, text and button captions below their contrast ratio, scroll bars
    // with nothing to scroll, buttons stretched taller than their one line of caption, corners
    // rounded by more than their box can hold.
    // KAVENDU_PAGE_AUDIT=0 leaves the reading out (to picture a page while mending it).
    if (widget && widget->isVisible() && qEnvironmentVariable("KAVENDU_PAGE_AUDIT") != QLatin1String("0")) {
        QStringList faults = VisualChecks::readingFaults(widget);
        faults += VisualChecks::lowContrastCaptions(widget);
        faults += VisualChecks::oversizedButtons(widget);
        if (!faults.isEmpty())
            ADD_FAILURE() << "snapshot " << name.toStdString() << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
    }
    if (qEnvironmentVariable("KAVENDU_SNAPSHOTS") != QLatin1String("1") || !widget)
        return {};
    QString dir = qEnvironmentVariable("KAVENDU_SNAPSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/snapshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

namespace detail {

void runLoopUntil(bool &done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done) {
        if (elapsed.elapsed() > timeoutMs) {
            ADD_FAILURE() << "coroutine did not finish within " << timeoutMs << " ms";
            throw std::runtime_error("coroutine timed out");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

QCoro::Task<> captureVoid(QCoro::Task<> task, std::exception_ptr &error, bool &done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

} // namespace detail

void runTask(QCoro::Task<> task, int timeoutMs)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::captureVoid(std::move(task), error, done);
    detail::runLoopUntil(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
}
