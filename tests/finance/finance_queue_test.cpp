// Finance queue operations: the pending-row mapping, the unpaid filter and every queue
// call's parameters.
#include "finance_fixture.h"
#include "services/app_state.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_queue_texts.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;
using FinanceTest::row;
using FinanceTest::rows;
using S = CooperativePolicyService;

// Checks the finance queue logic without any widgets: how a pending row becomes a credit request,
// which financing counts as unpaid, how the cards word their values and what each service call
// sends and returns. The mapping, filter and text tests pass JSON rows straight to functions and
// compare the results. The call tests register an answer in the fake backend, run the service's
// task to its end and then compare the last body the procedure received. An answer must be in
// place before its call, and registering another one changes what the next call gets.
struct MappingCase {
    const char *name;
    const char *row;
    const char *expectedId;
    int lineCount;
    const char *firstLineId;
    bool hasOrderId;
    const char *authority;
};

// Adds nothing to the base class. It gives the suite its parameter type and a name to which the
// rows below are bound.
class PendingRowMappingTest : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(PendingRowMappingTest, CreditRequestMap)
{
    const MappingCase &c = GetParam();
    const QVariantMap mapped = S::mapFinancePendingRowToCreditRequest(row(c.row));
    EXPECT_EQ(mapped.value(QStringLiteral("id")).toString(), QString::fromUtf8(c.expectedId));
    // The same id is given under both keys, and a row without a financing id leaves both empty.
    EXPECT_EQ(mapped.value(QStringLiteral("request_id")).toString(), QString::fromUtf8(c.expectedId));
    const QVariantList lines = mapped.value(QStringLiteral("cart_items")).toList();
    // An assertion and not an expectation, because the check of the first line further down must
    // not run on a list of the wrong length.
    ASSERT_EQ(lines.size(), c.lineCount);
    EXPECT_EQ(mapped.value(QStringLiteral("items")).toList(), lines);
    // A null id in the case means that no line is expected, so there is no first element to read.
    if (c.firstLineId)
        EXPECT_EQ(lines.first().toMap().value(QStringLiteral("id")).toString(), QString::fromUtf8(c.firstLineId));
    // Tests for the key itself and not its value: without an order id in the row the key must be
    // absent, not present and empty.
    EXPECT_EQ(mapped.contains(QStringLiteral("order_id")), c.hasOrderId);
    EXPECT_EQ(mapped.value(QStringLiteral("approval_authority")).toString(), QString::fromUtf8(c.authority));
    // None of the rows carries these flags or a status, so the values from here on are set by the
    // mapping itself.
    EXPECT_TRUE(mapped.value(QStringLiteral("is_policy_scoped")).toBool());
    EXPECT_TRUE(mapped.value(QStringLiteral("can_review")).toBool());
    EXPECT_EQ(mapped.value(QStringLiteral("approval_status")).toString(), QStringLiteral("pending_approval"));
    EXPECT_EQ(mapped.value(QStringLiteral("status")).toString(), QStringLiteral("pending_approval"));
}

