// The processing hub, the incoming handoffs inbox and the held grade outputs on the fake
// backend, offscreen: the hub's views, failed loads as error cards, the last accepted
// transfer's proceed dialog, and snapshots at a narrow and a wide window.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "screens/processing/handoff_transfer_card.h"
#include "screens/processing/hub_action_grid.h"
#include "screens/processing/held_grade_outputs_screen.h"
#include "screens/processing/held_outputs_model.h"
#include "screens/processing/incoming_handoffs_screen.h"
#include "screens/processing/processing_hub_screen.h"
#include "screens/processing/processing_loss_report_screen.h"
#include "support/pull_gesture.h"
#include "support/scripted_file_picker.h"
#include "navigation/navigator.h"
#include "support/visual_checks.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"

#include <QtCore/QFileInfo>

#include <functional>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QPlainTextEdit>

#include <qcoro/qcorotimer.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

namespace {

// Each test shows its screen in a real top-level window that the fixture owns, so visibility,
// layout and painting can be checked as a user would meet them.
class ProcessingScreensTest : public ProcessingFixture
{
protected:
    // The window goes first, while the state its screens were built on still exists; the base
    // fixture cleans up after that.
    void TearDown() override
    {
        window.reset();
        ProcessingFixture::TearDown();
    }

    // Builds any screen that takes the state first and its parent last, with the screen's own
    // arguments in between. The window owns the returned screen, so the pointer is good only until
    // the next open() or until the window is reset.
    template <typename Screen, typename... Args>
    Screen *open(int width, Args &&...args)
    {
        // The assignment destroys the window of the previous call together with its screen, so a
        // loop over widths never has two screens open.
        window = std::make_unique<QWidget>();
        window->resize(width, 860);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new Screen(*state, std::forward<Args>(args)..., window.get());
        column->addWidget(screen);
        // The window must be shown, because isVisible() is false for a child of a hidden window
        // and many checks rest on it.
        window->show();
        return screen;
    }

    // One issued transfer as the backend would list it. The other ids are derived from the first:
    // "T-1" gives the number "TR-T-1" and the lot "L-T-1".
    static QJsonObject transfer(const char *id, const char *code, double kg)
    {
        return QJsonObject{{"transfer_id", id},
                           {"transfer_number", QStringLiteral("TR-") + id},
                           {"status", "issued"},
                           {"created_at", "2026-03-01T07:45:00Z"},
                           {"quantity_kg", kg},
                           {"notes", "Dried on raised beds, bags sealed"},
                           {"aggregate_lots", QJsonObject{{"aggregate_lot_id", QStringLiteral("L-") + id},
                                                          {"lot_code", code},
                                                          {"commodity", "Coffee parchment"}}}};
    }

    // Tells whether a widget of this name is really on show. Several may share the name, and one
    // on a hidden page doesn't count, since isVisible() also needs every parent to be shown. The
    // root itself is not searched.
    static bool visibleNamed(QWidget *root, const QString &name)
    {
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                return true;
        return false;
    }
    // Finds a button in any open window, because a dialog is a window of its own and need not lie
    // below the screen's. It returns null until the button is visible, which lets callers poll it
    // in qWaitFor.
    static QPushButton *topLevelButton(const QString &name)
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QPushButton *b : top->findChildren<QPushButton *>(name))
                if (b->isVisible())
                    return b;
        return nullptr;
    }

    // Nothing cut off, no stray glyphs or mnemonics, every icon known.
    void expectCleanPage() const
    {
        // The faults are joined into the failure message, so a failing page names what is wrong
        // with it.
        const QStringList faults = VisualChecks::pageFaults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(AppIcon::unknownRequests().isEmpty()) << AppIcon::unknownRequests().join(QLatin1Char(' ')).toStdString();
    }

    // Null until a test opens something. It owns the screen below it, so raw pointers to screens
    // and buttons die with it.
    std::unique_ptr<QWidget> window;
};

