// The dry mill's inward console on the fake backend, offscreen: the layout by width, the
// embedded reception wizard kept for the same waybill and replaced for another, a failed
// load shown as an error with Retry, issue to hulling, and accepting or rejecting a handoff.
#include "dry_mill_fixture.h"
#include "support/pull_gesture.h"

#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/dry_mill_incoming_parchment_screen.h"
#include "screens/aggregator/dry_mill/dry_mill_parchment_reception_flow.h"
#include "support/fake_clock.h"
#include "support/visual_checks.h"
#include "services/desktop_views.h"
#include "widgets/elided_label.h"
#include "widgets/toast_icon.h"
#include "widgets/toast_widget.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Seeds the fake backend with two waybills, one stored lot and one handoff, then builds the
// console afresh at whatever width, mode and starting tab a test asks for. A test that needs other
// rows or a failure changes the RPC's answer before it calls open(). It then acts through the
// screen's own methods or through widgets found by object name, and reads the outcome from the
// screen, the widgets, the shared state or the recorded RPC calls. The window is rebuilt by each
// open(), so screen and widget pointers from an earlier call are dead after the next one.
class DryMillConsoleTest : public DryMillFixture
{
protected:
    void SetUp() override
    {
        DryMillFixture::SetUp();
        answer("list_incoming_parchment_dispatches",
               QJsonArray{dispatchRow("D1", "WB-001", "Gatanga Wet Mill", 4500), dispatchRow("D2", "WB-002", "Othaya FCS", 3000)});
        answer("list_dry_mill_stored_parchment_lots",
               QJsonArray{QJsonObject{{"aggregate_lot_id", "L1"}, {"lot_code", "DM-LOT-1"}, {"storage_location", "SILO-A"},
                                      {"weight_kg", 1250.5}, {"bag_count", 25}, {"processing_state", "available_reception"}}});
        answer("list_scoped_issued_processing_transfers",
               QJsonArray{QJsonObject{{"transfer_id", "T1"}, {"transfer_number", "TR-1"}, {"quantity_kg", 800},
                                      {"notes", "Screen 18"}, {"aggregate_lots", QJsonObject{{"lot_code", "DM-LOT-0"}}}}});
        // These lists are answered with empty arrays, so that they have a reply and add no rows of
        // their own.
        for (const char *rpc : {"list_dispatchable_processed_inventory_lots", "list_parchment_dispatchable_aggregate_lots",
                                "list_current_facility_processor_applications"})
            answer(rpc, QJsonArray());
    }
    void TearDown() override
    {
        // The screen was built on *state, so it is destroyed before the base fixture tears down.
        // Left to the member's own destructor, the window would outlive TearDown().
        window.reset();
        DryMillFixture::TearDown();
    }
    // Builds one waybill with a single lot line that carries the whole weight; id "D1" gives the
    // origin lot id "O-D1". There are no bag counts, so a test about bags inserts them itself.
    static QJsonObject dispatchRow(const char *id, const char *waybill, const char *origin, double kg)
    {
        return QJsonObject{{"dispatch_id", id},   {"waybill_number", waybill},     {"origin_facility_name", origin},
                           {"expected_weight_kg", kg}, {"vehicle_registration", "KDA 442Q"}, {"driver_name", "Peter"},
                           {"dispatched_at", "2026-03-01T07:45:00Z"},
                           {"lines", QJsonArray{QJsonObject{{"origin_aggregate_lot_id", QStringLiteral("O-") + id},
                                                            {"lot_code", "WM-1"}, {"expected_weight_kg", kg}}}}};
    }
    // Shows a new console and waits for its waybills. The returned screen is a child of the
    // window, so the caller must not delete it and may use it only until the next open() or
    // TearDown().
    DryMillIncomingParchmentScreen *open(int width, bool embedded, int tab = 0)
    {
        // The assignment deletes the previous window together with its screen, which lets one test
        // go through several widths.
        window = std::make_unique<QWidget>();
        window->resize(width, 860);
        auto *column = new QVBoxLayout(window.get());
        // Without margins the screen gets the window's full width, so a case at 899 or 900 tests
        // exactly that width.
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new DryMillIncomingParchmentScreen(*state, embedded, tab, window.get());
        column->addWidget(screen);
        window->show();
        // The wait ends on the first waybill or on a load error. An empty waybill list satisfies
        // neither, so a test with one would wait five seconds and fail here. EXPECT is used
        // because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->incoming().isEmpty() || screen->hasLoadError(); }, 5000));
        return screen;
    }
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(DryMillConsoleTest, LayoutByWidthAndTabClamping)
{
    struct Case {
        int width;
        bool embedded;
        bool wide;
    };
    // 899 and 900 stand on either side of the standalone breakpoint. The embedded case is far
    // narrower at 600 and still expects the wide layout, so embedding overrides the width.
    for (const Case c : {Case{899, false, false}, Case{900, false, true}, Case{600, true, true}}) {
        auto *screen = open(c.width, c.embedded);
        EXPECT_EQ(screen->isWideLayout(), c.wide) << c.width;
        EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("receptionConsole"))->isVisible(), c.wide);
        // The narrow list does not search the vehicle's driver and says so in its hint.
        EXPECT_EQ(window->findChild<QLineEdit *>(QStringLiteral("consoleSearch0"))->placeholderText(),
                  c.wide ? QStringLiteral("Search waybills, co-ops, vehicle, driver...")
                         : QStringLiteral("Search waybills, co-ops, vehicle..."))
            << c.width;
        // In the wide layout the console pane offers to start the next waybill. The button may
        // appear after open() has returned, so it is waited for, and looked up again on each try.
        if (c.wide)
            EXPECT_TRUE(QTest::qWaitFor([&] {
                auto *next = window->findChild<QWidget *>(QStringLiteral("startNextWaybill"));
                return next && next->isVisible();
            }, 5000));
        if (c.width == 900)
            // The tab buttons stand at the theme's button height.
            EXPECT_EQ(VisualChecks::oversizedButtons(window.get()), QStringList());
            saveSnapshot(window.get(), QStringLiteral("dry_mill_console_900"));
    }
    // The starting tab is clamped to the range 0 to 2: 7 becomes 2, -1 becomes 0, and 1 is kept.
    for (const auto &[tab, shown] : {std::pair{7, 2}, std::pair{-1, 0}, std::pair{1, 1}})
        EXPECT_EQ(open(1200, true, tab)->selectedTab(), shown);
}

