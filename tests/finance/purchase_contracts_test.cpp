// Facility purchase contracts: the create and update calls with their failure log, the
// list with its locked and editable cards, and the contract dialog with its floating
// error bar.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "screens/aggregator/finance/finance_purchase_contracts_screen.h"
#include "screens/aggregator/finance/purchase_contract_dialog.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"
#include "support/visual_checks.h"
#include "utils/state_error.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtGui/QImage>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// ---- The two operations (their parameters and failure block are covered beside the
// settlement operations) ----

class PurchaseContractCallsTest : public FinanceStateTest
{
};

// Two failures raised on the client side are covered: a reply that arrives but has the wrong
// shape, and a call stopped while offline. Both must reach the caller as a StateError carrying a
// fixed sentence.
TEST_F(PurchaseContractCallsTest, AnInvalidReplyAndTheGuardHaveTheirOwnSentences)
{
    // The backend answers with a bare JSON true, so the call itself succeeds and the failure can
    // come just from the check on the shape of the result.
    answer(QStringLiteral("update_facility_purchase_contract"), QJsonValue(true));
    // The capture has to exist before the call runs, because the assertions below read what was
    // logged during it.
    LogCapture log;
    try {
        runTask(state().updateFacilityPurchaseContract(QStringLiteral("c-9"), std::nullopt, std::nullopt,
                                                       QStringLiteral("buyer_sale"), Money::fromWhole(1)));
        // Without this line a call that returned normally would skip the catch block, and the
        // missing failure would go unnoticed.
        ADD_FAILURE() << "a reply that is not a row must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The contract service returned an invalid response."));
    }
    // The result check's failure is logged like a refusal, with the update's inputs.
    EXPECT_TRUE(log.text().contains(QStringLiteral("❌ [FinanceContract] update_facility_purchase_contract RPC FAILED:")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   contractId: c-9")));
    // An absent optional is written as the word null, so the log still shows that the input was
    // part of the call.
    EXPECT_TRUE(log.text().contains(QStringLiteral("   effectiveTo: null")));
    // Besides the block of inputs there is a one-line entry that joins the operation, the contract
    // id and the message the user gets.
    EXPECT_TRUE(log.text().contains(QStringLiteral("[FinanceEdit] updateFacilityPurchaseContract failed for c-9: "
                                                   "The contract service returned an invalid response.")));

    // The update above did send a request, so the record is cleared here; otherwise the emptiness
    // check at the end would fail on that earlier request.
    state().isOnline = false;
    m_backend.clearRequests();
    try {
        runTask(state().createFacilityPurchaseContract(QStringLiteral("GC-1"), std::nullopt, std::nullopt,
                                                       QStringLiteral("buyer_sale"), Money::fromWhole(1)));
        ADD_FAILURE() << "offline must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Contract creation requires a verified, online collection-hub operator."));
    }
    // The guard has to act before anything is sent, not merely turn a failed request into its
    // sentence.
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// The text for the error bar depends on the kind of exception: a refusal gives its message, or its
// whole text form when the message is empty, while a StateError or a standard exception gives its
// own text.
TEST(PurchaseContractFormMessageTest, WhatTheDialogShowsForAFailure)
{
    // Holding each error as an exception_ptr lets unrelated exception types share one table and
    // keeps the concrete type for formMessage to tell apart.
    struct MessageCase {
        const char *name;
        std::exception_ptr error;
        const char *shown;
    };
    const MessageCase cases[] = {
        {"refusal", std::make_exception_ptr(PostgrestException(QStringLiteral("P0001"), QStringLiteral("Code taken"), {}, {}, 400)),
         "Code taken"},
        {"refusal without a message",
         std::make_exception_ptr(PostgrestException(QStringLiteral("P0002"), QString(), QStringLiteral("d"), QString(), 400)),
         "PostgrestException(message: , code: P0002, details: d, hint: null)"},
        {"state error", std::make_exception_ptr(StateError(QStringLiteral("Contract update requires a verified, online "
                                                                          "collection-hub operator."))),
         "Contract update requires a verified, online collection-hub operator."},
        {"other exception", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        // Only a leading marker goes: a type name ending in "Exception: " stays whole.
        {"lost connection",
         std::make_exception_ptr(NetworkException(QStringLiteral("Connection refused"), NetworkException::Kind::connection)),
         "NetworkException: Connection refused"},
    };
    for (const MessageCase &c : cases)
        EXPECT_EQ(FinanceErrors::formMessage(c.error), QString::fromUtf8(c.shown)) << c.name;
}

// ---- The list and the dialog ----

class PurchaseContractsUiTest : public FinanceStateUiTest
{
protected:
    // Seeds four contracts and three settlements that between them cover used and unused, active
    // and inactive, and text and numeric ids. The creation dates fall by one day from row to row,
    // and the tests rely on the cards appearing in that same order.
    void SetUp() override
    {
        FinanceStateUiTest::SetUp();
        FakeTable &contracts = m_backend.table(QStringLiteral("facility_purchase_contracts"));
        contracts.setKey({QStringLiteral("contract_id")});
        contracts.insert(obj(R"({"contract_id": "c-used", "contract_code": "GC-2026-001", "settlement_trigger": "buyer_sale",
                                 "price_per_kg": 82.5, "currency": "UGX", "product_form": "coffee_cherry",
                                 "created_at": "2026-03-05T08:00:00Z"})"));
        // This row has neither a trigger nor a currency, so it shows the fallbacks: the card falls
        // back to KES and an unknown trigger. It is the one row that is both active and unused,
        // hence the one that can be edited.
        contracts.insert(obj(R"({"contract_id": "c-free", "contract_code": "GC-2026-002", "price_per_kg": 60,
                                 "intake_grade": "CH_A", "created_at": "2026-03-04T08:00:00Z"})"));
        contracts.insert(obj(R"({"contract_id": "c-off", "contract_code": "GC-2025-009", "active": false,
                                 "settlement_trigger": "spot", "price_per_kg": 45.75, "created_at": "2026-03-03T08:00:00Z"})"));
        // The id is a JSON number here. Settlement s2 refers to it by the same number, and the
        // screen must still match the two and report the id as the text 7.
        contracts.insert(obj(R"({"contract_id": 7, "contract_code": "GC-LEGACY", "active": false, "price_per_kg": 30,
                                 "settlement_trigger": "destination_acceptance", "created_at": "2026-03-02T08:00:00Z"})"));
        FakeTable &settlements = m_backend.table(QStringLiteral("farmer_batch_settlements"));
        settlements.setKey({QStringLiteral("settlement_id")});
        // Declares contract_id as the link from many settlements to one contract, so the fake
        // backend can relate the two tables.
        m_backend.relateManyToOne(QStringLiteral("farmer_batch_settlements"), QStringLiteral("facility_purchase_contracts"),
                                  QStringLiteral("contract_id"));
        settlements.insert(obj(R"({"settlement_id": "s1", "contract_id": "c-used", "created_at": "2026-03-06T08:00:00Z"})"));
        settlements.insert(obj(R"({"settlement_id": "s2", "contract_id": 7, "created_at": "2026-03-06T09:00:00Z"})"));
        // An empty contract id must not count as a used contract; the set of used ids expected
        // below has no empty entry.
        settlements.insert(obj(R"({"settlement_id": "s3", "contract_id": "", "created_at": "2026-03-06T10:00:00Z"})"));
        // The default create handler also stores the new row, so a list read after the save can
        // include it. Tests that need a refusal or want to look at the dialog during the call
        // register their own handler over this one.
        m_backend.onRpc(QStringLiteral("create_facility_purchase_contract"), [this](const QJsonObject &p) {
            QJsonObject row{{"contract_id", "c-made"}, {"contract_code", p.value("p_contract_code")},
                            {"price_per_kg", p.value("p_price_per_kg")}, {"settlement_trigger", p.value("p_settlement_trigger")},
                            {"created_at", "2026-03-07T08:00:00Z"}};
            m_backend.table(QStringLiteral("facility_purchase_contracts")).insert(row);
            return FakeReply::json(200, row);
        });
        // The update handler just echoes the id and leaves the table as it was, so edit tests
        // check the parameters sent rather than changed cards.
        m_backend.onRpc(QStringLiteral("update_facility_purchase_contract"),
                        [](const QJsonObject &p) { return FakeReply::json(200, QJsonObject{{"contract_id", p.value("p_contract_id")}}); });
    }

    // Opens the screen and returns once its first load has ended, in success or failure. The
    // EXPECT does not stop on null, so the wait is guarded and callers assert on the result
    // themselves.
    FinancePurchaseContractsScreen *openScreen()
    {
        AppState *state = m_state.get();
        auto *screen = open<FinancePurchaseContractsScreen>(
            QStringLiteral("FinancePurchaseContractsScreen"),
            [state](QWidget *parent) { return new FinancePurchaseContractsScreen(parent, state); });
        EXPECT_NE(screen, nullptr);
        if (screen)
            waitLoaded(screen);
        return screen;
    }
    // Waiting for the end of loading, rather than for success, lets the same helper serve the
    // tests where a read fails. The events processed afterwards give the page a chance to build
    // its cards or error view.
    static void waitLoaded(FinancePurchaseContractsScreen *screen)
    {
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() != FinanceQueuePage::LoadState::loading; }));
        QCoreApplication::processEvents();
    }
    // Uses isHidden rather than isVisible, so a card is dropped when it was itself hidden and not
    // because one of its parents is not on show.
    QList<QWidget *> cards() const
    {
        QList<QWidget *> out;
        for (QWidget *card : top()->findChildren<QWidget *>(QStringLiteral("contractCard")))
            if (!card->isHidden())
                out.append(card);
        return out;
    }
    // The marker returned for a missing label keeps a line that was left out distinct from a line
    // that is there but empty.
    static QString lineOf(QWidget *card, const char *name)
    {
        auto *label = card->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Looks through visible modals, so a dialog whose modal is hidden but not yet deleted counts
    // as closed. The result is null when no modal is visible.
    PurchaseContractDialog *dialog() const
    {
        for (ResponsiveModal *modal : m_window->findChildren<ResponsiveModal *>())
            if (modal->isVisible())
                return modal->findChild<PurchaseContractDialog *>();
        return nullptr;
    }
    // The outcome of the wait is ignored on purpose of the return value: after a timeout dialog()
    // gives null, which callers catch with ASSERT_NE.
    PurchaseContractDialog *waitDialog() const
    {
        FinanceTest::waitUntil([&] { return dialog() != nullptr; });
        return dialog();
    }
    // Closed means no longer on show; the dialog object may outlive this moment, which is why one
    // test waits for its deletion separately.
    bool waitDialogClosed() const
    {
        return FinanceTest::waitUntil([&] { return dialog() == nullptr; });
    }
    // A null root gives null instead of a crash, so a lookup can be passed the result of another
    // lookup. Callers that dereference the result directly rely on the widget being there.
    template <typename W>
    static W *child(QWidget *root, const char *name)
    {
        return root ? root->findChild<W *>(QLatin1String(name)) : nullptr;
    }
    // The floating error bar shown in the window, or null.
    QWidget *errorBar() const
    {
        for (QWidget *bar : m_window->findChildren<QWidget *>(QStringLiteral("contractErrorBar")))
            if (bar->isVisible())
                return bar;
        return nullptr;
    }
    // Counts the bars because errorBar() stops at the first visible one and could not reveal a
    // second stacked beneath it.
    int visibleBars() const
    {
        int shown = 0;
        for (QWidget *bar : m_window->findChildren<QWidget *>(QStringLiteral("contractErrorBar")))
            shown += bar->isVisible() ? 1 : 0;
        return shown;
    }
    // Empty both when no bar is shown and when the bar has no message label, which makes a
    // non-empty text a usable condition to wait for.
    QString errorBarText() const
    {
        QWidget *bar = errorBar();
        auto *label = bar ? bar->findChild<QLabel *>(QStringLiteral("contractErrorMessage")) : nullptr;
        return label ? label->text() : QString();
    }
    // A failed ASSERT returns from this helper alone, not from the test that called it, so the
    // test goes on with the field unchanged. ASSERT also requires the helper to return void.
    static void type(PurchaseContractDialog *dlg, const char *field, const QString &text)
    {
        auto *edit = child<QLineEdit>(dlg, field);
        ASSERT_NE(edit, nullptr) << field;
        edit->setText(text);
    }

    // Set inside the create handler, while the save is in flight, and checked after the dialog has
    // closed, when that state can no longer be read from the widgets.
    bool m_busySeen = false;
};