TEST_F(ProcessingScreensTest, HubShowsTheViewOfTheUserAndTheStatus)
{
    using V = ProcessingHubView::View;
    struct Case {
        const char *name;
        const char *facilityType;
        bool staff;
        bool manager;
        QStringList duties;
        const char *status;
        V view;
    };
    // The names end up in the snapshot file names, hence the underscores. "no_access" is approved
    // like "dashboard" but is staff without a duty or the manager flag, and that alone takes the
    // hub away.
    const QList<Case> cases = {
        {"dashboard", "wet_mill", true, true, {}, "approved", V::dashboard},
        {"onboarding", "wet_mill", false, false, {}, "changes_requested", V::onboarding},
        {"staff_status", "dry_mill", true, false, {"processing_operator"}, "under_review", V::staffStatus},
        {"no_access", "wet_mill", true, false, {}, "approved", V::noAccess},
        {"marketing_warehouse", "marketing_warehouse", false, false, {}, "approved", V::marketingWarehouse},
    };
    for (const Case &c : cases) {
        for (int width : {700, 1280}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width));
            // User, counters and the backend's answer are all set before the screen is built, so
            // its first load already meets this case.
            state->activePrimaryFacilityType = QLatin1String(c.facilityType);
            state->hasFacilityStaffWorkspaceAccess = c.staff;
            state->isFacilityManager = c.manager;
            state->departmentDuties = QSet<QString>(c.duties.begin(), c.duties.end());
            state->processingHubCounts.incoming = 3;
            state->processingHubCounts.runsInProgress = 2;
            answerStatus(QLatin1String(c.status));
            auto *hub = open<ProcessingHubScreen>(width, false);
            // The view depends on an answer that arrives through the event loop, so it is polled
            // and not read at once. The numeric view is printed when the wait runs out.
            ASSERT_TRUE(QTest::qWaitFor([&] { return hub->currentView() == c.view; }, 5000))
                << int(hub->currentView());
            settle();
            // A page that fits its whole view shows no scroll bar.
            for (QScrollArea *area : hub->findChildren<QScrollArea *>(QStringLiteral("processingHubScroll"))) {
                // Scroll areas of pages that are not on show have no valid size to judge, and one
                // without content has nothing to measure.
                if (!area->isVisible() || !area->widget())
                    continue;
                QWidget *content = area->widget();
                // Wrapped text needs more height the narrower it gets, so such a page is asked for
                // its height at the area's width. The plain size hint serves only for content
                // whose height doesn't depend on width.
                const int needed = content->hasHeightForWidth() ? content->heightForWidth(area->width())
                                                                : content->sizeHint().height();
                // (On a busy machine the bar of the page shown before may still stand for a
                // moment: the page is judged once its view has settled.)
                if (needed <= area->height())
                    EXPECT_TRUE(QTest::qWaitFor([&] { return !area->verticalScrollBar()->isVisible(); }, 2000))
                        << "the page needs " << needed << " px of " << area->height();
            }
            saveSnapshot(window.get(), QStringLiteral("processing_hub_%1_%2").arg(QLatin1String(c.name)).arg(width));
            expectCleanPage();
            if (c.view == V::dashboard) {
                // The application holds no licence number: "Licence: " with nothing after it.
                auto *licence = hub->findChild<QLabel *>(QStringLiteral("hubFacilityLicence"));
                ASSERT_NE(licence, nullptr);
                EXPECT_EQ(licence->text(), QStringLiteral("Licence: "));
                HubCircularAction *incoming = hub->actionTile(QStringLiteral("incoming"));
                ASSERT_NE(incoming, nullptr);
                EXPECT_EQ(incoming->badgeText(), QStringLiteral("3"));
                // The badge follows the counters.
                state->processingHubCounts.incoming = 0;
                // The counter was written straight into the state; this call is what tells the
                // listeners, the hub among them, that something changed.
                state->notifyListeners();
                settle();
                // The tile is looked up again, so the check holds even if the hub has built new
                // tiles on the change. A count of 0 shows no badge text, not "0".
                EXPECT_EQ(hub->actionTile(QStringLiteral("incoming"))->badgeText(), QString());
            }
        }
    }
}

