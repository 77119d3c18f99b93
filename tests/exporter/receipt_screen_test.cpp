// The incoming dispatches grouped by shipment and the three-step warehouse receipt of
// one truck waybill.
#include "exporter/exporter_fixture.h"

#include "l10n/user_facing_error.h"
#include "screens/exporter/exporter_incoming_screen.h"
#include "screens/exporter/receive_dispatch_screen.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// Builds one waybill with two lines. A null text or a zero number leaves the key out, so a test
// can have trucks without a shipment, a manifest or a sequence. The line ids come from the
// dispatch id, "A" giving "A-l1" and "A-l2", and the entry fields of the measuring step are named
// after them. The second line has a blank lot code to exercise the fallback titles.
QJsonObject dispatchRow(const char *id, const char *waybill, const char *shipment, const char *manifest, double kg,
                        int sequence = 0, int trucks = 0)
{
    QJsonObject row{{"dispatch_id", id}, {"waybill_number", waybill}, {"origin_facility_name", "Othaya Dry Mill"},
                    {"truck_number", "KBX 123A"}, {"seal_number", "004512"}, {"expected_weight_kg", kg},
                    {"expected_bag_count", 20}};
    if (shipment)
        row.insert("shipment_id", shipment);
    if (manifest)
        row.insert("master_manifest_number", manifest);
    if (sequence)
        row.insert("sub_manifest_sequence", sequence);
    if (trucks)
        row.insert("shipment_truck_count", trucks);
    row.insert("lines", QJsonArray{QJsonObject{{"processed_inventory_lot_id", QString::fromLatin1(id) + QStringLiteral("-l1")},
                                               {"output_lot_code", "GO-AA-1"}, {"coffee_grade", "AA"},
                                               {"expected_weight_kg", 600}, {"expected_bag_count", 10}},
                                   QJsonObject{{"processed_inventory_lot_id", QString::fromLatin1(id) + QStringLiteral("-l2")},
                                               {"output_lot_code", " "}, {"coffee_grade", "AB"},
                                               {"expected_weight_kg", 600.5}, {"expected_bag_count", 10}}});
    return row;
}

// The list handler reads the rows and the delay at the time of each call, so a test can change
// either one between two loads.
class ReceiptScreenTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // B belongs to the shipment of A but comes after C, so the screen has to bring the two
        // together. C has a manifest and no shipment, D and E a shipment and no manifest, and F
        // has neither.
        dispatches = QJsonArray{dispatchRow("A", "WB-A", "s1", "MST-1", 1200, 1, 2), dispatchRow("C", "WB-C", nullptr, "MST-2", 800),
                                dispatchRow("B", "WB-B", "s1", "MST-1", 1200, 2, 2), dispatchRow("D", "WB-D", "s2", nullptr, 500),
                                dispatchRow("E", "WB-E", "s2", nullptr, 250.5), dispatchRow("F", "WB-F", nullptr, nullptr, 100)};
        m_backend.onRpc(QStringLiteral("list_exporter_pending_dispatches"), [this](const QJsonObject &) {
            ++listCalls;
            FakeReply reply = FakeReply::json(200, dispatches);
            reply.delayMs = listDelayMs;
            return reply;
        });
    }

    // Finds widgets by name and leaves out hidden ones, so counts match what is on the page.
    QList<QWidget *> visible(const QString &name) const
    {
        QList<QWidget *> out;
        for (QWidget *w : host->findChildren<QWidget *>(name))
            if (w->isVisible())
                out.append(w);
        return out;
    }
    // Looks the screen up afresh at each use and gives null once it is gone, so a test keeps no
    // pointer to a screen that closes after the receipt.
    ReceiveDispatchScreen *receipt() const { return named<ReceiveDispatchScreen>(QStringLiteral("receiveDispatchScreen")); }
    void setField(const QString &name, const QString &text)
    {
        auto *edit = named<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        // The old text is selected so that typing replaces it. An empty text sends no keys at all,
        // so Backspace is needed to delete the selection.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
    }
    // The same button leads through the steps and finally sends the receipt, so what a call does
    // depends on the current step. The assertion leaves just this helper, not the test, which is
    // why the tests check the step afterwards.
    void primary()
    {
        ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("receiptPrimaryButton")));
        settle();
    }

    QJsonArray dispatches;
    int listCalls = 0;
    // Delay of the list reply in milliseconds; raising it keeps a reload open while a test looks
    // at the page.
    int listDelayMs = 0;
};