TEST_F(PurchaseContractsUiTest, CardsShowPriceFormAndWhetherTheContractMayChange)
{
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->loadState(), FinanceQueuePage::LoadState::loaded);
    // Three settlements give two ids: the numeric 7 becomes text and the empty id of s3 is left
    // out.
    EXPECT_EQ(screen->usedContractIds(), (QSet<QString>{QStringLiteral("c-used"), QStringLiteral("7")}));
    const QList<QWidget *> shown = cards();
    ASSERT_EQ(shown.size(), 4);
    // A null form means the card must have no form line at all. Locked and editable are separate
    // flags because an inactive, unused contract is neither.
    struct Expect {
        const char *code;
        const char *price;
        const char *form;
        bool locked;
        bool editable;
    };
    // The rows follow the order of the cards. A stored trigger the screen does not know, such as
    // spot, reads the same as a missing one, and prices keep their stored decimals: 82.5 is not
    // padded to 82.50.
    const Expect expected[] = {
        // The currency and the price as stored, the product form's code as stored.
        {"GC-2026-001", "Buyer sale • UGX 82.5/kg", "Form: coffee_cherry", true, false},  // used, though active
        {"GC-2026-002", "Unknown trigger • KES 60/kg", nullptr, false, true},             // no trigger
        {"GC-2025-009", "Unknown trigger • KES 45.75/kg", nullptr, false, false},         // inactive, unused
        {"GC-LEGACY", "Destination receipt • KES 30/kg", nullptr, true, false},           // a numeric id, used
    };
    for (int i = 0; i < 4; ++i) {
        const Expect &e = expected[i];
        EXPECT_EQ(lineOf(shown.at(i), "contractCode"), QLatin1String(e.code));
        EXPECT_EQ(lineOf(shown.at(i), "contractPriceLine"), QString::fromUtf8(e.price)) << e.code;
        EXPECT_EQ(lineOf(shown.at(i), "contractFormLine"), e.form ? QString::fromUtf8(e.form) : QStringLiteral("<none>"))
            << e.code;
        // Comparing the match with the flag checks both directions: the sentence must be there for
        // a used contract and must not be there for an unused one.
        EXPECT_EQ(lineOf(shown.at(i), "contractLockedLine") == QStringLiteral("Locked — already used in a settlement"),
                  e.locked)
            << e.code;
        // A contract that may not change has no edit button at all, rather than a disabled one.
        // Editing takes both conditions: GC-2026-001 is active but used, GC-2025-009 is unused but
        // inactive, and neither has the button.
        EXPECT_EQ(child<QToolButton>(shown.at(i), "editContractButton") != nullptr, e.editable) << e.code;
    }
    EXPECT_TRUE(VisualChecks::pageFaults(m_window).isEmpty()) << VisualChecks::pageFaults(m_window).join('\n').toStdString();
    snapshot(QStringLiteral("finance_purchase_contracts"));
}