TEST_F(ProcessingScreensTest, HubFailedApplicationsLoadIsAnErrorCardNotTheOnboarding)
{
    // The failure must be in place before the hub opens, since opening it starts the load.
    failRpc("list_current_facility_processor_applications");
    auto *hub = open<ProcessingHubScreen>(1280, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->currentView() == ProcessingHubView::View::loadFailed; }, 5000));
    // The chosen view and the visible card are waited for separately: the first is the hub's
    // decision, the second what the user gets to see.
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleNamed(hub, QStringLiteral("appErrorStateView")); }, 5000));
    saveSnapshot(window.get(), QStringLiteral("processing_hub_load_failed_1280"));
    EXPECT_FALSE(visibleNamed(hub, QStringLiteral("hubOnboarding")));
    // The answer changes before the click, so the retry reads "approved" and the hub has to leave
    // the error card for the dashboard.
    answerStatus(QStringLiteral("approved"));
    QPushButton *retry = hub->findChild<QPushButton *>(QStringLiteral("errorStateRetry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub->currentView() == ProcessingHubView::View::dashboard; }, 5000));
}

// The guard refuses the hub's registration read while the device is online, for want of a
// verified account or of a backend: the card names that cause, never the connection.
TEST_F(ProcessingScreensTest, AGuardsRefusalOnAnOnlineDeviceShowsItsRealCause)
{
    // A case breaks one precondition in "arrange" and names in "record" the error whose category,
    // icon and texts the card must carry.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        UserFacingError record;
    };
    // The order counts, as each case starts from what the one before left. The first takes the
    // device offline, the second brings it back before spoiling the enrollment, and the third
    // signs in again before taking the backend away. Swapped, two causes would overlap.
    const Case cases[] = {
        {"offline", [this] { state->isOnline = false; }, UserFacingError::network()},
        {"unverified",
         [this] {
             state->isOnline = true;
             state->enrollmentsByRole.insert(QStringLiteral("aggregator"), {{QStringLiteral("role"), QStringLiteral("aggregator")},
                                                                            {QStringLiteral("status"), QStringLiteral("pending")}});
         },
         UserFacingError::notVerified()},
        {"no_backend",
         [this] {
             signInAs(UserRole::aggregator);
             Backend::shutdown();
         },
         UserFacingError::noBackend()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        for (int width : {700, 1280}) {
            auto *hub = open<ProcessingHubScreen>(width, false);
            ASSERT_TRUE(QTest::qWaitFor([&] { return hub->currentView() == ProcessingHubView::View::loadFailed; }, 5000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return visibleNamed(hub, QStringLiteral("appErrorStateView")); }, 5000));
            settle();
            auto *view = hub->findChild<AppErrorStateView *>(QStringLiteral("appErrorStateView"));
            ASSERT_NE(view, nullptr);
            // Category and icon show which cause the hub recognised. The title is the same for all
            // three, as it says what failed to load and not why.
            EXPECT_EQ(view->error().category(), c.record.category());
            EXPECT_EQ(view->error().icon(), c.record.icon());
            auto *title = hub->findChild<QLabel *>(QStringLiteral("errorStateTitle"));
            auto *message = hub->findChild<QLabel *>(QStringLiteral("errorStateMessage"));
            auto *guidance = hub->findChild<QLabel *>(QStringLiteral("errorStateGuidanceText"));
            ASSERT_TRUE(title && message && guidance);
            EXPECT_EQ(title->text(), QStringLiteral("Could not load the processor registration."));
            EXPECT_EQ(guidance->text(), c.record.getGuidance());
            if (c.record.category() == ErrorCategory::network) {
                // Offline, the guard's sentence stands over the connection advice.
                EXPECT_EQ(message->text(),
                          QStringLiteral("Processor registration requires a verified, online collection-hub operator."));
            } else {
                EXPECT_EQ(message->text(), c.record.getMessage());
                // Both texts are searched without regard to case, so no hint about the connection
                // can slip in when the connection isn't the cause.
                for (const QString &shown : {message->text(), guidance->text()})
                    for (const char *word : {"online", "Wi-Fi", "mobile data"})
                        EXPECT_FALSE(shown.contains(QLatin1String(word), Qt::CaseInsensitive)) << shown.toStdString();
            }
            saveSnapshot(window.get(), QStringLiteral("processing_hub_refused_%1_%2").arg(QLatin1String(c.name)).arg(width));
            expectCleanPage();
        }
    }
    // The last case shut the backend down, so it is started again at the fake server's address for
    // whatever runs after.
    Backend::initialize(m_backend.url(), m_backend.anonKey());
}