// In the first row the bare 3 is no object and is dropped, which leaves two lines of three
// elements. The second row has no cart, so one line is built from the row and takes the financing
// id f2. The third has an item name but no financing id, so it gets no line. The authority falls
// back to cooperative_finance where the row names none. The last argument names the tests, so case
// names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, PendingRowMappingTest,
    ::testing::Values(
        MappingCase{"two_cart_items", R"({"financing_id": "f1", "order_id": "O1", "cart_items": [{"id": "a"}, 3, {"id": "b"}],
                                          "approval_authority": "threshold_split"})",
                    "f1", 2, "a", true, "threshold_split"},
        MappingCase{"synthetic_line", R"({"financing_id": "f2", "item_name": "Urea", "quantity": 2, "total_cost": 3000})", "f2", 1,
                    "f2", false, "cooperative_finance"},
        MappingCase{"nothing_to_go_on", R"({"item_name": "Urea"})", "", 0, nullptr, false, "cooperative_finance"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FinanceQueueMappingTest, CopiedValuesAndTexts)
{
    // The store id and the season are given as numbers on purpose: 12 and 2026 must come out as
    // the texts "12" and "2026". There is no cart, so the line read below is the one built from
    // the row.
    const QVariantMap mapped = S::mapFinancePendingRowToCreditRequest(
        row(R"({"financing_id": "f2", "item_name": "Urea", "quantity": 2, "unit_price": 1500.5, "total_cost": 3001,
                "store_name": "Amani", "agrovet_store_id": 12, "season": 2026, "created_at": "2026-03-01T08:00:00Z",
                "organization_id": "org", "partnership_id": null, "farmer_phone": "+254700000001"})"));
    const QVariantMap line = mapped.value(QStringLiteral("cart_items")).toList().first().toMap();
    // The row has no category, so this value is supplied by the mapping.
    EXPECT_EQ(line.value(QStringLiteral("category")).toString(), QStringLiteral("Inputs"));
    EXPECT_EQ(line.value(QStringLiteral("name")).toString(), QStringLiteral("Urea"));
    // Both sides are compared as Money, so the check does not depend on how the variant holds the
    // number.
    EXPECT_EQ(Money::fromVariant(line.value(QStringLiteral("unit_price"))), *Money::parse(QStringLiteral("1500.5")));
    EXPECT_EQ(mapped.value(QStringLiteral("vendor_name")).toString(), QStringLiteral("Amani"));
    EXPECT_EQ(mapped.value(QStringLiteral("agrovet_store_id")), QVariant(QStringLiteral("12"))) << "as text";
    EXPECT_EQ(mapped.value(QStringLiteral("season")), QVariant(QStringLiteral("2026")));
    EXPECT_EQ(mapped.value(QStringLiteral("issued_at")).toString(), QStringLiteral("2026-03-01T08:00:00Z"));
    // The row has no farmer name. The value must stay invalid and not become an empty string,
    // which would look like a name that was given.
    EXPECT_FALSE(mapped.value(QStringLiteral("farmer_name")).isValid()) << "none stays none";
}

TEST(FinanceQueueMappingTest, UnpaidFinancingIsComparedExactly)
{
    // "paid" leaves 500 - 500 = 0 and is dropped. "none" has no repayment, which counts as 0, so
    // 500 is left. "tenths" leaves 0.3 - 0.1 = 0.2 and is kept. "zero" has no amounts at all, so
    // nothing is owed and it is dropped.
    const QList<QVariantMap> kept = S::keepUnpaidFinancing(rows(R"([
        {"id": "paid", "total_cost": 500, "amount_repaid": 500},
        {"id": "none", "total_cost": 500},
        {"id": "tenths", "total_cost": 0.3, "amount_repaid": 0.1},
        {"id": "zero"}])"));
    QStringList ids;
    for (const QVariantMap &r : kept)
        ids.append(r.value(QStringLiteral("id")).toString());
    // The order is compared as well, so the filter must keep the records in the order they came.
    EXPECT_EQ(ids, (QStringList{"none", "tenths"}));
    // An amount sent as text is refused with an error, even though "500" could be read as a
    // number.
    EXPECT_THROW(S::keepUnpaidFinancing(rows(R"([{"total_cost": "500"}])")), StateError);
}

