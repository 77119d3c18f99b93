// The aggregator home against the fake backend and the fake clock: the 60 s overview
// refresh, the 180 s status timer while under review, and what the home shows.
#include "l10n/shown_dates.h"
#include "readiness/readiness_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "theme/app_theme.h"

#include "screens/aggregator/home/aggregator_intake_screen.h"
#include "widgets/app_icon.h"
#include "widgets/shell/quick_actions.h"
#include "support/fake_clock.h"
#include "support/pull_gesture.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Declared ahead because tests further up call it before its definition.
QList<BatchItem> homeTwoDeliveries(const QDateTime &now);

// Holds one top-level window in which the tests place the home screen. The backend and the state
// come from the base fixture, and time for the screen's timers is moved by hand through clock(),
// while the waiting helpers below measure real time.
class AggregatorHomeTest : public ReadinessFixture
{
protected:
    void SetUp() override
    {
        ReadinessFixture::SetUp();
        // Marks the workspace access as just checked for this phone number, so opening the home
        // does not start a status check of its own. Without it, the tests that expect no check
        // before a timer tick or a pull would not hold.
        state->workspaceAccessCheckedAt = clock().now();
        state->workspaceAccessCheckedPhone = state->userPhone();
        state->sessionName = QStringLiteral("Wanjiru Kamau");
        window = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The screens hold a reference to the state, so the window and the screens in it are
        // destroyed before the base fixture tears down.
        window.reset();
        ReadinessFixture::TearDown();
    }
    // Runs the event loop until `done` holds (or 3 s of real time pass).
    template <typename Pred>
    bool spinUntil(Pred done)
    {
        // A QElapsedTimer is used because the limit must pass in real time even while the fake
        // clock stands still.
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asked once more after the loop, so a condition that came true during the last pass still
        // counts.
        return done();
    }
    // Runs events for a fixed 150 ms of real time without moving the fake clock. It is used before
    // checks that something did not happen, where there is no condition to wait for.
    void settle()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // An overview load asks for the inventory summary once, so the number of these requests serves
    // as the number of loads.
    int dashboardLoads() const { return int(m_backend.requestsTo(QStringLiteral("/rest/v1/facility_inventory_summary")).size()); }
    // Puts a new screen into the shared window, which owns it. Earlier screens are not removed, so
    // a test that opens a second one deletes the first or replaces the window.
    AggregatorIntakeScreen *open(int width)
    {
        window->resize(width, 900);
        auto *screen = new AggregatorIntakeScreen(*state, false, window.get());
        // The window has no layout here, so the screen is sized by hand as well; resizing the
        // window alone would not change it.
        screen->resize(width, 900);
        window->show();
        // A child added to a window that is already visible stays hidden until it is shown itself,
        // which matters on a second call.
        screen->show();
        return screen;
    }
    // Replaces the whole enrolment of the aggregator role and tells no listener. A screen that is
    // already open sees the change after notifyListeners().
    void setAccess(const char *status)
    {
        const QString aggregator = UserRole(UserRole::aggregator).name();
        state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                     {QStringLiteral("status"), QLatin1String(status)},
                                                     {QStringLiteral("business_name"), QStringLiteral("Gatundu Hub")},
                                                     {QStringLiteral("primary_facility_type"), QStringLiteral("wet_mill")},
                                                     {QStringLiteral("capacity_mt"), 120}});
    }
    std::unique_ptr<QWidget> window;
};