// The page needs both the contracts and the settlements that lock them, so losing either read must
// give the error view and no cards, instead of a list with wrong locks.
TEST_F(PurchaseContractsUiTest, EitherReadFailingShowsTheErrorViewAndRetryRecovers)
{
    for (const char *path : {"/rest/v1/facility_purchase_contracts", "/rest/v1/farmer_batch_settlements"}) {
        // The failure is armed before the screen opens, as the load starts with it, and applies to
        // one request on this path, so the retry below gets a normal answer.
        m_backend.failNext(FinanceTest::refusal(QStringLiteral("permission denied")), QString::fromLatin1(path));
        FinancePurchaseContractsScreen *screen = openScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->loadState(), FinanceQueuePage::LoadState::failed) << path;
        EXPECT_TRUE(cards().isEmpty()) << path;
        // The error view's retry reads both again.
        auto *retry = top()->findChild<QPushButton *>(QStringLiteral("errorStateRetry"));
        ASSERT_NE(retry, nullptr);
        retry->click();
        waitLoaded(screen);
        EXPECT_EQ(screen->loadState(), FinanceQueuePage::LoadState::loaded) << path;
        EXPECT_EQ(cards().size(), 4) << path;
        // Leaving the screen lets the next round open a fresh one and fail the other read.
        m_navigator->pop();
        QCoreApplication::processEvents();
    }
}

