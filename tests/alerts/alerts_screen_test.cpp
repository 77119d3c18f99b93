/*
 * Drives the real alerts screen and header bell against a fake backend, a fixed clock and a cached
 * list written straight into the preferences. The fixture signs in an exporter whose three reads
 * answer with empty lists; a test then adds a cached list, failing replies or the offline flag
 * before it builds a widget. The controller taken from the state does the loading, and the tests
 * wait on it first and on the widgets after it. Everything on screen refers to the state, and the
 * state to the local store, which sets the order of teardown.
 */
#include "alerts_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/skeleton_date_format.h"
#include "platform/clock.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/alerts/role_alerts_screen.h"
#include "services/alerts/role_alerts_cache.h"
#include "services/alerts/role_alerts_controller.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/backend_fixture.h"
#include "support/fake_clock.h"
#include "support/pull_gesture.h"
#include "support/visual_checks.h"
#include "utils/state_error.h"
#include "widgets/role_alerts/alert_list_model.h"

#include <algorithm>

#include <QtCore/QJsonArray>
#include <QtTest/QTest>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace {

class AlertsScreenTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // Noon on 10 March 2026. The ages in these tests count from here, so the cached list of
        // six hours ago was loaded at 06:00 the same day.
        clock().setNow(AlertsTest::utc(10, 12));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // The store is initialised to the end before the state gets its pointer, so no load can
        // meet a half-open store.
        runTask(store->init());
        state = AppState::createDetached();
        // The state receives plain pointers here: the fixture keeps ownership of the store and
        // must outlast the state's use of it.
        state->localStore = store.get();
        state->preferences = &PlatformRegistry::get<Preferences>();
        state->secureStorage = &PlatformRegistry::get<SecureStore>();
        state->isOnline = true;
        state->isAuthenticated = true;
        state->sessionPhone = AlertsTest::kPhone;
        state->currentRole = UserRole::exporter;
        const QString exporter = UserRole(UserRole::exporter).name();
        state->enrollmentsByRole.insert(exporter, {{QStringLiteral("role"), exporter},
                                                   {QStringLiteral("status"), QStringLiteral("verified")}});
        // The warehouse has nothing waiting: each of the exporter's reads answers with an
        // empty list, so what a test shows comes from its cache and its failing sources.
        for (const char *procedure : {"list_exporter_pending_dispatches", "list_exporter_quarantined_receipts",
                                      "list_exporter_consignments"})
            m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    }
    void TearDown() override
    {
        // The order matters: the widgets were built on a reference to the state, and the state
        // holds a raw pointer to the store, so each goes before what it refers to. Deleting a null
        // window does nothing, which covers the bell test, where window is not set.
        delete window;
        state.reset();
        store.reset();
        BackendFixture::TearDown();
    }

    // A cached list of the exporter saved six hours ago: two actions and two updates.
    void cacheSixHoursAgo(int extraActions = 0)
    {
        using AlertsTest::alert;
        // This is also the template for the extra actions below, so its id must be unique once a
        // digit is added: D-1 becomes D-10, D-11 and so on.
        RoleAlertItem dispatch = alert(QStringLiteral("action:dispatch:D-1"), AlertKind::action, AlertSeverity::actionRequired,
                                       AlertsTest::utc(10, 8));
        dispatch.category = AlertCategory::shipment;
        dispatch.title = QStringLiteral("Incoming dispatch awaiting receipt");
        dispatch.body = QStringLiteral("Receipt expected from Kiambu Mill.");
        RoleAlertItem quarantine = alert(QStringLiteral("action:quarantine:R-1"), AlertKind::action, AlertSeverity::critical);
        quarantine.category = AlertCategory::quarantine;
        quarantine.title = QStringLiteral("Quarantined receipt needs review");
        quarantine.body = QStringLiteral("Moisture above 12.5% on arrival.");
        RoleAlertItem shipped = alert(QStringLiteral("update:consignment:C-1"), AlertKind::event, AlertSeverity::info,
                                      AlertsTest::utc(9, 15));
        shipped.category = AlertCategory::shipment;
        shipped.title = QStringLiteral("Consignment KV-2026-014 shipped");
        // Already read, so it fills a row among the updates but adds nothing to the badge and
        // gives "mark all read" nothing to do.
        RoleAlertItem read = alert(QStringLiteral("update:consignment:C-0"), AlertKind::event, AlertSeverity::info,
                                   AlertsTest::utc(2, 10), true);
        read.category = AlertCategory::compliance;
        read.title = QStringLiteral("Due diligence statement accepted");
        RoleAlertsLoadResult result;
        result.items = {quarantine, dispatch, shipped, read};
        // Seven extra actions make nine with the two above. With the one unread update the badge
        // has ten to count, the first number shown as 9+.
        for (int i = 0; i < extraActions; ++i) {
            RoleAlertItem more = dispatch;
            more.id += QString::number(i);
            result.items.append(more);
        }
        // Sorting puts the critical quarantine first, then the dispatches, then the two updates
        // with the later one ahead.
        result.items = sortRoleAlerts(result.items);
        // Six hours is well inside the 72 hours after which the cache refuses a document.
        result.loadedAt = clock().now().addSecs(-6 * 3600);
        // The scope must give the same key as the signed-in user, here the fixture's phone with
        // the exporter role and no facility or store. A list saved under another key is not
        // returned.
        result.scope = AlertsTest::scope(UserRole::exporter);
        PlatformRegistry::get<Preferences>().setValue(QString::fromLatin1(RoleAlertsCache::kPreferencesKey),
                                                      QString::fromUtf8(RoleAlertsCache::encode(result)));
    }

    // The warehouse's reads are refused by the backend with words for people.
    void failEverySource()
    {
        // Only these two procedures are refused. The consignments read keeps the empty answer from
        // SetUp, which is why the test expects two error cards and not three.
        for (const char *procedure : {"list_exporter_pending_dispatches", "list_exporter_quarantined_receipts"})
            m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) {
                return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Network is unreachable."}});
            });
    }

    // A member and not a local, so that TearDown still deletes it when a failed ASSERT leaves the
    // test early.
    QWidget *window = nullptr;
    // Declared ahead of state: members are destroyed in reverse order, so the store outlives the
    // state by this route too.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
};

} // namespace

