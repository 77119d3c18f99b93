#pragma once

#include "services/farmer/activity_entry.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/qrgb.h>

// What the farm activity ledger shows of the activity list: which entries, grouped under
// which date labels, in which colours.
namespace ActivityLedger {

// The filter chips, in order.
QStringList filters();

// Hidden: credit and input-financing records (by type or title), entries of another type
// than the filter (exact), and entries whose title, type and details miss the query
// (case-insensitive).
bool isVisible(const ActivityEntry &entry, const QString &filter, const QString &query);
QList<ActivityEntry> visibleEntries(const QList<ActivityEntry> &entries, const QString &filter, const QString &query);

// "Today", "Yesterday", a weekday form for 0 to 6 days ago ("Monday, 2 Mar") and the month
// and year for anything older or at least a day ahead ("March 2026").
QString dateGroupHeader(const QDateTime &time, const QDateTime &now);
// "09:05".
QString formatTime(const QDateTime &time);
// "2/3/2026 at 09:05".
QString formatFullDate(const QDateTime &time);

// One row of the flattened list: a date label with its group's size, or an entry.
struct Row
{
    bool isHeader = false;
    QString label;      // header rows
    int groupCount = 0; // header rows
    int entryIndex = -1; // entry rows: index into the visible entries
};
// Per group (in the order its label first occurs) its label row, then its entries.
QList<Row> groupedRows(const QList<ActivityEntry> &visible, const QDateTime &now);
// "1 log", "2 logs".
QString logCountText(int count);

// The colour of an activity type (icon tiles, badges, tints).
QRgb typeColor(const QString &type);
// The icon of an activity type (an AppIcon name): a scale, a water drop, scissors, an
// insect, waves, a landscape, else a leaf.
QString typeIcon(const QString &type);

// The empty state's title and line for a filter and query.
QString emptyTitle(const QString &filter, const QString &query);
QString emptyLine(const QString &query);

// The selection rule: the visible entry with `selectedId`, else the first visible one.
std::optional<int> selectedIndex(const QList<ActivityEntry> &visible, const std::optional<QString> &selectedId);

} // namespace ActivityLedger
