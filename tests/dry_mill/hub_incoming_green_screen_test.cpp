// The green-coffee intake workspace on the fake backend, offscreen: the warehouse chosen at
// start with its tabs, statistics and cards, a failed warehouse lookup and a failed reload
// shown with Retry, a late reload dropped, and a waybill received through the dialog.
#include "dry_mill_fixture.h"
#include "services/app_state.h"
#include "widgets/affix_line_edit.h"

#include "l10n/shown_dates.h"
#include "navigation/navigator.h"
#include "navigation/safe_navigation.h"
#include "screens/aggregator/dry_mill/dry_mill_card_delegate.h"
#include "screens/aggregator/dry_mill/hub_green_reception_dialogs.h"
#include "screens/aggregator/dry_mill/hub_incoming_green_screen.h"
#include "support/modal_look_checks.h"
#include "support/pull_gesture.h"
#include "support/recording_clipboard.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "theme/app_theme.h"
#include "widgets/modal_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QPointer>
#include <QtGui/QStandardItemModel>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QToolButton>

namespace {

// Drives the screen through its public methods and its named child widgets, then checks both what
// is shown and which requests reached the fake backend. SetUp lays down one common set of answers
// and table rows, open() builds the screen in `window` and waits for its first load, and a test
// replaces single answers before the action that should meet them. `window` owns the screen, so a
// second open() or a reset ends the pointers taken from the first. An operation that returns a
// task is either run to its end with runTask, or held while the test deals with the dialog or page
// it waits for.
class HubIncomingGreenTest : public DryMillFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first because `state` is dereferenced on the very next line.
        DryMillFixture::SetUp();
        // WH-2 is the second entry of the warehouse list below, so a screen that simply took the
        // first one would show WH-1 and fail the checks. The type matters as well as the id: with
        // "dry_mill" here and an empty list, a later test expects no warehouse at all.
        state->activePrimaryFacilityId = QStringLiteral("WH-2");
        state->activePrimaryFacilityType = QStringLiteral("marketing_warehouse");
        answer("list_org_marketing_warehouses",
               QJsonArray{QJsonObject{{"facility_id", "WH-1"}, {"facility_name", "Mombasa Godown"}, {"operating_mode", "owned"}},
                          QJsonObject{{"facility_id", "WH-2"}, {"facility_name", "Nairobi Green Store"}, {"operating_mode", "leased"}}});
        // The weights are chosen for the sums checked later: 8000 + 465.6 + 9870 = 18335.6 kg,
        // shown as 18336 kg and 18.3 MT. D1 and D2 share SHP-1 and form a group of 8465.6 kg,
        // while D3 has no shipment and stands alone.
        answer("list_incoming_processed_grade_dispatches",
               QJsonArray{inboundRow("D1", "WB-G-001", 8000, "SHP-1", "MM-2026-01", 1),
                          inboundRow("D2", "WB-G-002", 465.6, "SHP-1", "MM-2026-01", 2),
                          inboundRow("D3", "WB-G-003", 9870, "", "", 0)});
        // The order counts: the reception dialog is expected to preselect the first location, B1,
        // and index 1 of its bay box is B2.
        answer("list_receipt_storage_locations",
               QJsonArray{QJsonObject{{"location_id", "B1"}, {"location_code", "BAY-A1"}},
                          QJsonObject{{"location_id", "B2"}, {"location_code", "BAY-B2"}}});
        // The stock lot is a table row, not an RPC answer. It names no storage location, and its
        // card is expected to read "Bay MAIN". Its grade AA is what makes the PB filter leave the
        // stock tab empty.
        m_backend.table("processed_inventory_lots")
            .insert({{"processed_inventory_lot_id", "P1"}, {"facility_id", "WH-2"}, {"output_lot_code", "PL-AA-01"},
                     {"produced_grade", "AA"}, {"available_weight_kg", 1200}, {"available_bag_count", 20},
                     {"final_moisture_percent", 11.5}, {"created_at", "2026-03-01T08:00:00Z"}});
        m_backend.table("coop_dispatches")
            .insert({{"dispatch_id", "R1"}, {"waybill_number", "WB-G-000"}, {"destination_facility_id", "WH-2"},
                     {"status", "received_destination"}, {"total_weight_kg", 3000}, {"total_bags", 50},
                     {"destination_received_at", "2026-02-28T09:00:00Z"}, {"receipt_notes", "Pallets dry"}});
    }
    void TearDown() override
    {
        // The screen was built on *state and talks to the fake backend, so the window and
        // everything in it go before the base fixture is taken down.
        window.reset();
        DryMillFixture::TearDown();
    }
    // WB-G-001's manifest: two lines, the second written with the older field names.
    void answerTwoLineManifest()
    {
        // The dialog's inputs are looked up by processed_inventory_lot_id (P-AA, P-AB), but its
        // widgets by line position (greenReceivedKg0, greenBay1), so the order of the two lines
        // matters. P-AB's 6 bags, given as "bags", must come back as received_bag_count 6 in the
        // receipt.
        answer("get_processed_grade_dispatch_receipt_manifest",
               QJsonObject{{"waybill_number", "WB-G-001"}, {"origin_facility_name", "Karatina Dry Mill"}, {"truck_number", "KDB 552K"},
                           {"seal_number", "SEAL-77"},
                           {"line_items", QJsonArray{QJsonObject{{"processed_inventory_lot_id", "P-AA"}, {"grade", "AA"},
                                                                 {"output_lot_code", "PL-AA-07"}, {"loaded_weight_kg", 100}, {"loaded_bags", 2}},
                                                     QJsonObject{{"processed_inventory_lot_id", "P-AB"}, {"grade", "AB"},
                                                                 {"lot_code", "PL-AB-03"}, {"weight", 365.6}, {"bags", 6}}}}});
    }
    // Builds one waybill row as the backend would list it. Driver, truck, seal, bag count and
    // dispatch time are the same for each row, so tests can tell rows apart only by id, waybill
    // number, weight and shipment.
    static QJsonObject inboundRow(const char *id, const char *waybill, double kg, const char *shipment, const char *master, int seq)
    {
        QJsonObject row{{"dispatch_id", id},          {"waybill_number", waybill}, {"origin_facility_name", "Karatina Dry Mill"},
                        {"truck_number", "KDB 552K"}, {"seal_number", "SEAL-77"},  {"driver_name", "Peter"},
                        {"driver_phone", "0712000111"}, {"total_weight_kg", kg},   {"total_bags", 180},
                        {"dispatched_at", "2026-03-02T07:30:00Z"}};
        // An empty shipment leaves the four shipment keys out altogether instead of sending them
        // empty, and `master` and `seq` are then ignored. The pointer is read here, so it must not
        // be null. The truck count is fixed at 2, which fits the two SHP-1 rows of SetUp.
        if (*shipment) {
            row.insert("shipment_id", shipment);
            row.insert("master_manifest_number", master);
            row.insert("sub_manifest_sequence", seq);
            row.insert("shipment_truck_count", 2);
        }
        return row;
    }
    // Shows a new screen and returns it once its first load has ended, whatever the outcome: tests
    // also use it with a failing lookup and with no warehouse, and count on loadFinished in both
    // cases. `given` is the warehouse id handed in by a route, left null when there is none.
    HubIncomingGreenScreen *open(int width, bool embedded, const QString &given = QString())
    {
        // The assignment deletes the window of an earlier open(), and its screen with it.
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        auto *screen = new HubIncomingGreenScreen(*state, embedded, given, window.get());
        column->addWidget(screen);
        window->show();
        // The spy starts after the screen is built and shown, so this works only because the load
        // ends in a later turn of the event loop. A loadFinished sent from the constructor would
        // be missed and the wait would run its full five seconds.
        QSignalSpy finished(screen, &HubIncomingGreenScreen::loadFinished);
        // A check that goes on after failing, since an ASSERT cannot be used in a function that
        // returns a value. After a timeout the caller still gets the screen.
        EXPECT_TRUE(finished.wait(5000));
        // Widgets added to a shown page appear on the next turn of the event loop.
        Ui::settle();
        return screen;
    }
    // Reads the card titles from the list's model, not from what is painted, so it also works for
    // a tab that is not in front. Shipment headings are rows too and appear among the titles. The
    // tab must have a list named greenList<tab>, as the pointer is used unchecked.
    static QStringList titles(HubIncomingGreenScreen *screen, int tab)
    {
        auto *list = screen->findChild<QListView *>(QStringLiteral("greenList%1").arg(tab));
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            out << list->model()->index(i, 0).data(DryMillCardDelegate::TitleRole).toString();
        return out;
    }
    std::unique_ptr<QWidget> window;
};