// Follows the refresh through a tick with the same data, a tick with new data and the time after
// the screen is deleted.
TEST_F(AggregatorHomeTest, AnUnchangedRefreshRebuildsNothingAndDisposalStopsTheTimers)
{
    AggregatorIntakeScreen *screen = open(1000);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    EXPECT_TRUE(screen->hasDashboardTimer());
    EXPECT_FALSE(screen->hasStatusTimer()) << "a verified operator has no status timer";
    // Both counts below are taken once the first load has finished its rebuilds, so later changes
    // can be put down to the timer.
    settle();
    const int builds = screen->buildCount();
    const int loads = dashboardLoads();

    clock().advance(60s);
    // The load count shows that the tick did fetch again; without this, an unchanged build count
    // could just mean that nothing ran.
    ASSERT_TRUE(spinUntil([&] { return dashboardLoads() == loads + 1; }));
    settle();
    EXPECT_EQ(screen->buildCount(), builds) << "the same record again is no rebuild";

    // A changed record is shown.
    facilityRow().insert(QStringLiteral("facility_name"), QStringLiteral("Gatundu Hub North"));
    clock().advance(60s);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard()->value(QStringLiteral("facility_name")) == QStringLiteral("Gatundu Hub North"); }));
    EXPECT_GT(screen->buildCount(), builds);

    delete screen;
    const int afterDispose = dashboardLoads();
    // Long enough for three overview periods of 60 s and one status period of 180 s, so a timer
    // that outlived the screen would show up as a request.
    clock().advance(180s);
    settle();
    EXPECT_EQ(dashboardLoads(), afterDispose);
}

// While the application is under review the status timer runs and the overview is neither loaded
// nor refreshed; approval swaps one timer for the other.
TEST_F(AggregatorHomeTest, StatusTimerRunsOnlyWhileUnderReviewAndApprovalEnablesTheDashboard)
{
    setAccess("under_review");
    AggregatorIntakeScreen *screen = open(700);
    settle();
    EXPECT_TRUE(screen->hasStatusTimer());
    EXPECT_FALSE(screen->isDashboardEnabled());
    EXPECT_FALSE(screen->hasDashboardTimer());
    // Nothing was fetched, so the dashboard is held back at the request and not just hidden from
    // view.
    EXPECT_EQ(dashboardLoads(), 0);
    EXPECT_TRUE(Ui::find<QWidget>(screen, QStringLiteral("applicationWorkspace")));
    // A wet mill's application keeps the workspace's own last step and closing note.
    QStringList shown;
    for (QLabel *label : screen->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Collection hub activated"))) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Wet mill activated")));
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("applicationClosingNote"))->text(),
              QStringLiteral("Live collection-hub inventory, batch metrics, and operational actions will appear after facility approval."));
    saveSnapshot(window.get(), QStringLiteral("home_under_review_700"));

    EXPECT_FALSE(screen->lastStatusCheck().has_value()) << "access was checked moments ago";
    // Stops one second short of the period, so the next second pins it at 180 s and not merely at
    // some time before that.
    clock().advance(179s);
    settle();
    EXPECT_FALSE(screen->lastStatusCheck().has_value());
    clock().advance(1s);
    // Waits for the end of the check as well as its time stamp, so the reload cannot overwrite the
    // enrolment that is set next.
    ASSERT_TRUE(spinUntil([&] { return screen->lastStatusCheck().has_value() && !screen->isStatusRefreshing(); }));
    setAccess("under_review"); // whatever the reload found, the review goes on

    // Approval arrives: the next frame enables the dashboard and stops the status timer.
    setAccess("verified");
    // setAccess() changes the map silently; this is what makes the open screen look at the new
    // status.
    state->notifyListeners();
    ASSERT_TRUE(spinUntil([&] { return screen->isDashboardEnabled() && !screen->hasStatusTimer(); }));
    EXPECT_TRUE(screen->hasDashboardTimer());
    // The overview now loads without waiting for a 60 s tick: the clock is not advanced between
    // the approval and the first record.
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    delete screen;
}

