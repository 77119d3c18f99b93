/*
 * Decides which activities the ledger shows and how they read on screen. Entries are first
 * narrowed by visibleEntries; its result then feeds groupedRows and selectedIndex, whose indexes
 * point into that narrowed list and not into the full one. Date labels are computed against a
 * `now` passed in by the caller, so one call groups all its entries by the same moment. Nothing
 * here keeps state between calls; the tables are constant.
 */
#include "services/farmer/activity_ledger_rules.h"

#include "utils/key_table.h"

#include <QtCore/QHash>

namespace {

const char *const ledgerWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const ledgerShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const ledgerLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

} // namespace

namespace ActivityLedger {

QStringList filters()
{
    return {QStringLiteral("All"),         QStringLiteral("Harvest"),    QStringLiteral("Fertilizer"),
            QStringLiteral("Pruning"),     QStringLiteral("Pest Control"), QStringLiteral("Irrigation"),
            QStringLiteral("Soil Prep")};
}

bool isVisible(const ActivityEntry &entry, const QString &filter, const QString &query)
{
    const QString type = entry.type.toLower();
    const QString title = entry.title.toLower();
    // This test comes before the filter, so these records stay hidden under "All" too. Details are
    // not looked at: an entry that mentions credit only there is still shown.
    if (type.contains(QLatin1String("credit")) || type.contains(QLatin1String("repayment"))
        || type.contains(QLatin1String("input financing")) || title.contains(QLatin1String("credit request"))
        || title.contains(QLatin1String("credit application")))
        return false;
    if (filter != QLatin1String("All") && entry.type != filter)
        return false;
    if (!query.isEmpty()) {
        const QString q = query.toLower();
        if (!title.contains(q) && !type.contains(q) && !entry.details.toLower().contains(q))
            return false;
    }
    return true;
}

QList<ActivityEntry> visibleEntries(const QList<ActivityEntry> &entries, const QString &filter, const QString &query)
{
    QList<ActivityEntry> out;
    for (const ActivityEntry &e : entries) {
        if (isVisible(e, filter, query))
            out.append(e);
    }
    return out;
}

QString dateGroupHeader(const QDateTime &time, const QDateTime &now)
{
    const QDate day = time.date();
    const QDate today = now.date();
    if (day == today)
        return QStringLiteral("Today");
    // The date 24 hours before today's midnight.
    const QDateTime midnight(today, QTime(0, 0), now.timeSpec());
    if (day == midnight.addSecs(-24 * 3600).date())
        return QStringLiteral("Yesterday");
    // Counts elapsed 24-hour spans, not calendar days, and the division drops the remainder. With
    // now at 2 March 2026 10:00, an entry of 23 February 11:00 is 6 days and 23 hours old, gives 6
    // and reads "Monday, 23 Feb"; one of 09:00 that day gives 7 and reads "February 2026". A time
    // less than 24 hours ahead gives 0, so tomorrow can take the weekday form.
    const qint64 days = time.msecsTo(now) / (24LL * 3600 * 1000);
    if (days >= 0 && days <= 6) {
        // dayOfWeek() counts from 1 for Monday and month() from 1 for January, hence the shift by
        // one into the tables.
        return QString::fromLatin1(ledgerWeekdays[day.dayOfWeek() - 1]) + QStringLiteral(", ")
            + QString::number(day.day()) + QLatin1Char(' ') + QString::fromLatin1(ledgerShortMonths[day.month() - 1]);
    }
    return QString::fromLatin1(ledgerLongMonths[day.month() - 1]) + QLatin1Char(' ') + QString::number(day.year());
}

QString formatTime(const QDateTime &time)
{
    return QStringLiteral("%1:%2").arg(time.time().hour(), 2, 10, QLatin1Char('0')).arg(time.time().minute(), 2, 10, QLatin1Char('0'));
}

QString formatFullDate(const QDateTime &time)
{
    return QStringLiteral("%1/%2/%3 at ").arg(time.date().day()).arg(time.date().month()).arg(time.date().year())
        + formatTime(time);
}

QList<Row> groupedRows(const QList<ActivityEntry> &visible, const QDateTime &now)
{
    // The hash has no order of its own, so this list remembers the labels as they first occur.
    // Labels Today, Yesterday, Today become a Today header with count 2, entries 0 and 2, then a
    // Yesterday header with count 1 and entry 1.
    QStringList order;
    QHash<QString, QList<int>> members;
    for (int i = 0; i < visible.size(); ++i) {
        const QString label = dateGroupHeader(visible.at(i).timestamp, now);
        if (!members.contains(label))
            order.append(label);
        members[label].append(i);
    }
    QList<Row> rows;
    rows.reserve(visible.size() + order.size());
    for (const QString &label : order) {
        // value() returns a copy; binding it to a const reference keeps that copy alive for the
        // whole pass.
        const QList<int> &group = members.value(label);
        Row header;
        header.isHeader = true;
        header.label = label;
        header.groupCount = int(group.size());
        rows.append(header);
        for (int index : group) {
            Row row;
            // Only meaningful with the same `visible` list; after filtering again the rows must be
            // rebuilt.
            row.entryIndex = index;
            rows.append(row);
        }
    }
    return rows;
}

QString logCountText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" log") : QStringLiteral(" logs"));
}

namespace {

// How each activity type is shown: its colour and its icon.
struct ActivityTypeLook {
    const char *key; // the activity type
    QRgb colour;
    const char *icon;
};

// The keys repeat the type names offered by filters(), so a new type needs an entry in both
// places.
constexpr ActivityTypeLook kActivityTypeLooks[] = {
    {"Harvest", 0xFFA67B5B, "scale"},        {"Fertilizer", 0xFF3B82F6, "water"}, {"Pruning", 0xFF15803D, "scissors"},
    {"Pest Control", 0xFFFFA000, "bug"},     {"Irrigation", 0xFF0284C7, "waves"}, {"Soil Prep", 0xFF7A5230, "landscape"},
};

} // namespace

QRgb typeColor(const QString &type)
{
    const ActivityTypeLook *look = KeyTable::find(kActivityTypeLooks, type);
    // A type outside the table shares its colour with Pruning; only the icon tells them apart.
    return look ? look->colour : 0xFF15803D;
}

QString typeIcon(const QString &type)
{
    const ActivityTypeLook *look = KeyTable::find(kActivityTypeLooks, type);
    return look ? QString::fromLatin1(look->icon) : QStringLiteral("eco");
}

QString emptyTitle(const QString &filter, const QString &query)
{
    if (!query.isEmpty())
        return QStringLiteral("No matching activities");
    return QStringLiteral("No ") + filter + QStringLiteral(" activities logged");
}

QString emptyLine(const QString &query)
{
    if (!query.isEmpty())
        return QStringLiteral("Try searching with a different keyword.");
    return QStringLiteral("Log activities using the + button to build your farm audit trail.");
}

// Gives no index only for an empty list. An id that the current filter or query has hidden falls
// back to 0, so a non-empty ledger has a selection.
std::optional<int> selectedIndex(const QList<ActivityEntry> &visible, const std::optional<QString> &selectedId)
{
    if (visible.isEmpty())
        return std::nullopt;
    if (selectedId) {
        for (int i = 0; i < visible.size(); ++i) {
            if (visible.at(i).id == *selectedId)
                return i;
        }
    }
    return 0;
}

} // namespace ActivityLedger
