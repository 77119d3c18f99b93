/*
 * Drives the lots screen and its dialogs as real widgets over a backend that holds the rows and
 * answers the calls a test sets up. SetUp fills in four lots and their batches, and open() builds
 * the screen in a window and waits for its first load; tests of a single dialog build their own
 * window instead. A test then clicks or calls a handler, lets the event loop settle or runs the
 * returned task to its end, and checks what is shown and what was sent. Window, screen and backend
 * are shared through the fixture, so widget pointers from before a new open() must not be used
 * after it.
 */
#include "lots_fixture.h"
#include "services/app_state.h"

#include "l10n/user_error_text.h"
#include "navigation/navigator.h"
#include "platform/clipboard.h"
#include "screens/aggregator/lots/aggregate_lots_screen.h"
#include "screens/aggregator/lots/batch_allocation_screen.h"
#include "screens/aggregator/lots/dispatch_lot_dialog.h"
#include "screens/aggregator/lots/harvest_batch_scanner_dialog.h"
#include "screens/aggregator/lots/lot_card_delegate.h"
#include "screens/aggregator/lots/lot_card_model.h"
#include "screens/aggregator/lots/lot_form_widgets.h"
#include "screens/aggregator/lots/manager_override_dialog.h"
#include "screens/aggregator/lots/record_processing_dialog.h"
#include "screens/aggregator/lots/send_to_processing_dialog.h"
#include "support/log_capture.h"
#include "support/modal_look_checks.h"
#include "support/painted_texts.h"
#include "support/pull_gesture.h"
#include "support/recording_clipboard.h"
#include "support/scripted_code_scanner.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/app_snack_bar.h"
#include "widgets/camera_preview_view.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/sync_list_view.h"

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QToolTip>

namespace {

// The plot, commodity and grade are fixed, which gives a listed batch the detail line "Kiambu
// Ridge • Coffee (Grade AA)". The aggregate lot id is not set, so a batch belongs to a lot only
// through an allocation row.
BatchItem lotsScreenBatch(const QString &id, double kg, int bags, const QString &status = QStringLiteral("allocated"))
{
    BatchItem b;
    b.batchId = id;
    b.plotName = QStringLiteral("Kiambu Ridge");
    b.commodity = QStringLiteral("Coffee");
    b.grade = QStringLiteral("AA");
    b.weight = kg;
    b.bags = bags;
    b.batchStatus = status;
    return b;
}

// The four lots cover one stage each: L-1 intake, L-2 processing, L-3 dispatched and L-4 ready.
// Tests count on this spread for the chip counts and for finding a lot by filtering.
class LotsScreenTest : public LotsFixture
{
protected:
    void SetUp() override
    {
        LotsFixture::SetUp();
        m_backend.table("aggregate_lots").setKey({"aggregate_lot_id"});
        // The lots are added with the newest first, so the order of insertion and the order by
        // creation time agree. Tests rely on it by position: row 0 is L-1 and row 2 is L-3. L-1 is
        // also the only automatic lot and the only one with a target weight.
        addLot({{"aggregate_lot_id", "L-1"}, {"lot_code", "AGG-KER-0001"}, {"commodity", "Coffee"},
                {"product_form", "green_coffee_beans"}, {"variety", "SL28"}, {"quality_grade", "GC_STANDARD"},
                {"auto_created", true}, {"status", "open"}, {"processing_state", "available_reception"},
                {"target_weight_kg", 1000}, {"created_at", "2026-03-05T08:00:00Z"}});
        addLot({{"aggregate_lot_id", "L-2"}, {"lot_code", "AGG-KER-0002"}, {"product_form", "dry_parchment"},
                {"status", "open"}, {"processing_state", "processing_wip"}, {"created_at", "2026-03-04T08:00:00Z"}});
        addLot({{"aggregate_lot_id", "L-3"}, {"lot_code", "AGG-KER-0003"}, {"product_form", "green_coffee_beans"},
                {"status", "dispatched"}, {"processing_state", "available_reception"}, {"created_at", "2026-03-03T08:00:00Z"}});
        addLot({{"aggregate_lot_id", "L-4"}, {"lot_code", "AGG-KER-0004"}, {"status", "processed"},
                {"processing_state", "finished_available"}, {"created_at", "2026-03-02T08:00:00Z"}});
        // Ten batches are more than an expanded card can show at once, which the scrolling test
        // needs. The ids are padded to four digits, BATCH-2026-0001 to BATCH-2026-0010, and each
        // batch is in the backend as an allocation and in the device's list.
        for (int i = 1; i <= 10; ++i) {
            const QString id = QStringLiteral("BATCH-2026-%1").arg(i, 4, 10, QLatin1Char('0'));
            addInput("L-1", id, 60.0 + i, 1);
            state->batchList.append(lotsScreenBatch(id, 60.0 + i, 1));
        }
        // The dispatched lot has one batch, here still in the device's list. L-2 and L-4 have no
        // allocations at all.
        addInput("L-3", "BATCH-OUT-1", 120, 2);
        state->batchList.append(lotsScreenBatch("BATCH-OUT-1", 120, 2, "dispatched"));
    }
    void TearDown() override
    {
        // The window goes first because its screen was built on the fixture's state, which the
        // base class may take down.
        window.reset();
        LotsFixture::TearDown();
    }

    // Shows the screen at the given size and returns once it has left its loading page. A second
    // call in the same test replaces the window and deletes the old screen with it, so views,
    // models and labels taken earlier are gone.
    AggregateLotsScreen *open(int width, bool embedded = false, int height = 860)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new AggregateLotsScreen(*state, embedded, window.get());
        column->addWidget(screen);
        // The window has to be shown: isVisible() is false for a child of a hidden window, and the
        // tests ask for it.
        window->show();
        // A fatal assertion cannot be used in a function that returns a value, so a timeout is
        // recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitFor([this] {
            settle();
            return page() != QStringLiteral("lotsLoading");
        }, 5000));
        settle();
        return screen;
    }
    // The object name of the current page tells loading from the list. It needs an open screen.
    QString page() const { return screen->findChild<QStackedWidget *>("lotsPages")->currentWidget()->objectName(); }
    QStringList chips() const
    {
        // Buttons are found by the filter's key, so the texts come in filter order, whatever the
        // layout does.
        QStringList out;
        for (const LotDesk::StageFilter &f : LotDesk::stageFilters())
            out << screen->findChild<QPushButton *>("lotsChip_" + f.key)->text();
        return out;
    }
    QStringList stats() const
    {
        QStringList out;
        for (QLabel *label : screen->findChildren<QLabel *>("lotsStatValue"))
            out << label->text();
        return out;
    }
    QStringList shownCodes() const
    {
        // Reads the model behind the stage filter, not lotModel(), which holds the lots of every
        // stage.
        QStringList out;
        for (int r = 0; r < screen->stageModel()->rowCount(); ++r)
            out << screen->stageModel()->index(r, 0).data().toString();
        return out;
    }
    // Clicks the header of the first card in the first column (expands it).
    void expandFirst()
    {
        // The first card depends on the stage: to open another lot's card, a test filters first
        // and then calls this.
        SyncListView *view = screen->cardList()->columnViews().first();
        const QModelIndex index = view->model()->index(0, 0);
        // The offset of 60 by 30 from the card's corner lands on its header, clear of the actions
        // button. The click goes to the viewport because that is where an item view takes its
        // mouse events.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).topLeft() + QPoint(60, 30));
        settle();
    }

    // The window owns the screen as its child; the plain pointer below is only a shortcut to it.
    std::unique_ptr<QWidget> window;
    AggregateLotsScreen *screen = nullptr;
};

} // namespace

