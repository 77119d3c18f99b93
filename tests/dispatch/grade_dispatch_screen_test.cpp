/*
 * Runs the grade dispatch screen as real widgets against a fake backend and checks what it shows,
 * what it sends and what it keeps after a refusal. The fixture answers the screen's requests from
 * member variables that a test may change at any moment, so a test sets the data, opens the
 * screen, acts on widgets or on the stock model, and then reads the recorded requests. Most flows
 * run the same way: choose lots, continue to the transport step, generate, and read the waybill
 * sheet. Since loads, destinations and shipments arrive asynchronously, a wait has to come before
 * the checks that depend on them. The last test needs no screen and checks display texts directly.
 */
#include "dispatch_fixture.h"

#include "navigation/navigator.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_badges.h"
#include "screens/aggregator/truck_dispatch/grade_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/grade_stock_model.h"
#include "screens/aggregator/truck_dispatch/released_grade_output_card.h"
#include "screens/aggregator/truck_dispatch/waybill_success_sheet.h"
#include "services/app_state.h"
#include "support/manual_animation_clock.h"
#include "support/recording_clipboard.h"
#include "support/recording_document_sink.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "utils/state_error.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QSet>
#include <QtCore/QVariantAnimation>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <limits>

namespace {

// Builds one stock row in the shape the backend returns. The codes follow from the arguments: "L1"
// with "AA" gives the output lot "GR-AA-L1" and the source lot "AGG-L1", which the search and the
// notices are later checked against.
QJsonObject gradeScreenLot(const char *id, const char *grade, double kg, QJsonValue bags, const char *returnTo)
{
    QJsonObject row{{"processed_inventory_lot_id", id},
                    {"output_lot_code", QStringLiteral("GR-%1-%2").arg(QLatin1String(grade), QLatin1String(id))},
                    {"source_lot_code", QStringLiteral("AGG-") + QLatin1String(id)},
                    {"location_code", "BAY-2"},
                    {"produced_grade", grade},
                    {"product_form", "green_coffee_beans"},
                    {"available_weight_kg", kg},
                    {"custody_owner_organization_id", "ORG-1"},
                    {"custody_origin_facility_name", "Gatundu Hub"}};
    // A null count leaves the key out instead of sending null. L2 is made this way, and its
    // dispatch line later has to carry a null bag count.
    if (!bags.isNull())
        row.insert("available_bag_count", bags);
    // The return facility decides the lot's custody group. Passing nullptr leaves out both the id
    // and the name, giving a lot that declares no return warehouse.
    if (returnTo) {
        row.insert("return_custody_facility_id", returnTo);
        row.insert("return_custody_facility_name", QStringLiteral("Warehouse ") + QLatin1String(returnTo));
    }
    return row;
}

// One row of the destination list. The type and the declared flag are what the tests vary: they
// tell marketing warehouses from exporters, and the declared return warehouse from the others.
QJsonObject gradeScreenDestination(const char *id, const char *name, const char *type, bool declared)
{
    return {{"facility_id", id}, {"facility_name", name}, {"facility_type", type}, {"is_declared_return_custody", declared}};
}

// The backend handlers capture this and read the members when a request arrives, not when they are
// registered. A test can therefore assign stock, destinations, shipments or replies between two
// actions, and the next request gets the new data.
class GradeDispatchScreenTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // A dry mill is the default because it needs no warehouse list before its stock. Tests of
        // the hub flow overwrite the type before they open the screen.
        state->activePrimaryFacilityType = QStringLiteral("dry_mill");
        state->activePrimaryFacilityId = QStringLiteral("FAC-MILL-1");
        // L1 and L2 return to MW-1 and L3 to MW-2, so the stock holds two custody groups. The
        // weights add up to 500 + 300 + 2000 = 2800 kg, which the stock pill shows as 2.80 MT.
        stock = QJsonArray{gradeScreenLot("L1", "AA", 500, 10, "MW-1"), gradeScreenLot("L2", "PB", 300, QJsonValue(), "MW-1"),
                           gradeScreenLot("L3", "AB", 2000, 40, "MW-2")};
        // The body is built on arrival and only its delivery is delayed. A slow answer therefore
        // still carries the stock as it was when it was asked for, which the test of overtaken
        // loads depends on.
        m_backend.onRpc(QStringLiteral("list_dispatchable_processed_inventory_lots"), [this](const QJsonObject &) {
            FakeReply reply = FakeReply::json(200, stock);
            // Each request uses up one delay from the front of the list; once the list is empty,
            // answers come without a delay.
            reply.delayMs = stockDelays.isEmpty() ? 0 : stockDelays.takeFirst();
            return reply;
        });
        // One declared marketing warehouse, one other marketing warehouse and one exporter: enough
        // to tell the default choice, the choice that needs an override reason and the exporter
        // choice apart.
        destinations = QJsonArray{gradeScreenDestination("MW-1", "Nyeri Marketing Warehouse", "marketing_warehouse", true),
                                  gradeScreenDestination("MW-2", "Thika Marketing Warehouse", "marketing_warehouse", false),
                                  gradeScreenDestination("EXP-1", "Mombasa Export Warehouse", "export_warehouse", false)};
        // The parameters are ignored and the full list is returned each time. Where a test sees
        // only EXP-1 offered, the screen itself has narrowed the list.
        m_backend.onRpc(QStringLiteral("list_processed_grade_dispatch_destinations"),
                        [this](const QJsonObject &) { return FakeReply::json(200, destinations); });
        // Answers with the shipments of the destination asked for. The "destination" key of each
        // row is what this handler filters on, so a row without it would match no facility id.
        m_backend.onRpc(QStringLiteral("list_open_grade_dispatch_shipments"), [this](const QJsonObject &params) {
            QJsonArray rows;
            for (const QJsonValue &row : shipments)
                if (row.toObject().value("destination") == params.value("p_destination_facility_id"))
                    rows.append(row);
            FakeReply reply = FakeReply::json(200, rows);
            // Delays are used up in request order, so {400, 0} makes the first destination's
            // answer arrive after the second's.
            reply.delayMs = shipmentDelays.isEmpty() ? 0 : shipmentDelays.takeFirst();
            return reply;
        });
        // Hands out the prepared results in order and falls back to a bare dispatch id when none
        // is left. Nothing in the request is checked here; the tests inspect the recorded calls
        // instead.
        m_backend.onRpc(QStringLiteral("create_processed_grade_dispatch"), [this](const QJsonObject &) {
            return FakeReply::json(200, replies.isEmpty() ? QJsonObject{{"dispatch_id", "D-X"}} : replies.takeFirst());
        });
    }
    void TearDown() override
    {
        // The screen was built on *state, so it is destroyed before the base class tears its part
        // down.
        window.reset();
        DispatchFixture::TearDown();
    }

    // Opens the screen alone in a fresh window and waits for its first load. Assigning the new
    // window destroys an earlier one together with its screen, so widget pointers taken before the
    // call must not be used afterwards.
    GradeDispatchScreen *open(int width, GradeDispatchScreen::Options options = {}, int height = 900)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        // Without margins the screen is exactly as wide as the window, so the width passed in is
        // the width that the layout works with.
        column->setContentsMargins(0, 0, 0, 0);
        screen = new GradeDispatchScreen(*state, options, window.get());
        column->addWidget(screen);
        window->show();
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. After a timeout the screen is still returned and the test goes on with a
        // recorded failure.
        EXPECT_TRUE(waitLoaded());
        return screen;
    }
    // Gives the event loop a turn before each look at isLoading(), for up to five seconds. Call it
    // after reload() as well, since the answer arrives later than the call returns.
    bool waitLoaded()
    {
        return QTest::qWaitFor([this] {
            settle();
            return !screen->isLoading();
        }, 5000);
    }
    // Taps the card of `lotId` as a user would.
    void tapCard(const QString &lotId)
    {
        QListView *view = screen->stockView();
        // The row is taken from the filtered model, so a lot hidden by the search gives -1. The
        // assertion then leaves only this helper; the calling test continues.
        const int row = static_cast<int>(screen->shownStock()->shownLotIds().indexOf(lotId));
        ASSERT_GE(row, 0) << lotId.toStdString();
        const QModelIndex index = screen->shownStock()->index(row, 0);
        // visualRect() is relative to the viewport, so the card is scrolled into view first;
        // otherwise the click could land outside the visible area.
        view->scrollTo(index);
        settle();
        // The cards are painted by a delegate and are not widgets of their own, so the delegate is
        // asked which part of the card reacts to a tap, and the click goes to the viewport.
        const QRect tap = ReleasedGradeOutputCardDelegate::tapArea(view->visualRect(index), index, view->font());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tap.center());
        settle(20);
    }
    // Fills the four transport fields with valid defaults. The text is set directly and not typed,
    // so focus and scrolling play no part.
    void typeTransport(const char *truck = "KDA 482B", const char *driver = "Oren Kasuvi", const char *phone = "0712345678",
                       const char *seal = "SL-994821")
    {
        child<QLineEdit>("gradeTruck")->setText(QString::fromUtf8(truck));
        child<QLineEdit>("gradeDriverName")->setText(QString::fromUtf8(driver));
        child<QLineEdit>("gradeDriverPhone")->setText(QString::fromUtf8(phone));
        child<QLineEdit>("gradeSeal")->setText(QString::fromUtf8(seal));
    }
    // Searches from the window and not from the screen, because the sheet is shown in a modal.
    // Callers assert the result before they use it.
    WaybillSuccessSheet *waitSheet() { return Ui::waitFor<WaybillSuccessSheet>(window.get(), QStringLiteral("waybillSuccessSheet")); }
    // Counts the requests sent, including those the backend refuses. Zero therefore means that the
    // screen's own checks stopped the dispatch.
    int creates() const { return static_cast<int>(rpcCalls(QStringLiteral("create_processed_grade_dispatch")).size()); }
    // A widget of the screen by name, shown or not.
    template <typename T>
    T *child(const char *name) const
    {
        // The newest one: rebuilt parts linger until their deferred deletion.
        const QList<T *> all = screen->findChildren<T *>(QLatin1String(name));
        // A missing name is recorded as a failure and gives nullptr, which label() turns into an
        // empty string.
        EXPECT_FALSE(all.isEmpty()) << name;
        return all.isEmpty() ? nullptr : all.last();
    }
    QString label(const char *name) const
    {
        QLabel *found = child<QLabel>(name);
        return found ? found->text() : QString();
    }
    // Picks a combo entry by the id stored as its item data, which does not depend on the shown
    // text or on the order of entries.
    void chooseIn(const char *combo, const QString &id)
    {
        auto *box = child<QComboBox>(combo);
        ASSERT_TRUE(box);
        const int index = box->findData(id);
        ASSERT_GE(index, 0) << id.toStdString();
        box->setCurrentIndex(index);
        // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the
        // signal is sent by hand to make this count as a user's pick.
        Q_EMIT box->activated(index);
        settle();
    }

    // The rows given to the next stock request, whoever sends it; the hub's counter refresh reads
    // the same list.
    QJsonArray stock;
    // Milliseconds, one entry per stock request, taken from the front.
    QList<int> stockDelays;
    QJsonArray destinations;
    // Open shipments of all destinations together; the handler picks out those of the destination
    // asked for.
    QJsonArray shipments;
    QList<int> shipmentDelays;
    // Results of the coming dispatch requests, first in, first out. A request refused through
    // failNext() is answered there.
    QList<QJsonObject> replies;
    // The processing-hub counter refreshes asked for so far: each one first reads the
    // facility's processor applications (the reads sent by now have arrived once the first
    // has and the loop has run on a little).
    int counterRefreshes()
    {
        const auto sent = [this] { return int(rpcCalls(QStringLiteral("list_current_facility_processor_applications")).size()); };
        (void)QTest::qWaitFor([&] {
            settle();
            return sent() > 0;
        }, 1000);
        // Leaves time for a second refresh to show up, so that a result of 1 means one refresh and
        // not merely the first of several.
        QTest::qWait(50);
        return sent();
    }
    // Owns the screen through the widget tree. Resetting it destroys the screen and the sheets
    // opened on it.
    std::unique_ptr<QWidget> window;
    // Not owned here. It is valid only as long as the window, and has to be set again after
    // window.reset().
    GradeDispatchScreen *screen = nullptr;
};

} // namespace

