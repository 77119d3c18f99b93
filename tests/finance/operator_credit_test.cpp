// Operator credit requests: financing ids, the queue merge, cart lines and their cascade,
// the counter-offer summary and the policy-scoped credit actions.
#include "finance_fixture.h"
#include "services/app_state.h"
#include "services/finance/cooperative_policy_service.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;
using FinanceTest::row;
using FinanceTest::rows;
using S = CooperativePolicyService;

// The JSON literals below spell these two ids out again, so a change here has to be made in those
// strings too, or the lookups and the expected parameters stop matching. The text is lower case,
// the form the comparisons with uuidText() use.
const char *const kFinA = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const char *const kFinB = "9b2d7c1a-0000-4abc-8def-1234567890ab";

QString uuidText(const char *id)
{
    return QString::fromLatin1(id);
}

// These are plain function calls on parsed JSON, so the test needs neither a fixture nor a
// backend.
TEST(OperatorCreditTest, FinancingIdsOfRequests)
{
    // Surrounding blanks and upper-case hex digits are accepted, but the hyphens are required: the
    // same 32 digits without them are refused on the next line.
    EXPECT_TRUE(S::looksLikeFinancingUuid(QStringLiteral("  3F2504E0-4F89-11D3-9A0C-0305E82C3301 ")));
    EXPECT_FALSE(S::looksLikeFinancingUuid(QStringLiteral("3f2504e04f8911d39a0c0305e82c3301")));
    EXPECT_FALSE(S::looksLikeFinancingUuid(QStringLiteral("ORD-1700000000")));
    EXPECT_FALSE(S::looksLikeFinancingUuid(std::nullopt));

    // The first cart item's UUID wins over the request's own UUID.
    QVariantMap request = row(R"({"id": "9b2d7c1a-0000-4abc-8def-1234567890ab",
                                  "cart_items": [{"id": "line-1"}, {"id": " 3f2504e0-4f89-11d3-9a0c-0305e82c3301 "}]})");
    // "line-1" does not have the shape of a UUID, so it is passed over and the second item
    // supplies the id. The blanks around that id are gone from the result.
    EXPECT_EQ(S::financingIdFromOperatorCreditRequest(request), uuidText(kFinA));
    // Without the cart the same request falls back to its own id, which proves that the cart was
    // what hid it before.
    request.remove(QStringLiteral("cart_items"));
    EXPECT_EQ(S::financingIdFromOperatorCreditRequest(request), uuidText(kFinB));
    // Neither "ORD-1" nor "x" has the UUID shape, so the answer is empty rather than an order
    // reference passed on as a financing id.
    EXPECT_EQ(S::financingIdFromOperatorCreditRequest(row(R"({"id": "ORD-1", "request_id": "x"})")), std::nullopt);
    // items only when cart_items is absent.
    EXPECT_EQ(S::financingIdFromOperatorCreditRequest(
                  row(R"({"cart_items": [], "items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})")),
              std::nullopt);
}

TEST(OperatorCreditTest, QueueMatchesAndPendingMetadata)
{
    // The first row can match only through its cart and the second only through its order
    // reference, so each expectation below exercises a single route.
    const QList<QVariantMap> queue = rows(R"([
        {"cart_items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]},
        {"id": "ORD-5", "order_id": "ORD-5"}])");
    EXPECT_TRUE(S::operatorQueueIncludesPolicyFinancing(queue, uuidText(kFinA), std::nullopt))
        << "a row without id and request_id matches through its cart items";
    // mid(0, 1) keeps only the cart row, whose UUID is kFinA, so asking for kFinB finds nothing.
    EXPECT_FALSE(S::operatorQueueIncludesPolicyFinancing(queue.mid(0, 1), uuidText(kFinB), std::nullopt));
    // kFinB occurs in neither row. The match therefore comes from the order id alone, after its
    // blanks are trimmed.
    EXPECT_TRUE(S::operatorQueueIncludesPolicyFinancing(queue, uuidText(kFinB), QStringLiteral(" ORD-5 ")));
    // A blank order id counts as no order id. It must not pair up with the first row, which has
    // none either.
    EXPECT_FALSE(S::operatorQueueIncludesPolicyFinancing(queue, uuidText(kFinB), QStringLiteral("  ")));
    // The request_id comparison does not ask for a UUID: "F-1" matches as plain text.
    EXPECT_TRUE(S::operatorQueueIncludesPolicyFinancing(rows(R"([{"request_id": "F-1"}])"), QStringLiteral("F-1"), std::nullopt));

    // The queue row starts with an authority of its own but without organization, partnership or
    // issue date, so the merge has to both keep and fill values.
    QVariantMap queued = row(R"({"id": "ORD-5", "approval_authority": "agrovet_operator"})");
    S::applyPolicyPendingMetadataToQueueRow(queued, row(R"({"organization_id": "org", "created_at": "2026-02-01T10:00:00Z"})"));
    EXPECT_TRUE(queued.value(QStringLiteral("is_policy_scoped")).toBool());
    EXPECT_EQ(queued.value(QStringLiteral("organization_id")).toString(), QStringLiteral("org"));
    // The pending row names no partnership, yet the key is still written. That is why the test
    // asks for the key and not for a value.
    EXPECT_TRUE(queued.contains(QStringLiteral("partnership_id")));
    EXPECT_EQ(queued.value(QStringLiteral("approval_authority")).toString(), QStringLiteral("agrovet_operator"));
    EXPECT_EQ(queued.value(QStringLiteral("issued_at")).toString(), QStringLiteral("2026-02-01T10:00:00Z"));
    // The second merge separates two rules. An authority in the pending row replaces the one
    // already there, while issued_at, once filled from created_at, keeps its first value and
    // ignores "later".
    S::applyPolicyPendingMetadataToQueueRow(queued, row(R"({"approval_authority": "cooperative_finance", "created_at": "later"})"));
    EXPECT_EQ(queued.value(QStringLiteral("approval_authority")).toString(), QStringLiteral("cooperative_finance"));
    EXPECT_EQ(queued.value(QStringLiteral("issued_at")).toString(), QStringLiteral("2026-02-01T10:00:00Z"));
}

