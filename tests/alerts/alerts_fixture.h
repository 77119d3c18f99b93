/*
 * Small builders shared by the alerts tests: an alert, a scope, a UTC time and the list of ids
 * that stands for a list of alerts in comparisons. They fix what a case does not care about, such
 * as the phone, the month and the source, so a test spells out just what it checks.
 */
#pragma once

#include "domain/role_alert.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <ostream>

// Has to stay in the global namespace beside QString, since googletest finds PrintTo through the
// namespace of its argument.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace AlertsTest {

inline const QString kPhone = QStringLiteral("+254711000333");

// One alert with only what a case needs.
inline RoleAlertItem alert(const QString &id, AlertKind kind, AlertSeverity severity,
                           std::optional<QDateTime> at = std::nullopt, bool read = false, bool actionable = true)
{
    RoleAlertItem item;
    item.id = id;
    item.source = QStringLiteral("role_notification_events");
    item.kind = kind;
    item.severity = severity;
    // The title repeats the id, so it is never empty unless a test clears it.
    item.title = id;
    item.occurredAt = at;
    item.isRead = read;
    item.isActionable = actionable;
    return item;
}

inline QDateTime utc(int day, int hour = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::UTC);
}

inline QStringList ids(const QList<RoleAlertItem> &items)
{
    // Keeps the order of the items, so comparing with an expected list checks sorting as well as
    // membership.
    QStringList out;
    for (const RoleAlertItem &item : items)
        out.append(item.id);
    return out;
}

inline AlertScope scope(UserRole role, std::optional<QString> facility = std::nullopt,
                        std::optional<QString> store = std::nullopt)
{
    AlertScope s;
    s.phone = kPhone;
    s.role = role;
    s.facilityId = facility;
    s.agrovetStoreId = store;
    return s;
}

} // namespace AlertsTest