// The application's language is Swahili while one of these lives.
struct SwahiliSession {
    // The language lives in the application-wide state, so it would carry over into later tests.
    // The destructor sets English again even when a failed assertion leaves the test early.
    SwahiliSession() { AppState::instance().language = QStringLiteral("Kiswahili"); }
    ~SwahiliSession() { AppState::instance().language = QStringLiteral("English"); }
};

// One column at 700 px has no header and shows the floating button in its place; 1000 px gives two
// columns and 1400 px three, both with the header. The counts and totals must be the same at each
// width.
TEST_F(LotsScreenTest, HeaderChipsAndColumnsFollowTheWidth)
{
    struct Case {
        int width;
        int columns;
        bool header;
    };
    for (const Case c : {Case{700, 1, false}, Case{1000, 2, true}, Case{1400, 3, true}}) {
        open(c.width);
        EXPECT_EQ(page(), QStringLiteral("lotsList"));
        EXPECT_EQ(screen->cardList()->columnCount(), c.columns) << c.width;
        EXPECT_EQ(screen->findChild<QWidget *>("lotsHeader")->isVisible(), c.header) << c.width;
        EXPECT_EQ(screen->findChild<QWidget *>("lotsFab")->isVisible(), !c.header) << c.width;
        // Each lot is counted once under "All" and once under its own stage. L-2 has the status
        // open, yet its state of processing_wip keeps it out of Open Intake.
        EXPECT_EQ(chips(), (QStringList{"All (4)", "Open Intake (1)", "In Processing (1)", "Ready to Dispatch (1)",
                                        "Dispatched (1)"}));
        // 10 batches of 61..70 kg (655) and 120 kg on the dispatched lot.
        EXPECT_EQ(stats(), (QStringList{"4", "775 kg", "1", "1"}));
        // The card is opened before the page is checked for layout faults, so its batch rows are
        // checked as well.
        expandFirst();
        EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join("\n").toStdString();
        saveSnapshot(window.get(), QStringLiteral("lots_screen_%1").arg(c.width));
    }
}

// Hovering a card's actions button names it; the rest of the card has no tip.
TEST_F(LotsScreenTest, TheCardsActionsButtonIsNamedOnHover)
{
    open(1000);
    SyncListView *view = screen->cardList()->columnViews().first();
    const QModelIndex index = view->model()->index(0, 0);
    auto *delegate = qobject_cast<LotCardDelegate *>(view->itemDelegate());
    ASSERT_TRUE(delegate);
    // The card is painted by a delegate, so its button is no widget that could be looked up. The
    // place is worked out by the delegate's own function and needs the inputs used for painting:
    // the item's rectangle, the row, the collapsed state, the font and the gap. With another value
    // the point could miss the button.
    const LotCardDelegate::Geometry g = LotCardDelegate::geometry(view->visualRect(index), screen->lotModel()->rows().first(),
                                                                  false, view->font(), delegate->property("cardGap").toInt());
    // Sends the tooltip event straight to the viewport, so the test does not depend on the real
    // pointer or on the hover delay.
    const auto hover = [&](const QPoint &pos) {
        QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(view->viewport(), &event);
    };
    hover(g.menuButton.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Lot actions"));
    // This point is on the header, beside the button. A tip may take a moment to go, so its end is
    // waited for.
    hover(g.header.topLeft() + QPoint(60, 30));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST_F(LotsScreenTest, EveryStageChipCanBeReachedAtANarrowWidth)
{
    // A chip row wider than the page shows its scroll bar (a mouse has no swipe), and is no
    // taller than the chips while everything fits.
    for (const int width : {560, 700, 1000}) {
        open(width);
        auto *bar = screen->findChild<QScrollArea *>("lotsChipsBar");
        ASSERT_NE(bar, nullptr);
        // Compares the width the chips want with the width they get. The scroll bar must agree
        // with this at each width, and the next check fixes that only 560 px is too narrow, so the
        // test cannot pass with no overflow anywhere.
        const bool overflows = bar->widget()->sizeHint().width() > bar->viewport()->width();
        EXPECT_EQ(bar->horizontalScrollBar()->isVisible(), overflows) << width;
        EXPECT_EQ(overflows, width == 560) << width;
        auto *last = screen->findChild<QPushButton *>("lotsChip_dispatched");
        ASSERT_NE(last, nullptr);
        // Margins of zero ask for just enough scrolling to bring the last chip in. Its rectangle
        // is then taken in viewport coordinates and must lie inside from edge to edge.
        bar->ensureWidgetVisible(last, 0, 0);
        settle();
        const QRect shown(last->mapTo(bar->viewport(), QPoint(0, 0)), last->size());
        EXPECT_GE(shown.left(), 0) << width;
        EXPECT_LE(shown.right(), bar->viewport()->rect().right()) << width;
        // The row is 38 px high while everything fits, and grows by exactly the scroll bar's
        // height when it does not.
        EXPECT_EQ(bar->height(), 38 + (overflows ? bar->horizontalScrollBar()->height() : 0)) << width;
    }
}

TEST_F(LotsScreenTest, StageChipsFilterWithoutReloading)
{
    open(1000);
    // The number of reads so far is the measure for the whole first part: changing the stage by
    // click or by call must not add one.
    const int readsBefore = int(reads("aggregate_lots").size());
    screen->findChild<QPushButton *>("lotsChip_intake")->click();
    settle();
    EXPECT_EQ(shownCodes(), QStringList{"AGG-KER-0001"});
    // L-1 is taken out of the backend behind the screen's back. Nothing on the screen may follow
    // from that until reload() is called; after it, "All" falls from 4 to 3 and the intake stage
    // is empty.
    m_backend.table("aggregate_lots").rows().removeAt(0);
    screen->setStage(QStringLiteral("ready"));
    EXPECT_EQ(shownCodes(), QStringList{"AGG-KER-0004"});
    EXPECT_EQ(int(reads("aggregate_lots").size()), readsBefore);
    // A stage with no lots says so while the chips keep their counts.
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor([this] { settle(); return page() == QStringLiteral("lotsList"); }, 5000));
    screen->setStage(QStringLiteral("intake"));
    // The stage's name is written into the sentence in lower case.
    EXPECT_EQ(screen->findChild<QLabel *>("lotsStageEmpty")->text(), QStringLiteral("No lots are currently in the open intake stage."));
    EXPECT_EQ(chips().at(0), QStringLiteral("All (3)"));
}

TEST_F(LotsScreenTest, ExpandedCardScrollsItsTenBatchesInsideTheBox)
{
    open(1000);
    expandFirst();
    SyncListView *view = screen->cardList()->columnViews().first();
    const QModelIndex index = view->model()->index(0, 0);
    const LotCardRow &row = screen->lotModel()->rows().first();
    ASSERT_EQ(row.batches.size(), 10);
    // The same calculation as for the collapsed card, now with the expanded flag set and the card
    // gap given as 14. It yields the box that holds the batch rows.
    const LotCardDelegate::Geometry g = LotCardDelegate::geometry(view->visualRect(index), row, true, view->font(), 14);
    // Ten rows need more room than the box may take, so its height stops at the limit and the rest
    // has to be scrolled.
    EXPECT_EQ(g.batchBox.height(), LotCardDelegate::kBatchBoxMaxHeight);
    // An angle delta of -240 is two ordinary wheel notches downwards. The event is aimed at the
    // middle of the box, because the same wheel elsewhere on the card is not meant for its rows.
    QWheelEvent wheel(QPointF(g.batchBox.center()), view->viewport()->mapToGlobal(QPointF(g.batchBox.center())), {}, {0, -240},
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->viewport(), &wheel);
    // The delegate keeps a scroll position per lot id, as the box is painted and has no scroll bar
    // to ask.
    EXPECT_GT(screen->cardDelegate()->batchScroll("L-1"), 0);
    saveSnapshot(window.get(), QStringLiteral("lots_screen_scrolled_batches"));
}

TEST_F(LotsScreenTest, ExpandedBatchRowsCountTheirBagsInTheCountsForm)
{
    open(1000);
    expandFirst();
    SyncListView *view = screen->cardList()->columnViews().first();
    // The card's texts are painted, not held in labels, so they are collected from a painting of
    // the item.
    const QStringList texts = PaintedTexts::ofItem(view, view->model()->index(0, 0));
    // Makes sure that the card really opened; without its rows the check for "1 bags" would pass
    // for nothing.
    ASSERT_TRUE(texts.contains(QStringLiteral("BATCH-2026-0001"))) << texts.join(" | ").toStdString();
    // Each of the visible batches holds one bag.
    EXPECT_GE(texts.count(QStringLiteral("1 bag")), 4) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("1 bags"))) << texts.join(" | ").toStdString();
}

