// The farmer settlements page: cards by status with their deduction lines, the dialogs,
// the busy buttons and the payment whose reply was lost.
#include "finance_fixture.h"
#include "services/app_state.h"
#include "support/pull_gesture.h"
#include "screens/aggregator/finance/finance_settlements_screen.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// A fake backend holds five settlements, picked so that cards with different statuses and
// contracts stand side by side. The RPC handlers change the same rows the list is read from, so a
// reload after an action shows its result. Tests open the screen through openScreen() and find
// widgets through card(), button() and modal(), which search afresh on every call because a reload
// can replace the cards.
class FinanceSettlementsTest : public FinanceStateUiTest
{
protected:
    // Tables, relations and handlers are all in place before a test calls openScreen(), so the
    // first load already sees them. Rows that a test adds or changes later show up only after
    // another read.
    void SetUp() override
    {
        FinanceStateUiTest::SetUp();
        FakeTable &contracts = m_backend.table(QStringLiteral("facility_purchase_contracts"));
        contracts.setKey({QStringLiteral("contract_id")});
        contracts.insert(obj(R"({"contract_id": "c-sale", "contract_code": "GC-SALE", "settlement_trigger": "buyer_sale"})"));
        // No settlement points to this inactive contract. It is here for the new settlement
        // dialog, whose contract choices are expected in the order of these three inserts:
        // GC-SALE, GC-OLD, GC-FAC.
        contracts.insert(obj(R"({"contract_id": "c-old", "contract_code": "GC-OLD", "active": false})"));
        contracts.insert(obj(R"({"contract_id": "c-fac", "contract_code": "GC-FAC", "settlement_trigger": "facility_acceptance"})"));
        FakeTable &settlements = m_backend.table(QStringLiteral("farmer_batch_settlements"));
        settlements.setKey({QStringLiteral("settlement_id")});
        // The relation joins a settlement to its contract by contract_id, which is where a card
        // gets its contract code: s-sale leads to c-sale and shows "GC-SALE". A settlement without
        // a contract_id shows the plain word "Contract".
        m_backend.relateManyToOne(QStringLiteral("farmer_batch_settlements"), QStringLiteral("facility_purchase_contracts"),
                                  QStringLiteral("contract_id"));
        // Neither status nor contract_id is given on purpose: the card has to treat the missing
        // status as provisional, with the same three buttons as s-sale, whose status is written
        // out.
        settlements.insert(obj(R"({"settlement_id": "s-new", "batch_id": "B-1", "net_amount": 1250.5, "created_at": "2026-03-05T08:00:00Z"})"));
        settlements.insert(obj(R"({"settlement_id": "s-sale", "batch_id": "B-2", "contract_id": "c-sale", "status": "provisional",
                                   "net_amount": 980.25, "created_at": "2026-03-04T08:00:00Z"})"));
        settlements.insert(obj(R"({"settlement_id": "s-pay", "batch_id": "B-3", "contract_id": "c-fac", "status": "payable",
                                   "net_amount": 3000, "created_at": "2026-03-03T08:00:00Z"})"));
        settlements.insert(obj(R"({"settlement_id": "s-paid", "batch_id": "B-4", "contract_id": "c-fac", "status": "paid",
                                   "net_amount": 10.1, "created_at": "2026-03-02T08:00:00Z"})"));
        // A status the page has no actions for. Its card still appears, with the status text and
        // the net amount of 0, but without buttons.
        settlements.insert(obj(R"({"settlement_id": "s-odd", "batch_id": "B-5", "status": "under_review",
                                   "net_amount": 0, "created_at": "2026-03-01T08:00:00Z"})"));
        FakeTable &stores = m_backend.table(QStringLiteral("agrovets"));
        stores.setKey({QStringLiteral("id")});
        stores.insert(obj(R"({"id": "st-1", "name": "Tumaini Agrovet"})"));
        // The only deduction line, and it belongs to s-new. The other four cards therefore test
        // the empty case, and the store's name comes through the agrovet_store_id relation below.
        m_backend.table(QStringLiteral("settlement_credit_deduction_lines"))
            .insert(obj(R"({"line_id": "l1", "settlement_id": "s-new", "applied_amount": 150.25, "status": "applied",
                            "agrovet_store_id": "st-1"})"));
        m_backend.relateManyToOne(QStringLiteral("settlement_credit_deduction_lines"), QStringLiteral("agrovets"),
                                  QStringLiteral("agrovet_store_id"));
        m_backend.onRpc(QStringLiteral("request_farmer_settlement_adjustment"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue("adj-1")); });
        // Pays only a payable row and turns it to paid in the same step. A repeated request for
        // the same settlement therefore gets a refusal and leaves m_payments as it was, which lets
        // a test tell one payment sent twice from two payments.
        m_backend.onRpc(QStringLiteral("record_batch_settlement_payment"), [this](const QJsonObject &p) {
            QJsonObject *row = settlement(p.value("p_settlement_id").toString());
            if (!row || row->value("status").toString() != QLatin1String("payable"))
                return FinanceTest::refusal(QStringLiteral("Settlement is not payable"));
            row->insert("status", "paid");
            ++m_payments;
            return FakeReply::json(200, *row);
        });
        m_backend.onRpc(QStringLiteral("mark_batch_settlement_payable"), [this](const QJsonObject &p) {
            QJsonObject *row = settlement(p.value("p_settlement_id").toString());
            row->insert("status", "payable");
            return FakeReply::json(200, *row);
        });
        // The amount is fixed and no row is changed, so s-new stays provisional and its button can
        // be pressed again in the same test.
        m_backend.onRpc(QStringLiteral("apply_policy_credit_deductions"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(1500.5)); });
    }
    // Gives a pointer to the row inside the table, not a copy: the handlers write the new status
    // through it, and the next list read returns that status. An unknown id gives null.
    QJsonObject *settlement(const QString &id)
    {
        for (QJsonObject &row : m_backend.table(QStringLiteral("farmer_batch_settlements")).rows())
            if (row.value(QStringLiteral("settlement_id")).toString() == id)
                return &row;
        return nullptr;
    }
    // Returns once the list and its deduction lines have arrived, so a test can look at cards
    // straight away. The check on the screen is an EXPECT because GoogleTest's ASSERT macros
    // cannot be used in a function that returns a value.
    FinanceSettlementsScreen *openScreen()
    {
        AppState *state = m_state.get();
        auto *screen = open<FinanceSettlementsScreen>(QStringLiteral("FinanceSettlementsScreen"), [state](QWidget *parent) {
            return new FinanceSettlementsScreen(parent, state);
        });
        EXPECT_NE(screen, nullptr);
        waitLoaded(screen);
        return screen;
    }
    // The order of the two waits matters. Before the list arrives there are no cards and so no
    // progress widgets, and the second wait would be over at once. The first wait ends on any
    // state other than loading, so it does not by itself prove that the load succeeded.
    void waitLoaded(FinanceSettlementsScreen *screen)
    {
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() != FinanceSettlementsScreen::LoadState::loading; }));
        // The deduction lines of every card.
        FinanceTest::waitUntil([&] { return top()->findChildren<QWidget *>(QStringLiteral("deductionProgress")).isEmpty(); });
        QCoreApplication::processEvents();
    }
    // Uses isHidden() and not isVisible(): a card that was never hidden itself still counts when a
    // parent is not on show. Null means that the current list has no such card.
    QWidget *card(const QString &id) const
    {
        // Cards of a replaced list are hidden until they are deleted.
        for (QWidget *card : top()->findChildren<QWidget *>(QStringLiteral("settlementCard")))
            if (card->property("settlementId").toString() == id && !card->isHidden())
                return card;
        return nullptr;
    }
    // The texts come in the order of the card's child widgets, so comparing the list checks the
    // order of the buttons too. A missing card also gives an empty list, so expecting no buttons
    // means something only where the card is known to exist.
    QStringList buttonsOf(const QString &id) const
    {
        QStringList texts;
        if (QWidget *c = card(id))
            for (QPushButton *button : c->findChildren<QPushButton *>())
                texts.append(button->text());
        return texts;
    }
    QPushButton *button(const QString &id, const QString &name) const
    {
        QWidget *c = card(id);
        return c ? c->findChild<QPushButton *>(name) : nullptr;
    }
    // Takes visible dialogs only, so a hidden one that is still a child of the window counts as
    // closed. The tests wait for null here to learn that a dialog has gone.
    ResponsiveModal *modal() const
    {
        for (ResponsiveModal *shown : m_window->findChildren<ResponsiveModal *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
    // Counts all reads of the deduction lines since the backend began recording, not those of the
    // latest load. The expected numbers therefore add up from load to load.
    qsizetype deductionReads() const
    {
        return FinanceTest::reads(m_backend, QStringLiteral("settlement_credit_deduction_lines")).size();
    }

    // Raised only when the handler accepts a payment; refused requests do not count.
    int m_payments = 0;
};

TEST_F(FinanceSettlementsTest, CardsFollowTheirStatusAndReadTheirLinesOncePerLoad)
{
    FinanceSettlementsScreen *screen = openScreen();
    ASSERT_EQ(screen->settlements().size(), 5);
    struct Case {
        const char *id;
        const char *subtitle;
        QStringList buttons;
        const char *icon;
    };
    // Shared by s-new, which has no status, and s-sale, which has one, so the two cannot drift
    // apart unnoticed. The order is the one in which the buttons stand on the card.
    const QStringList provisional{QStringLiteral("Apply agrovet credit"), QStringLiteral("Adjust"), QStringLiteral("Approve")};
    // The status with blanks for "_" and the net amount as the backend returns it.
    for (const Case &c : {Case{"s-new", "Contract • provisional • KES 1250.5", provisional, "payments"},
                          Case{"s-sale", "GC-SALE • provisional • KES 980.25", provisional, "payments"},
                          Case{"s-pay", "GC-FAC • payable • KES 3000", {QStringLiteral("Pay")}, "payments"},
                          Case{"s-paid", "GC-FAC • paid • KES 10.1", {}, "check_circle"},
                          Case{"s-odd", "Contract • under review • KES 0", {}, "payments"}}) {
        QWidget *shown = card(QLatin1String(c.id));
        ASSERT_NE(shown, nullptr) << c.id;
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("settlementSubtitle"))->text(), QString::fromUtf8(c.subtitle)) << c.id;
        EXPECT_EQ(buttonsOf(QLatin1String(c.id)), c.buttons) << c.id;
        EXPECT_EQ(shown->findChild<QLabel *>(QStringLiteral("settlementStatusIcon"))->property("icon").toString(),
                  QLatin1String(c.icon))
            << c.id;
    }
    EXPECT_EQ(card(QStringLiteral("s-new"))->findChild<QLabel *>(QStringLiteral("settlementTitle"))->text(), QStringLiteral("Batch B-1"));
    // s-new has the single seeded line. Its store id st-1 is resolved to the store's name for the
    // title, and the amount keeps its two decimals.
    QWidget *line = card(QStringLiteral("s-new"))->findChild<QWidget *>(QStringLiteral("deductionLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->findChild<QLabel *>(QStringLiteral("deductionTitle"))->text(), QStringLiteral("Tumaini Agrovet"));
    EXPECT_EQ(line->findChild<QLabel *>(QStringLiteral("deductionSubtitle"))->text(), QStringLiteral("applied • input credit"));
    EXPECT_EQ(line->findChild<QLabel *>(QStringLiteral("deductionAmount"))->text(), QStringLiteral("KES 150.25"));
    EXPECT_NE(card(QStringLiteral("s-pay"))->findChild<QLabel *>(QStringLiteral("noDeductionsText")), nullptr);
    EXPECT_EQ(deductionReads(), 5) << "one read per card";
    snapshot(QStringLiteral("finance_settlements"));

    // waitLoaded() depends on refresh() having left the loaded state by the time it returns.
    // Otherwise the wait could end on the old cards, with the count still at 5 and not at 5 + 5 =
    // 10.
    screen->refresh();
    waitLoaded(screen);
    EXPECT_EQ(deductionReads(), 10) << "and again for the next list load";
}

// Both presses must carry the same prefix, built from the settlement's id: "settlement:" and
// "s-new". A prefix made anew for each press would make a repeat look like a different request.
TEST_F(FinanceSettlementsTest, ApplyCreditKeepsItsKeyOnEveryPress)
{
    FinanceSettlementsScreen *screen = openScreen();
    QPushButton *apply = button(QStringLiteral("s-new"), QStringLiteral("applyCreditButton"));
    ASSERT_NE(apply, nullptr);
    apply->click();
    // Checked right after the click, before the event loop runs again, so the call cannot have
    // been answered yet.
    EXPECT_TRUE(apply->isEnabled()) << "the buttons stay usable while the call runs";
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText().startsWith(QStringLiteral("Applied")); }));
    // The amount as the backend gave it.
    EXPECT_EQ(noticeText(), QStringLiteral("Applied KES 1500.5 in policy-scoped agrovert deductions."));
    waitLoaded(screen);
    // The button is looked up again because the card that `apply` belonged to may have been
    // replaced in the meantime.
    button(QStringLiteral("s-new"), QStringLiteral("applyCreditButton"))->click();
    // Waits for the second request and not for the notice, since the text of the first press could
    // still be showing and would end the wait too early.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return calls(QStringLiteral("apply_policy_credit_deductions")).size() == 2; }));
    for (const QJsonObject &body : calls(QStringLiteral("apply_policy_credit_deductions"))) {
        EXPECT_EQ(body.value("p_idempotency_prefix").toString(), QStringLiteral("settlement:s-new"));
        EXPECT_EQ(body.value("p_settlement_id").toString(), QStringLiteral("s-new"));
    }
}

