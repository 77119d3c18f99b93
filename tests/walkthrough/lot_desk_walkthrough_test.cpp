// The lot desk's road: the lot a received batch was placed in at intake shows under "Open
// Intake", leaves by "Dispatch Lot" on a truck to a dry mill, and its waybill reaches the
// share sheet with the dispatch token in its QR code.
#include "dispatch/dispatch_fixture.h"
#include "services/app_state.h"

#include "devices/barcode_decoder.h"
#include "navigation/navigator.h"
#include "screens/aggregator/lots/aggregate_lots_screen.h"
#include "screens/aggregator/lots/dispatch_lot_dialog.h"
#include "screens/aggregator/lots/lot_card_delegate.h"
#include "screens/aggregator/lots/lot_card_model.h"
#include "support/recording_document_sink.h"
#include "support/ui_driver.h"
#include "widgets/device_dispatch_document_actions.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/processing/round_robin_card_list.h"
#include "widgets/sync_list_view.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QMenu>

namespace {

// The fixture seeds a fake backend and the app state with one lot, and the test drives the widgets
// over them. The backend's aggregate_lots table is the shared thread: the dispatch handler edits
// its row, and the desk shows the edit once it reloads.
class LotDeskWalkthrough : public DispatchFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines below fill the m_backend and state it
        // provides.
        DispatchFixture::SetUp();
        m_backend.table("aggregate_lots").setKey({"aggregate_lot_id"});
        // What the intake left behind: the received batch placed in an automatic lot.
        addRow("aggregate_lots", {{"aggregate_lot_id", "L-W1"}, {"lot_code", "AGG-GC-0101"}, {"commodity", "Coffee"},
                                  {"product_form", "green_coffee_beans"}, {"auto_created", true}, {"status", "open"},
                                  {"processing_state", "available_reception"}, {"created_at", "2026-03-05T08:00:00Z"}});
        // This row ties the batch to the lot by their ids. Its 240.5 kg and 4 bags agree with the
        // batch in the app state and with the totals in the dispatch reply, so keep the three in
        // step.
        addRow("aggregate_lot_inputs", {{"aggregate_lot_id", "L-W1"}, {"batch_id", "BATCH-W1"},
                                        {"allocated_weight_kg", 240.5}, {"allocated_bags", 4}});
        BatchItem batch;
        batch.batchId = QStringLiteral("BATCH-W1");
        batch.plotName = QStringLiteral("Ridge block");
        batch.commodity = QStringLiteral("Coffee");
        batch.grade = QStringLiteral("GC_STANDARD");
        batch.weight = 240.5;
        batch.bags = 4;
        batch.batchStatus = QStringLiteral("allocated");
        batch.aggregateLotId = QStringLiteral("L-W1");
        state->batchList.append(batch);
        // The handler ignores its parameters, so whatever the search asks, the one mill comes
        // back.
        m_backend.onRpc("search_dispatch_destinations", [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_id", "FAC-MILL"}, {"facility_name", "Karatina Dry Mill"},
                                                               {"facility_type", "dry_mill"}}});
        });
        // The dispatch procedure marks the lot as gone with its truck.
        m_backend.onRpc("dispatch_aggregate_lot", [this](const QJsonObject &params) {
            // The loop takes rows by reference so that insert changes the stored table; a copy
            // would leave the lot open. A call with another lot id matches no row, and the later
            // wait for DISPATCHED would then time out.
            for (QJsonObject &row : m_backend.table("aggregate_lots").rows())
                if (row.value("aggregate_lot_id") == params.value("p_aggregate_lot_id"))
                    row.insert("status", "dispatched");
            // The reply is fixed whatever the form sent, so its truck number proves nothing about
            // the form. The waybill number and the token come back later in the file name and the
            // QR code.
            return FakeReply::json(200, QJsonObject{{"dispatch_id", "D-W1"}, {"waybill_number", "WB-2026-0101"},
                                                    {"qr_token", "tok-walk-0101"}, {"truck_number", "KDA 123A"},
                                                    {"total_weight_kg", 240.5}, {"total_bags", 4},
                                                    {"dispatched_at", "2026-03-06T07:30:00"}});
        });
        DispatchDocumentActions::install(std::make_unique<DeviceDispatchDocumentActions>());
    }
    void TearDown() override
    {
        // The screen inside host was built on the app state, so the widgets are destroyed before
        // the base fixture takes down its own parts.
        host.reset();
        DispatchFixture::TearDown();
    }

    // Owns the whole widget tree through Qt parents. It is null until the test body fills it, and
    // resetting a null pointer does nothing.
    std::unique_ptr<QWidget> host;
};

} // namespace

