// Direct store-credit and cooperative policy checkouts against the fake backend.
#include "agrovet_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"

#include <gtest/gtest.h>

namespace {

using AgrovetTest::obj;

// Runs whole checkouts through the app state, store credit with checkoutAgrovetCart and
// cooperative credit with checkoutPolicyScopedCart, and then looks at where the purchase ended up:
// the fake backend's rows or calls, the outbox and the local credit log. A checkout returns no
// value on success and otherwise the text for the farmer. The reference given to it ties the lines
// to one order and makes a repeated confirmation recognisable. This helper builds the cart lines
// from prices written as text, which must parse because the result is dereferenced unchecked.
AgrovetCheckoutItem checkoutItem(const char *id, const char *name, const char *price, qint64 quantity)
{
    AgrovetCheckoutItem item;
    item.productId = QString::fromUtf8(id);
    item.name = QString::fromUtf8(name);
    item.unitPrice = *Money::parse(QString::fromUtf8(price));
    item.quantity = quantity;
    return item;
}

class AgrovetCheckoutTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        AgrovetStateTest::SetUp();
        giveStanding();
        // A fixed time makes the issue and expiry stamps exact, so they can be compared as text.
        clock().setNow(QDateTime(QDate(2025, 3, 5), QTime(9, 30)));
    }
    // Three single units at 1500.10 come to 4500.30. The credit limit test is built on that sum,
    // so a changed price here has to be followed there.
    QList<AgrovetCheckoutItem> threeLines()
    {
        return {checkoutItem("dap", "DAP 50kg", "1500.10", 1), checkoutItem("can", "CAN 50kg", "1500.10", 1),
                checkoutItem("urea", "Urea 50kg", "1500.10", 1)};
    }
    // The default reference is the same on each call, so a second checkout without one of its own
    // is a repeat of the same order. Pass another reference for a separate purchase.
    std::optional<QString> checkout(QList<AgrovetCheckoutItem> items, const QString &reference = QStringLiteral("checkout_1_store_a"))
    {
        return runTask(state().checkoutAgrovetCart(std::move(items), AgrovetTest::store(), reference));
    }
    // The credit events waiting (the profile saves queue their own).
    QList<OutboxEvent> queued()
    {
        QList<OutboxEvent> credit;
        for (const OutboxEvent &event : runTask(Outbox::pendingFor(*m_store, state().sessionPhone)))
            if (event.tableName.value() == QLatin1String("AgrovetInputFinancing"))
                credit.append(event);
        return credit;
    }
    // Returns a copy of the rows as they are now; call it again after each checkout.
    QList<QJsonObject> rows() { return m_backend.table(QStringLiteral("agrovet_input_financing")).rows(); }
};

TEST_F(AgrovetCheckoutTest, OnlineCartWritesOneRowPerLineUnderOneOrder)
{
    QList<AgrovetCheckoutItem> items = threeLines();
    items[2].quantity = 3;
    // Three decimals on purpose: 3 x 2.675 = 8.025 must reach the backend unrounded, where
    // rounding the unit price to cents first would give 8.04.
    items[2].unitPrice = *Money::parse(u"2.675");
    EXPECT_EQ(checkout(items), std::nullopt);

    ASSERT_EQ(rows().size(), 3);
    for (const QJsonObject &row : rows()) {
        EXPECT_EQ(row.value(QStringLiteral("order_id")).toString(), QStringLiteral("checkout_1_store_a"));
        EXPECT_EQ(row.value(QStringLiteral("approval_status")).toString(), QStringLiteral("pending_approval"));
        EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("Pending"));
        EXPECT_EQ(row.value(QStringLiteral("farmer_phone")).toString(), state().sessionPhone);
        EXPECT_EQ(row.value(QStringLiteral("vendor_name")).toString(), QStringLiteral("Ruvami Agrovet"));
        EXPECT_EQ(row.value(QStringLiteral("issued_at")).toString(), QStringLiteral("2025-03-05T09:30:00.000"));
        // Credit runs for 14 days from the issue time, here 5 March to 19 March at the same hour.
        EXPECT_EQ(row.value(QStringLiteral("expires_at")).toString(), QStringLiteral("2025-03-19T09:30:00.000"));
        EXPECT_EQ(row.value(QStringLiteral("crop_type")).toString(), QStringLiteral("Coffee"));
    }
    EXPECT_EQ(Money::fromJson(rows().at(2).value(QStringLiteral("total_cost"))), *Money::parse(u"8.025"));
    // A line that was uploaded must not wait in the outbox too, or it would be sent a second time.
    EXPECT_TRUE(queued().isEmpty());

    // Guards first() and at(2) below, which need three entries.
    ASSERT_GE(state().inputCreditLogs.size(), 3);
    const QVariantMap newest = state().inputCreditLogs.first().toMap();
    EXPECT_EQ(newest.value(QStringLiteral("item")).toString(), QStringLiteral("Urea 50kg (x3)")) << "the last line first";
    EXPECT_EQ(newest.value(QStringLiteral("date")).toString(), QStringLiteral("05/03/2025"));
    EXPECT_EQ(newest.value(QStringLiteral("expires_at")).toString(), QStringLiteral("2025-03-19T09:30:00.000"));
    // Each new line goes to the front, so the first cart line ends up at index 2. Its quantity is
    // 1, so the name has no "(x1)" after it.
    EXPECT_EQ(state().inputCreditLogs.at(2).toMap().value(QStringLiteral("item")).toString(), QStringLiteral("DAP 50kg"));
    // While this flag is set, further checkouts are refused, so a finished one has to clear it.
    EXPECT_FALSE(state().isCreditCheckoutInProgress);
}

