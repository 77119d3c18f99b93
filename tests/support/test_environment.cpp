#include "support/test_environment.h"

#include "devices/device_layers.h"
#include "platform/clock.h"
#include "platform/lifecycle.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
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

// Reading faults still open on pages whose screens are being reworked: the snapshot's name
// (its start) and the fault's start. Each entry goes once its page is mended; nothing else
// is let through.
struct OpenReadingFault
{
    const char *snapshot;
    const char *fault;
};
const OpenReadingFault kOpenReadingFaults[] = {
    // DDS screen: its step nodes and hero titles draw their accents as text.
    {"dds_", "QLabel \"DDS evidence\" #94a3b8"},
    {"dds_", "QLabel \"Shipment\" #94a3b8"},
    {"dds_", "ddsHeroTitle "},
    {"walkthrough_dds_", "QLabel \"Shipment\" #94a3b8"},
    {"walkthrough_dds_", "ddsHeroTitle "},
    {"dds_pending_", "exporterListView shows a vertical scroll bar"},
    // Aggregator intake overview: the storage figure in amber on the page.
    {"home_1", "QLabel \"13.1%\" #d97706"},
    // Operator dashboard: the connectivity pill's text colour and the stock tiles.
    {"offline_home_agrovet_", "operatorConnectivity "},
    {"operator_dashboard_", "operatorConnectivity "},
    {"operator_dashboard_", "QLabel \"Out of Stock\" #64748b"},
    // Pending verification: the officer's note heading in red on its tint.
    {"pending_verification_", "QLabel \"Compliance Officer Note:\" #dc2626"},
    // Farmer category screens, activity ledger, sealed batches and the admin portal: lists a
    // few pixels taller than their view at the pictured height.
    {"farmer_category_land_", "QScrollArea in LandMappingCategoryScreen shows a vertical scroll bar"},
    {"farmer_activity_ledger_", "ledgerList shows a "},
    {"farmer_sealed_batches_", "sealedBatchList shows a "},
    {"admin_portal_national_", "portalList shows a "},
    // Start without a backend, after the offline homes: the sign-in page's opening steps find
    // a session an earlier test left and route to role selection while the page is read.
    {"start_page", "QScrollArea in rolePanel shows a vertical scroll bar"},
    // Grade dispatch: the wrapping card list keeps its bar after the cards come to fit.
    {"grade_dispatch_", "gradeStockList shows a vertical scroll bar"},
};

bool openReadingFault(const QString &snapshot, const QString &fault)
{
    for (const OpenReadingFault &open : kOpenReadingFaults) {
        if (snapshot.startsWith(QLatin1String(open.snapshot)) && fault.startsWith(QLatin1String(open.fault)))
            return true;
    }
    return false;
}

} // namespace

void TestEnvironment::SetUp()
{
    // No test reaches a real tile server: maps draw on a plain ground unless a test points
    // a template at the fake backend's tiles.
    for (const char *name : {"KAVENDU_TILE_SATELLITE_TEMPLATE", "KAVENDU_TILE_STREET_TEMPLATE", "KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE"})
        qputenv(name, QByteArray());
    // The device layers are linked into the tests: a layer the registration installs is
    // made from them, not from the module file of the program.
    DeviceModule::setSource([] { return &linkedDeviceLayers(); });
    installDoubles();
}

void PlatformFixture::SetUp()
{
    installDoubles();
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
    // A message never covers what the person acts on, on any page a test pictures.
    if (widget) {
        for (const QString &fault : VisualChecks::noticesOverActions(widget->window()))
            ADD_FAILURE() << name.toStdString() << ": " << fault.toStdString();
    }
    // Every page a snapshot is taken of is read for what a person should never read: raw
    // keys and ISO times, text below its contrast ratio, scroll bars with nothing to scroll.
    // KAVENDU_PAGE_AUDIT=0 leaves the reading out (to picture a page while mending it).
    if (widget && widget->isVisible() && qEnvironmentVariable("KAVENDU_PAGE_AUDIT") != QLatin1String("0")) {
        QStringList faults;
        for (const QString &fault : VisualChecks::readingFaults(widget)) {
            if (!openReadingFault(name, fault))
                faults.append(fault);
        }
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
