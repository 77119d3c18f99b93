// The settlement, adjustment, contract and queue operations of AppState against the fake
// backend: parameters, guards, the settlement lifecycle and retries after lost replies.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "services/finance/settlement_payment.h"
#include "support/fake_clock.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Runs AppState's finance operations against a scripted in-memory backend and checks both the
// parameters sent and the results handed back. The settlement tests share one lifecycle: the
// handlers keep each settlement's status in a fake table, so a step succeeds only if the step
// before it has run, and tests must create, approve and pay in that order. Requests sent and
// payments made are counted apart, which lets the lost-reply tests show that a repeat did not pay
// twice. Contract, remittance and credit-risk tests follow with fixtures of their own and do not
// use the settlement handlers.
class SettlementOperationsTest : public FinanceStateTest
{
protected:
    // The base fixture is set up first, since the tables and handlers below are added to its
    // m_backend. One contract of each trigger is stored, because the two kinds are approved
    // through different procedures.
    void SetUp() override
    {
        FinanceStateTest::SetUp();
        FakeTable &contracts = m_backend.table(QStringLiteral("facility_purchase_contracts"));
        contracts.setKey({QStringLiteral("contract_id")});
        contracts.insert(obj(R"({"contract_id": "c-sale", "contract_code": "GC-2026-001", "settlement_trigger": "buyer_sale"})"));
        contracts.insert(obj(R"({"contract_id": "c-fac", "contract_code": "GC-2026-002", "settlement_trigger": "facility_acceptance"})"));
        m_backend.table(QStringLiteral("farmer_batch_settlements")).setKey({QStringLiteral("settlement_id")});
        // Lets a settlement read embed its contract through contract_id. Without this relation the
        // nested settlement_trigger checked after loadFacilitySettlements would have nothing to
        // come from.
        m_backend.relateManyToOne(QStringLiteral("farmer_batch_settlements"), QStringLiteral("facility_purchase_contracts"),
                                  QStringLiteral("contract_id"));
        installLifecycle();
    }

    // Gives a pointer to the stored row rather than a copy, so a status written through it is what
    // later reads of the table see. Use it at once: inserting another settlement may move the
    // rows. An unknown id gives nullptr.
    QJsonObject *settlement(const QString &id)
    {
        for (QJsonObject &row : m_backend.table(QStringLiteral("farmer_batch_settlements")).rows())
            if (row.value(QStringLiteral("settlement_id")).toString() == id)
                return &row;
        return nullptr;
    }

    // The backend's settlement procedures: a provisional settlement per batch, approval to
    // payable (the buyer-sale one only with an invoice number) and payment to paid.
    void installLifecycle()
    {
        // Creation does not look for an existing settlement of the same batch; each call adds a
        // row.
        m_backend.onRpc(QStringLiteral("create_provisional_batch_settlement"), [this](const QJsonObject &p) {
            // The counter is raised before use, so the first settlement of a test is st-1 and the
            // second st-2. The tests rely on these ids instead of reading them from the reply.
            QJsonObject row{{"settlement_id", QStringLiteral("st-%1").arg(++m_created)},
                            {"batch_id", p.value("p_batch_id")},
                            {"contract_id", p.value("p_contract_id")},
                            {"status", "provisional"},
                            {"net_amount", 1250.5},
                            {"created_at", "2026-03-01T08:00:00Z"}};
            m_backend.table(QStringLiteral("farmer_batch_settlements")).insert(row);
            // The row is wrapped in an array here, while the later steps answer with a bare
            // object. The client has to yield the same kind of map from both.
            return FakeReply::json(200, QJsonArray{row});
        });
        // Moves a settlement from one status to the next and refuses it in any other status. A
        // repeated payment is refused this way: the first call leaves "paid", so the second no
        // longer finds "payable". The handlers capture this lambda by value because it is a local
        // that ends with installLifecycle, while they run later.
        auto advance = [this](const QJsonObject &p, const char *from, const char *to) {
            QJsonObject *row = settlement(p.value("p_settlement_id").toString());
            // The null test must come first, as the status is read through the pointer. An unknown
            // settlement gets the same refusal as one in the wrong status.
            if (!row || row->value("status").toString() != QLatin1String(from))
                return FinanceTest::refusal(QStringLiteral("Settlement is not ") + QLatin1String(from));
            row->insert("status", QLatin1String(to));
            return FakeReply::json(200, *row);
        };
        m_backend.onRpc(QStringLiteral("mark_batch_settlement_payable"),
                        [advance](const QJsonObject &p) { return advance(p, "provisional", "payable"); });
        m_backend.onRpc(QStringLiteral("approve_buyer_sale_settlement"), [advance](const QJsonObject &p) {
            // Checked before the status is touched, so a refused approval leaves the settlement
            // provisional and a later call with a number can still succeed.
            if (p.value("p_buyer_invoice_number").toString().isEmpty())
                return FinanceTest::refusal(QStringLiteral("A buyer invoice number is required"));
            return advance(p, "provisional", "payable");
        });
        m_backend.onRpc(QStringLiteral("record_batch_settlement_payment"), [this, advance](const QJsonObject &p) {
            FakeReply reply = advance(p, "payable", "paid");
            // Counts payments that took effect, not requests. A refused repeat leaves the number
            // alone, and a payment whose reply is lost afterwards is still counted.
            if (reply.status == 200)
                ++m_payments;
            return reply;
        });
    }