// On a desktop-width window the submission line carries a clock; a running status check
// turns the button into "Checking status..." with a small spinner, and it cannot be pressed.
TEST_F(AggregatorHomeTest, TheWorkspaceShowsTheSubmissionClockAndTheCheckingSpinner)
{
    const QString aggregator = UserRole(UserRole::aggregator).name();
    // The date is one that cannot be parsed, and the line must show it as it was given instead of
    // leaving it out.
    state->enrollmentsByRole.insert(aggregator, {{QStringLiteral("role"), aggregator},
                                                 {QStringLiteral("status"), QStringLiteral("under_review")},
                                                 {QStringLiteral("submitted_at"), QStringLiteral("not a date")}});
    AggregatorIntakeScreen *screen = open(1000);
    settle();
    auto *submitted = Ui::find<QLabel>(screen, QStringLiteral("applicationSubmitted"));
    ASSERT_TRUE(submitted);
    EXPECT_EQ(submitted->text(), QStringLiteral("Submitted: not a date"));
    EXPECT_TRUE(Ui::find<QLabel>(screen, QStringLiteral("applicationSubmittedClock")));
    // The task is kept in a variable so that the check is still running while the button is
    // examined. It is run to its end below.
    auto check = screen->refreshApplicationStatus(false, true);
    auto *action = screen->findChild<QPushButton *>(QStringLiteral("applicationAction"));
    QPushButton *running = nullptr;
    // More than one button may carry this name while the screen rebuilds, so the one that holds
    // the spinner is picked. The action found above serves the failure message.
    for (QPushButton *b : screen->findChildren<QPushButton *>(QStringLiteral("applicationAction")))
        if (b->findChild<QWidget *>(QStringLiteral("applicationActionSpinner")))
            running = b;
    ASSERT_TRUE(running) << (action ? action->text().toStdString() : std::string("no button"));
    EXPECT_EQ(running->text(), QStringLiteral("Checking status..."));
    EXPECT_FALSE(running->isEnabled());
    // The check works on the screen, so it is finished before the screen is deleted.
    runTask(std::move(check));
    settle();
    delete screen;

    // Narrower, the line stands alone.
    window = std::make_unique<QWidget>();
    screen = open(700);
    settle();
    EXPECT_TRUE(Ui::find<QLabel>(screen, QStringLiteral("applicationSubmitted")));
    EXPECT_FALSE(Ui::find<QLabel>(screen, QStringLiteral("applicationSubmittedClock")));
}

// The desktop layout can be pulled down: the overview loads again, then the application
// status is checked. The phone layout has no pull.
TEST_F(AggregatorHomeTest, PullingTheDesktopDashboardRefreshesItAndTheStatus)
{
    // Opened at a desktop width; the same screen at 700 has no pull, which is checked at the end.
    AggregatorIntakeScreen *screen = open(1000);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    settle();
    ASSERT_TRUE(screen->isDesktopLayout());
    // Limited to direct children, so a scroll area nested deeper in the page is not taken for the
    // page's own.
    auto *scroll = screen->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(PullToRefresh::of(scroll));
    EXPECT_FALSE(screen->lastStatusCheck().has_value());
    const int loads = dashboardLoads();
    // The clock has not moved since the access was marked as checked, so a status check after this
    // shows that a pull goes ahead even when the last check is fresh.
    PullGesture::pull(scroll);
    // The load is waited for first and the status check after it, in the order in which the pull
    // runs them.
    ASSERT_TRUE(spinUntil([&] { return dashboardLoads() == loads + 1; }));
    EXPECT_TRUE(spinUntil([&] { return screen->lastStatusCheck().has_value(); }));
    delete screen;

    screen = open(700);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    EXPECT_FALSE(screen->isDesktopLayout());
    EXPECT_FALSE(PullToRefresh::of(screen->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly)));
}