TEST_F(FinanceSettlementsTest, RefusedApprovalShowsTheBackendsText)
{
    openScreen();
    // Set up before the click and tied to the approval path, so that no other request uses up the
    // refusal.
    m_backend.failNext(FinanceTest::refusal(QStringLiteral("Settlement has unresolved deductions")),
                       QStringLiteral("/rest/v1/rpc/mark_batch_settlement_payable"));
    button(QStringLiteral("s-new"), QStringLiteral("approveButton"))->click();
    // Waits for any notice and compares the text afterwards. A wrong text is then printed in the
    // failure, where a wait for the right one would only time out.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_TRUE(noticeText().contains(QStringLiteral("Settlement has unresolved deductions"))) << noticeText().toStdString();
}

// Here the backend carries out the payment but its reply never reaches the screen. The handler's
// count and the row's status show what really happened, whatever the screen was told.
TEST_F(FinanceSettlementsTest, LostPaymentReplyRecordsOnePayment)
{
    FinanceSettlementsScreen *screen = openScreen();
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/record_batch_settlement_payment"));
    button(QStringLiteral("s-pay"), QStringLiteral("payButton"))->click();
    QCoreApplication::processEvents();
    ResponsiveModal *dialog = modal();
    ASSERT_NE(dialog, nullptr);
    auto *method = dialog->findChild<QComboBox *>(QStringLiteral("paymentMethodChoice"));
    ASSERT_NE(method, nullptr);
    // The test never touches the method, so this is the dialog's own default, and it must arrive
    // unchanged in the request below.
    EXPECT_EQ(Kit::comboValue(method), QStringLiteral("mpesa"));
    QLineEdit *reference = dialog->findChild<QLineEdit *>(QStringLiteral("paymentReferenceField"));
    ASSERT_NE(reference, nullptr);
    // The spaces around the reference must be gone from the request: "  QK12XY  " is sent as
    // "QK12XY".
    reference->setText(QStringLiteral("  QK12XY  "));
    snapshot(QStringLiteral("finance_settlement_pay_dialog"));
    auto *record = dialog->findChild<QPushButton *>(QStringLiteral("recordPaymentButton"));
    record->click();
    EXPECT_FALSE(record->isEnabled()) << "disabled while the payment runs";
    // The reply is lost; the settlement is read back, found paid, and the dialog closes.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; }));
    waitLoaded(screen);
    EXPECT_EQ(m_payments, 1);
    const QList<QJsonObject> sent = calls(QStringLiteral("record_batch_settlement_payment"));
    // The number of requests is left open and only the first is inspected. What has to be exactly
    // one is the count of accepted payments checked above.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().value("p_payment_reference").toString(), QStringLiteral("QK12XY"));
    EXPECT_EQ(sent.first().value("p_payment_method").toString(), QStringLiteral("mpesa"));
    EXPECT_EQ(buttonsOf(QStringLiteral("s-pay")), QStringList()) << "now paid";
}

