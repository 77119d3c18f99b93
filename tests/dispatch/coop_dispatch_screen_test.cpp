/*
 * Tests the cooperative's truck dispatch screen end to end, from choosing cargo to the issued
 * waybill, plus two small checks on the loading skeleton and the icon set. The fixture seeds
 * in-memory batches and backend rows, opens the screen in a real window, and the tests then drive
 * it by clicks, typed text or direct calls. Selected cargo leads to a transport step, submission
 * sends a single remote call, and its reply becomes a ticket. Checks read both sides: the widgets
 * on the page and the calls recorded by the backend. State, role, connectivity and canned replies
 * have to be set before the step that reads them, since the screen loads its data as it opens.
 */
#include "dispatch_fixture.h"

#include "screens/aggregator/truck_dispatch/coop_cargo_models.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/dispatch_lot_skeleton.h"
#include "screens/aggregator/truck_dispatch/waybill_ticket_card.h"
#include "services/app_state.h"
#include "support/recording_document_sink.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/qr_view.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// The default status is the one that makes a batch available as cargo; pass another, such as
// "dispatched", to get a batch the screen has to leave out. Plot and grade are fixed because no
// test here depends on them.
BatchItem coopScreenBatch(const char *id, const char *commodity, double kg, int bags, const char *status = "received_at_coop")
{
    BatchItem batch;
    batch.batchId = QString::fromUtf8(id);
    batch.plotName = QStringLiteral("Kirinyaga Plot 4");
    batch.commodity = QString::fromUtf8(commodity);
    batch.weight = kg;
    batch.bags = bags;
    batch.grade = QStringLiteral("AA");
    batch.batchStatus = QString::fromUtf8(status);
    return batch;
}

// What a person would see wrong on the page.
QStringList coopScreenFaults(QWidget *root)
{
    // Both checks return readable fault lines, so an empty list means neither found anything and a
    // failing test can print the exact complaints.
    return VisualChecks::pageFaults(root) + VisualChecks::oversizedButtons(root);
}