// A card agrees with itself: the batches it counts and lists are the allocations its weight
// is summed from, whether or not the device's batch list still holds them (a dispatched
// lot's batches leave it). A batch known only by its allocation shows what that row gives.
TEST_F(LotsScreenTest, ACardCountsAndListsEveryAllocationItsWeightIsSummedFrom)
{
    struct Case {
        const char *name;
        bool held;
        const char *detail;
    };
    // The second case runs on the same state as the first and only takes the batch out of the
    // device's list. The backend's allocation row stays, and from it alone the card must show the
    // same id, weight and bags; only the detail line becomes a dash.
    for (const Case &c : {Case{"in the batch list", true, "Kiambu Ridge • Coffee (Grade AA)"},
                          Case{"not in the batch list", false, "—"}}) {
        SCOPED_TRACE(c.name);
        if (!c.held)
            state->batchList.removeIf([](const BatchItem &b) { return b.batchId == QLatin1String("BATCH-OUT-1"); });
        open(1000);
        // Checks all four lots, not just the dispatched one. Ids must match the allocations in
        // their order, and the weights must add up to the card's figure: 655 kg for L-1, 120 kg
        // for L-3, and an empty list with zero for the other two.
        for (const LotCardRow &row : screen->lotModel()->rows()) {
            QStringList listed;
            double kg = 0;
            for (const BatchItem &batch : row.batches) {
                listed.append(batch.batchId);
                kg += batch.weight;
            }
            EXPECT_EQ(listed, LotDesk::allocatedBatchIds(row.lot)) << row.title.toStdString();
            EXPECT_DOUBLE_EQ(kg, LotDesk::allocatedWeight(row.lot)) << row.title.toStdString();
        }
        // Filtering by stage makes L-3 the first card, which is the one expandFirst() opens.
        ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("lotsChip_dispatched")));
        settle();
        expandFirst();
        SyncListView *view = screen->cardList()->columnViews().first();
        const QStringList texts = PaintedTexts::ofItem(view, view->model()->index(0, 0));
        const std::string shown = texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("1 Allocated Batch"))) << shown;
        EXPECT_TRUE(texts.contains(QStringLiteral("BATCH-OUT-1"))) << shown;
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.detail))) << shown;
        EXPECT_EQ(texts.count(QStringLiteral("120.0 kg")), 2) << "the card's total and its one batch: " << shown;
        EXPECT_TRUE(texts.contains(QStringLiteral("2 bags"))) << shown;
        EXPECT_FALSE(texts.contains(QStringLiteral("No batches allocated to this lot yet."))) << shown;
        if (!c.held)
            saveSnapshot(window.get(), QStringLiteral("lots_screen_allocation_only_batch"));
    }
}

// The dialog keeps its buttons while the request runs; closing it then does not lose the
// lot: the desk still reloads and says it was created.
TEST_F(LotsScreenTest, CreateKeepsItsButtonsWhileItsRequestRunsAndTheDeskHearsTheLot)
{
    // The fraction in 1500.4 is there to show that the location's text gives whole kilograms.
    addRow("facility_storage_location_occupancy", {{"location_code", "WH-A"}, {"active", true}, {"capacity_kg", 20000},
                                                   {"current_occupancy_kg", 1500.4}});
    // The reply is held back for 300 ms, which leaves time to close the dialog while the call is
    // still running.
    m_backend.onRpc("create_aggregate_lot", [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonObject{{"lot_code", "N"}});
        reply.delayMs = 300;
        return reply;
    });
    open(1000);
    screen->createLot();
    auto *create = Ui::waitFor<QPushButton>(window.get(), "createLotCreate");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(Ui::find<QComboBox>(window.get(), "createLotLocation")->currentText(), QStringLiteral("WH-A - 1500 / 20000 kg"));
    // The spaces around the code must be gone from the request, which is checked at the end.
    Ui::find<QLineEdit>(window.get(), "createLotCode")->setText(" LOT-NEW ");
    saveSnapshot(window.get(), QStringLiteral("lots_create_dialog"));
    create->click();
    EXPECT_TRUE(create->isEnabled());
    auto *cancel = Ui::find<QPushButton>(window.get(), "createLotCancel");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());
    // Counting starts after the first load, so the one load expected below is the reload that
    // follows the creation.
    int loads = 0;
    QObject::connect(screen, &AggregateLotsScreen::loadFinished, [&loads] { ++loads; });
    cancel->click();
    // The dialog has to go without waiting for the reply. The notice comes later, from the screen,
    // since the dialog is no longer there to give it.
    ASSERT_TRUE(QTest::qWaitFor([this] { settle(); return !Ui::find<QWidget>(window.get(), "createLotDialog"); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { settle(); return !shownNotice(window.get()).isEmpty(); }, 5000));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Aggregate lot created."));
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return loads == 1; }, 5000));
    // Exactly one call was sent: closing the dialog neither stops nor repeats the request.
    ASSERT_EQ(rpcCalls("create_aggregate_lot").size(), 1);
    EXPECT_EQ(rpcCalls("create_aggregate_lot").first().value("p_lot_code").toString(), QStringLiteral("LOT-NEW"));
}

