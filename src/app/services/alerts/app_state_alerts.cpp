// The role alerts half of AppState: the revision signal, the unified notification feed and

// the process's alerts controller.
#include "services/app_state.h"
#include "utils/json_numbers.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/alerts/role_alert_sources.h"
#include "services/alerts/role_alerts_cache.h"
#include "services/alerts/role_alerts_controller.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcAlerts, "kavendu.alerts")

namespace {

// The keys are the argument names of "list_role_notification_events", so they have to match the
// backend function letter for letter. The limit travels as a JSON number, not as text.
QJsonObject alertsFeedParams(const QString &role, const QString &legacySource, int limit)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_role"), role);
    params.insert(QStringLiteral("p_legacy_source"), legacySource);
    params.insert(QStringLiteral("p_limit"), limit);
    return params;
}

// The key is read as Latin-1, so it has to be a plain ASCII literal.
QJsonObject alertsOneParam(const char *key, const QString &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

// The feed's rows; anything but a list of maps is a malformed answer.
QList<QVariantMap> alertsFeedRows(const QJsonValue &answer)
{
    // Null counts as malformed too. Throwing keeps a broken answer apart from an empty list, which
    // means that there are no notifications.
    if (!answer.isArray())
        throw StateError(QStringLiteral("The role notification feed returned an invalid response."));
    QList<QVariantMap> rows;
    const QJsonArray list = answer.toArray();
    rows.reserve(list.size());
    for (const QJsonValue &entry : list) {
        // One entry that is not a map rejects the whole answer, and the rows already read are
        // dropped with it.
        if (!entry.isObject())
            throw StateError(QStringLiteral("The role notification feed returned an invalid response."));
        rows.append(entry.toObject().toVariantMap());
    }
    return rows;
}

// Reads the count leniently, because the badge it feeds can do without it: a number or a numeric
// text counts, and anything else gives 0 instead of an error.
int alertsCountOf(const QJsonValue &answer)
{
    if (!answer.isObject())
        return 0;
    const QJsonValue value = answer.toObject().value(QStringLiteral("pending_credit_requests"));
    // A number that wholeNumber does not accept within the int range becomes 0.
    if (value.isDouble())
        return int(JsonNumbers::wholeNumber(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()).value_or(0));
    // toInt gives 0 for text that is not a whole number or does not fit an int: " 7 " gives 7,
    // "7.5" gives 0.
    if (value.isString())
        return value.toString().trimmed().toInt();
    return 0;
}

} // namespace

// Both are defined here because the header only forward-declares RoleAlertsController, and the
// unique_ptr member needs the complete type to destroy it.
AppStateAlerts::AppStateAlerts() = default;
AppStateAlerts::~AppStateAlerts() = default;

// The downcast needs no check because this object is the base part of an AppState. It must not be
// used from this class's constructor or destructor, when the AppState part does not exist.
AppState &AppStateAlerts::alertsCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateAlerts::alertsCore() const
{
    return static_cast<const AppState &>(*this);
}

void AppStateAlerts::clearRoleAlertsCache()
{
    AppState &s = alertsCore();
    Preferences *preferences = s.preferences ? s.preferences : PlatformRegistry::find<Preferences>();
    if (preferences)
        RoleAlertsCache(*preferences).clearNow();
}

void AppStateAlerts::invalidateRoleAlerts()
{
    AppState &s = alertsCore();
    // Both revisions rise before the listeners are notified, so a listener that compares them
    // already sees the new values.
    ++s.alertRevision;
    ++s.workspaceRevision;
    s.scheduleProcessingHubCountsRefresh();
    s.notifyListeners();
}

RoleAlertsController &AppStateAlerts::roleAlertsController()
{
    // The controller is stored in the member before its refresh starts, so a call that comes back
    // here during that load finds it instead of making a second one.
    if (!m_roleAlertsController) {
        m_roleAlertsController = std::make_unique<RoleAlertsController>(alertsCore());
        m_roleAlertsController->markOwnedByState();
        // The first load, without force; it owns itself.
        m_roleAlertsController->refresh(false);
    }
    return *m_roleAlertsController;
}

