/*
 * Checks how approved credit requests are handed over at a store counter, first through the plain
 * state behind the pickup dialog, then through the dialog against a fake backend. The state tests
 * feed request maps to initItems, press the steppers and read back totals, labels and refusals.
 * The dialog tests seed a financing row, a summary with the same id and a stocked product, start
 * the flow and follow the outcome in the notice, the backend's tables and the app state. Debt and
 * stock are read again after a repeated attempt, so a pickup booked twice would show.
 */
#include "agrovet/agrovet_operator_screens_fixture.h"
#include "services/app_state.h"

#include "support/modal_look_checks.h"
#include "screens/credit/credit_pickup_dialog.h"
#include "screens/credit/credit_requests_screen.h"
#include "screens/credit/credit_review_dialogs.h"
#include "screens/shell/shell_gates.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QToolButton>

#include <QtCore/QPointer>

#include <gtest/gtest.h>

namespace {

using PickupState = CreditPickupVerificationDialogState;

// Dereferences the parse result without a check, so the text has to be a well-formed amount.
// Quantities go through this helper as well, because the state keeps units in the same fixed-point
// type as prices.
Money pickupMoney(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Builds one cart line. An invalid QVariant, which is what {} gives, leaves its key out
// altogether, so a test can tell a line without a unit price from a line priced at zero.
QVariantMap pickupLine(const char *name, QVariant quantity, QVariant unitPrice, QVariant total = {})
{
    QVariantMap line{{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("quantity"), quantity}};
    if (unitPrice.isValid())
        line.insert(QStringLiteral("unit_price"), unitPrice);
    if (total.isValid())
        line.insert(QStringLiteral("total_cost"), total);
    return line;
}

} // namespace

// 1000.00 over 3 units has no exact unit price. Rounding it to 333.33 first and then doubling
// would give 666.66; the expected 666.67 comes from computing 1000 * 2 / 3 and rounding at the
// end.
TEST(CreditPickupStateTest, HandedOverTotalsAreFixedPointAndRoundedOnce)
{
    // One line of 1000.00 over 3 units without a unit price, handed over in part.
    const struct {
        int handed;
        const char *total;
        const char *partial;
        const char *label;
    } cases[] = {
        {3, "1000", "", "Verify pickup"},
        {2, "666.67", "Handing over 2 of 3 units", "Verify partial pickup"},
        {1, "333.33", "Handing over 1 of 3 units", "Verify partial pickup"},
        {0, "0", "Handing over 0 of 3 units", "Verify partial pickup"},
    };
    for (const auto &c : cases) {
        PickupState state;
        state.initItems({{QStringLiteral("id"), QStringLiteral("r1")},
                         {QStringLiteral("cart_items"), QVariantList{pickupLine("Urea 50kg", 3, {}, 1000.00)}}});
        // Presses minus until the wanted number is left: no press for 3 handed over, three presses
        // for 0.
        for (int i = 3; i > c.handed; --i)
            state.decrease(0);
        EXPECT_EQ(state.currentTotalCost(), pickupMoney(c.total)) << c.handed;
        // The requested total belongs to the order, so it has to stay at 1000 whatever the
        // steppers did to the current total.
        EXPECT_EQ(state.requestedTotalCost(), pickupMoney("1000")) << c.handed;
        EXPECT_EQ(state.partialLine(), QString::fromUtf8(c.partial)) << c.handed;
        EXPECT_EQ(state.confirmLabel(), QString::fromUtf8(c.label)) << c.handed;
        EXPECT_EQ(state.lineQuantities(), QList<Money>{Money::fromWhole(c.handed)});
    }

    // A line without unit price: total over quantity, the requested total unchanged.
    PickupState priced;
    // The lines come under "items" here and under "cart_items" above; both keys are read. 300 over
    // 3 units gives the unit price of 100.
    priced.initItems({{QStringLiteral("items"), QVariantList{pickupLine("Seedlings", 3, {}, 300)}}});
    EXPECT_EQ(priced.items().first().unitPrice, pickupMoney("100"));
    EXPECT_EQ(priced.requestedTotalCost(), pickupMoney("300"));
    // A request without lines is one line: its unit price is total over quantity.
    PickupState single;
    // The item name holds nothing but blanks, so the line falls back to "Farm Input", and it takes
    // the request's own id as its line id. 1000 over 4 units makes 250.
    single.initItems({{QStringLiteral("id"), QStringLiteral("r9")}, {QStringLiteral("item_name"), QStringLiteral("  ")},
                      {QStringLiteral("total_cost"), 1000}, {QStringLiteral("quantity"), 4}});
    ASSERT_EQ(single.items().size(), 1);
    EXPECT_EQ(single.items().first().name, QStringLiteral("Farm Input"));
    EXPECT_EQ(single.items().first().lineId, QStringLiteral("r9"));
    EXPECT_EQ(single.items().first().unitPrice, pickupMoney("250"));
    EXPECT_EQ(single.pickupSummaryLine(), QStringLiteral("Farm Input • 4 unit(s)"));
    PickupState one;
    one.initItems({{QStringLiteral("item_name"), QStringLiteral("Urea")}, {QStringLiteral("total_cost"), 500},
                   {QStringLiteral("quantity"), 1}});
    EXPECT_EQ(one.pickupSummaryLine(), QStringLiteral("Urea • 1 unit(s)"));
    // Lines built once: a later call keeps what the steppers changed.
    single.decrease(0);
    // The second call offers a quantity of 9 and is ignored: the line still stands at 4 - 1 = 3.
    // If it rebuilt the lines, a repeated call would throw away what the operator had already
    // adjusted.
    single.initItems({{QStringLiteral("quantity"), 9}});
    EXPECT_EQ(single.fulfilledTotalUnits(), pickupMoney("3"));
}

// Each line's quantity moves between zero and what was ordered. The texts derived from it, which
// are the partial line, the button label, the note for the record and the success message, have to
// change together and return to their full-order form after a reset.
TEST(CreditPickupStateTest, SteppersStayBetweenNothingAndTheOrder)
{
    PickupState state;
    // The third entry is a plain string and not a map. It is dropped without harming the two real
    // lines, which come to 2 * 500 + 1 * 1200 = 2200.
    state.initItems({{QStringLiteral("cart_items"),
                      QVariantList{pickupLine("NPK 17:17:17", 2, 500), pickupLine("Copper fungicide", 1, 1200),
                                   QStringLiteral("not a line")}}});
    ASSERT_EQ(state.items().size(), 2);
    EXPECT_EQ(state.pickupSummaryLine(), QStringLiteral("2 items • KES 2,200"));
    AppState::instance().language = QStringLiteral("Kiswahili"); // the dialog's lines stay English
    EXPECT_EQ(state.pickupSummaryLine(), QStringLiteral("2 items • KES 2,200"));
    // The language lives in a shared instance that outlasts this test, so it is set back to
    // English here. The check before it is an EXPECT, which does not leave the test on failure, so
    // this line is still reached.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_FALSE(state.canIncrease(0)) << "the plus stops at the requested quantity";
    // Calls the step although canIncrease has just said no, to show that the limit is held in the
    // state itself and not only by a disabled button.
    state.increase(0);
    EXPECT_EQ(state.items().at(0).currentQuantity, pickupMoney("2"));
    // Takes one of the two NPK units away: 2 of 3 units remain, worth 1 * 500 + 1200 = 1700.
    state.decrease(0);
    EXPECT_EQ(state.partialLine(), QStringLiteral("Handing over 2 of 3 units"));
    EXPECT_EQ(state.confirmLabel(), QStringLiteral("Verify partial pickup"));
    EXPECT_EQ(state.currentTotalCost(), pickupMoney("1700"));
    EXPECT_EQ(state.handoverNote(), QStringLiteral("Partial fulfillment: 2 of 3 units handed over due to store stock."));
    EXPECT_EQ(state.successText(), QStringLiteral("Pickup verified (2 units disbursed)."));
    EXPECT_TRUE(state.canIncrease(0));
    state.resetToFullOrder();
    EXPECT_EQ(state.confirmLabel(), QStringLiteral("Verify pickup"));
    // A full handover has no note at all, rather than a note with no words in it, so there is
    // nothing to record as an adjustment.
    EXPECT_EQ(state.handoverNote(), std::nullopt);
    EXPECT_EQ(state.successText(), QStringLiteral("Pickup verified. Items disbursed."));

    // Half a unit goes to 0, not below; at 0 the minus is off and the handover is refused.
    PickupState half;
    // A step is one whole unit, so 0.5 - 1 would be -0.5; the quantity stops at 0 instead.
    half.initItems({{QStringLiteral("cart_items"), QVariantList{pickupLine("Foliar feed", 0.5, 80)}}});
    EXPECT_EQ(PickupStockItem::quantityText(half.items().first().currentQuantity), QStringLiteral("0.5"));
    EXPECT_EQ(PickupStockItem::quantityText(pickupMoney("3")), QStringLiteral("3"));
    half.decrease(0);
    EXPECT_EQ(half.items().first().currentQuantity, Money());
    EXPECT_FALSE(half.canDecrease(0));
    EXPECT_EQ(half.unitsRefusal(), QString::fromLatin1(PickupState::kNoUnitsText));

    // A code is six digits with nothing between them. "12 456" has six characters and is still
    // refused because of its inner blank, whereas the blanks around the code in the next check are
    // trimmed away.
    for (const char *code : {"", "12345", "1234567", "12a456", "abcdef", "12 456"})
        EXPECT_EQ(state.codeRefusal(QString::fromLatin1(code)), QString::fromLatin1(PickupState::kCodeShapeText)) << code;
    EXPECT_EQ(state.codeRefusal(QStringLiteral(" 482913 ")), std::nullopt);
}

// ---- The dialog against the fake backend ----

constexpr const char *kPickupFinancingId = "7a2d3e8f-9b64-4c1f-8d2e-3c9e2f8a1b22";
// The JSON in seedApproved spells out the same code as the row's "pickup_otp", so the two have to
// change together.
constexpr const char *kPickupCode = "482913";

// Adds to the operator fixture one farmer with a debt, a recorder for outgoing SMS and helpers
// that read the result from the backend's tables. Helpers that go through dialog() without a
// check, such as stepper and typeCode, need an open dialog; a test asserts that first.
class CreditPickupDialogTest : public AgrovetOperatorScreenTest
{
protected:
    void SetUp() override
    {
        AgrovetOperatorScreenTest::SetUp();
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("id")});
        // The farmer already owes 500. The debts expected later build on this: 500 + 1000 = 1500
        // after a full pickup and 500 + 666.67 = 1166.67 after a partial one.
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert(AgrovetTest::obj(R"({"id":"k1","user_phone":"+254711000111","outstanding_credit":500})"));
        answer(QStringLiteral("get_farmer_phone_for_otp"),
               AgrovetTest::obj(R"({"phone":"+254711000111","store_name":"Tumaini Agrovet"})"));
        // Keeps the body of each SMS request in m_sms and answers with success, so a test can wait
        // for a message and compare its text with the stored row.
        m_backend.onFunction(QStringLiteral("send-sms"), [this](const FakeRequest &request) {
            m_sms.append(request.json());
            return FakeReply::json(200, AgrovetTest::obj(R"({"ok":true})"));
        });
    }
    // An approved direct request of 3 units for 1000.00 without unit price, code 482913.
    void seedApproved(const QJsonArray &extraSummaries = {})
    {
        // This row is what a pickup changes; the summary below is what the screen lists. Unlike
        // the policy row in the picker test, it carries no organization_id.
        QJsonObject row = AgrovetTest::obj(R"({"order_id":"checkout_1_store_op","approval_status":"approved",
            "status":"Approved","quantity":3,"total_cost":1000.00,"farmer_phone":"+254711000111","pickup_otp":"482913"})");
        row.insert(QStringLiteral("id"), QString::fromLatin1(kPickupFinancingId));
        m_backend.table(QStringLiteral("agrovet_input_financing")).insert(row);
        QJsonObject summary = AgrovetTest::obj(R"({"request_status":"approved","item_summary":"Urea 50kg",
            "request_total":1000.00,"masked_phone":"+2547****0111","order_id":"checkout_1_store_op",
            "farmer_name":"Wanjiru Kamau",
            "items":[{"name":"Urea 50kg","product_id":"PROD-1","quantity":3,"total_cost":1000.00}]})");
        // The same id as the financing row's. It ties the listed request to the row that is
        // disbursed, so with two different ids the dialog would act on something other than what
        // it shows.
        summary.insert(QStringLiteral("request_id"), QString::fromLatin1(kPickupFinancingId));
        QJsonArray summaries{summary};
        // Extra summaries follow the standard one, so the first extra is at index 1 in the list.
        // The picker test relies on that position.
        for (const QJsonValue &extra : extraSummaries)
            summaries.append(extra);
        answer(QStringLiteral("list_agrovet_credit_requests"), summaries);
        // The order's line refers to this product by product_id "PROD-1", not by the row id "p-1".
        // The stock of 10 gives 7 after a full pickup and 8 after two units. The summaries are
        // registered before the store is linked, because the records are checked right afterwards.
        linkStoreWith({AgrovetTest::obj(R"({"id":"p-1","product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg",
            "cost":333.33,"stock_quantity":10,"is_active":true,"created_at":"2026-01-01"})")});
        ASSERT_EQ(m_state->operatorCreditRequestRecords().size(), extraSummaries.size() + 1);
    }
    QWidget *page() const { return m_navigator->currentWidget(); }
    // Starts the pickup entry; the result lands in the returned slot once it ends.
    std::shared_ptr<std::optional<bool>> startPickup(std::optional<QVariantMap> request = std::nullopt)
    {
        // The slot is shared between the caller and the callback, so it outlives this function. It
        // stays empty while the flow runs; once filled, true means verified and false means ended
        // without a pickup.
        auto result = std::make_shared<std::optional<bool>>();
        // The page is the context of the callback: if the page is destroyed first, the callback
        // does not run and the slot stays empty.
        QCoro::connect(showCreditPickupVerificationDialog(page(), *m_state, std::move(request)), page(),
                       [result](bool verified) { *result = verified; });
        settle();
        return result;
    }
    CreditPickupVerificationDialog *dialog() const
    {
        // Visibility decides, not mere existence, so a hidden dialog that is still a child of the
        // window counts as closed.
        for (auto *d : m_window->findChildren<CreditPickupVerificationDialog *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QToolButton *stepper(const char *name) const
    {
        return dialog()->findChild<QToolButton *>(QString::fromLatin1(name));
    }
    void typeCode(const QString &code)
    {
        // Cleared first so that a second code replaces the earlier one. Without this, a retry
        // could end up with twelve characters, which the shape check refuses.
        dialog()->codeField()->clear();
        Ui::type(dialog(), QStringLiteral("creditPickupCode"), code);
    }
    bool waitNotice(const QString &text)
    {
        return QTest::qWaitFor([&] { return notice() == text; }, 5000);
    }
    QJsonObject financingRow(const char *id = kPickupFinancingId)
    {
        // Gives an empty object when no row has the id; a check on a field then fails on an empty
        // or zero value instead of crashing.
        for (const QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows())
            if (row.value(QStringLiteral("id")).toString() == QLatin1String(id))
                return row;
        return {};
    }
    double debt()
    {
        // Reads the first row, which is the one farmer inserted in SetUp.
        return m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().first().value(QStringLiteral("outstanding_credit")).toDouble();
    }
    int stock()
    {
        return m_backend.table(QStringLiteral("agrovet_products")).rows().first().value(QStringLiteral("stock_quantity")).toInt();
    }
    // Counts requests that could change something: neither a GET nor a call to a procedure whose
    // name begins with "list_". Procedures are called by POST even when they just read, so without
    // the second condition a refreshed list would look like a write. Seeding goes straight into
    // the tables and is not counted.
    int writes() const
    {
        int count = 0;
        for (const FakeRequest &request : m_backend.requests())
            if (request.method != "GET" && !request.path.contains(QStringLiteral("/rpc/list_")))
                ++count;
        return count;
    }
    // The room the modal's card leaves under the verify button: as tall as its content, the
    // card keeps only its own margin there.
    int roomUnderConfirm() const
    {
        // Several modals may exist, so the search takes the visible one that holds the confirm
        // button. The room is the card's height minus the button's lower edge in the card's
        // coordinates; for a card 600 high with the button ending at 576 it is 24. If no such
        // modal is found the result is -1, which fails the callers' lower bound of 0.
        for (ResponsiveModal *modal : m_window->findChildren<ResponsiveModal *>()) {
            if (!modal->isVisible())
                continue;
            auto *confirm = Ui::find<QPushButton>(modal->card(), QStringLiteral("creditPickupConfirm"));
            if (!confirm)
                continue;
            return modal->card()->height() - confirm->mapTo(modal->card(), QPoint(0, confirm->height())).y();
        }
        return -1;
    }
    QList<QJsonObject> m_sms;
};

// Follows one request through the whole flow: a malformed code, a dismissal attempt, a successful
// verification and a second start that finds nothing left to hand over.
TEST_F(CreditPickupDialogTest, OneApprovedRequestIsHandedOverInFullOnce)
{
    seedApproved();
    auto result = startPickup();
    ASSERT_NE(dialog(), nullptr) << "one approved request opens its dialog without the picker";
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupFarmer"))->text(), QStringLiteral("Wanjiru Kamau"));
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupSummary"))->text(), QStringLiteral("Urea 50kg • 3 unit(s)"));
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupPartial")), nullptr);
    auto *confirm = Ui::find<QPushButton>(dialog(), QStringLiteral("creditPickupConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Verify pickup"));
    // Headed like the modal's own header.
    EXPECT_EQ(ModalLookChecks::headerDifferences(dialog()->findChild<QLabel *>("creditPickupTitle"),
                                                 dialog()->findChild<QToolButton *>("creditPickupClose")),
              QStringList());
    EXPECT_GE(roomUnderConfirm(), 0);
    EXPECT_LE(roomUnderConfirm(), 48);
    snapshot(QStringLiteral("credit_pickup_full_1200"));

    // Letters are typed but refused by the confirm action; nothing is sent.
    typeCode(QStringLiteral("48a9"));
    EXPECT_EQ(dialog()->codeField()->text(), QStringLiteral("48a9"));
    confirm->click();
    EXPECT_TRUE(waitNotice(QString::fromLatin1(PickupState::kCodeShapeText)));
    EXPECT_EQ(writes(), 0);

    typeCode(QString::fromLatin1(kPickupCode));
    // A typed code survives a press beside the dialog and Escape.
    {
        ResponsiveModal *modal = ResponsiveModal::of(dialog());
        ASSERT_NE(modal, nullptr);
        // A QPointer turns null when its object is deleted, so it reveals a modal that closed and
        // went away during the two attempts, where a plain pointer would dangle.
        QPointer<ResponsiveModal> kept(modal);
        modal->pressBarrier();
        QTest::keyClick(modal, Qt::Key_Escape);
        QCoreApplication::processEvents();
        ASSERT_TRUE(kept);
        EXPECT_EQ(dialog()->codeField()->text(), QString::fromLatin1(kPickupCode));
    }
    confirm->click();
    // Lets the click's work begin without waiting for its end, so the button can be seen in its
    // busy state. Being disabled then is what keeps a second click from starting another
    // verification.
    QCoreApplication::processEvents();
    EXPECT_FALSE(confirm->isEnabled()) << "disabled while the verification runs";
    EXPECT_TRUE(confirm->text().isEmpty()) << "the spinner replaces the label";
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 8000));
    // The first star reaches the optional in the shared slot and the second its value, so the wait
    // above has to succeed before this line.
    EXPECT_TRUE(**result);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(waitNotice(QStringLiteral("Pickup verified. Items disbursed.")));
    EXPECT_EQ(financingRow().value(QStringLiteral("approval_status")).toString(), QStringLiteral("disbursed"));
    // A full pickup leaves the row's total as it was ordered.
    EXPECT_EQ(financingRow().value(QStringLiteral("total_cost")).toDouble(), 1000);
    EXPECT_EQ(debt(), 1500);
    EXPECT_EQ(stock(), 7);

    // Nothing waits for a pickup now: the entry says so and leads to the requests view.
    auto again = startPickup();
    auto *view = Ui::waitFor<QPushButton>(m_window, QStringLiteral("creditPickupViewRequests"));
    ASSERT_NE(view, nullptr);
    view->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->has_value(); }, 3000));
    EXPECT_FALSE(**again);
    EXPECT_EQ(m_state->agrovetDesktopView, AgrovetDesktopView::creditRequests);
    EXPECT_EQ(debt(), 1500) << "debt raised once";
    EXPECT_EQ(stock(), 7);
}