TEST_F(AggregatorHomeTest, OfflineFirstLoadShowsTheOfflineErrorAndNoCall)
{
    // Set before the screen opens, so the first load already finds the app offline and sends no
    // request.
    state->isOnline = false;
    AggregatorIntakeScreen *screen = open(700);
    settle();
    EXPECT_EQ(dashboardLoads(), 0);
    auto *error = Ui::find<QLabel>(screen, QStringLiteral("homeOverviewErrorText"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Live collection-hub details are unavailable. Offline. Connect to the internet to load collection-hub data."));
    // The error card keeps its red fill under its own name.
    auto *errorCard = Ui::find<QFrame>(screen, QStringLiteral("homeOverviewError"));
    ASSERT_TRUE(errorCard);
    const QImage card = errorCard->grab().toImage();
    // Four pixels above the bottom edge, in the middle, lies below the text and inside the border,
    // so this reads the card's fill.
    EXPECT_EQ(card.pixelColor(card.width() / 2, card.height() - 4), QColor(0xFE, 0xF2, 0xF2));
    // Nothing was ever loaded: no line claims that the last synced data is shown.
    EXPECT_FALSE(Ui::find<QLabel>(screen, QStringLiteral("homeOfflineLine")));
    delete screen;

    // Once a record was held, going offline keeps it with the offline line under it.
    state->isOnline = true;
    screen = open(700);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    // The screen is open by now, so the change goes through the setter. Writing the field, as the
    // start of the test does, would not reach a screen that is already built.
    state->setOnlineStatus(false);
    ASSERT_TRUE(spinUntil([&] { return Ui::find<QLabel>(screen, QStringLiteral("homeOfflineLine")) != nullptr; }));
    EXPECT_EQ(Ui::find<QLabel>(screen, QStringLiteral("homeOfflineLine"))->text(),
              QStringLiteral("Offline — showing the last synced collection-hub data."));
    // A held record decides between the two offline texts: with one the data stays and gets a
    // note, without one the error takes its place.
    EXPECT_FALSE(Ui::find<QLabel>(screen, QStringLiteral("homeOverviewErrorText")));
}

// A wet mill opened offline, narrow and wide: the box names the facility it stands at,
// and the wide dashboard still offers the quick actions, as the narrow one does.
TEST_F(AggregatorHomeTest, AnOfflineWetMillNamesItselfAndKeepsItsActionsAtEveryWidth)
{
    state->isOnline = false;
    // The facility type is set by hand because nothing can be loaded offline. The error text has
    // to be worded from this value.
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    // The two widths lie on either side of 800, where the desktop layout begins, and both must
    // show the same text and offer the actions.
    for (const int width : {390, 1280}) {
        SCOPED_TRACE(width);
        AggregatorIntakeScreen *screen = open(width);
        settle();
        EXPECT_EQ(screen->isDesktopLayout(), width >= 800);
        auto *error = Ui::find<QLabel>(screen, QStringLiteral("homeOverviewErrorText"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), QStringLiteral("Live wet mill facility details are unavailable. You are offline. Connect to the "
                                                "internet to load wet mill data."));
        EXPECT_FALSE(error->text().contains(QStringLiteral("collection-hub")));
        EXPECT_FALSE(screen->findChildren<CircularActionTile *>().isEmpty()) << "the quick actions are offered";
        EXPECT_FALSE(Ui::find<QLabel>(screen, QStringLiteral("homeOfflineLine")));
        EXPECT_EQ(VisualChecks::settledPageFaults(window.get()), QStringList());
        saveSnapshot(window.get(), QStringLiteral("home_wet_mill_offline_%1").arg(width));
        delete screen;
    }
}

// The avatar carries the connection dot and opens "Lock App": Cancel keeps the session,
// "Lock App" locks it and leaves the start route alone on the stack.
TEST_F(AggregatorHomeTest, TheAvatarOpensTheLockDialogThatLocksAndGoesToTheStart)
{
    window->resize(700, 900);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The screen sits in a navigator here and not directly in the window, because locking is
    // judged by what is left on the route stack.
    auto *navigator = new Navigator(window.get());
    layout->addWidget(navigator);
    navigator->registerRoute(QStringLiteral("/"), [](const QVariant &, QWidget *parent) { return new QLabel(QStringLiteral("start"), parent); });
    AppState *appState = state.get();
    // The start page goes under the home page, giving the stack of two that Cancel must keep and
    // locking must cut down to "/".
    navigator->pushNamed(QStringLiteral("/"));
    navigator->pushPage(QStringLiteral("/aggregator/intake"),
                        [appState](QWidget *parent) { return new AggregatorIntakeScreen(*appState, false, parent); });
    window->show();
    auto *screen = qobject_cast<AggregatorIntakeScreen *>(navigator->currentWidget());
    ASSERT_TRUE(screen);
    // Waited for, because the screen builds its content after it has been pushed.
    auto *avatar = Ui::waitFor<QAbstractButton>(screen, QStringLiteral("homeAvatar"));
    ASSERT_TRUE(avatar);
    // The first two letters of the session's first name, not one letter from each of the two
    // names.
    EXPECT_EQ(avatar->text(), QStringLiteral("WA"));
    // The dot at the lower right is the online green.
    const QImage face = avatar->grab().toImage();
    // The point is given in 46ths of the face so that it holds at other pixel ratios: an image 46
    // pixels wide is read at 38, one 92 pixels wide at 76.
    EXPECT_EQ(face.pixelColor(38 * face.width() / 46, 38 * face.height() / 46), QColor::fromRgba(AppTheme::Color::online));
    EXPECT_TRUE(Ui::find<QLabel>(screen, QStringLiteral("homeVerifiedBadge"))) << "a verified operator's name carries the badge";

    avatar->click();
    ASSERT_TRUE(Ui::waitFor(window.get(), QStringLiteral("homeLockDialog")));
    // No fingerprint check can run on this machine: the dialog names only the PIN.
    QStringList lockTexts;
    for (QLabel *label : Ui::find(window.get(), QStringLiteral("homeLockDialog"))->findChildren<QLabel *>())
        lockTexts << label->text();
    EXPECT_TRUE(lockTexts.contains(QStringLiteral("Lock this app. You can return with your PIN."))) << lockTexts.join(QLatin1Char('|')).toStdString();
    saveSnapshot(window.get(), QStringLiteral("home_lock_dialog_700"));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("homeLockCancel")));
    ASSERT_TRUE(spinUntil([&] { return !Ui::find(window.get(), QStringLiteral("homeLockDialog")); }));
    // Locking empties the session name, so a name that is still there shows that Cancel did not
    // lock.
    EXPECT_EQ(state->sessionName, QStringLiteral("Wanjiru Kamau"));
    EXPECT_EQ(navigator->routeStack(), (QStringList{QStringLiteral("/"), QStringLiteral("/aggregator/intake")}));

    avatar->click();
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("homeLockConfirm")));
    // Compared as a whole list, so the home page must be gone from the stack and not just covered
    // by the start page.
    ASSERT_TRUE(spinUntil([&] { return navigator->routeStack() == QStringList{QStringLiteral("/")}; }));
    EXPECT_TRUE(state->sessionName.isEmpty()) << "the session was locked";
}