// The tests share one window and one screen per open() call. Seeded cargo is two received batches
// (500 kg in 10 bags, 240 kg in 4), one dispatched batch, and one lot of 600.4 kg in 12 bags; the
// expected totals in the tests are sums of these, so changing a seed means recalculating them.
class CoopDispatchScreenTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        state->batchList = {coopScreenBatch("HB-2025-0001", "Coffee", 500, 10),
                            coopScreenBatch("HB-2025-0002", "Maize", 240, 4),
                            coopScreenBatch("HB-2025-0003", "Coffee", 90, 2, "dispatched")};
        // The lot row itself has no weight or bag count. Those come from its input row below,
        // joined by aggregate_lot_id, so both rows are needed for the card to read "600 kg (12
        // bags)".
        addRow(QStringLiteral("aggregate_lots"),
               QJsonObject{{"aggregate_lot_id", "LOT-A"}, {"lot_code", "AGG-KRN-0007"}, {"commodity", "Coffee"},
                           {"quality_grade", "AB"}, {"storage_location", "Store 2"}, {"status", "open"},
                           {"processing_state", "available_reception"}, {"auto_created", true},
                           {"created_at", "2025-03-02"}});
        addRow(QStringLiteral("aggregate_lot_inputs"), QJsonObject{{"aggregate_lot_id", "LOT-A"}, {"batch_id", "HB-9"},
                                                                   {"allocated_weight_kg", 600.4}, {"allocated_bags", 12}});
        addRow(QStringLiteral("trace_facilities"),
               QJsonObject{{"facility_id", kDispatchFacility}, {"facility_name", "Kirinyaga Collection Hub"}});
        // Answers any search text with the same mill. Its id is the one fillTransport() selects,
        // so both routes to a destination lead to the same facility.
        m_backend.onRpc(QStringLiteral("search_dispatch_destinations"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonArray{QJsonObject{{"facility_id", "FAC-MILL-9"},
                                                               {"facility_name", "Karatina Dry Mill"},
                                                               {"facility_type", "dry_mill"}}});
        });
    }
    void TearDown() override
    {
        // The window goes first, taking the screen with it, so no screen is left to call the
        // opener. The opener is static and would otherwise carry a lambda into the next test, with
        // references to locals of a test body that has already ended.
        window.reset();
        CoopDispatchScreen::setProcessingHandoverOpener({});
        DispatchFixture::TearDown();
    }

    // Builds the window, waits up to five seconds for loading to end, then lets the layout settle.
    // Calling it again destroys the previous window and its screen, so pointers to old widgets
    // must not be kept across calls. Role, connectivity and batches must be set beforehand.
    CoopDispatchScreen *open(int width, int height = 900)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        screen = new CoopDispatchScreen(*state, false, window.get());
        column->addWidget(screen);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !screen->isLoading(); }, 5000));
        settle();
        return screen;
    }
    // A missing label gives an empty string, so a comparison with expected text fails as an
    // ordinary check instead of dereferencing null.
    QString text(const char *name) const
    {
        auto *label = Ui::find<QLabel>(screen, QLatin1String(name));
        return label ? label->text() : QString();
    }
    // There is no fallback here, unlike text(): the callers dereference the result at once, so use
    // it only for a button that must be on the page.
    QPushButton *button(const char *name) const { return Ui::find<QPushButton>(screen, QLatin1String(name)); }
    // Fills the four transport fields and picks the destination.
    void fillTransport(const QString &truck = QStringLiteral("  KDA 123X "))
    {
        // The transport step must already be open, because these fields are looked up and used
        // without a null check. The default truck number has spaces around it so that a test can
        // tell the typed text from the trimmed one.
        Ui::find<QLineEdit>(screen, QStringLiteral("coopTruck"))->setText(truck);
        Ui::find<QLineEdit>(screen, QStringLiteral("coopDriverName"))->setText(QStringLiteral("Peter Mwangi"));
        Ui::find<QLineEdit>(screen, QStringLiteral("coopDriverPhone"))->setText(QStringLiteral("0712345678"));
        Ui::find<QLineEdit>(screen, QStringLiteral("coopSeal"))->setText(QStringLiteral("SEAL-0091"));
        // Selects directly on the field, without typing a search. The map carries the same two
        // keys as a search result: the id that is sent and the name that is shown.
        screen->destinationField()->selectDestination(
            {{QStringLiteral("facility_id"), QStringLiteral("FAC-MILL-9")},
             {QStringLiteral("facility_name"), QStringLiteral("Karatina Dry Mill")}});
        settle();
    }
    // The reply is wrapped in an array, as a function returning rows would answer. The lambda
    // holds its own copy because it runs long after this method has returned.
    void answerDispatch(QJsonObject reply)
    {
        m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"),
                        [reply](const QJsonObject &) { return FakeReply::json(200, QJsonArray{reply}); });
    }
    // Returns whether the attempt ended, not whether it succeeded: a refused form also emits
    // submissionFinished. Callers must check the ticket, the notice or the recorded calls to learn
    // the outcome.
    bool submitAndWait()
    {
        bool finished = false;
        // Connected before submitDispatch(), since a refusal can finish during that call and its
        // signal would then be missed. Single shot, because each call to this helper makes a new
        // connection on the same screen.
        QObject::connect(screen, &CoopDispatchScreen::submissionFinished, screen, [&finished] { finished = true; },
                         Qt::SingleShotConnection);
        screen->submitDispatch();
        const bool ok = QTest::qWaitFor([&finished] { return finished; }, 5000);
        settle();
        return ok;
    }

    // Owns the whole widget tree, including the screen below, which is a plain pointer and is
    // valid only as long as this window lives.
    std::unique_ptr<QWidget> window;
    CoopDispatchScreen *screen = nullptr;
};

} // namespace