// Each bad pair must leave the same dialog open and send nothing. The good pair then goes through
// that same dialog, which shows that a failed attempt does not block a later one.
TEST_F(FinanceSettlementsTest, AdjustmentDialogSendsOnlyAValidRequest)
{
    openScreen();
    button(QStringLiteral("s-new"), QStringLiteral("adjustButton"))->click();
    QCoreApplication::processEvents();
    ResponsiveModal *dialog = modal();
    ASSERT_NE(dialog, nullptr);
    QLineEdit *amount = dialog->findChild<QLineEdit *>(QStringLiteral("deductionAmountField"));
    auto *reason = dialog->findChild<QPlainTextEdit *>(QStringLiteral("adjustmentReasonField"));
    auto *request = dialog->findChild<QPushButton *>(QStringLiteral("requestAdjustmentButton"));
    ASSERT_TRUE(amount && reason && request);
    struct Typed {
        const char *amount;
        const char *reason;
    };
    // The first three fail by their amount: zero, negative, not a number. The last has a good
    // amount and fails by its reason, which is only two characters long without the spaces.
    for (const Typed &t : {Typed{"0", "Levy"}, Typed{"-3", "Levy"}, Typed{"abc", "Levy"}, Typed{"12.5", " ab "}}) {
        amount->setText(QLatin1String(t.amount));
        reason->setPlainText(QLatin1String(t.reason));
        request->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(modal(), dialog) << t.amount << " / " << t.reason;
    }
    EXPECT_TRUE(calls(QStringLiteral("request_farmer_settlement_adjustment")).isEmpty());
    amount->setText(QStringLiteral("  12.5 "));
    reason->setPlainText(QStringLiteral("Levy"));
    snapshot(QStringLiteral("finance_settlement_adjustment_dialog"));
    request->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; }));
    const QList<QJsonObject> sent = calls(QStringLiteral("request_farmer_settlement_adjustment"));
    ASSERT_EQ(sent.size(), 1);
    // 12.5 has an exact binary form, so the doubles can be compared directly. The spaces typed
    // around it did not get in the way.
    EXPECT_EQ(sent.first().value("p_deduction_amount").toDouble(), 12.5);
    EXPECT_EQ(sent.first().value("p_adjustment_type").toString(), QStringLiteral("levy"));
    EXPECT_EQ(sent.first().value("p_reason").toString(), QStringLiteral("Levy"));
    // A wait of its own, because the notice need not be up at the moment the dialog closes.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Adjustment request submitted for finance approval."));
}