TEST_F(AlertsScreenTest, FailedSourcesShowTheCachedListStaleWithOneErrorCardEach)
{
    // The cache and the refusals have to be in place before the screen exists, because showing it
    // is what sets off the load.
    cacheSixHoursAgo();
    failEverySource();
    window = new QWidget;
    window->resize(900, 900);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new RoleAlertsScreen(*state, false, window);
    layout->addWidget(screen);
    window->show();
    RoleAlertsController &controller = state->roleAlertsController();
    // The cached list is shown (stale) before the load starts: done once the load has its errors.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !controller.isLoading() && controller.result().isStale && !controller.result().sourceErrors.isEmpty();
    }, 5000));
    // The controller having its result does not mean the widgets have been updated, so the banner
    // and at least one visible card are waited for separately.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *shown = screen->findChild<QFrame *>(QStringLiteral("alertsStaleBanner"));
        const QList<QFrame *> errors = screen->findChildren<QFrame *>(QStringLiteral("alertsSourceErrorCard"));
        return shown && shown->isVisible() && std::any_of(errors.begin(), errors.end(), [](QFrame *card) { return card->isVisible(); });
    }, 5000));

    auto *banner = screen->findChild<QFrame *>(QStringLiteral("alertsStaleBanner"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    // The load time reads as its day, then its time of day.
    const QDateTime loaded = *controller.result().loadedAt;
    const QString locale = L10n::current()->formattingLocale();
    // The expected time is built with the application's own formatter and locale, so the check
    // does not depend on the language or time zone of the machine.
    const QString when = formatSkeletonDate(loaded, QStringLiteral("yMMMd"), locale) + QLatin1Char(' ')
        + formatSkeletonDate(loaded, QStringLiteral("jm"), locale);
    QStringList bannerTexts;
    for (QLabel *label : banner->findChildren<QLabel *>())
        bannerTexts.append(label->text());
    // One label must hold the whole sentence; contains on a string list compares entire entries,
    // not parts of them. The labels found are joined into the message for when none matches.
    EXPECT_TRUE(bannerTexts.contains(QStringLiteral("Showing the last loaded summary from ") + when
                                     + QStringLiteral(". Connect to refresh.")))
        << bannerTexts.join(QLatin1Char('|')).toStdString();
    const QList<QFrame *> cards = screen->findChildren<QFrame *>(QStringLiteral("alertsSourceErrorCard"));
    QStringList sources;
    // Hidden cards are passed over, so a card that exists without being shown does not count as an
    // error.
    for (QFrame *card : cards)
        if (card->isVisible())
            sources.append(card->property("source").toString());
    EXPECT_EQ(sources, (QStringList{QStringLiteral("exporter_dispatches"), QStringLiteral("exporter_quarantine")}));
    // The cards name their sources in words and show no internal error text.
    QStringList titles;
    for (QLabel *title : screen->findChildren<QLabel *>(QStringLiteral("alertsSourceErrorTitle")))
        if (title->isVisible())
            titles.append(title->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Could not load dispatches to your warehouse"),
                                   QStringLiteral("Could not load quarantined coffee")}));
    EXPECT_EQ(VisualChecks::internalErrorTexts(window), QStringList());
    // The failed reads must not empty the list: the quarantine and the dispatch stay as actions,
    // the shipped consignment and the accepted statement as updates.
    EXPECT_EQ(screen->actionsModel()->rowCount(), 2);
    EXPECT_EQ(screen->updatesModel()->rowCount(), 2);
    // The all-clear widget exists in this state as well and is merely hidden, so the check is on
    // visibility and not on presence.
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("alertsAllClear"))->isVisible());
    auto *markAll = screen->findChild<QWidget *>(QStringLiteral("alertsMarkAllRead"));
    ASSERT_TRUE(markAll);
    EXPECT_TRUE(markAll->isVisible()); // one unread update
    EXPECT_EQ(VisualChecks::pageFaults(window), QStringList());
    saveSnapshot(window, QStringLiteral("alerts_stale_with_errors"));
}