TEST_F(PurchaseContractsUiTest, EmptyListTellsToCreateAContract)
{
    // Just the contracts are cleared; the settlements stay, and they must not keep the empty state
    // from showing.
    m_backend.table(QStringLiteral("facility_purchase_contracts")).clear();
    openScreen();
    EXPECT_EQ(child<QLabel>(top(), "financeQueueEmpty")->text(), QStringLiteral("No active contracts yet"));
    EXPECT_EQ(child<QLabel>(top(), "financeQueueEmptyNote")->text(),
              QStringLiteral("Create a contract before pricing farmer batches."));
    EXPECT_NE(child<QPushButton>(top(), "newContractButton"), nullptr);
    snapshot(QStringLiteral("finance_purchase_contracts_empty"));
}

TEST_F(PurchaseContractsUiTest, CreateValidatesThenSavesAndReloads)
{
    // Set before the screen opens. The currency is not among the parameters the create call is
    // expected to send further down.
    m_state->operatingCurrency = QStringLiteral("ugx");
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // The count before the dialog opens is the baseline for proving that a save causes exactly one
    // more load.
    const quint64 loadsBefore = screen->loadCount();
    child<QPushButton>(top(), "newContractButton")->click();
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->isEditing());
    EXPECT_EQ(child<QLabel>(dlg, "contractDialogTitle")->text(), QStringLiteral("Create purchase contract"));
    EXPECT_EQ(child<QPushButton>(dlg, "saveContractButton")->text(), QStringLiteral("Create contract"));
    EXPECT_EQ(dlg->trigger(), QStringLiteral("facility_acceptance"));
    EXPECT_EQ(dlg->productForm(), std::nullopt);
    QStringList triggers;
    // The items are read in order because the tests choose triggers by index, for example 2 for
    // buyer sale approval.
    for (int i = 0; i < child<QComboBox>(dlg, "settlementTriggerChoice")->count(); ++i)
        triggers << child<QComboBox>(dlg, "settlementTriggerChoice")->itemText(i);
    EXPECT_EQ(triggers, (QStringList{QStringLiteral("Pay after facility acceptance"),
                                     QStringLiteral("Pay after destination receipt"),
                                     QStringLiteral("Pay after buyer sale approval")}));
    EXPECT_EQ(child<QLineEdit>(dlg, "pricePerKgField")->placeholderText(), QStringLiteral("0.00"));
    EXPECT_EQ(child<QComboBox>(dlg, "productFormChoice")->currentText(), QStringLiteral("Any form / legacy transition"));
    snapshot(QStringLiteral("finance_contract_dialog_create"));

    // The first failing rule wins; nothing is sent.
    struct Refused {
        const char *code;
        const char *price;
        const char *message;
    };
    // The code rule comes before the price rule. "  AB  " has six characters but two once trimmed,
    // and its empty price would fail too, yet the code message is shown. GC-9 passes the code
    // rule, so the last three cases test an empty, a non-numeric and a negative price.
    for (const Refused &r : {Refused{"AB", "10", "Enter a contract code of at least 3 characters."},
                             Refused{"  AB  ", "", "Enter a contract code of at least 3 characters."},
                             Refused{"GC-9", "", "Enter a valid non-negative price per kg."},
                             Refused{"GC-9", "ten", "Enter a valid non-negative price per kg."},
                             Refused{"GC-9", "-0.5", "Enter a valid non-negative price per kg."}}) {
        type(dlg, "contractCodeField", QString::fromLatin1(r.code));
        type(dlg, "pricePerKgField", QString::fromLatin1(r.price));
        child<QPushButton>(dlg, "saveContractButton")->click();
        EXPECT_EQ(errorBarText(), QString::fromLatin1(r.message)) << r.code << "/" << r.price;
        // A refusal by the form must not leave the dialog in its saving state, or its controls
        // would stay disabled and the next case could not be tried.
        EXPECT_FALSE(dlg->isSaving());
    }
    EXPECT_TRUE(calls(QStringLiteral("create_facility_purchase_contract")).isEmpty());
    // Five refusals in a row have been shown by now, so each new bar must have replaced the one
    // before it.
    EXPECT_EQ(visibleBars(), 1) << "one bar at a time";
    snapshot(QStringLiteral("finance_contract_dialog_refused"));

    // Valid: a price of 0 is fine; the code is sent trimmed, the grade normalised and the
    // chosen form and trigger with it. The controls are disabled while the save runs.
    m_backend.onRpc(QStringLiteral("create_facility_purchase_contract"), [this](const QJsonObject &p) {
        // The handler runs while the save is waiting for its reply, which is when the disabled
        // controls can be seen. Testing dialog() first keeps the later lookups from running on a
        // null dialog.
        m_busySeen = dialog() && dialog()->isSaving() &&
                     !child<QPushButton>(dialog(), "contractCancelButton")->isEnabled() &&
                     !child<QToolButton>(dialog(), "contractDialogCloseButton")->isEnabled() &&
                     !child<QLineEdit>(dialog(), "pricePerKgField")->isEnabled() &&
                     child<QPushButton>(dialog(), "saveContractButton")->text() == QStringLiteral("Saving...");
        return FakeReply::json(200, QJsonObject{{"contract_id", "c-made"}, {"p", p}});
    });
    type(dlg, "contractCodeField", QStringLiteral("  GC-2026-010 "));
    type(dlg, "pricePerKgField", QStringLiteral(" 0 "));
    // The grade is trimmed and then mapped to its stored code, so this input is expected as CH_A
    // in the call below.
    type(dlg, "intakeGradeField", QStringLiteral(" cherry_a "));
    child<QComboBox>(dlg, "productFormChoice")->setCurrentIndex(3); // dry parchment
    child<QComboBox>(dlg, "settlementTriggerChoice")->setCurrentIndex(2); // buyer sale
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(waitDialogClosed());
    EXPECT_TRUE(m_busySeen) << "every control disabled, the primary reading Saving...";
    EXPECT_EQ(errorBar(), nullptr) << "a successful save removes the bar";
    const QList<QJsonObject> sent = calls(QStringLiteral("create_facility_purchase_contract"));
    ASSERT_EQ(sent.size(), 1);
    // The whole object is compared, so an extra or missing parameter fails as well. The typed
    // price " 0 " has to arrive as the number 0, not as text.
    EXPECT_EQ(sent.first(), obj(R"({"p_contract_code": "GC-2026-010", "p_settlement_trigger": "buyer_sale",
                                    "p_price_per_kg": 0, "p_product_form": "dry_parchment", "p_intake_grade": "CH_A"})"));
    // The reload may begin after the dialog has gone, so the count is waited for instead of being
    // read once.
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->loadCount() == loadsBefore + 1; })) << "a saved contract reloads";
}

