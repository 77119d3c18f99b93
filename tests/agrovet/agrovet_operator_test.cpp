// The operator's side: the credit queue (summary rows, the table fallback, the policy
// merge, shared records), the store load, the catalogue writes with their audit trail,
// and the security PIN check with its lockout.
#include "agrovet_fixture.h"
#include "services/app_state.h"

#include "services/agrovet/agrovet_operator_registration.h"
#include "services/credit/agrovet_credit_queue.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using AgrovetTest::arr;
using AgrovetTest::obj;
namespace CQ = AgrovetCreditQueue;

// Goes through parsed JSON, so the rule functions receive the variant types that a decoded reply
// would give them, nulls and nested lists included.
QVariantMap operatorQueueMap(const char *json)
{
    return obj(json).toVariantMap();
}

// ---- Pure rules ----

TEST(AgrovetCreditQueueRules, RiskLevelByScoreAndUtilisation)
{
    // Amounts are written as text and parsed to Money, which keeps the cents of boundary values
    // such as 700.01 exact.
    struct Case {
        qint64 score;
        const char *available;
        const char *total;
        const char *expected;
    };
    // Rows lie on both sides of each boundary. With 1000 available and a score of 847, 700 is Low
    // Risk, 700.01 Medium Risk, 1000 High Risk and 1000.01 over the limit. With a score of 650,
    // 900 is Medium Risk and 900.01 High Risk. A score of 599 is High Risk even at 1 %
    // utilisation, and with nothing available a total of 0 already counts as exceeded.
    const Case cases[] = {
        {847, "0", "0", "Limit Exceeded"},
        {847, "1000", "1000.01", "Limit Exceeded"},
        {847, "1000", "1000", "High Risk"},   // utilisation exactly 1
        {847, "1000", "700", "Low Risk"},     // exactly 70 %
        {847, "1000", "700.01", "Medium Risk"},
        {650, "1000", "900", "Medium Risk"},  // exactly 90 %
        {650, "1000", "900.01", "High Risk"},
        {599, "1000", "10", "High Risk"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CQ::riskLevel(c.score, *Money::parse(QString::fromUtf8(c.available)),
                                *Money::parse(QString::fromUtf8(c.total))),
                  QString::fromUtf8(c.expected))
            << c.score << " " << c.available << " " << c.total;
    }
}

// Feeds three rows through fromSummaryRow: a full one with untidy values, one whose KYC is
// pending, and one with nothing but a number as its id.
TEST(AgrovetCreditQueueRules, SummaryRowFiguresAndNotes)
{
    const QVariantMap verified = CQ::fromSummaryRow(operatorQueueMap(
        R"({"request_id":"r-1","kyc_status":"Verified","land_hectares":1,"harvest_kg":1000,"request_total":4500.30,
            "outstanding_debt":500,"approval_notes":["  first ", "", "second"],"rejection_reasons":" no stock ",
            "items":[{"id":"6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11","name":"Urea"}, 5],"can_review":"yes"})"));
    // A verified farmer with 1 ha and 1000 kg gets a limit of 45000; the debt of 500 leaves 44500
    // available.
    EXPECT_EQ(verified.value("total_limit").toDouble(), 45000);
    EXPECT_EQ(verified.value("available_limit").toDouble(), 44500);
    EXPECT_EQ(verified.value("credit_tier").toString(), QStringLiteral("Silver Preferred"));
    // The row's own request_id, r-1, is not a UUID, so the id is taken from the first line that
    // has one. r-1 lives on as the group key, which keeps the link to the original request.
    EXPECT_EQ(verified.value("id").toString(), QStringLiteral("6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11"))
        << "the first line's financing UUID";
    EXPECT_EQ(verified.value("request_id"), verified.value("id"));
    EXPECT_EQ(verified.value("group_request_key").toString(), QStringLiteral("r-1"));
    EXPECT_EQ(verified.value("items").toList().size(), 1) << "only map elements are lines";
    // Notes are trimmed and blank ones dropped, and the first that remains becomes the single
    // note. A plain string, as in rejection_reasons, becomes a list of one.
    EXPECT_EQ(verified.value("approval_notes").toStringList(), (QStringList{"first", "second"}));
    EXPECT_EQ(verified.value("notes").toString(), QStringLiteral("first"));
    EXPECT_EQ(verified.value("rejection_reasons").toStringList(), QStringList{"no stock"});
    // The row carries no status, so it counts as waiting for approval.
    EXPECT_EQ(verified.value("approval_status").toString(), QStringLiteral("pending_approval"));
    EXPECT_FALSE(verified.value("can_review").toBool()) << "only a true can_review counts";
    EXPECT_FALSE(verified.value("rejection_reason").isNull());
    // 4500.30 comes back without its last zero, because the amount is held as a number and not as
    // the text of the row.
    EXPECT_EQ(verified.value("total_cost").toString(), QStringLiteral("4500.3"));

    const QVariantMap pending = CQ::fromSummaryRow(operatorQueueMap(
        R"({"request_id":"r-2","kyc_status":"pending","land_hectares":3,"harvest_kg":4000,"request_total":10})"));
    // Land and harvest are given, but a pending KYC makes the limit 0, and against nothing
    // available even a request of 10 exceeds it.
    EXPECT_EQ(pending.value("total_limit").toDouble(), 0);
    EXPECT_EQ(pending.value("risk_level").toString(), QStringLiteral("Limit Exceeded"));
    EXPECT_EQ(pending.value("id").toString(), QStringLiteral("r-2")) << "no UUID anywhere: request_id as text";
    // Without approval notes the entry may be absent or null, and both pass; only a real value
    // would be wrong.
    EXPECT_FALSE(pending.value("notes").isValid() && !pending.value("notes").isNull());

    // A numeric request_id with no other field must still give a full entry, with "Not started"
    // and 0 in place of the missing figures.
    const QVariantMap bare = CQ::fromSummaryRow(operatorQueueMap(R"({"request_id":7})"));
    EXPECT_EQ(bare.value("kyc_status").toString(), QStringLiteral("Not started"));
    EXPECT_EQ(bare.value("land_hectares").toDouble(), 0);
}