// Follows one truck from a tapped card to the finished waybill and back to an empty first step,
// checking on the way what is sent, what is left out of the request and what the PDF, QR code and
// clipboard carry.
TEST_F(GradeDispatchScreenTest, OneTruckToTheDeclaredWarehouseThenTheScreenResets)
{
    replies = {QJsonObject{{"dispatch_id", "D-1"}, {"waybill_number", "WB-2025-0001"}, {"qr_token", "tok-1"}}};
    open(1000);
    EXPECT_EQ(screen->stockModel()->rows().size(), 3);
    // One load causes one counter refresh; a higher count would mean that the screen loaded or
    // notified twice when opened.
    EXPECT_EQ(counterRefreshes(), 1);
    // Two custody groups in the stock: the first destination flagged as declared.
    EXPECT_EQ(screen->destination(), QStringLiteral("MW-1"));
    EXPECT_EQ(label("gradeStockPill"), QStringLiteral("3 Lots (2.80 MT stock)"));
    tapCard(QStringLiteral("L1"));
    ASSERT_EQ(screen->stockModel()->selection(), QStringList{"L1"});
    EXPECT_EQ(label("gradeBarCount"), QStringLiteral("1 lot selected"));
    // The bar counts "1 lot"; the step always says "lots".
    EXPECT_EQ(child<StepBadge>("gradeStepOne")->subtitle(), QStringLiteral("1 lots"));
    // The selection's custody group re-queries the destinations with its declared warehouse.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle();
        return rpcCalls(QStringLiteral("list_processed_grade_dispatch_destinations")).size() == 2;
    }, 3000));
    // The first request came with the load and the second with the selection. Only the last one is
    // checked for the declared warehouse.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_processed_grade_dispatch_destinations")).last().value("p_declared_return_custody_facility_id"),
              QJsonValue("MW-1"));
    // The card's quantity panel holds the available amounts; type a short weight.
    QLineEdit *weight = Ui::waitFor<QLineEdit>(screen->stockView()->viewport(), QStringLiteral("gradeWeightField"));
    ASSERT_TRUE(weight);
    // The field starts with the whole available weight, written without decimals.
    EXPECT_EQ(weight->text(), QStringLiteral("500"));
    // Selecting everything first makes the typed keys replace the 500 instead of being added to
    // it.
    weight->selectAll();
    QTest::keyClicks(weight, QStringLiteral("499.5"));
    settle();
    // The weight comes from the field and the 10 bags from the lot's available count, which was
    // left as it was.
    EXPECT_EQ(label("gradeBarTotals"), QStringLiteral("499.5 kg • 10 bags"));
    // English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // Typing the same weight again makes the screen rebuild its totals while the other language is
    // set; without it the check would read a text built earlier.
    weight->selectAll();
    QTest::keyClicks(weight, QStringLiteral("499.5"));
    settle();
    const QString totalsInSwahiliSession = label("gradeBarTotals");
    const QString pillInSwahiliSession = label("gradeStockPill");
    // The language is kept in a shared AppState instance, so it is set back before the saved texts
    // are compared and does not leak into later steps.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(totalsInSwahiliSession, QStringLiteral("499.5 kg • 10 bags"));
    EXPECT_EQ(pillInSwahiliSession, QStringLiteral("3 Lots (2.80 MT stock)"));
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_lots_1000"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    ASSERT_EQ(screen->step(), 1);
    // The truck goes to the warehouse that L1 declares, so the default note shows and no reason is
    // asked for.
    EXPECT_FALSE(screen->needsCustodyOverride());
    EXPECT_TRUE(child<QLabel>("gradeDefaultNote")->isVisible());
    EXPECT_FALSE(child<QPlainTextEdit>("gradeOverrideReason")->isVisible());
    typeTransport();
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_transport_1000"));
    // The result counts in English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    WaybillSuccessSheet *sheet = waitSheet();
    // Restored before the assertion below, which would otherwise leave the test with the other
    // language still set if no sheet came up.
    AppState::instance().language = QStringLiteral("English");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("sheetCargoTotals"))->text(), QStringLiteral("499.5 kg • 10 bags"));
    const QJsonObject sent = rpcCalls(QStringLiteral("create_processed_grade_dispatch")).first();
    EXPECT_EQ(sent.value("p_destination_facility_id"), QJsonValue("MW-1"));
    EXPECT_FALSE(sent.contains("p_dispatching_facility_id")); // a dry mill sends none
    // Optional parameters are left out altogether, not sent as null or false, so the checks look
    // for the key and not for a value.
    EXPECT_FALSE(sent.contains("p_shipment_id"));
    EXPECT_FALSE(sent.contains("p_create_shipment"));
    EXPECT_FALSE(sent.contains("p_custody_override_reason"));
    const QJsonObject line = sent.value("p_lines").toArray().first().toObject();
    EXPECT_DOUBLE_EQ(line.value("loaded_weight_kg").toDouble(), 499.5);
    EXPECT_EQ(line.value("loaded_bag_count").toInt(), 10);

    // From 800 px the result is a dialog; its QR and PDF carry one text.
    auto *modal = ResponsiveModal::of(sheet);
    // The modal around the sheet decides between dialog and bottom sheet; the sheet's content is
    // the same class in both.
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::dialog);
    // With a token the QR text is the prefix "KV1:D:" followed by the token.
    EXPECT_EQ(sheet->qrView()->text(), QStringLiteral("KV1:D:tok-1"));
    // A truck without a shipment has no next truck to offer and no manifest line to show.
    EXPECT_FALSE(sheet->anotherTruckButton());
    EXPECT_TRUE(Ui::find<QLabel>(sheet, QStringLiteral("sheetManifest")) == nullptr);
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_result_1000"));
    EXPECT_TRUE(VisualChecks::clippedTexts(sheet).isEmpty()) << VisualChecks::clippedTexts(sheet).join('\n').toStdString();
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The sink is shared and may already hold documents, so the check is for one more than before
    // and not for a fixed number.
    const qsizetype before = sink.shared().size();
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetPdf")));
    // The PDF is produced after the click returns, hence the wait before its name and text are
    // read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.shared().size() == before + 1; }, 10000));
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Waybill_WB-2025-0001.pdf"));
    const QString pdf = dispatchPdfText(sink.shared().last().bytes, tempPath(QStringLiteral("grade.pdf")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("WB-2025-0001")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Nyeri Marketing Warehouse")));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetCopy")));
    EXPECT_EQ(RecordingClipboard::installed().text(), QStringLiteral("WB-2025-0001"));

    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetDone")));
    settle(20);
    // Done starts a new load of the stock; the emptied form is read once that load has ended.
    EXPECT_TRUE(waitLoaded());
    EXPECT_EQ(screen->step(), 0);
    EXPECT_TRUE(screen->stockModel()->selection().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("gradeTruck")->text().isEmpty());
    EXPECT_FALSE(screen->isSubmitting());
}