TEST_F(ProcessingScreensTest, InboxSnapshotsAndFailedLoad)
{
    // The third transfer has a quantity of 0, so the snapshots also show a card without a known
    // weight.
    answerList("list_scoped_issued_processing_transfers",
               QJsonArray{transfer("T-1", "WM-LOT-0012", 999.95), transfer("T-2", "WM-LOT-0013", 412.5),
                          transfer("T-3", "WM-LOT-0014", 0)});
    for (int width : {700, 1280}) {
        auto *inbox = open<IncomingHandoffsScreen>(width, false);
        QSignalSpy loaded(inbox, &IncomingHandoffsScreen::loadFinished);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->shownCards().size() == 3; }, 5000));
        settle();
        // The two widths lie on either side of the 800 px limit, so one round checks the narrow
        // layout and the other the wide one.
        EXPECT_EQ(inbox->isWideLayout(), width >= 800);
        saveSnapshot(window.get(), QStringLiteral("incoming_handoffs_%1").arg(width));
        expectCleanPage();
    }

    failRpc("list_scoped_issued_processing_transfers");
    state->isOnline = false; // the guard fails; no fallback can help
    auto *inbox = open<IncomingHandoffsScreen>(1280, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visibleNamed(inbox, QStringLiteral("handoffsError")); }, 5000));
    auto *text = inbox->findChild<QLabel *>(QStringLiteral("errorStateMessage"));
    ASSERT_NE(text, nullptr);
    // The guard's own sentence must reach the card, so the user reads what the queue requires and
    // not a general failure.
    EXPECT_EQ(text->text(),
              QStringLiteral("Processing incoming queue requires a verified, online collection-hub operator."));
    // A queue that couldn't be read must not look like an empty one, which would tell the user
    // there is nothing to accept.
    EXPECT_FALSE(visibleNamed(inbox, QStringLiteral("handoffsEmpty")));
    saveSnapshot(window.get(), QStringLiteral("incoming_handoffs_error_1280"));
}

TEST_F(ProcessingScreensTest, AcceptingTheLastTransferOpensTheProceedDialog)
{
    // The two rounds differ only in the status the backend answers with, and that status decides
    // which kind of proceed dialog opens.
    for (bool millRelease : {false, true}) {
        SCOPED_TRACE(millRelease);
        bool decided = false;
        answerList("list_scoped_issued_processing_transfers", QJsonArray{transfer("T-1", "WM-LOT-0012", 300)});
        // Registered anew in each round, so the handler writes to this round's flag and answers
        // with this round's status.
        m_backend.onRpc(QStringLiteral("accept_lot_for_processing"), [&decided, millRelease](const QJsonObject &) {
            decided = true;
            return FakeReply::json(200, QJsonObject{{"status", millRelease ? "parchment_ready_for_dispatch" : "processing_wip"}});
        });
        auto *inbox = open<IncomingHandoffsScreen>(1280, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->shownCards().size() == 1; }, 5000));
        // The spy is attached before the click, so the signal can't be missed.
        QSignalSpy opened(inbox, &IncomingHandoffsScreen::proceedDialogOpened);
        // The queue is empty once the lot is accepted.
        answerList("list_scoped_issued_processing_transfers", {});
        QPushButton *accept = inbox->shownCards().first()->findChild<QPushButton *>(QStringLiteral("handoffAccept"));
        ASSERT_NE(accept, nullptr);
        accept->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 5000));
        EXPECT_TRUE(decided);
        // The signal's argument tells a mill release from a lot that goes on into processing.
        EXPECT_EQ(opened.first().first().toBool(), millRelease);
        // The last recorded call is the one from this click; the second round finds the first
        // round's call before it.
        EXPECT_EQ(rpcCalls(QStringLiteral("accept_lot_for_processing")).constLast().value("p_accept"), QJsonValue(true));
        QPushButton *stay = nullptr;
        // The lambda stores the button while polling, so the pointer is set as soon as the wait
        // succeeds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (stay = topLevelButton(QStringLiteral("proceedStay"))) != nullptr; }, 5000));
        // The dialog is dismissed before the next round; left open, its button could be found in
        // place of the new one.
        stay->click();
        settle();
    }
}