TEST_F(PurchaseContractsUiTest, EditKeepsTheCodeAndCancelLeavesTheListAlone)
{
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    const quint64 loadsBefore = screen->loadCount();
    // Index 1 is GC-2026-002, the one seeded contract whose card has an edit button.
    QWidget *free = cards().at(1);
    child<QToolButton>(free, "editContractButton")->click();
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isEditing());
    EXPECT_EQ(child<QLabel>(dlg, "contractDialogTitle")->text(), QStringLiteral("Edit purchase contract"));
    auto *code = child<QLineEdit>(dlg, "contractCodeField");
    EXPECT_EQ(code->text(), QStringLiteral("GC-2026-002"));
    EXPECT_FALSE(code->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dlg, "pricePerKgField")->text(), QStringLiteral("60"));
    EXPECT_EQ(child<QLineEdit>(dlg, "intakeGradeField")->text(), QStringLiteral("CH_A"));
    // The stored contract has no trigger. Its card says so, but the dialog starts on its default
    // choice, and saving would send whatever is chosen there.
    EXPECT_EQ(dlg->trigger(), QStringLiteral("facility_acceptance"));
    snapshot(QStringLiteral("finance_contract_dialog_edit"));

    // Cancel and the close button leave without a save or a reload.
    child<QPushButton>(dlg, "contractCancelButton")->click();
    ASSERT_TRUE(waitDialogClosed());
    // The cards are looked up again for each opening, so the test does not depend on a card widget
    // from before the dialog was shown.
    child<QToolButton>(cards().at(1), "editContractButton")->click();
    dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    child<QToolButton>(dlg, "contractDialogCloseButton")->click();
    ASSERT_TRUE(waitDialogClosed());
    // Gives a reload that had been queued by mistake the chance to run before the count is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->loadCount(), loadsBefore);

    // An edit with a short code is not refused: the code is not validated when editing.
    child<QToolButton>(cards().at(1), "editContractButton")->click();
    dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    type(dlg, "pricePerKgField", QStringLiteral("61.25"));
    // A grade of blanks alone is sent as null rather than as an empty text.
    type(dlg, "intakeGradeField", QStringLiteral("  "));
    child<QComboBox>(dlg, "settlementTriggerChoice")->setCurrentIndex(1);
    // Calling the signal emits it directly, which stands for pressing Enter in the price field
    // without needing keyboard focus.
    child<QLineEdit>(dlg, "pricePerKgField")->returnPressed(); // the keyboard's submit
    ASSERT_TRUE(waitDialogClosed());
    const QList<QJsonObject> sent = calls(QStringLiteral("update_facility_purchase_contract"));
    ASSERT_EQ(sent.size(), 1);
    // The update carries the id but no contract code, and optional values that are not set are
    // sent as explicit nulls instead of being left out.
    EXPECT_EQ(sent.first(), obj(R"({"p_contract_id": "c-free", "p_settlement_trigger": "destination_acceptance",
                                    "p_price_per_kg": 61.25, "p_product_form": null, "p_intake_grade": null,
                                    "p_effective_to": null})"));
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->loadCount() == loadsBefore + 1; }));
}