// The financing table holds one row per purchase, while the queue shows one entry per order;
// fromTableRows does the grouping and must not make up figures about the farmer.
TEST(AgrovetCreditQueueRules, TableRowsGroupPerOrderAndInventNoFigures)
{
    // Six rows become three entries: three rows share checkout_1_s, one has no order_id, and two
    // have an empty one. Within a group the first row listed is taken as the newest, so the caller
    // has to pass rows newest first.
    const QList<QVariantMap> rows{
        operatorQueueMap(R"({"id":"f-3","order_id":"checkout_1_s","farmer_phone":"+254 711 000111","item_name":"Urea","total_cost":100,"created_at":"2026-03-03"})"),
        operatorQueueMap(R"({"id":"f-2","order_id":"checkout_1_s","item_name":"DAP","total_cost":200})"),
        operatorQueueMap(R"({"id":"f-1","order_id":"checkout_1_s","item_name":"Seed","total_cost":null})"),
        operatorQueueMap(R"({"id":"solo","farmer_name":"Wanjiru","item_name":"Hoe","total_cost":50,"cart_line_items":[]})"),
        operatorQueueMap(R"({"id":"e-1","order_id":"","item_name":"A"})"),
        operatorQueueMap(R"({"id":"e-2","order_id":"","cart_line_items":[{"name":"B1"},{"item_name":"B2"}],"notes":"call first"})"),
    };
    const QList<QVariantMap> queue = CQ::fromTableRows(rows);
    ASSERT_EQ(queue.size(), 3);

    const QVariantMap &order = queue.at(0);
    EXPECT_EQ(order.value("id").toString(), QStringLiteral("f-3")) << "the newest row's id";
    // The sum is 100 + 200 with the null cost counted as 0; the line without a price still appears
    // among the three items.
    EXPECT_EQ(order.value("total_cost").toDouble(), 300);
    EXPECT_EQ(order.value("items").toList().size(), 3);
    EXPECT_EQ(order.value("item_name").toString(), QStringLiteral("Urea, DAP, Seed"));
    // The reference keeps only the digits of the phone, so "+254 711 000111" gives 254711000111.
    // Without a phone it is FARM-000, as the solo row shows.
    EXPECT_EQ(order.value("farmer_reference").toString(), QStringLiteral("FARM-254711000111"));
    // The row has no farmer_name, so the name is built from the phone as it was written, spaces
    // included.
    EXPECT_EQ(order.value("farmer_name").toString(), QStringLiteral("Farmer (+254 711 000111)"));
    EXPECT_EQ(order.value("location_label").toString(), QStringLiteral("Local Region"));
    EXPECT_EQ(order.value("issued_at").toString(), QStringLiteral("2026-03-03"));
    EXPECT_EQ(order.value("approval_status").toString(), QStringLiteral("pending_approval"));

    // The table says nothing about the farmer: no KYC status, land, harvest or limit.
    EXPECT_EQ(order.value("kyc_status").toString(), QStringLiteral("Not started"));
    EXPECT_EQ(order.value("land_hectares").toDouble(), 0);
    EXPECT_EQ(order.value("harvest_kg").toDouble(), 0);
    EXPECT_EQ(order.value("total_limit").toDouble(), 0);
    EXPECT_EQ(order.value("available_limit").toDouble(), 0);
    // The expected score is computed with the inputs of an unknown farmer, so the test follows the
    // scoring rule and still fails if the grouping passes on invented land or harvest.
    EXPECT_EQ(order.value("credit_score").toLongLong(), AppState::calculateCreditScore(QStringLiteral("Not started"), 0, 0, 98));
    EXPECT_LT(order.value("credit_score").toLongLong(), 850);
    EXPECT_EQ(order.value("credit_tier").toString(), QStringLiteral("Bronze Starter"));
    // A limit of 0 leaves nothing available for the total of 300, so the request stands as
    // exceeded.
    EXPECT_EQ(order.value("risk_level").toString(), QStringLiteral("Limit Exceeded"));

    const QVariantMap &solo = queue.at(1);
    EXPECT_EQ(solo.value("group_request_key").toString(), QStringLiteral("solo")) << "no order_id: grouped by id";
    EXPECT_EQ(solo.value("items").toList().size(), 1) << "an empty cart_line_items gives the row's own line";
    EXPECT_EQ(solo.value("farmer_reference").toString(), QStringLiteral("FARM-000"));

    const QVariantMap &blank = queue.at(2);
    // An order_id that is present but empty is a key of its own, so e-1 and e-2 land in one group.
    // The solo row differs: its order_id is missing, and it is grouped by its id.
    EXPECT_EQ(blank.value("group_request_key").toString(), QString());
    // One line comes from e-1 itself and two from the cart of e-2. A cart line may carry its name
    // under name or item_name.
    EXPECT_EQ(blank.value("items").toList().size(), 3);
    EXPECT_EQ(blank.value("item_name").toString(), QStringLiteral("A, B1, B2"));
    EXPECT_TRUE(blank.value("approval_notes").toStringList().isEmpty()) << "notes of the group's first row only";
}

// ---- Against the fake backend ----

class AgrovetOperatorTest : public AgrovetStateTest
{
protected:
    static constexpr const char *kStore = "store_op";

    // Signs the session in as a verified operator but links no store. Tests call linkStore when
    // they need one, which leaves room to check the messages shown when there is none.
    void SetUp() override
    {
        AgrovetStateTest::SetUp();
        m_state->sessionPhone = QStringLiteral("+254722600100");
        m_state->currentRole = UserRole::agrovet;
        setAgrovetStatus(QStringLiteral("verified"));
        for (const char *table : {"agrovet_registration_applications", "agrovet_operators", "agrovets",
                                  "agrovet_products", "agrovet_catalog_audit_logs"})
            m_backend.table(QString::fromUtf8(table));
        // Both queue procedures start with empty answers; a test that needs rows calls answer
        // again for the same procedure.
        answer(QStringLiteral("list_pending_policy_credit_requests_for_store"), arr("[]"));
        answer(QStringLiteral("list_agrovet_credit_requests"), arr("[]"));
    }
    // Overwrites the enrolment of the role, so a test can change the status halfway through.
    void setAgrovetStatus(const QString &status)
    {
        const QString role = UserRole(UserRole::agrovet).name();
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), status}});
    }
    // Two rows are needed: the operator row ties the session's phone to store_op, and the store
    // row gives the store's details.
    void linkStore(const char *storeRow = R"({"store_id":"store_op","name":"Tumaini Agrovet","location":"Nyeri"})")
    {
        m_backend.table(QStringLiteral("agrovet_operators")).insert(obj(R"({"id":"o1","operator_phone":"+254722600100","store_id":"store_op"})"));
        m_backend.table(QStringLiteral("agrovets")).insert(obj(storeRow));
    }
    int writesTo(const QString &table, const QByteArray &method) const
    {
        int n = 0;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            n += r.method == method ? 1 : 0;
        return n;
    }
    // The position of the first request of `method` to `table` among all requests, or -1.
    qsizetype positionOf(const QString &table, const QByteArray &method) const
    {
        // Positions count over the requests to all tables, so two results can be compared to see
        // which write went out first.
        const QList<FakeRequest> &all = m_backend.requests();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).path == QStringLiteral("/rest/v1/") + table && all.at(i).method == method)
                return i;
        return -1;
    }
    // An empty result means that the task did not fail. Only StateError is caught here; an
    // exception of another type leaves the helper and fails the test.
    QString failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const StateError &error) {
            return error.message();
        }
        return {};
    }
};