TEST_F(ProcessingScreensTest, ProceedingFromTheDialogOpensTheRunsByRouteWhenNarrowAndByViewWhenWide)
{
    struct Case {
        int width;
        bool millRelease;
        const char *route;              // narrow: the route that replaces the inbox
        AggregatorDesktopView view;     // wide: the workstation view switched to
    };
    // A null route marks the wide cases and selects the branch at the end. In the narrow cases the
    // view is "dashboard", the value set at the start of each round, because it must not change.
    const Case cases[] = {
        {700, false, "/aggregator/processing-runs", AggregatorDesktopView::dashboard},
        {700, true, "/aggregator/mill-dispatch", AggregatorDesktopView::dashboard},
        {1280, false, nullptr, AggregatorDesktopView::processingRuns},
        {1280, true, nullptr, AggregatorDesktopView::processingMillDispatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.millRelease ? " mill release" : " processing"));
        // A wide case leaves the state on another view. Without this reset a later case could find
        // its expected view already there and pass without any switch.
        state->aggregatorDesktopView = AggregatorDesktopView::dashboard;
        answerList("list_scoped_issued_processing_transfers", QJsonArray{transfer("T-1", "WM-LOT-0012", 300)});
        const bool millRelease = c.millRelease;
        m_backend.onRpc(QStringLiteral("accept_lot_for_processing"), [millRelease](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"status", millRelease ? "parchment_ready_for_dispatch" : "processing_wip"}});
        });
        // The window is built by hand because the inbox has to live inside a navigator; only then
        // can a change of route be seen.
        window = std::make_unique<QWidget>();
        window->resize(c.width, 860);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(window.get());
        column->addWidget(navigator);
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/inbox"), [s](const QVariant &, QWidget *parent) {
            return new IncomingHandoffsScreen(*s, false, parent);
        });
        // Plain labels serve as the two targets, since the test looks at the route and not at the
        // page. Each lambda keeps its own copy of the name because it runs after the loop has
        // moved on.
        for (const char *route : {"/aggregator/processing-runs", "/aggregator/mill-dispatch"}) {
            const QString name = QString::fromLatin1(route);
            navigator->registerRoute(name, [name](const QVariant &, QWidget *parent) { return new QLabel(name, parent); });
        }
        // The routes are registered before this push, and the page is expected to be current at
        // once, without a wait.
        navigator->pushNamed(QStringLiteral("/inbox"));
        window->show();
        auto *inbox = qobject_cast<IncomingHandoffsScreen *>(navigator->currentWidget());
        ASSERT_NE(inbox, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inbox->shownCards().size() == 1; }, 5000));
        answerList("list_scoped_issued_processing_transfers", {});
        QPushButton *accept = inbox->shownCards().first()->findChild<QPushButton *>(QStringLiteral("handoffAccept"));
        ASSERT_NE(accept, nullptr);
        accept->click();
        QPushButton *proceed = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (proceed = topLevelButton(QStringLiteral("proceedMain"))) != nullptr; }, 5000));
        // The main button names its target, so its text must follow the outcome of the acceptance.
        EXPECT_EQ(proceed->text(), c.millRelease ? QStringLiteral("Open Mill Dispatch") : QStringLiteral("Proceed to Processing Runs"));
        proceed->click();
        settle();
        if (c.route) {
            // The runs take the inbox's place: back leads to where the inbox came from.
            ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->currentRoute() == QLatin1String(c.route); }, 3000))
                << navigator->routeStack().join(QLatin1Char(',')).toStdString();
            // A single entry proves that the inbox was replaced. A pushed route would leave
            // "/inbox" below it in the stack.
            EXPECT_EQ(navigator->routeStack(), QStringList{QString::fromLatin1(c.route)});
            EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::dashboard);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return state->aggregatorDesktopView == c.view; }, 3000));
            // In the wide layout only the workstation view changes; the navigator still stands on
            // the inbox.
            EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/inbox")});
        }
        // The navigator and its pages go before the next round resets the view, so no old screen
        // reacts to that change.
        window.reset();
    }
}

