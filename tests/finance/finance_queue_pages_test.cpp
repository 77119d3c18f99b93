// The finance queue pages: deduction disputes, remittance batches and guarantee shortfalls,
// their dialogs, keys and refusals.
#include "finance_fixture.h"
#include "screens/aggregator/finance/finance_credit_disputes_screen.h"
#include "screens/aggregator/finance/finance_guarantee_shortfalls_screen.h"
#include "screens/aggregator/finance/finance_remittance_batches_screen.h"
#include "services/app_state.h"
#include "support/ui_driver.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the three finance queue screens through a real window and navigator against the fake
// backend, then checks the cards shown, the parameters sent and the notice that follows. Each test
// first registers the answers of the procedures, because opening a page starts its first load. It
// then presses buttons on the cards or calls the page's own action, fills in the modal and waits
// for the request or the notice. The page reads the fixture's AppState through a bare pointer, so
// changing the state in the middle of a test affects a page that is already open. Cards are looked
// up again after each reload instead of being kept.
class FinanceQueuePagesTest : public FinanceStateUiTest
{
protected:
    template <typename Page>
    Page *openPage(const QString &name)
    {
        // The builder captures the bare pointer by value. The fixture keeps ownership, and its
        // TearDown deletes the window before it resets the state, so the page does not outlive
        // what it points to.
        AppState *state = m_state.get();
        auto *page = open<Page>(name, [state](QWidget *parent) { return new Page(parent, state); });
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a page.
        EXPECT_NE(page, nullptr);
        waitLoaded(page);
        return page;
    }
    // Waits for any state other than loading, so a failed load ends the wait as well. Callers
    // therefore check the cards themselves to know that the rows arrived.
    void waitLoaded(FinanceQueuePage *page)
    {
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return page->loadState() != FinanceQueuePage::LoadState::loading; }));
        // Runs the events the finished load has left in the queue, so that the cards are read
        // after them.
        QCoreApplication::processEvents();
    }
    // The reply is the same whatever parameters are sent. The value is captured by copy because
    // the handler runs long after this call has returned.
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    QList<QWidget *> cards() const
    {
        // Searches only the page on top of the navigator. isHidden looks at the card's own flag
        // and not at its ancestors, so a card counts even while the page around it is not yet
        // visible.
        QList<QWidget *> out;
        for (QWidget *card : top()->findChildren<QWidget *>(QStringLiteral("financeQueueCard")))
            if (!card->isHidden())
                out.append(card);
        return out;
    }
    static QString textOf(QWidget *card, const char *name)
    {
        auto *label = card->findChild<QLabel *>(QLatin1String(name));
        // The marker keeps a missing label apart from an empty one, and a failed comparison then
        // prints it instead of crashing on a null label.
        return label ? label->text() : QStringLiteral("<none>");
    }
};