// When the summary procedure gives rows, the queue is built from them and the financing table is
// not read. The records it hands out are shared, which the second half checks.
TEST_F(AgrovetOperatorTest, QueueFromSummaryRowsHoldsSharedRecords)
{
    linkStore();
    // r-1 is approved with 1200 repaid on a total of 1000; r-2 has no status and is therefore the
    // one pending request.
    answer(QStringLiteral("list_agrovet_credit_requests"),
           arr(R"([{"request_id":"r-1","request_status":"approved","request_total":1000,"amount_repaid":1200,"kyc_status":"verified"},
                   {"request_id":"r-2","request_total":300,"kyc_status":"verified","land_hectares":2,"harvest_kg":1000}])"));
    runTask(state().fetchOperatorCreditRequests());
    EXPECT_EQ(state().operatorStoreId, QStringLiteral("store_op")) << "the queue load found the store first";
    const QList<InputCreditRequest> queue = state().operatorCreditRequestRecords();
    ASSERT_EQ(queue.size(), 2);
    EXPECT_FALSE(state().operatorCreditRequestsError.has_value());
    EXPECT_FALSE(state().isLoadingOperatorCreditRequests);
    const QJsonObject body = AgrovetTest::rpcBodies(m_backend, QStringLiteral("list_agrovet_credit_requests")).last();
    // Pages count from 0, so this asks for the first 50 requests.
    EXPECT_EQ(body.value("p_page").toInt(), 0);
    EXPECT_EQ(body.value("p_page_size").toInt(), 50);
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")).isEmpty());
    // 1000 - 1200 would be -200, but a request never lowers the store's sum below 0. r-2 adds
    // nothing yet because it is still pending.
    EXPECT_EQ(state().totalOutstandingStoreCredit(), Money()) << "repaid beyond the total counts 0";
    EXPECT_EQ(state().pendingCreditRequestCount(), 1);

    // A change through one holder shows in the queue's own record.
    InputCreditRequest held = queue.at(1);
    // held is another handle on the same record, not a copy of its data, so the insert is visible
    // through the state as well.
    held.insert(QStringLiteral("approval_status"), QStringLiteral("approved"));
    EXPECT_TRUE(state().operatorCreditRequestRecords().at(1).isSameRecord(held));
    EXPECT_EQ(state().operatorCreditRequestRecords().at(1).value("approval_status").toString(), QStringLiteral("approved"));
    // Once published, the approval shows in both figures: nothing is pending, and the 300 of r-2
    // joins the 0 of r-1.
    state().publishOperatorCreditRequests();
    EXPECT_EQ(state().pendingCreditRequestCount(), 0);
    EXPECT_EQ(state().totalOutstandingStoreCredit(), Money::fromWhole(300));
}

// An empty answer from the summary procedure sends the load on to the financing table; the pending
// policy rows are then merged into the entries built from it.
TEST_F(AgrovetOperatorTest, EmptySummaryFallsBackToTheTableAndPolicyRowsMerge)
{
    linkStore();
    // f-1 and f-2 belong to one order, and f-2 is a second newer, so it leads the group. x-1
    // belongs to another store and must be kept out by the store filter of the read.
    m_backend.table(QStringLiteral("agrovet_input_financing")).insert(obj(R"({"id":"f-1","order_id":"checkout_9_store_op","agrovet_store_id":"store_op","item_name":"Urea","total_cost":100,"created_at":"2026-03-01T10:00:00"})"));
    m_backend.table(QStringLiteral("agrovet_input_financing")).insert(obj(R"({"id":"f-2","order_id":"checkout_9_store_op","agrovet_store_id":"store_op","item_name":"DAP","total_cost":250.5,"created_at":"2026-03-01T10:00:01"})"));
    m_backend.table(QStringLiteral("agrovet_input_financing")).insert(obj(R"({"id":"x-1","agrovet_store_id":"other","item_name":"Other","total_cost":1})"));
    // The four policy rows cover each path of the merge. A blank financing_id drops the row, f-9
    // finds its entry through the order id although no table row has that id, and pol-1 and pol-2
    // match nothing and become entries of their own.
    answer(QStringLiteral("list_pending_policy_credit_requests_for_store"),
           arr(R"([{"financing_id":"","order_id":"ignored"},
                   {"financing_id":"f-9","order_id":"checkout_9_store_op","organization_id":"org-1","partnership_id":"p-1","approval_authority":"cooperative_finance"},
                   {"financing_id":"pol-1","order_id":"ORD-1","farmer_name":"Akinyi","total_cost":900,"organization_id":"org-1","created_at":"2026-03-02"},
                   {"financing_id":"pol-2","order_id":"ORD-2","organization_id":"org-2"}])"));
    // With the store id already in the state, this load starts without a linked operator looking
    // one up first.
    state().operatorStoreId = QStringLiteral("store_op");
    runTask(state().fetchOperatorCreditRequests());

    const QList<FakeRequest> reads = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing"));
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(AgrovetTest::param(reads.first(), QStringLiteral("agrovet_store_id")), QStringLiteral("eq.store_op"));
    EXPECT_EQ(AgrovetTest::param(reads.first(), QStringLiteral("order")), QStringLiteral("created_at.desc"));
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("list_pending_policy_credit_requests_for_store")).last().value("p_store_id").toString(),
              QStringLiteral("store_op"));

    const QList<InputCreditRequest> queue = state().operatorCreditRequestRecords();
    ASSERT_EQ(queue.size(), 3);
    // Unmatched policy rows are put in front one after the other, so pol-2, which comes later in
    // the answer, ends up above pol-1.
    EXPECT_EQ(queue.at(0).value("id").toString(), QStringLiteral("pol-2")) << "the last unmatched row stands first";
    EXPECT_EQ(queue.at(1).value("id").toString(), QStringLiteral("pol-1"));
    // pol-1 names no authority and no status, so it gets the operator as authority and counts as
    // pending; its created_at serves as the issue date.
    EXPECT_EQ(queue.at(1).value("approval_authority").toString(), QStringLiteral("agrovet_operator"));
    EXPECT_EQ(queue.at(1).value("approval_status").toString(), QStringLiteral("pending_approval"));
    EXPECT_EQ(queue.at(1).value("issued_at").toString(), QStringLiteral("2026-03-02"));
    EXPECT_EQ(queue.at(1).value("total_cost").toDouble(), 900);
    EXPECT_TRUE(queue.at(1).value("is_policy_scoped").toBool());

    const InputCreditRequest &order = queue.at(2);
    EXPECT_EQ(order.value("id").toString(), QStringLiteral("f-2")) << "newest row of the order";
    // 100 + 250.5 over the two rows of the order; the policy row that matched it adds nothing to
    // the total.
    EXPECT_EQ(order.value("total_cost").toString(), QStringLiteral("350.5"));
    EXPECT_TRUE(order.value("is_policy_scoped").toBool()) << "matched by its order id: marked, not added";
    // The table rows carry no authority; this value was copied from the matching policy row into
    // the existing entry.
    EXPECT_EQ(order.value("approval_authority").toString(), QStringLiteral("cooperative_finance"));
    EXPECT_EQ(order.value("kyc_status").toString(), QStringLiteral("Not started"));
    EXPECT_EQ(order.value("land_hectares").toDouble(), 0);
    EXPECT_EQ(state().operatorCreditRequests.size(), 3) << "the shell's copy follows";
}