TEST_F(LotsScreenTest, DispatchDialogStacksItsFieldsAtFourHundredTwentyAndRequiresADestination)
{
    const QVariantMap lot = lotsRow("L-9", "open", "available_reception", "green_coffee_beans", {{"BATCH-1", 60.4, 1}});
    DispatchLotDialog *dialog = nullptr;
    // Opens the dialog in a new window of the given width. The old window goes with the dialog in
    // it, and the captured pointer is set to the new one, so the helpers below always look at the
    // latest dialog.
    const auto openAt = [&](int width) {
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        window->show();
        DesktopModalHelper::open(window.get(), [&](ResponsiveModal *m) -> QWidget * {
            dialog = new DispatchLotDialog(*state, lot, window.get(), m);
            return LotForm::scrolling(dialog, m);
        });
        settle();
    };
    // Counts the different heights at which the four fields start. Two columns put them on two
    // rows; a single column would give four.
    const auto rowsOfFields = [&] {
        QSet<int> rows;
        for (const char *name : {"dispatchLotTruck", "dispatchLotSeal", "dispatchLotDriver", "dispatchLotPhone"})
            rows.insert(dialog->findChild<QLineEdit *>(name)->mapTo(dialog, QPoint(0, 0)).y());
        return rows.size();
    };
    openAt(1000);
    // Headed like the modal's own header.
    EXPECT_EQ(ModalLookChecks::headerDifferences(dialog->findChild<QLabel *>("dispatchLotTitle"),
                                                 dialog->findChild<QToolButton *>("dispatchLotClose")),
              QStringList());
    // The width of the logistics section decides the layout, not that of the window, so it is
    // checked on both sides of the limit.
    EXPECT_GT(dialog->findChild<QWidget *>("dispatchLotLogistics")->width(), DispatchLotDialog::kSingleColumnWidth);
    EXPECT_FALSE(dialog->isSingleColumn());
    EXPECT_EQ(rowsOfFields(), 2);
    // A sheet of 460 px leaves the section 420 px: one column, in the form's order.
    openAt(460);
    EXPECT_LE(dialog->findChild<QWidget *>("dispatchLotLogistics")->width(), DispatchLotDialog::kSingleColumnWidth);
    EXPECT_TRUE(dialog->isSingleColumn());
    // Each field must start lower than the one before it, which proves both the stacking and the
    // order.
    int lastY = -1;
    for (const char *name : {"dispatchLotTruck", "dispatchLotSeal", "dispatchLotDriver", "dispatchLotPhone"}) {
        const int y = dialog->findChild<QLineEdit *>(name)->mapTo(dialog, QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << name;
        lastY = y;
    }
    EXPECT_EQ(dialog->findChild<QLabel *>("dispatchLotWeight")->text(), QStringLiteral("60.4 KG"));
    // One bag is written in the count's form.
    EXPECT_EQ(dialog->findChild<QLabel *>("dispatchLotBags")->text(), QStringLiteral("1 Bag"));
    {
        // The lot card is English in a Swahili session too.
        const SwahiliSession swahili;
        // A second dialog opens over the narrow one, with its own pointer so that the first stays
        // at hand. Its two batches hold 2 and 1 bags, which makes 3.
        DispatchLotDialog *wide = nullptr;
        auto *modal = DesktopModalHelper::open(window.get(), [&](ResponsiveModal *m) -> QWidget * {
            wide = new DispatchLotDialog(*state, lotsRow("L-8", "open", "available_reception", "green_coffee_beans",
                                                         {{"BATCH-2", 10, 2}, {"BATCH-3", 5, 1}}),
                                         window.get(), m);
            return LotForm::scrolling(wide, m);
        });
        settle();
        EXPECT_EQ(wide->findChild<QLabel *>("dispatchLotBags")->text(), QStringLiteral("3 Bags"));
        // The second dialog is closed before the test returns to the narrow one, which would
        // otherwise stay covered.
        modal->closeDismissed();
        settle();
    }
    // The destination search failed (the backend lacks the search): the field says so in
    // words a person reads, never the client's exception with its codes.
    const auto visibleSearchError = [dialog] {
        // More than one label can carry this name, so only a visible one counts as an error being
        // shown.
        for (QLabel *error : dialog->findChildren<QLabel *>(QStringLiteral("destinationSearchError")))
            if (error->isVisible())
                return true;
        return false;
    };
    // The search runs on its own after the dialog opens, so its failure has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor(visibleSearchError, 5000));
    int shownErrors = 0;
    for (QLabel *error : dialog->findChildren<QLabel *>(QStringLiteral("destinationSearchError"))) {
        if (!error->isVisible())
            continue;
        ++shownErrors;
        EXPECT_FALSE(error->text().contains(QStringLiteral("Exception"))) << error->text().toStdString();
        // PGRST begins the error codes of PostgREST; a code like that must not reach the user.
        EXPECT_FALSE(error->text().contains(QStringLiteral("PGRST"))) << error->text().toStdString();
        EXPECT_TRUE(UserErrorText::isReadableSentence(error->text())) << error->text().toStdString();
    }
    // The failure is to be told once, not in every label that could hold it.
    EXPECT_EQ(shownErrors, 1);
    saveSnapshot(window.get(), QStringLiteral("lots_dispatch_dialog_narrow"));

    // Choosing and then clearing a destination blocks the submission.
    dialog->findChild<QLineEdit *>("dispatchLotTruck")->setText("KDA 123A");
    // The other fields are all filled in, so the missing destination is the only thing left that
    // can stop the submission.
    dialog->findChild<QLineEdit *>("dispatchLotSeal")->setText("SEAL-1");
    dialog->findChild<QLineEdit *>("dispatchLotDriver")->setText("Peter Mwangi");
    dialog->findChild<QLineEdit *>("dispatchLotPhone")->setText("0712345678");
    DispatchDestinationRecord mill{{"facility_id", "FAC-MILL"}, {"facility_name", "Karatina Dry Mill"}};
    dialog->destinationField()->selectDestination(mill);
    EXPECT_EQ(dialog->destinationId(), QStringLiteral("FAC-MILL"));
    // Clearing must take away the id as well as the text; an id left behind would send the lot to
    // the mill chosen before.
    dialog->destinationField()->clearSelection();
    EXPECT_FALSE(dialog->destinationId().has_value());
    // The task runs to its end and sends nothing, so the check comes before the call to the
    // backend.
    runTask(dialog->submit());
    EXPECT_TRUE(rpcCalls("dispatch_aggregate_lot").isEmpty());
}

TEST_F(LotsScreenTest, DispatchResultNamesTheCollectionHubAndTheLogLeavesTheDriverOut)
{
    // The facility has a name of its own so that the test can tell it from the fixed words
    // "Collection Hub".
    addRow("trace_facilities", {{"facility_id", kDispatchFacility}, {"facility_name", "Gatundu Hub"}});
    // The delay of 150 ms keeps the call open long enough to look at the button. The reply holds a
    // token only so that the log can be searched for it.
    m_backend.onRpc("dispatch_aggregate_lot", [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonObject{{"dispatch_id", "D-1"}, {"waybill_number", "WB-7"}, {"qr_token", "secret-token"}});
        reply.delayMs = 150;
        return reply;
    });
    window = std::make_unique<QWidget>();
    window->resize(1000, 900);
    window->show();
    const QVariantMap lot = lotsRow("L-9", "open", "available_reception", "green_coffee_beans", {{"BATCH-1", 60, 1}});
    DispatchLotDialog *dialog = nullptr;
    std::optional<QVariant> result;
    bool done = false;
    auto *modal = DesktopModalHelper::open(window.get(), [&](ResponsiveModal *m) -> QWidget * {
        dialog = new DispatchLotDialog(*state, lot, window.get(), m);
        return dialog;
    });
    // The result is copied out when the modal finishes. A separate flag marks the end, because a
    // modal can also finish without a value.
    QObject::connect(modal, &ResponsiveModal::finished, [&](const std::optional<QVariant> &value) {
        result = value;
        done = true;
    });
    // The origin facility's id is loaded to leave it out of the search; the origin reads
    // "Collection Hub" whatever the facility is called.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return dialog->originFacilityId().has_value(); }, 5000));
    EXPECT_EQ(Ui::find<QLabel>(dialog, "dispatchLotOrigin")->text(), QStringLiteral("Collection Hub"));
    dialog->findChild<QLineEdit *>("dispatchLotTruck")->setText(" KDA 123A ");
    dialog->findChild<QLineEdit *>("dispatchLotSeal")->setText("SEAL-1");
    dialog->findChild<QLineEdit *>("dispatchLotDriver")->setText("Peter Mwangi");
    dialog->findChild<QLineEdit *>("dispatchLotPhone")->setText("0712345678");
    dialog->destinationField()->selectDestination({{"facility_id", "FAC-MILL"}, {"facility_name", "Karatina Dry Mill"}});
    // Capturing starts just before the submission, so the log holds what the submission writes.
    LogCapture log;
    // The task is kept and not yet waited for: submit() has run up to its first wait, and the
    // button can be checked in that state. runTask below then takes the task over and brings it to
    // its end.
    auto submission = dialog->submit();
    // While the call runs the button reads "Dispatching..." with its small progress ring.
    auto *submit = Ui::modalOf(dialog)->findChild<QPushButton *>("dispatchLotSubmit");
    ASSERT_TRUE(submit);
    EXPECT_EQ(submit->text(), QStringLiteral("Dispatching..."));
    EXPECT_FALSE(submit->isEnabled());
    auto *ring = submit->findChild<QWidget *>(QStringLiteral("buttonProgressRing"));
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isHidden());
    runTask(std::move(submission));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return done; }, 5000));
    ASSERT_TRUE(result.has_value());
    const QVariantMap map = result->toMap();
    // The result carries the destination by name, although the request was made with its id.
    EXPECT_EQ(map.value("destination").toString(), QStringLiteral("Karatina Dry Mill"));
    EXPECT_EQ(map.value("origin_facility_name").toString(), QStringLiteral("Collection Hub"));
    EXPECT_EQ(rpcCalls("dispatch_aggregate_lot").first().value("p_truck_number").toString(), QStringLiteral("KDA 123A"));
    // The log names the lot and the facility, which is enough to trace a dispatch; the driver's
    // details and the token must stay out of it.
    EXPECT_TRUE(log.text().contains("[UI ACTION] Submitting dispatch for lot LOT-L-9. Facility: FAC-MILL"));
    EXPECT_FALSE(log.text().contains("Peter Mwangi"));
    EXPECT_FALSE(log.text().contains("0712345678"));
    EXPECT_FALSE(log.text().contains("secret-token"));
    // The number shown is the waybill number from the reply, not the dispatch id D-1.
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Dispatched Lot LOT-L-9 successfully! Waybill: WB-7"));
}