TEST(OperatorCreditTest, EmbeddedLinesAndConsolidatedCarts)
{
    // An empty cart_items falls through to items here, whereas
    // financingIdFromOperatorCreditRequest() stops at an empty cart_items. The number 1 is dropped
    // because it is not an object, and cart_line_items is not used once items has given a line.
    EXPECT_EQ(S::embeddedCreditRequestCartLines(row(R"({"cart_items": [], "items": [1, {"id": "a"}], "cart_line_items": [{"id": "b"}]})")),
              rows(R"([{"id": "a"}])"));
    // A string where an array belongs gives no lines instead of an error.
    EXPECT_TRUE(S::embeddedCreditRequestCartLines(row(R"({"cart_items": "x"})")).isEmpty());
    // The presence of organization_id decides, even when it is an empty string. A null counts as
    // absent, so the next request is judged by its cart, and a single line is not enough.
    EXPECT_TRUE(S::isConsolidatedPolicyCart(row(R"({"organization_id": ""})")));
    EXPECT_FALSE(S::isConsolidatedPolicyCart(row(R"({"organization_id": null, "cart_items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})")));
    // Without an organization, two lines that share one financing UUID make the cart consolidated.
    EXPECT_TRUE(S::isConsolidatedPolicyCart(row(
        R"({"cart_items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}, {"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]})")));
    // Repetition alone does not count: the shared id must have the UUID shape.
    EXPECT_FALSE(S::isConsolidatedPolicyCart(row(R"({"cart_items": [{"id": "ORD-1"}, {"id": "ORD-1"}]})")));
    // One line without an id is enough to break the rule, even though the other line carries a
    // valid UUID.
    EXPECT_FALSE(S::isConsolidatedPolicyCart(row(
        R"({"cart_items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301"}, {}]})")));
    // The raw string needs the J delimiter because the summary contains a closing parenthesis
    // followed by a quote, which would end a plain R"( literal early. The word "items" is
    // recognised in any case, but the next text, with no blank after the number, is not.
    EXPECT_TRUE(S::creditRequestSummaryLooksMultiItem(row(R"J({"item_name": "3 ITEMS: a (x1), b (x1), c (x1)"})J")));
    EXPECT_FALSE(S::creditRequestSummaryLooksMultiItem(row(R"({"item_name": "3items: a"})")));
}

// One case: lines is the text of a JSON array that the test parses, summary the UTF-8 text
// expected from it. Both point to string literals, so the parameters own nothing.
struct SummaryCase {
    const char *lines;
    const char *summary;
};

// The class is empty because the summary needs no backend. It gives TEST_P and
// INSTANTIATE_TEST_SUITE_P the common suite name that ties the cases to the test.
class CounterOfferSummaryTest : public ::testing::TestWithParam<SummaryCase>
{
};

// The summary is the same in either interface language: it is stored as the request's item
// name and read back as a multi-item summary by its English words.
TEST_P(CounterOfferSummaryTest, Lines)
{
    for (const char *language : {"English", "Kiswahili"}) {
        // The language lives in the shared AppState instance, so it affects whatever runs after
        // this line until it is set back.
        AppState::instance().language = QString::fromLatin1(language);
        const QString summary = S::summarizeCounterOfferLines(rows(GetParam().lines));
        // English is restored right after the call and before the checks, so later tests in the
        // same process do not inherit Kiswahili.
        AppState::instance().language = QStringLiteral("English");
        EXPECT_EQ(summary, QString::fromUtf8(GetParam().summary)) << language;
        // A summary of one line, such as "Lime (x0.3)", has no count in front, so only the texts
        // with a count are read back as multi-item.
        if (summary.contains(QLatin1String(" items: ")))
            EXPECT_TRUE(S::creditRequestSummaryLooksMultiItem(QVariantMap{{QStringLiteral("item_name"), summary}})) << language;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Summaries, CounterOfferSummaryTest,
    ::testing::Values(
        SummaryCase{R"([{"name": "Urea", "quantity": 2.0}, {"item_name": "Maize seed", "quantity": 1.5}])",
                    "2 items: Urea (x2), Maize seed (x1.5)"},
        SummaryCase{R"([{"name": " Lime ", "quantity": 0.25}])", "Lime (x0.3)"},
        SummaryCase{R"([{"name": "Lime", "quantity": 0.35}])", "Lime (x0.4)"},
        SummaryCase{R"([{"name": "A", "quantity": 0}, {"name": "B"}, {"name": "C", "quantity": -1}])", "Farm inputs"},
        SummaryCase{R"([{"quantity": 3}, {"name": "Hoe", "quantity": 1}, {"name": "Gone", "quantity": 0}])",
                    "2 items: Input (x3), Hoe (x1)"}));

// ---- The cascade and the actions against the fake backend ----

class CreditActionsTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the table pointer is taken from the backend in the
        // state the test will use.
        BackendFixture::SetUp();
        m_financing = &m_backend.table(QStringLiteral("agrovet_input_financing"));
    }
    // Each inner list holds the query parameters of one read, in the order sent. The size
    // therefore counts requests, and an index picks a step of the cascade.
    QList<QList<QPair<QString, QString>>> financingReads() const
    {
        return FinanceTest::reads(m_backend, QStringLiteral("agrovet_input_financing"));
    }
    // Points into m_backend and is not owned by the test.
    FakeTable *m_financing = nullptr;
};