// Goes through the messages of the queue one after the other. The steps depend on each other,
// because what a failed load does is decided by the queue the step before it left on screen.
TEST_F(AgrovetOperatorTest, QueueMessagesAndAFailedRefreshKeepsTheQueue)
{
    // No store anywhere: the store message, and the store load runs once.
    runTask(state().fetchOperatorCreditRequests());
    EXPECT_EQ(state().operatorCreditRequestsError.value_or(QString()), QStringLiteral("Your Agrovet store is not available yet."));
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_registration_applications")).size(), 1);

    linkStore();
    answer(QStringLiteral("list_agrovet_credit_requests"), arr(R"([{"request_id":"r-1","request_total":10}])"));
    // With the store linked, the next load succeeds and must clear the message left by the first.
    runTask(state().fetchOperatorCreditRequests());
    ASSERT_EQ(state().operatorCreditRequestRecords().size(), 1);
    EXPECT_FALSE(state().operatorCreditRequestsError.has_value());

    LogCapture log;
    // Both sources have to fail, the procedure and the table behind it; otherwise the load would
    // end with the answer of the other one.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("boom")), QStringLiteral("/rest/v1/rpc/list_agrovet_credit_requests"));
    m_backend.failNext(FakeReply::json(500, obj(R"({"message":"down"})")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    runTask(state().fetchOperatorCreditRequests());
    EXPECT_EQ(state().operatorCreditRequestRecords().size(), 1) << "the earlier entries stay";
    // With an earlier queue still on screen the failure goes to the log only, and no message
    // replaces the entries.
    EXPECT_FALSE(state().operatorCreditRequestsError.has_value());
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("RPC list_agrovet_credit_requests error: ")));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Direct agrovet_input_financing query fallback error: ")));

    state().isOnline = false;
    runTask(state().fetchOperatorCreditRequests());
    // Going offline empties the queue, unlike a failed refresh. The next step needs this, since it
    // checks a failure with nothing on screen.
    EXPECT_TRUE(state().operatorCreditRequestRecords().isEmpty());
    EXPECT_EQ(state().operatorCreditRequestsError.value_or(QString()), QStringLiteral("Connect to the internet to load credit requests."));

    // Both reads failing with nothing on screen is a failure, not an empty queue.
    state().isOnline = true;
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("boom")), QStringLiteral("/rest/v1/rpc/list_agrovet_credit_requests"));
    m_backend.failNext(FakeReply::json(500, obj(R"({"message":"down"})")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    runTask(state().fetchOperatorCreditRequests());
    EXPECT_TRUE(state().operatorCreditRequestRecords().isEmpty());
    EXPECT_EQ(state().operatorCreditRequestsError.value_or(QString()), QStringLiteral("Credit requests could not be loaded. Please retry."));

    // An expired phone session says so.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("boom")), QStringLiteral("/rest/v1/rpc/list_agrovet_credit_requests"));
    // The procedure is refused with an ordinary message, so the text about the expired session
    // must have been chosen from the refusal of the table read.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("An authenticated phone session is required")),
                       QStringLiteral("/rest/v1/agrovet_input_financing"));
    runTask(state().fetchOperatorCreditRequests());
    EXPECT_EQ(state().operatorCreditRequestsError.value_or(QString()),
              QStringLiteral("Your secure phone session has expired. Sign out, then sign in with SMS OTP to load credit requests."));
}