TEST_F(LotsScreenTest, ScannerClosesOnceWithTheFirstTrimmedCode)
{
    // The tests run with a scripted scanner in place of the platform's, so the cast gives access
    // to the calls that steer it. A camera without a torch is set up before the dialog opens.
    auto &scanner = static_cast<ScriptedCodeScanner &>(CodeScanner::current());
    scanner.setHasCamera(true);
    scanner.setTorchAvailable(false);
    window = std::make_unique<QWidget>();
    window->resize(900, 800);
    window->show();
    // The outer optional says whether scan() has ended, the inner one whether it gave a code. A
    // cancelled scan sets the outer and leaves the inner empty.
    std::optional<std::optional<QString>> scanned;
    // Starts the scan without waiting for it. The coroutine gets the output as a pointer parameter
    // and captures nothing, because captures would end with the lambda object while the coroutine
    // is still suspended.
    auto run = [](QWidget *context, std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
        *out = co_await HarvestBatchScannerDialog::scan(context);
    };
    run(window.get(), &scanned);
    settle();
    ASSERT_TRUE(ResponsiveModal::of(Ui::find<QWidget>(window.get(), "harvestBatchScanner")));
    EXPECT_EQ(ResponsiveModal::of(Ui::find<QWidget>(window.get(), "harvestBatchScanner"))->card()->geometry(), window->rect());
    auto *torch = Ui::find<QToolButton>(window.get(), "scannerTorch");
    ASSERT_NE(torch, nullptr);
    EXPECT_FALSE(torch->isEnabled());
    EXPECT_EQ(Ui::find<QLabel>(window.get(), "scannerNotice")->text(), QStringLiteral("This camera has no flashlight."));
    // The white 250 px frame over the middle of the camera picture.
    auto *preview = Ui::find<CameraPreviewView>(window.get(), "scannerPreview");
    ASSERT_NE(preview, nullptr);
    const QRect frame = preview->guideFrameRect();
    EXPECT_EQ(frame.size(), QSize(250, 250));
    EXPECT_EQ(frame.center(), preview->rect().center());
    const QImage shot = preview->grab().toImage();
    // The picture is in device pixels and the frame in logical ones, so positions are multiplied
    // by the ratio before a pixel is read.
    const qreal ratio = shot.devicePixelRatio();
    const auto pixel = [&](int x, int y) { return shot.pixelColor(int(x * ratio), int(y * ratio)); };
    // One pixel inside the top and left edges lies the white line; the middle of the frame and a
    // point six pixels above it show the black picture. The frame is thus an outline and not a
    // filled square.
    EXPECT_EQ(pixel(frame.center().x(), frame.top() + 1), QColor(Qt::white));
    EXPECT_EQ(pixel(frame.left() + 1, frame.center().y()), QColor(Qt::white));
    EXPECT_EQ(pixel(frame.center().x(), frame.center().y()), QColor(Qt::black));
    EXPECT_EQ(pixel(frame.center().x(), frame.top() - 6), QColor(Qt::black));
    // A preview smaller than the frame keeps the whole frame inside it.
    CameraPreviewView small;
    // The smaller side is 180, and 8 px are kept free on both ends: 180 - 16 = 164. Centred in 200
    // by 180, the frame starts at (200 - 164) / 2 = 18 and (180 - 164) / 2 = 8.
    small.resize(200, 180);
    small.setGuideFrame(250);
    EXPECT_EQ(small.guideFrameRect(), QRect(18, 8, 164, 164));
    saveSnapshot(window.get(), QStringLiteral("lots_scanner_dialog"));
    // A null text and one of spaces are both no code, so the dialog has to stay open.
    scanner.detect({QString(), QStringLiteral("   ")});
    settle();
    EXPECT_FALSE(scanned.has_value());
    // Two codes arrive together and a third follows before the dialog has gone. Only the first may
    // be returned, trimmed, and the later ones must not finish the scan a second time.
    scanner.detect({QStringLiteral("  KV1:H:first  "), QStringLiteral("second")});
    scanner.detect({QStringLiteral("third")});
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return scanned.has_value(); }, 3000));
    EXPECT_EQ(*scanned, QStringLiteral("KV1:H:first"));
    // Closing the dialog also stops the scanner, so the camera does not run on behind it.
    EXPECT_EQ(scanner.status(), CodeScanner::Status::stopped);

    // Without a camera the dialog says so and offers no torch.
    scanner.setHasCamera(false);
    // The outer value is the sign that a scan has ended, so it must be emptied before the next
    // one.
    scanned.reset();
    window->resize(420, 800);
    run(window.get(), &scanned);
    settle();
    saveSnapshot(window.get(), QStringLiteral("lots_scanner_dialog_420"));
    // A full-screen dialog at any width: the scanner's dark ground covers the whole window,
    // corners included, with no strip of another colour above the camera view.
    ResponsiveModal *sheet = ResponsiveModal::of(Ui::find<QWidget>(window.get(), "harvestBatchScanner"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->card()->geometry(), window->rect());
    const QImage card = sheet->card()->grab().toImage();
    const qreal cardRatio = card.devicePixelRatio();
    // Looks at the left corner, at a point a quarter of the way along the top, and near the right
    // corner. The card's width is divided by the ratio first, because the points are in logical
    // pixels.
    for (const QPoint at : {QPoint(1, 1), QPoint(card.width() / cardRatio / 4, 6), QPoint(card.width() / cardRatio - 2, 2)})
        EXPECT_EQ(card.pixelColor(int(at.x() * cardRatio), int(at.y() * cardRatio)), QColor(0x0F, 0x17, 0x2A))
            << at.x() << "," << at.y();
    EXPECT_EQ(Ui::find<QLabel>(window.get(), "scannerNotice")->text(), CodeScanner::noCameraMessage());
    EXPECT_FALSE(Ui::find<QToolButton>(window.get(), "scannerTorch")->isEnabled());
    Ui::click(window.get(), "scannerCancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return scanned.has_value(); }, 3000));
    // The scan has ended but without a code, which is how the caller tells a cancelled scan.
    EXPECT_FALSE(scanned->has_value());
}

TEST_F(LotsScreenTest, AllocationSendsTheExactStockInTickOrder)
{
    // The backend's weights differ from those in the device's list: 100.06 against 100.1, and
    // 100.04 against 100.0. The request has to carry the backend's figures, since the rounded ones
    // would allocate more or less than was received.
    for (const QJsonObject &row : {QJsonObject{{"batch_id", "B-1"}, {"batch_status", "received_at_coop"},
                                               {"coop_received_weight_kg", 100.06}, {"coop_received_bags", 2}},
                                   QJsonObject{{"batch_id", "B-2"}, {"batch_status", "received_at_coop"},
                                               {"coop_received_weight_kg", 100.04}, {"coop_received_bags", 2}}})
        addRow("harvest_batches", row);
    // An empty answer with status 200 counts as success.
    m_backend.onRpc("allocate_batches_to_aggregate_lot", [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    const SwahiliSession swahili;
    window = std::make_unique<QWidget>();
    window->resize(900, 800);
    auto *column = new QVBoxLayout(window.get());
    auto *navigator = new Navigator(window.get());
    column->addWidget(navigator);
    window->show();
    BatchAllocationScreen *page = nullptr;
    QVariant popped;
    // A plain page lies underneath, so the allocation screen has something to return to when it
    // closes itself.
    navigator->pushPage("Base", [](QWidget *parent) { return new QWidget(parent); });
    navigator->pushPage(
        "BatchAllocationScreen",
        [&](QWidget *parent) -> QWidget * {
            page = new BatchAllocationScreen(*state, "L-1", "AGG-KER-0001",
                                             {lotsScreenBatch("B-1", 100.1, 2, "received_at_coop"),
                                              lotsScreenBatch("B-2", 100.0, 2, "received_at_coop")},
                                             parent);
            return page;
        },
        [&](const QVariant &result) { popped = result; });
    // The page reads its batches first, and its boxes can only be ticked once that is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return page && !page->isLoading(); }, 5000));
    auto *tickSecond = Ui::find<QCheckBox>(window.get(), "allocationCheck_B-2");
    ASSERT_NE(tickSecond, nullptr);
    // The second batch is ticked before the first. The selection and the request must keep this
    // order and not that of the list.
    tickSecond->setChecked(true);
    settle();
    Ui::find<QCheckBox>(window.get(), "allocationCheck_B-1")->setChecked(true);
    settle();
    EXPECT_EQ(page->selected(), (QStringList{"B-2", "B-1"}));
    // The page is written in English: its counts stay English in a Swahili session.
    QStringList shown;
    // Every row has its own labels under the same two names, so all their texts are gathered and
    // the expected ones looked for among them.
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->objectName() == QLatin1String("allocationSubtitle") || label->objectName() == QLatin1String("allocationFull"))
            shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("100.1 kg • 2 bags available"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Full batch quantity: 2 bags"))) << shown.join('|').toStdString();
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), "allocationSubmit")->text(), QStringLiteral("Allocate 2 batches"));
    saveSnapshot(window.get(), QStringLiteral("lots_allocation_screen"));
    runTask(page->submit());
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return popped.isValid(); }, 5000));
    // The page closes with true, which tells the page that opened it that something was allocated.
    EXPECT_TRUE(popped.toBool());
    const QJsonArray allocations = rpcCalls("allocate_batches_to_aggregate_lot").first().value("p_allocations").toArray();
    ASSERT_EQ(allocations.size(), 2);
    EXPECT_EQ(allocations[0].toObject(), (QJsonObject{{"batch_id", "B-2"}, {"weight_kg", 100.04}, {"bags", 2}}));
    EXPECT_EQ(allocations[1].toObject(), (QJsonObject{{"batch_id", "B-1"}, {"weight_kg", 100.06}, {"bags", 2}}));
}