TEST_F(CreditActionsTest, TwoEmbeddedLinesNeedNoRead)
{
    // Two embedded lines settle the answer, so the order reference is not looked up. Line B has no
    // id, and its line_key is taken from product_id.
    const QList<CreditCartLine> lines = runTask(S::operatorCreditRequestCartLines(
        row(R"({"id": "ORD-1", "cart_items": [{"name": "A", "quantity": 1}, {"name": "B", "product_id": "pb"}]})")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(1).value(QStringLiteral("line_key")).toString(), QStringLiteral("pb"));
    EXPECT_TRUE(financingReads().isEmpty());
}

TEST_F(CreditActionsTest, MultiItemSummaryReadsTheOrdersPendingRows)
{
    m_financing->insert(obj(R"({"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "order_id": "ORD-9", "item_name": "a",
                                "approval_status": "pending_approval", "quantity": 1, "unit_price": 10,
                                "created_at": "2026-01-01T00:00:01Z"})"));
    m_financing->insert(obj(R"({"id": "r2", "order_id": "ORD-9", "item_name": "b", "approval_status": "pending_approval",
                                "unit_price": 2.5, "quantity": 2, "created_at": "2026-01-01T00:00:02Z"})"));
    // This row has no name, quantity or price, so the defaults for a stored row show up in the
    // result.
    m_financing->insert(obj(R"({"id": "r3", "order_id": "ORD-9", "approval_status": "pending_approval",
                                "created_at": "2026-01-01T00:00:03Z"})"));
    // Same order but another status: this row must be kept out by the approval_status filter.
    m_financing->insert(obj(R"({"id": "r4", "order_id": "ORD-9", "approval_status": "disbursed",
                                "created_at": "2026-01-01T00:00:04Z"})"));
    // The request embeds one line while its item name speaks of three items. That mismatch makes
    // the cascade distrust the embedded cart and go on to read the order.
    const QVariantMap request = row(R"J({"id": "ORD-9", "item_name": "3 items: a (x1), b (x2), Input (x1)",
                                        "cart_items": [{"id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "name": "a"}]})J");
    const QList<CreditCartLine> lines = runTask(S::operatorCreditRequestCartLines(request));
    QStringList ids;
    for (const CreditCartLine &line : lines)
        ids.append(line.value(QStringLiteral("id")).toString());
    EXPECT_EQ(ids, (QStringList{uuidText(kFinA), "r2", "r3"})) << "creation order, pending rows only";
    // The row stores no total_cost, so it is worked out as 2 x 2.5 = 5.
    EXPECT_EQ(Money::fromVariant(lines.at(1).value(QStringLiteral("total_cost"))), Money::fromWhole(5)) << "quantity x unit price";
    EXPECT_EQ(lines.at(2).value(QStringLiteral("name")).toString(), QStringLiteral("Input"));
    EXPECT_EQ(Money::fromVariant(lines.at(2).value(QStringLiteral("quantity"))), Money::fromWhole(1));

    // The reads of the cascade: the financing row by its id, then the order's pending rows.
    const auto reads = financingReads();
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(FinanceTest::param(reads[0], QStringLiteral("id")), QStringLiteral("eq.") + uuidText(kFinA));
    // The column list is compared as one text, so adding, removing or reordering a column has to
    // be repeated here.
    EXPECT_EQ(FinanceTest::param(reads[0], QStringLiteral("select")),
              QStringLiteral("id,cart_line_items,item_name,quantity,unit_price,total_cost,category,product_id,order_id"));
    EXPECT_EQ(FinanceTest::param(reads[1], QStringLiteral("order_id")), QStringLiteral("eq.ORD-9"));
    EXPECT_EQ(FinanceTest::param(reads[1], QStringLiteral("approval_status")), QStringLiteral("eq.pending_approval"));
    // The rows were inserted in creation order already, so the ids alone would not prove the
    // sorting; the order parameter does.
    EXPECT_EQ(FinanceTest::param(reads[1], QStringLiteral("order")), QStringLiteral("created_at.asc.nullslast"));
}

TEST_F(CreditActionsTest, RequestKnownByItsFinancingIdReadsTheOrderTheRowNames)
{
    // The request below carries only this row's id. The first read finds the row, its order_id
    // then leads to the second read, and that one brings both pending rows of ORD-2.
    m_financing->insert(obj(R"({"id": "9b2d7c1a-0000-4abc-8def-1234567890ab", "order_id": "ORD-2", "item_name": "Urea",
                                "approval_status": "pending_approval", "created_at": "2026-01-01T00:00:01Z"})"));
    m_financing->insert(obj(R"({"id": "x2", "order_id": "ORD-2", "item_name": "DAP", "approval_status": "pending_approval",
                                "created_at": "2026-01-01T00:00:02Z"})"));
    const QList<CreditCartLine> lines =
        runTask(S::operatorCreditRequestCartLines(row(R"({"id": "9b2d7c1a-0000-4abc-8def-1234567890ab"})")));
    ASSERT_EQ(lines.size(), 2);
    const auto reads = financingReads();
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(FinanceTest::param(reads[1], QStringLiteral("order_id")), QStringLiteral("eq.ORD-2"));
}

TEST_F(CreditActionsTest, NothingFoundFallsBackToTheRequestItself)
{
    // The table is empty, so every read comes back without rows and the single line is built from
    // the request's own fields. The missing quantity becomes 1, which lets the total of 1200 stand
    // as the unit price.
    const QList<CreditCartLine> lines =
        runTask(S::operatorCreditRequestCartLines(row(R"({"request_id": "REQ-1", "order_id": "ORD-404", "total_cost": 1200})")));
    ASSERT_EQ(lines.size(), 1);
    const CreditCartLine &line = lines.first();
    EXPECT_EQ(line.value(QStringLiteral("id")).toString(), QStringLiteral("REQ-1"));
    EXPECT_EQ(line.value(QStringLiteral("name")).toString(), QStringLiteral("Farm Input"));
    EXPECT_EQ(Money::fromVariant(line.value(QStringLiteral("unit_price"))), Money::fromWhole(1200)) << "total as unit price";
    EXPECT_EQ(Money::fromVariant(line.value(QStringLiteral("quantity"))), Money::fromWhole(1));
    EXPECT_EQ(line.value(QStringLiteral("category")).toString(), QStringLiteral("Inputs"));
    // The oldest row of the order, then (the id is no UUID) nothing more; then the pending rows.
    const auto reads = financingReads();
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(FinanceTest::param(reads[0], QStringLiteral("limit")), QStringLiteral("1"));
}

TEST_F(CreditActionsTest, ActionParametersAndAnswers)
{
    // The handlers must be registered before the calls. They answer in different shapes on
    // purpose: null, a number, an empty body, bare text, JSON inside a string and text that does
    // not parse.
    m_backend.onRpc(QStringLiteral("approve_policy_scoped_credit"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    m_backend.onRpc(QStringLiteral("resend_policy_scoped_pickup_otp"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonValue(482913)); });
    for (const char *name : {"reject_policy_scoped_credit", "verify_and_disburse_policy_scoped_credit", "return_policy_scoped_credit"})
        m_backend.onRpc(QLatin1String(name), [](const QJsonObject &) { return FakeReply::empty(); });
    m_backend.onRpc(QStringLiteral("apply_agrovet_credit_counter_offer"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("ok")); });
    m_backend.onRpc(QStringLiteral("get_agrovet_credit_request_policy_context"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral(R"({"approval_authority": "agrovet_operator"})")); });
    m_backend.onRpc(QStringLiteral("get_farmer_credit_review_farm_records"),
                    [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("{not json")); });
    m_backend.onRpc(QStringLiteral("list_pending_policy_credit_requests_for_store"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });

    const QString fin = uuidText(kFinA);
    // A null answer becomes an empty string. QString compares null and empty as equal, so this
    // does not tell the two apart.
    EXPECT_EQ(runTask(S::approveCredit(fin)), QString());
    // The code arrives as a JSON number and is handed on as its digits.
    EXPECT_EQ(runTask(S::resendPolicyScopedPickupOtp(fin)), QStringLiteral("482913"));
    runTask(S::rejectCredit(fin, QStringLiteral("Out of stock")));
    // The caller composes the idempotency key and it is sent unchanged: it keeps "1.50", while the
    // quantity itself goes out as the number 1.5.
    runTask(S::disbursePolicyScopedCredit(fin, QStringLiteral("disburse:") + fin + QStringLiteral(":1.50"),
                                          QStringLiteral("123456"), *Money::parse(QStringLiteral("1.5"))));
    runTask(S::returnPolicyScopedCredit(fin, QStringLiteral("return:1"), QStringLiteral("Damaged"), Money::fromWhole(300)));
    // The reference is trimmed before it is sent, and an answer that is bare text is wrapped in a
    // map under "result".
    EXPECT_EQ(runTask(S::applyCreditCounterOffer(QStringLiteral(" ORD-1 "), rows(R"([{"id": "l1", "quantity": 1}])"),
                                                 QStringLiteral("  "))),
              (QVariantMap{{QStringLiteral("result"), QStringLiteral("ok")}}));
    const QJsonObject counter = FinanceTest::rpcBodies(m_backend, QStringLiteral("apply_agrovet_credit_counter_offer")).first();
    EXPECT_EQ(counter, obj(R"({"p_financing_ref": "ORD-1", "p_lines": [{"id": "l1", "quantity": 1}]})")) << "blank notes left out";
    // The context arrives as JSON inside a string and is parsed before it is returned.
    EXPECT_EQ(runTask(S::agrovetCreditRequestPolicyContext(QStringLiteral(" ORD-1 ")))->value(QStringLiteral("approval_authority")),
              QStringLiteral("agrovet_operator"));
    // Unparsable text gives an empty result instead of a failure. This call did reach the backend,
    // so it is the one counted below.
    EXPECT_FALSE(runTask(S::farmerCreditReviewFarmRecords(QStringLiteral("ORD-1"), true)).has_value());
    EXPECT_FALSE(runTask(S::farmerCreditReviewFarmRecords(QStringLiteral("  "), true)).has_value());
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("get_farmer_credit_review_farm_records")).size(), 1)
        << "a blank reference sends nothing";
    runTask(S::pendingPolicyCreditRequestsForStore(QStringLiteral(" store-1 ")));

    // The bodies are compared as whole objects, so an extra or missing parameter fails the test,
    // while the order of the keys does not matter.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")).first(),
              obj(R"({"p_financing_id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "p_reason": "Out of stock"})"));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("verify_and_disburse_policy_scoped_credit")).first(),
              obj(R"({"p_financing_id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "p_otp": "123456", "p_quantity": 1.5,
                      "p_idempotency_key": "disburse:3f2504e0-4f89-11d3-9a0c-0305e82c3301:1.50"})"));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("return_policy_scoped_credit")).first(),
              obj(R"({"p_financing_id": "3f2504e0-4f89-11d3-9a0c-0305e82c3301", "p_amount": 300, "p_reason": "Damaged",
                      "p_idempotency_key": "return:1"})"));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("get_farmer_credit_review_farm_records")).first(),
              obj(R"({"p_financing_ref": "ORD-1", "p_include_details": true})"));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("list_pending_policy_credit_requests_for_store")).first(),
              obj(R"({"p_store_id": "store-1"})"));
}

} // namespace