TEST_F(DryMillConsoleTest, SameWaybillKeepsTheWizardAnotherReplacesIt)
{
    auto *screen = open(1280, true);
    screen->openReceptionWizard(screen->incoming().at(0));
    DryMillParchmentReceptionWizard *wizard = screen->embeddedWizard();
    ASSERT_NE(wizard, nullptr);
    // Moves the wizard off its first step, so that a wizard rebuilt by mistake would show up as a
    // step lost.
    wizard->nextStep();
    // Kept as a copy, because the form it comes from may be gone once another waybill is opened.
    const QString id = wizard->form().clientOperationId();
    screen->openReceptionWizard(screen->incoming().at(0));
    // Opening D1 again must keep both the step and the operation id. The wizard is fetched anew
    // from the screen, so the check holds for whichever one is now embedded.
    EXPECT_EQ(screen->embeddedWizard()->step(), DryMillParchmentReceptionWizard::weighbridge);
    EXPECT_EQ(screen->embeddedWizard()->form().clientOperationId(), id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->embeddedWizard()->isVisible(); }, 5000));
    saveSnapshot(window.get(), QStringLiteral("dry_mill_console_wizard_1280"));
    // Row 1 is D2. Its wizard starts at the seal check with an operation id of its own, so nothing
    // entered for D1 carries over.
    screen->openReceptionWizard(screen->incoming().at(1));
    EXPECT_EQ(screen->embeddedWizard()->step(), DryMillParchmentReceptionWizard::sealCheck);
    EXPECT_EQ(screen->embeddedWizard()->form().dispatchId(), QStringLiteral("D2"));
    EXPECT_NE(screen->embeddedWizard()->form().clientOperationId(), id);
}