// The parameters are taken by value because they live on in the coroutine while it waits; a
// reference could outlast the caller's variable.
QCoro::Task<QList<QVariantMap>> AppStateAlerts::loadRoleNotificationEvents(QString legacySource, int limit, UserRole role)
{
    AppState &s = alertsCore();
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return QList<QVariantMap>();
    const QJsonObject params = alertsFeedParams(role.name(), legacySource, limit);
    const QJsonValue answer = co_await s.backendRpc(QStringLiteral("list_role_notification_events"), params);
    co_return alertsFeedRows(answer);
}

QCoro::Task<int> AppStateAlerts::loadAgrovetPendingCreditAlertCount()
{
    AppState &s = alertsCore();
    // Other roles get 0 without a backend call.
    if (!s.isSupabaseActive() || !s.isOnline || s.currentRole != UserRole::agrovet)
        co_return 0;
    int count = 0;
    std::exception_ptr failure;
    try {
        const QJsonValue answer = co_await s.backendRpc(QStringLiteral("get_agrovet_role_alert_counts"));
        count = alertsCountOf(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAlerts).noquote() << QStringLiteral("Could not load agrovet alert counts: ")
                                             + AppState::describe(failure);
        co_return 0;
    }
    co_return count;
}

// The access state decides first. For a rejected or suspended farmer it says nothing about the
// documents, so the stored KYC status decides: "Draft" in its canonical form raises the alert, any
// other status does not.
bool AppStateAlerts::needsFarmerKycOnboardingAlert() const
{
    const AppState &s = alertsCore();
    if (!s.hasFarmerEnrollment())
        return false;
    switch (s.farmerAccessState()) {
    case FarmerAccessState::verified:
    case FarmerAccessState::underReview:
        return false;
    case FarmerAccessState::changesRequested:
    case FarmerAccessState::draft:
    case FarmerAccessState::notStarted:
        return true;
    case FarmerAccessState::rejected:
    case FarmerAccessState::suspended:
        break;
    }
    return AppState::canonicalKycStatus(s.kycStatus) == QLatin1String("Draft");
}

QCoro::Task<> AppStateAlerts::markRoleNotificationEventRead(QString notificationEventId)
{
    AppState &s = alertsCore();
    const QJsonObject params = alertsOneParam("p_notification_event_id", notificationEventId);
    // An exception leaves the coroutine here, so the revisions stay as they were.
    co_await s.backendRpc(QStringLiteral("mark_role_notification_event_read"), params);
    invalidateRoleAlerts();
}

QCoro::Task<std::optional<QString>> AppStateAlerts::lookupUnifiedNotificationEventId(QString legacyId,
                                                                                   QString legacySource)
{
    AppState &s = alertsCore();
    std::optional<QString> found;
    std::exception_ptr failure;
    try {
        // Offline, this gives no rows, so the lookup ends with none rather than an error.
        const QList<QVariantMap> rows = co_await loadRoleNotificationEvents(legacySource, 50, s.currentRole);
        for (const QVariantMap &row : rows) {
            if (AlertSources::textOf(row, QStringLiteral("legacy_id")).value_or(QString()) == legacyId) {
                // A matching row without an event id gives an empty text, not none, so callers
                // have to check for both.
                found = AlertSources::textOf(row, QStringLiteral("notification_event_id")).value_or(QString());
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcAlerts).noquote() << QStringLiteral("Could not resolve unified notification event id: ")
                                             + AppState::describe(failure);
        co_return std::nullopt;
    }
    co_return found;
}

QCoro::Task<> AppStateAlerts::markFarmerIntakeEventRead(QString eventId)
{
    AppState &s = alertsCore();
    if (s.currentRole == UserRole::farmer) {
        // A lookup that failed, ran offline or matched no row arrives here as none and turns into
        // the error below.
        const std::optional<QString> unified =
            co_await lookupUnifiedNotificationEventId(eventId, QString::fromLatin1(AlertSources::farmerIntakeEvents));
        if (!unified || unified->isEmpty())
            throw StateError(QStringLiteral("Unified farmer intake event not found for mark-read."));
        // This call invalidates the alerts itself, so the farmer's path returns without doing it
        // again.
        co_await markRoleNotificationEventRead(*unified);
        co_return;
    }
    const QJsonObject params = alertsOneParam("p_event_id", eventId);
    co_await s.backendRpc(QStringLiteral("mark_farmer_intake_event_read"), params);
    invalidateRoleAlerts();
}