// On the desktop the tappable key figures and the recent-intake rows open the batches view.
TEST_F(AggregatorHomeTest, KeyFigureCardsAndRecentRowsOpenTheirViews)
{
    state->batchList = homeTwoDeliveries(clock().now());
    AggregatorIntakeScreen *screen = open(1280);
    ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
    settle();
    QMap<QString, QFrame *> cards;
    // The cards share one object name and are told apart by their kpiTitle property. Two cards
    // with the same title would fall together in the map, and the count of four would fail.
    for (QFrame *card : screen->findChildren<QFrame *>(QStringLiteral("homeKpiCard")))
        cards.insert(card->property("kpiTitle").toString(), card);
    ASSERT_EQ(cards.size(), 4);
    const struct {
        const char *title;
        // An empty optional marks a card that opens nothing.
        std::optional<AggregatorDesktopView> view;
    } taps[] = {{"Received Batches", AggregatorDesktopView::batches},
                {"Total Received Weight", std::nullopt},
                {"Open Aggregated Lots", AggregatorDesktopView::aggregateLots},
                {"Storage Utilization", std::nullopt}};
    for (const auto &t : taps) {
        SCOPED_TRACE(t.title);
        // Put back before each tap, so a view left over from the card before cannot pass for the
        // effect of this one.
        state->aggregatorDesktopView = AggregatorDesktopView::dashboard;
        QFrame *card = cards.value(QLatin1String(t.title));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("kpiOpen")) != nullptr, t.view.has_value()) << "an arrow marks a tappable card";
        // Clicks near the bottom edge, away from the centre, so the whole card has to react and
        // not just the text on it.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 8));
        // For a card without a view the expected value is the dashboard it started from, so the
        // click must change nothing.
        EXPECT_EQ(state->aggregatorDesktopView, t.view.value_or(AggregatorDesktopView::dashboard));
    }
    state->aggregatorDesktopView = AggregatorDesktopView::dashboard;
    QWidget *cell = nullptr;
    // Cells of the table carry the batch id as a property. A visible one is needed, since the
    // click goes to a position inside it.
    for (QWidget *w : screen->findChildren<QWidget *>())
        if (w->property("recentBatchId").toString() == QLatin1String("HB-0002") && w->isVisible())
            cell = w;
    ASSERT_TRUE(cell);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::batches);
}

