// AppState's outbox, sync, connectivity, realtime and restore operations. The work itself
// lives in services/sync/; these are the entry points the rest of the application calls.
#include "services/app_state.h"

#include "platform/clock.h"
#include "platform/network/network_layer.h"
#include "services/isar_service.h"
#include "services/phone_text.h"
#include "services/sync/cloud_restore.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kinds.h"
#include "services/sync/reachability_probe.h"
#include "services/sync/realtime_data_sync.h"
#include "services/sync/sync_engine.h"
#include "utils/state_error.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcSync)
Q_LOGGING_CATEGORY(lcConnectivity, "kavendu.connectivity")

namespace {

using namespace std::chrono_literals;

QCoro::Task<> done() { co_return; }

// On Linux the platform's connectivity notifications come from NetworkManager over the
// system bus: it is the backend the network layer's watch (QNetworkInformation) asks for
// there, and asking loads the network module and every notification plugin first (with the D-Bus, GIO and GLib object
// libraries and a D-Bus thread). Where no system bus can be reached no backend can be made,
// so nothing is loaded.
bool platformConnectivityCanAnswer()
{
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
    if (!qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        return true;
    return QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket"))
           || QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket"));
#else
    return true;
#endif
}

// One probe whose result goes to setOnlineStatus, unless the state went away meanwhile.
QCoro::Task<> probeAndReport(QPointer<AppState> state)
{
    if (!state)
        co_return;
    const bool online = co_await state->checkRealInternetAccess();
    if (state && !state->isDisposed)
        state->setOnlineStatus(online);
}

QCoro::Task<> autoSyncTick(QPointer<AppState> state)
{
    if (!state || !state->isSupabaseActive())
        co_return;
    const bool online = co_await state->checkRealInternetAccess();
    if (!state || state->isDisposed)
        co_return;
    if (online != state->isOnline) {
        state->setOnlineStatus(online);
        co_return;
    }
    const int unsynced = state->totalUnsyncedCount();
    if (online && unsynced > 0 && !state->isSyncing) {
        qCInfo(lcSync).noquote() << QStringLiteral("Auto-sync timer: Automatically syncing %1 unsynced items in background...").arg(unsynced);
        RealtimeDataSync::startDetached([state] { return state ? state->syncPendingActivities() : done(); },
                                        QStringLiteral("Sync run"));
    }
}

} // namespace

// ---- Outbox ----------------------------------------------------------------------------

namespace {

const char kStoreNotOpen[] = "The change could not be kept on this device for a later sync: the local store is not open.";

// The new event joins the in-memory queue in its place (oldest first, then by id) instead
// of the whole queue being read again: queueing stays as cheap at 10,000 waiting events as
// at ten.
void joinPendingList(AppState &state, const OutboxEvent &event)
{
    if (event.userPhone.isEmpty() || PhoneText::normalize(state.sessionPhone) != event.userPhone)
        return;
    QList<OutboxEvent> &queue = state.pendingOutboxEvents;
    qsizetype at = queue.size();
    while (at > 0) {
        const OutboxEvent &before = queue.at(at - 1);
        if (before.timestamp.value() < event.timestamp.value()
            || (before.timestamp.value() == event.timestamp.value() && before.id < event.id))
            break;
        --at;
    }
    queue.insert(at, event);
}

// The events of the writes. A write of a kind with no descriptor could never be sent: it
// is refused before anything (records or events) is written.
QList<OutboxEvent> eventsOfWrites(const AppState &state, const QList<OutboxWrite> &writes)
{
    for (const OutboxWrite &w : writes)
        if (!OutboxKinds::find(w.tableName))
            throw StateError(QStringLiteral("The change was not kept: \"%1\" is not a kind of backend write this app can send.")
                                 .arg(w.tableName));
    QList<OutboxEvent> events;
    events.reserve(writes.size());
    for (const OutboxWrite &w : writes)
        events.append(Outbox::makeEvent(state.sessionPhone, w.tableName, w.recordId, w.action, w.payload));
    return events;
}

} // namespace

QCoro::Task<> AppState::queueOutboxEvent(QString tableName, QString recordId, QString action, QVariantMap payload)
{
    // Named, not temporaries of the co_await below (GCC 12 destroys those twice).
    const std::function<void()> noRecords;
    QList<OutboxWrite> writes;
    writes.append(OutboxWrite{std::move(tableName), std::move(recordId), std::move(action), std::move(payload)});
    co_await saveAndQueue(noRecords, writes);
}

QCoro::Task<> AppState::saveAndQueue(std::function<void()> records, QList<OutboxWrite> writes)
{
    if (writes.isEmpty()) {
        isar().writeBatch(records);
        co_return;
    }
    QList<OutboxEvent> events = eventsOfWrites(*this, writes);
    if (!isar().saveWithOutboxEvents(records, events))
        throw StateError(QString::fromLatin1(kStoreNotOpen));
    for (const OutboxEvent &event : std::as_const(events))
        joinPendingList(*this, event);
    notifyListeners();
}

QCoro::Task<bool> AppState::saveAndSend(std::function<void()> records, QList<OutboxWrite> queued, OutboxWrite sent,
                                        std::function<QCoro::Task<bool>()> direct)
{
    QList<OutboxWrite> writes = queued;
    writes.append(sent);
    QList<OutboxEvent> events = eventsOfWrites(*this, writes);
    // A store that is not open keeps nothing; the backend may still take the change.
    const bool stored = isar().saveWithOutboxEvents(records, events);
    if (stored) {
        for (qsizetype i = 0; i + 1 < events.size(); ++i)
            joinPendingList(*this, events.at(i));
        if (events.size() > 1)
            notifyListeners();
    }
    const OutboxEvent carried = events.last();
    if (stored)
        heldOutboxEvents.insert(carried.id);
    bool taken = false;
    std::exception_ptr failure;
    try {
        taken = co_await direct();
    } catch (...) {
        failure = std::current_exception();
    }
    if (stored)
        heldOutboxEvents.remove(carried.id);
    if (taken) {
        if (stored) {
            try {
                co_await isar().deleteOutboxEvent(carried.id);
            } catch (const std::exception &e) {
                // Left queued, the change is sent once more; the backend takes it as the same write.
                qCWarning(lcSync).noquote() << QStringLiteral("[Outbox] Event #%1 stays queued after its direct write: %2")
                                                   .arg(carried.id)
                                                   .arg(QString::fromUtf8(e.what()));
                joinPendingList(*this, carried);
                notifyListeners();
            }
        }
        co_return true;
    }
    if (!stored) {
        if (failure)
            std::rethrow_exception(failure);
        throw StateError(QString::fromLatin1(kStoreNotOpen));
    }
    joinPendingList(*this, carried);
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
    co_return false;
}

QCoro::Task<> AppState::refreshPendingOutboxEvents()
{
    const QString phone = PhoneText::normalize(sessionPhone);
    QList<OutboxEvent> events;
    if (!phone.isEmpty())
        events = co_await Outbox::pendingFor(isar(), phone);
    pendingOutboxEvents = withoutHeldOutboxEvents(events);
    notifyListeners();
}

QList<OutboxEvent> AppState::withoutHeldOutboxEvents(QList<OutboxEvent> events) const
{
    if (!heldOutboxEvents.isEmpty())
        events.removeIf([this](const OutboxEvent &e) { return heldOutboxEvents.contains(e.id); });
    return events;
}

int AppState::totalUnsyncedCount() const
{
    int local = 0;
    for (const ActivityEntry &a : activityList) {
        if (!a.isSynced)
            ++local;
    }
    for (const PlotItem &p : plotList) {
        if (p.isPendingVerification())
            ++local;
    }
    return std::max(int(pendingOutboxEvents.size()), local);
}

// ---- Sync engine -----------------------------------------------------------------------

QCoro::Task<> AppState::syncPendingActivities()
{
    co_await SyncEngine::run(*this);
}

void AppState::setOnlineStatus(bool online)
{
    const bool previous = isOnline;
    isOnline = online;
    notifyListeners();
    if (!online)
        return;
    if (previous != online || totalUnsyncedCount() > 0) {
        qCInfo(lcSync).noquote() << "Internet connection restored/verified: Auto-triggering background sync...";
        QPointer<AppState> guard(this);
        RealtimeDataSync::startDetached([guard] { return guard ? guard->syncPendingActivities() : done(); },
                                        QStringLiteral("Sync run"));
    }
    if (!sessionPhone.isEmpty()) {
        subscribeToRealtimeSync(sessionPhone);
        RealtimeDataSync::startDetached([this] { return refreshProfileFromRemote(); }, QStringLiteral("Profile refresh"));
    }
}

void AppState::startAutoSyncTimer()
{
    autoSyncTimer.reset();
    autoSyncTimer = TimerFactory::current().createTimer();
    QPointer<AppState> guard(this);
    connect(autoSyncTimer.get(), &Timer::timeout, this, [guard] { autoSyncTick(guard); });
    autoSyncTimer->start(30s);
}

// ---- Connectivity ----------------------------------------------------------------------

QCoro::Task<bool> AppState::checkRealInternetAccess()
{
    // The probe lives in this frame until its run is over; the result is a named local.
    const ReachabilityProbe probe(ReachabilityProbe::configuredTargets(isSupabaseActive()));
    const bool online = co_await probe.run();
    co_return online;
}

void AppState::initConnectivity()
{
    // 1–2. Platform notifications and the current connectivity (now, or after the first
    // frame when the start-up deferred them).
    if (!deferPlatformConnectivity)
        attachPlatformConnectivity();
    probeAndReport(QPointer<AppState>(this));
    // 3.
    startAutoSyncTimer();
}

void AppState::attachPlatformConnectivity()
{
    if (m_platformConnectivityAttached || isDisposed)
        return;
    m_platformConnectivityAttached = true;
    QPointer<AppState> guard(this);
    // 1. Platform notifications: each one runs the probe, whatever it reports.
    if (platformConnectivityCanAnswer())
        m_connectivityWatch = NetworkModule::connectivityWatch();
    if (m_connectivityWatch) {
        connectivitySubscription = connect(m_connectivityWatch.get(), &ConnectivityWatch::reachabilityChanged, this,
                                           [guard] { probeAndReport(guard); });
    } else {
        qCWarning(lcConnectivity).noquote() << "Failed to initialize connectivity stream: no connectivity backend is available";
        // 2. The current connectivity, once (the watch asks for it when it is made).
        qCWarning(lcConnectivity).noquote() << "Could not start initial connectivity check: no connectivity backend is available";
    }
}

// ---- Realtime --------------------------------------------------------------------------

void AppState::subscribeToRealtimeSync(QString phone)
{
    RealtimeDataSync::subscribe(*this, phone);
}

void AppState::unsubscribeRealtimeSync()
{
    RealtimeDataSync::tearDown(*this, true);
}

void AppState::startRealtimeHeartbeat(QString phone)
{
    RealtimeDataSync::startHeartbeat(*this, phone);
}

// ---- Restore ---------------------------------------------------------------------------

QCoro::Task<> AppState::restoreUserDataFromCloud(QString phone)
{
    co_await CloudRestore::run(*this, phone);
}