// The layout faults of a shown page (clipped text, placeholders over text, stray glyphs).
void expectGreenClean(QWidget *root)
{
    // Both checks are gathered before the one expectation, so a failure prints the whole list of
    // faults, one per line.
    const QStringList faults = VisualChecks::pageFaults(root) + VisualChecks::oversizedButtons(root);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

// The message of the notice shown in `window` ("" for none).
QString greenNotice(QWidget *window)
{
    // Hidden toasts still in the widget tree are passed over, so a notice that has gone is not
    // taken for the current one. With several visible, the first one found wins.
    for (ToastWidget *notice : window->findChildren<ToastWidget *>())
        if (notice->isVisible())
            return notice->fullMessage();
    return QString();
}

} // namespace

TEST_F(HubIncomingGreenTest, ChoosesTheActiveWarehouseAndShowsItsTabs)
{
    // The steps below share one screen and build on each other. `tabs` and `inbound` are fetched
    // once and used again after the refresh and the resize, which holds only while the screen
    // keeps those widgets; the switch button is looked up anew each time.
    auto *screen = open(1280, false);
    EXPECT_FALSE(screen->isStarting());
    ASSERT_FALSE(screen->hasLoadError());
    ASSERT_FALSE(screen->hasLookupError());
    EXPECT_EQ(screen->receivingWarehouseId(), QStringLiteral("WH-2"));
    ASSERT_NE(Ui::find<QLabel>(window.get(), QStringLiteral("greenModeChip")), nullptr);
    EXPECT_EQ(screen->warehouseName(), QStringLiteral("Nairobi Green Store"));
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("greenModeChip"))->text(), QStringLiteral("LEASED"));
    EXPECT_NE(Ui::find(window.get(), QStringLiteral("greenSwitchWarehouse")), nullptr);
    // The whole argument object is compared, so an added parameter would fail here as well as a
    // wrong warehouse id.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches"))[0],
              (QJsonObject{{"p_receiving_facility_id", "WH-2"}}));
    // 18335.6 kg from the three waybills: one decimal in tonnes gives 18.3, and whole kilograms
    // round up to 18336.
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("greenKpi1Value"))->text(), QStringLiteral("18.3 MT  (18336 kg)"));
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("greenKpi3Value"))->text(), QStringLiteral("2"));
    auto *tabs = Ui::find<QTabBar>(window.get(), QStringLiteral("greenTabs"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Inbound Waybills"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Receipt History"));
    // The counts stand in badges beside the labels; the history tab has none.
    auto *inboundBadge = qobject_cast<QLabel *>(tabs->tabButton(0, QTabBar::RightSide));
    ASSERT_NE(inboundBadge, nullptr);
    EXPECT_EQ(inboundBadge->text(), QStringLiteral("3"));
    EXPECT_EQ(tabs->tabButton(2, QTabBar::RightSide), nullptr);
    // The two trucks of one shipment stand under their master manifest; the single one alone.
    EXPECT_EQ(titles(screen, 0), (QStringList{"MM-2026-01", "WB-G-001", "WB-G-002", "WB-G-003"}));
    auto *inbound = screen->findChild<QListView *>(QStringLiteral("greenList0"));
    EXPECT_EQ(inbound->model()->index(0, 0).data(DryMillCardDelegate::LinesRole).toStringList(),
              QStringList{QStringLiteral("2 inbound trucks · 8465.6 kg pending receipt")});
    // The card's lines: the dispatch time read as a date and time, the route, the pills (truck, the seal
    // in green, the driver) and the totals.
    const QStringList waybillLines = inbound->model()->index(3, 0).data(DryMillCardDelegate::LinesRole).toStringList();
    // The expected date comes from the same L10n helper instead of a fixed text, so the check
    // follows whatever format that helper gives.
    EXPECT_TRUE(waybillLines.contains(QStringLiteral("Dispatched: ") + L10n::storedDateTime(QStringLiteral("2026-03-02T07:30:00Z"))))
        << waybillLines.join(QLatin1Char('|')).toStdString();
    for (const char *line : {"Total Green: 9870.0 kg", "180 bags · 9.87 MT"})
        EXPECT_TRUE(waybillLines.contains(QString::fromUtf8(line))) << line << " in " << waybillLines.join(QLatin1Char('|')).toStdString();
    // The route is expected on the second line of the card, so a line added above it would break
    // this check.
    EXPECT_TRUE(waybillLines.at(1).contains(QStringLiteral("  ➔  "))) << waybillLines.at(1).toStdString();
    EXPECT_FALSE(waybillLines.join(QLatin1Char('|')).contains(QStringLiteral("Driver "))) << "the driver pill is the name alone";
    saveSnapshot(window.get(), QStringLiteral("hub_incoming_green_1280"));
    expectGreenClean(window.get());

    // The top bar's refresh is an icon action beside the title, not a button the bar's height,
    // and it reloads the workspace.
    auto *refresh = window->findChild<QToolButton *>(QStringLiteral("greenAppBarRefresh"));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Refresh"));
    // The button must be more than 16 px lower than the bar it stands in; one stretched to the
    // bar's height fails.
    EXPECT_LT(refresh->height(), refresh->parentWidget()->height() - 16);
    // The spy and the count are taken before the click. The first load has already asked for the
    // locations once, so only a number above that earlier count shows that the click caused a new
    // load.
    QSignalSpy reloaded(screen, &HubIncomingGreenScreen::loadFinished);
    const auto loads = rpcCalls(QStringLiteral("list_receipt_storage_locations")).size();
    refresh->click();
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_GT(rpcCalls(QStringLiteral("list_receipt_storage_locations")).size(), loads);
    Ui::settle();

    // The search narrows the inbound tab by seal and the grade chips the stock tab only.
    screen->setSearch(QStringLiteral("  wb-g-003 "));
    EXPECT_EQ(titles(screen, 0), QStringList{"WB-G-003"});
    screen->setSearch(QString());
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("gradeChip_PB")));
    EXPECT_EQ(screen->gradeFilter(), QStringLiteral("PB"));
    // All four inbound rows remain, heading included, while the PB chip empties the stock tab,
    // whose one lot is AA.
    EXPECT_EQ(titles(screen, 0).size(), 4);
    EXPECT_TRUE(titles(screen, 1).isEmpty());
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("gradeChip_ALL")));
    screen->setSelectedTab(HubIncomingGreenScreen::stockTab);
    EXPECT_EQ(titles(screen, 1), QStringList{"PL-AA-01"});
    auto *stock = screen->findChild<QListView *>(QStringLiteral("greenList1"));
    EXPECT_EQ(stock->model()->index(0, 0).data(DryMillCardDelegate::ChipRole).toString(), QStringLiteral("Bay MAIN"));
    EXPECT_EQ(stock->model()->index(0, 0).data(DryMillCardDelegate::LinesRole).toStringList(),
              QStringList{QStringLiteral("1200.0 kg · 20 bags · 11.5% moisture")});
    QTest::qWait(20);
    saveSnapshot(window.get(), QStringLiteral("hub_incoming_green_stock"));

    // Copying a waybill number from its card.
    screen->setSelectedTab(HubIncomingGreenScreen::inboundTab);
    // The list needs to be on screen and laid out before visualRect gives a usable rectangle; a
    // click worked out too early would miss the card.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inbound->isVisible() && inbound->visualRect(inbound->model()->index(1, 0)).isValid(); }, 5000));
    const QModelIndex card = inbound->model()->index(1, 0);
    // The copy icon is not a widget of its own, so its place is taken from the delegate's geometry
    // for this card and the click is sent to the list's viewport.
    const auto g = DryMillCardDelegate::geometry(inbound->visualRect(card), card);
    QTest::mouseClick(inbound->viewport(), Qt::LeftButton, {}, g.copy.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return !RecordingClipboard::installed().copies().isEmpty(); }, 2000));
    EXPECT_EQ(RecordingClipboard::installed().copies().last(), QStringLiteral("WB-G-001"));

    // Narrow: short labels and the same content.
    window->resize(700, 900);
    // The change of layout is waited for together with the switch button, because the lines after
    // it read the button's text straight away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isWideLayout() && Ui::find<QPushButton>(window.get(), QStringLiteral("greenSwitchWarehouse")); }, 5000));
    EXPECT_FALSE(screen->isWideLayout());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Inbound"));
    EXPECT_EQ(Ui::find<QPushButton>(window.get(), QStringLiteral("greenSwitchWarehouse"))->text(), QStringLiteral("Switch"));
    saveSnapshot(window.get(), QStringLiteral("hub_incoming_green_700"));
    // Notices are cleared first, so that the fault check looks at the page alone and not at a
    // toast lying over it.
    ToastWidget::dismissAll(window.get());
    expectGreenClean(window.get());
}

