/*
 * Tests the dialog that sends selected lots to Processing, from its static texts to complete runs
 * against a scripted backend. The fixture opens the dialog in a coroutine that writes its answer
 * into a shared record, while the test fills in fields, submits and waits. The main concern is a
 * run that stops halfway: lots already sent must not be sent again, an uploaded note must be used
 * again, and the user must learn how far it got.
 */
#include "dispatch_fixture.h"

#include "screens/aggregator/truck_dispatch/send_selected_lots_to_processing_dialog.h"
#include "services/app_state.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace {

// A null id or code leaves that key out of the map, which is how a test makes a lot that cannot be
// sent or has no name to show.
QVariantMap selectedLot(const char *id, const char *code, double kg, double bags)
{
    QVariantMap lot{{"available_weight_kg", kg}, {"available_bags", bags}};
    if (id)
        lot.insert("aggregate_lot_id", id);
    if (code)
        lot.insert("lot_code", code);
    return lot;
}

class SendSelectedLotsDialogTest : public DispatchFixture
{
protected:
    void TearDown() override
    {
        // The dialog goes with the window, so this happens while the state it was given still
        // exists.
        window.reset();
        DispatchFixture::TearDown();
    }
    // Can be called again in the same test once the earlier window is gone. The assertion at the
    // end leaves only this function, so a test would carry on with a null dialog.
    void open(QList<QVariantMap> lots)
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 900);
        window->show();
        // Each opening gets a record of its own, so a late answer from an earlier dialog cannot
        // mark the new one as finished.
        outcome = std::make_shared<Outcome>();
        // The returned task is dropped on purpose: a QCoro coroutine starts at once and keeps
        // running without its task object.
        run(window.get(), *state, std::move(lots), outcome);
        dialog = Ui::waitFor<SendSelectedLotsToProcessingDialog>(window.get(), QStringLiteral("sendSelectedLotsDialog"));
        ASSERT_TRUE(dialog);
    }
    // What the dialog's run gave. The run may end after its test (a dialog left open goes
    // with the window at tear-down and answers later): it holds this, never the fixture.
    struct Outcome {
        bool finished = false;
        bool result = false;
        int issuedSignals = 0;
    };
    // Static and fed by parameters, so that the coroutine holds no pointer to the fixture. The
    // shared pointer is taken by value and keeps the record alive as long as the coroutine exists.
    static QCoro::Task<> run(QWidget *window, AppState &state, QList<QVariantMap> lots, std::shared_ptr<Outcome> outcome)
    {
        const bool ok = co_await SendSelectedLotsToProcessingDialog::show(window, state, std::move(lots),
                                                                           [outcome] { ++outcome->issuedSignals; });
        outcome->result = ok;
        // Set last, so whoever sees finished as true can rely on result.
        outcome->finished = true;
    }
    // Returns when the run has ended, the dialog has been deleted, or the dialog is open but no
    // longer submitting, as after a refusal. The dialog may vanish slightly before its answer is
    // recorded, so tests that expect success wait for finished afterwards.
    void submitAndWait()
    {
        ASSERT_TRUE(Ui::click(dialog, QStringLiteral("handoverSubmit")));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            settle();
            // A dispatch that went closes the dialog, which is then deleted.
            return outcome->finished || !dialog || !dialog->isSubmitting();
        }, 5000));
    }
    // Gives an empty text when the banner is missing or hidden, so old text in a hidden banner
    // does not count. The dialog must still exist.
    QString banner() const
    {
        auto *box = dialog->findChild<QWidget *>(QStringLiteral("handoverBanner"));
        auto *label = box ? box->findChild<QLabel *>(QStringLiteral("bannerText")) : nullptr;
        return label && box->isVisible() ? label->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    // Becomes null by itself when the dialog is deleted, which submitAndWait depends on.
    QPointer<SendSelectedLotsToProcessingDialog> dialog;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

} // namespace