// ASSERT_ guards the steps whose failure would leave a null pointer or an empty list for later
// lines; EXPECT_ lets the walk go on and report more.
TEST_F(LotDeskWalkthrough, TheIntakeLotLeavesByDispatchLotAndItsWaybillCarriesTheToken)
{
    // Held by reference, so documents recorded later are seen through it.
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    host = std::make_unique<QWidget>();
    host->resize(1200, 900);
    auto *column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(host.get());
    column->addWidget(navigator);
    AppState *s = state.get();
    // The builder runs when the route is pushed. It copies the raw pointer s, so state has to
    // outlive the navigator's pages.
    navigator->registerRoute(QStringLiteral("/aggregator/lots"), [s](const QVariant &, QWidget *parent) -> QWidget * {
        return new AggregateLotsScreen(*s, false, parent);
    });
    host->show();
    navigator->pushNamed(QStringLiteral("/aggregator/lots"));
    auto *screen = Ui::waitFor<AggregateLotsScreen>(host.get(), QStringLiteral("AggregateLotsScreen"));
    ASSERT_NE(screen, nullptr);
    // Each poll calls settle() before looking at the model.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return screen->lotModel()->rowCount() == 1; }, 5000));

    // "Open Intake" holds the lot, with the batch in its card.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("lotsChip_intake")));
    // stageModel follows the chosen chip, while lotModel keeps the lot whatever its stage: after
    // dispatch it still has one row though intake counts zero.
    ASSERT_EQ(screen->stageModel()->rowCount(), 1);
    EXPECT_EQ(screen->lotModel()->rows().first().batches.first().batchId, QStringLiteral("BATCH-W1"));
    SyncListView *view = screen->cardList()->columnViews().first();
    const QModelIndex card = view->model()->index(0, 0);
    // The card is painted by a delegate, so its menu button is no widget to look up; its place is
    // worked out from the card's rectangle. Pairing the view's row 0 with the model's first lot
    // holds only because there is a single lot.
    const LotCardDelegate::Geometry g = LotCardDelegate::geometry(view->visualRect(card), screen->lotModel()->rows().first(),
                                                                  false, view->font(), 14);
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // view.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, g.menuButton.center());
    auto *menu = Ui::waitFor<QMenu>(screen, QStringLiteral("lotActionsMenu"));
    ASSERT_NE(menu, nullptr);
    QAction *dispatch = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Dispatch Lot"))
            dispatch = action;
    ASSERT_NE(dispatch, nullptr);
    // trigger() runs directly connected slots before it returns, so the dialog must open without
    // blocking for the next lines to run. It does not close the popup, hence the close() after it.
    dispatch->trigger();
    menu->close();

    // The dispatch form: a destination found by search and the truck's details.
    auto *dialog = Ui::waitFor<DispatchLotDialog>(host.get(), QStringLiteral("dispatchLotDialog"));
    ASSERT_NE(dialog, nullptr);
    DispatchDestinationSearchField *field = dialog->destinationField();
    // Nothing has been typed in the field, so the results must come from a search it starts
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !field->results().isEmpty(); }, 5000));
    field->selectDestination(field->results().first());
    // Typed in lower case on purpose: the dispatch call is checked below for "KDA 123A".
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("dispatchLotTruck"), QStringLiteral("kda 123a")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("dispatchLotSeal"), QStringLiteral("SEAL-0101")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("dispatchLotDriver"), QStringLiteral("Peter Mwangi")));
    ASSERT_TRUE(Ui::type(host.get(), QStringLiteral("dispatchLotPhone"), QStringLiteral("0712345678")));
    saveSnapshot(host.get(), QStringLiteral("walkthrough_lot_dispatch_form"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("dispatchLotSubmit")));

    // The waybill is issued and shared.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("issuedWaybillPrint")));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !sink.shared().isEmpty(); }, 15000));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("dispatch_aggregate_lot"));
    // One submit must make exactly one dispatch call.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().value("p_destination_facility_id").toString(), QStringLiteral("FAC-MILL"));
    EXPECT_EQ(calls.first().value("p_truck_number").toString(), QStringLiteral("KDA 123A"));
    const RecordingDocumentSink::Shared &document = sink.shared().first();
    EXPECT_EQ(document.fileName, QStringLiteral("Kavendu_Waybill_WB-2026-0101.pdf"));
    // simplified() turns line breaks and runs of spaces into single spaces, so a name wrapped in
    // the PDF still matches.
    const QString text = dispatchPdfText(document.bytes, tempPath(document.fileName)).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Karatina Dry Mill"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BATCH-W1"))) << text.toStdString();
    // The same path was handed to dispatchPdfText with the bytes; pdftoppm reads the PDF from
    // there, so the text step has to come first.
    const QString pdfPath = tempPath(document.fileName);
    // With -singlefile, pdftoppm adds only ".png" to the output prefix and no page number. The
    // prefix is the PDF's own path, so the image ends in ".pdf.png".
    dispatchRunPoppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                                    QStringLiteral("-singlefile"), pdfPath, pdfPath});
    QStringList codes;
    for (const ScannedCode &code : BarcodeDecoder::decode(QImage(pdfPath + QStringLiteral(".png"))))
        codes << code.text;
    // The whole list is compared, so a missing code or a second one fails too. The reply held only
    // "tok-walk-0101"; the "KV1:D:" before it is added on the app's side.
    EXPECT_EQ(codes, QStringList{QStringLiteral("KV1:D:tok-walk-0101")});
    saveSnapshot(host.get(), QStringLiteral("walkthrough_lot_waybill_issued"));

    // Behind the waybill the desk has reloaded its lots and shows the lot as dispatched.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("issuedWaybillDone")));
    // The row count is 1 before and after the reload, so the chip text is what shows the change;
    // the count keeps first() off an empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->lotModel()->rowCount() == 1
               && screen->lotModel()->rows().first().chipText == QStringLiteral("DISPATCHED");
    }, 5000));
    // The label is looked up inside lotsStat3, so a value label elsewhere on the desk cannot be
    // taken for it.
    EXPECT_EQ(Ui::find<QLabel>(host->findChild<QWidget *>(QStringLiteral("lotsStat3")), QStringLiteral("lotsStatValue"))->text(),
              QStringLiteral("1"));
    EXPECT_EQ(Ui::find<QPushButton>(host.get(), QStringLiteral("lotsChip_intake"))->text(), QStringLiteral("Open Intake (0)"));
    EXPECT_EQ(Ui::find<QPushButton>(host.get(), QStringLiteral("lotsChip_dispatched"))->text(), QStringLiteral("Dispatched (1)"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("lotsChip_dispatched")));
    EXPECT_EQ(screen->stageModel()->rowCount(), 1);
    for (int width : {1200, 560}) {
        host->resize(width, 900);
        // The layout has to catch up with the new width before the picture is taken; the width
        // ends the snapshot's name, as in "_560".
        settle();
        saveSnapshot(host.get(), QStringLiteral("walkthrough_lot_desk_dispatched_%1").arg(width));
    }

    // The cards are what the backend last said: a lot its list has open again reads open.
    m_backend.table("aggregate_lots").rows().first().insert("status", "open");
    // Editing the table does not touch the screen, so a reload is asked for. A desk that held on
    // to its own dispatched mark would never reach OPEN here.
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->lotModel()->rowCount() == 1 && screen->lotModel()->rows().first().chipText == QStringLiteral("OPEN");
    }, 5000));
    EXPECT_EQ(Ui::find<QPushButton>(host.get(), QStringLiteral("lotsChip_intake"))->text(), QStringLiteral("Open Intake (1)"));
}