TEST_F(HubIncomingGreenTest, FailedLookupAndFailedReloadShowTheirErrorWithRetry)
{
    // Set before open(), because the lookup is part of the first load. The screen must still leave
    // its starting state and take its loading indicator away.
    failRpc("list_org_marketing_warehouses");
    auto *screen = open(1280, true);
    EXPECT_FALSE(screen->isStarting());
    EXPECT_TRUE(screen->hasLookupError());
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("greenLoading")), nullptr);
    saveSnapshot(window.get(), QStringLiteral("hub_incoming_green_lookup_failed"));
    // The button is found by its text and must be visible, so a Retry on a hidden page does not
    // count.
    QPushButton *retry = nullptr;
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == QLatin1String("Retry"))
            retry = b;
    ASSERT_NE(retry, nullptr);
    bool reason = false;
    for (QLabel *l : window->findChildren<QLabel *>())
        reason = reason || (l->isVisible() && l->text() == QLatin1String("The server could not send these records right now."));
    EXPECT_TRUE(reason);
    // The lookup is repaired and the waybill list broken before the one click. Retry must
    // therefore run the lookup again and go on to the lists, which swaps the lookup error for a
    // load error in a single step.
    answer("list_org_marketing_warehouses", QJsonArray{QJsonObject{{"facility_id", "WH-2"}, {"facility_name", "Nairobi Green Store"}}});
    failRpc("list_incoming_processed_grade_dispatches");
    QSignalSpy finished(screen, &HubIncomingGreenScreen::loadFinished);
    retry->click();
    ASSERT_TRUE(finished.wait(5000));
    Ui::settle();
    EXPECT_FALSE(screen->hasLookupError());
    EXPECT_TRUE(screen->hasLoadError());
    // A failed load must not look like an empty tab: the inbound tab's empty state may not appear
    // beside the error.
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("greenState0")), nullptr);

    answer("list_incoming_processed_grade_dispatches", QJsonArray{inboundRow("D9", "WB-G-009", 100, "", "", 0)});
    // The next good reload clears the error and shows the new answer, so a failure does not stick
    // to the screen.
    runTask(screen->reload());
    EXPECT_FALSE(screen->hasLoadError());
    EXPECT_EQ(titles(screen, 0), QStringList{"WB-G-009"});
}