// The truck leaves from the mill that dispatches it: the waybill's origin is the mill's
// name when it can be read, the generic "Processing Hub" when it cannot, and never the hub
// that owns the coffee (the cards' "Owner hub"). The weight is the one loaded.
TEST_F(GradeDispatchScreenTest, TheWaybillLeavesFromTheDispatchingMillWithTheWeightLoaded)
{
    // Both passes use the same backend. In the second the row for the mill is still in the table,
    // so it is the null facility id that makes the name unknown.
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "mill named" : "mill name unknown");
        if (named) {
            // The name is found in two steps: this call gives the id of the mill, and the table
            // row below gives the name for that id.
            m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                            [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(QStringLiteral("FAC-MILL-1"))); });
            m_backend.table(QStringLiteral("trace_facilities"))
                .insert(QJsonObject{{"facility_id", "FAC-MILL-1"}, {"facility_name", "Karatina Dry Mill"}});
        } else {
            m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                            [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        }
        // The two passes also cover both forms of the result, a dialog at 1000 px and a bottom
        // sheet at 700 px.
        open(named ? 1000 : 700, {}, 1000);
        // Selecting through the model skips the tap but leaves the same default quantities, here
        // the full 500 kg and 10 bags of L1.
        screen->stockModel()->setSelected(QStringLiteral("L1"), true);
        settle();
        ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
        typeTransport();
        ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
        WaybillSuccessSheet *sheet = waitSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->facts().originFacilityName,
                  named ? QStringLiteral("Karatina Dry Mill") : QStringLiteral("Processing Hub"));
        // Gatundu Hub stands in each stock row as the custody origin, so this fails if the waybill
        // takes its origin from the coffee and not from the truck's mill.
        EXPECT_NE(sheet->facts().originFacilityName, QStringLiteral("Gatundu Hub"));
        EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("sheetCargoTotals"))->text(), QStringLiteral("500.0 kg • 10 bags"));
        // Requests add up over both passes, so the last one belongs to the current pass.
        EXPECT_DOUBLE_EQ(rpcCalls(QStringLiteral("create_processed_grade_dispatch"))
                             .last()
                             .value("p_lines")
                             .toArray()
                             .first()
                             .toObject()
                             .value("loaded_weight_kg")
                             .toDouble(),
                         500);
        saveSnapshot(window.get(), QStringLiteral("grade_dispatch_result_origin_%1").arg(named ? 1000 : 700));
        // Removes this pass's screen and sheet, so the next pass cannot find the old sheet when it
        // waits for a new one.
        window.reset();
        settle();
    }
}