    // Number of settlements created in this test, and the source of their ids.
    int m_created = 0;
    // Number of moves from payable to paid. Compare it with the size of calls(), which grows with
    // repeated requests too.
    int m_payments = 0;
};

// Takes one settlement through its whole life in order, checking at each step what was sent and
// what came back.
TEST_F(SettlementOperationsTest, ProvisionalPayablePaidThroughTheBuyerSaleInvoice)
{
    const QVariantMap created = runTask(state().createProvisionalBatchSettlement(QStringLiteral("BATCH-1"), QStringLiteral("c-sale")));
    EXPECT_EQ(created.value(QStringLiteral("status")).toString(), QStringLiteral("provisional"));
    // No deduction is passed in, yet the parameter is sent as 0 instead of being left out.
    EXPECT_EQ(calls(QStringLiteral("create_provisional_batch_settlement")).first(),
              obj(R"({"p_batch_id": "BATCH-1", "p_contract_id": "c-sale", "p_deductions_amount": 0})"));
    // Amounts have to travel as JSON numbers, not as text.
    EXPECT_TRUE(calls(QStringLiteral("create_provisional_batch_settlement")).first().value("p_deductions_amount").isDouble());

    const QList<QVariantMap> listed = runTask(state().loadFacilitySettlements());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().value(QStringLiteral("facility_purchase_contracts")).toMap().value(QStringLiteral("settlement_trigger")),
              QVariant(QStringLiteral("buyer_sale")));
    // The last read is the one made by loadFacilitySettlements just above. Its select must name
    // the embedded contract columns, or the screen could not tell a buyer sale from a facility
    // acceptance.
    const auto read = FinanceTest::reads(m_backend, QStringLiteral("farmer_batch_settlements")).last();
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("select")),
              QStringLiteral("*,facility_purchase_contracts(settlement_trigger,contract_code)"));
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("order")), QStringLiteral("created_at.desc"));

    // The blanks are trimmed away before sending, and the refusal reaches the caller as a
    // PostgrestException, unlike the StateError of a client-side guard.
    EXPECT_THROW(runTask(state().approveBuyerSaleSettlement(QStringLiteral("   "), QStringLiteral("st-1"))), PostgrestException)
        << "the client sends an empty invoice number and the backend refuses it";
    EXPECT_EQ(calls(QStringLiteral("approve_buyer_sale_settlement")).first().value("p_buyer_invoice_number"), QJsonValue(QString()));
    // The same settlement is used again, which works because the refused attempt left it
    // provisional. The number is sent without its surrounding blanks.
    runTask(state().approveBuyerSaleSettlement(QStringLiteral(" INV-77 "), QStringLiteral("st-1")));
    EXPECT_EQ(calls(QStringLiteral("approve_buyer_sale_settlement")).last(),
              obj(R"({"p_settlement_id": "st-1", "p_buyer_invoice_number": "INV-77"})"));
    // The arguments are method, reference and settlement id, all strings, so a swap would compile.
    // A blank reference is sent as an empty string and does not stop the payment.
    const QVariantMap paid = runTask(state().recordBatchSettlementPayment(QStringLiteral("bank_transfer"), QStringLiteral("  "),
                                                                          QStringLiteral("st-1")));
    EXPECT_EQ(paid.value(QStringLiteral("status")).toString(), QStringLiteral("paid"));
    EXPECT_EQ(calls(QStringLiteral("record_batch_settlement_payment")).first(),
              obj(R"({"p_settlement_id": "st-1", "p_payment_method": "bank_transfer", "p_payment_reference": ""})"));
    EXPECT_EQ(m_payments, 1);
}