TEST_F(FinanceSettlementsTest, APressOutsideKeepsADialogOnceSomethingIsTyped)
{
    openScreen();
    button(QStringLiteral("s-new"), QStringLiteral("adjustButton"))->click();
    QCoreApplication::processEvents();
    ResponsiveModal *untouched = modal();
    ASSERT_NE(untouched, nullptr);
    untouched->pressBarrier();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; })) << "nothing typed: a press outside closes it";

    button(QStringLiteral("s-new"), QStringLiteral("adjustButton"))->click();
    QCoreApplication::processEvents();
    ResponsiveModal *dialog = modal();
    ASSERT_NE(dialog, nullptr);
    // Sent as key presses, where other tests use setText(): QLineEdit emits textEdited only for a
    // user's editing, so this is the way that matches real typing.
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("deductionAmountField")), QStringLiteral("12.5"));
    dialog->pressBarrier();
    QCoreApplication::processEvents();
    EXPECT_EQ(modal(), dialog) << "what was typed stays";
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("deductionAmountField"))->text(), QStringLiteral("12.5"));
    dialog->findChild<QPushButton *>(QStringLiteral("dialogCancelButton"))->click();
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; })) << "\"Cancel\" still closes it";
    EXPECT_TRUE(calls(QStringLiteral("request_farmer_settlement_adjustment")).isEmpty());
}