// The store's details are put together from the application, the store row, the preferences and,
// offline, the local stores; each step takes one source away and checks what is left.
TEST_F(AgrovetOperatorTest, StoreLoadFromApplicationStoreRowAndLocalStores)
{
    setAgrovetStatus(QStringLiteral("submitted"));
    // This phone is written without the plus sign that the session's phone has. The read asks for
    // both spellings, which the filter check below spells out.
    m_backend.table(QStringLiteral("agrovet_registration_applications"))
        .insert(obj(R"({"id":"a1","applicant_phone":"254722600100","store_name":"Draft Shop","town":"Karatina","landmark":"Near the market","national_id":"12345678","proposed_store_id":"store_prop","categories":["Seeds & Hybrids"]})"));
    // The store row has a location and no name. The location must win over the town of the
    // application, and the missing name must not be filled with the one from the application.
    m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"store_prop","location":"Karatina Town"})"));
    // The load reaches the preferences store itself when the state has not opened it yet.
    Preferences *opened = state().preferences;
    state().preferences = nullptr;
    runTask(state().loadOperatorStore());
    state().preferences = opened;
    EXPECT_EQ(state().operatorStoreId, QStringLiteral("store_prop"));
    EXPECT_EQ(state().operatorStoreName, QStringLiteral("Kavendu Agrovet")) << "a store row without a name";
    EXPECT_EQ(state().operatorStoreLocation, QStringLiteral("Karatina Town"));
    EXPECT_EQ(state().operatorLandmark, QStringLiteral("Near the market"));
    // Neither row gives a radius, so 15 km is the default.
    EXPECT_EQ(state().operatorCoverageRadiusKm, 15.0);
    // The landmark is also written to the preferences under a key ending in the session's phone.
    // The offline load at the end of this test depends on it.
    EXPECT_EQ(state().preferences->string(QStringLiteral("operator_landmark_+254722600100")).value_or(QString()),
              QStringLiteral("Near the market"));
    const QString applicationFilter = AgrovetTest::param(
        m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_registration_applications")).first(), QStringLiteral("or"));
    EXPECT_EQ(applicationFilter, QStringLiteral("(applicant_phone.eq.+254722600100,applicant_phone.eq.254722600100)"));

    // A verified operator keeps the store's own name over the application's.
    setAgrovetStatus(QStringLiteral(" APPROVED "));
    // With the store row gone only the application could offer another name, and an approved
    // operator must not take it. The status set above still counts as approved despite its spaces
    // and capitals.
    m_backend.table(QStringLiteral("agrovets")).clear();
    runTask(state().loadOperatorStore());
    EXPECT_EQ(state().operatorStoreName, QStringLiteral("Kavendu Agrovet"));

    // Locking empties the store; offline, a local store written with a leading 0 matches.
    state().resetOperatorStore();
    // The reset empties the store held in memory but leaves the preferences, from which the
    // landmark comes back below.
    EXPECT_TRUE(state().operatorStoreId.isEmpty());
    AgrovetStore local = AgrovetTest::store("store_local", "Local Shop");
    // 0722600100 and +254722600100 are one number: the leading 0 takes the place of the country
    // code 254, so a plain text comparison would miss it.
    local.phone = QStringLiteral("0722600100");
    runTask(m_store->saveAgrovetStore(local));
    state().isOnline = false;
    runTask(state().loadOperatorStore());
    EXPECT_EQ(state().operatorStoreId, QStringLiteral("store_local"));
    EXPECT_EQ(state().operatorLandmark, QStringLiteral("Near the market")) << "from the preference key";
}

// Starts each test with a linked store and one loaded product with 12 in stock. That product has a
// UUID as its id and PROD-1 as its product_id, because the catalogue operations accept either.
class AgrovetCatalogOpsTest : public AgrovetOperatorTest
{
protected:
    void SetUp() override
    {
        AgrovetOperatorTest::SetUp();
        linkStore();
        m_backend.table(QStringLiteral("agrovet_products"))
            .insert(obj(R"({"id":"6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11","product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg","cost":3450.75,"stock_quantity":12,"is_active":true,"created_at":"2026-01-01"})"));
        runTask(state().loadOperatorStore());
        // A fatal failure here makes gtest skip the test body, which takes the first product
        // without asking whether there is one.
        ASSERT_EQ(state().operatorProducts().size(), 1);
        // Forgets the requests of the load, so that the positions, counts and last requests
        // checked later belong to the operation under test.
        m_backend.clearRequests();
    }
    // Returns the task instead of running it, so a test can wait for its result or collect its
    // failure. A buying price of 0 stands for none given.
    QCoro::Task<> addUrea(const char *buying = "0", const char *expiry = "")
    {
        return state().addProduct(QStringLiteral("CAN 25kg"), QStringLiteral("fertiliser"), *Money::parse(u"1500.10"),
                                  *Money::parse(QString::fromUtf8(buying)), QStringLiteral("Tesvo Agro"), 40, 5,
                                  QStringLiteral("bag"), QString(), QString(), QStringLiteral("SKU-1"), QString(),
                                  QString::fromUtf8(expiry), QString());
    }
};

// The order of the two writes is the rule tested here: the audit row has to go out before the
// product, so that a change is on record before it is made.
TEST_F(AgrovetCatalogOpsTest, AddIsAuditedFirstUnderTheStoresOperatorId)
{
    runTask(addUrea());
    const qsizetype audit = positionOf(QStringLiteral("agrovet_catalog_audit_logs"), "POST");
    const qsizetype insert = positionOf(QStringLiteral("agrovet_products"), "POST");
    // positionOf gives -1 for a request that was not sent. Without these two checks a missing
    // audit row would pass as the earlier one, since -1 is less than any position.
    ASSERT_GE(audit, 0);
    ASSERT_GE(insert, 0);
    EXPECT_LT(audit, insert) << "the audit row is written before the change";
    const QJsonObject event = AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_catalog_audit_logs")).first();
    EXPECT_EQ(event.value("operator_id").toString(), QStringLiteral("OPERATOR-001"));
    EXPECT_EQ(event.value("event_type").toString(), QStringLiteral("PRODUCT_ADD"));
    const QJsonObject row = AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_products")).first();
    EXPECT_EQ(row.value("cost").toDouble(), 1500.1);
    // 1500.10 x 0.8 = 1200.08, exact to the cent.
    EXPECT_EQ(row.value("buying_price").toDouble(), 1200.08) << "0.8 of the selling price when none is given";
    // An empty expiry text is sent as null and not as an empty string.
    EXPECT_TRUE(row.value("expiry_date").isNull());
    // The spelling "fertiliser" given by the caller is turned into the catalogue's own category
    // name before it is sent.
    EXPECT_EQ(row.value("category").toString(), QStringLiteral("Fertilizers"));
    EXPECT_EQ(row.value("agrovet_store_id").toString(), QStringLiteral("store_op"));
    // The new product stands at the head of the operator's list, in front of the one loaded in
    // SetUp.
    EXPECT_EQ(state().operatorProducts().first().value("name").toString(), QStringLiteral("CAN 25kg"));
    // Only the added product is in the local store; loading the catalogue in SetUp did not put
    // PROD-1 there.
    const QList<AgrovetProduct> local = runTask(m_store->getProductsForStore(QStringLiteral("store_op")));
    ASSERT_EQ(local.size(), 1);
    EXPECT_EQ(local.first().unit, QStringLiteral("bag"));
}

