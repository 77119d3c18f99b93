/*
 * Pins down the rules for a list of alerts: how it is sorted, how it splits into actions and
 * updates, what the badge counts and how the count is written. It also covers the cache key that
 * identifies whose list it is, and the copy made when an alert is marked read. The functions are
 * called directly on small hand-made alerts, with no platform or backend behind them.
 */
#include "alerts_fixture.h"

#include "widgets/shell/badge_counts.h"

#include <gtest/gtest.h>

using AlertsTest::alert;
using AlertsTest::ids;
using AlertsTest::utc;

TEST(RoleAlertModel, SortsBySeverityThenLaterTimeWithUndatedLastInTheirRank)
{
    // Deliberately out of order, with kinds mixed inside a rank: kind plays no part in sorting.
    const QList<RoleAlertItem> items = {
        alert("info-old", AlertKind::event, AlertSeverity::info, utc(1)),
        alert("warn-undated", AlertKind::action, AlertSeverity::warning),
        alert("crit", AlertKind::action, AlertSeverity::critical, utc(2)),
        alert("warn-new", AlertKind::event, AlertSeverity::warning, utc(5)),
        alert("info-new", AlertKind::event, AlertSeverity::info, utc(9)),
        alert("act-undated", AlertKind::action, AlertSeverity::actionRequired),
        alert("act-dated", AlertKind::action, AlertSeverity::actionRequired, utc(3)),
        alert("warn-old", AlertKind::event, AlertSeverity::warning, utc(4)),
    };
    // Severity runs critical, actionRequired, warning, info. Among the warnings 5 March comes
    // before 4 March and the undated one last, yet that undated warning still precedes the info
    // alert of 9 March.
    EXPECT_EQ(ids(sortRoleAlerts(items)),
              (QStringList{"crit", "act-dated", "act-undated", "warn-new", "warn-old", "warn-undated", "info-new",
                           "info-old"}));
    EXPECT_TRUE(sortRoleAlerts({}).isEmpty());
}

TEST(RoleAlertModel, EveryAlertFallsInExactlyOneSectionAndTheBadgeCountsWhatNeedsTheUser)
{
    struct Case {
        const char *id;
        AlertKind kind;
        bool read;
        bool actionable;
        bool inActions;
        bool counted;
    };
    // An event counts while it is unread, whether actionable or not. An action counts while it is
    // actionable, and marking it read does not take it off the badge. An action that is not
    // actionable moves to the updates and is not counted.
    const Case cases[] = {
        {"unread-event", AlertKind::event, false, true, false, true},
        {"read-event", AlertKind::event, true, true, false, false},
        {"unread-event-not-actionable", AlertKind::event, false, false, false, true},
        {"action", AlertKind::action, false, true, true, true},
        {"action-marked-read", AlertKind::action, true, true, true, true},
        {"action-not-actionable", AlertKind::action, false, false, false, false},
    };
    QList<RoleAlertItem> all;
    for (const Case &c : cases) {
        const RoleAlertItem item = alert(c.id, c.kind, AlertSeverity::info, std::nullopt, c.read, c.actionable);
        all.append(item);
        SCOPED_TRACE(c.id);
        // Each alert is checked alone first, so a failure names the row; a size of one in one
        // section goes with zero in the other.
        EXPECT_EQ(actionAlerts({item}).size(), c.inActions ? 1 : 0);
        EXPECT_EQ(updateAlerts({item}).size(), c.inActions ? 0 : 1);
        EXPECT_EQ(countAlertsForBadge({item}), c.counted ? 1 : 0);
    }
    // The sections keep the order of the input; they filter and do not sort.
    EXPECT_EQ(ids(actionAlerts(all)), (QStringList{"action", "action-marked-read"}));
    EXPECT_EQ(ids(updateAlerts(all)),
              (QStringList{"unread-event", "read-event", "unread-event-not-actionable", "action-not-actionable"}));
    // The four are unread-event, unread-event-not-actionable, action and action-marked-read.
    EXPECT_EQ(countAlertsForBadge(all), 4);
}

TEST(RoleAlertModel, BadgeTextIsEmptyBelowOneAndCapsAtNinePlus)
{
    // Nine is the last count written out and ten the first to be capped. A negative count gives no
    // text, like zero.
    const std::pair<int, const char *> cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {9, "9"}, {10, "9+"}, {250, "9+"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(formatAlertBadgeCount(count), QString::fromLatin1(text)) << count;
}

TEST(RoleAlertModel, CacheKeysTrimThePhoneAndLeaveMissingPartsEmpty)
{
    using AlertsTest::scope;
    AlertScope padded = scope(UserRole::farmer);
    padded.phone = QStringLiteral("  +254711000333 ");
    // The parts are phone, role, facility and store. A missing part keeps its colon, so FAC-9 ends
    // in a colon and ST-2 follows two of them, and a facility can never be read as a store.
    const std::pair<AlertScope, const char *> cases[] = {
        {padded, "+254711000333:farmer::"},
        {scope(UserRole::aggregator), "+254711000333:aggregator::"},
        {scope(UserRole::aggregator, QStringLiteral("FAC-9")), "+254711000333:aggregator:FAC-9:"},
        {scope(UserRole::agrovet, std::nullopt, QStringLiteral("")), "+254711000333:agrovet::"},
        {scope(UserRole::agrovet, std::nullopt, QStringLiteral("ST-2")), "+254711000333:agrovet::ST-2"},
        {scope(UserRole::exporter), "+254711000333:exporter::"},
    };
    for (const auto &[s, key] : cases)
        EXPECT_EQ(s.cacheKey(), QString::fromLatin1(key));
    // Equality and hashing follow the key: an empty store id is the same scope as none.
    EXPECT_EQ(scope(UserRole::agrovet, std::nullopt, QStringLiteral("")), scope(UserRole::agrovet));
    // Scopes that compare equal must hash alike, or a hash lookup with the padded phone would miss
    // the entry.
    EXPECT_EQ(qHash(padded), qHash(scope(UserRole::farmer)));
    EXPECT_NE(scope(UserRole::farmer), scope(UserRole::exporter));
}

TEST(RoleAlertModel, CopyWithMarksReadAndKeepsTheRest)
{
    RoleAlertItem item = alert("e", AlertKind::event, AlertSeverity::warning, utc(3));
    item.metadata = {{QStringLiteral("notification_event_id"), QStringLiteral("N-1")}};
    item.destination = TabDestination{2};
    const RoleAlertItem read = item.copyWith(true);
    EXPECT_TRUE(read.isRead);
    // Comparing with a copy that differs only in isRead covers the metadata and destination set
    // above, without listing the fields.
    RoleAlertItem expected = item;
    expected.isRead = true;
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(item.isRead);
}