TEST(SendSelectedLotsTexts, TitleAndSummary)
{
    using D = SendSelectedLotsToProcessingDialog;
    EXPECT_EQ(D::title(1), QStringLiteral("Dispatch to Processing"));
    EXPECT_EQ(D::title(5), QStringLiteral("Dispatch 5 Lots to Processing"));
    const QList<QVariantMap> five = {selectedLot("1", "A", 100.2, 2.9), selectedLot("2", nullptr, 50, 1),
                                     selectedLot("3", "C", 0, 0), selectedLot("4", "D", 10, 1), selectedLot("5", "E", 0, 0)};
    // The first three lots are named, the one without a code appears as "Lot", and the other two
    // are only counted.
    EXPECT_EQ(D::summaryCodes(five), QStringLiteral("A, Lot, C +2 more"));
    // The weights add up to 100.2 + 50 + 10 = 160.2. The bags add up to 4.9 and are shown as 4,
    // cut off and not rounded.
    EXPECT_EQ(D::summaryTotals(five), QStringLiteral("160.2 kg (4 bags) · Reception → Processing"));
    EXPECT_EQ(D::summaryCodes({five[0]}), QStringLiteral("A"));
    // English in a Swahili session too.
    AppState::instance().language = QStringLiteral("Kiswahili");
    const QString titleInSwahiliSession = D::title(5);
    const QString totalsInSwahiliSession = D::summaryTotals(five);
    // The language belongs to the shared AppState, so it is put back before the checks and does
    // not carry over into other tests.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(titleInSwahiliSession, QStringLiteral("Dispatch 5 Lots to Processing"));
    EXPECT_EQ(totalsInSwahiliSession, QStringLiteral("160.2 kg (4 bags) · Reception → Processing"));
}

TEST_F(SendSelectedLotsDialogTest, ARefusalReportsWhatWentAndARetrySendsOnlyTheRest)
{
    QStringList refuse{QStringLiteral("L-3")};
    m_backend.onRpc(QStringLiteral("issue_lot_to_processing"), [&refuse](const QJsonObject &p) {
        const QString lot = p.value("p_lot").toString();
        // L-3 is refused once only: the first call takes it off the list, so the retry goes
        // through.
        if (refuse.contains(lot)) {
            refuse.removeAll(lot);
            return FakeReply::json(400, QJsonObject{{"message", "Lot is not available in Reception"}, {"code", "P0001"}});
        }
        return FakeReply::json(200, QJsonObject{{"status", lot == QLatin1String("L-3") ? "parchment_ready_for_dispatch"
                                                                                       : "pending_acceptance"}});
    });
    const QString note = tempPath(QStringLiteral("signed-note.pdf"));
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 signed");
    file.close();
    ScriptedFilePicker &picker = ScriptedFilePicker::installed();
    // The picker is shared, so calls are counted from this starting value and not from zero.
    const qsizetype pickerCalls = picker.calls().size();
    picker.scriptFile(note);

    open({selectedLot("L-1", "AGG-1", 600, 10), selectedLot(nullptr, "AGG-2", 100, 2), selectedLot("L-3", "AGG-3", 300, 5)});
    // The button counts all three selected lots, although the one without an id cannot be sent;
    // the note after the refusal therefore speaks of 2.
    EXPECT_EQ(Ui::find<QPushButton>(dialog, QStringLiteral("handoverSubmit"))->text(), QStringLiteral("Dispatch 3 Lots to Processing"));
    Ui::find<QPlainTextEdit>(dialog, QStringLiteral("handoverReason"))->setPlainText(QStringLiteral("  Covering for Mary  "));
    // Notes made of blanks only are sent as null, whereas the reason is trimmed and sent.
    Ui::find<QPlainTextEdit>(dialog, QStringLiteral("handoverNotes"))->setPlainText(QStringLiteral("   "));
    submitAndWait();
    ASSERT_FALSE(outcome->finished);
    // One lot went before the refusal: the explanation, how many went, and the screen behind reloads.
    EXPECT_TRUE(banner().startsWith(QStringLiteral("This lot cannot be sent to Processing because it is no longer in Reception.")));
    EXPECT_TRUE(banner().contains(QStringLiteral("1 of 2 lots already went to Processing")));
    // The signal comes although the run ended in a refusal, because L-1 had already gone.
    EXPECT_EQ(outcome->issuedSignals, 1);
    QList<QJsonObject> calls = rpcCalls(QStringLiteral("issue_lot_to_processing"));
    ASSERT_EQ(calls.size(), 2); // the lot without an id is skipped
    EXPECT_EQ(calls[0].value("p_manager_override_reason"), QJsonValue("Covering for Mary"));
    EXPECT_TRUE(calls[0].value("p_notes").isNull());
    const QString stored = calls[0].value("p_handover_note_path").toString();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_EQ(picker.calls().size(), pickerCalls + 1);

    // The retry: the uploaded note again, only the lot that had not gone.
    submitAndWait();
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return outcome->finished; }, 3000));
    EXPECT_TRUE(outcome->result);
    // Two calls from the first run, L-1 and the refused L-3, and one from the retry. L-1 is not
    // sent again.
    calls = rpcCalls(QStringLiteral("issue_lot_to_processing"));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[2].value("p_lot"), QJsonValue("L-3"));
    EXPECT_EQ(calls[2].value("p_handover_note_path").toString(), stored);
    // No further picker call: the retry sends the path stored the first time.
    EXPECT_EQ(picker.calls().size(), pickerCalls + 1);
    EXPECT_EQ(outcome->issuedSignals, 2);
    // The message covers both runs: L-1 was sent in the first, and L-3 became ready for dispatch
    // in the second.
    EXPECT_EQ(shownNotice(window.get()),
              QStringLiteral("1 lot(s) sent to processing. 1 dry parchment lot(s) are ready for mill dispatch."));
}