// Tries a wrong code, then the right one, then the right one again on the finished request. Only
// the second attempt may move money and stock.
TEST_F(CreditPickupDialogTest, PartialPickupAfterAWrongCodeMovesDebtAndStockOnce)
{
    seedApproved();
    auto result = startPickup();
    ASSERT_NE(dialog(), nullptr);
    auto *toggle = Ui::find<QAbstractButton>(dialog(), QStringLiteral("creditPickupAdjustToggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(Ui::find<QWidget>(dialog(), QStringLiteral("creditPickupAdjustBody")), nullptr) << "closed at first";
    toggle->click();
    settle();
    EXPECT_FALSE(stepper("creditPickupPlus")->isEnabled());
    stepper("creditPickupMinus")->click();
    settle();
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupQuantity"))->text(), QStringLiteral("2"));
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupPartial"))->text(), QStringLiteral("Handing over 2 of 3 units"));
    auto *confirm = Ui::find<QPushButton>(dialog(), QStringLiteral("creditPickupConfirm"));
    EXPECT_EQ(confirm->text(), QStringLiteral("Verify partial pickup"));
    typeCode(QStringLiteral("111111"));
    // Opened, the adjustments make the card taller by what they hold, not more.
    EXPECT_GE(roomUnderConfirm(), 0);
    EXPECT_LE(roomUnderConfirm(), 48);
    snapshot(QStringLiteral("credit_pickup_partial_1200"));

    // A wrong code: the dialog stays as it was, nothing is written, the lines are the order's.
    m_backend.clearRequests();
    confirm->click();
    EXPECT_TRUE(waitNotice(QString::fromLatin1(PickupState::kInvalidCodeText)));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(dialog()->codeField()->text(), QStringLiteral("111111"));
    // The refusal keeps the lowered quantity as well as the typed code, so the operator does not
    // have to adjust the order again.
    EXPECT_EQ(dialog()->state().fulfilledTotalUnits(), Money::fromWhole(2));
    EXPECT_EQ(writes(), 0);
    // The dialog works on its own lines: lowering them to 2 must not reach the record in the app
    // state, which still says 3.
    const QVariantMap before = m_state->operatorCreditRequestRecords().first().fields();
    EXPECT_EQ(before.value(QStringLiteral("cart_items")).toList().first().toMap().value(QStringLiteral("quantity")).toDouble(), 3);

    // Retried with the farmer's code: 2 of 3 units, 666.67, debt and stock moved once.
    typeCode(QString::fromLatin1(kPickupCode));
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 8000));
    EXPECT_TRUE(**result);
    EXPECT_TRUE(waitNotice(QStringLiteral("Pickup verified (2 units disbursed).")));
    const QJsonObject row = financingRow();
    EXPECT_EQ(row.value(QStringLiteral("total_cost")).toDouble(), 666.67);
    EXPECT_EQ(row.value(QStringLiteral("quantity")).toDouble(), 2);
    EXPECT_EQ(row.value(QStringLiteral("adjustment_notes")).toString(),
              QStringLiteral("Partial fulfillment: 2 of 3 units handed over due to store stock."));
    // EXPECT_EQ compares doubles without tolerance, so 500 + 666.67 has to arrive as exactly the
    // number the literal 1166.67 stands for.
    EXPECT_EQ(debt(), 1166.67);
    EXPECT_EQ(stock(), 8);
    // Read again from the app state, because the earlier map is a copy. The record now shows the
    // quantity that was handed over, not the one ordered.
    const QVariantMap after = m_state->operatorCreditRequestRecords().first().fields();
    EXPECT_EQ(after.value(QStringLiteral("status")).toString(), QStringLiteral("Disbursed"));
    EXPECT_EQ(after.value(QStringLiteral("cart_items")).toList().first().toMap().value(QStringLiteral("quantity")).toDouble(), 2);

    // The same request from the review screen's handler: the code disburses nothing more,
    // and the operator is told why (the code itself was right).
    CreditPickupFlow::installHandlers();
    // Two optionals, one in the other: the outer one is filled when the handler ends, the inner
    // one is its answer, where no value means that nothing changed.
    auto review = std::make_shared<std::optional<std::optional<QVariantMap>>>();
    QCoro::connect(CreditReviewDialogs::handlers().pickupVerification(page(), *m_state, after), page(),
                   [review](std::optional<QVariantMap> answer) { *review = std::move(answer); });
    settle();
    ASSERT_NE(dialog(), nullptr);
    typeCode(QString::fromLatin1(kPickupCode));
    Ui::click(dialog(), QStringLiteral("creditPickupConfirm"));
    EXPECT_TRUE(waitNotice(QStringLiteral("This pickup is already recorded as disbursed. Refresh the queue.")));
    EXPECT_EQ(debt(), 1166.67);
    EXPECT_EQ(stock(), 8);
    Ui::click(dialog(), QStringLiteral("creditPickupClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->has_value(); }, 3000));
    EXPECT_EQ(**review, std::nullopt) << "closed without a change";
}

// With two approved requests the operator has to choose. The chosen cart is financed by an
// organization, and such a cart is refused unless it is handed over whole.
TEST_F(CreditPickupDialogTest, SeveralApprovedOrdersArePickedAndAPolicyCartGoesWhole)
{
    QJsonObject policy = AgrovetTest::obj(R"({"request_status":"approved","item_summary":"NPK, Fungicide",
        "request_total":2200,"farmer_name":"Otieno Ouma","order_id":"checkout_2_store_op",
        "items":[{"id":"l1","name":"NPK 17:17:17","quantity":2,"unit_price":500},
                 {"id":"l2","name":"Copper fungicide","quantity":1,"unit_price":1200}]})");
    policy.insert(QStringLiteral("request_id"), QStringLiteral("c1d2e3f4-0000-4000-8000-000000000002"));
    // The ids in cart_line_items are those of the summary's lines, and the quantity of 3 is the
    // sum of their 2 and 1.
    QJsonObject row = AgrovetTest::obj(R"({"order_id":"checkout_2_store_op","approval_status":"approved",
        "organization_id":"coop-1","quantity":3,"cart_line_items":[{"id":"l1"},{"id":"l2"}]})");
    row.insert(QStringLiteral("id"), QStringLiteral("c1d2e3f4-0000-4000-8000-000000000002"));
    m_backend.table(QStringLiteral("agrovet_input_financing")).insert(row);
    seedApproved({policy});

    m_window->resize(420, 860);
    settle();
    auto result = startPickup();
    ASSERT_NE(Ui::waitFor(m_window, QStringLiteral("creditPickupPicker")), nullptr);
    EXPECT_EQ(dialog(), nullptr);
    snapshot(QStringLiteral("credit_pickup_picker_420"));
    // Index 1 is the policy request, since seedApproved puts its own summary first.
    ASSERT_TRUE(Ui::click(m_window, QStringLiteral("creditPickupOrder1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupSummary"))->text(), QStringLiteral("2 items • KES 2,200"));
    Ui::click(dialog(), QStringLiteral("creditPickupAdjustToggle"));
    settle();
    // Lowers one of the two lines by one unit, which is enough to make the handover partial.
    dialog()->findChild<QToolButton *>(QStringLiteral("creditPickupMinus"))->click();
    settle();
    typeCode(QString::fromLatin1(kPickupCode));
    snapshot(QStringLiteral("credit_pickup_lines_420"));

    // A part of a cooperative-financed cart cannot be recorded: the dialog says so, sends nothing.
    m_backend.clearRequests();
    Ui::click(dialog(), QStringLiteral("creditPickupConfirm"));
    EXPECT_TRUE(waitNotice(QString::fromLatin1(PickupState::kWholeCartText)));
    EXPECT_EQ(writes(), 0);
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/verify_and_disburse_policy_scoped_credit")).isEmpty());
    ASSERT_NE(dialog(), nullptr);
    // The button has to come back after a refusal; otherwise the operator could not correct the
    // quantities and try again in the same dialog.
    EXPECT_TRUE(Ui::find<QPushButton>(dialog(), QStringLiteral("creditPickupConfirm"))->isEnabled());

    // Lowering every line to nothing is refused before anything is sent.
    Ui::click(dialog(), QStringLiteral("creditPickupMinus"));
    // The loop reads isEnabled straight after a click, with no settling in between, so it ends
    // because the button is switched off within the click that reaches zero. The pointers are
    // collected once, so the rows must not be rebuilt while they are pressed.
    for (QToolButton *minus : dialog()->findChildren<QToolButton *>(QStringLiteral("creditPickupMinus")))
        while (minus->isEnabled())
            minus->click();
    settle();
    Ui::click(dialog(), QStringLiteral("creditPickupConfirm"));
    // Nothing out of 3 units is also a part of the cart, so this text shows that the check for
    // units comes before the check for a whole cart.
    EXPECT_TRUE(waitNotice(QString::fromLatin1(PickupState::kNoUnitsText)));
    EXPECT_EQ(writes(), 0);
    Ui::click(dialog(), QStringLiteral("creditPickupClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
    EXPECT_FALSE(**result);
}

// Drives the flow from outside the dialog: through the queue screen's signals, which attachToQueue
// connects, and through the sidebar's handler.
TEST_F(CreditPickupDialogTest, QueueActionsOpenThePickupAndResendTheCode)
{
    seedApproved();
    auto *queue = push<CreditRequestsScreen>([this](QWidget *parent) { return new CreditRequestsScreen(*m_state, parent); });
    ASSERT_NE(queue, nullptr);
    CreditPickupFlow::attachToQueue(queue, *m_state);
    const QVariantMap request = m_state->operatorCreditRequestRecords().first().fields();

    // The flag asks for the wording that names the masked phone, which is the notice expected
    // below.
    Q_EMIT queue->resendPickupRequested(request, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_sms.isEmpty(); }, 5000));
    // The queue entry holds no code of its own, so the row gets a new one and the farmer gets that.
    const QString code = financingRow().value(QStringLiteral("pickup_otp")).toString();
    // Compares with the code now in the row, read after the SMS went out, and not with the seeded
    // one, because resending stores a new code.
    EXPECT_TRUE(m_sms.first().value(QStringLiteral("message")).toString().contains(QStringLiteral("Pickup OTP: ") + code));
    EXPECT_TRUE(waitNotice(QStringLiteral("Pickup OTP resent via SMS to +2547****0111")));

    Q_EMIT queue->pickupVerificationRequested(request);
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(Ui::find<QLabel>(dialog(), QStringLiteral("creditPickupFarmer"))->text(), QStringLiteral("Wanjiru Kamau"));
    Ui::click(dialog(), QStringLiteral("creditPickupClose"));
    // Waits until this dialog is gone, so that the one found at the end can only be the one opened
    // from the sidebar.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == nullptr; }, 3000));

    // The sidebar's entry is the pickup flow once installed.
    CreditPickupFlow::installHandlers();
    ASSERT_TRUE(bool(ShellGates::handlers().creditPickupVerification));
    ShellGates::showCreditPickupVerification(page(), *m_state);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 3000));
    Ui::click(dialog(), QStringLiteral("creditPickupClose"));
}