// A write that the backend refuses must reach the caller as a StateError with a text fit for the
// screen, and the operator's list must end up as the backend has it.
TEST_F(AgrovetCatalogOpsTest, FailedWritesFailTheOperationAndReloadTheCatalogue)
{
    LogCapture log;
    // The queued 500 meets the insert, and the reload that follows it still brings the backend's
    // single row.
    m_backend.failNext(FakeReply::json(500, obj(R"({"message":"insert refused"})")), QStringLiteral("/rest/v1/agrovet_products"));
    const QString message = failureOf(addUrea());
    EXPECT_EQ(message, QStringLiteral("The product could not be added to the store catalogue. Please try again."));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Failed to insert product on Supabase: ")));
    ASSERT_EQ(state().operatorProducts().size(), 1) << "the catalogue shows the backend's rows again";
    EXPECT_EQ(state().operatorProducts().first().value("product_id").toString(), QStringLiteral("PROD-1"));

    // Holds a function and not a task, because a QCoro task starts running as soon as it is made.
    // Tasks built in the table would send their requests before any failure was queued.
    struct Case {
        std::function<QCoro::Task<>()> write;
        const char *expected;
    };
    const Case cases[] = {
        {[this] { return state().updateProduct(QStringLiteral("PROD-1"), {{QStringLiteral("cost"), 3500}}); },
         "The product changes could not be saved. Please try again."},
        {[this] { return state().deleteProduct(QStringLiteral("PROD-1"), QStringLiteral("expired")); },
         "The product could not be removed from the store catalogue. Please try again."},
        {[this] { return state().restockProductStock(QStringLiteral("PROD-1"), 5); },
         "The new stock could not be saved. Please try again."},
    };
    // After each refusal the stock must be 12 and the cost 3450.75 again, which also gives the
    // next case the same starting point.
    for (const Case &c : cases) {
        m_backend.failNext(FakeReply::json(500, obj(R"({"message":"refused"})")), QStringLiteral("/rest/v1/agrovet_products"));
        EXPECT_EQ(failureOf(c.write()), QString::fromUtf8(c.expected));
        ASSERT_EQ(state().operatorProducts().size(), 1);
        EXPECT_EQ(state().operatorProducts().first().value("stock_quantity").toInt(), 12);
        EXPECT_EQ(state().operatorProducts().first().value("cost").toDouble(), 3450.75);
    }
}

// Runs three changes on the same product and checks for each which column it is addressed by, what
// is sent and what the audit trail records.
TEST_F(AgrovetCatalogOpsTest, UpdateRestockAndDeleteReachTheirRows)
{
    runTask(state().updateProduct(QStringLiteral("6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11"),
                                  {{QStringLiteral("cost"), FinanceValues::moneyVariant(*Money::parse(u"3499.99"))},
                                   {QStringLiteral("category"), QStringLiteral("seeds")},
                                   {QStringLiteral("preset_icon"), QStringLiteral("leaf")}}));
    const FakeRequest patch = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).last();
    // A UUID may stand in either column, so both are asked for. PROD-1 is not a UUID and is looked
    // for in product_id alone, as the restock below shows.
    EXPECT_EQ(AgrovetTest::param(patch, QStringLiteral("or")),
              QStringLiteral("(product_id.eq.6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11,id.eq.6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11)"));
    // The price goes through Money and back to a number without losing its cents.
    EXPECT_EQ(patch.json().value("cost").toDouble(), 3499.99);
    // preset_icon is among the changes given by the caller but is held back from the request.
    EXPECT_FALSE(patch.json().contains("preset_icon"));
    EXPECT_EQ(state().operatorProducts().first().value("category").toString(), QStringLiteral("Seeds & Hybrids"));
    const QJsonObject update = AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_catalog_audit_logs")).last();
    // The audit row holds the cost from before the change, so the old values have to be taken
    // before the product in the list is updated.
    EXPECT_EQ(update.value("details").toObject().value("old").toObject().value("cost").toDouble(), 3450.75);

    runTask(state().restockProductStock(QStringLiteral("PROD-1"), 8));
    const FakeRequest restock = m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).last();
    EXPECT_EQ(AgrovetTest::param(restock, QStringLiteral("product_id")), QStringLiteral("eq.PROD-1"));
    // 12 + 8 = 20: the request carries the new total and not the amount added, so it depends on
    // the stock the state knew at that moment.
    EXPECT_EQ(restock.json(), (QJsonObject{{"stock_quantity", 20}}));
    const QJsonObject details = AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_catalog_audit_logs")).last().value("details").toObject();
    EXPECT_EQ(details.value("previous_quantity").toInt(), 12);
    EXPECT_EQ(details.value("new_quantity").toInt(), 20);

    // Counts the requests to every table, so an audit row written for a product that does not
    // exist would be noticed too.
    const qsizetype before = m_backend.requests().size();
    runTask(state().restockProductStock(QStringLiteral("PROD-404"), 3));
    EXPECT_EQ(m_backend.requests().size(), before) << "an unknown product is not restocked";

    runTask(state().deleteProduct(QStringLiteral("PROD-1"), QStringLiteral("expired")));
    EXPECT_TRUE(state().operatorProducts().isEmpty());
    // Deleting only marks the row as inactive; the backend keeps it, while the operator's list
    // drops it.
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_products")).last().json(), (QJsonObject{{"is_active", false}}));
    const QList<AgrovetProduct> local = runTask(m_store->getProductsForStore(QStringLiteral("store_op")));
    ASSERT_EQ(local.size(), 1) << "the soft delete leaves the local record";
    EXPECT_TRUE(local.first().isActive);
}

// A read that starts before a write and ends after it carries the old stock. Its rows must be
// dropped, or the list would fall back from 20 to 12 on screen.
TEST_F(AgrovetCatalogOpsTest, AReadThatLandsAfterAWriteNeverPutsTheOlderRowsBack)
{
    const auto stock = [this] { return state().operatorProducts().first().value("stock_quantity").toInt(); };
    // The read asks first; the backend answers it with the stock of before the restock.
    QCoro::Task<> read = state().fetchOperatorCatalog();
    // The read is already under way here, since a QCoro task runs up to its first wait when it is
    // made. The restock finishes completely before the read's result is collected.
    runTask(state().restockProductStock(QStringLiteral("PROD-1"), 8));
    runTask(std::move(read));
    EXPECT_EQ(stock(), 20) << "the restock stays on screen";
    // This read starts after the write, so its rows are current and may replace the list.
    runTask(state().fetchOperatorCatalog());
    EXPECT_EQ(stock(), 20) << "a read that asks after the write brings the backend's rows";
    // Emptying the table shows that the list really follows a later read: rows ignored by mistake
    // would leave the product standing.
    m_backend.table(QStringLiteral("agrovet_products")).clear();
    runTask(state().fetchOperatorCatalog());
    EXPECT_TRUE(state().operatorProducts().isEmpty()) << "a read with no write beside it replaces the list";
}