TEST_F(HubIncomingGreenTest, ALateReloadIsDroppedAndNoWarehouseShowsItsState)
{
    auto *screen = open(1280, true);
    // Counts the requests made after the first load, since the handler is put in once the screen
    // is open. Request 1 answers OLD after 400 ms and each later one answers NEW without that
    // delay, so the older reload ends last.
    int call = 0;
    m_backend.onRpc("list_incoming_processed_grade_dispatches", [&call](const QJsonObject &) {
        ++call;
        FakeReply reply = FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", call == 1 ? "OLD" : "NEW"}}});
        if (call == 1)
            reply.delayMs = 400;
        return reply;
    });
    auto first = screen->reload();
    // Without this wait the second reload could reach the backend first, and it would then be the
    // one given the slow OLD answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return call >= 1; }, 5000)); // the first answer is on its way
    // Runs to its end while the first is still waiting. The list is checked here, and again after
    // the first has finished, to show that the late answer did not replace the newer one.
    runTask(screen->reload());
    ASSERT_EQ(screen->inbound().size(), 1);
    EXPECT_EQ(screen->inbound()[0].value("dispatch_id"), QStringLiteral("NEW"));
    runTask(std::move(first));
    EXPECT_EQ(screen->inbound()[0].value("dispatch_id"), QStringLiteral("NEW"));

    // With no warehouse to choose every tab says so and nothing is loaded.
    answer("list_org_marketing_warehouses", QJsonArray());
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    m_backend.clearRequests();
    auto *empty = open(1280, true);
    EXPECT_FALSE(empty->receivingWarehouseId());
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).isEmpty());
    EXPECT_TRUE(Ui::find<QLabel>(window.get(), QStringLiteral("greenState0"))->text().contains("No Marketing Warehouse Selected"));
    EXPECT_EQ(Ui::find(window.get(), QStringLiteral("greenSwitchWarehouse")), nullptr);
    // The WH-2 lot still lies in the backend's table; zero lots here means that the stock was not
    // read without a warehouse.
    EXPECT_EQ(Ui::find<QLabel>(window.get(), QStringLiteral("greenKpi2Value"))->text(), QStringLiteral("0.0 MT  (0 lots)"));
}