// Follows the life of the error bar through a refusal, its replacement by a second one, its
// timeout, a dismissal and the closing of the dialog. Time is moved by the fixture's clock, so no
// real seconds pass.
TEST_F(PurchaseContractsUiTest, FailedSavesShowOneBarThatLeavesAfterFiveSeconds)
{
    // The handler captures this counter by reference, so it is declared in the test body, where it
    // outlives every save made below.
    int attempt = 0;
    m_backend.onRpc(QStringLiteral("create_facility_purchase_contract"), [&attempt](const QJsonObject &) {
        ++attempt;
        // The second refusal has no message: its whole text form is shown.
        return attempt == 1 ? FinanceTest::refusal(QStringLiteral("Contract code already exists"))
                            : FinanceTest::refusal(QString(), QStringLiteral("P0002"));
    });
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    screen->openContractDialog();
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    type(dlg, "contractCodeField", QStringLiteral("GC-2026-001"));
    type(dlg, "pricePerKgField", QStringLiteral("82.5"));
    LogCapture log;
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !errorBarText().isEmpty(); }));
    EXPECT_EQ(errorBarText(), QStringLiteral("Contract code already exists"));
    // After a refusal the form must be usable again with its contents intact, so the user can
    // correct the input and retry.
    EXPECT_FALSE(dlg->isSaving());
    EXPECT_EQ(child<QLineEdit>(dlg, "contractCodeField")->text(), QStringLiteral("GC-2026-001")) << "what was typed stays";
    EXPECT_TRUE(child<QPushButton>(dlg, "saveContractButton")->isEnabled());
    EXPECT_TRUE(log.text().contains(QStringLiteral("❌ [PurchaseContractDialog] Create purchase contract failed:")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[FinanceEdit] PurchaseContractDialog.create failed: Contract code already exists")));
    // The bar sits over the dialog's barrier, at the top of the window, at most 560 wide.
    QWidget *first = errorBar();
    ASSERT_NE(first, nullptr);
    // The bar belongs to the window and not to the dialog, so deleting the dialog would not delete
    // the bar with it; the closing step at the end checks that it goes all the same.
    EXPECT_EQ(first->parentWidget(), m_window.data());
    EXPECT_EQ(first->geometry().top(), 16);
    EXPECT_EQ(first->width(), 560);
    // Integer division matches whole-pixel placement: in a window 1280 wide the bar would start at
    // (1280 - 560) / 2 = 360.
    EXPECT_EQ(first->geometry().left(), (m_window->width() - 560) / 2) << "centred";
    // Drawn in the style's error red: a point of the bar clear of its rounded corners,
    // icon and words.
    const QImage drawn = first->grab().toImage();
    const QPoint clear(first->width() / 2, 3);
    // The point is in logical units while the grabbed image is in device pixels, so it is scaled
    // first. At a ratio of 2 the point (280, 3) becomes (560, 6).
    EXPECT_EQ(drawn.pixelColor(clear * drawn.devicePixelRatio()).name(), QStringLiteral("#ef4444"));
    snapshot(QStringLiteral("finance_contract_dialog_error_bar"));

    // Puts the second refusal 3000 ms after the first, so the lifetimes of the two bars overlap
    // and a timer left over from the first could be noticed.
    clock().advance(std::chrono::milliseconds(3000));
    child<QPushButton>(dlg, "saveContractButton")->click();
    // From here on the first bar is compared by address and never dereferenced, since it may
    // already have been deleted. A null bar would also differ from it, hence the separate check
    // that follows.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return attempt == 2 && !dlg->isSaving() && errorBar() != first; }));
    QWidget *second = errorBar();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(errorBarText(), QStringLiteral("PostgrestException(message: , code: P0002, details: null, hint: null)"));

    // The first bar's timer (due now) removes nothing; the second goes 5 s after it came.
    clock().advance(std::chrono::milliseconds(2500));
    QCoreApplication::processEvents();
    EXPECT_EQ(errorBar(), second);
    // Brings the second bar to 2500 + 2400 = 4900 ms, just short of its limit.
    clock().advance(std::chrono::milliseconds(2400));
    QCoreApplication::processEvents();
    EXPECT_EQ(errorBar(), second);
    // At 5100 ms the limit is passed and the bar must be gone. Checking on both sides of 5000 ms
    // pins the duration down to within 200 ms.
    clock().advance(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(errorBar(), nullptr);
    EXPECT_NE(dialog(), nullptr) << "the dialog stays open";

    // Dismiss removes a bar at once; closing the dialog removes one still shown.
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return errorBar() != nullptr && !dlg->isSaving(); }));
    child<QToolButton>(errorBar(), "dismissContractErrorButton")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(errorBar(), nullptr);
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return errorBar() != nullptr && !dlg->isSaving(); }));
    // A QPointer turns null when its object is destroyed, so the deletion can be watched without
    // touching a dead pointer.
    QPointer<PurchaseContractDialog> closing(dlg);
    child<QPushButton>(dlg, "contractCancelButton")->click();
    ASSERT_TRUE(waitDialogClosed());
    EXPECT_EQ(errorBar(), nullptr);
    // The dialog is hidden first and may be deleted later through the event loop, so its end is
    // waited for separately from its closing.
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return closing.isNull(); })) << "the closed dialog is deleted";
}