// The cards stood 6 px further in than the controls above them on the left and 14 px on the
// right: their outer edges keep the controls' gutter on both sides, with the scroll bar shown
// (700) or not (1000, 1400), one column or several.
TEST_F(GradeDispatchScreenTest, TheCardsKeepTheGutterOfTheControlsOnBothSides)
{
    for (const int width : {700, 1000, 1400}) {
        SCOPED_TRACE(width);
        open(width);
        // One card is selected so that the measured list also contains a card in its selected
        // state.
        screen->stockModel()->setSelected(QStringLiteral("L1"), true);
        settle();
        QListView *list = screen->stockView();
        // The search field marks the left edge of the controls and the Select All button the right
        // one. Both are mapped into the screen's coordinates, because the list measures in its own
        // viewport.
        const QRect search(child<QLineEdit>("gradeSearch")->mapTo(screen, QPoint(0, 0)), child<QLineEdit>("gradeSearch")->size());
        QWidget *selectAll = child<QPushButton>("gradeSelectAll");
        const QRect last(selectAll->mapTo(screen, QPoint(0, 0)), selectAll->size());
        // Starting from the extreme values lets the first card replace both. After the loop they
        // hold the outermost edges over all columns.
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QRect item = list->visualRect(list->model()->index(r, 0));
            // An item's rectangle includes the margin around the card, so the margin is taken off
            // both sides to get the card's own edge.
            const QRect card = item.adjusted(ReleasedGradeOutputCardDelegate::kCardMargin, 0,
                                             -ReleasedGradeOutputCardDelegate::kCardMargin, 0);
            left = std::min(left, list->viewport()->mapTo(screen, card.topLeft()).x());
            right = std::max(right, list->viewport()->mapTo(screen, card.topRight()).x());
        }
        EXPECT_EQ(left, search.left());
        // The left edge must match exactly. The right one may differ by up to 2 px, since a width
        // that does not divide evenly among the columns leaves a small remainder.
        EXPECT_NEAR(right, last.right(), 2) << "columns share the width to the pixel";
        saveSnapshot(window.get(), QStringLiteral("grade_dispatch_gutter_%1").arg(width));
    }
}

// Starts a shipment with one truck and sends a second one under the same manifest. It shows which
// values move on to the next truck and which are cleared, and what the sheet shows when the
// backend returns neither a waybill number nor a token.
TEST_F(GradeDispatchScreenTest, NewMasterManifestThenTheNextTruckOfTheSameShipment)
{
    // The second result leaves out the waybill number and the QR token on purpose, for the
    // fallbacks checked at the end.
    replies = {QJsonObject{{"dispatch_id", "D-1"}, {"waybill_number", "WB-1"}, {"qr_token", "tok-1"}, {"shipment_id", "S-1"},
                           {"master_manifest_number", "MST-1"}, {"sub_manifest_sequence", 1}},
               QJsonObject{{"dispatch_id", "D-2"}, {"shipment_id", "S-1"}, {"master_manifest_number", "MST-1"},
                           {"sub_manifest_sequence", 2}}};
    // S-1 is listed from the start, so it is there when the screen asks for open shipments after
    // the first truck.
    shipments = QJsonArray{QJsonObject{{"shipment_id", "S-1"}, {"destination", "MW-1"}, {"master_manifest_number", "MST-1"},
                                       {"trucks_issued", 1}, {"weight_dispatched_kg", 500}}};
    open(700);
    screen->stockModel()->setSelected(QStringLiteral("L1"), true);
    settle();
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_lots_700"));
    EXPECT_TRUE(VisualChecks::clippedTexts(screen).isEmpty()) << VisualChecks::clippedTexts(screen).join('\n').toStdString();
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    ASSERT_EQ(screen->step(), 1);
    // Ticking this without picking an open shipment asks for a new one, which is why the request
    // carries p_create_shipment and no shipment id.
    child<QCheckBox>("gradeMultiTruck")->click();
    settle(20);
    typeTransport();
    EXPECT_EQ(VisualChecks::oversizedButtons(window.get()), QStringList());
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_transport_700"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    WaybillSuccessSheet *sheet = waitSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rpcCalls(QStringLiteral("create_processed_grade_dispatch")).first().value("p_create_shipment"), QJsonValue(true));
    // Below 800 px the result is a bottom sheet.
    auto *modal = ResponsiveModal::of(sheet);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::sheet);
    // The truck number is the sub_manifest_sequence of the result.
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("sheetManifest"))->text(), QStringLiteral("Master manifest MST-1 · Truck 1"));
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_result_700"));
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("sheetAnotherTruck")));
    settle(20);
    EXPECT_TRUE(waitLoaded());
    // The shipments come from a request of their own, so the end of the stock load does not mean
    // they have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return !screen->openShipments().isEmpty();
    }, 3000));
    // The next truck: transport step, same destination and shipment, no lots and no driver yet.
    EXPECT_EQ(screen->step(), 1);
    EXPECT_EQ(screen->destination(), QStringLiteral("MW-1"));
    EXPECT_EQ(screen->chosenShipment(), QStringLiteral("S-1"));
    EXPECT_TRUE(child<QPushButton>("gradeAddTruck")->isChecked());
    EXPECT_TRUE(screen->stockModel()->selection().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("gradeTruck")->text().isEmpty());
    // Values different from the first truck's, so that the second request cannot pass the checks
    // with leftovers of the first.
    typeTransport("KDB 900C", "Ann Wanjiru", "0722000111", "SL-2");
    // An empty line list is refused before any call.
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Select at least one released grade stock lot."));
    // Still the one request of the first truck.
    EXPECT_EQ(creates(), 1);
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeBackToLots")));
    // L2 belongs to the same custody group as L1, so the destination carried over from the first
    // truck still fits without an override.
    screen->stockModel()->setSelected(QStringLiteral("L2"), true);
    settle();
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    sheet = waitSheet();
    ASSERT_TRUE(sheet);
    // The transport data was typed before the way back to the lots. Finding KDB 900C in the
    // request shows that changing steps keeps it.
    const QJsonObject second = rpcCalls(QStringLiteral("create_processed_grade_dispatch")).last();
    // Joining a shipment and creating one exclude each other: the request carries the id and not
    // the create flag.
    EXPECT_EQ(second.value("p_shipment_id"), QJsonValue("S-1"));
    EXPECT_FALSE(second.contains("p_create_shipment"));
    EXPECT_EQ(second.value("p_truck_number"), QJsonValue("KDB 900C"));
    const QJsonObject line = second.value("p_lines").toArray().first().toObject();
    EXPECT_EQ(line.value("processed_inventory_lot_id"), QJsonValue("L2"));
    // For a missing key value() returns Undefined, for which isNull() is false. The check
    // therefore requires the key to be sent with an explicit null.
    EXPECT_TRUE(line.value("loaded_bag_count").isNull()); // a lot in bulk
    // Without a waybill number the dispatch id stands in, and without a token the QR is that number.
    EXPECT_EQ(sheet->facts().waybillNumber, QStringLiteral("D-2"));
    EXPECT_EQ(sheet->qrView()->text(), QStringLiteral("D-2"));
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("sheetManifest"))->text(), QStringLiteral("Master manifest MST-1 · Truck 2"));
}