TEST_F(DryMillConsoleTest, FailedLoadShowsTheErrorWithRetry)
{
    // Set before open(), whose wait then ends through hasLoadError() instead of through a first
    // row.
    failRpc("list_incoming_parchment_dispatches");
    auto *screen = open(1280, true);
    ASSERT_TRUE(screen->hasLoadError());
    saveSnapshot(window.get(), QStringLiteral("dry_mill_console_load_failed"));
    // The empty-list notice must stay hidden, since a failed load does not mean that there are no
    // waybills.
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("consoleEmpty0"))->isVisible(), false);
    // The RPC has to succeed again before Retry is clicked. It now returns one row instead of the
    // usual two, so the size checked at the end can only come from the repeated load.
    answer("list_incoming_parchment_dispatches", QJsonArray{dispatchRow("D1", "WB-001", "Gatanga", 10)});
    QPushButton *retry = nullptr;
    // The button is found by its text, and hidden ones are passed over because a click must land
    // on the one the user sees.
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == QLatin1String("Retry"))
            retry = b;
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->hasLoadError(); }, 5000));
    EXPECT_EQ(screen->incoming().size(), 1);
}

TEST_F(DryMillConsoleTest, IssueToHullingThenAcceptAndReject)
{
    answer("issue_lot_to_processing", QJsonObject{{"status", "pending_processing_acceptance"}});
    answer("accept_lot_for_processing", QJsonObject{{"status", "processing_wip"}});
    auto *screen = open(1280, true, 1);
    const bool issued = runTask(screen->issueToHulling(screen->storedLots().at(0), QStringLiteral(" Hulling Line 1 "), QString()));
    EXPECT_TRUE(issued);
    // The console was opened on tab 1, so a successful issue has moved it to the handoffs by
    // itself.
    EXPECT_EQ(screen->selectedTab(), 2);
    const auto issue = rpcCalls(QStringLiteral("issue_lot_to_processing"));
    ASSERT_EQ(issue.size(), 1);
    EXPECT_EQ(issue[0].value("p_lot"), "L1");
    EXPECT_EQ(issue[0].value("p_notes"), "Hulling Line 1 -");
    EXPECT_TRUE(issue[0].value("p_manager_override_reason").isNull());

    // The same transfer can be decided twice because the fake backend goes on listing T1 whatever
    // was decided. The two recorded calls differ in p_accept.
    for (bool accept : {true, false})
        runTask(screen->acceptTransfer(screen->transfers().at(0), accept));
    const auto decisions = rpcCalls(QStringLiteral("accept_lot_for_processing"));
    ASSERT_EQ(decisions.size(), 2);
    EXPECT_EQ(decisions[0].value("p_transfer"), "T1");
    EXPECT_EQ(decisions[0].value("p_accept"), true);
    EXPECT_EQ(decisions[1].value("p_accept"), false);
    EXPECT_FALSE(screen->isDeciding(QStringLiteral("T1")));

    // A failed decision must also clear the deciding mark and leave the transfer listed, or the
    // row could not be decided again.
    failRpc("accept_lot_for_processing", 400);
    runTask(screen->acceptTransfer(screen->transfers().at(0), true));
    EXPECT_FALSE(screen->isDeciding(QStringLiteral("T1")));
    EXPECT_EQ(screen->transfers().size(), 1);
    // Lets the event loop run briefly so that pending changes are painted before the snapshot.
    QTest::qWait(20);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_console_handoffs"));
}