// Each attempt with a reason and no typed reference asks for the signed note and uploads it.
TEST_F(LotsScreenTest, HandoverRetryAsksForTheSignedNoteAgain)
{
    // The space in the file's name is there to be replaced: the stored name must end in
    // signed_note.pdf.
    const QString note = tempPath("signed note.pdf");
    {
        QFile out(note);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("signed");
    }
    auto &picker = static_cast<ScriptedFilePicker &>(FilePicker::current());
    // One file is scripted for each attempt. If the second attempt did not ask again, there would
    // be one upload instead of two.
    picker.scriptFile(note);
    picker.scriptFile(note);
    int issues = 0;
    // The first call is refused and the second accepted, so a single dialog goes through an error
    // and a retry.
    m_backend.onRpc("issue_lot_to_processing", [&issues](const QJsonObject &) {
        if (++issues == 1)
            return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "Receiving floor is locked"}});
        return FakeReply::json(200, QJsonObject{{"status", "parchment_ready_for_dispatch"}});
    });
    window = std::make_unique<QWidget>();
    window->resize(900, 900);
    window->show();
    SendToProcessingDialog *dialog = nullptr;
    DesktopModalHelper::open(window.get(), [&](ResponsiveModal *m) -> QWidget * {
        dialog = new SendToProcessingDialog(*state, lotsRow("L-5", "open", "available_reception", "dry_parchment"), m);
        return LotForm::scrolling(dialog, m);
    });
    settle();
    EXPECT_EQ(ModalLookChecks::headerDifferences(dialog->findChild<QLabel *>("handoverTitle"),
                                                 dialog->findChild<QToolButton *>("handoverClose")),
              QStringList());
    // A reason without a typed reference is what makes the signed note necessary. The notes hold
    // only spaces and must be sent as null.
    dialog->findChild<QPlainTextEdit *>("handoverReason")->setPlainText("Covering reception");
    dialog->findChild<QPlainTextEdit *>("handoverNotes")->setPlainText("   ");
    runTask(dialog->submit());
    settle();
    // The backend's own message is shown word for word.
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Receiving floor is locked"));
    saveSnapshot(window.get(), QStringLiteral("lots_handover_dialog_error"));
    clock().advance(std::chrono::seconds(5));
    runTask(dialog->submit());
    ASSERT_EQ(issues, 2);
    int uploads = 0;
    // Counts the uploads to the handover folder among all requests, leaving out the calls that
    // issue the lot.
    for (const FakeRequest &r : m_backend.requests())
        uploads += r.method == "POST" && r.path.contains("/storage/v1/object/processor-handovers/") ? 1 : 0;
    EXPECT_EQ(uploads, 2);
    const QList<QJsonObject> calls = rpcCalls("issue_lot_to_processing");
    // The file is the same both times, but each upload has a path of its own, so the second does
    // not land on the first.
    EXPECT_NE(calls[0].value("p_handover_note_path"), calls[1].value("p_handover_note_path"));
    EXPECT_TRUE(calls[1].value("p_notes").isNull());
    EXPECT_TRUE(calls[1].value("p_handover_note_path").toString().endsWith("-signed_note.pdf"));
    settle();
    // This wording follows from the status in the reply: the lot is ready for dispatch and was not
    // taken into processing.
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("This facility does not hull dry parchment. The lot is ready for mill dispatch."));
}