TEST_F(CoopDispatchScreenTest, OnlyTheAggregatorRoleSeesTheForm)
{
    state->currentRole = UserRole::farmer;
    open(1000);
    EXPECT_TRUE(Ui::find(screen, QStringLiteral("coopAccessRestricted")));
    EXPECT_EQ(text("coopAccessTitle"), QStringLiteral("Access Restricted"));
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopBottomBar")));
    // This check turns on the role alone: the bar is also absent for an aggregator who has not
    // selected anything yet.
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopLotList")));
}

TEST_F(CoopDispatchScreenTest, CargoListsFilterSelectAndCountInTheBar)
{
    open(1000);
    // Lots first: one row from the backend, tagged AUTO; no bar without a selection.
    EXPECT_EQ(screen->lotModel()->rowCount(), 1);
    EXPECT_EQ(screen->lotModel()->index(0).data(CoopCargo::tagRole).toString(), QStringLiteral("AUTO"));
    // 600.4 kg is shown as whole kilograms, and the store name comes from the lot's
    // storage_location.
    EXPECT_EQ(screen->lotModel()->index(0).data(CoopCargo::lineTwoRole).toString(),
              QStringLiteral("600 kg (12 bags) • Store 2"));
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopBottomBar")));
    // Matches inside the lot code AGG-KRN-0007, so a fragment is enough; no other seeded lot value
    // contains these letters.
    ASSERT_TRUE(Ui::type(screen, QStringLiteral("coopLotSearch"), QStringLiteral("KRN")));
    EXPECT_EQ(screen->lotModel()->rowCount(), 1);
    ASSERT_TRUE(Ui::type(screen, QStringLiteral("coopLotSearch"), QStringLiteral("x")));
    EXPECT_EQ(screen->lotModel()->rowCount(), 0);
    EXPECT_EQ(text("coopEmptyTitle"), QStringLiteral("No matching lots found"));
    // Brings the row back; with the filter still on there would be no card to click.
    Ui::find<QLineEdit>(screen, QStringLiteral("coopLotSearch"))->clear();

    // A click on the lot card selects it.
    QListView *lots = Ui::find<QListView>(screen, QStringLiteral("coopLotList"));
    ASSERT_TRUE(lots);
    // visualRect() is given in viewport coordinates, so the click has to go to the viewport and
    // not to the list view itself.
    QTest::mouseClick(lots->viewport(), Qt::LeftButton, {}, lots->visualRect(lots->model()->index(0, 0)).center());
    settle();
    EXPECT_EQ(screen->selectedLotIds(), QSet<QString>{QStringLiteral("LOT-A")});
    EXPECT_EQ(text("coopBarCounts"), QStringLiteral("0 batches / 1 lot"));
    EXPECT_EQ(button("coopBarInternal")->text(), QStringLiteral("Internal Dispatch"));
    EXPECT_EQ(button("coopLotInternal")->text(), QStringLiteral("Internal Dispatch (1)"));

    // Batches: only the received ones, chips in order of first appearance.
    screen->selectTab(1);
    settle();
    // HB-2025-0003 is in the same list in memory but already dispatched, so two of the three
    // batches remain.
    EXPECT_EQ(screen->batchModel()->rowCount(), 2);
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopChip_Maize")));
    EXPECT_EQ(screen->batchModel()->visibleIds(), QStringList{QStringLiteral("HB-2025-0002")});
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopBatchSelectAll")));
    // Select All took only what the chip shows.
    EXPECT_EQ(screen->selectedBatchIds(), QSet<QString>{QStringLiteral("HB-2025-0002")});
    EXPECT_EQ(text("coopBarCounts"), QStringLiteral("1 batch / 1 lot"));
    EXPECT_EQ(button("coopBarInternal")->text(), QStringLiteral("Internal (1)"));
    // 240 kg of maize plus the lot's 600.4 kg is 840.4, shown as 840; 4 and 12 bags make 16. The
    // lot chosen on the other tab still counts.
    EXPECT_EQ(text("coopBarLoad"), QStringLiteral("840 kg • 16 bags"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopChip_Maize"))); // unselected: back to All
    EXPECT_EQ(screen->batchModel()->rowCount(), 2);

    // A typed weight that is not a number counts the batch's own weight.
    screen->setLoadedWeight(QStringLiteral("HB-2025-0002"), QStringLiteral("2,5"));
    // Had "2,5" been read as 2.5, the total would fall to about 603 kg; had it counted as zero, to
    // 600. Staying at 840 shows the fallback to the batch's 240 kg.
    EXPECT_EQ(text("coopBarLoad"), QStringLiteral("840 kg • 16 bags"));
    // The bar and the cards count in English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // Repeats the edit while the other language is active, so the bar can be written again under
    // it; otherwise the text read next could be left over from the English session.
    screen->setLoadedWeight(QStringLiteral("HB-2025-0002"), QStringLiteral("2,5"));
    const QString loadInSwahiliSession = text("coopBarLoad");
    const QString lotLineInSwahiliSession = screen->lotModel()->index(0).data(CoopCargo::lineTwoRole).toString();
    const QString batchBagsInSwahiliSession = screen->batchModel()->index(0).data(CoopCargo::rightBottomRole).toString();
    // The language lives on a process-wide instance, so it is put back as soon as the three texts
    // are captured and before they are compared.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(loadInSwahiliSession, QStringLiteral("840 kg • 16 bags"));
    EXPECT_EQ(lotLineInSwahiliSession, QStringLiteral("600 kg (12 bags) • Store 2"));
    EXPECT_EQ(batchBagsInSwahiliSession, QStringLiteral("10 bags"));
    // Deselecting drops the typed quantities; selecting again starts from the batch.
    screen->toggleBatchSelection(QStringLiteral("HB-2025-0002"));
    EXPECT_FALSE(screen->hasLoadedTexts(QStringLiteral("HB-2025-0002")));
    screen->toggleBatchSelection(QStringLiteral("HB-2025-0002"));
    // The fresh default is the batch's own weight as text with three decimals, and not the "2,5"
    // typed before the deselection.
    EXPECT_EQ(screen->loadedWeight(state->batchList[1]), QStringLiteral("240.000"));
}

TEST_F(CoopDispatchScreenTest, AFailedLoadShowsTheErrorAndARetry)
{
    // Must precede open(), which starts the load that is meant to fail.
    state->isOnline = false;
    open(1000);
    auto *error = Ui::find(screen, QStringLiteral("coopLotError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(text("coopLotErrorText").contains(QStringLiteral("requires")));
    // Not "nothing available": the lot list was never read.
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopLotEmpty")));
    // The batches still come from memory.
    screen->selectTab(1);
    settle();
    EXPECT_EQ(screen->batchModel()->rowCount(), 2);
    screen->selectTab(0);
    settle();

    state->isOnline = true;
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopLotRetry")));
    // The retry is asynchronous, so the test waits for the row to arrive before it looks for the
    // error again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->lotModel()->rowCount() == 1; }, 5000));
    settle();
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopLotError")));
    // The same retry also brings the origin's name, from the facility row seeded in SetUp().
    // Comparing with a filled optional makes an unset name fail as well.
    EXPECT_EQ(screen->originFacilityName(), std::optional<QString>(QStringLiteral("Kirinyaga Collection Hub")));
}

TEST_F(CoopDispatchScreenTest, ALoadedTruckIssuesItsWaybillAndTheTicket)
{
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The sink is shared by the whole process and may already hold documents, so the test counts
    // from here instead of from zero.
    const qsizetype sharedBefore = sink.shared().size();
    // This reply has no weight or bag totals, which is what makes the ticket rely on the sums made
    // on the client.
    answerDispatch(QJsonObject{{"dispatch_id", "5b1e0c2a-77d1"}, {"waybill_number", "WB-2025-0107"},
                               {"qr_token", "tok-107"}, {"dispatched_at", "2025-03-04T09:05:00Z"}});
    open(1000);
    screen->toggleLotSelection(QStringLiteral("LOT-A"));
    screen->toggleBatchSelection(QStringLiteral("HB-2025-0001"));
    // The same button serves both steps: here it moves on to transport, and afterwards its label
    // says it issues the waybill.
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopBarMain")));
    EXPECT_TRUE(screen->isTransportStep());
    EXPECT_EQ(button("coopBarMain")->text(), QStringLiteral("Issue Waybill"));
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopBarInternal")));
    fillTransport();

    // 499.5 of 500 kg is short: the form asks for a reason before anything is sent.
    QLineEdit *weight = Ui::find<QLineEdit>(screen, QStringLiteral("coopLoadedWeight_HB-2025-0001"));
    ASSERT_TRUE(weight);
    // The field already holds a default weight; without selecting it first, the keystrokes would
    // be added to that text instead of replacing it.
    weight->selectAll();
    QTest::keyClicks(weight, QStringLiteral("499.5"));
    settle();
    EXPECT_TRUE(Ui::find(screen, QStringLiteral("coopShortLoadCard")));
    Ui::find<QPlainTextEdit>(screen, QStringLiteral("coopVariance"))->setPlainText(QStringLiteral("ok"));
    // True here only says the attempt ended. The error text and the empty call list below show
    // that it was refused: "ok" is not accepted as an explanation, while "Wet bag" later is.
    ASSERT_TRUE(submitAndWait());
    EXPECT_EQ(text("coopVarianceError"), QStringLiteral("Please explain the short load variance"));
    EXPECT_TRUE(rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch")).isEmpty());

    Ui::find<QPlainTextEdit>(screen, QStringLiteral("coopVariance"))->setPlainText(QStringLiteral("Wet bag"));
    ASSERT_TRUE(submitAndWait());
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch"));
    // Exactly one call, although submission was tried twice: the refused attempt left nothing
    // behind.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject &p = calls[0];
    EXPECT_EQ(p.value("p_destination_facility_id").toString(), QStringLiteral("FAC-MILL-9"));
    EXPECT_EQ(p.value("p_truck_number").toString(), QStringLiteral("KDA 123X"));
    EXPECT_EQ(p.value("p_variance_reason").toString(), QStringLiteral("Wet bag"));
    // The key has to be left out altogether; a null value under it would also fail this check.
    EXPECT_FALSE(p.contains("p_return_custody_facility_id"));
    const QJsonArray batchLines = p.value("p_lines").toArray();
    ASSERT_EQ(batchLines.size(), 1);
    EXPECT_DOUBLE_EQ(batchLines[0].toObject().value("loaded_weight_kg").toDouble(), 499.5);
    const QJsonArray lotLines = p.value("p_aggregate_lot_lines").toArray();
    ASSERT_EQ(lotLines.size(), 1);
    EXPECT_EQ(lotLines[0].toObject().value("aggregate_lot_id").toString(), QStringLiteral("LOT-A"));
    // Nobody typed a quantity for the lot, so it is loaded whole, with the 12 bags of its input
    // row.
    EXPECT_EQ(lotLines[0].toObject().value("loaded_bags").toInt(), 12);

    // The ticket: waybill number of the reply, totals summed by the client, no bar.
    ASSERT_TRUE(screen->isTicketShown());
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopBottomBar")));
    auto *card = Ui::find<WaybillTicketCard>(screen, QStringLiteral("coopTicketCard"));
    ASSERT_TRUE(card);
    // The code holds the reply's qr_token behind a fixed prefix, so it depends on what the backend
    // returned.
    EXPECT_EQ(card->qrView()->text(), QStringLiteral("KV1:D:tok-107"));
    QStringList shown;
    for (QLabel *label : card->findChildren<QLabel *>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("WB-2025-0107")));
    // List lookup compares whole strings, so this proves the ticket shows the truck exactly as
    // typed, spaces included, while the request above carried it trimmed.
    EXPECT_TRUE(shown.contains(QStringLiteral("  KDA 123X ")));
    // The typed 499.5 kg counts here, not the batch's 500, giving 1099.9 with the lot.
    EXPECT_DOUBLE_EQ(screen->issuedTicket().totalWeightKg, 499.5 + 600.4);

    bool pdfDone = false;
    // Connected before the click so that the signal cannot come too early to be seen.
    QObject::connect(screen, &CoopDispatchScreen::pdfFinished, screen, [&pdfDone] { pdfDone = true; });
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopTicketPdf")));
    ASSERT_TRUE(QTest::qWaitFor([&pdfDone] { return pdfDone; }, 10000));
    ASSERT_EQ(sink.shared().size(), sharedBefore + 1);
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Waybill_WB-2025-0107.pdf"));

    // The next truck starts on step 2 with empty fields and the same destination.
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopTicketAnother")));
    EXPECT_FALSE(screen->isTicketShown());
    EXPECT_TRUE(screen->isTransportStep());
    EXPECT_TRUE(screen->selectedBatchIds().isEmpty());
    EXPECT_TRUE(screen->selectedLotIds().isEmpty());
    EXPECT_EQ(screen->destinationFacilityId(), std::optional<QString>(QStringLiteral("FAC-MILL-9")));
    EXPECT_TRUE(Ui::find<QLineEdit>(screen, QStringLiteral("coopTruck"))->text().isEmpty());
    EXPECT_FALSE(Ui::find(screen, QStringLiteral("coopBottomBar")));
}

TEST_F(CoopDispatchScreenTest, RefusalsKeepWhatWasTypedAndSendNothing)
{
    open(1000);
    screen->toggleBatchSelection(QStringLiteral("HB-2025-0001"));
    screen->openTransportStep();
    settle();
    fillTransport();

    // Clearing the destination chip empties the field: the form refuses although the
    // stored destination stays as it was.
    screen->destinationField()->clearSelection();
    settle();
    // The stored id and the visible field can differ, so a non-empty destinationFacilityId() does
    // not mean the form will pass.
    EXPECT_EQ(screen->destinationFacilityId(), std::optional<QString>(QStringLiteral("FAC-MILL-9")));
    ASSERT_TRUE(submitAndWait());
    EXPECT_TRUE(rpcCalls(QStringLiteral("create_confirmed_mixed_dispatch")).isEmpty());
    EXPECT_TRUE(screen->isTransportStep());

    // Over the batch's weight: refused by the data check, the fields as typed.
    fillTransport();
    // One gram above the batch's 500 kg is enough to be refused. The destination was picked again
    // just above, so the weight is the only thing left to object to.
    screen->setLoadedWeight(QStringLiteral("HB-2025-0001"), QStringLiteral("500.001"));
    ASSERT_TRUE(submitAndWait());
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Enter actual loaded quantity for HB-2025-0001."));
    EXPECT_EQ(shownNoticeTone(window.get()), int(AppSnackBar::Tone::error));
    EXPECT_EQ(Ui::find<QLineEdit>(screen, QStringLiteral("coopDriverName"))->text(), QStringLiteral("Peter Mwangi"));

    // Offline, the guard's sentence shows without "Bad state: " and the step stays.
    screen->setLoadedWeight(QStringLiteral("HB-2025-0001"), QStringLiteral("500"));
    // Goes offline only after the screen has loaded, and with the weight back at a valid 500, so
    // the refusal comes from the connection guard and not from the earlier checks.
    state->isOnline = false;
    ASSERT_TRUE(submitAndWait());
    EXPECT_TRUE(shownNotice(window.get()).startsWith(QStringLiteral("Mixed batch and lot dispatch")));
    EXPECT_FALSE(shownNotice(window.get()).contains(QStringLiteral("Bad state")));
    EXPECT_TRUE(screen->isTransportStep());
    // A failed attempt must release the issuing state and the button, or the user could not try
    // again.
    EXPECT_FALSE(screen->isIssuing());
    EXPECT_TRUE(button("coopBarMain")->isEnabled());

    // The database's own refusal is shown in words for people, never as the client's
    // exception text.
    state->isOnline = true;
    m_backend.onRpc(QStringLiteral("create_confirmed_mixed_dispatch"), [](const QJsonObject &) {
        return FakeReply::json(403, QJsonObject{{"message", "permission denied for table dispatches"}, {"code", "42501"}});
    });
    ASSERT_TRUE(submitAndWait());
    // Needed beside the two checks below, which an empty notice would also pass.
    EXPECT_FALSE(shownNotice(window.get()).isEmpty());
    EXPECT_FALSE(shownNotice(window.get()).contains(QLatin1String("Exception")));
    EXPECT_FALSE(shownNotice(window.get()).contains(QLatin1String("permission denied")));
    EXPECT_TRUE(screen->isTransportStep());
}

TEST_F(CoopDispatchScreenTest, AHandOverToProcessingDropsTheHandedLotsAndReloads)
{
    QList<QVariantMap> handed;
    CoopDispatchScreen::setProcessingHandoverOpener([&handed](QWidget *, QList<QVariantMap> lots) -> QCoro::Task<bool> {
        handed = lots;
        co_return true;
    });
    open(1000);
    // Opening the screen has already read the lots, so only a count above this one proves a
    // reload.
    const qsizetype readsBefore = reads(QStringLiteral("aggregate_lots")).size();
    screen->toggleLotSelection(QStringLiteral("LOT-A"));
    ASSERT_TRUE(Ui::click(screen, QStringLiteral("coopBarInternal")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads(QStringLiteral("aggregate_lots")).size() > readsBefore; }, 5000));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].value(QStringLiteral("aggregate_lot_id")).toString(), QStringLiteral("LOT-A"));
    // With true from the opener the handed lots leave the selection; the lot menu test returns
    // false and expects them to stay.
    EXPECT_TRUE(screen->selectedLotIds().isEmpty());
}

TEST(DispatchLotSkeleton, PulsesBetweenItsTwoOpacities)
{
    const struct {
        qint64 ms;
        // A full cycle takes 2200 ms: up from 0.35 to 0.70 in 1100 ms, then back down. Halfway, at
        // 550 and 1650 ms, the value is the mean, 0.525. 3300 ms is one and a half cycles, so it
        // is at the top again.
        qreal opacity;
    } cases[] = {{0, 0.35}, {550, 0.525}, {1100, 0.70}, {1650, 0.525}, {2200, 0.35}, {3300, 0.70}};
    for (const auto &c : cases)
        EXPECT_NEAR(DispatchLotSkeleton::opacityAt(c.ms), c.opacity, 1e-9) << c.ms;
    // A straight line would reach about 0.414 at 200 ms. The table's points fit a straight line as
    // well, so this is the check that requires easing.
    EXPECT_LT(DispatchLotSkeleton::opacityAt(200), 0.35 + 0.35 * 200.0 / 1100.0); // eased: slow at the start
}

TEST_F(CoopDispatchScreenTest, Snapshots)
{
    answerDispatch(QJsonObject{{"dispatch_id", "5b1e0c2a-77d1"}, {"waybill_number", "WB-2025-0107"},
                               {"qr_token", "tok-107"}, {"total_weight_kg", 1100.4}, {"total_bags", 22},
                               {"dispatched_at", "2025-03-04T09:05:00Z"}});
    // Copied before the first waybill is issued, because the loop puts this list back for each
    // width.
    const QList<BatchItem> batches = state->batchList;
    for (int width : {700, 1000, 1400}) {
        // Each issue restores the account from the backend; the next truck starts from the same batches.
        state->batchList = batches;
        open(width);
        screen->toggleLotSelection(QStringLiteral("LOT-A"));
        screen->selectTab(1);
        screen->toggleBatchSelection(QStringLiteral("HB-2025-0001"));
        settle();
        // Faults are joined into one string and compared with an empty one, so a failure prints
        // the complaints themselves along with the width.
        EXPECT_EQ(coopScreenFaults(window.get()).join(QLatin1Char('\n')).toStdString(), std::string()) << width;
        saveSnapshot(window.get(), QStringLiteral("coop_dispatch_cargo_%1").arg(width));
        screen->openTransportStep();
        fillTransport();
        screen->setLoadedWeight(QStringLiteral("HB-2025-0001"), QStringLiteral("499.5"));
        screen->selectTab(1);
        settle();
        (void)QTest::qWaitFor([&] { return coopScreenFaults(window.get()).isEmpty(); }, 5000);
        // The wait before this gives the layout up to five seconds to come right; its result is
        // dropped because this line reports whatever faults remain.
        EXPECT_EQ(coopScreenFaults(window.get()).join(QLatin1Char('\n')).toStdString(), std::string()) << width;
        saveSnapshot(window.get(), QStringLiteral("coop_dispatch_transport_%1").arg(width));
        auto *variance = Ui::find<QPlainTextEdit>(screen, QStringLiteral("coopVariance"));
        // The reason field is expected because 499.5 kg is below the batch's 500. The message adds
        // the step, to tell a missing field from a screen that never left the cargo step.
        ASSERT_TRUE(variance) << width << " transport " << screen->isTransportStep();
        variance->setPlainText(QStringLiteral("Wet bag"));
        ASSERT_TRUE(submitAndWait());
        ASSERT_TRUE(screen->isTicketShown());
        EXPECT_EQ(coopScreenFaults(window.get()).join(QLatin1Char('\n')).toStdString(), std::string()) << width;
        saveSnapshot(window.get(), QStringLiteral("coop_dispatch_ticket_%1").arg(width));
    }
}

TEST_F(CoopDispatchScreenTest, TheLotMenuHandsThatLotAloneOver)
{
    QList<QVariantMap> handed;
    CoopDispatchScreen::setProcessingHandoverOpener([&handed](QWidget *, QList<QVariantMap> lots) -> QCoro::Task<bool> {
        handed = lots;
        co_return false; // nothing went: the selection stays
    });
    open(1000);
    screen->toggleLotSelection(QStringLiteral("LOT-A"));
    // Opened by row number and a global screen position, as a context menu needs; row 0 is the
    // only lot.
    screen->openLotMenu(0, window->mapToGlobal(QPoint(500, 300)));
    settle();
    auto *menu = window->findChild<QMenu *>(QStringLiteral("coopLotMenu"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Dispatch to processing"));
    menu->actions()[0]->trigger();
    settle();
    ASSERT_EQ(handed.size(), 1);
    // The opener answered false, so the lot remains selected and the user can try again.
    EXPECT_EQ(screen->selectedLotIds(), QSet<QString>{QStringLiteral("LOT-A")});
    menu->close();

    // Dry parchment at a wet mill is released for mill dispatch instead.
    CoopLotListModel model(&screen->selectedLotIds());
    const QVariantMap parchment{{QStringLiteral("product_form"), QStringLiteral("dry_parchment")}};
    model.setAtWetMill(true);
    // Both conditions are needed: another product at the wet mill, or parchment anywhere else,
    // gives the ordinary entry, as the next checks show.
    EXPECT_EQ(model.menuEntry(parchment), QStringLiteral("Release for mill dispatch"));
    EXPECT_EQ(model.menuEntry({{QStringLiteral("product_form"), QStringLiteral("green_coffee_beans")}}),
              QStringLiteral("Dispatch to processing"));
    model.setAtWetMill(false);
    EXPECT_EQ(model.menuEntry(parchment), QStringLiteral("Dispatch to processing"));
}

// Every commodity icon of a batch card is drawn from the app's own icon set.
TEST(CoopDispatchCards, EveryCommodityIconExists)
{
    using CoopDispatch::CommodityIcon;
    // The list is written out by hand, so a new commodity icon has to be added here to be covered.
    for (CommodityIcon icon : {CommodityIcon::coffee, CommodityIcon::grain, CommodityIcon::hotBeverage,
                               CommodityIcon::grass, CommodityIcon::inventory})
        EXPECT_TRUE(AppIcon::exists(CoopDispatch::commodityIconName(icon))) << CoopDispatch::commodityIconName(icon).toStdString();
    EXPECT_TRUE(AppIcon::exists(QStringLiteral("layers")));
}