// The desktop header's badge names a wet or a dry mill; every other facility reads
// "Collection hub".
TEST_F(AggregatorHomeTest, TheHeaderBadgeNamesTheFacilityType)
{
    // Offline, no facility record arrives, so the badge can follow the type set in the state and
    // nothing else.
    state->isOnline = false;
    const struct {
        const char *type;
        const char *badge;
    } cases[] = {{"", "Collection hub"},
                 {"collection_hub", "Collection hub"},
                 {"wet_mill", "Wet mill"},
                 {"dry_mill", "Dry mill"},
                 {"marketing_warehouse", "Collection hub"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        state->activePrimaryFacilityType = QString::fromLatin1(c.type);
        // A new window for each type drops the previous screen with its badge. The last one stays
        // open after the loop and serves the checks on the refresh button.
        window = std::make_unique<QWidget>();
        AggregatorIntakeScreen *screen = open(1280);
        settle();
        auto *badge = Ui::find<QLabel>(screen, QStringLiteral("homeFacilityTypeBadge"));
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->text(), QString::fromLatin1(c.badge));
    }
    // The refresh button beside the connectivity pill has the theme's look, not the stock
    // frame: its corner shows the header behind it.
    auto *refresh = Ui::find<QWidget>(window.get(), QStringLiteral("homeRefresh"));
    ASSERT_TRUE(refresh);
    // Its edge is the theme's light border (#E2E8F0), not the stock frame's grey.
    const QImage shown = refresh->parentWidget()->grab(refresh->geometry()).toImage();
    const QColor corner = shown.pixelColor(0, 0);
    const QColor edge = shown.pixelColor(0, shown.height() / 2);
    // The smallest of the three channels must be high, which asks for a near-white colour without
    // fixing the exact shade.
    EXPECT_GE(std::min({corner.red(), corner.green(), corner.blue()}), 235) << corner.name().toStdString();
    // The border's lowest channel is E2, which is 226, so 215 leaves some room for blending at the
    // edge.
    EXPECT_GE(std::min({edge.red(), edge.green(), edge.blue()}), 215) << edge.name().toStdString();
}

// Two 320 kg deliveries at the hub, one received, one allocated to a lot.
QList<BatchItem> homeTwoDeliveries(const QDateTime &now)
{
    BatchItem a;
    a.batchId = QStringLiteral("HB-0001");
    a.plotName = QStringLiteral("Upper Ridge");
    a.commodity = QStringLiteral("Coffee");
    a.variety = QStringLiteral("SL28");
    a.weight = 320;
    a.bags = 6;
    a.grade = QStringLiteral("AA");
    a.moisture = 11.8;
    a.batchStatus = QStringLiteral("received_at_coop");
    a.timestamp = now.addSecs(-3600);
    // Copied from the first delivery, so both weigh 320 kg and have six bags; just the id, status,
    // moisture and time differ.
    BatchItem b = a;
    b.batchId = QStringLiteral("HB-0002");
    b.batchStatus = QStringLiteral("allocated");
    b.moisture = 13.1;
    // A day old against an hour for the first, so the first is the newer of the two.
    b.timestamp = now.addDays(-1);
    return {a, b};
}