TEST_F(HubIncomingGreenTest, ReceivesAWaybillLineByLineWithTheSealInTheNotes)
{
    answerTwoLineManifest();
    answer("receive_hub_processed_grade_dispatch", QJsonArray{QJsonObject{{"dispatch_id", "D1"}}});
    auto *screen = open(1280, false);
    const QVariantMap row = screen->inbound().first();
    // The task is held and not run to its end, because it waits for the dialog that this test
    // fills in. It is finished with runTask after the receipt is confirmed.
    auto flow = screen->receive(row);
    // The progress modal of the manifest load stays through a tap outside it.
    auto *progress = window->findChild<ModalDialog *>(QStringLiteral("greenManifestProgress"));
    ASSERT_TRUE(progress && progress->modal());
    progress->modal()->pressBarrier();
    EXPECT_TRUE(progress->isOpen());
    auto *dialog = Ui::waitFor<HubGreenReceptionDialog>(window.get(), QStringLiteral("hubGreenReceptionDialog"));
    ASSERT_NE(dialog, nullptr);
    // The received weight starts at the loaded 100 kg, written with one decimal, and the bay
    // starts at the first location in the list.
    EXPECT_EQ(dialog->input(QStringLiteral("P-AA")).weightText, QStringLiteral("100.0"));
    EXPECT_EQ(dialog->input(QStringLiteral("P-AB")).bayId, QStringLiteral("B1"));

    // The variance follows the typed weight.
    auto *weight = Ui::find<QLineEdit>(dialog, QStringLiteral("greenReceivedKg0"));
    weight->setText(QStringLiteral("101.5"));
    // 101.5 received against 100 loaded is +1.5 kg, or 1.5%, and turns the label amber. At 101.0,
    // a variance of 1.0%, it must be plain again, so the mark is worked out anew on each edit.
    EXPECT_EQ(dialog->varianceText(QStringLiteral("P-AA")), QStringLiteral("Variance: +1.5 kg (1.5%)"));
    EXPECT_TRUE(Ui::find<QLabel>(dialog, QStringLiteral("greenVariance0"))->property("amber").toBool());
    weight->setText(QStringLiteral("101.0"));
    EXPECT_FALSE(Ui::find<QLabel>(dialog, QStringLiteral("greenVariance0"))->property("amber").toBool());

    // The checks run line by line, the weight before the bay.
    weight->setText(QStringLiteral("0"));
    Ui::find<QComboBox>(dialog, QStringLiteral("greenBay1"))->setCurrentIndex(-1);
    dialog->confirmReceipt();
    EXPECT_EQ(greenNotice(window.get()), QStringLiteral("Please enter valid received weight for all lines."));
    weight->setText(QStringLiteral("99"));
    dialog->confirmReceipt();
    EXPECT_EQ(greenNotice(window.get()), QStringLiteral("Please select a storage bay for all lines."));
    EXPECT_TRUE(dialog->isVisible());
    // A tap outside the dialog, or Escape, keeps it and every weight typed in it.
    dialog->modal()->pressBarrier();
    QTest::keyClick(dialog->modal(), Qt::Key_Escape);
    // Gives a close that was only queued the chance to run, so the check that the dialog is still
    // open means something.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->isOpen());
    EXPECT_EQ(dialog->input(QStringLiteral("P-AA")).weightText, QStringLiteral("99"));
    EXPECT_EQ(qobject_cast<AffixLineEdit *>(weight)->suffixLabel()->text(), QStringLiteral("kg"));
    // Puts the second line in B2, which differs from the preselected B1, so the receipt shows that
    // the choice made here was sent.
    Ui::find<QComboBox>(dialog, QStringLiteral("greenBay1"))->setCurrentIndex(1);
    ASSERT_TRUE(Ui::type(dialog, QStringLiteral("greenIntakeNotes"), QStringLiteral("  Ticket 5 ")));
    Ui::settle();
    // Headed by the shared modal (its title, subtitle and close button), with a text
    // "Cancel" before the one filled action.
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Receive WB-G-001"));
    EXPECT_EQ(Ui::find<QPushButton>(Ui::modalOf(dialog), QStringLiteral("greenReceptionCancel"))->property(AppTheme::Role::property).toString(),
              QLatin1String(AppTheme::Role::textButton));
    saveSnapshot(window.get(), QStringLiteral("hub_green_reception_dialog_1280"));
    expectGreenClean(dialog);
    // As tall as its content: the notes follow the last line without an empty band between.
    auto *lastLine = dialog->findChild<QWidget *>(QStringLiteral("greenLineCard1"));
    auto *notes = dialog->findChild<QWidget *>(QStringLiteral("greenIntakeNotes"));
    ASSERT_TRUE(lastLine && notes);
    // Both positions are mapped into the dialog's coordinates, since the two widgets may have
    // different parents: the top of the notes less the bottom of the last line card.
    const int gap = notes->mapTo(dialog, QPoint()).y() - lastLine->mapTo(dialog, QPoint(0, lastLine->height())).y();
    EXPECT_LT(gap, 60) << "an empty band of " << gap << " px";
    // The dialog may be deleted when it closes. The guarded pointer turns null in that case, so
    // the wait below accepts either a hidden or a deleted dialog.
    QPointer<HubGreenReceptionDialog> open(dialog);
    ASSERT_TRUE(Ui::click(Ui::modalOf(dialog), QStringLiteral("greenConfirmReceipt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rpcCalls(QStringLiteral("receive_hub_processed_grade_dispatch")).isEmpty(); }, 5000));
    // Lets the rest of the flow finish, including the reload after the receipt, before the
    // requests are counted.
    runTask(std::move(flow));

    const auto receipts = rpcCalls(QStringLiteral("receive_hub_processed_grade_dispatch"));
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0].value("p_dispatch_id"), "D1");
    EXPECT_EQ(receipts[0].value("p_receiving_facility_id"), "WH-2");
    // The seal is never confirmed in this test, so its sentence is put before the typed notes,
    // which lose their outer spaces.
    EXPECT_EQ(receipts[0].value("p_notes"), "Seal not confirmed intact. Ticket 5");
    const QJsonArray lines = receipts[0].value("p_received_lines").toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject().value("received_weight_kg").toDouble(), 99);
    EXPECT_EQ(lines[1].toObject().value("storage_location_id"), "B2");
    EXPECT_EQ(lines[1].toObject().value("received_bag_count").toInt(), 6);
    // The success reloads the four lists.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size(), 2);

    // A refused manifest load says the guard's sentence, without "Bad state: ".
    state->isOnline = false;
    // No dialog has to be answered this time, so the task can be run straight to its end.
    runTask(screen->receive(row));
    const QString refusal = QStringLiteral("Failed to load dispatch manifest: Hub incoming green manifest "
                                           "requires a verified, online collection-hub operator.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return greenNotice(window.get()) == refusal; }, 2000)) << greenNotice(window.get()).toStdString();
}

// Each dialog of the intake stands in the shared modal, its actions whole: the reception and
// the manifest as a dialog on a wide window and a sheet on a narrow one, the bay
// registration as an alert dialog and the warehouse picker as a bottom sheet at any width.
TEST_F(HubIncomingGreenTest, TheIntakeDialogsStandInTheSharedModalAtEveryWidth)
{
    answerTwoLineManifest();
    // The form expected at each width for the dialogs that adapt; the two that keep one form pass
    // their own to `shows`.
    struct Case {
        int width;
        ResponsiveModal::Form form;
    };
    for (const Case &c : {Case{390, ResponsiveModal::Form::sheet}, Case{1280, ResponsiveModal::Form::dialog}}) {
        SCOPED_TRACE(c.width);
        auto *screen = open(c.width, false);
        // Checks one dialog, then closes it. The ASSERTs inside leave only this lambda, so a
        // failure here does not stop the rest of the test.
        const auto shows = [&](ModalDialog *dialog, const QString &title, const QString &name,
                               std::optional<ResponsiveModal::Form> form = std::nullopt) {
            ASSERT_NE(dialog, nullptr);
            ASSERT_NE(dialog->modal(), nullptr);
            EXPECT_EQ(dialog->modal()->form(), form.value_or(c.form));
            EXPECT_EQ(ModalLookChecks::modalTitle(dialog), title);
            QTest::qWait(20);
            saveSnapshot(window.get(), name + QStringLiteral("_%1").arg(c.width));
            expectGreenClean(dialog);
            QPointer<ModalDialog> open(dialog);
            dialog->reject();
            // Waits until the dialog is deleted, not just hidden, so that the next lookup by name
            // starts without it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 3000));
        };
        auto flow = screen->receive(screen->inbound().first());
        shows(Ui::waitFor<HubGreenReceptionDialog>(window.get(), QStringLiteral("hubGreenReceptionDialog")),
              QStringLiteral("Receive WB-G-001"), QStringLiteral("hub_green_reception_dialog"));
        // Rejecting the dialog must also end the receive task; this would not return if the flow
        // went on waiting.
        runTask(std::move(flow));
        screen->inspectWaybill(screen->inbound().first());
        shows(Ui::waitFor<ManifestInspectorDialog>(window.get(), QStringLiteral("manifestInspectorDialog")),
              QStringLiteral("WB-G-001"), QStringLiteral("hub_green_manifest_dialog"));
        screen->openCreateBayDialog();
        shows(Ui::waitFor<CreateStorageBayDialog>(window.get(), QStringLiteral("createStorageBayDialog")),
              QStringLiteral("Add Storage Bay / Bin"), QStringLiteral("hub_green_storage_bay_dialog"), ResponsiveModal::Form::dialog);
        screen->openWarehousePickerModal();
        shows(Ui::waitFor<ModalDialog>(window.get(), QStringLiteral("warehousePicker")),
              QStringLiteral("Select Receiving Marketing Warehouse"), QStringLiteral("hub_green_warehouse_picker"),
              ResponsiveModal::Form::sheet);
        // Takes down this width's window before the next is built; open() alone would create the
        // new one first and only then delete the old.
        window.reset();
    }
}

TEST_F(HubIncomingGreenTest, ManifestViewBayRegistrationAndExportHandOver)
{
    // The intake workspace stands in a navigator, which also holds the export dispatch page.
    window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(window.get());
    column->addWidget(navigator);
    AppState *s = state.get();
    QVariant exportArgument;
    // The screen is built by a route here instead of open(), because the hand-over to the export
    // page needs a navigator around it.
    navigator->registerRoute(QStringLiteral("/aggregator/hub-incoming-green"), [s](const QVariant &, QWidget *parent) -> QWidget * {
        return new HubIncomingGreenScreen(*s, false, QString(), parent);
    });
    navigator->registerRoute(QStringLiteral("/aggregator/export-grade-dispatch"),
                             [&exportArgument](const QVariant &argument, QWidget *parent) -> QWidget * {
                                 // Keeps what the screen passed to the route, to be checked at the
                                 // end. The page is a single button that, when clicked, leaves
                                 // with the result true, which stands for a dispatch that was
                                 // made.
                                 exportArgument = argument;
                                 auto *page = new QPushButton(QStringLiteral("Dispatched"), parent);
                                 page->setObjectName(QStringLiteral("fakeExportDone"));
                                 QObject::connect(page, &QPushButton::clicked, page, [page] {
                                     SafeNavigation::popOrReplace(page, QStringLiteral("/dashboard"), true);
                                 });
                                 return page;
                             });
    window->show();
    navigator->pushNamed(QStringLiteral("/aggregator/hub-incoming-green"));
    auto *screen = Ui::waitFor<HubIncomingGreenScreen>(window.get(), QStringLiteral("HubIncomingGreenScreen"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->inbound().isEmpty(); }, 5000));

    // The manifest view lists the shipment rows only when they apply.
    screen->inspectWaybill(QVariantMap{{QStringLiteral("waybill_number"), QStringLiteral("WB-X")}});
    EXPECT_EQ(screen->findChild<ManifestInspectorDialog *>(), nullptr);
    screen->inspectWaybill(screen->inbound().first());
    auto *inspector = Ui::waitFor<ManifestInspectorDialog>(window.get(), QStringLiteral("manifestInspectorDialog"));
    ASSERT_NE(inspector, nullptr);
    const auto rows = inspector->detailRows();
    // Guards the indexes below, the highest being 6. They hold for a waybill with a shipment,
    // whose two shipment rows come first; sequence 1 with a truck count of 2 gives "Truck 1 of 2".
    ASSERT_GE(rows.size(), 7);
    EXPECT_EQ(rows[0], (QPair<QString, QString>{"Master manifest", "MM-2026-01"}));
    EXPECT_EQ(rows[1], (QPair<QString, QString>{"Truck in shipment", "Truck 1 of 2"}));
    EXPECT_EQ(rows[4], (QPair<QString, QString>{"Driver", "Peter · 0712000111"}));
    EXPECT_EQ(rows[6], (QPair<QString, QString>{"Dispatched Net Weight", "8000.0 kg (180 bags)"}));
    inspector->reject();

    // A bay code is stored trimmed and upper-cased; a capacity of 0 is refused at its field.
    m_backend.table("facility_storage_locations").setKey({"location_id"});
    screen->openCreateBayDialog();
    auto *bayDialog = Ui::waitFor<CreateStorageBayDialog>(window.get(), QStringLiteral("createStorageBayDialog"));
    ASSERT_NE(bayDialog, nullptr);
    ASSERT_TRUE(Ui::type(bayDialog, QStringLiteral("bayCode"), QStringLiteral("  bay-c3 ")));
    Ui::find<QLineEdit>(bayDialog, QStringLiteral("bayCapacity"))->setText(QStringLiteral("0"));
    bayDialog->registerBay();
    bool refused = false;
    for (QLabel *l : bayDialog->findChildren<QLabel *>())
        refused = refused || (l->isVisible() && l->text() == QLatin1String("Enter valid capacity"));
    EXPECT_TRUE(refused);
    // The refusal happens in the dialog, before any request goes out. The same dialog is then
    // corrected and sent, so the single insert found later belongs to the second try.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/facility_storage_locations")).isEmpty());
    Ui::find<QLineEdit>(bayDialog, QStringLiteral("bayCapacity"))->setText(QStringLiteral("25000"));
    const int reloadsBefore = int(rpcCalls(QStringLiteral("list_receipt_storage_locations")).size());
    QPointer<CreateStorageBayDialog> bayOpen(bayDialog);
    // Started before the bay is registered, so the reload that follows cannot end unseen.
    QSignalSpy reloaded(screen, &HubIncomingGreenScreen::loadFinished);
    bayDialog->registerBay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bayOpen.isNull() || !bayOpen->isVisible(); }, 5000));
    const auto inserts = m_backend.requestsTo(QStringLiteral("/rest/v1/facility_storage_locations"));
    ASSERT_EQ(inserts.size(), 1);
    EXPECT_EQ(inserts[0].json().value("location_code"), "BAY-C3");
    EXPECT_EQ(inserts[0].json().value("facility_id"), "WH-2");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_receipt_storage_locations")).size() > reloadsBefore; }, 5000));

    // "Dispatch to exporter" opens the export dispatch preset to this warehouse and lot, and a
    // dispatch made there reloads the workspace.
    ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(5000));
    const int before = int(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size());
    // The task waits for the export page to be left, so it is held while the button is clicked and
    // run to its end afterwards.
    auto handOver = screen->openExportDispatch(screen->stock().first());
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("fakeExportDone")));
    runTask(std::move(handOver));
    const QVariantMap arguments = exportArgument.toMap();
    EXPECT_EQ(arguments.value("dispatching_facility_id"), QStringLiteral("WH-2"));
    EXPECT_EQ(arguments.value("dispatching_facility_name"), QStringLiteral("Nairobi Green Store"));
    EXPECT_EQ(arguments.value("initial_lot_ids").toList(), QVariantList{QStringLiteral("P1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size() > before; }, 5000));
}

TEST_F(HubIncomingGreenTest, SwitchingWarehouseKeepsTheFiltersAndReloadsOnlyForAnother)
{
    // The id handed in wins over the active WH-2. As no entry in the list matches it, the name
    // falls back to a general one and there is no operating mode, but the lists are still asked
    // for under that id.
    auto *screen = open(1280, true, QStringLiteral("WH-404"));
    // An id from the route that the list does not hold is used as it is.
    EXPECT_EQ(screen->receivingWarehouseId(), QStringLiteral("WH-404"));
    EXPECT_EQ(screen->warehouseName(), QStringLiteral("Marketing Warehouse"));
    EXPECT_FALSE(screen->operatingMode());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).last(),
              (QJsonObject{{"p_receiving_facility_id", "WH-404"}}));
    screen->setSearch(QStringLiteral("wb-g-002"));
    screen->setGradeFilter(QStringLiteral("AA"));
    // Query, grade and tab are all moved away from their starting values, so the checks after the
    // switch can tell kept from reset.
    screen->setSelectedTab(HubIncomingGreenScreen::historyTab);

    const qsizetype loads = rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size();
    QSignalSpy finished(screen, &HubIncomingGreenScreen::loadFinished);
    screen->switchReceivingWarehouse(QStringLiteral("WH-1"));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(screen->warehouseName(), QStringLiteral("Mombasa Godown"));
    EXPECT_EQ(screen->operatingMode(), QStringLiteral("owned"));
    EXPECT_EQ(screen->searchQuery(), QStringLiteral("wb-g-002"));
    EXPECT_EQ(screen->gradeFilter(), QStringLiteral("AA"));
    EXPECT_EQ(screen->selectedTab(), int(HubIncomingGreenScreen::historyTab));
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size(), loads + 1);
    // WH-1 is already the chosen warehouse, so the number of loads must stay at one more than
    // before.
    screen->switchReceivingWarehouse(QStringLiteral("WH-1"));
    QTest::qWait(50); // a reload would have been asked by now
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size(), loads + 1);

    // An entry without an id empties the lists; the tabs show their empty states.
    screen->switchReceivingWarehouse(QString());
    // The lists are emptied without asking the backend: the count of waybill requests does not
    // move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->inbound().isEmpty(); }, 5000));
    EXPECT_TRUE(screen->inbound().isEmpty());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_incoming_processed_grade_dispatches")).size(), loads + 1);
    // The query kept since the first switch is cleared, so the history tab is checked with no
    // search set. That tab was selected earlier and is index 2, hence greenState2.
    screen->setSearch(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { auto *state = Ui::find<QLabel>(window.get(), QStringLiteral("greenState2")); return state && state->text().contains("No Past Green Receipts"); }, 5000));
    EXPECT_TRUE(Ui::find<QLabel>(window.get(), QStringLiteral("greenState2"))->text().contains("No Past Green Receipts"));
    // Receiving needs a waybill with its id.
    runTask(screen->receive(QVariantMap{{QStringLiteral("waybill_number"), QStringLiteral("WB-G-001")}}));
    EXPECT_TRUE(rpcCalls(QStringLiteral("get_processed_grade_dispatch_receipt_manifest")).isEmpty());
}

TEST_F(HubIncomingGreenTest, PullingATabsListDownReloadsWhileTheIndicatorSpins)
{
    open(1280, true);
    const auto reads = [this] { return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_incoming_processed_grade_dispatches")).size(); };
    // Counted after the first load, so the pull must add exactly one request.
    const qsizetype before = reads();
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("greenList0"));
    ASSERT_NE(list, nullptr);
    PullToRefresh *pull = PullToRefresh::of(list);
    ASSERT_NE(pull, nullptr);
    PullGesture::pull(list);
    // Checked right after the gesture, while the answer is still on its way; the indicator must
    // stay for the whole load and go once it has ended.
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->indicator()->isVisible());
    saveSnapshot(window.get(), QStringLiteral("hub_incoming_green_pulled_1280"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pull->isRefreshing(); }, 5000));
    EXPECT_EQ(reads(), before + 1);
    EXPECT_FALSE(pull->indicator()->isVisible());
}
