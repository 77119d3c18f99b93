#pragma once

#include "domain/role_alert.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtGui/QColor>

// How one alert tile reads: its time text, its severity colour and its category icon.
namespace AlertTile {

// "<minutes>m ago" below an hour (0 for less than a minute, and for a time ahead of
// `now`), "<hours>h ago" below a day, else the local date ("yMMMd") in `localeName`.
QString formatTime(const QDateTime &time, const QDateTime &now, const QString &localeName);

// Blue for info, dark amber for warning, amber for action required, red for critical; the
// icon circle is this colour at 12 %.
QColor severityColor(AlertSeverity severity);
QColor severityTint(AlertSeverity severity);

// The AppIcon name of a category: a shield with a check for onboarding, a box for intake,
// a card for credit, a machine for processing, people for staff, an inbox arrow for
// inbound, a gavel for disputes, a truck for shipments, a blocked sign for quarantine, a
// ticked checklist for compliance and a form for enrolment.
QString categoryIcon(AlertCategory category);

} // namespace AlertTile