TEST_F(AgrovetCheckoutTest, OfflineLinesWaitInTheOutboxAndStillSucceed)
{
    state().isOnline = false;
    EXPECT_EQ(checkout(threeLines()), std::nullopt);
    // Offline, the upload isn't even tried; the lines go straight to the outbox.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")).isEmpty());
    const QList<OutboxEvent> events = queued();
    ASSERT_EQ(events.size(), 3);
    for (const OutboxEvent &event : events) {
        EXPECT_EQ(event.tableName.value(), QStringLiteral("AgrovetInputFinancing"));
        EXPECT_EQ(event.action.value(), QStringLiteral("CREATE"));
        EXPECT_TRUE(event.recordId.value().startsWith(QLatin1String("FIN-")));
        const QJsonObject payload = QJsonDocument::fromJson(event.serializedData.value().toUtf8()).object();
        EXPECT_EQ(payload.value(QStringLiteral("order_id")).toString(), QStringLiteral("checkout_1_store_a"));
        // The cart items were built without a category, so this is the value filled in for a line
        // that has none.
        EXPECT_EQ(payload.value(QStringLiteral("category")).toString(), QStringLiteral("Inputs"));
    }
    EXPECT_EQ(state().inputCreditLogs.size(), 3);
}

TEST_F(AgrovetCheckoutTest, WithoutABackendClientLinesAreStillQueued)
{
    // The state still counts as online here, so this is a different path from the offline test:
    // there is simply no client to send with.
    Backend::shutdown();
    EXPECT_EQ(checkout({checkoutItem("dap", "DAP 50kg", "1500", 2)}), std::nullopt);
    EXPECT_EQ(queued().size(), 1) << "a line kept only in the log would never reach the store";
    // Connects to the same fake backend again, so that what runs after this point finds a client.
    Backend::initialize(m_backend.url(), m_backend.anonKey());
}