TEST_F(ReceiptScreenTest, DispatchesAreGroupedByShipment)
{
    auto *screen = showScreen<ExporterIncomingScreen>(1280);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    const QList<QWidget *> headers = visible(QStringLiteral("masterManifestHeader"));
    // Six waybills give three headers: A with B, C by its manifest alone, and D with E. F has
    // neither shipment nor manifest and gets a card without a header.
    ASSERT_EQ(headers.size(), 3);
    EXPECT_EQ(headers.at(0)->property("title").toString(), QStringLiteral("MST-1"));
    // The sum of both trucks, 1200 + 1200, written with one decimal; the cards below write the
    // same weight as "1200 kg".
    EXPECT_EQ(headers.at(0)->property("summary").toString(), QStringLiteral("2 trucks awaiting receipt \u00B7 2400.0 kg"));
    EXPECT_EQ(headers.at(1)->property("title").toString(), QStringLiteral("MST-2"));
    EXPECT_EQ(headers.at(1)->property("summary").toString(), QStringLiteral("1 truck awaiting receipt \u00B7 800.0 kg"));
    // D and E share a shipment id but carry no manifest number, so the general word stands in as
    // title. Their weights, 500 + 250.5, give 750.5 kg.
    EXPECT_EQ(headers.at(2)->property("title").toString(), QStringLiteral("Shipment"));
    EXPECT_EQ(headers.at(2)->property("summary").toString(), QStringLiteral("2 trucks awaiting receipt \u00B7 750.5 kg"));
    const QList<QWidget *> cards = visible(QStringLiteral("dispatchCard"));
    ASSERT_EQ(cards.size(), 6);
    QStringList order;
    for (QWidget *card : cards)
        order << card->property("dispatchId").toString();
    EXPECT_EQ(order, (QStringList{"A", "B", "C", "D", "E", "F"})) << "trucks of a shipment come together";
    // Index 2 in the backend's order is waybill B, the second of two trucks. Without a sequence
    // the "Truck 2 of 2" part is left out, and a missing truck or seal number reads as a dash.
    EXPECT_EQ(DispatchCard::transportLine(dispatches.at(2).toObject().toVariantMap()),
              QStringLiteral("Truck 2 of 2 \u00B7 Truck KBX 123A \u00B7 Seal 004512"));
    EXPECT_EQ(DispatchCard::originLine(dispatches.at(0).toObject().toVariantMap()),
              QStringLiteral("Othaya Dry Mill \u00B7 1200 kg \u00B7 20 bags"));
    EXPECT_EQ(DispatchCard::transportLine({{"dispatch_id", "x"}}), QStringLiteral("Truck \u2014 \u00B7 Seal \u2014"));
    // The count keeps the card's words whatever it is.
    EXPECT_EQ(DispatchCard::originLine({{"expected_weight_kg", 60}, {"expected_bag_count", 1}}),
              QStringLiteral("Mill \u00B7 60 kg \u00B7 1 bags"));
    // Top to bottom: title, origin, transport, then the status badge above the button.
    QWidget *card = cards.first();
    // The top is measured within the parent widget, so the comparison has a meaning as long as the
    // parts share one parent.
    const auto top = [card](const char *name) { return card->findChild<QWidget *>(QLatin1String(name))->geometry().top(); };
    EXPECT_LT(top("dispatchCardTitle"), top("dispatchCardOrigin"));
    EXPECT_LT(top("dispatchCardTransport"), top("dispatchCardBadge"));
    EXPECT_LT(top("dispatchCardBadge"), top("startReceiptButton"));
    EXPECT_TRUE(VisualChecks::pageFaults(host.get()).isEmpty()) << VisualChecks::pageFaults(host.get()).join('\n').toStdString();
    saveSnapshot(host.get(), QStringLiteral("exporter_incoming_1280"));
}

