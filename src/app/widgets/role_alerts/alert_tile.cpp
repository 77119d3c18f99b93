/*
 * Maps an alert's time, severity and category to the text, colours and icon name its tile shows.
 * The functions keep no state: the list model calls formatTime when its rows are set, and the
 * delegate asks for the colours and icon while painting.
 */
#include "widgets/role_alerts/alert_tile.h"

#include "l10n/skeleton_date_format.h"

namespace AlertTile {

QString formatTime(const QDateTime &time, const QDateTime &now, const QString &localeName)
{
    // A time ahead of `now` gives a negative difference, which is raised to 0 and reads "0m ago".
    const qint64 elapsedMs = qMax<qint64>(0, time.msecsTo(now));
    // Both divisions round down: 59 min 59 s is 3599000 ms and reads "59m ago", 119 minutes read
    // "1h ago", and the date takes over at 24 full hours.
    const qint64 minutes = elapsedMs / 60000;
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    return formatSkeletonDate(time, QStringLiteral("yMMMd"), localeName);
}

QColor severityColor(AlertSeverity severity)
{
    switch (severity) {
    case AlertSeverity::info: return QColor(0x3B, 0x82, 0xF6);
    case AlertSeverity::warning: return QColor(0xD9, 0x77, 0x06);
    case AlertSeverity::actionRequired: return QColor(0xFF, 0xA0, 0x00);
    case AlertSeverity::critical: return QColor(0xEF, 0x44, 0x44);
    }
    // Reached only by a value outside the cases above, which gets the info blue.
    return QColor(0x3B, 0x82, 0xF6);
}

QColor severityTint(AlertSeverity severity)
{
    QColor tint = severityColor(severity);
    tint.setAlphaF(0.12f);
    return tint;
}

QString categoryIcon(AlertCategory category)
{
    switch (category) {
    case AlertCategory::onboarding: return QStringLiteral("verified_user");
    case AlertCategory::intake: return QStringLiteral("inventory_box");
    case AlertCategory::credit: return QStringLiteral("credit_card");
    case AlertCategory::processing: return QStringLiteral("factory");
    case AlertCategory::staff: return QStringLiteral("people");
    case AlertCategory::inbound: return QStringLiteral("move_to_inbox");
    case AlertCategory::dispute: return QStringLiteral("gavel");
    case AlertCategory::shipment: return QStringLiteral("local_shipping");
    case AlertCategory::quarantine: return QStringLiteral("block");
    case AlertCategory::compliance: return QStringLiteral("fact_check");
    case AlertCategory::enrollment: return QStringLiteral("assignment");
    }
    return QStringLiteral("bell");
}

} // namespace AlertTile