// Covers the shipment list as the destination changes: it is emptied at once, filled for the new
// destination, and protected from an answer that arrives too late. The way back to the declared
// warehouse then ends in a truck added to S-7.
TEST_F(GradeDispatchScreenTest, AddTruckPicksAnOpenShipmentAndADestinationChangeEmptiesThem)
{
    // One shipment for each of two destinations and none for MW-2, so the list in the screen tells
    // which destination's answer was applied.
    shipments = QJsonArray{QJsonObject{{"shipment_id", "S-7"}, {"destination", "MW-1"}, {"master_manifest_number", "MST-7"},
                                       {"trucks_issued", 2}, {"weight_dispatched_kg", 1200}},
                           QJsonObject{{"shipment_id", "S-9"}, {"destination", "EXP-1"}}};
    replies = {QJsonObject{{"dispatch_id", "D-3"}, {"waybill_number", "WB-3"}, {"shipment_id", "S-7"}}};
    open(1400);
    screen->stockModel()->setSelected(QStringLiteral("L1"), true);
    settle();
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    child<QCheckBox>("gradeMultiTruck")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->openShipments().size() == 1;
    }, 3000));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeAddTruck")));
    // With one open shipment, "Add truck" selects it without a further choice.
    EXPECT_EQ(screen->chosenShipment(), QStringLiteral("S-7"));
    EXPECT_EQ(child<QComboBox>("gradeShipment")->currentText(),
              QStringLiteral("MST-7 · 2 truck(s) · 1200 kg"));

    // Another destination: its own shipments, and a slow answer for the first destination
    // that arrives afterwards changes nothing.
    shipmentDelays = {400, 0};
    chooseIn("gradeDestination", QStringLiteral("MW-2"));
    // Read before the delayed answer can arrive: the old shipments go when the destination
    // changes, not when new ones come in.
    EXPECT_TRUE(screen->openShipments().isEmpty());
    EXPECT_FALSE(screen->chosenShipment());
    // L1 declares MW-1, so another marketing warehouse needs a reason, while the exporter chosen
    // next does not.
    EXPECT_TRUE(screen->needsCustodyOverride());
    EXPECT_TRUE(child<QPlainTextEdit>("gradeOverrideReason")->isVisible());
    chooseIn("gradeDestination", QStringLiteral("EXP-1"));
    EXPECT_FALSE(screen->needsCustodyOverride());
    EXPECT_TRUE(child<QLabel>("gradeExporterNote")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->openShipments().size() == 1;
    }, 3000));
    QTest::qWait(500); // the earlier destination's late answer would have arrived by now
    settle();
    ASSERT_EQ(screen->openShipments().size(), 1);
    EXPECT_EQ(screen->openShipments().first().value("shipment_id").toString(), QStringLiteral("S-9"));
    // After a change of destination the new shipment is offered but not chosen, so a truck does
    // not join it by accident.
    EXPECT_EQ(screen->chosenShipment(), std::nullopt);
    EXPECT_EQ(child<QComboBox>("gradeShipment")->currentIndex(), -1);

    // Back to the declared warehouse: the override field goes, and "Add truck" sends the open shipment.
    chooseIn("gradeDestination", QStringLiteral("MW-1"));
    EXPECT_TRUE(screen->autoDestination());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        // Either state shows that the shipments of MW-1 are back, since the list was emptied by
        // the change of destination.
        return screen->chosenShipment() == QStringLiteral("S-7") || !screen->openShipments().isEmpty();
    }, 3000));
    chooseIn("gradeShipment", QStringLiteral("S-7"));
    typeTransport();
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_transport_1400"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    ASSERT_TRUE(waitSheet());
    const QJsonObject sent = rpcCalls(QStringLiteral("create_processed_grade_dispatch")).first();
    EXPECT_EQ(sent.value("p_shipment_id"), QJsonValue("S-7"));
    EXPECT_FALSE(sent.contains("p_create_shipment"));
}