// Goes through the dialog in three stages: three attempts that must send nothing, one rejection
// that must be sent exactly once, and one submission while offline that must leave the count of
// calls at one.
TEST_F(FinanceQueuePagesTest, DisputeResolutionNeedsNotesAndSendsTheDecision)
{
    answer(QStringLiteral("list_open_credit_deduction_disputes"), FinanceTest::arr(R"([
        {"dispute_id": "d1", "farmer_name": "Achieng Otieno", "applied_amount": 420.5, "reason": "Never collected",
         "dispute_status": "open"}])"));
    answer(QStringLiteral("resolve_credit_deduction_dispute"), QJsonValue());
    auto *page = openPage<FinanceCreditDisputesScreen>(QStringLiteral("FinanceCreditDisputesScreen"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(textOf(cards().first(), "queueCardTitle"), QStringLiteral("Achieng Otieno · KES 420.5"));
    EXPECT_EQ(textOf(cards().first(), "queueCardSubtitle"), QStringLiteral("Agrovert · Never collected\nStatus: open"));

    struct Attempt {
        const char *notes;
        bool submit;
    };
    // Each attempt isolates one reason for sending nothing. "ab" is too short, the five spaces are
    // longer than that but trim to nothing, and the last has good notes but is cancelled.
    for (const Attempt &attempt : {Attempt{"ab", true}, Attempt{"     ", true}, Attempt{"Checked receipts", false}}) {
        cards().first()->findChild<QPushButton *>(QStringLiteral("resolveDisputeButton"))->click();
        ResponsiveModal *dialog = waitModal();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("resolutionNotesField"))->setPlainText(QLatin1String(attempt.notes));
        const char *button = attempt.submit ? "submitResolutionButton" : "dialogCancelButton";
        dialog->findChild<QPushButton *>(QLatin1String(button))->click();
        // The modal must be gone before the next pass, otherwise waitModal would return the old
        // dialog at once and the notes would go into it.
        ASSERT_TRUE(waitClosed());
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(calls(QStringLiteral("resolve_credit_deduction_dispute")).isEmpty()) << "short notes or cancel send nothing";
    // No notice may be showing here, because the wait after the real submission takes the first
    // non-empty text as its result.
    EXPECT_TRUE(noticeText().isEmpty());

    cards().first()->findChild<QPushButton *>(QStringLiteral("resolveDisputeButton"))->click();
    ResponsiveModal *dialog = waitModal();
    ASSERT_NE(dialog, nullptr);
    // The dialog writes the amount as the card does.
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("disputeAmount"))->text(), QStringLiteral("Amount: KES 420.5"));
    // Switching this off turns the decision into a rejection, which shows up twice below: in the
    // wording of the notice and in p_upheld.
    dialog->findChild<QAbstractButton *>(QStringLiteral("upholdSwitch"))->setChecked(false);
    // The spaces around the text are there to be trimmed: the procedure must receive "Collected at
    // Tumaini" without them.
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("resolutionNotesField"))->setPlainText(QStringLiteral("  Collected at Tumaini  "));
    snapshot(QStringLiteral("finance_dispute_dialog"));
    dialog->findChild<QPushButton *>(QStringLiteral("submitResolutionButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Dispute rejected."));
    const QList<QJsonObject> sent = calls(QStringLiteral("resolve_credit_deduction_dispute"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("p_dispute_id").toString(), QStringLiteral("d1"));
    EXPECT_EQ(sent.first().value("p_resolution").toString(), QStringLiteral("Collected at Tumaini"));
    // The default of true makes the check fail when the parameter is missing or is not a boolean,
    // so only an explicit false passes.
    EXPECT_FALSE(sent.first().value("p_upheld").toBool(true));
    // Opening the page was load 1, so a count of 2 means exactly one reload followed the
    // resolution.
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return page->loadCount() == 2u; })) << "the list is read again";

    // Offline, the resolution is refused before anything is sent.
    waitLoaded(page);
    // The page is already open and its list is loaded, so only the submission below meets the
    // offline state.
    m_state->isOnline = false;
    ASSERT_FALSE(cards().isEmpty());
    cards().first()->findChild<QPushButton *>(QStringLiteral("resolveDisputeButton"))->click();
    dialog = waitModal();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("resolutionNotesField"))->setPlainText(QStringLiteral("Upheld"));
    dialog->findChild<QPushButton *>(QStringLiteral("submitResolutionButton"))->click();
    // The notice of the rejection may still be on screen, so the wait is for a different text. The
    // check after it then rules out an empty one.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() != QStringLiteral("Dispute rejected."); }));
    EXPECT_FALSE(noticeText().isEmpty());
    EXPECT_EQ(calls(QStringLiteral("resolve_credit_deduction_dispute")).size(), 1) << "nothing sent offline";
}