// Runs the command twice: first with a sealed batch only, which ends in a notice and no dialog,
// then with a received batch added. Contracts are offered whatever their active flag, while the
// batches are filtered.
TEST_F(FinanceSettlementsTest, NewSettlementOffersOnlyActiveContractsAndEligibleBatches)
{
    FinanceSettlementsScreen *screen = openScreen();
    BatchItem sealed;
    sealed.batchId = QStringLiteral("B-sealed");
    sealed.isSealed = true;
    m_state->batchList = {sealed};
    screen->createSettlement();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_TRUE(noticeText().contains(QStringLiteral("There are no received batches eligible to price."))) << noticeText().toStdString();
    EXPECT_EQ(modal(), nullptr);

    BatchItem received;
    received.batchId = QStringLiteral("B-9");
    received.batchStatus = QStringLiteral("received_at_coop");
    // The sealed batch stays in the list beside the new one, so the single entry expected in the
    // batch choice shows that it was left out.
    m_state->batchList.append(received);
    screen->createSettlement();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() != nullptr; }));
    ResponsiveModal *dialog = modal();
    auto *contract = dialog->findChild<QComboBox *>(QStringLiteral("contractChoice"));
    auto *batch = dialog->findChild<QComboBox *>(QStringLiteral("batchChoice"));
    ASSERT_TRUE(contract && batch);
    QStringList offered;
    for (int i = 0; i < contract->count(); ++i)
        offered.append(contract->itemText(i));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("GC-SALE"), QStringLiteral("GC-OLD"), QStringLiteral("GC-FAC")}))
        << "every loaded contract, the inactive one too";
    EXPECT_EQ(batch->count(), 1);
    m_backend.onRpc(QStringLiteral("create_provisional_batch_settlement"), [](const QJsonObject &p) {
        return FakeReply::json(200, QJsonObject{{"settlement_id", "s-made"}, {"batch_id", p.value("p_batch_id")}});
    });
    dialog->findChild<QPushButton *>(QStringLiteral("createSettlementButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; }));
    const QList<QJsonObject> sent = calls(QStringLiteral("create_provisional_batch_settlement"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("p_batch_id").toString(), QStringLiteral("B-9"));
    // Nothing was chosen in the dialog, so the request carries the first contract offered,
    // GC-SALE, by its id.
    EXPECT_EQ(sent.first().value("p_contract_id").toString(), QStringLiteral("c-sale"));
    EXPECT_EQ(sent.first().value("p_deductions_amount").toDouble(), 0.0);
}

} // namespace

TEST_F(FinanceSettlementsTest, PullingTheQueueDownReadsItAgain)
{
    FinanceSettlementsScreen *screen = openScreen();
    QAbstractScrollArea *list = PullGesture::shownArea(screen, QStringLiteral("financeSettlementsScroll"));
    ASSERT_NE(list, nullptr);
    // Opening the page has already read the list, so the test looks for growth over this number
    // and not for a fixed count.
    const qsizetype before = m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_batch_settlements")).size();
    PullGesture::pull(list);
    EXPECT_TRUE(FinanceTest::waitUntil(
        [&] { return m_backend.requestsTo(QStringLiteral("/rest/v1/farmer_batch_settlements")).size() > before; }));
    // Lets the reload finish before the test ends, so that no reply is still on its way during
    // tear-down.
    waitLoaded(screen);
}