TEST_F(LotsScreenTest, OverrideLoadsAScannedLabelsBatchAndMapsRefusals)
{
    // The dialog is written in English: its count stays English in a Swahili session.
    const SwahiliSession swahili;
    m_backend.table("harvest_batches").setKey({"batch_id"});
    addRow("harvest_batches", {{"batch_id", "BATCH-OV-1"}, {"commodity", "Coffee"}, {"batch_status", "allocated"},
                               {"coop_received_weight_kg", 60.456}, {"coop_received_bags", 1}});
    // A token of 64 equal characters is enough, since the scripted check accepts any token and
    // answers with the batch.
    const QString token(64, QLatin1Char('e'));
    // The check names another commodity than the batch's own row. The summary below reads Coffee,
    // so the row is what counts and the check only supplies the id.
    m_backend.onRpc("verify_harvest_qr_token", [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"batch_id", "BATCH-OV-1"}, {"commodity", "maize"}}});
    });
    // Each attempt to record is refused, with an error that has a wording of its own among the
    // override messages.
    m_backend.onRpc("override_allocate_batch_to_aggregate_lot", [](const QJsonObject &) {
        return FakeReply::json(400, QJsonObject{{"code", "P0001"}, {"message", "source lot has processing records"}});
    });
    open(1000);
    QVariantMap lot = screen->lotModel()->rows().first().lot;
    screen->overrideAllocate(lot);
    auto *dialog = Ui::waitFor<ManagerOverrideDialog>(window.get(), "managerOverrideDialog");
    ASSERT_NE(dialog, nullptr);
    // A lower-case prefix is no label: the batch-id pattern finds nothing either.
    runTask(dialog->takeScannedText(QStringLiteral("kv1:h:") + token));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("This is not a recognized Kavendu harvest label. Scan the original sealed batch QR code."));
    // The same token with the prefix in capitals is accepted, and the spaces around it are
    // ignored.
    runTask(dialog->takeScannedText(QStringLiteral("  KV1:H:") + token + QStringLiteral(" ")));
    ASSERT_TRUE(dialog->hasSummary());
    // 60.456 is shown with two decimals as 60.46. The exact weight is kept beside it for the
    // request.
    EXPECT_EQ(Ui::find<QLineEdit>(window.get(), "overrideWeight")->text(), QStringLiteral("60.46"));
    EXPECT_EQ(Ui::find<QLabel>(window.get(), "overrideSummary")->text(),
              QStringLiteral("Coffee | 60.46 kg | 1 bag\nCurrently auto-allocated — will be reassigned on approval"));
    // Its ways out are Cancel and the back key: no close button of its own.
    EXPECT_EQ(dialog->findChild<QToolButton *>("overrideClose"), nullptr);
    saveSnapshot(window.get(), QStringLiteral("lots_override_dialog"));
    {
        // The evidence field is two lines high, grows a line per reference up to four and
        // then scrolls.
        auto *evidence = Ui::find<QPlainTextEdit>(window.get(), "overrideEvidence");
        // Sets the text and lets the layout settle before measuring, because the height follows
        // the text only after that.
        const auto heightWith = [&](const QString &text) {
            evidence->setPlainText(text);
            settle();
            return evidence->height();
        };
        const int line = evidence->fontMetrics().lineSpacing();
        // The height of the empty field is the base. One or two lines leave it as it is, three add
        // one line, four add two, and six add no more than four do.
        const int two = heightWith(QString());
        EXPECT_EQ(heightWith(QStringLiteral("APR-7")), two);
        EXPECT_EQ(heightWith(QStringLiteral("APR-7\nINC-2")), two);
        EXPECT_EQ(heightWith(QStringLiteral("APR-7\nINC-2\nID-9")), two + line);
        EXPECT_EQ(heightWith(QStringLiteral("APR-7\nINC-2\nID-9\nPH-1")), two + 2 * line);
        EXPECT_EQ(heightWith(QStringLiteral("APR-7\nINC-2\nID-9\nPH-1\nPH-2\nPH-3")), two + 2 * line);
        EXPECT_GT(evidence->verticalScrollBar()->maximum(), 0) << "past four lines the field scrolls";
        // Three references are put back for the picture; the field is then emptied so that the
        // rest of the test starts from nothing.
        evidence->setPlainText("APR-7\nINC-2\nID-9");
        settle();
        saveSnapshot(window.get(), QStringLiteral("lots_override_dialog_three_references"));
        evidence->clear();
        settle();
    }
    // One edited character asks for a new load.
    Ui::find<QLineEdit>(window.get(), "overrideBatchId")->setText("BATCH-OV-12");
    // The summary belongs to the id it was loaded for. With another id in the field it must go,
    // and recording is blocked, so that no override can pair a new id with the old batch's weight.
    EXPECT_FALSE(dialog->hasSummary());
    EXPECT_FALSE(Ui::find<QPushButton>(window.get(), "overrideRecord")->isEnabled());
    // The right id is typed again and loaded anew before the test goes on.
    Ui::find<QLineEdit>(window.get(), "overrideBatchId")->setText("BATCH-OV-1");
    runTask(dialog->loadBatch());
    // The five reasons and none chosen at first.
    auto *reasons = Ui::find<QComboBox>(window.get(), "overrideReason");
    ASSERT_EQ(reasons->count(), 5);
    // No reason is preselected, so one has to be chosen on purpose.
    EXPECT_EQ(reasons->currentIndex(), -1);
    EXPECT_EQ(reasons->itemText(0), QStringLiteral("Approved quality segregation"));
    reasons->setCurrentIndex(0);
    // Blank lines and spaces around the reference must not reach the request as evidence.
    Ui::find<QPlainTextEdit>(window.get(), "overrideEvidence")->setPlainText(" \n APR-7 \n");
    runTask(dialog->record());
    settle();
    auto *notice = Ui::find<QLabel>(window.get(), "overrideErrorText");
    ASSERT_NE(notice, nullptr);
    // The refusal appears in the dialog itself, in the user's words and not the backend's.
    EXPECT_EQ(notice->text(), QStringLiteral("This batch cannot be moved because its source lot has processing records."));
    const QJsonObject sent = rpcCalls("override_allocate_batch_to_aggregate_lot").first();
    EXPECT_EQ(sent.value("p_evidence").toArray(), QJsonArray{"APR-7"});
    // The receipt's exact weight, not the two-decimal text.
    EXPECT_DOUBLE_EQ(sent.value("p_weight_kg").toDouble(), 60.456);
    // After a refusal the dialog stays open with what was entered.
    EXPECT_NE(Ui::find<QWidget>(window.get(), "managerOverrideDialog"), nullptr);
    // The back key closes it once no override is being recorded.
    QTest::keyClick(Ui::find<QPlainTextEdit>(window.get(), "overrideEvidence"), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return !Ui::find<QWidget>(window.get(), "managerOverrideDialog"); }, 5000));
}