TEST_F(ProcessingScreensTest, HeldOutputsSnapshotsAndFailedLoad)
{
    // Only the first lot carries a hold reason, so the snapshots show a row with one and a row
    // without.
    answerList("list_held_processed_inventory_lots",
               QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P-1"}, {"output_lot_code", "GR-AA-0042"},
                                      {"produced_grade", "AA"}, {"available_weight_kg", 640.5},
                                      {"hold_reason", "Moisture above 12.5 % at checkpoint"}},
                          QJsonObject{{"processed_inventory_lot_id", "P-2"}, {"output_lot_code", "GR-PB-0007"},
                                      {"produced_grade", "PB"}, {"available_weight_kg", 120}}});
    for (int width : {700, 1280}) {
        auto *held = open<HeldGradeOutputsScreen>(width);
        // The wait checks the model for null before it asks for the rows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->model() && held->model()->rowCount() == 2; }, 5000));
        settle();
        saveSnapshot(window.get(), QStringLiteral("held_grade_outputs_%1").arg(width));
        expectCleanPage();
    }
    // One row where the first part had two, so a count of 1 after the retry can only come from the
    // new read.
    const QJsonArray rows = {QJsonObject{{"processed_inventory_lot_id", "P-2"}, {"output_lot_code", "GR-PB-0007"},
                                         {"produced_grade", "PB"}, {"available_weight_kg", 120}}};
    for (int width : {700, 1280}) {
        // Set in every round, because the round before ended with a working answer for the same
        // call.
        failRpc("list_held_processed_inventory_lots");
        auto *held = open<HeldGradeOutputsScreen>(width);
        ASSERT_TRUE(QTest::qWaitFor([&] { return visibleNamed(held, QStringLiteral("heldError")); }, 5000));
        settle();
        // The server's failure reads as the classification says, never as its own text.
        EXPECT_EQ(held->findChild<QLabel *>(QStringLiteral("errorStateTitle"))->text(),
                  QStringLiteral("Could not load the held grade outputs."));
        EXPECT_EQ(held->findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(),
                  QStringLiteral("The server could not send these records right now."));
        // Looks through the whole screen for internal error text, not just the two labels read
        // above.
        EXPECT_TRUE(VisualChecks::internalErrorTexts(held).isEmpty())
            << VisualChecks::internalErrorTexts(held).join(QLatin1Char('\n')).toStdString();
        expectCleanPage();
        saveSnapshot(window.get(), QStringLiteral("held_grade_outputs_error_%1").arg(width));
        // Retry reads again and shows the list.
        answerList("list_held_processed_inventory_lots", rows);
        held->findChild<QPushButton *>(QStringLiteral("errorStateRetry"))->click();
        // Rows and error card are awaited together, because the list counts as recovered only when
        // the data is there and the card has gone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return held->model()->rowCount() == 1 && !visibleNamed(held, QStringLiteral("heldError")); },
                                    5000));
        EXPECT_TRUE(visibleNamed(held, QStringLiteral("heldCards")));
    }
}

} // namespace