TEST_F(DryMillConsoleTest, EachWaybillCardCarriesItsReceptionButton)
{
    // Reads the button labels from the model, not from the screen's pixels. The list is looked up
    // through the current window, so the lambda still works after the second open().
    const auto buttonsOf = [this](int row) {
        auto *list = window->findChild<QListView *>(QStringLiteral("consoleList0"));
        return list->model()->index(row, 0).data(DryMillCardDelegate::ButtonsRole).toStringList();
    };
    open(899, false);
    EXPECT_EQ(buttonsOf(0), QStringList{QStringLiteral("Receive at Weighbridge")});
    EXPECT_EQ(buttonsOf(1), QStringList{QStringLiteral("Receive at Weighbridge")});
    QTest::qWait(30);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_console_cards_899"));

    auto *screen = open(1280, true);
    QListView *list = nullptr;
    // The click position is derived from the second row's rectangle, so the list must be visible
    // and laid out first.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list = window->findChild<QListView *>(QStringLiteral("consoleList0"));
        return list && list->isVisible() && list->visualRect(list->model()->index(1, 0)).isValid();
    }, 5000));
    const QModelIndex second = list->model()->index(1, 0);
    // The delegate works out where the card's button lies within the row. visualRect() is in
    // viewport coordinates, which is why the click goes to the viewport and not to the list
    // itself.
    const DryMillCardDelegate::Geometry card = DryMillCardDelegate::geometry(list->visualRect(second), second);
    ASSERT_EQ(card.buttons.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, card.buttons.first().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->activeDispatch().has_value(); }, 2000));
    EXPECT_EQ(screen->activeDispatch()->value(QStringLiteral("dispatch_id")).toString(), QStringLiteral("D2"));
    // Only the clicked waybill changes its label; the first card can still be received.
    EXPECT_EQ(buttonsOf(0), QStringList{QStringLiteral("Receive at Weighbridge")});
    EXPECT_EQ(buttonsOf(1), QStringList{QStringLiteral("Active in Console")});
    QTest::qWait(30);
    saveSnapshot(window.get(), QStringLiteral("dry_mill_console_active_card_1280"));
}

TEST_F(DryMillConsoleTest, AcceptingAHandoffOffersOpenHullingUntilDismissed)
{
    answer("accept_lot_for_processing", QJsonObject{{"status", "processing_wip"}});
    // Finds the bar the user can see. Several bars of this name may exist in the window, so hidden
    // ones are skipped, and null means that none is showing.
    const auto handoffBar = [this]() -> ToastWidget * {
        for (ToastWidget *bar : window->findChildren<ToastWidget *>(QStringLiteral("handoffSnack")))
            if (bar->isVisible())
                return bar;
        return nullptr;
    };
    struct Case {
        int width;
        bool embedded;
        bool viaTab;
    };
    DryMillIncomingParchmentScreen *screen = nullptr;
    // Standalone, 800 is the first width where the action switches the desktop view; at 799 it
    // selects a tab instead. Embedded, it switches the view even at 799.
    for (const Case c : {Case{1280, true, false}, Case{799, true, false}, Case{800, false, false}, Case{799, false, true}}) {
        screen = open(c.width, c.embedded, 2);
        // The state outlives each window. Without this reset, the place reached in one case could
        // satisfy the check in the next.
        state->tabIndex = 0;
        state->aggregatorDesktopView = AggregatorDesktopView::dashboard;
        runTask(screen->acceptTransfer(screen->transfers().at(0), true));
        QCoreApplication::processEvents();
        ToastWidget *bar = handoffBar();
        ASSERT_NE(bar, nullptr) << c.width;
        EXPECT_EQ(bar->fullMessage(), QStringLiteral("Lot accepted into Hulling Floor (TR-1). Ready for milling run."));
        EXPECT_EQ(bar->findChild<ToastIcon *>()->glyph(), ToastGlyph::checkCircle);
        // Only the fake clock moves, so the thirty seconds cost no real time. The same bar must
        // still be there, not a new one.
        clock().advance(std::chrono::seconds(30));
        QCoreApplication::processEvents();
        ASSERT_EQ(handoffBar(), bar) << "the bar stays until dismissed or acted on";
        auto *action = bar->findChild<QPushButton *>(QStringLiteral("toastAction"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("OPEN HULLING"));
        if (c.width == 1280)
            saveSnapshot(window.get(), QStringLiteral("dry_mill_console_handoff_accepted"));
        action->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(handoffBar(), nullptr) << c.width;
        if (c.viaTab) {
            EXPECT_EQ(state->tabIndex, 1) << c.width << " outside the workstation";
        } else {
            EXPECT_EQ(state->aggregatorDesktopView, DesktopViews::dryMillReplacement(AggregatorDesktopView::processingRuns))
                << c.width << (c.embedded ? " in the workstation" : "");
        }
    }

    // Rejecting: the red bar with the undo icon and no action, gone after its time.
    runTask(screen->acceptTransfer(screen->transfers().at(0), false));
    // The screen is still the one from the last case, whose window has not been replaced.
    QCoreApplication::processEvents();
    ToastWidget *rejected = handoffBar();
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->fullMessage(), QStringLiteral("Lot rejected and returned to Silo Storage (TR-1)."));
    EXPECT_EQ(rejected->findChild<QPushButton *>(QStringLiteral("toastAction")), nullptr);
    EXPECT_EQ(rejected->findChild<ToastIcon *>()->glyph(), ToastGlyph::undo);
    // Four seconds are enough to remove this bar, while the acceptance bar outlasted thirty.
    clock().advance(std::chrono::seconds(4));
    QCoreApplication::processEvents();
    EXPECT_EQ(handoffBar(), nullptr);
}


