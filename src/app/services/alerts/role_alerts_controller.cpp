/*
 * Holds the current role alerts and keeps them in step with the app state. A cached copy can fill
 * the result at creation; a change of scope or alert revision then forces a refresh, which may
 * fall back to the cache. Loads can overlap because coroutines give up the thread while they wait,
 * so a scope generation and a load serial decide which one may store its result. After a wait, a
 * QPointer tells whether the controller still exists before its members are touched. Marking an
 * event read goes to the backend first and changes the local copy only on success.
 */
#include "services/alerts/role_alerts_controller.h"

#include "l10n/user_error_text.h"
#include "platform/clock.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/alerts/role_alert_sources.h"
#include "services/alerts/role_alerts_cache.h"
#include "services/alerts/role_alerts_repository.h"
#include "services/app_state.h"
#include "utils/awaited.h"

#include <QtCore/QPointer>

namespace {

// What a load that failed as a whole shows: one error of the source "role_alerts".
RoleAlertsLoadResult alertsFailedLoad(const std::exception_ptr &failure, const AlertScope &scope, bool online)
{
    // The exception becomes an ordinary result with an error and no items, so runRefresh sends it
    // down the same cache fallback as an empty load with errors.
    RoleAlertsLoadResult result;
    result.sourceErrors.append(AlertSourceError{QString::fromLatin1(AlertSources::roleAlerts),
                                                UserErrorText::loadMessage(failure, QStringLiteral("Role alerts"))});
    result.loadedAt = Clock::current().now();
    result.isStale = !online;
    result.scope = scope;
    return result;
}

// The cached items in place of an empty or offline load, with the load's own errors.
RoleAlertsLoadResult alertsWithCachedItems(const RoleAlertsLoadResult &fresh, const RoleAlertsLoadResult &cached)
{
    RoleAlertsLoadResult merged;
    merged.items = cached.items;
    merged.sourceErrors = fresh.sourceErrors;
    // The time must describe the items shown, so the cached one wins. The fresh time is used only
    // when the cached document had none.
    merged.loadedAt = cached.loadedAt ? cached.loadedAt : fresh.loadedAt;
    merged.isStale = true;
    merged.scope = fresh.scope;
    return merged;
}

// Missing and null both give empty text, which markAtBackend takes as having no id.
QString alertsMetadataText(const RoleAlertItem &item, const char *key)
{
    const QVariant value = item.metadata.value(QString::fromLatin1(key));
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

} // namespace

RoleAlertsController::RoleAlertsController(AppState &state)
    : m_state(state)
{
    m_scope = RoleAlertsRepository(m_state).currentScope();
    // Kept apart from m_scope, which runRefresh also moves: onStateChanged needs the last scope it
    // reacted to itself.
    m_listenedScope = m_scope;
    m_listenedRevision = m_state.alertRevision;
    m_listenerId = m_state.addListener([this] { onStateChanged(); });
    // Not awaited: the task runs up to its first wait and finishes later through the event loop.
    applyCachedAtCreation(m_scope);
}

RoleAlertsController::~RoleAlertsController()
{
    // The state's own controller lives as long as the state; one made beside it (a test,
    // a preview) must not leave its listener behind.
    if (!m_ownedByState)
        m_state.removeListener(m_listenerId);
}

// The state's own preferences take precedence; the registry serves a state that has none.
Preferences &RoleAlertsController::preferences() const
{
    if (m_state.preferences)
        return *m_state.preferences;
    return PlatformRegistry::get<Preferences>();
}

void RoleAlertsController::notify()
{
    Q_EMIT changed();
}

void RoleAlertsController::onStateChanged()
{
    const AlertScope scope = RoleAlertsRepository(m_state).currentScope();
    if (scope != m_listenedScope) {
        // Recorded before the call, so a state change raised while it runs is not taken for the
        // same scope change again.
        m_listenedScope = scope;
        invalidateScope(scope);
    }
    // When scope and revision change together, two forced refreshes start. The second has the
    // higher serial, so the first drops its result.
    if (m_state.alertRevision != m_listenedRevision) {
        m_listenedRevision = m_state.alertRevision;
        refresh(true);
    }
}

QCoro::Task<> RoleAlertsController::applyCachedAtCreation(AlertScope scope)
{
    QPointer<RoleAlertsController> self(this);
    RoleAlertsCache cache(preferences());
    const std::optional<RoleAlertsLoadResult> cached = co_await cache.load(scope);
    if (!self || !cached)
        co_return;
    // A copy that arrives after a load stored its result, or for a scope left since,
    // would put older alerts over newer ones.
    if (m_loadStored || m_scope != scope)
        co_return;
    m_result = *cached;
    notify();
}

QCoro::Task<> RoleAlertsController::refresh(bool force)
{
    // An unforced call during a load returns at once; it does not wait for that load to end.
    if (m_isLoading && !force)
        co_return;
    co_await runRefresh();
}

QCoro::Task<> RoleAlertsController::runRefresh()
{
    QPointer<RoleAlertsController> self(this);
    const int generation = m_scopeGeneration;
    m_activeGeneration = generation;
    // A forced refresh may start while another load runs: only the newest one ends the loading.
    const quint64 load = ++m_loadSerial;
    m_isLoading = true;
    notify();

    if (m_state.currentRole == UserRole::aggregator) {
        // The scope then carries the facility that is active now.
        co_await m_state.refreshActivePrimaryFacilityId();
        if (!self)
            co_return;
    }

    RoleAlertsRepository repository(m_state);
    const AlertScope scope = repository.currentScope();
    m_scope = scope;
    RoleAlertsLoadResult result;
    const std::exception_ptr failure = co_await Awaited::failureOf(repository.loadAlerts(scope), result);
    if (!self)
        co_return;
    if (failure)
        result = alertsFailedLoad(failure, scope, m_state.isOnline);

    // If load 1 is waiting when a forced load 2 starts, the serial becomes 2. Load 1 then finds 1
    // != 2 and leaves without clearing m_isLoading, which load 2 does when it stores its result.
    if (m_activeGeneration != generation || m_scopeGeneration != generation || m_loadSerial != load)
        co_return; // superseded: the newer load stores its own result

    RoleAlertsCache cache(preferences());
    const bool offline = !m_state.isOnline;
    // There are three outcomes. Offline, or with errors and no items, a cached copy replaces the
    // items if there is one. Without errors the result is saved, even when empty, so old alerts do
    // not return. With three items and one error, the items are shown but not saved here.
    if (offline || (result.items.isEmpty() && !result.sourceErrors.isEmpty())) {
        const std::optional<RoleAlertsLoadResult> cached = co_await cache.load(scope);
        if (!self)
            co_return;
        // Reading the cache was another wait, so a newer load or scope may have taken over since
        // the last check.
        if (m_activeGeneration != generation || m_scopeGeneration != generation || m_loadSerial != load)
            co_return;
        if (cached)
            result = alertsWithCachedItems(result, *cached);
    } else if (result.sourceErrors.isEmpty()) {
        co_await cache.save(result);
        if (!self || m_loadSerial != load)
            co_return;
    }

    m_result = result;
    m_isLoading = false;
    // From here on the copy read at creation can no longer replace the result.
    m_loadStored = true;
    notify();
}

void RoleAlertsController::invalidateScope(AlertScope scope)
{
    // Raised first, so a load still waiting finds its generation outdated and cannot store a
    // result for the old scope. The refresh below is forced because such a load may still have
    // m_isLoading set.
    ++m_scopeGeneration;
    m_scope = scope;
    m_result = m_result.copyWithScope(scope);
    notify();
    refresh(true);
}

QCoro::Task<bool> RoleAlertsController::markAtBackend(RoleAlertItem item)
{
    // Each source keeps its event id under its own metadata key. Any other source, or an empty id,
    // gives false and no backend call is made.
    QString id;
    const QString source = item.source;
    if (source == QLatin1String(AlertSources::roleNotificationEvents))
        id = alertsMetadataText(item, "notification_event_id");
    else if (source == QLatin1String(AlertSources::farmerIntakeEvents))
        id = alertsMetadataText(item, "event_id");
    else if (source == QLatin1String(AlertSources::processorNotifications))
        id = alertsMetadataText(item, "notification_id");
    else
        co_return false;
    if (id.isEmpty())
        co_return false;
    try {
        if (source == QLatin1String(AlertSources::roleNotificationEvents))
            co_await m_state.markRoleNotificationEventRead(id);
        else if (source == QLatin1String(AlertSources::farmerIntakeEvents))
            co_await m_state.markFarmerIntakeEventRead(id);
        else
            co_await m_state.markProcessorNotificationRead(id, std::nullopt);
    } catch (...) {
        // Silent: the event stays unread and the next load shows the backend's state.
        co_return false;
    }
    co_return true;
}

QCoro::Task<> RoleAlertsController::markEventRead(RoleAlertItem item)
{
    if (item.kind != AlertKind::event)
        co_return;
    QPointer<RoleAlertsController> self(this);
    const bool marked = co_await markAtBackend(item);
    if (!self || !marked)
        co_return;
    // Copied after the backend call, so a result stored by a load in the meantime is kept and only
    // the read mark is added.
    RoleAlertsLoadResult next = m_result;
    for (RoleAlertItem &entry : next.items) {
        if (entry.id == item.id)
            entry = entry.copyWith(true);
    }
    m_result = next;
    // A stale result, such as cached items, is marked on screen but not written back.
    if (!m_result.isStale) {
        RoleAlertsCache cache(preferences());
        co_await cache.save(m_result);
        if (!self)
            co_return;
    }
    notify();
}

QCoro::Task<> RoleAlertsController::markAllEventsRead()
{
    QPointer<RoleAlertsController> self(this);
    // A copy, because markEventRead replaces m_result while the loop runs. Events that arrive
    // after this point are not marked.
    const QList<RoleAlertItem> items = m_result.items;
    for (const RoleAlertItem &item : items) {
        if (!item.isUnreadEvent())
            continue;
        // One event at a time, each with its own save and notification. A failed one stays unread
        // and the loop goes on to the next.
        co_await markEventRead(item);
        if (!self)
            co_return;
    }
}