namespace {

// Works on the painted pixels, since the badge is checked as the user sees it. The tile is grabbed
// directly, so neither a window nor the fixture is needed.
TEST(HubCircularActionPaint, CountBadgeIsRed)
{
    HubQuickAction action;
    action.key = QStringLiteral("incoming");
    action.label = QStringLiteral("Incoming\nProduce");
    action.icon = QStringLiteral("move_to_inbox");
    // The accent is low in red and the background high in green, so neither can pass the red test
    // below; what passes it comes from the badge.
    action.accent = QColor(0x0F, 0x76, 0x6E);
    action.background = QColor(0xCC, 0xFB, 0xF1);
    action.count = 3;
    HubCircularAction tile(action);
    tile.resize(116, tile.sizeHint().height());
    const QImage image = tile.grab().toImage();
    // The badge sits on the circle's top right corner: a red patch beside the white digit.
    int reddish = 0;
    // Only the top 18 pixel rows are searched, the strip where the badge sits.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                ++reddish;
        }
    // More than 60 pixels means a real patch; a few stray edge pixels wouldn't be enough.
    EXPECT_GT(reddish, 60);
    EXPECT_EQ(tile.badgeText(), QStringLiteral("3"));
}

} // namespace

namespace {

// Runs one release from the dialog to the backend call. Photos are uploaded while the dialog is
// open, and only the confirmation sends the typed references and the stored paths together.
TEST_F(ProcessingScreensTest, ReleaseUploadsPhotosOneByOneAndSendsReferencesThenPaths)
{
    answerList("list_held_processed_inventory_lots",
               QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P-1"}, {"output_lot_code", "GR-AA-0042"},
                                      {"produced_grade", "AA"}, {"available_weight_kg", 640.5}}});
    // Each upload finishes before the next one starts.
    QStringList uploads;
    // "running" counts the uploads under way and "mostAtOnce" keeps its highest value, so an
    // overlap is still visible after everything has finished.
    int running = 0;
    int mostAtOnce = 0;
    // Takes the place of the real upload. The arguments are taken by value because the coroutine
    // goes on after its pause, when the caller's own values may be gone.
    state->dispatchNeighbours.uploadTraceEvidence = [&uploads, &running, &mostAtOnce](
                                                        QString localPath, QString, QString objectId,
                                                        QString objectType) -> QCoro::Task<QString> {
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        // The pause hands control back to the event loop. Without it each upload would finish in
        // one go, and "mostAtOnce" would be 1 even if they were all started together.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        --running;
        // The path is built from type, id and file name, for example "processing/P-1/a.jpg", which
        // is what the request must carry at the end.
        const QString stored = objectType + QLatin1Char('/') + objectId + QLatin1Char('/') + QFileInfo(localPath).fileName();
        uploads.append(stored);
        co_return stored;
    };
    // The two picks are scripted before the photos button is clicked, so no real file dialog is
    // needed.
    ScriptedFilePicker::installed().scriptImages({tempPath(QStringLiteral("a.jpg")), tempPath(QStringLiteral("b.png"))});

    auto *held = open<HeldGradeOutputsScreen>(1280);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->model()->rowCount() == 1; }, 5000));
    bool releasingWhileCalled = false;
    // The handler asks the model in the middle of the call, the only moment at which the lot
    // should be marked as being released.
    m_backend.onRpc(QStringLiteral("release_held_processed_inventory_lot"), [&](const QJsonObject &) {
        releasingWhileCalled = held->model()->isReleasing(QStringLiteral("P-1"));
        return FakeReply::json(200, QJsonObject{{"status", "released"}});
    });
    QSignalSpy finished(held, &HeldGradeOutputsScreen::releaseFinished);
    // The release waits for the dialog, so its task is kept in "run" while the test works the
    // controls. The end is learned from the signal, not by awaiting the task.
    auto run = held->release(held->model()->records().first());

    QPushButton *photos = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (photos = topLevelButton(QStringLiteral("heldReleasePhotos"))) != nullptr; }, 5000));
    // The other controls are looked up from the photo button's own window, so they surely belong
    // to the same dialog.
    QWidget *dialog = photos->window();
    auto *references = dialog->findChild<QPlainTextEdit *>(QStringLiteral("heldReleaseEvidence"));
    ASSERT_NE(references, nullptr);
    // Spaces around a reference and an empty line between two are entered on purpose: the request
    // must hold just "LAB-7" and "CERT-2".
    references->setPlainText(QStringLiteral(" LAB-7 \n\nCERT-2"));
    photos->click();
    // The button reports two photos only when both are stored, so the highest overlap is final
    // when it is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return photos->text() == QStringLiteral("2 photo(s) attached"); }, 5000));
    EXPECT_EQ(mostAtOnce, 1);
    QPushButton *confirm = dialog->findChild<QPushButton *>(QStringLiteral("heldReleaseConfirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 5000));

    EXPECT_TRUE(releasingWhileCalled);
    // The mark must be gone after the release, or the lot would stay busy in the list.
    EXPECT_FALSE(held->model()->isReleasing(QStringLiteral("P-1")));
    const QJsonObject sent = rpcCalls(QStringLiteral("release_held_processed_inventory_lot")).constFirst();
    // The order is part of the check: typed references first, then the photo paths in the order
    // they were uploaded.
    EXPECT_EQ(sent.value("p_evidence").toArray(),
              (QJsonArray{"LAB-7", "CERT-2", "processing/P-1/a.jpg", "processing/P-1/b.png"}));
    EXPECT_EQ(uploads, (QStringList{"processing/P-1/a.jpg", "processing/P-1/b.png"}));
}

} // namespace