// Tries three grounds for refusal one at a time: no connection, an enrolment that is not approved
// yet, and a session in another role. Each message begins with the operation that was refused.
TEST_F(AgrovetCatalogOpsTest, GuardRefusesBeforeAnythingChanges)
{
    state().isOnline = false;
    EXPECT_EQ(failureOf(addUrea()), QStringLiteral("Adding a catalog product requires an online connection."));
    state().isOnline = true;
    setAgrovetStatus(QStringLiteral("under_review"));
    EXPECT_EQ(failureOf(state().restockProductStock(QStringLiteral("PROD-1"), 1)),
              QStringLiteral("Restocking inventory requires a cooperative-admin-approved Agrovet registration."));
    setAgrovetStatus(QStringLiteral("verified"));
    // The enrolment was set back to verified just above, so this refusal comes from the role
    // alone.
    state().currentRole = UserRole::farmer;
    EXPECT_EQ(failureOf(state().deleteProduct(QStringLiteral("PROD-1"), QString())),
              QStringLiteral("Deleting a catalog product requires a cooperative-admin-approved Agrovet registration."));
    EXPECT_EQ(state().operatorProducts().size(), 1);
    // SetUp cleared the request log, so an empty one proves that not even an audit row was written
    // before the refusal.
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

// Shows which PIN is compared: the approval PIN once there is one, and the sign-in PIN until then.
TEST_F(AgrovetOperatorTest, SecurityPinCheckHasNoAttemptLimit)
{
    EXPECT_FALSE(state().validateOperatorPin(QStringLiteral("1234"))) << "no PIN stored";
    state().pinSalt = QStringLiteral("salt-signin");
    state().pinHash = AppState::hashPin(QStringLiteral("1234"), state().pinSalt);
    // The typed text is trimmed before it is hashed, so spaces around the digits do not matter.
    EXPECT_TRUE(state().validateOperatorPin(QStringLiteral(" 1234 "))) << "the sign-in PIN without an approval PIN";
    state().approvalPinSalt = QStringLiteral("salt-approval");
    state().approvalPinHash = AppState::legacyHashPin(QStringLiteral("8642"), state().approvalPinSalt);
    EXPECT_TRUE(state().validateOperatorPin(QStringLiteral("8642"))) << "a legacy hash matches";
    // From the moment an approval PIN exists, the sign-in PIN no longer passes this check.
    EXPECT_FALSE(state().validateOperatorPin(QStringLiteral("1234")));

    LogCapture log;
    for (int i = 0; i < 12; ++i)
        EXPECT_FALSE(state().validateOperatorPin(QStringLiteral("0000")));
    EXPECT_TRUE(state().validateOperatorPin(QStringLiteral("8642"))) << "misses in a row never lock the check";
    // The captured lines cover the misses and the match after them; the PIN, its hash and its salt
    // must not appear in any of them.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("8642")) || line.contains(state().approvalPinHash)
                     || line.contains(QStringLiteral("salt-approval")));
    }
}

