/*
 * Covers the saved form of an alerts list: the JSON document, the reading back of it, and the
 * preferences key it is kept under. The document tests call the encode and decode functions
 * directly and pass the present time in, so they need no platform. The last test uses a fixture
 * with real preferences and a set clock to run save, load and clear in turn. Across them runs one
 * distinction: some faults replace a field by its default, some drop a single item, and some
 * refuse the whole document.
 */
#include "alerts_fixture.h"

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/alerts/role_alerts_cache.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using AlertsTest::alert;
using AlertsTest::scope;
using AlertsTest::utc;

namespace {

// Three alerts, one for each kind of destination: a tab, a named route with an argument, and none.
// Between them they carry values that are easily lost in writing, and the whole was loaded on 5
// March 2026 at 12:00 UTC for the exporter.
RoleAlertsLoadResult cacheSample()
{
    RoleAlertItem tab = alert("tab", AlertKind::action, AlertSeverity::actionRequired);
    tab.category = AlertCategory::compliance;
    tab.destination = TabDestination{3};
    // Quotes and a backslash, which JSON has to escape.
    tab.body = QStringLiteral("Finish \"KYC\" \\ now");
    // Read and not actionable are both the opposite of the defaults, so a field dropped on the way
    // would show.
    RoleAlertItem named = alert("named", AlertKind::event, AlertSeverity::warning, utc(4, 9), true, false);
    named.category = AlertCategory::quarantine;
    named.source = QStringLiteral("exporter_quarantine");
    named.destination = NamedRouteDestination{QStringLiteral("/exporter-dispatches"), QStringLiteral("RCPT-1")};
    // The second entry has a key but no value, to see that the key survives as a null.
    named.metadata = {{QStringLiteral("receipt_id"), QStringLiteral("RCPT-1")}, {QStringLiteral("gone"), QVariant()}};
    RoleAlertItem none = alert("none", AlertKind::event, AlertSeverity::critical, utc(2, 7));
    // The dash lies outside ASCII, so a wrong text encoding on either side would change the title.
    none.title = QStringLiteral("Mzigo umefika — Kiambu");
    RoleAlertsLoadResult result;
    result.items = {tab, named, none};
    result.loadedAt = utc(5, 12);
    result.scope = scope(UserRole::exporter);
    return result;
}

// Wraps the JSON of one item in a complete document for the farmer, loaded on 5 March at 12:00
// UTC. Nothing is decoded here; the tests alter the result or hand it to decode as it is.
QJsonObject decodedItem(const QJsonObject &item)
{
    QJsonObject root{{"scopeKey", scope(UserRole::farmer).cacheKey()},
                     {"loadedAt", "2026-03-05T12:00:00Z"},
                     {"items", QJsonArray{item}}};
    return root;
}

class RoleAlertsCacheTest : public PlatformFixture
{
protected:
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }
};

} // namespace

TEST(RoleAlertsCacheJson, AResultSurvivesItsOwnDocumentWithKeysInOrder)
{
    const RoleAlertsLoadResult saved = cacheSample();
    const QByteArray text = RoleAlertsCache::encode(saved);
    // The document's keys keep their documented order.
    EXPECT_LT(text.indexOf("\"scopeKey\""), text.indexOf("\"loadedAt\""));
    EXPECT_LT(text.indexOf("\"loadedAt\""), text.indexOf("\"items\""));
    const QByteArray first = RoleAlertsCache::itemToJson(saved.items.first());
    // A key left out gives an index of -1 and fails against the one before it. The first item has
    // no time and no metadata, so this also requires those keys to be written when there is
    // nothing to put in them.
    const char *order[] = {"\"id\"", "\"source\"", "\"kind\"", "\"category\"", "\"severity\"", "\"title\"",
                           "\"body\"", "\"occurredAt\"", "\"isRead\"", "\"isActionable\"", "\"destination\"",
                           "\"metadata\""};
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(first.indexOf(order[i - 1]), first.indexOf(order[i])) << order[i];
    ASSERT_TRUE(QJsonDocument::fromJson(text).isObject());

    // Read one hour after the load time and for the same scope, so neither age nor owner can
    // refuse it.
    const std::optional<RoleAlertsLoadResult> back =
        RoleAlertsCache::decode(text, saved.scope, utc(5, 13));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->items.size(), 3);
    EXPECT_EQ(back->items[0], saved.items[0]);
    EXPECT_EQ(back->items[2], saved.items[2]);
    // Compared field by field, not as a whole: the valueless metadata entry need only come back
    // null, which is less than being equal to the empty QVariant that was saved.
    const RoleAlertItem &named = back->items[1];
    EXPECT_EQ(named.destination, saved.items[1].destination);
    EXPECT_EQ(named.occurredAt, saved.items[1].occurredAt);
    EXPECT_TRUE(named.isRead);
    EXPECT_FALSE(named.isActionable);
    EXPECT_EQ(named.metadata.value(QStringLiteral("receipt_id")).toString(), QStringLiteral("RCPT-1"));
    EXPECT_TRUE(named.metadata.value(QStringLiteral("gone")).isNull());
    EXPECT_EQ(back->loadedAt, saved.loadedAt);
    // The sample was not marked stale; decoding sets the mark, because whatever comes from the
    // cache is older than a fresh load.
    EXPECT_TRUE(back->isStale);
    EXPECT_TRUE(back->sourceErrors.isEmpty());
}