// Walks through the refusals in the order a user meets them: no lot, mixed custody groups, too
// much weight, too short a reason, and two kinds of backend error. After each, the selection and
// the typed values must still be there for the next attempt.
TEST_F(GradeDispatchScreenTest, StepCheckAndOverrideRefusalsKeepWhatWasTyped)
{
    open(1400);
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_lots_1400"));
    ASSERT_FALSE(child<QPushButton>("gradeContinue")->isEnabled());
    // The button is disabled without a selection, so the check behind it is reached by calling the
    // method directly.
    screen->validateAndProceedToStep2();
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Select at least one released grade stock lot."));
    // Two custody groups cannot go on one truck.
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeSelectAll")));
    EXPECT_EQ(screen->stockModel()->selection().size(), 3);
    EXPECT_EQ(child<QPushButton>("gradeSelectAll")->text(), QStringLiteral("Deselect All"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    EXPECT_TRUE(shownNotice(window.get()).startsWith(QStringLiteral("Selected grade lines have different return marketing")));
    EXPECT_EQ(screen->step(), 0);
    // With everything selected the same button clears the selection, which leaves a clean start
    // for the search below.
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeSelectAll")));
    // The search narrows Select All to what it shows.
    ASSERT_TRUE(Ui::type(screen, QStringLiteral("gradeSearch"), QStringLiteral("-l3")));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeSelectAll")));
    EXPECT_EQ(screen->stockModel()->selection(), QStringList{"L3"});
    // A search that hides L3 does not deselect it: the steps below go on with L3 without selecting
    // it again.
    child<QLineEdit>("gradeSearch")->setText(QStringLiteral("nothing"));
    settle();
    EXPECT_EQ(label("gradeEmptyText"), QStringLiteral("No released lots match \"nothing\"."));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeClearSearch")));
    settle();
    // A weight above what is available is refused by name.
    screen->stockModel()->setTyped(QStringLiteral("L3"), QStringLiteral("2000.5"), QStringLiteral("40"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Enter a valid dispatch weight (1 - 2000.0 kg) for GR-AB-L3."));
    // Less than the available weight and bags is allowed; part of a lot can be dispatched.
    screen->stockModel()->setTyped(QStringLiteral("L3"), QStringLiteral("1500"), QStringLiteral("30"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    ASSERT_EQ(screen->step(), 1);
    // L3 returns to MW-2: choosing another marketing warehouse asks for a reason.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->destination() == QStringLiteral("MW-2");
    }, 3000));
    chooseIn("gradeDestination", QStringLiteral("MW-1"));
    ASSERT_TRUE(screen->needsCustodyOverride());
    typeTransport();
    // The text has 11 characters with its outer spaces and 9 without. It is refused, while the 21
    // characters of the later reason are accepted.
    child<QPlainTextEdit>("gradeOverrideReason")->setPlainText(QStringLiteral(" too short "));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    EXPECT_TRUE(shownNotice(window.get()).startsWith(QStringLiteral("Destination differs from the declared return")));
    EXPECT_EQ(creates(), 0);
    // The backend refuses: its text without "Bad state: ", everything kept.
    m_backend.failNext(FakeReply::json(400, QJsonObject{{"message", "Bad state: Seal already used"}, {"code", "P0001"}}),
                       QStringLiteral("/rest/v1/rpc/create_processed_grade_dispatch"));
    child<QPlainTextEdit>("gradeOverrideReason")->setPlainText(QStringLiteral("Owner asked for Nyeri"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return !screen->isSubmitting();
    }, 3000));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Seal already used"));
    // The database's own refusal is never shown in its words.
    m_backend.failNext(FakeReply::json(409, QJsonObject{{"message", "duplicate key value violates unique constraint \"dispatch_seal_key\""},
                                                        {"code", "23505"}}),
                       QStringLiteral("/rest/v1/rpc/create_processed_grade_dispatch"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        // The end of the submit alone is not enough: the earlier notice could still be showing, so
        // the wait also requires a different text.
        return !screen->isSubmitting() && shownNotice(window.get()) != QStringLiteral("Seal already used");
    }, 3000));
    EXPECT_FALSE(shownNotice(window.get()).isEmpty());
    EXPECT_FALSE(shownNotice(window.get()).contains(QLatin1String("violates")));
    // Refused requests are recorded too, so the first one is the attempt that failed with the seal
    // message.
    EXPECT_EQ(rpcCalls(QStringLiteral("create_processed_grade_dispatch")).first().value("p_custody_override_reason"),
              QJsonValue("Owner asked for Nyeri"));
    EXPECT_EQ(screen->step(), 1);
    EXPECT_EQ(screen->stockModel()->selection(), QStringList{"L3"});
    EXPECT_EQ(child<QLineEdit>("gradeTruck")->text(), QStringLiteral("KDA 482B"));
    // System back returns to the lots first.
    QTest::keyClick(screen, Qt::Key_Escape);
    EXPECT_EQ(screen->step(), 0);
}

// Opens the screen as a page of a navigator, the way a marketing warehouse sends coffee to an
// exporter, and checks that finishing a truck closes the page with true even if the result is
// dismissed without Done.
TEST_F(GradeDispatchScreenTest, TheExportVariantClosesWithTrueAfterItsTruck)
{
    replies = {QJsonObject{{"dispatch_id", "D-5"}, {"waybill_number", "WB-5"}, {"qr_token", "tok-5"}}};
    // Built by hand and not through open(), because closing with a result needs a navigator around
    // the screen.
    window = std::make_unique<QWidget>();
    window->resize(1000, 900);
    auto *column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(window.get());
    column->addWidget(navigator);
    // A plain page underneath, so that the route stack shows where the user lands once the
    // dispatch page has closed.
    navigator->pushPage(QStringLiteral("green-stock"), [](QWidget *parent) { return new QWidget(parent); });
    // Empty until the page closes, which keeps "not closed yet" apart from a page closed with any
    // result.
    std::optional<QVariant> closedWith;
    GradeDispatchScreen::Options options;
    options.exportVariant = true;
    options.dispatchingFacilityId = QStringLiteral("MW-1");
    options.dispatchingFacilityName = QStringLiteral("Nyeri Marketing Warehouse");
    options.initialLotIds = {QStringLiteral("L1")};
    // The builder also stores the new screen in the fixture, since waitLoaded() and the other
    // helpers work on that pointer.
    navigator->pushPage(
        QStringLiteral("export-grade-dispatch"),
        [this, options](QWidget *parent) { return screen = new GradeDispatchScreen(*state, options, parent); },
        [&closedWith](const QVariant &result) { closedWith = result; });
    window->show();
    ASSERT_TRUE(waitLoaded());
    // Only exporter warehouses, the first chosen; the given warehouse is the origin.
    ASSERT_EQ(screen->destinations().size(), 1);
    EXPECT_EQ(screen->destination(), QStringLiteral("EXP-1"));
    EXPECT_FALSE(screen->autoDestination());
    EXPECT_EQ(rpcCalls(QStringLiteral("list_dispatchable_processed_inventory_lots")).first().value("p_dispatching_facility_id"),
              QJsonValue("MW-1"));
    // The lot given in the options is selected once the stock has loaded, without a tap.
    EXPECT_EQ(screen->stockModel()->selection(), QStringList{"L1"});
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeContinue")));
    typeTransport();
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("gradeGenerate")));
    WaybillSuccessSheet *sheet = waitSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->facts().originFacilityName, QStringLiteral("Nyeri Marketing Warehouse"));
    // Unlike the dry mill, this variant names its dispatching facility in the request for stock
    // and in the dispatch.
    EXPECT_EQ(rpcCalls(QStringLiteral("create_processed_grade_dispatch")).first().value("p_dispatching_facility_id"),
              QJsonValue("MW-1"));
    // Closing the dialog by a tap outside still ends the run.
    auto *modal = ResponsiveModal::of(sheet);
    modal->pressBarrier();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return closedWith.has_value();
    }, 3000));
    EXPECT_EQ(*closedWith, QVariant(true));
    EXPECT_EQ(navigator->routeStack(), QStringList{"green-stock"});
}