TEST_F(AgrovetCheckoutTest, FailedUploadQueuesButCooperativeStoresRefuse)
{
    // failNext answers with an outage. That can pass, so the line is queued and the farmer sees a
    // success.
    m_backend.failNext(FakeReply::json(503, obj(R"({"message":"unavailable"})")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    EXPECT_EQ(checkout({checkoutItem("dap", "DAP 50kg", "1500", 1)}), std::nullopt);
    EXPECT_EQ(queued().size(), 1);

    LogCapture log;
    // The same endpoint now refuses for a reason that sending again wouldn't change. The line must
    // be neither queued nor logged, and the farmer is told which way to go instead.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("cooperative-linked credit must be created through the policy credit checkout")),
                       QStringLiteral("/rest/v1/agrovet_input_financing"));
    // The first checkout of this test has already written to the log, so the comparison is with
    // the count before the refusal and not with zero.
    const int logsBefore = state().inputCreditLogs.size();
    EXPECT_EQ(checkout({checkoutItem("can", "CAN", "900", 1)}, QStringLiteral("checkout_2_store_a")),
              QStringLiteral("This store is linked to your cooperative. Reopen it from Partner agrovets and submit the "
                             "cooperative credit agreement."));
    // The one event is still the line left by the 503.
    EXPECT_EQ(queued().size(), 1) << "nothing queued for the refused line";
    EXPECT_EQ(state().inputCreditLogs.size(), logsBefore);
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Direct agrovet credit blocked: route this order through policy checkout.")));
}

TEST_F(AgrovetCheckoutTest, ConfirmingAgainWritesOnlyTheUnwrittenLines)
{
    // A first confirmation wrote the first line and stopped; the farmer confirms the whole
    // cart again under the same reference.
    const QList<AgrovetCheckoutItem> items = threeLines();
    // Writes the first line alone. The second call brings the whole cart under the same default
    // reference and must add only can and urea, in that order.
    ASSERT_EQ(checkout({items.at(0)}), std::nullopt);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(checkout(items), std::nullopt);
    ASSERT_EQ(rows().size(), 3) << "the first line is not written twice";
    QStringList products;
    for (const QJsonObject &row : rows())
        products << row.value(QStringLiteral("product_id")).toString();
    EXPECT_EQ(products, (QStringList{QStringLiteral("dap"), QStringLiteral("can"), QStringLiteral("urea")}));
    // The log follows the same rule: one entry per line, with no second one for the line that was
    // skipped.
    EXPECT_EQ(state().inputCreditLogs.size(), 3);
}

TEST_F(AgrovetCheckoutTest, RefusalsBeforeAnythingIsWritten)
{
    EXPECT_EQ(checkout({}), QStringLiteral("Your cart is empty."));
    EXPECT_EQ(checkout({checkoutItem("dap", "DAP", "100", 0)}), QStringLiteral("Item quantities must be greater than zero."));
    // Exactly the available credit fits; one cent more does not.
    state().plotList.clear();
    state().batchList.clear();
    // With plots and batches gone the limit is 15000, and what is left equals the total of
    // threeLines().
    state().outstandingInputCredit = 10499.70; // 15000 - 10499.70 = 4500.30 available
    EXPECT_EQ(state().availableCreditLimit(), *Money::parse(u"4500.30"));
    QList<AgrovetCheckoutItem> over = threeLines();
    // One cent more on a single line makes 4500.31 against 4500.30. The whole cart is refused, and
    // the empty table shows that no line slipped through before the check.
    over[0].unitPrice = *Money::parse(u"1500.11");
    EXPECT_EQ(checkout(over), QStringLiteral("Cart total exceeds your available credit limit."));
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(checkout(threeLines()), std::nullopt);
    EXPECT_EQ(rows().size(), 3);

    // Set by hand to stand for a checkout that is still running. Both routes look at the same
    // flag, so either one blocks the other.
    state().isCreditCheckoutInProgress = true;
    EXPECT_EQ(checkout(threeLines(), QStringLiteral("checkout_9_store_a")),
              QStringLiteral("A credit checkout request is already in progress. Please wait."));
    EXPECT_EQ(runTask(state().checkoutPolicyScopedCart(QStringLiteral("r"), threeLines(), QStringLiteral("p-1"))),
              QStringLiteral("A credit checkout request is already in progress. Please wait."));
}

// Adds cooperative enrolment to the store-credit setup, with 30000 of credit overall but only 5000
// at partnership p-1, so tests can tell which of the two limits a cart is held to.
class AgrovetPolicyCheckoutTest : public AgrovetCheckoutTest
{
protected:
    void SetUp() override
    {
        AgrovetCheckoutTest::SetUp();
        enrolFarmer();
        answer(QStringLiteral("get_farmer_policy_credit_summaries"), AgrovetTest::arr(R"([{"available_credit":30000}])"));
        answer(QStringLiteral("list_farmer_partner_agrovets"),
               AgrovetTest::arr(R"([{"partnership_id":"p-1","available_credit_at_partnership":5000}])"));
        // Gives the failure record an answer, so that reporting a refusal doesn't fail in its
        // turn.
        answer(QStringLiteral("log_cooperative_credit_failure"), QJsonValue());
    }
    std::optional<QString> policyCheckout(QList<AgrovetCheckoutItem> items)
    {
        return runTask(state().checkoutPolicyScopedCart(QStringLiteral("checkout_7_store_a"), std::move(items), QStringLiteral("p-1")));
    }
};

TEST_F(AgrovetPolicyCheckoutTest, WholeCartInOneCallKeyedByTheReference)
{
    answer(QStringLiteral("request_policy_scoped_credit_cart"), QStringLiteral("fin-1"));
    // 2 x 1500 + 2 x 1000 = 5000, exactly what the partnership has left, so the limit itself is
    // still allowed.
    EXPECT_EQ(policyCheckout({checkoutItem("dap", "DAP", "1500", 2), checkoutItem("can", "CAN", "1000", 2)}), std::nullopt);
    const QList<QJsonObject> calls = AgrovetTest::rpcBodies(m_backend, QStringLiteral("request_policy_scoped_credit_cart"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().value(QStringLiteral("p_partnership_id")).toString(), QStringLiteral("p-1"));
    // The reference serves both as idempotency key and as order id, so repeating a confirmation
    // sends the same key.
    EXPECT_EQ(calls.first().value(QStringLiteral("p_idempotency_key")).toString(), QStringLiteral("checkout_7_store_a"));
    EXPECT_EQ(calls.first().value(QStringLiteral("p_order_id")).toString(), QStringLiteral("checkout_7_store_a"));
    // The items carry product and quantity only. Prices aren't sent along with them.
    EXPECT_EQ(calls.first().value(QStringLiteral("p_cart_items")).toArray(),
              AgrovetTest::arr(R"([{"product_id":"dap","quantity":2},{"product_id":"can","quantity":2}])"));
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_TRUE(state().inputCreditLogs.isEmpty()) << "a policy checkout writes nothing locally";
    EXPECT_FALSE(state().isCreditCheckoutInProgress);
}

TEST_F(AgrovetPolicyCheckoutTest, RefusalsAndTheFailureRecord)
{
    // 2 x 2500.01 = 5000.02 is over the partnership's 5000 although well within the overall 30000,
    // so the smaller limit decides.
    EXPECT_EQ(policyCheckout({checkoutItem("dap", "DAP", "2500.01", 2)}),
              QStringLiteral("Cart total exceeds your available cooperative credit for this partner agrovet."));
    EXPECT_EQ(policyCheckout({checkoutItem("", "Loose", "10", 1)}), QStringLiteral("Each cart item must include a product id."));

    // 628 characters in all: the farmer gets the full text, while the failure record keeps the
    // first 500.
    const QString longMessage = QStringLiteral("season credit window closed ") + QString(600, QLatin1Char('x'));
    m_backend.onRpc(QStringLiteral("request_policy_scoped_credit_cart"),
                    [longMessage](const QJsonObject &) { return AgrovetTest::refusal(longMessage, QStringLiteral("P0001")); });
    EXPECT_EQ(policyCheckout({checkoutItem("dap", "DAP", "100", 1)}), longMessage) << "the whole message is shown";
    const QList<QJsonObject> failures = AgrovetTest::rpcBodies(m_backend, QStringLiteral("log_cooperative_credit_failure"));
    // The two refusals before this one were decided in the app and leave no record; only the one
    // from the backend does.
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.first().value(QStringLiteral("p_error_code")).toString(), QStringLiteral("P0001"));
    EXPECT_EQ(failures.first().value(QStringLiteral("p_error_message")).toString(), longMessage.left(500));
    EXPECT_EQ(failures.first().value(QStringLiteral("p_client_reference")).toString(), QStringLiteral("checkout_7_store_a"));
    EXPECT_EQ(failures.first().value(QStringLiteral("p_item_count")).toInt(), 1);
    EXPECT_FALSE(state().isCreditCheckoutInProgress);

    // Unlike store credit, a policy cart is never queued: without a connection it is refused.
    state().isOnline = false;
    EXPECT_EQ(policyCheckout({checkoutItem("dap", "DAP", "100", 1)}), QStringLiteral("Policy-scoped credit requires an online connection."));
}

// The refusal is recognised by three things together: the exception type, the code P0001 and the
// message. Each of the negative cases breaks one of them, the last with a plain runtime_error that
// merely has the code as its text.
TEST(AgrovetRoutingError, OnlyTheBackendsCooperativeRefusal)
{
    // Taking the error by value as auto keeps its concrete type inside the exception_ptr, which
    // the check depends on when it looks at the type.
    const auto make = [](auto error) { return std::make_exception_ptr(error); };
    const QString message = QStringLiteral("cooperative-linked credit must be created through the policy credit checkout");
    EXPECT_TRUE(AppStateAgrovet::isCooperativeCreditRoutingError(make(PostgrestException(QStringLiteral("P0001"), message, {}, {}, 400))));
    EXPECT_FALSE(AppStateAgrovet::isCooperativeCreditRoutingError(make(PostgrestException(QStringLiteral("23514"), message, {}, {}, 400))));
    EXPECT_FALSE(AppStateAgrovet::isCooperativeCreditRoutingError(make(PostgrestException(QStringLiteral("P0001"), QStringLiteral("limit"), {}, {}, 400))));
    EXPECT_FALSE(AppStateAgrovet::isCooperativeCreditRoutingError(make(std::runtime_error("P0001"))));
}

} // namespace