// The queue cards write amounts, statuses and methods as the backend returns them, with no
// number formatting; only the credit approvals' total is a whole grouped number, and an
// unpaid balance is written with no decimals unless it has cents.
TEST(FinanceQueueTextsTest, CardsWriteTheBackendsValuesAsSent)
{
    namespace QT = FinanceQueueTexts;
    // The texts are all built while the array is initialised, before the loop compares the first
    // of them. Worked values: the credit total 1250000.4 loses its fraction and becomes 1,250,000,
    // the whole balance is 15000 - 2500 = 12500, and the one with cents is 900 - 150.5 = 749.5. A
    // missing repayment leaves the full 900, and a batch without a status reads as draft.
    const struct {
        const char *name;
        QString shown;
        const char *expected;
    } cases[] = {
        {"dispute title", QT::disputeTitle(row(R"({"farmer_name": "Wanjiru", "applied_amount": 1250.5})")), "Wanjiru · KES 1250.5"},
        {"dispute subtitle", QT::disputeSubtitle(row(R"({"reason": "Not mine", "dispute_status": "under_review"})")),
         "Agrovert · Not mine\nStatus: under_review"},
        {"shortfall title", QT::shortfallTitle(row(R"({"farmer_name": "Otieno", "amount": 749.5})")), "Otieno · KES 749.5"},
        {"shortfall question", QT::shortfallApprovalText(row(R"({"farmer_name": "Otieno", "amount": 12000})")),
         "Approve KES 12000 guarantee draw for Otieno? This commits reserve funds and creates an internal cooperative loan."},
        {"legacy subtitle", QT::legacySubtitle(row(R"({"agrovet_store_id": "s9", "approval_status": "pending_approval",
                                                       "season": "2026", "total_cost": 30000})")),
         "s9 · pending_approval\nPolicy season 2026 · original KES 30000"},
        {"batch without a store name", QT::batchTitle(row(R"({"agrovet_store_id": "s9", "total_amount": 48250})")), "s9 · KES 48250"},
        {"batch subtitle", QT::batchSubtitle(row(R"({"batch_number": "RB-7", "payment_method": "bank_transfer"})")),
         "RB-7 · draft · bank transfer"},
        {"store entry", QT::storeEntry(row(R"({"store_name": "Amani", "pending_amount": 3400, "line_count": 2})")),
         "Amani · KES 3400 (2 lines)"},
        {"credit total", QT::creditTotal(row(R"({"total_cost": 1250000.4})")).value_or(QString()), "KES 1,250,000"},
        {"whole balance", QT::unpaidRecordEntry(row(R"({"item_name": "Urea", "farmer_phone": "0711000111", "total_cost": 15000,
                                                        "amount_repaid": 2500})")),
         "Urea · 0711000111 · unpaid KES 12500"},
        {"balance with cents", QT::shortfallAmountLabel(row(R"({"total_cost": 900, "amount_repaid": 150.5})")),
         "Shortfall amount (max KES 749.5)"},
        {"balance without repayments", QT::unpaidBalanceText(row(R"({"total_cost": 900})")), "900"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected)) << c.name;
    // The store entry is an English line in either interface language; one line reads so.
    AppState::instance().language = QStringLiteral("Kiswahili");
    // Built while the other language is set and checked only after the switch back. A count of 1
    // gives "1 line", where the table above expects "2 lines" for 2.
    const QString entry = QT::storeEntry(row(R"({"store_name": "Amani", "pending_amount": 3400, "line_count": 1})"));
    // The language belongs to the shared AppState instance, so it has to be put back or later
    // tests in the same process would run in Kiswahili.
    AppState::instance().language = QStringLiteral("English");
    EXPECT_EQ(entry, QStringLiteral("Amani · KES 3400 (1 line)"));
}

// These calls are static and need no signed-in state here, so the plain backend fixture is enough.
class FinanceQueueCallsTest : public BackendFixture
{
protected:
    // Calling this again for the same procedure changes its reply, which the tests below use to
    // try several answers in a row.
    void answer(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    QJsonObject body(const QString &procedure) const
    {
        const QList<QJsonObject> bodies = FinanceTest::rpcBodies(m_backend, procedure);
        // Returns an empty object both when the procedure was never called and when it was called
        // without parameters. A test that expects an empty body needs another sign that the call
        // took place.
        return bodies.isEmpty() ? QJsonObject() : bodies.last();
    }
};

TEST_F(FinanceQueueCallsTest, QueueReadsAndTheirShapes)
{
    // Every list procedure gets the same two rows, so a read that asks for a procedure not named
    // here does not get its two rows.
    for (const char *name : {"list_pending_policy_credit_requests_for_finance", "list_open_credit_deduction_disputes",
                             "list_pending_guarantee_shortfalls", "list_legacy_credit_attribution_candidates",
                             "list_unremitted_credit_deduction_stores", "list_agrovet_remittance_batches"})
        answer(QLatin1String(name), FinanceTest::arr(R"([{"k": 1}, {"k": 2}])"));
    EXPECT_EQ(runTask(S::pendingPolicyCreditRequests()).size(), 2);
    EXPECT_EQ(runTask(S::openCreditDeductionDisputes()).size(), 2);
    EXPECT_EQ(runTask(S::pendingGuaranteeShortfalls()).size(), 2);
    EXPECT_EQ(runTask(S::legacyCreditAttributionCandidates()).size(), 2);
    EXPECT_EQ(runTask(S::unremittedCreditDeductionStores()).size(), 2);
    EXPECT_EQ(runTask(S::remittanceBatches()).size(), 2);
    // The two rows returned by the read just above show that the call was made, so the empty body
    // here really means that no parameters were sent.
    EXPECT_EQ(body(QStringLiteral("list_agrovet_remittance_batches")), QJsonObject()) << "no parameters";
    answer(QStringLiteral("list_agrovet_remittance_batches"), QJsonObject());
    EXPECT_THROW(runTask(S::remittanceBatches()), StateError) << "an object is not a list";
}

// Checks two table reads, which unlike the other calls do not go through a procedure. Both the
// rows that come back and, for the financing, the query itself are compared.
TEST_F(FinanceQueueCallsTest, DeductionLinesAndUnpaidFinancingReads)
{
    FakeTable &lines = m_backend.table(QStringLiteral("settlement_credit_deduction_lines"));
    // The older line of s1 goes in first, so getting id 2 first shows that the result is sorted
    // and not in order of insertion. The line of s2 must be left out by the settlement filter.
    lines.insert(obj(R"({"id": 1, "settlement_id": "s1", "created_at": "2026-01-01T00:00:00Z"})"));
    lines.insert(obj(R"({"id": 2, "settlement_id": "s1", "created_at": "2026-01-03T00:00:00Z"})"));
    lines.insert(obj(R"({"id": 3, "settlement_id": "s2", "created_at": "2026-01-02T00:00:00Z"})"));
    m_backend.table(QStringLiteral("agrovets"));
    const QList<QVariantMap> read = runTask(S::settlementDeductionLines(QStringLiteral("s1")));
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read.first().value(QStringLiteral("id")).toInt(), 2) << "newest first";