TEST(RoleAlertsCacheJson, RestoresMissingAndOddFieldsWithTheirDefaults)
{
    struct Case {
        const char *name;
        const char *json;
        std::function<void(const RoleAlertItem &)> check;
    };
    // Each row breaks or omits one thing and the item must still be restored. Only the id is
    // indispensable.
    const Case cases[] = {
        {"tab without index", R"({"id":"a","destination":{"type":"tab"}})",
         [](const RoleAlertItem &i) { EXPECT_EQ(i.destination, AlertDestination(TabDestination{0})); }},
        {"unknown destination type", R"({"id":"a","destination":{"type":"map","route":"/x"}})",
         [](const RoleAlertItem &i) { EXPECT_EQ(i.destination, AlertDestination(NoActionDestination{})); }},
        {"destination not an object", R"({"id":"a","destination":"tab"})",
         [](const RoleAlertItem &i) { EXPECT_EQ(i.destination, AlertDestination(NoActionDestination{})); }},
        {"named without route", R"({"id":"a","destination":{"type":"named"}})",
         [](const RoleAlertItem &i) {
             // A named destination without a route stays a named one with an empty route; it does
             // not turn into no action, as an unknown type does.
             EXPECT_EQ(i.destination, AlertDestination(NamedRouteDestination{QString(), QVariant()}));
         }},
        {"bare item", R"({"id":"a"})",
         [](const RoleAlertItem &i) {
             // The defaults of an item that has nothing but its id. The source becomes "cache",
             // and the alert counts as unread and actionable.
             EXPECT_EQ(i.source, QStringLiteral("cache"));
             EXPECT_EQ(i.kind, AlertKind::event);
             EXPECT_EQ(i.category, AlertCategory::onboarding);
             EXPECT_EQ(i.severity, AlertSeverity::info);
             EXPECT_TRUE(i.title.isEmpty());
             EXPECT_FALSE(i.occurredAt.has_value());
             EXPECT_FALSE(i.isRead);
             EXPECT_TRUE(i.isActionable);
             EXPECT_TRUE(i.metadata.isEmpty());
         }},
        {"names that match nothing", R"({"id":"a","kind":"ACTION","severity":"urgent","category":"shipment"})",
         [](const RoleAlertItem &i) {
             // Names are matched with their case, so "ACTION" is not action and falls back to
             // event. The valid category of the same item is still read: one bad field does not
             // spoil its neighbours.
             EXPECT_EQ(i.kind, AlertKind::event);
             EXPECT_EQ(i.severity, AlertSeverity::info);
             EXPECT_EQ(i.category, AlertCategory::shipment);
         }},
        {"read as text", R"({"id":"a","isRead":"true","isActionable":"false"})",
         [](const RoleAlertItem &i) {
             // Text is not taken for a boolean. Both fields fall to their defaults, so "false" as
             // text leaves the alert actionable.
             EXPECT_FALSE(i.isRead);
             EXPECT_TRUE(i.isActionable);
         }},
        {"unparsable time", R"({"id":"a","occurredAt":"yesterday"})",
         [](const RoleAlertItem &i) { EXPECT_FALSE(i.occurredAt.has_value()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RoleAlertItem> item =
            RoleAlertsCache::itemFromJson(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(item.has_value());
        c.check(*item);
    }
    // A missing id and an empty one are treated alike: no item at all, since there would be
    // nothing to tell the alert by.
    EXPECT_FALSE(RoleAlertsCache::itemFromJson(QJsonDocument::fromJson(R"({"title":"no id"})").object()));
    EXPECT_FALSE(RoleAlertsCache::itemFromJson(QJsonDocument::fromJson(R"({"id":""})").object()));
}

TEST(RoleAlertsCacheJson, DocumentsThatDoNotApplyGiveNothing)
{
    const AlertScope farmer = scope(UserRole::farmer);
    const QDateTime now = utc(5, 12);
    auto doc = [](QJsonObject root) { return QJsonDocument(root).toJson(); };
    QJsonObject good = decodedItem(QJsonObject{{"id", "a"}});
    // The unaltered document must be accepted first; otherwise the refusals below could have some
    // other cause than the one change each makes.
    ASSERT_TRUE(RoleAlertsCache::decode(doc(good), farmer, now));

    QJsonObject otherRole = good;
    otherRole["scopeKey"] = scope(UserRole::aggregator).cacheKey();
    QJsonObject old = good;
    old["loadedAt"] = "2026-03-02T11:59:59Z"; // 72 hours and a second before now
    QJsonObject itemsNotList = good;
    itemsNotList["items"] = QJsonObject{};
    // An index of the wrong type refuses the whole document, whereas a missing index means tab 0.
    QJsonObject badTab = decodedItem(QJsonObject{{"id", "a"}, {"destination", QJsonObject{{"type", "tab"}, {"tabIndex", "two"}}}});
    // A tab index beyond every integer was cast to one.
    const auto tabAt = [](double index) {
        return decodedItem(QJsonObject{{"id", "a"}, {"destination", QJsonObject{{"type", "tab"}, {"tabIndex", index}}}});
    };
    // 9.3e18 lies just beyond the largest 64-bit integer, about 9.22e18, so it probes the edge
    // where 1e300 is far outside. The last two rows are text that ends too early and no text at
    // all.
    const std::pair<const char *, QByteArray> refused[] = {
        {"other role of the phone", doc(otherRole)},
        {"older than 72 hours", doc(old)},
        {"items not a list", doc(itemsNotList)},
        {"tab index not a number", doc(badTab)},
        {"tab index 1e300", doc(tabAt(1e300))},
        {"tab index -1e300", doc(tabAt(-1e300))},
        {"tab index 9.3e18", doc(tabAt(9.3e18))},
        {"malformed", QByteArray("{\"scopeKey\":")},
        {"empty", QByteArray()},
    };
    for (const auto &[name, text] : refused)
        EXPECT_FALSE(RoleAlertsCache::decode(text, farmer, now).has_value()) << name;

    // NaN has no JSON form: it is written as null, the absent index that means tab 0.
    const auto nanTab = RoleAlertsCache::decode(doc(tabAt(qQNaN())), farmer, now);
    ASSERT_TRUE(nanTab.has_value());
    ASSERT_EQ(nanTab->items.size(), 1);
    EXPECT_EQ(nanTab->items.first().destination, AlertDestination(TabDestination{0}));

    // The limit is inclusive: noon on 2 March is exactly 72 hours before noon on 5 March and is
    // accepted, while the document one second older is refused above.
    QJsonObject exactly72 = good;
    exactly72["loadedAt"] = "2026-03-02T12:00:00Z";
    EXPECT_TRUE(RoleAlertsCache::decode(doc(exactly72), farmer, now).has_value());
    // Without a load time there is no age to judge, so the document is accepted and the result is
    // left undated.
    QJsonObject noTime = good;
    noTime.remove("loadedAt");
    const auto undated = RoleAlertsCache::decode(doc(noTime), farmer, now);
    ASSERT_TRUE(undated.has_value());
    EXPECT_FALSE(undated->loadedAt.has_value());
    // Entries that are not objects, or have no id, are dropped one by one; the list survives with
    // the single good item.
    QJsonObject mixed = good;
    mixed["items"] = QJsonArray{7, "text", QJsonObject{{"title", "no id"}}, QJsonObject{{"id", "kept"}}};
    const auto skipped = RoleAlertsCache::decode(doc(mixed), farmer, now);
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(AlertsTest::ids(skipped->items), QStringList{QStringLiteral("kept")});
}

TEST_F(RoleAlertsCacheTest, SaveSkipsABlankPhoneAndClearRemovesTheKey)
{
    RoleAlertsCache cache(prefs());
    RoleAlertsLoadResult blank = cacheSample();
    // Spaces only, which trim to nothing: such a key would name no user.
    blank.scope.phone = QStringLiteral("   ");
    runTask(cache.save(blank));
    // This check has to come before the good save below, because it relies on the key never having
    // been written.
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(RoleAlertsCache::kPreferencesKey)));

    // Two hours after the sample's load time, so that its age does not stand in the way of loading
    // it.
    clock().setNow(utc(5, 14));
    const RoleAlertsLoadResult saved = cacheSample();
    runTask(cache.save(saved));
    const std::optional<RoleAlertsLoadResult> loaded = runTask(cache.load(saved.scope));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->items.size(), 3);
    // The saved document belongs to the exporter, so the farmer on the same phone gets nothing
    // from it.
    EXPECT_FALSE(runTask(cache.load(scope(UserRole::farmer))).has_value());

    runTask(cache.clear());
    EXPECT_FALSE(prefs().contains(QString::fromLatin1(RoleAlertsCache::kPreferencesKey)));
    // Loading after clear gives an empty result for the very scope that was found a moment
    // earlier.
    EXPECT_FALSE(runTask(cache.load(saved.scope)).has_value());
}