TEST_F(PurchaseContractsUiTest, OnANarrowLowWindowTheFormScrollsAndTheButtonsStayInView)
{
    // The window is resized before the screen and dialog open, so both are laid out for the small
    // size from the start.
    m_window->resize(420, 560);
    QCoreApplication::processEvents();
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    screen->openContractDialog();
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    QCoreApplication::processEvents();
    auto *scroll = dlg->findChild<QScrollArea *>(QStringLiteral("financeFormScroll"));
    ASSERT_NE(scroll, nullptr);
    // A scroll range above zero means the form is taller than its viewport, which shows that this
    // window really is too low and the check on the button is a meaningful one.
    EXPECT_TRUE(scroll->verticalScrollBar()->maximum() > 0) << "the fields scroll";
    auto *save = child<QPushButton>(dlg, "saveContractButton");
    // The button's position is relative to its own parent, so it is mapped to window coordinates
    // before being compared with the window's rectangle. The whole button has to fit, not just its
    // corner.
    const QRect inWindow(save->mapTo(m_window, QPoint(0, 0)), save->size());
    EXPECT_TRUE(m_window->rect().contains(inWindow)) << "the buttons stay in view";
    snapshot(QStringLiteral("finance_contract_dialog_narrow"));
}

// Opening and saving a contract without touching its choices must not replace stored codes that
// are missing from the standard lists with a default.
TEST_F(PurchaseContractsUiTest, AStoredTriggerOrFormTheDialogDoesNotOfferIsKeptOnSave)
{
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // The row is handed straight to the dialog and is not in the seeded table. Passing a row opens
    // the dialog for editing, so the save goes through the update call.
    screen->openContractDialog(FinanceTest::row(R"({"contract_id": "c-odd", "contract_code": "GC-ODD", "price_per_kg": 5,
                                                    "settlement_trigger": "spot", "product_form": "kibooko"})"));
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    // The unknown code itself serves as the text of the choice, since there is no label for it.
    EXPECT_EQ(child<QComboBox>(dlg, "settlementTriggerChoice")->currentText(), QStringLiteral("spot"));
    EXPECT_EQ(child<QComboBox>(dlg, "productFormChoice")->currentText(), QStringLiteral("kibooko"));
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(waitDialogClosed());
    const QList<QJsonObject> sent = calls(QStringLiteral("update_facility_purchase_contract"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value("p_settlement_trigger").toString(), QStringLiteral("spot"));
    EXPECT_EQ(sent.first().value("p_product_form").toString(), QStringLiteral("kibooko"));
}

TEST_F(PurchaseContractsUiTest, OfflineSaveShowsTheGuardSentence)
{
    FinancePurchaseContractsScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    // The connection is dropped after the list has loaded, so what is tested is the save and not a
    // failed page.
    m_state->isOnline = false;
    screen->openContractDialog();
    PurchaseContractDialog *dlg = waitDialog();
    ASSERT_NE(dlg, nullptr);
    // Both fields are valid, so the form's own rules pass and the refusal has to come from the
    // state's guard.
    type(dlg, "contractCodeField", QStringLiteral("GC-2026-003"));
    type(dlg, "pricePerKgField", QStringLiteral("50"));
    child<QPushButton>(dlg, "saveContractButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !errorBarText().isEmpty(); }));
    EXPECT_EQ(errorBarText(), QStringLiteral("Contract creation requires a verified, online collection-hub operator."));
    // The sentence must come from the guard before sending, so the backend may not have seen a
    // create call.
    EXPECT_TRUE(calls(QStringLiteral("create_facility_purchase_contract")).isEmpty());
}

} // namespace