// A first registration goes through the procedure and is then judged by the enrolment row read
// back afterwards, not by the procedure's reply, which is null here.
TEST_F(AgrovetOperatorTest, RegistrationSubmitsAnApplicationAndKeepsThePinSecret)
{
    setAgrovetStatus(QStringLiteral("draft"));
    m_backend.table(QStringLiteral("user_role_enrollments"));
    QJsonObject sent;
    // The handler keeps the parameters for the checks below and inserts the submitted enrolment
    // itself, because the registration looks for that row after the call.
    m_backend.onRpc(QStringLiteral("register_agrovet_store"), [this, &sent](const QJsonObject &params) {
        sent = params;
        m_backend.table(QStringLiteral("user_role_enrollments"))
            .insert(obj(R"({"id":"e1","user_phone":"+254722600100","role":"agrovet","status":"submitted","onboarding_step":"review"})"));
        return FakeReply::json(200, QJsonValue());
    });
    // A store id left over from before, which the new application has to clear.
    state().operatorStoreId = QStringLiteral("stale");
    // The PIN is given with spaces around it and no operating hours are given, so trimming and the
    // default hours are both checked further down.
    const QVariantMap payload{
        {QStringLiteral("manager_name"), QStringLiteral("Delan Morusi")}, {QStringLiteral("store_name"), QStringLiteral("Veltora Agrovet")},
        {QStringLiteral("town"), QStringLiteral("Nakuru Central")},       {QStringLiteral("national_id"), QStringLiteral("29384756")},
        {QStringLiteral("coverage_radius_km"), 20},                        {QStringLiteral("categories"), QStringList{"Fertilizers", "Seeds"}},
        {QStringLiteral("security_pin"), QStringLiteral(" 4826 ")},
    };
    LogCapture log;
    EXPECT_TRUE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
    // The id is made of "STORE-" and the digits of the session's phone, without the plus sign.
    EXPECT_EQ(sent.value("p_store_id").toString(), QStringLiteral("STORE-254722600100"));
    EXPECT_EQ(sent.value("p_operating_hours").toString(), QStringLiteral("8:00 AM - 6:00 PM"));
    EXPECT_EQ(sent.value("p_categories").toArray().size(), 2);
    EXPECT_TRUE(state().operatorStoreId.isEmpty()) << "a new application has no store yet";
    // An enrolment that is submitted but not yet decided gives the state of being under review.
    EXPECT_EQ(state().agrovetAccessState(), AgrovetAccessState::underReview);

    // The approval PIN: hashed, in the secure store under the account's keys, never in
    // the preferences or the log.
    ASSERT_FALSE(state().approvalPinHash.isEmpty());
    // The salt is set during the registration, so no fixed hash can be expected. Hashing the
    // trimmed PIN again with the stored salt has to give the stored hash.
    EXPECT_EQ(AppState::hashPin(QStringLiteral("4826"), state().approvalPinSalt), state().approvalPinHash);
    // The keys end in the account's phone, so the PINs of two accounts on one device are kept
    // apart.
    EXPECT_EQ(runTask(state().secureStorage->read(QStringLiteral("approval_pin_hash_+254722600100"))).value_or(QString()),
              state().approvalPinHash);
    EXPECT_EQ(runTask(state().secureStorage->read(QStringLiteral("approval_salt_+254722600100"))).value_or(QString()),
              state().approvalPinSalt);
    EXPECT_FALSE(state().preferences->contains(QStringLiteral("approval_pin_hash_+254722600100")));
    EXPECT_FALSE(state().preferences->contains(QStringLiteral("approval_salt_+254722600100")));
    // The national ID given in the payload must stay out of the log just like the PIN, its hash
    // and its salt.
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("4826")) || line.contains(state().approvalPinHash)
                     || line.contains(state().approvalPinSalt) || line.contains(QStringLiteral("29384756")))
            << line.toStdString();
    }
    EXPECT_TRUE(state().validateOperatorPin(QStringLiteral("4826")));

    // Without an enrolment row afterwards the registration did not go through.
    m_backend.onRpc(QStringLiteral("register_agrovet_store"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // The handler set above answers 200 but adds no row, and the earlier row is removed here, so
    // the check after the call finds nothing and the result is false.
    m_backend.table(QStringLiteral("user_role_enrollments")).clear();
    EXPECT_FALSE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
    state().isOnline = false;
    EXPECT_FALSE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
}

// An approved operator's registration changes the existing rows directly and leaves the procedure
// alone. The writes depend on each other: one that fails ends the update.
TEST_F(AgrovetOperatorTest, RegistrationOfAnApprovedOperatorUpdatesInPlace)
{
    linkStore();
    m_backend.table(QStringLiteral("user_role_enrollments"))
        .insert(obj(R"({"id":"e1","user_phone":"+254722600100","role":"agrovet","status":"verified"})"));
    m_backend.table(QStringLiteral("profiles")).insert(obj(R"({"phone":"+254722600100","full_name":"Old Name"})"));
    m_backend.table(QStringLiteral("agrovet_registration_applications"))
        .insert(obj(R"({"id":"a1","applicant_phone":"+254722600100","store_name":"Tumaini Agrovet","town":"Nyeri"})"));
    // The store is loaded first, so that the state already holds store_op when the registration
    // begins.
    runTask(state().loadOperatorStore());
    ASSERT_EQ(state().operatorStoreId, QStringLiteral("store_op"));
    // Carries no security_pin, which an update of an approved operator can do without.
    const QVariantMap payload{
        {QStringLiteral("manager_name"), QStringLiteral("Delan Morusi")}, {QStringLiteral("store_name"), QStringLiteral("Tumaini Agro Centre")},
        {QStringLiteral("town"), QStringLiteral("Othaya")},               {QStringLiteral("landmark"), QStringLiteral("Opposite the market")},
        {QStringLiteral("coverage_radius_km"), 25},                        {QStringLiteral("categories"), QStringList{"Seeds"}},
    };
    EXPECT_TRUE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("register_agrovet_store")).isEmpty());
    EXPECT_EQ(state().operatorStoreName, QStringLiteral("Tumaini Agro Centre"));
    EXPECT_EQ(state().operatorLandmark, QStringLiteral("Opposite the market"));
    EXPECT_EQ(state().operatorCoverageRadiusKm, 25.0);
    EXPECT_EQ(state().sessionName, QStringLiteral("Delan Morusi"));
    bool saved = false;
    // The local copy must follow as well; its location is the town from the payload.
    for (const AgrovetStore &s : runTask(m_store->getAllAgrovetStores()))
        saved = saved || (s.storeId.value() == QLatin1String("store_op") && s.location.value() == QLatin1String("Othaya"));
    EXPECT_TRUE(saved);

    // A failed store write ends the update: its own line, then the detailed error twice
    // (the second stands where a stack trace would).
    {
        // Each block has a log capture of its own, so lines written by one update cannot satisfy
        // the checks of the next.
        LogCapture log;
        m_backend.failNext(AgrovetTest::refusal(QStringLiteral("store write refused")), QStringLiteral("/rest/v1/agrovets"));
        EXPECT_FALSE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
        const QStringList lines = log.lines();
        // Gives the position of the first line containing the text, or -1, so that the order of
        // two lines can be compared.
        const auto at = [&lines](const QString &start) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines.at(i).contains(start))
                    return i;
            return -1;
        };
        const int step = at(QStringLiteral("❌ [Registration Failure] Failed updating store details on agrovets: store write refused"));
        const int detail = at(QStringLiteral("❌ [Registration Failure] Detailed registration error: store write refused\nstore write refused"));
        ASSERT_GE(step, 0) << lines.join(QLatin1Char('\n')).toStdString();
        // step is known to be at least 0 here, so being greater than it also proves that the
        // detailed line was written.
        EXPECT_GT(detail, step);
        EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("register_agrovet_store")).isEmpty());
        // The rows of a store and an application update go to the log as they came back.
        EXPECT_LT(at(QStringLiteral("Applications updated rows: ")), 0) << "the update stopped at the store";
    }
    {
        // The same payload goes through now that the refusal has been used up, which shows that
        // the failed attempt left nothing behind that blocks a retry.
        LogCapture log;
        EXPECT_TRUE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
        bool rows = false;
        // Looks for the start of the row list and for the store_id pair separately, so the order
        // of the other keys in the logged JSON does not matter.
        for (const QString &line : log.lines())
            rows = rows || (line.contains(QStringLiteral("🎯 [Agrovet Update] Agrovets updated rows: [{"))
                            && line.contains(QStringLiteral("\"store_id\":\"store_op\"")));
        EXPECT_TRUE(rows) << log.lines().join(QLatin1Char('\n')).toStdString();
    }

    // Nothing matched: the update failed.
    m_backend.table(QStringLiteral("agrovets")).clear();
    // An update whose filter matches no row is not an error in itself, so the false result has to
    // come from noticing that no row was changed.
    m_backend.table(QStringLiteral("profiles")).clear();
    EXPECT_FALSE(runTask(AgrovetOperatorRegistration::registerAgrovetOperator(state(), payload)));
}

} // namespace