TEST_F(ReceiptScreenTest, AFailedFirstLoadShowsItsTextAndEmptyListsSayWhy)
{
    // Set before the screen opens, because the first load already has to meet the guard.
    setExporterStatus("under_review");
    auto *screen = showScreen<ExporterIncomingScreen>(900);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    // The guard refused an account under review on an online device: the page names that
    // cause under its heading (not the guard's sentence, which speaks of a connection as
    // well), and Retry is offered.
    EXPECT_EQ(labelText(QStringLiteral("errorStateTitle")), QStringLiteral("Could not load the deliveries awaiting receipt."));
    EXPECT_EQ(labelText(QStringLiteral("errorStateMessage")), UserFacingError::notVerified().getMessage());
    EXPECT_NE(labelText(QStringLiteral("errorStateMessage")), QStringLiteral("Warehouse receipt") + kGuardTail);
    EXPECT_NE(named(QStringLiteral("errorStateRetry")), nullptr);
    // The guard stops the load before a request is made, so the backend has not been asked.
    EXPECT_EQ(listCalls, 0);
    // With the account approved and the list emptied, the same page reloads and must replace the
    // error by the empty state.
    setExporterStatus("approved");
    dispatches = QJsonArray();
    screen->listView()->pullToRefresh();
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("incomingEmptyState")) != nullptr; }));
}

// A server failure of the first load reads in words with Retry, and Retry brings the list;
// a later reload that fails leaves the deliveries on screen instead of an error page.
TEST_F(ReceiptScreenTest, RetryAfterAServerFailureShowsTheListAndAFailedReloadKeepsTheRows)
{
    // Affects just the next call to this path. Later calls reach the handler from SetUp again, so
    // Retry succeeds without further preparation.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"code", "XX000"}, {"message", "service unavailable"}}),
                       QStringLiteral("/rest/v1/rpc/list_exporter_pending_dispatches"));
    auto *screen = showScreen<ExporterIncomingScreen>(900);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    EXPECT_TRUE(screen->hasFailure());
    EXPECT_EQ(labelText(QStringLiteral("errorStateTitle")), QStringLiteral("Could not load the deliveries awaiting receipt."));
    // The error code, the server's own message, the function name and a hint at settings must not
    // reach the user; the text stays general.
    for (const char *internal : {"XX000", "service unavailable", "list_exporter_pending_dispatches", "Settings"})
        EXPECT_FALSE(labelText(QStringLiteral("errorStateMessage")).contains(QLatin1String(internal))) << internal;
    saveSnapshot(host.get(), QStringLiteral("exporter_incoming_load_failed"));

    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("errorStateRetry")));
    // Waits for the cards as well, since the loading flag alone could still be off right after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible(QStringLiteral("dispatchCard")).size() == 6; }));
    EXPECT_FALSE(screen->hasFailure());

    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "service unavailable"}}),
                       QStringLiteral("/rest/v1/rpc/list_exporter_pending_dispatches"));
    // Created before the refresh so that the signal cannot be missed. It is sent for a failed
    // reload too, which is what the wait relies on.
    QSignalSpy reloaded(screen, &ExporterListPage::reloaded);
    screen->listView()->pullToRefresh();
    ASSERT_TRUE(reloaded.wait(5000));
    settle();
    // The failure is recorded, yet the six cards of the last good load stay and no error view
    // takes their place.
    EXPECT_TRUE(screen->hasFailure());
    EXPECT_EQ(visible(QStringLiteral("dispatchCard")).size(), 6);
    EXPECT_TRUE(visible(QStringLiteral("appErrorStateView")).isEmpty());
}