// Covers two failures that the client reports itself as a StateError: a successful reply of the
// wrong shape, and an operation called while offline.
TEST_F(SettlementOperationsTest, InvalidResponsesAndTheGuard)
{
    // The reply succeeds and is an array, but its first element is a number, so no settlement map
    // can be taken from it.
    answer(QStringLiteral("mark_batch_settlement_payable"), QJsonArray{1});
    try {
        runTask(state().markBatchSettlementPayable(QStringLiteral("st-9")));
        FAIL() << "no map";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The settlement approval service returned an invalid response."));
    }
    // Closes the guard for everything below. The malformed reply had to be tested first, because
    // offline the call would not get as far as a reply.
    state().isOnline = false;
    // Pairs each operation with the label that opens its guard message. The operations return
    // different types, so each is wrapped in a coroutine that awaits it and drops the result.
    // These lambdas reach their captured this through the closure object, which therefore has to
    // outlive the running task; the array keeps them until the loop is done.
    const struct {
        const char *label;
        std::function<QCoro::Task<>()> call;
    } guarded[] = {
        {"Settlement lookup", [this]() -> QCoro::Task<> { co_await state().loadFacilitySettlements(); }},
        {"Contract lookup", [this]() -> QCoro::Task<> { co_await state().loadFacilityContracts(); }},
        {"Settlement payment",
         [this]() -> QCoro::Task<> { co_await state().recordBatchSettlementPayment(QStringLiteral("mpesa"), {}, QStringLiteral("s")); }},
        {"Policy credit deductions",
         [this]() -> QCoro::Task<> { co_await state().applyPolicyCreditDeductions(QStringLiteral("settlement:s"), QStringLiteral("s")); }},
        {"Guarantee reserve draw",
         [this]() -> QCoro::Task<> { co_await state().approveGuaranteeShortfall(QStringLiteral("guarantee:x"), QStringLiteral("x")); }},
        {"Remittance batch creation",
         [this]() -> QCoro::Task<> { co_await state().createRemittanceBatch(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("mpesa_b2b")); }},
        {"Deduction dispute resolution",
         [this]() -> QCoro::Task<> { co_await state().resolveCreditDeductionDispute(QStringLiteral("d"), QStringLiteral("ok!"), true); }},
        {"Legacy credit attribution",
         [this]() -> QCoro::Task<> {
             co_await state().attributeLegacyCooperativeCredit(QStringLiteral("f"), QStringLiteral("p"), QStringLiteral("r"), QStringLiteral("b"));
         }},
        {"Settlement adjustment queue", [this]() -> QCoro::Task<> { co_await state().loadPendingSettlementAdjustments(); }},
    };
    // Taken after the approval call above, which did send a request, so the comparison at the end
    // covers the guarded calls alone.
    const qsizetype before = m_backend.requests().size();
    for (const auto &entry : guarded) {
        try {
            runTask(entry.call());
            // Records the failure without leaving the test, so one operation that lacks its guard
            // does not hide the results of the others.
            ADD_FAILURE() << entry.label;
        } catch (const StateError &error) {
            // For example, the label "Contract lookup" must give "Contract lookup requires a
            // verified, online collection-hub operator."
            EXPECT_EQ(error.message(),
                      QLatin1String(entry.label) + QStringLiteral(" requires a verified, online collection-hub operator."));
        }
    }
    EXPECT_EQ(m_backend.requests().size(), before) << "nothing is sent offline";
}