TEST_F(LotsScreenTest, GeoJsonCopiesToTheClipboardAndAMissingWaybillIsSaid)
{
    // Only one of the lot's ten batches has a row here, and that one has no plot. The export must
    // still open with its collection.
    addRow("harvest_batches", {{"batch_id", "BATCH-2026-0001"}, {"plot_id", QJsonValue()}, {"weight", 61}});
    open(1000);
    const QVariantMap lot = screen->lotModel()->rows().first().lot;
    runTask(screen->exportEudrGeoJson(lot));
    auto *text = Ui::waitFor<QPlainTextEdit>(window.get(), "geoJsonText");
    ASSERT_NE(text, nullptr);
    // The text is indented by two spaces and starts with the type. A QJsonObject would sort its
    // keys and put aggregate_lot_id first, so the order here is deliberate.
    EXPECT_TRUE(text->toPlainText().startsWith("{\n  \"type\": \"FeatureCollection\",\n  \"aggregate_lot_id\": \"L-1\""));
    // The JSON is drawn in a fixed-pitch type; the dialog's actions are "Copy JSON" and
    // "Close", in that order, with no header cross beside them.
    EXPECT_TRUE(QFontInfo(text->font()).fixedPitch()) << QFontInfo(text->font()).family().toStdString();
    {
        const QFontMetrics drawn(text->font());
        // Four narrow and four wide letters take the same width only in a fixed-pitch font. This
        // checks the font really used, not just what it reports about itself.
        EXPECT_EQ(drawn.horizontalAdvance(QStringLiteral("iiii")), drawn.horizontalAdvance(QStringLiteral("MMMM")));
    }
    EXPECT_EQ(Ui::find<QToolButton>(window.get(), "modalCloseButton"), nullptr);
    {
        auto *copy = Ui::find<QPushButton>(window.get(), "geoJsonCopy");
        auto *close = Ui::find<QPushButton>(window.get(), "geoJsonClose");
        ASSERT_TRUE(copy && close);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy JSON"));
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        // Positions are compared in the window's coordinates, so it does not matter how the
        // buttons are nested.
        EXPECT_LT(copy->mapTo(window.get(), QPoint()).x(), close->mapTo(window.get(), QPoint()).x());
    }
    saveSnapshot(window.get(), QStringLiteral("lots_geojson_dialog"));
    ASSERT_TRUE(Ui::click(window.get(), "geoJsonCopy"));
    // The scripted clipboard records each copy, so the test can see that there was one and that it
    // equals the text shown.
    auto &clipboard = static_cast<RecordingClipboard &>(Clipboard::current());
    ASSERT_EQ(clipboard.copies().size(), 1);
    EXPECT_EQ(clipboard.copies().first(), text->toPlainText());
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Copied EUDR GeoJSON dataset to clipboard!"));
    {
        // The plain bar: a copy is not a completed record.
        QWidget *bar = nullptr;
        // Older bars may still exist as hidden widgets, so the visible one is picked out.
        for (ToastWidget *toast : window->findChildren<ToastWidget *>())
            if (toast->isVisible())
                bar = toast;
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->property("tone").toInt(), int(AppSnackBar::Tone::neutral));
        saveSnapshot(window.get(), QStringLiteral("lots_geojson_copied"));
    }
    ASSERT_TRUE(Ui::click(window.get(), "geoJsonClose"));
    settle();

    // On a phone the same dialog comes up as a sheet, with the same two actions.
    open(390);
    runTask(screen->exportEudrGeoJson(screen->lotModel()->rows().first().lot));
    ASSERT_NE(Ui::waitFor<QPlainTextEdit>(window.get(), "geoJsonText"), nullptr);
    EXPECT_EQ(Ui::find<QToolButton>(window.get(), "modalCloseButton"), nullptr);
    saveSnapshot(window.get(), QStringLiteral("lots_geojson_dialog_narrow"));
    ASSERT_TRUE(Ui::click(window.get(), "geoJsonClose"));
    settle();

    // The only dispatch item belongs to another lot. The search for L-3, row 2 of the model,
    // therefore finds nothing, and the lot must not be given a stranger's waybill.
    addRow("coop_dispatch_aggregate_lot_items", {{"aggregate_lot_id", "L-OTHER"}, {"dispatch_id", "D-OTHER"}});
    runTask(screen->shareDispatchedLotWaybill(screen->lotModel()->rows().at(2).lot));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Could not load waybill: No issued waybill was found for this aggregate lot."));
}

TEST_F(LotsScreenTest, PullingTheCardsDownReloadsTheLots)
{
    open(1000);
    QAbstractScrollArea *cards = screen->cardList();
    ASSERT_TRUE(cards->isVisible());
    // The gesture counts as a reload when at least one more request arrives; the list must then be
    // back on show.
    const qsizetype before = m_backend.requests().size();
    PullGesture::pull(cards);
    EXPECT_TRUE(QTest::qWaitFor([&] { settle(); return m_backend.requests().size() > before; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([this] { settle(); return page() == QStringLiteral("lotsList"); }, 5000));
}

// The retired processing record: no menu offers it, but its handler still opens the dialog,
// uploads the lot's process photos and shows the refusal of every yield it is asked to record.
TEST_F(LotsScreenTest, TheRetiredProcessingRecordUploadsPhotosAndIsRefused)
{
    // The answer is a bare JSON string, not an object.
    m_backend.onRpc("get_current_facility_evidence_context", [](const QJsonObject &) { return FakeReply::json(200, "fac-7"); });
    m_backend.onRpc("register_trace_evidence", [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    open(1000);
    const QVariantMap lot = screen->lotModel()->rows().first().lot;
    for (const LotDesk::MenuEntry &entry : LotDesk::menuEntries(lot, QStringLiteral("collection_hub")))
        EXPECT_NE(entry.action, LotDesk::LotAction::recordProcessing);
    // The handler is called directly, as the menu has no entry that would lead to it.
    screen->handleLotAction(LotDesk::LotAction::recordProcessing, lot);
    auto *dialog = Ui::waitFor<RecordProcessingDialog>(window.get(), "recordProcessingDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Ui::find<QLabel>(window.get(), "modalTitle")->text(), QStringLiteral("Process AGG-KER-0001"));
    EXPECT_EQ(Ui::find<QComboBox>(window.get(), "recordProcessingType")->currentData().toString(), QStringLiteral("cleaning"));
    EXPECT_EQ(Ui::find<QLineEdit>(window.get(), "recordProcessingLoss")->text(), QStringLiteral("0"));

    QStringList photos;
    // The extensions differ in case on purpose: the type sent is made from the extension as
    // written, so .JPG gives image/JPG and .png gives image/png.
    for (const char *name : {"drying.JPG", "sorting.png"}) {
        const QString path = tempPath(QLatin1String(name));
        QFile out(path);
        // The files must exist and hold some bytes, because the upload reads them. Each is closed
        // when its turn of the loop ends, before the upload starts.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("picture");
        photos << path;
    }
    auto &picker = static_cast<ScriptedFilePicker &>(FilePicker::current());
    picker.scriptImages(photos);
    runTask(dialog->uploadPhotos());
    EXPECT_EQ(dialog->photos().size(), 2);
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), "recordProcessingPhotos")->text(), QStringLiteral("2 process photo(s) uploaded"));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("2 process photo(s) uploaded."));
    QStringList registered;
    // Each photo is registered under the lot's id with the object type "processing", in the order
    // in which the photos were picked.
    for (const QJsonObject &call : rpcCalls("register_trace_evidence"))
        registered << call.value("p_object_type").toString() + "/" + call.value("p_object_id").toString() + "/"
                          + call.value("p_mime_type").toString();
    EXPECT_EQ(registered, (QStringList{"processing/L-1/image/JPG", "processing/L-1/image/png"}));

    // Output and loss above the input: nothing is asked of anyone.
    Ui::find<QLineEdit>(window.get(), "recordProcessingInput")->setText("100");
    // 90 kg out and 20 kg lost make 110, more than the 100 put in. The notice from the upload is
    // still the one shown, so the dialog stopped without saying anything new.
    Ui::find<QLineEdit>(window.get(), "recordProcessingOutput")->setText("90");
    Ui::find<QLineEdit>(window.get(), "recordProcessingLoss")->setText("20");
    runTask(dialog->recordYield());
    settle();
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("2 process photo(s) uploaded."));
    // With a loss of 10 the sum is exactly 100, which the check lets through, and the refusal is
    // shown.
    Ui::find<QLineEdit>(window.get(), "recordProcessingLoss")->setText("10");
    runTask(dialog->recordYield());
    settle();
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Legacy aggregate processing is retired. Use the guided processing "
                                                        "workflow (issue lot to processing, then complete stages)."));
    // The refused record leaves the dialog open.
    EXPECT_NE(Ui::find<QWidget>(window.get(), "recordProcessingDialog"), nullptr);
}
