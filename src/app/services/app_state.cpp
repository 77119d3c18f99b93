#include "services/app_state.h"

#include "l10n/l10n.h"
#include "platform/backend/backend_init.h"
#include "platform/clock.h"
#include "platform/network/network_layer.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QtCore/QLoggingCategory>

#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcAppState, "kavendu.appstate")

namespace {

// The instance that replaced the first one (renewInstance()), if any.
AppState *renewedState = nullptr;

} // namespace

AppState &AppState::instance()
{
    // Never freed: a page or a coroutine may still hold the object as the process ends, or
    // after it was renewed.
    static AppState *const first = [] {
        auto *state = new AppState();
        // The language and the currency L10n shows texts and money in are the instance's.
        L10n::setActiveSources([] { return instance().currentLocale(); }, [] { return instance().operatingCurrency; });
        return state;
    }();
    return renewedState ? *renewedState : *first;
}

void AppState::renewInstance()
{
    AppState &previous = instance();
    // Its realtime channels went with the backend client that made them; they are only
    // forgotten here.
    previous.plotVerificationChannel = nullptr;
    previous.dispose();
    renewedState = new AppState();
}

std::unique_ptr<AppState> AppState::createDetached()
{
    return std::unique_ptr<AppState>(new AppState());
}

AppState::AppState()
{
    installIntakeHooks();
    installProcessingHooks();
    installDryMillHooks();
    adminQueueCounts = {
        {QStringLiteral("aggregators"), 0}, {QStringLiteral("agrovets"), 0}, {QStringLiteral("exporters"), 0},
        {QStringLiteral("processors"), 0},  {QStringLiteral("duvevor"), 0},
    };
}

AppState::~AppState() = default;

QCoro::Task<> AppState::ensureInitialized()
{
    if (m_initStatus == InitStatus::notStarted) {
        m_initStatus = InitStatus::running;
        // Started here and owned by this object: later callers wait for its signal.
        runInitialization();
    }
    if (m_initStatus == InitStatus::running)
        co_await qCoro(this, &AppState::initializationFinished);
    if (m_initStatus == InitStatus::failed)
        std::rethrow_exception(m_initError);
}

QCoro::Task<> AppState::runInitialization()
{
    try {
        co_await initReal();
        m_initStatus = InitStatus::succeeded;
    } catch (...) {
        m_initError = std::current_exception();
        m_initStatus = InitStatus::failed;
    }
    Q_EMIT initializationFinished();
}

QCoro::Task<> AppState::initReal()
{
    // 1. Preferences.
    preferences = &PlatformRegistry::get<Preferences>();
    secureStorage = &PlatformRegistry::get<SecureStore>();

    // 2. Lifecycle observer.
    if (auto *lifecycle = PlatformRegistry::find<Lifecycle>()) {
        m_lifecycleConnection = connect(lifecycle, &Lifecycle::stateChanged, this,
                                        [this](AppLifecycleState s) { didChangeAppLifecycleState(s); });
    }

    // 3. Language.
    language = preferences->string(QStringLiteral("language")).value_or(QStringLiteral("English"));

    // 4. Device registry of phones registered on this device.
    const QStringList phones = preferences->stringList(QStringLiteral("registry_phones")).value_or(QStringList{});
    for (const QString &phone : phones) {
        if (auto name = preferences->string(QStringLiteral("registry_name_") + phone))
            deviceRegistry.insert(phone, *name);
    }

    // 5–6. Local store and its demo seed.
    co_await openLocalStore();
    co_await seedDemoData();

    // 7–8. Background work that never fails the initialisation.
    startAgrovetStoreRefresh();
    initConnectivity();

    // 9. Remembered user and stored session.
    lastRememberedPhone = (co_await secureStorage->read(QStringLiteral("last_remembered_phone"))).value_or(QString());
    lastRememberedName = (co_await secureStorage->read(QStringLiteral("last_remembered_name"))).value_or(QString());
    const std::optional<QString> storedPhone = co_await secureStorage->read(QStringLiteral("session_phone"));
    const std::optional<QString> storedName = co_await secureStorage->read(QStringLiteral("session_name"));

    // 10. Every start ends at the PIN unlock.
    co_await restoreSupabaseSessionForUnlock(storedName.value_or(QString()), storedPhone.value_or(QString()));

    // 11–12.
    clearInMemoryLists();
    isInitialized = true;

    // 13–15.
    if (isSupabaseActive())
        listenForAuthStateChanges();
    if (isAuthenticated)
        startVerificationStatusMonitoring();
    notifyListeners();
}

bool AppState::isSupabaseActive() const
{
    try {
        return Backend::isInitialized()
            && !Backend::configuredUrl().contains(QLatin1String("your-project-id"));
    } catch (...) {
        return false;
    }
}

AppState::ListenerId AppState::addListener(std::function<void()> listener)
{
    const ListenerId id = m_nextListenerId++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void AppState::removeListener(ListenerId id)
{
    m_listeners.removeIf([id](const auto &entry) { return entry.first == id; });
}

void AppState::notifyListeners()
{
    if (isDisposed)
        return;
    // A copy: a listener may add or remove listeners while it runs.
    const auto listeners = m_listeners;
    for (const auto &entry : listeners) {
        try {
            entry.second();
        } catch (const std::exception &error) {
            if (!QString::fromUtf8(error.what()).contains(QLatin1String("defunct")))
                throw;
        }
    }
    Q_EMIT changed();
}

void AppState::dispose()
{
    if (isDisposed)
        return;
    isDisposed = true;
    disconnect(m_lifecycleConnection);
    disconnect(connectivitySubscription);
    disconnect(authSubscription);
    authSubscription = {};
    lifecycleLockTimer.reset();
    autoSyncTimer.reset();
    kycPollTimer.reset();
    stopPlotVerificationPolling();
    unsubscribePlotVerificationChannel();
    m_listeners.clear();
}

QString AppState::currentLocale() const
{
    const bool swahili = language == QLatin1String("Kiswahili") || language == QLatin1String("SW")
        || language == QLatin1String("Swahili");
    return swahili ? QStringLiteral("sw_KE") : QStringLiteral("en_KE");
}

QString AppState::describe(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

void AppState::clearInMemoryLists()
{
    activityList.clear();
    plotList.clear();
    batchList.clear();
    syncLogs.clear();
    pendingOutboxEvents.clear();
}