// One reply is lost after the handler has already marked the settlement paid. The refusal of the
// automatic repeat must not be shown as a failed payment: submit reads the settlement, finds it
// paid and reports alreadyPaid.
TEST_F(SettlementOperationsTest, LostPaymentReplyIsReadBackAndNeverSentTwice)
{
    runTask(state().createProvisionalBatchSettlement(QStringLiteral("BATCH-2"), QStringLiteral("c-fac")));
    runTask(state().markBatchSettlementPayable(QStringLiteral("st-1")));
    // The network layer sends the request again by itself once the connection closed before
    // the reply; that repeat is refused ("not payable") although the payment went through.
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/record_batch_settlement_payment"));
    // The same object serves both presses, as it carries what is known about the outcome from one
    // submit to the next.
    SettlementPayment payment(QStringLiteral("st-1"));
    EXPECT_EQ(runTask(payment.submit(&state(), QStringLiteral("mpesa"), QStringLiteral("QK12"))),
              SettlementPayment::Result::alreadyPaid);
    // Noted after the first press, because the automatic repeat makes it more than one. What
    // matters is that the second press adds nothing.
    const qsizetype sent = calls(QStringLiteral("record_batch_settlement_payment")).size();
    EXPECT_EQ(runTask(payment.submit(&state(), QStringLiteral("mpesa"), QStringLiteral("QK12"))),
              SettlementPayment::Result::alreadyPaid)
        << "a second press after the lost reply";
    EXPECT_EQ(calls(QStringLiteral("record_batch_settlement_payment")).size(), sent) << "nothing more is sent";
    // Several requests, one payment: the handler moved the settlement from payable to paid a
    // single time.
    EXPECT_EQ(m_payments, 1);
}

// Here the client cannot learn the outcome at first, since both the payment and the read that
// should settle it fail. The payment object has to remember this and read before it sends anything
// more.
TEST_F(SettlementOperationsTest, UnreadableOutcomeIsReadBackBeforeTheNextPress)
{
    runTask(state().createProvisionalBatchSettlement(QStringLiteral("BATCH-3"), QStringLiteral("c-fac")));
    runTask(state().markBatchSettlementPayable(QStringLiteral("st-1")));
    // The payment's reply is lost and so is the read back right after it.
    // (Every attempt of the network layer loses its reply.)
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/record_batch_settlement_payment"), 3);
    // Three dropped reads use up the attempts for the read back as well. With fewer, a repeated
    // read would get through and the outcome would be known already.
    m_backend.failNext(FakeReply::dropped(), QStringLiteral("/rest/v1/farmer_batch_settlements"), 3);
    SettlementPayment payment(QStringLiteral("st-1"));
    // With no answer from either request, the network error goes to the caller instead of a guess
    // about the payment.
    EXPECT_THROW(runTask(payment.submit(&state(), QStringLiteral("mpesa"), QStringLiteral("QK12"))), NetworkException);
    EXPECT_TRUE(payment.outcomeUnknown());
    // Both kinds of fault are cleared so that none left over can strike the second press, which
    // has to reach the backend.
    m_backend.clearLostReplies();
    m_backend.clearFaults();
    const qsizetype sent = calls(QStringLiteral("record_batch_settlement_payment")).size();
    // The backend did pay on the first press, so the read finds "paid" and no further payment
    // request is needed.
    EXPECT_EQ(runTask(payment.submit(&state(), QStringLiteral("mpesa"), QStringLiteral("QK12"))),
              SettlementPayment::Result::alreadyPaid);
    EXPECT_EQ(calls(QStringLiteral("record_batch_settlement_payment")).size(), sent) << "read back, not sent again";
    EXPECT_EQ(m_payments, 1);

    // A payment the backend refused is known not to have happened: the next press sends.
    runTask(state().createProvisionalBatchSettlement(QStringLiteral("BATCH-4"), QStringLiteral("c-fac")));
    // The second settlement created in this test is st-2. It was not approved, so it is still
    // provisional and the payment is refused with a definite answer.
    SettlementPayment refused(QStringLiteral("st-2"));
    EXPECT_THROW(runTask(refused.submit(&state(), QStringLiteral("cash"), QString())), PostgrestException);
    // A refusal settles the question, so the object must not stay in the state that calls for a
    // read before sending.
    EXPECT_FALSE(refused.outcomeUnknown());
}