// Lets a second load overtake the first and checks that the older answer is dropped. It then
// checks that a changed stock counter starts one load and an unchanged one none.
TEST_F(GradeDispatchScreenTest, OnlyTheNewestLoadAppliesAndTheCounterReloads)
{
    // Only the first stock request is slow, so the reload started after it is answered earlier.
    stockDelays = {400};
    GradeDispatchScreen::Options options;
    window = std::make_unique<QWidget>();
    window->resize(1000, 900);
    auto *column = new QVBoxLayout(window.get());
    // open() would wait for the load to end, but here the first load has to be still running when
    // the next one starts.
    screen = new GradeDispatchScreen(*state, options, window.get());
    column->addWidget(screen);
    window->show();
    // Lets the first request reach the backend, where it takes the 400 ms delay and the three
    // lots, before the stock is replaced.
    settle();
    // A newer reload starts while the first is still on its way, and finds one lot.
    const QJsonArray older = stock;
    stock = QJsonArray{gradeScreenLot("L9", "AA", 60, 1, "MW-1")};
    screen->reload();
    ASSERT_TRUE(waitLoaded());
    // Longer than the 400 ms delay. Had the late answer been applied, there would be three rows
    // here and not one.
    QTest::qWait(600); // the overtaken reload's answer would have arrived by now
    settle();
    ASSERT_EQ(screen->stockModel()->rows().size(), 1);
    EXPECT_EQ(screen->stockModel()->rows().first().value("processed_inventory_lot_id").toString(), QStringLiteral("L9"));
    // The dispatchable-grade-stock counter changes: a reload.
    // The screen's own loads are counted as they finish: the hub's counter refresh that
    // follows each load asks the backend for the same stock.
    stock = older;
    // Created after the earlier loads have finished, so it counts only those started by the
    // counter.
    QSignalSpy loads(screen, &GradeDispatchScreen::loadFinished);
    // A new value alone does nothing; the screen reacts when the listeners are notified.
    state->processingHubCounts.gradeStock = 4;
    state->notifyListeners();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settle();
        return screen->stockModel()->rows().size() == 3;
    }, 3000));
    EXPECT_EQ(loads.count(), 1);
    // The same value again does not.
    state->notifyListeners();
    settle();
    EXPECT_EQ(loads.count(), 1);
    // No stock while the counter says there is some: the hint and "Refresh stock".
    stock = QJsonArray();
    screen->reload();
    ASSERT_TRUE(waitLoaded());
    // The 4 comes from the counter set above and not from the stock, which is empty. This mismatch
    // is what brings up the hint.
    EXPECT_TRUE(label("gradeEmptyText").startsWith(QStringLiteral("The hub shows 4 lot(s) ready")));
    EXPECT_TRUE(child<QPushButton>("gradeEmptyRefresh"));
}

// Takes one hub screen through three outcomes of the warehouse list: an error, an empty list and
// two warehouses. Each reload has to replace what the previous one left on the screen.
TEST_F(GradeDispatchScreenTest, AFailingWarehouseListEndsTheLoadWithItsError)
{
    // A collection hub dispatches from one of its marketing warehouses, so that list is read
    // before any stock.
    state->activePrimaryFacilityType = QStringLiteral("collection_hub");
    state->dispatchNeighbours.listOrgMarketingWarehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> {
        throw StateError(QStringLiteral("Bad state: Marketing warehouses require a verified aggregator."));
        // Never reached, but the co_return makes the lambda a coroutine. The error then reaches
        // the screen through the task when it is awaited, as a failing service call would.
        co_return {};
    };
    open(1000);
    // The "Bad state: " prefix is removed from the shown text.
    EXPECT_EQ(screen->loadError(), QStringLiteral("Marketing warehouses require a verified aggregator."));
    EXPECT_EQ(label("gradeLoadError"), QStringLiteral("Marketing warehouses require a verified aggregator."));
    EXPECT_EQ(label("gradeEmptyText"), QStringLiteral("Could not load released grade stock."));
    // Without a warehouse there is nothing to ask stock for, so the load ends before that request.
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_dispatchable_processed_inventory_lots")).isEmpty());

    // An organisation without a marketing warehouse.
    state->dispatchNeighbours.listOrgMarketingWarehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> { co_return {}; };
    screen->reload();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(label("gradeLoadError"),
              QStringLiteral("Register a marketing warehouse under your organization to dispatch stored green coffee."));
    EXPECT_FALSE(child<QComboBox>("gradeWarehousePicker")->isVisible());

    // With warehouses: the first is picked and its stock is loaded.
    state->dispatchNeighbours.listOrgMarketingWarehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> {
        // The second warehouse has no name, so the list must also cope with a row that has only an
        // id.
        co_return QList<QVariantMap>{{{"facility_id", "MW-1"}, {"facility_name", "Nyeri Marketing Warehouse"}},
                                     {{"facility_id", "MW-2"}}};
    };
    screen->reload();
    ASSERT_TRUE(waitLoaded());
    // The message of the earlier loads is gone after one that succeeds.
    EXPECT_FALSE(screen->loadError());
    EXPECT_EQ(screen->selectedWarehouseId(), QStringLiteral("MW-1"));
    EXPECT_TRUE(child<QComboBox>("gradeWarehousePicker")->isVisible());
    EXPECT_EQ(screen->destination(), QStringLiteral("EXP-1")); // the marketing-warehouse flow sends to exporters
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_hub_1000"));
}

// The hub's variant (a warehouse picker over the cards) lays its cards in as many columns as
// the mill's at the same width, also when its cards first show after an empty state.
TEST_F(GradeDispatchScreenTest, EveryVariantLaysItsCardsInTheColumnsOfItsWidth)
{
    // Counts columns by the distinct left edges of the cards: cards below each other share one
    // edge and count once, so three cards in two columns give 2.
    const auto columnsShown = [this] {
        QSet<int> lefts;
        for (int r = 0; r < screen->shownStock()->rowCount(); ++r)
            lefts.insert(screen->stockView()->visualRect(screen->shownStock()->index(r, 0)).left());
        return int(lefts.size());
    };
    const auto warehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> {
        co_return QList<QVariantMap>{{{"facility_id", "MW-1"}, {"facility_name", "Nyeri Marketing Warehouse"}}};
    };
    struct Case {
        const char *name;
        const char *facilityType;
        bool emptyFirst; // the first load lists no warehouse, the reload one
    };
    // The last case loads an empty list first, so its cards appear only with the reload, after the
    // layout has already been done once without them.
    const Case cases[] = {{"mill", "dry_mill", false}, {"hub", "collection_hub", false}, {"hub_after_empty", "collection_hub", true}};
    for (const Case &c : cases) {
        // Pairs of window width and expected columns, the same for each variant.
        for (const auto &[width, columns] : {std::pair{1000, 2}, std::pair{1500, 3}, std::pair{700, 1}}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            // Set before open(), because the screen built there loads according to the facility
            // type.
            state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
            if (c.emptyFirst)
                state->dispatchNeighbours.listOrgMarketingWarehouses = [](QString) -> QCoro::Task<QList<QVariantMap>> { co_return {}; };
            else
                state->dispatchNeighbours.listOrgMarketingWarehouses = warehouses;
            open(width);
            if (c.emptyFirst) {
                // Swapped in while the screen stays open, so the cards appear in a list that was
                // empty before.
                state->dispatchNeighbours.listOrgMarketingWarehouses = warehouses;
                screen->reload();
                ASSERT_TRUE(waitLoaded());
            }
            // Three cards are needed for the check below: with fewer, three columns could not be
            // filled at 1500 px.
            ASSERT_EQ(screen->shownStock()->rowCount(), 3);
            EXPECT_EQ(child<QComboBox>("gradeWarehousePicker")->isVisible(), QLatin1String(c.facilityType) == QLatin1String("collection_hub"));
            EXPECT_EQ(columnsShown(), columns);
            if (width == 1000)
                saveSnapshot(window.get(), QStringLiteral("grade_dispatch_columns_%1_1000").arg(QLatin1String(c.name)));
            window.reset();
        }
    }
}