// The hub card shows the facility's inventory summary, 0 without one; the desktop tiles fall
// back to the local batches: the count of those at the facility, the weight of them all.
TEST_F(AggregatorHomeTest, TheOverviewFiguresReadTheInventorySummary)
{
    state->batchList = homeTwoDeliveries(clock().now());
    // A third batch that has left the facility. It separates the two fallbacks: the count leaves
    // it out and stays at 2, the weight includes it and becomes 320 + 320 + 100 = 740.
    BatchItem gone = state->batchList.first();
    gone.batchId = QStringLiteral("HB-0003");
    gone.weight = 100;
    gone.batchStatus = QStringLiteral("dispatched");
    state->batchList.append(gone);
    struct Case
    {
        const char *name;
        std::optional<QJsonObject> summary;
        const char *phoneBatches;
        const char *phoneWeight;
        const char *desktopBatches;
        const char *desktopWeight;
    };
    // The order matters: the summary row added for the second case stays in the backend table, so
    // the case without one has to run first.
    const Case cases[] = {
        {"no inventory summary", std::nullopt, "0", "0 KG", "2", "740 KG"},
        {"inventory summary", QJsonObject{{"facility_id", kAdminFacility}, {"received_batch_count", 5}, {"received_weight_kg", 1500}},
         "5", "1500 KG", "5", "1.50 MT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.summary)
            m_backend.table(QStringLiteral("facility_inventory_summary")).insert(*c.summary);
        AggregatorIntakeScreen *phone = open(700);
        ASSERT_TRUE(spinUntil([&] { return phone->dashboard().has_value(); }));
        settle();
        QMap<QString, QString> figures;
        for (QLabel *figure : phone->findChildren<QLabel *>(QStringLiteral("homeOverviewFigure")))
            figures.insert(figure->property("figure").toString(), figure->text());
        EXPECT_EQ(figures.value(QStringLiteral("Received Batches")), QString::fromLatin1(c.phoneBatches));
        EXPECT_EQ(figures.value(QStringLiteral("Received Weight")), QString::fromLatin1(c.phoneWeight));
        delete phone;

        AggregatorIntakeScreen *desktop = open(1000);
        ASSERT_TRUE(spinUntil([&] { return desktop->dashboard().has_value(); }));
        settle();
        QStringList kpis;
        for (QLabel *value : desktop->findChildren<QLabel *>(QStringLiteral("kpiValue")))
            kpis.append(value->text());
        ASSERT_GE(kpis.size(), 2);
        // The values are read by position: the first card is the batch count and the second the
        // weight. Moving the cards means changing these indexes.
        EXPECT_EQ(kpis[0], QString::fromLatin1(c.desktopBatches));
        EXPECT_EQ(kpis[1], QString::fromLatin1(c.desktopWeight));
        delete desktop;
    }
}

// The recent deliveries say when they came as year-month-day hours:minutes of local time
// and count their bags in English (the count's form), on the phone list and the desktop
// table alike.
TEST_F(AggregatorHomeTest, RecentDeliveriesShowTheirTimeAndBagsAsWords)
{
    QList<BatchItem> deliveries = homeTwoDeliveries(clock().now());
    // One bag on one delivery and six on the other cover the singular and the plural.
    deliveries[1].bags = 1;
    // The 48 seconds must be dropped and not rounded up, so the text reads 09:05 and not 09:06.
    deliveries[0].timestamp = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 48), Qt::LocalTime);
    state->batchList = deliveries;
    AggregatorIntakeScreen *phone = open(700);
    ASSERT_TRUE(spinUntil([&] { return phone->dashboard().has_value(); }));
    settle();
    QStringList times;
    for (QLabel *label : phone->findChildren<QLabel *>(QStringLiteral("homeRecentIntakeTime")))
        times.append(label->text());
    EXPECT_TRUE(times.contains(QStringLiteral("2026-03-04 09:05"))) << times.join('|').toStdString();
    EXPECT_EQ(times.size(), 2);
    const auto texts = [](QWidget *root) {
        QStringList out;
        for (QLabel *label : root->findChildren<QLabel *>())
            out.append(label->text());
        // Joined with line breaks, so a phrase searched for cannot match across the end of one
        // label and the start of the next.
        return out.join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(texts(phone).contains(QStringLiteral("1 bag \u2022"))) << texts(phone).toStdString();
    EXPECT_FALSE(texts(phone).contains(QStringLiteral("1 bags"))) << texts(phone).toStdString();
    delete phone;

    // The desktop table is written in English: its counts stay English in a Swahili session.
    struct Swahili {
        // The language belongs to the shared AppState instance, so it is set by an object whose
        // destructor puts English back, even when an assertion leaves the test early.
        Swahili() { AppState::instance().language = QStringLiteral("Kiswahili"); }
        ~Swahili() { AppState::instance().language = QStringLiteral("English"); }
    } swahili;
    AggregatorIntakeScreen *desktop = open(1000);
    ASSERT_TRUE(spinUntil([&] { return desktop->dashboard().has_value(); }));
    settle();
    // This alone would also be met by "1 bags", so the wrong plural is ruled out separately below.
    EXPECT_TRUE(texts(desktop).contains(QStringLiteral("1 bag"))) << texts(desktop).toStdString();
    EXPECT_TRUE(texts(desktop).contains(QStringLiteral("6 bags")));
    EXPECT_FALSE(texts(desktop).contains(QStringLiteral("1 bags")));
    EXPECT_TRUE(texts(desktop).contains(QStringLiteral("2 deliveries currently received at facility"))) << texts(desktop).toStdString();
    delete desktop;
}