TEST_F(AlertsScreenTest, TheBellShowsTheBadgeOfTheList)
{
    struct Case {
        int extraActions;
        const char *badge;
    };
    // Worked out from the cached list: two actions and one unread update make 3, while the read
    // update is left out. With seven more actions the count is 10, which is shown as 9+.
    const Case cases[] = {{0, "3"}, {7, "9+"}};
    for (const Case &c : cases) {
        cacheSixHoursAgo(c.extraActions);
        // Offline, the count has to come from the cache. Online, the empty replies set up for the
        // backend would leave no alerts to count.
        state->isOnline = false;
        // Each case gets its own host, and the bell goes with it at the end of the round, well
        // before TearDown drops the state it reads.
        auto host = std::make_unique<QWidget>();
        host->resize(120, 64);
        auto *bell = HeaderAlertButton::forWorkstationHeader(*state, {}, host.get());
        bell->move(40, 12);
        host->show();
        RoleAlertsController &controller = state->roleAlertsController();
        // The controller belongs to the state, not to the bell, so in the second round it may
        // still hold the first list. The explicit refresh makes it take up the list just written.
        runTask(controller.refresh(true));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bell->badgeText() == QLatin1String(c.badge); }, 3000))
            << bell->badgeText().toStdString();
        EXPECT_FALSE(bell->badgeRect().isEmpty());
        // A widget cannot paint outside its own rectangle, so a badge reaching past the bell would
        // be cut off. The wider 9+ is the harder case.
        EXPECT_TRUE(bell->rect().contains(bell->badgeRect()));
        saveSnapshot(host.get(), QStringLiteral("alerts_bell_%1").arg(c.extraActions ? QStringLiteral("nine_plus") : QStringLiteral("three")));
    }
}

TEST_F(AlertsScreenTest, NothingToShowSaysAllClear)
{
    window = new QWidget;
    window->resize(700, 600);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // No cached list is written in this test, so an empty screen can only come from the backend's
    // empty replies. The second argument asks for the embedded form.
    auto *screen = new RoleAlertsScreen(*state, true, window);
    layout->addWidget(screen);
    window->show();
    RoleAlertsController &controller = state->roleAlertsController();
    // Nothing is loading before the first load starts either: done once a load has its time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isLoading() && controller.result().loadedAt; }, 5000));
    // The controller finishes before the widgets follow, so the all-clear message gets a wait of
    // its own.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto *clear = screen->findChild<QWidget *>(QStringLiteral("alertsAllClear"));
        return clear && clear->isVisible();
    }, 5000));
    EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("alertsTitleBar"))); // embedded: no title bar
    // Empty is not the same as stale: a load that succeeded must leave the banner hidden even with
    // no alerts to show.
    EXPECT_FALSE(screen->findChild<QFrame *>(QStringLiteral("alertsStaleBanner"))->isVisible());
    // All clear because the warehouse reads were made and came back empty.
    for (const char *procedure : {"list_exporter_pending_dispatches", "list_exporter_quarantined_receipts",
                                  "list_exporter_consignments"})
        EXPECT_FALSE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(procedure)).isEmpty()) << procedure;
    // A failed read would also leave the lists empty, so the absence of errors is what tells all
    // clear from unable to load.
    EXPECT_TRUE(controller.result().sourceErrors.isEmpty());
    saveSnapshot(window, QStringLiteral("alerts_all_clear_embedded"));

    // Pulled down with the mouse, the embedded list loads again.
    auto *scroll = screen->findChild<QAbstractScrollArea *>(QStringLiteral("alertsScroll"));
    ASSERT_NE(scroll, nullptr);
    // The gesture needs a PullToRefresh attached to this very scroll area; checking it here
    // separates a missing attachment from a pull that loads nothing.
    ASSERT_NE(PullToRefresh::of(scroll), nullptr);
    const auto reads = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_exporter_pending_dispatches")).size(); };
    // Counted right before the pull, so the reads of the first load do not enter into the result.
    const qsizetype before = reads();
    PullGesture::pull(scroll);
    // Waits for the request and for the end of the load, so that no reload is still running when
    // the window is taken down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads() == before + 1 && !controller.isLoading(); }, 5000));
    // Repeats the count so that, if the wait times out, the message shows how many reads were
    // made.
    EXPECT_EQ(reads(), before + 1);
}