// All four lists need at least one successful answer first, so that the scroll area under test is
// on show and not an error card.
TEST_F(ProcessingScreensTest, EveryProcessingListReloadsWhenPulledDown)
{
    answerList("list_scoped_issued_processing_transfers", QJsonArray{transfer("T-1", "WM-LOT-0012", 300)});
    answerList("list_held_processed_inventory_lots",
               QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P-1"}, {"output_lot_code", "GR-AA-0042"},
                                      {"produced_grade", "AA"}, {"available_weight_kg", 640.5}}});
    answerList("list_processing_loss_summaries",
               QJsonArray{QJsonObject{{"lot_code", "WM-LOT-0001"}, {"processing_input_weight_kg", 1000},
                                      {"total_loss_kg", 100}}});
    // The screens differ in type and arguments, so each case brings a function that opens its own
    // and returns it as a plain widget.
    struct Case {
        const char *list;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"processingHubScroll", [this] { return open<ProcessingHubScreen>(1280, false); }},
        {"handoffsContent", [this] { return open<IncomingHandoffsScreen>(1280, false); }},
        {"heldCards", [this] { return open<HeldGradeOutputsScreen>(1280); }},
        {"lossCards", [this] { return open<ProcessingLossReportScreen>(1280); }},
    };
    for (const Case &c : cases) {
        c.open();
        QAbstractScrollArea *list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (list = PullGesture::shownArea(window.get(), QLatin1String(c.list))); }, 5000))
            << c.list;
        // Requests from opening the screen must have ended before they are counted; a late one
        // would pass for a reload.
        waitForQuietBackend();
        const qsizetype before = m_backend.requests().size();
        // A short drag is no pull.
        PullGesture::pull(list, 30);
        QTest::qWait(100); // a reload would have been asked by now
        EXPECT_EQ(m_backend.requests().size(), before) << c.list;
        PullGesture::pull(list);
        // Any request beyond the count counts as a reload, because a screen may need more than one
        // call to fill its list.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_backend.requests().size() > before; }, 5000)) << c.list;
    }
}