TEST_F(SendSelectedLotsDialogTest, NoLotIdsIsRefusedAndACancelledPickerSendsNothing)
{
    // The backend would accept any lot, so an empty call list shows that the dialog itself held
    // the request back.
    m_backend.onRpc(QStringLiteral("issue_lot_to_processing"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonObject{{"status", "pending_acceptance"}}); });
    open({selectedLot(nullptr, "AGG-9", 10, 1)});
    submitAndWait();
    EXPECT_FALSE(outcome->finished);
    EXPECT_FALSE(banner().isEmpty());
    EXPECT_TRUE(rpcCalls(QStringLiteral("issue_lot_to_processing")).isEmpty());
    window.reset();
    settle();

    ScriptedFilePicker::installed().scriptFile(QString()); // cancelled
    open({selectedLot("L-1", "AGG-1", 10, 1)});
    Ui::find<QPlainTextEdit>(dialog, QStringLiteral("handoverReason"))->setPlainText(QStringLiteral("Covering"));
    // A reason without a typed reference asks for a signed note. With the pick cancelled there is
    // none, so the banner explains this and nothing is sent.
    submitAndWait();
    EXPECT_FALSE(outcome->finished);
    EXPECT_TRUE(banner().startsWith(QStringLiteral("💡 Manager coverage requires")));
    EXPECT_TRUE(rpcCalls(QStringLiteral("issue_lot_to_processing")).isEmpty());
    // A typed reference: no picker, one lot sent.
    Ui::find<QLineEdit>(dialog, QStringLiteral("handoverReference"))->setText(QStringLiteral("HND-2026-1"));
    // Typing the reference is enough to clear the banner; no new submit is needed.
    EXPECT_TRUE(banner().isEmpty());
    submitAndWait();
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return outcome->finished; }, 3000));
    EXPECT_TRUE(outcome->result);
    // The typed reference travels in the same parameter that otherwise carries the path of the
    // uploaded note.
    EXPECT_EQ(rpcCalls(QStringLiteral("issue_lot_to_processing")).first().value("p_handover_note_path"), QJsonValue("HND-2026-1"));
    EXPECT_EQ(shownNotice(window.get()), QStringLiteral("Lot sent to Processing for acceptance."));
}

TEST_F(SendSelectedLotsDialogTest, ADatabaseRefusalIsShownInWordsForPeople)
{
    m_backend.onRpc(QStringLiteral("issue_lot_to_processing"), [](const QJsonObject &) {
        return FakeReply::json(403, QJsonObject{{"message", "permission denied for table aggregate_lots"}, {"code", "42501"}});
    });
    open({selectedLot("L-1", "AGG-1", 10, 1)});
    Ui::find<QLineEdit>(dialog, QStringLiteral("handoverReference"))->setText(QStringLiteral("HND-2026-1"));
    submitAndWait();
    EXPECT_FALSE(outcome->finished);
    EXPECT_FALSE(banner().isEmpty());
    // The raw database text names a table and must reach neither the banner nor a notice; the
    // banner still has to say something.
    EXPECT_FALSE(banner().contains(QLatin1String("permission denied")));
    EXPECT_FALSE(shownNotice(window.get()).contains(QLatin1String("aggregate_lots")));
}