// Covers approval and creation in one session. Approval has no dialog, while creation goes through
// one and must reuse its idempotency key when the user tries again after a failure.
TEST_F(FinanceQueuePagesTest, RemittanceApprovalIsSentAtOnceAndARetriedBatchKeepsItsKey)
{
    // The two rows differ on purpose. The first has a store name and no status, which reads as
    // draft and can be approved. The second is approved and has only a store id.
    answer(QStringLiteral("list_agrovet_remittance_batches"), FinanceTest::arr(R"([
        {"remittance_batch_id": "rb1", "store_name": "Tumaini Agrovet", "total_amount": 5400.75, "batch_number": "RB-001",
         "payment_method": "bank_transfer"},
        {"remittance_batch_id": "rb2", "agrovet_store_id": "st-2", "status": "approved", "total_amount": 100,
         "batch_number": "RB-002", "payment_method": "mpesa_b2b"}])"));
    answer(QStringLiteral("list_unremitted_credit_deduction_stores"), FinanceTest::arr(R"([
        {"agrovet_store_id": "st-1", "store_name": "Tumaini Agrovet", "pending_amount": 1200.5, "line_count": 3}])"));
    // A slow approval, so the button can be seen while it runs.
    m_backend.onRpc(QStringLiteral("approve_agrovet_remittance_batch"), [](const QJsonObject &) {
        FakeReply reply = FakeReply::json(200, QJsonValue());
        reply.delayMs = 300;
        return reply;
    });
    // The backend makes one batch per key.
    auto keys = std::make_shared<QStringList>();
    // The list of keys is shared because the handler lives in the backend while the test reads it
    // at the end. A repeated key gets the same batch id back: the first key gives rb-1 every time,
    // and a second key would give rb-2.
    m_backend.onRpc(QStringLiteral("create_agrovet_remittance_batch"), [keys](const QJsonObject &p) {
        const QString key = p.value("p_idempotency_key").toString();
        if (!keys->contains(key))
            keys->append(key);
        return FakeReply::json(200, QJsonValue(QStringLiteral("rb-") + QString::number(keys->indexOf(key) + 1)));
    });
    auto *page = openPage<FinanceRemittanceBatchesScreen>(QStringLiteral("FinanceRemittanceBatchesScreen"));
    ASSERT_EQ(cards().size(), 2);
    EXPECT_EQ(textOf(cards().at(0), "queueCardSubtitle"), QStringLiteral("RB-001 · draft · bank transfer"));
    // A store known only by its id is named by it; the amount reads as sent.
    EXPECT_EQ(textOf(cards().at(1), "queueCardTitle"), QStringLiteral("st-2 · KES 100"));
    EXPECT_EQ(textOf(cards().at(1), "queueCardSubtitle"), QStringLiteral("RB-002 · approved · mpesa b2b"));
    // A null result is the expectation: an approved batch has no approve button at all, not a
    // disabled one.
    EXPECT_EQ(cards().at(1)->findChild<QPushButton *>(QStringLiteral("approveBatchButton")), nullptr);
    snapshot(QStringLiteral("finance_remittance_batches"));
    snapshotNarrowAndWide(QStringLiteral("finance_remittance_batches"));

    // "Approve" sends the approval at once, with no dialog, and stays usable meanwhile.
    QPushButton *approve = cards().at(0)->findChild<QPushButton *>(QStringLiteral("approveBatchButton"));
    approve->click();
    // The request has now reached the backend, but its answer is held for 300 ms. The two checks
    // that follow therefore see the page while the approval is still running.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !calls(QStringLiteral("approve_agrovet_remittance_batch")).isEmpty(); }));
    EXPECT_EQ(modal(), nullptr) << "no confirmation";
    EXPECT_TRUE(approve->isEnabled());
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() == QStringLiteral("Remittance batch approved."); }));
    // Counted after the success notice, so a second request sent during the delay would show up
    // here.
    ASSERT_EQ(calls(QStringLiteral("approve_agrovet_remittance_batch")).size(), 1);
    EXPECT_EQ(calls(QStringLiteral("approve_agrovet_remittance_batch")).first().value("p_batch_id").toString(),
              QStringLiteral("rb1"));
    waitLoaded(page);

    // The create's replies are lost (every attempt of the network layer): the retry
    // carries the same key and the backend holds one batch.
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/create_agrovet_remittance_batch"), 3);
    // The first press meets the lost replies and the second gets a normal answer. Both choose the
    // same store and method, so they stand for one intended batch.
    for (int press = 0; press < 2; ++press) {
        // Clears any loss not yet used up, because a leftover one would swallow the reply the
        // second press needs.
        if (press == 1)
            m_backend.clearLostReplies();
        page->createBatch();
        ResponsiveModal *dialog = waitModal();
        ASSERT_NE(dialog, nullptr);
        auto *method = dialog->findChild<QComboBox *>(QStringLiteral("remittanceMethodChoice"));
        ASSERT_NE(method, nullptr);
        // The index depends on the order of the choices in the box. The check of p_payment_method
        // below fails if another method moves into this place.
        method->setCurrentIndex(1); // bank transfer
        dialog->findChild<QPushButton *>(QStringLiteral("createBatchButton"))->click();
        ASSERT_TRUE(waitClosed());
        if (press == 0) {
            // The last notice known is the one from the approval, so any other text marks the
            // outcome of the failed creation.
            ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() != QStringLiteral("Remittance batch approved."); }))
                << "the lost reply is reported";
        } else {
            ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() == QStringLiteral("Remittance batch created."); }));
        }
        waitLoaded(page);
        Ui::settle();
    }
    const QList<QJsonObject> sent = calls(QStringLiteral("create_agrovet_remittance_batch"));
    // Repeats made by the network layer are counted as calls too, so the total can exceed the two
    // presses. Only the lower bound is fixed.
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(keys->size(), 1) << keys->join(QLatin1Char(',')).toStdString();
    // The key starts with the operation and the store id. What follows the last colon is left open
    // here, but it must be the same in every request.
    EXPECT_TRUE(keys->first().startsWith(QStringLiteral("remit:st-1:")));
    for (const QJsonObject &body : sent) {
        EXPECT_EQ(body.value("p_idempotency_key").toString(), keys->first());
        EXPECT_EQ(body.value("p_payment_method").toString(), QStringLiteral("bank_transfer"));
        EXPECT_EQ(body.value("p_agrovet_store_id").toString(), QStringLiteral("st-1"));
    }
}

