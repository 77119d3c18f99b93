#pragma once

#include "domain/user_role.h"

#include <QtCore/QDateTime>
#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>
#include <variant>

// What one role alert is: the records of one alert, its destination, the scope a list of
// alerts belongs to and the outcome of one load, with the pure rules that sort a list,
// split it into the screen's two sections and count the header badge. Every record is a
// value; a list is rebuilt, never edited in place.

// Stored and written by their names; the order is the declared order.
enum class AlertKind { event, action };
enum class AlertSeverity { info, warning, actionRequired, critical };
enum class AlertCategory {
    onboarding,
    intake,
    credit,
    processing,
    staff,
    inbound,
    dispute,
    shipment,
    quarantine,
    compliance,
    enrollment
};

namespace AlertEnums {
// The names of the values, in declared order ("event", "action"; "info", ...).
const QStringList &kindNames();
const QStringList &severityNames();
const QStringList &categoryNames();
QString name(AlertKind kind);
QString name(AlertSeverity severity);
QString name(AlertCategory category);
// 1 for info up to 4 for critical.
int rank(AlertSeverity severity);
} // namespace AlertEnums

// Where tapping an alert leads: one of the current role's five bottom tabs (0-based), a
// named route of the route table with optional arguments, or nothing.
struct TabDestination {
    int tabIndex = 0;
    bool operator==(const TabDestination &other) const { return tabIndex == other.tabIndex; }
};
struct NamedRouteDestination {
    QString route;
    QVariant arguments; // invalid: no arguments
    bool operator==(const NamedRouteDestination &other) const
    {
        return route == other.route && arguments == other.arguments;
    }
};
struct NoActionDestination {
    bool operator==(const NoActionDestination &) const { return true; }
};
using AlertDestination = std::variant<NoActionDestination, TabDestination, NamedRouteDestination>;

// One alert. `id` is made by its source from a fixed prefix and a key and is the same on
// every load for the same fact; `source` decides how an event is marked read.
struct RoleAlertItem {
    QString id;
    QString source;
    AlertKind kind = AlertKind::event;
    AlertCategory category = AlertCategory::onboarding;
    AlertSeverity severity = AlertSeverity::info;
    QString title;
    QString body;
    std::optional<QDateTime> occurredAt;
    bool isRead = false;
    bool isActionable = true;
    AlertDestination destination = NoActionDestination{};
    QVariantMap metadata;

    // A copy with the given fields replaced; the system only ever marks one read.
    RoleAlertItem copyWith(std::optional<bool> read = std::nullopt) const;
    bool isUnreadEvent() const { return kind == AlertKind::event && !isRead; }

    bool operator==(const RoleAlertItem &other) const;
};

// Whose alerts a list holds. Two scopes are one scope exactly when their cache keys are
// equal.
struct AlertScope {
    QString phone;
    UserRole role = UserRole::farmer;
    std::optional<QString> facilityId;     // aggregators: the active primary facility
    std::optional<QString> agrovetStoreId; // agrovet operators: the operator's store

    // "<trimmed phone>:<role>:<facility or empty>:<store or empty>".
    QString cacheKey() const;
    bool operator==(const AlertScope &other) const { return cacheKey() == other.cacheKey(); }
    bool operator!=(const AlertScope &other) const { return !(*this == other); }
};
size_t qHash(const AlertScope &scope, size_t seed = 0);

// One source that failed during a load: its name and the failure's own text.
struct AlertSourceError {
    QString source;
    QString message;
    bool operator==(const AlertSourceError &other) const
    {
        return source == other.source && message == other.message;
    }
};

// The outcome of one load.
struct RoleAlertsLoadResult {
    QList<RoleAlertItem> items; // sorted
    QList<AlertSourceError> sourceErrors;
    std::optional<QDateTime> loadedAt;
    bool isStale = false; // from the device's cache or loaded while offline
    AlertScope scope;

    // No items, errors or time, not stale, an empty phone and the farmer role.
    static RoleAlertsLoadResult empty();
    // An empty result for `scope`.
    RoleAlertsLoadResult copyWithScope(const AlertScope &scope) const;
};

// Highest severity first; within one severity the later time first, an alert without a
// time counting as the start of the epoch (local time). Ties keep no defined order (this
// keeps them as given).
QList<RoleAlertItem> sortRoleAlerts(const QList<RoleAlertItem> &items);
// The actionable actions, in the given order.
QList<RoleAlertItem> actionAlerts(const QList<RoleAlertItem> &items);
// Events and actions that are not actionable, in the given order.
QList<RoleAlertItem> updateAlerts(const QList<RoleAlertItem> &items);
// Unread events plus actionable actions.
int countAlertsForBadge(const QList<RoleAlertItem> &items);
// The text of an alert or tab badge: empty below 1, the number from 1 to 9, "9+" above.
QString formatAlertBadgeCount(int count);