    FakeTable &financing = m_backend.table(QStringLiteral("agrovet_input_financing"));
    // Only this record passes every condition: it is disbursed, it has an organization and 900 -
    // 150 = 750 is still owed. The next one has no organization, and the last is not yet disbursed
    // although it owes the full 900.
    financing.insert(obj(R"({"id": "a", "approval_status": "disbursed", "organization_id": "o", "total_cost": 900, "amount_repaid": 150})"));
    financing.insert(obj(R"({"id": "b", "approval_status": "disbursed", "organization_id": null, "total_cost": 900})"));
    financing.insert(obj(R"({"id": "c", "approval_status": "pending_approval", "organization_id": "o", "total_cost": 900})"));
    const QList<QVariantMap> unpaid = runTask(S::unpaidDisbursedPolicyFinancing());
    ASSERT_EQ(unpaid.size(), 1);
    EXPECT_EQ(unpaid.first().value(QStringLiteral("id")).toString(), QStringLiteral("a"));
    // Takes the latest GET of the table, with its parameters already decoded, so they compare as
    // plain text.
    const auto params = FinanceTest::reads(m_backend, QStringLiteral("agrovet_input_financing")).last();
    // The exact column list matters: total_cost and amount_repaid are what the unpaid balance is
    // worked out from, and agrovets(name) embeds the store's name from the related table.
    EXPECT_EQ(FinanceTest::param(params, QStringLiteral("select")),
              QStringLiteral("id,farmer_phone,total_cost,amount_repaid,season,item_name,agrovets(name)"));
    EXPECT_EQ(FinanceTest::param(params, QStringLiteral("approval_status")), QStringLiteral("eq.disbursed"));
}