// Approves the same shortfall twice and then requests a new draw with three typed amounts,
// checking which of them reach the backend and with what values.
TEST_F(FinanceQueuePagesTest, ShortfallDrawsKeepTheirKeyAndTheMaximumIsAGuide)
{
    answer(QStringLiteral("list_pending_guarantee_shortfalls"), FinanceTest::arr(R"([
        {"shortfall_id": "g1", "farmer_name": "Kamau Njoroge", "amount": 750, "store_name": "Tumaini Agrovet",
         "season": "2026", "reason_context": "Crop failure"}])"));
    // The unpaid balance of this record is 900 - 150 = 750, which is the amount the request dialog
    // must offer first.
    m_backend.table(QStringLiteral("agrovet_input_financing"))
        .insert(FinanceTest::obj(R"({"id": "f1", "approval_status": "disbursed", "organization_id": "coop-1",
                                     "item_name": "Urea", "farmer_phone": "0711000111", "total_cost": 900, "amount_repaid": 150})"));
    m_backend.table(QStringLiteral("agrovets"));
    answer(QStringLiteral("approve_cooperative_guarantee_shortfall"), QJsonValue());
    answer(QStringLiteral("request_cooperative_guarantee_shortfall"), QJsonValue(QStringLiteral("g2")));
    auto *page = openPage<FinanceGuaranteeShortfallsScreen>(QStringLiteral("FinanceGuaranteeShortfallsScreen"));
    ASSERT_EQ(cards().size(), 1);
    EXPECT_EQ(textOf(cards().first(), "queueCardTitle"), QStringLiteral("Kamau Njoroge · KES 750"));

    // The list answer is fixed, so the approved shortfall comes back after the reload and can be
    // approved again. That repeats the action for one id without a second row.
    for (int attempt = 0; attempt < 2; ++attempt) {
        cards().first()->findChild<QPushButton *>(QStringLiteral("approveShortfallButton"))->click();
        ResponsiveModal *dialog = waitModal();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton *>(QStringLiteral("confirmApproveShortfallButton"))->click();
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return calls(QStringLiteral("approve_cooperative_guarantee_shortfall")).size() == attempt + 1; }));
        // The approval reloads the page once it is answered.
        ASSERT_TRUE(FinanceTest::waitUntil([&] {
            // Opening the page was load 1, so the first approval must lead to 2 and the second to
            // 3. The state is checked as well, so that the next pass does not press a card of a
            // list still being read.
            return page->loadCount() == quint64(attempt + 2) && page->loadState() == FinanceQueuePage::LoadState::loaded;
        }));
        QCoreApplication::processEvents();
        ASSERT_FALSE(cards().isEmpty());
    }
    // The key is built from the shortfall id alone, so both approvals carry the same one and the
    // backend can treat them as one operation.
    for (const QJsonObject &body : calls(QStringLiteral("approve_cooperative_guarantee_shortfall")))
        EXPECT_EQ(body.value("p_idempotency_key").toString(), QStringLiteral("guarantee:g1"));

    // The request dialog opens on the first record's whole unpaid balance; an amount that is
    // no positive number sends nothing, one above the balance is sent as typed (the label's
    // maximum is not enforced: the backend judges the draw).
    struct Typed {
        const char *amount;
        bool sent;
    };
    // The accepted amount has to stay last, because the count of requests below is a running
    // total: 0, 0 and then 1.
    for (const Typed &typed : {Typed{"0", false}, Typed{"abc", false}, Typed{"800", true}}) {
        waitLoaded(page);
        page->requestShortfall();
        ResponsiveModal *dialog = waitModal();
        ASSERT_NE(dialog, nullptr);
        QLineEdit *amount = dialog->findChild<QLineEdit *>(QStringLiteral("shortfallAmountField"));
        ASSERT_NE(amount, nullptr);
        // Checked on every pass, so an amount typed in an earlier dialog must not carry over into
        // the next one.
        EXPECT_EQ(amount->text(), QStringLiteral("750"));
        amount->setText(QLatin1String(typed.amount));
        dialog->findChild<QPushButton *>(QStringLiteral("submitShortfallButton"))->click();
        // The dialog closes for refused amounts too, so its closing says nothing about whether a
        // request was sent.
        ASSERT_TRUE(waitClosed());
        if (typed.sent)
            FinanceTest::waitUntil([&] { return !calls(QStringLiteral("request_cooperative_guarantee_shortfall")).isEmpty(); });
        else
            QTest::qWait(100); // a request would have been sent by now
        // For the accepted amount the wait above ignores its own result, and this count is what
        // reports a request that never came.
        EXPECT_EQ(calls(QStringLiteral("request_cooperative_guarantee_shortfall")).size(), typed.sent ? 1 : 0) << typed.amount;
    }
    const QList<QJsonObject> requests = calls(QStringLiteral("request_cooperative_guarantee_shortfall"));
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject sent = requests.first();
    EXPECT_EQ(sent.value("p_financing_id").toString(), QStringLiteral("f1"));
    // 800 is above the balance of 750 and still arrives unchanged, neither cut down to the maximum
    // nor refused by the page.
    EXPECT_EQ(sent.value("p_amount").toDouble(), 800.0);
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("Season-end agrovert recovery shortfall"));
}

} // namespace