TEST_F(DryMillConsoleTest, PullingATabsListDownRefreshesTheConsoleWhileTheIndicatorSpins)
{
    open(1280, true);
    // The stored lots are read by the console's own load only (the hub counters read the
    // waybills too).
    const auto reads = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_dry_mill_stored_parchment_lots")).size(); };
    // Counted after open(), so that the difference at the end shows only what the pull caused.
    const qsizetype before = reads();
    auto *list = window->findChild<QAbstractScrollArea *>(QStringLiteral("consoleList0"));
    ASSERT_NE(list, nullptr);
    PullToRefresh *pull = PullToRefresh::of(list);
    ASSERT_NE(pull, nullptr);
    PullGesture::pull(list);
    // Checked straight after the gesture, before the event loop is run for the reply, so the
    // indicator must already be spinning.
    EXPECT_TRUE(pull->isRefreshing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 5000));
    // One pull causes exactly one reload, not several.
    EXPECT_EQ(reads(), before + 1);
}

TEST_F(DryMillConsoleTest, CardsAndTotalsReadTheirRows)
{
    QJsonObject withBags = dispatchRow("D1", "WB-001", "Gatanga", 12500);
    // A null bag count falls back to the expected one, so this card reads "12 bags".
    withBags.insert("bag_count", QJsonValue::Null);
    withBags.insert("expected_bag_count", 12);
    // Text that is not a date is shown as it stands, which gives this card a dispatch line that
    // can be compared in full.
    withBags.insert("dispatched_at", "yesterday");
    QJsonObject noBags = dispatchRow("D2", "", "Gatanga", 7450.5);
    // Without a waybill number the card's title falls back to the dispatch id, "D2".
    noBags.remove("waybill_number");
    // A count of zero is a value, not a gap: the expected 12 does not replace it, and the card
    // leaves the bags out. The third row has nothing but its id, and so tests the fallback origin,
    // the zero weight and the dropped vehicle and dispatch lines.
    noBags.insert("bag_count", 0);
    noBags.insert("expected_bag_count", 12);
    answer("list_incoming_parchment_dispatches", QJsonArray{withBags, noBags, QJsonObject{{"dispatch_id", "D3"}}});
    auto lot = [](const char *code, const QJsonValue &moisture, const char *stateName) {
        QJsonObject row{{"aggregate_lot_id", code}, {"lot_code", code}, {"weight_kg", 1000}, {"bag_count", 1250},
                        {"processing_state", stateName}};
        // A default QJsonValue is null, not undefined, so L4 does carry the moisture key, with a
        // null in it.
        if (!moisture.isUndefined())
            row.insert("moisture_percent", moisture);
        return row;
    };
    answer("list_dry_mill_stored_parchment_lots",
           QJsonArray{lot("L1", 12.1, "available_reception"), lot("L2", 9.9, "available_reception"),
                      lot("L3", 10.0, "pending_processing_acceptance"), lot("L4", QJsonValue(), "available_reception")});
    ASSERT_NE(open(1280, true), nullptr);
    const auto cell = [this](int tab, int row, int role) {
        auto *list = window->findChild<QListView *>(QStringLiteral("consoleList%1").arg(tab));
        return list->model()->index(row, 0).data(role);
    };
    const auto stat = [this](int tab, int i) {
        return window->findChild<ElidedLabel *>(QStringLiteral("consoleStat%1_%2").arg(tab).arg(i))->fullText();
    };
    // The statistics count every loaded row: two origins named, one without a name.
    EXPECT_EQ(stat(0, 0), QStringLiteral("3"));
    // 12500 + 7450.5 + 0 is 19950.5 kg, or 19.9505 tonnes, shown to one decimal as 20.0. The row
    // without a weight adds nothing.
    EXPECT_EQ(stat(0, 1), QStringLiteral("20.0 MT"));
    // Origins are counted once per name: both named rows say Gatanga, and the unnamed row is not
    // counted even though its card shows a fallback name.
    EXPECT_EQ(stat(0, 2), QStringLiteral("1"));
    // Four lots of 1250 bags each, with a separator for the thousands.
    EXPECT_EQ(stat(1, 1), QStringLiteral("5,000"));

    struct Card {
        int row;
        QString title;
        QStringList lines;
    };
    for (const Card &c : {Card{0, QStringLiteral("WB-001"), {QStringLiteral("Gatanga"), QStringLiteral("Expected: 12500.0 kg • Bags: 12 bags"),
                                                               QStringLiteral("Vehicle: KDA 442Q • Driver: Peter"),
                                                               QStringLiteral("Dispatched: yesterday")}},
                          Card{1, QStringLiteral("D2"), {QStringLiteral("Gatanga"), QStringLiteral("Expected: 7450.5 kg"),
                                                          QStringLiteral("Vehicle: KDA 442Q • Driver: Peter")}},
                          Card{2, QStringLiteral("D3"), {QStringLiteral("Origin Washing Station"), QStringLiteral("Expected: 0.0 kg")}}}) {
        EXPECT_EQ(cell(0, c.row, DryMillCardDelegate::TitleRole).toString(), c.title) << c.row;
        QStringList lines = cell(0, c.row, DryMillCardDelegate::LinesRole).toStringList();
        if (c.row == 1)
            lines.removeLast(); // its dispatch time reads as a date
        EXPECT_EQ(lines, c.lines) << c.row;
    }

    // Moisture by range: amber above 12.0, red below 10.0, green from 10.0 to 12.0; an
    // unmeasured lot shows the missing mark in no colour of a range.
    struct Lot {
        int row;
        QString moisture;
        QColor tone;
    };
    // 9.9 and 10.0 stand on either side of the lower limit, and 10.0 itself counts as green.
    for (const Lot &l : {Lot{0, QStringLiteral("Moisture: 12.1%"), QColor(0xB4, 0x53, 0x09)},
                         Lot{1, QStringLiteral("Moisture: 9.9%"), QColor(0xB9, 0x1C, 0x1C)},
                         Lot{2, QStringLiteral("Moisture: 10.0%"), QColor(0x15, 0x80, 0x3D)},
                         Lot{3, QStringLiteral("Moisture: —"), QColor()}}) {
        const QStringList lines = cell(1, l.row, DryMillCardDelegate::LinesRole).toStringList();
        // Stops before at(1) and at(2) could reach past the end of a shorter list.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.at(2), l.moisture);
        // The tones run parallel to the lines, so index 2 is the colour of the moisture line.
        // value(2) yields an invalid colour when there is no entry, which is what the unmeasured
        // lot expects.
        EXPECT_EQ(cell(1, l.row, DryMillCardDelegate::LineTonesRole).toList().value(2).value<QColor>(), l.tone) << l.row;
        EXPECT_EQ(lines.at(1), QStringLiteral("Silo Weight: 1000.0 kg • Bags: 1250 bags"));
        // The chip is the same for all four lots, including the pending one; the badge is what
        // tells them apart.
        EXPECT_EQ(cell(1, l.row, DryMillCardDelegate::ChipRole).toString(), QStringLiteral("Silo Storage"));
    }
    // The pending lot: its badge, an amber border and the outlined "View in Milling Handoffs".
    EXPECT_EQ(cell(1, 2, DryMillCardDelegate::BadgeRole).toString(), QStringLiteral("ISSUED TO HULLING"));
    // Checks only that a border colour is set, not which one.
    EXPECT_TRUE(cell(1, 2, DryMillCardDelegate::BorderToneRole).value<QColor>().isValid());
    // -1 stands for no filled button on the card.
    EXPECT_EQ(cell(1, 2, DryMillCardDelegate::FilledButtonRole).toInt(), -1);
    EXPECT_EQ(cell(1, 0, DryMillCardDelegate::BadgeRole).toString(), QStringLiteral("STORED IN SILO"));
}
