/*
 * Names, compares, sorts, splits and counts alerts without changing the lists it is given. The
 * enums' declared order carries meaning: it indexes the name lists and sets the severity rank used
 * for sorting. The two section filters are exact complements, so an alert lands in one section and
 * never in both. The badge counts the whole action section plus the unread events of the other.
 */
#include "domain/role_alert.h"

#include <QtCore/QHash>

#include <algorithm>

namespace AlertEnums {

// The names must stay in the order of the enumerators, because name() uses the enum's number as
// the index.
const QStringList &kindNames()
{
    static const QStringList names{QStringLiteral("event"), QStringLiteral("action")};
    return names;
}

const QStringList &severityNames()
{
    static const QStringList names{QStringLiteral("info"), QStringLiteral("warning"), QStringLiteral("actionRequired"),
                                   QStringLiteral("critical")};
    return names;
}

const QStringList &categoryNames()
{
    static const QStringList names{
        QStringLiteral("onboarding"), QStringLiteral("intake"),   QStringLiteral("credit"),
        QStringLiteral("processing"), QStringLiteral("staff"),    QStringLiteral("inbound"),
        QStringLiteral("dispute"),    QStringLiteral("shipment"), QStringLiteral("quarantine"),
        QStringLiteral("compliance"), QStringLiteral("enrollment"),
    };
    return names;
}

QString name(AlertKind kind)
{
    // A number outside the list gives an empty string, as value() checks the range.
    return kindNames().value(int(kind));
}

QString name(AlertSeverity severity)
{
    return severityNames().value(int(severity));
}

QString name(AlertCategory category)
{
    return categoryNames().value(int(category));
}

int rank(AlertSeverity severity)
{
    // Warning is the second enumerator, number 1, so its rank is 2; reordering the enum would
    // change the sort.
    return int(severity) + 1;
}

} // namespace AlertEnums

RoleAlertItem RoleAlertItem::copyWith(std::optional<bool> read) const
{
    RoleAlertItem copy = *this;
    if (read)
        copy.isRead = *read;
    return copy;
}

bool RoleAlertItem::operator==(const RoleAlertItem &other) const
{
    // Covers every field, so two loads of one alert differ once its read flag changes, though the
    // id is the same.
    return id == other.id && source == other.source && kind == other.kind && category == other.category
        && severity == other.severity && title == other.title && body == other.body && occurredAt == other.occurredAt
        && isRead == other.isRead && isActionable == other.isActionable && destination == other.destination
        && metadata == other.metadata;
}

QString AlertScope::cacheKey() const
{
    // An absent facility and an empty one give the same key: " 0700 " as a farmer with neither id
    // is "0700:farmer::".
    return phone.trimmed() + QLatin1Char(':') + role.name() + QLatin1Char(':') + facilityId.value_or(QString())
        + QLatin1Char(':') + agrovetStoreId.value_or(QString());
}

size_t qHash(const AlertScope &scope, size_t seed)
{
    // Hashes the very text that equality compares, so equal scopes always hash alike.
    return ::qHash(scope.cacheKey(), seed);
}

RoleAlertsLoadResult RoleAlertsLoadResult::empty()
{
    return RoleAlertsLoadResult{};
}

RoleAlertsLoadResult RoleAlertsLoadResult::copyWithScope(const AlertScope &newScope) const
{
    RoleAlertsLoadResult result;
    result.scope = newScope;
    return result;
}

QList<RoleAlertItem> sortRoleAlerts(const QList<RoleAlertItem> &items)
{
    // The start of the epoch in local time stands in for a missing time.
    static const qint64 epochLocal = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
    // Sorting these small keys computes each rank and time once and copies each alert only once,
    // at the end.
    struct Keyed {
        int rank;
        qint64 at;
        qsizetype index;
    };
    QList<Keyed> keys;
    keys.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const RoleAlertItem &item = items.at(i);
        // An invalid time is treated like a missing one.
        const qint64 at = item.occurredAt && item.occurredAt->isValid() ? item.occurredAt->toMSecsSinceEpoch() : epochLocal;
        keys.append(Keyed{AlertEnums::rank(item.severity), at, i});
    }
    // Both comparisons are strict, as the sort requires: full ties return false and keep their
    // given order. Yesterday's critical alert comes before today's warning.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed &a, const Keyed &b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return a.at > b.at;
    });
    QList<RoleAlertItem> sorted;
    sorted.reserve(items.size());
    for (const Keyed &k : std::as_const(keys))
        sorted.append(items.at(k.index));
    return sorted;
}

QList<RoleAlertItem> actionAlerts(const QList<RoleAlertItem> &items)
{
    QList<RoleAlertItem> out;
    for (const RoleAlertItem &item : items) {
        if (item.kind == AlertKind::action && item.isActionable)
            out.append(item);
    }
    return out;
}

QList<RoleAlertItem> updateAlerts(const QList<RoleAlertItem> &items)
{
    QList<RoleAlertItem> out;
    for (const RoleAlertItem &item : items) {
        if (item.kind == AlertKind::event || !item.isActionable)
            out.append(item);
    }
    return out;
}

int countAlertsForBadge(const QList<RoleAlertItem> &items)
{
    int count = 0;
    for (const RoleAlertItem &item : items) {
        // The read flag matters for events only; an actionable action counts even when read.
        if (item.isUnreadEvent() || (item.kind == AlertKind::action && item.isActionable))
            ++count;
    }
    return count;
}

QString formatAlertBadgeCount(int count)
{
    if (count < 1)
        return {};
    if (count > 9)
        return QStringLiteral("9+");
    return QString::number(count);
}