// Checks the selection animation by its state and by the colour actually painted, at the start,
// halfway and at the end, for one card and for all cards together.
TEST_F(GradeDispatchScreenTest, ACardsSelectionMovesItsStripAndBorderOver200Milliseconds)
{
    open(1000);
    auto *cards = qobject_cast<ReleasedGradeOutputCardDelegate *>(screen->stockView()->itemDelegate());
    ASSERT_NE(cards, nullptr);
    // Reads the strip's colour from a grab of the viewport. The row is looked up on each call, so
    // the result belongs to L1 wherever it stands.
    const auto stripColour = [&] {
        QListView *view = screen->stockView();
        const QModelIndex index = screen->shownStock()->index(
            static_cast<int>(screen->shownStock()->shownLotIds().indexOf(QStringLiteral("L1"))), 0);
        const QRect item = view->visualRect(index);
        const QImage shot = view->viewport()->grab().toImage();
        // The grabbed image is in device pixels while visualRect() is in logical ones. At a ratio
        // of 2, a point 8 px down is found in row 16 of the image.
        const qreal ratio = shot.devicePixelRatio();
        return shot.pixelColor(int(item.center().x() * ratio), int((item.top() + 6 + 2) * ratio));
    };
    const QColor grey(0xE2, 0xE8, 0xF0);
    const QColor teal(0x0D, 0x94, 0x88);
    EXPECT_EQ(stripColour(), grey);
    EXPECT_EQ(cards->selectionMotion(QStringLiteral("L1")), nullptr) << "nothing moves before a change";

    // The motion is looked at halfway: its time moves only when set below.
    const ManualAnimationClock animations;
    tapCard(QStringLiteral("L1"));
    QVariantAnimation *motion = cards->selectionMotion(QStringLiteral("L1"));
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->duration(), 200);
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    // 100 of 200 ms gives a progress of 0.5.
    motion->setCurrentTime(100);
    EXPECT_NEAR(cards->selectionProgress(QStringLiteral("L1"), true), 0.5, 0.01);
    const QColor half = stripColour();
    // Red runs from 226 in the grey to 13 in the teal, about 120 halfway. The two limits, 186 and
    // 53, leave room for rounding but exclude both end colours.
    EXPECT_LT(half.red(), grey.red() - 40);
    EXPECT_GT(half.red(), teal.red() + 40);
    motion->setCurrentTime(200);
    // Reaching the full duration stops the animation, and the progress then stays at exactly 1.
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(cards->selectionProgress(QStringLiteral("L1"), true), 1.0);
    EXPECT_EQ(stripColour(), teal);

    // Deselecting moves back; "Select All" moves every card that changes.
    screen->stockModel()->setSelected(QStringLiteral("L1"), false);
    // The same animation object is used again for the way back, so the pointer taken above is
    // still the one to look at.
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    EXPECT_EQ(motion->endValue().toReal(), 0.0);
    motion->setCurrentTime(200);
    EXPECT_EQ(stripColour(), grey);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("gradeSelectAll")));
    settle(20);
    ASSERT_EQ(screen->stockModel()->selection().size(), 3);
    // No lot was selected before the click, so all three cards change and each must have a motion
    // of its own.
    for (const QString &lot : screen->shownStock()->shownLotIds()) {
        QVariantAnimation *each = cards->selectionMotion(lot);
        ASSERT_NE(each, nullptr) << lot.toStdString();
        EXPECT_EQ(each->endValue().toReal(), 1.0);
        // The manual clock does not advance by itself, so each motion is moved to its end before
        // the colour is read.
        each->setCurrentTime(200);
    }
    EXPECT_EQ(stripColour(), teal);
    saveSnapshot(window.get(), QStringLiteral("grade_dispatch_all_selected_1000"));
}

// A card and a sheet line without their values show a hyphen in their place, and the
// sheet line a count cut to whole bags.
TEST(GradeDispatchDisplay, MissingValuesOfACardAndASheetLineShowAHyphen)
{
    // With no values at all only the source line remains, with a hyphen; other details are left
    // out.
    EXPECT_EQ(ReleasedGradeOutputCardDelegate::detailLines({}), QStringList{QStringLiteral("Source: -")});
    // A missing weight counts as zero and a missing bag count as a lot in bulk, so only the third
    // chip needs the hyphen.
    EXPECT_EQ(ReleasedGradeOutputCardDelegate::chipLabels({}),
              (QStringList{QStringLiteral("0.0 kg available"), QStringLiteral("Bulk"), QStringLiteral("-")}));
    // The fourth text is the bag count. It stays empty for a line without one, so the list keeps
    // its four places.
    EXPECT_EQ(WaybillSuccessSheet::lineTexts({}),
              (QStringList{QStringLiteral("Grade -"), QStringLiteral("Lot"), QStringLiteral("0.0 kg"), QString()}));
    // 2.9 bags become 2 and not 3: the count is cut, not rounded.
    EXPECT_EQ(WaybillSuccessSheet::lineTexts({{QStringLiteral("grade"), QStringLiteral("AB")},
                                              {QStringLiteral("lot_code"), QStringLiteral("L-2")},
                                              {QStringLiteral("loaded_weight_kg"), 60},
                                              {QStringLiteral("loaded_bag_count"), 2.9}}),
              (QStringList{QStringLiteral("Grade AB"), QStringLiteral("L-2"), QStringLiteral("60.0 kg"), QStringLiteral("(2 bags)")}));
    // The card and the sheet count in English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QStringList chips = ReleasedGradeOutputCardDelegate::chipLabels({{QStringLiteral("available_bag_count"), 12}});
    const QStringList line = WaybillSuccessSheet::lineTexts({{QStringLiteral("loaded_bag_count"), 3}});
    // Restored before the checks, since the language is shared with the tests that run afterwards.
    AppState::instance().language = QStringLiteral("English");
    // value() gives an empty string if the list is too short, so a missing chip fails the
    // comparison instead of ending the run.
    EXPECT_EQ(chips.value(1), QStringLiteral("12 bags"));
    EXPECT_EQ(line.value(3), QStringLiteral("(3 bags)"));
}