TEST_F(AggregatorHomeTest, SnapshotsAtThreeWidths)
{
    // Gives the facility a county in the backend, so the snapshots are taken with that field
    // filled.
    facilityRow().insert(QStringLiteral("county"), QStringLiteral("Kiambu"));
    state->batchList = homeTwoDeliveries(clock().now());
    // One phone width and two desktop widths, since the quick actions get different room in each.
    for (int width : {700, 1000, 1400}) {
        AggregatorIntakeScreen *screen = open(width);
        ASSERT_TRUE(spinUntil([&] { return screen->dashboard().has_value(); }));
        settle();
        EXPECT_EQ(screen->isDesktopLayout(), width >= 800);
        // Every quick action's title stands whole ("Agrovet Partnerships" in a narrow slot
        // takes a smaller type rather than an ellipsis).
        const QList<CircularActionTile *> tiles = screen->findChildren<CircularActionTile *>();
        EXPECT_FALSE(tiles.isEmpty());
        for (CircularActionTile *tile : tiles) {
            const QStringList lines = tile->shownTitleLines();
            // The shown lines joined by spaces must give the title back. An ellipsis, a lost word
            // or a break inside a word would make them differ.
            EXPECT_EQ(lines.join(QLatin1Char(' ')), tile->item().title) << width << " " << lines.join(QLatin1Char('|')).toStdString();
            // Adding growers carries a person with a plus, unlike the roster's people.
            if (tile->item().title == QLatin1String("Add Duvevor")) {
                EXPECT_EQ(tile->item().icon, QStringLiteral("person_add"));
                EXPECT_TRUE(AppIcon::exists(tile->item().icon));
            }
        }
        // Exactly one such tile must exist. The icon checks in the loop run just when the title
        // matches, so without this count they could pass by not running.
        EXPECT_EQ(std::count_if(tiles.cbegin(), tiles.cend(),
                                [](CircularActionTile *tile) { return tile->item().title == QLatin1String("Add Duvevor"); }),
                  1);
        // The growers list is the facility's farmer roster.
        const auto roster = std::find_if(tiles.cbegin(), tiles.cend(),
                                         [](CircularActionTile *tile) { return tile->item().subtitle == QLatin1String("Growers list"); });
        // Stops here if no tile has the subtitle, because the end iterator must not be
        // dereferenced on the next line.
        ASSERT_NE(roster, tiles.cend());
        EXPECT_EQ((*roster)->item().title, QStringLiteral("Farmer Roster"));
        saveSnapshot(window.get(), QStringLiteral("home_%1").arg(width));
        // Deleted before the next width, so the window holds one screen when its snapshot is
        // taken.
        delete screen;
    }
}

} // namespace