// Several of these calls take two or three strings in a row, so swapped arguments would still
// compile. The bodies are compared as whole objects, which catches a swap as well as a missing or
// an additional parameter.
TEST_F(FinanceQueueCallsTest, ActionParameters)
{
    // These procedures return nothing. An empty reply must be accepted as success and not be
    // reported as unreadable JSON.
    for (const char *name : {"resolve_credit_deduction_dispute", "approve_cooperative_guarantee_shortfall",
                             "approve_agrovet_remittance_batch"})
        m_backend.onRpc(QLatin1String(name), [](const QJsonObject &) { return FakeReply::empty(); });
    answer(QStringLiteral("request_cooperative_guarantee_shortfall"), QStringLiteral("sf-1"));
    answer(QStringLiteral("attribute_legacy_cooperative_credit"), QJsonValue(true));
    answer(QStringLiteral("create_agrovet_remittance_batch"), QStringLiteral("rb-1"));
    answer(QStringLiteral("apply_policy_credit_deductions"), QJsonValue());

    runTask(S::resolveCreditDeductionDispute(QStringLiteral("d1"), QStringLiteral("Checked"), false));
    EXPECT_EQ(body(QStringLiteral("resolve_credit_deduction_dispute")),
              obj(R"({"p_dispute_id": "d1", "p_upheld": false, "p_resolution": "Checked"})"));
    // The idempotency key comes before the shortfall id in this call, and the key is passed on
    // exactly as the caller built it.
    runTask(S::approveGuaranteeShortfall(QStringLiteral("guarantee:sf-1"), QStringLiteral("sf-1")));
    EXPECT_EQ(body(QStringLiteral("approve_cooperative_guarantee_shortfall")),
              obj(R"({"p_shortfall_id": "sf-1", "p_idempotency_key": "guarantee:sf-1"})"));
    // The amount goes in as Money and must leave as the JSON number 749.5, not as text. The id the
    // backend answers with is handed back to the caller.
    EXPECT_EQ(runTask(S::requestGuaranteeShortfall(QStringLiteral("f1"), QStringLiteral("Season end"),
                                                   *Money::parse(QStringLiteral("749.5")))),
              QStringLiteral("sf-1"));
    EXPECT_EQ(body(QStringLiteral("request_cooperative_guarantee_shortfall")),
              obj(R"({"p_financing_id": "f1", "p_amount": 749.5, "p_reason": "Season end"})"));
    // The backend answers with a boolean, which comes back as the text "true". The third argument,
    // "Board", is the reason and the fourth, "BR-7", is the resolution reference.
    EXPECT_EQ(runTask(S::attributeLegacyCredit(QStringLiteral("f1"), QStringLiteral("p1"), QStringLiteral("Board"),
                                               QStringLiteral("BR-7"))),
              QStringLiteral("true"));
    EXPECT_EQ(body(QStringLiteral("attribute_legacy_cooperative_credit")),
              obj(R"({"p_financing_id": "f1", "p_partnership_id": "p1", "p_resolution_reference": "BR-7", "p_reason": "Board"})"));
    runTask(S::approveRemittanceBatch(QStringLiteral("rb-1")));
    EXPECT_EQ(body(QStringLiteral("approve_agrovet_remittance_batch")), obj(R"({"p_batch_id": "rb-1"})"));
    // The order here is store, key and method, so unlike the approval of a shortfall the key
    // stands in the middle.
    EXPECT_EQ(runTask(S::createRemittanceBatch(QStringLiteral("s1"), QStringLiteral("remit:s1:1"), QStringLiteral("mpesa_b2b"))),
              QStringLiteral("rb-1"));
    EXPECT_EQ(body(QStringLiteral("create_agrovet_remittance_batch")),
              obj(R"({"p_agrovet_store_id": "s1", "p_payment_method": "mpesa_b2b", "p_idempotency_key": "remit:s1:1"})"));

    // A null answer means that nothing was deducted and is read as zero money, not as an error.
    EXPECT_EQ(runTask(S::applyPolicyCreditDeductions(QStringLiteral("settlement:s9"), QStringLiteral("s9"))), Money());
    // The first argument is sent as a prefix and not as a complete key, under a parameter name of
    // its own.
    EXPECT_EQ(body(QStringLiteral("apply_policy_credit_deductions")),
              obj(R"({"p_settlement_id": "s9", "p_idempotency_prefix": "settlement:s9"})"));
    answer(QStringLiteral("apply_policy_credit_deductions"), QJsonValue(1250.75));
    EXPECT_EQ(runTask(S::applyPolicyCreditDeductions(QStringLiteral("settlement:s9"), QStringLiteral("s9"))),
              *Money::parse(QStringLiteral("1250.75")));
    // The amount must be a JSON number. The text "12" is refused and not converted, the same rule
    // the unpaid filter applies to its amounts.
    answer(QStringLiteral("apply_policy_credit_deductions"), QStringLiteral("12"));
    EXPECT_THROW(runTask(S::applyPolicyCreditDeductions(QStringLiteral("settlement:s9"), QStringLiteral("s9"))), StateError);
}

} // namespace