TEST_F(ReceiptScreenTest, ReceiptStepsCheckTheFiguresAndRetryWithTheSameOperationId)
{
    auto *screen = showScreen<ExporterIncomingScreen>(800, 900);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    settle();
    // Taken before the receipt starts: the value must stay the same through the refused attempt
    // and rise after the accepted one.
    const int ticksBefore = ExporterWorkflowRefresh::instance().value();
    // The first card is waybill A, as the subtitle of the app bar confirms below.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("startReceiptButton")));
    settle();
    ASSERT_NE(receipt(), nullptr);
    EXPECT_EQ(receipt()->step(), ReceiveDispatchScreen::delivery);
    auto *bar = named<ExporterAppBar>(QStringLiteral("exporterAppBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->subtitle(), QStringLiteral("WB-A"));
    EXPECT_EQ(labelText(QStringLiteral("sealTitle")), QStringLiteral("Seal is intact"));
    saveSnapshot(host.get(), QStringLiteral("exporter_receipt_delivery"));
    // Toggles the seal to broken. The choice carries through to the review text, the value sent
    // and the quarantine result.
    named<QCheckBox>(QStringLiteral("sealSwitch"))->click();
    settle();
    EXPECT_EQ(labelText(QStringLiteral("sealTitle")), QStringLiteral("Seal is broken"));
    EXPECT_EQ(labelText(QStringLiteral("sealSubtitle")), QStringLiteral("This delivery will be quarantined on receipt."));
    primary();
    ASSERT_EQ(receipt()->step(), ReceiveDispatchScreen::measure);
    // The dispatched figures fill the fields; the blank lot code reads "Dispatch line".
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("measuredKg_A-l2"))->text(), QStringLiteral("600.5"));
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("countedBags_A-l1"))->text(), QStringLiteral("10"));
    QStringList titles;
    for (QWidget *w : visible(QStringLiteral("measureLineTitle")))
        titles << static_cast<QLabel *>(w)->text();
    EXPECT_EQ(titles, (QStringList{"GO-AA-1", "Dispatch line"}));

    // One pair of entries and the message expected under each field; an empty message means that
    // there must be none.
    struct Entry
    {
        const char *weight;
        const char *bags;
        const char *weightMessage;
        const char *bagsMessage;
    };
    // Each pair breaks one field and keeps the other valid, so a message under the wrong field
    // would show. Zero, nothing and letters all count as no weight above zero, while "3.5" bags
    // has a message of its own.
    for (const Entry &e : {Entry{"0", "10", "Enter a value above zero", ""}, Entry{"", "10", "Enter a value above zero", ""},
                           Entry{"abc", "10", "Enter a value above zero", ""}, Entry{"598", "0", "", "Enter a value above zero"},
                           Entry{"598", "3.5", "", "Enter a whole number of bags"}}) {
        SCOPED_TRACE(std::string(e.weight) + "/" + e.bags);
        setField(QStringLiteral("measuredKg_A-l1"), QString::fromLatin1(e.weight));
        setField(QStringLiteral("countedBags_A-l1"), QString::fromLatin1(e.bags));
        primary();
        EXPECT_EQ(receipt()->step(), ReceiveDispatchScreen::measure);
        // labelText gives a "<missing ...>" marker when there is no such label, so expecting the
        // marker checks that the valid field has no message at all.
        EXPECT_EQ(labelText(QStringLiteral("measuredKg_A-l1Message")), QString::fromLatin1(e.weightMessage).isEmpty()
                      ? QStringLiteral("<missing measuredKg_A-l1Message>") : QString::fromLatin1(e.weightMessage));
        EXPECT_EQ(labelText(QStringLiteral("countedBags_A-l1Message")), QString::fromLatin1(e.bagsMessage).isEmpty()
                      ? QStringLiteral("<missing countedBags_A-l1Message>") : QString::fromLatin1(e.bagsMessage));
    }
    saveSnapshot(host.get(), QStringLiteral("exporter_receipt_measure_refused"));
    // The last refused pair left 598 in the weight field, so correcting the bags is enough to move
    // on with 598 kg and 9 bags.
    setField(QStringLiteral("countedBags_A-l1"), QStringLiteral("9"));
    primary();
    ASSERT_EQ(receipt()->step(), ReceiveDispatchScreen::confirmation);
    // Each visible row is joined as "label=value", so a check covers the value together with the
    // label it belongs to.
    QStringList review;
    for (QWidget *row : visible(QStringLiteral("detailRow")))
        review << row->property("label").toString() + QLatin1Char('=') + row->property("value").toString();
    EXPECT_TRUE(review.contains(QStringLiteral("Seal status=Broken \u2014 will quarantine"))) << review.join(' ').toStdString();
    EXPECT_TRUE(review.contains(QStringLiteral("Measured kg=598 kg")));
    EXPECT_TRUE(review.contains(QStringLiteral("Counted bag=9")));
    // The blank lot code reads as a dash here, although the measuring step calls the same line
    // "Dispatch line".
    EXPECT_TRUE(review.contains(QStringLiteral("Mill lot=\u2014")));
    auto *notes = named<QPlainTextEdit>(QStringLiteral("receiptNotes"));
    // The blanks at both ends must survive in the field while the user moves between the steps;
    // they are removed in the request that is sent.
    notes->setPlainText(QStringLiteral("  two bags torn  "));
    // Back and on again keeps the figures and the notes.
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("receiptBackButton")));
    settle();
    EXPECT_EQ(named<QLineEdit>(QStringLiteral("countedBags_A-l1"))->text(), QStringLiteral("9"));
    primary();
    // The field is looked up again instead of using the earlier pointer, so the check does not
    // rely on the step keeping its widgets.
    EXPECT_EQ(named<QPlainTextEdit>(QStringLiteral("receiptNotes"))->toPlainText(), QStringLiteral("  two bags torn  "));
    // The confirming button carries the bundled check icon, not a glyph in its words.
    auto *confirm = named<QPushButton>(QStringLiteral("receiptPrimaryButton"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Confirm receipt"));
    EXPECT_FALSE(confirm->icon().isNull());
    saveSnapshot(host.get(), QStringLiteral("exporter_receipt_confirm"));

    // The first attempt is refused, which leaves the screen on its last step, ready for a second
    // press with the same entries.
    refuse(QStringLiteral("receive_exporter_dispatch"), QStringLiteral("Dispatch already received"));
    QSignalSpy finished(receipt(), &ReceiveDispatchScreen::confirmFinished);
    primary();
    // The refusal may already have come back while the click settled.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(5000));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Dispatch already received"));
    EXPECT_EQ(receipt()->step(), ReceiveDispatchScreen::confirmation);
    EXPECT_FALSE(receipt()->isSubmitting());
    // The shared refresh value tells other screens to reload, so it must not move when nothing was
    // received.
    EXPECT_EQ(ExporterWorkflowRefresh::instance().value(), ticksBefore) << "no refresh after a failure";

    // Replaces the refusal for the second attempt; the status in the reply decides the title of
    // the result dialog.
    answer(QStringLiteral("receive_exporter_dispatch"), QJsonObject{{"status", "quarantined"}});
    listDelayMs = 600; // the reload after the receipt takes its time
    // Read before the second attempt, so the last check can tell that the list was asked again
    // after the receipt.
    const int listCallsBefore = listCalls;
    primary();
    auto *dialog = Ui::waitFor<QWidget>(host.get(), QStringLiteral("receiptResultDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(QStringLiteral("receiptResultTitle")), QStringLiteral("Receipt quarantined"));
    EXPECT_EQ(snackText(), QString()) << "the refusal of the first attempt is gone";
    saveSnapshot(host.get(), QStringLiteral("exporter_receipt_result"));
    ASSERT_TRUE(Ui::click(host.get(), QStringLiteral("receiptResultDone")));
    ASSERT_TRUE(waitUntil([&] { return receipt() == nullptr; }));
    // Both attempts are recorded, the refused one included, which allows their contents to be
    // compared.
    const QList<QJsonObject> sent = calls.value(QStringLiteral("receive_exporter_dispatch"));
    ASSERT_EQ(sent.size(), 2);
    // The retry carries the id of the first attempt, so a backend can recognise both as one
    // operation. A new id for each press would make a repeated receipt look like a second one.
    EXPECT_EQ(sent.at(0).value("p_client_operation_id"), sent.at(1).value("p_client_operation_id"));
    EXPECT_TRUE(sent.at(0).value("p_client_operation_id").toString().startsWith(QStringLiteral("exporter-rcv-")));
    EXPECT_EQ(sent.at(1).value("p_notes").toString(), QStringLiteral("two bags torn"));
    // Compared as a JSON value, because toBool() would read a missing key as false too and the
    // check would pass without the field.
    EXPECT_EQ(sent.at(1).value("p_seal_intact"), QJsonValue(false));
    // The first line is "A-l1", whose count was changed from the dispatched 10 to 9.
    EXPECT_EQ(sent.at(1).value("p_received_lines").toArray().at(0).toObject().value("received_bag_count").toInt(), 9);
    EXPECT_GT(ExporterWorkflowRefresh::instance().value(), ticksBefore);
    // The received waybill is gone before the reload has answered.
    settle();
    // The reload is held back by 600 ms, so the card of A must have been removed by the page
    // itself. Five of the six cards remain.
    QStringList left;
    for (QWidget *card : visible(QStringLiteral("dispatchCard")))
        left << card->property("dispatchId").toString();
    EXPECT_FALSE(left.contains(QStringLiteral("A")));
    EXPECT_EQ(left.size(), 5);
    // Removing the card at once does not replace the reload; the list must still be fetched again.
    EXPECT_TRUE(waitUntil([&] { return listCalls > listCallsBefore; }));
}

TEST_F(ReceiptScreenTest, AnAcceptedReceiptAndADispatchWithoutLines)
{
    // A record with just an id and a waybill number. The id is a number here and has to go out as
    // the text "77".
    DispatchRecord bare{{"dispatch_id", 77}, {"waybill_number", "WB-77"}};
    // The screen is built directly and placed in a navigator, without the list of deliveries in
    // front of it.
    auto *screen = new ReceiveDispatchScreen(*state, bare);
    hostInNavigator(screen, 700);
    EXPECT_TRUE(screen->lines().isEmpty());
    primary();
    EXPECT_EQ(screen->step(), ReceiveDispatchScreen::measure);
    EXPECT_TRUE(visible(QStringLiteral("measureLine")).isEmpty());
    // Without lines there is no figure to check, so the measuring step lets the user pass straight
    // to the confirmation.
    primary();
    ASSERT_EQ(screen->step(), ReceiveDispatchScreen::confirmation);
    // The reply has no status, and the result then reads as accepted; the previous test gets its
    // quarantine title from that field.
    answer(QStringLiteral("receive_exporter_dispatch"), QJsonObject{{"receipt_number", "WR-1"}});
    primary();
    QWidget *dialog = Ui::waitFor<QWidget>(host.get(), QStringLiteral("receiptResultDialog"));
    ASSERT_NE(dialog, nullptr);
    // A dialog on a narrow window too.
    ASSERT_NE(ResponsiveModal::of(dialog), nullptr);
    EXPECT_EQ(ResponsiveModal::of(dialog)->form(), ResponsiveModal::Form::dialog);
    EXPECT_EQ(labelText(QStringLiteral("receiptResultTitle")), QStringLiteral("Receipt accepted"));
    const QJsonObject sent = calls.value(QStringLiteral("receive_exporter_dispatch")).first();
    EXPECT_EQ(sent.value("p_dispatch_id").toString(), QStringLiteral("77"));
    EXPECT_EQ(sent.value("p_received_lines").toArray(), QJsonArray());
    // The seal switch was not touched, so this is its starting value, intact. Comparing JSON
    // values also catches a missing field.
    EXPECT_EQ(sent.value("p_seal_intact"), QJsonValue(true));
}

} // namespace