// Checks the adjustment and deduction calls, whose replies range from a JSON null and an empty
// body to a bare number, and then the queue of pending adjustments.
TEST_F(SettlementOperationsTest, AdjustmentsAndDeductions)
{
    // A null body and an empty body both have to count as success, because these two operations
    // have no result to unpack.
    m_backend.onRpc(QStringLiteral("request_farmer_settlement_adjustment"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    m_backend.onRpc(QStringLiteral("approve_farmer_settlement_adjustment"), [](const QJsonObject &) { return FakeReply::empty(); });
    // The procedure answers with a plain number, not an object, and the client must turn it into
    // Money without losing the cents.
    answer(QStringLiteral("apply_policy_credit_deductions"), QJsonValue(320.25));
    // The reason is sent trimmed, and the amount 12.5 goes out as a number.
    runTask(state().requestDuvevoRettlementAdjustment(QStringLiteral("credit_offset"), QStringLiteral("  Levy due "),
                                                      QStringLiteral("st-1"), *Money::parse(QStringLiteral("12.5"))));
    EXPECT_EQ(calls(QStringLiteral("request_farmer_settlement_adjustment")).first(),
              obj(R"({"p_settlement_id": "st-1", "p_adjustment_type": "credit_offset", "p_deduction_amount": 12.5,
                      "p_reason": "Levy due"})"));
    // A rejection with a blank note is still sent: p_approve carries the false, and the note
    // becomes an empty string rather than null.
    runTask(state().approveDuvevoRettlementAdjustment(QStringLiteral("adj-1"), QStringLiteral("   "), false));
    EXPECT_EQ(calls(QStringLiteral("approve_farmer_settlement_adjustment")).first(),
              obj(R"({"p_adjustment_id": "adj-1", "p_approve": false, "p_approval_note": ""})"));
    EXPECT_EQ(runTask(state().applyPolicyCreditDeductions(QStringLiteral("settlement:st-1"), QStringLiteral("st-1"))),
              *Money::parse(QStringLiteral("320.25")));

    // The rows go in oldest first with an approved one between them. The result must therefore
    // come from the query: a2 drops out for its status, and a3 comes before a1 because it was
    // requested later.
    FakeTable &adjustments = m_backend.table(QStringLiteral("farmer_settlement_adjustments"));
    adjustments.insert(obj(R"({"adjustment_id": "a1", "status": "pending", "requested_at": "2026-01-01T00:00:00Z"})"));
    adjustments.insert(obj(R"({"adjustment_id": "a2", "status": "approved", "requested_at": "2026-01-02T00:00:00Z"})"));
    adjustments.insert(obj(R"({"adjustment_id": "a3", "status": "pending", "requested_at": "2026-01-03T00:00:00Z"})"));
    const QList<QVariantMap> pending = runTask(state().loadPendingSettlementAdjustments());
    // Stops the test here on a wrong count, as first() below needs a list that is not empty.
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.first().value(QStringLiteral("adjustment_id")).toString(), QStringLiteral("a3"));
}

// Adds nothing to the shared fixture but gives the contract tests their own suite, without the
// settlement tables and handlers.
class ContractOperationsTest : public FinanceStateTest
{
};

// Checks how the optional fields of a contract are cleaned up and mapped before sending.
TEST_F(ContractOperationsTest, CreateAndUpdateParameters)
{
    // Creation answers with an array around the row and the update with the row itself; both
    // shapes must be accepted.
    answer(QStringLiteral("create_facility_purchase_contract"), QJsonArray{QJsonObject{{"contract_id", "c1"}}});
    answer(QStringLiteral("update_facility_purchase_contract"), QJsonObject{{"contract_id", "c1"}});
    // The code is trimmed, the grade " cherry_a " is trimmed and sent as CH_A, and the missing
    // product form is sent as an explicit null.
    runTask(state().createFacilityPurchaseContract(QStringLiteral("  GC7  "), QStringLiteral(" cherry_a "), std::nullopt,
                                                   QStringLiteral("buyer_sale"), *Money::parse(QStringLiteral("85.5"))));
    EXPECT_EQ(calls(QStringLiteral("create_facility_purchase_contract")).first(),
              obj(R"({"p_contract_code": "GC7", "p_settlement_trigger": "buyer_sale", "p_price_per_kg": 85.5,
                      "p_product_form": null, "p_intake_grade": "CH_A"})"));
    // A blank grade becomes null here, whereas a blank invoice number or note is sent as an empty
    // string. The default Money is sent as 0, and p_effective_to is sent as null although no
    // argument sets it.
    runTask(state().updateFacilityPurchaseContract(QStringLiteral("c1"), QStringLiteral("   "), QStringLiteral("dry_parchment"),
                                                   QStringLiteral("facility_acceptance"), Money()));
    EXPECT_EQ(calls(QStringLiteral("update_facility_purchase_contract")).first(),
              obj(R"({"p_contract_id": "c1", "p_settlement_trigger": "facility_acceptance", "p_price_per_kg": 0,
                      "p_product_form": "dry_parchment", "p_intake_grade": null, "p_effective_to": null})"));
}

// Fixes the layout of the log block written when creating a contract fails, line by line, so a
// changed line order breaks this test.
TEST_F(ContractOperationsTest, FailureBlockNamesTheInputs)
{
    m_backend.onRpc(QStringLiteral("create_facility_purchase_contract"),
                    [](const QJsonObject &) { return FinanceTest::refusal(QStringLiteral("duplicate contract code"), QStringLiteral("23505")); });
    // Capturing has to begin before the failing call, or the block would be missed.
    LogCapture log;
    EXPECT_THROW(runTask(state().createFacilityPurchaseContract(QStringLiteral("GC7"), std::nullopt, std::nullopt,
                                                                QStringLiteral("facility_acceptance"), Money::fromWhole(90))),
                 PostgrestException);
    const QString text = log.text();
    // The block is framed above and below by a line of 70 double-bar characters. The first one
    // found marks its start, whatever was logged before.
    const QString rule = QString(70, QChar(0x2550));
    const qsizetype start = text.indexOf(rule);
    ASSERT_GE(start, 0) << text.toStdString();
    const QStringList block = text.mid(start).split(QLatin1Char('\n'));
    // The closing rule is at index 13, so at least 14 lines are needed before at() may be used on
    // them.
    ASSERT_GE(block.size(), 14);
    EXPECT_EQ(block.at(1), QStringLiteral("❌ [FinanceContract] create_facility_purchase_contract RPC FAILED:"));
    EXPECT_EQ(block.at(2), QStringLiteral("   contractCode: GC7"));
    // A whole amount is logged without decimals, and an absent option, as in the next check, as
    // the word null.
    EXPECT_EQ(block.at(4), QStringLiteral("   pricePerKg: 90"));
    EXPECT_EQ(block.at(5), QStringLiteral("   productForm: null"));
    EXPECT_EQ(block.at(7), QStringLiteral("   Error: duplicate contract code"));
    EXPECT_EQ(block.at(9), QStringLiteral("   PostgrestException.code: 23505"));
    EXPECT_EQ(block.at(13), rule);
    // A second, one-line message is logged in addition to the block and carries the same refusal
    // text.
    EXPECT_TRUE(text.contains(QStringLiteral("[FinanceEdit] createFacilityPurchaseContract failed for GC7: duplicate contract code")));

    // A guard failure has no block of its own.
    LogCapture quiet;
    // The guard now throws before any request is made. Such a failure is a StateError, and the
    // framed block is kept for failures of the procedure itself.
    state().isOnline = false;
    EXPECT_THROW(runTask(state().updateFacilityPurchaseContract(QStringLiteral("c1"), std::nullopt, std::nullopt,
                                                                QStringLiteral("facility_acceptance"), Money())),
                 StateError);
    EXPECT_FALSE(quiet.text().contains(rule));
}

// Fixture for the remittance key, which lets a creation be repeated after a lost reply without
// making a second batch.
class RemittanceKeyTest : public FinanceStateTest
{
protected:
    // The backend keeps one batch per idempotency key, as the real procedure does.
    void installIdempotentCreate()
    {
        m_backend.onRpc(QStringLiteral("create_agrovet_remittance_batch"), [this](const QJsonObject &p) {
            const QString key = p.value("p_idempotency_key").toString();
            // A known key keeps its batch, so a repeat gets the first id back: one key sent four
            // times still gives rb-1, and the next new key would give rb-2.
            if (!m_batches.contains(key))
                m_batches.insert(key, QStringLiteral("rb-%1").arg(m_batches.size() + 1));
            return FakeReply::json(200, m_batches.value(key));
        });
    }
    // Batch id by idempotency key. Its size is the number of batches really made, however many
    // requests arrived.
    QMap<QString, QString> m_batches;
};

TEST_F(RemittanceKeyTest, RetryAfterALostReplyKeepsOneBatch)
{
    installIdempotentCreate();
    // The key ends in the current time in milliseconds, so the clock is fixed to make it
    // predictable.
    clock().setNow(QDateTime::fromMSecsSinceEpoch(1767225600123));
    const QString key = state().remittanceIdempotencyKey(QStringLiteral("store-9"), QStringLiteral("mpesa_b2b"));
    EXPECT_EQ(key, QStringLiteral("remit:store-9:1767225600123"));
    // Every attempt of the network layer loses its reply.
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/create_agrovet_remittance_batch"), 3);
    // The caller sees a network error although the backend has already stored rb-1. The retry must
    // find that batch rather than make another.
    EXPECT_THROW(runTask(state().createRemittanceBatch(QStringLiteral("store-9"), key, QStringLiteral("mpesa_b2b"))),
                 NetworkException);
    m_backend.clearLostReplies();
    // Time moves on so that a newly built key would differ: 1767225600123 plus 2500 ends in
    // 1767225602623. An equal key below is therefore a remembered one.
    clock().advance(std::chrono::milliseconds(2500));
    const QString retryKey = state().remittanceIdempotencyKey(QStringLiteral("store-9"), QStringLiteral("mpesa_b2b"));
    EXPECT_EQ(retryKey, key) << "the retry reuses the key";
    EXPECT_EQ(runTask(state().createRemittanceBatch(QStringLiteral("store-9"), retryKey, QStringLiteral("mpesa_b2b"))),
              QStringLiteral("rb-1"));
    EXPECT_EQ(m_batches.size(), 1);
    const QList<QJsonObject> sent = calls(QStringLiteral("create_agrovet_remittance_batch"));
    // At least one request from the failed call and one from the retry must be there, or the loop
    // below would prove nothing about repeats.
    ASSERT_GE(sent.size(), 2);
    for (const QJsonObject &body : sent)
        EXPECT_EQ(body.value("p_idempotency_key").toString(), key);

    // Another method is another batch; after a success the next batch gets a new key.
    EXPECT_NE(state().remittanceIdempotencyKey(QStringLiteral("store-9"), QStringLiteral("bank_transfer")), key);
    // The key is held until it is forgotten explicitly. After that a new one is built from the
    // advanced clock, which gives the ending 1767225602623.
    state().forgetRemittanceKey(QStringLiteral("store-9"), QStringLiteral("mpesa_b2b"));
    EXPECT_EQ(state().remittanceIdempotencyKey(QStringLiteral("store-9"), QStringLiteral("mpesa_b2b")),
              QStringLiteral("remit:store-9:1767225602623"));
}

// One row of the risk table. Amounts are kept as text so that Money parses the decimals exactly;
// both must be parseable, as the test dereferences the result without checking it.
struct RiskCase {
    const char *cost;
    const char *available;
    qint64 score;
    const char *level;
};

class RiskLevelTest : public ::testing::TestWithParam<RiskCase>
{
};

TEST_P(RiskLevelTest, Levels)
{
    const RiskCase &c = GetParam();
    // The message names cost, available credit and score, so a failing row can be recognised
    // without counting through the list.
    EXPECT_EQ(AppStateFinance::creditRiskLevel(*Money::parse(QString::fromLatin1(c.cost)), *Money::parse(QString::fromLatin1(c.available)), c.score),
              QLatin1String(c.level))
        << c.cost << " of " << c.available << " at " << c.score;
}

// The rows sit on the edges between levels. A cost above the available credit, or no credit at
// all, exceeds the limit whatever the score. At 700 of 1000 a score of 700 is still low risk,
// while 699 or a cost of 700.01 makes it medium. At 900 of 1000 a score of 600 is medium, but 910
// is high even at 650. The row 0.7 of 1 repeats the 70 percent edge with a fraction that binary
// floating point cannot hold exactly.
INSTANTIATE_TEST_SUITE_P(Levels, RiskLevelTest,
                         ::testing::Values(RiskCase{"100", "0", 850, "Limit Exceeded"}, RiskCase{"0", "0", 850, "Limit Exceeded"},
                                           RiskCase{"1000.01", "1000", 850, "Limit Exceeded"},
                                           RiskCase{"1000", "1000", 850, "High Risk"}, RiskCase{"700", "1000", 700, "Low Risk"},
                                           RiskCase{"0.7", "1", 700, "Low Risk"}, RiskCase{"700", "1000", 699, "Medium Risk"},
                                           RiskCase{"700.01", "1000", 700, "Medium Risk"},
                                           RiskCase{"910", "1000", 650, "High Risk"}, RiskCase{"900", "1000", 600, "Medium Risk"}));

} // namespace
