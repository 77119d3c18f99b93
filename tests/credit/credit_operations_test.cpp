// Approval with the pickup code, pickup verification with the disbursement, and repayments:
// the pure rules as case tables, the operations against the fake backend.
#include "agrovet/agrovet_fixture.h"
#include "services/app_state.h"

#include "services/credit/app_state_credit.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace {

using AgrovetTest::arr;
using AgrovetTest::obj;

// Meant for literals in the tests. The parsed value is dereferenced without a check, so the text
// must be a valid amount.
Money creditMoney(const char *text)
{
    return *Money::parse(QString::fromUtf8(text));
}

// ---- Pure rules ----

TEST(CreditOperationRules, HandedOverTotalIsRoundedOnce)
{
    // The amounts are texts so that they reach Money as exact decimals and not as rounded doubles.
    struct Case {
        const char *total;
        const char *requested;
        const char *handed;
        const char *expected;
    };
    // The total is multiplied out before it is rounded: 1000.00 * 2 / 3 = 666.666..., which gives
    // 666.67. Rounding the unit price first would give 333.33 * 2 = 666.66, a cent less. The half
    // cent case is 0.05 * 1 / 2 = 0.025, which becomes 0.03.
    const Case cases[] = {
        {"1000.00", "3", "2", "666.67"},
        {"1000.00", "3", "3", "1000"},
        {"1000.00", "3", "1", "333.33"},
        {"1000.00", "3", "4", "1000"},  // never more than was requested
        {"1000.00", "3", "0", "0"},
        {"300", "3", "1.5", "150"},
        {"1000", "0", "2", "1000"},     // no requested units: the whole total
        {"0.05", "2", "1", "0.03"},     // a half cent goes away from zero
    };
    // The inputs are streamed into the failure message, because the loop gives no other hint of
    // which case failed.
    for (const Case &c : cases)
        EXPECT_EQ(AppState::pickupHandedOverTotal(creditMoney(c.total), creditMoney(c.requested), creditMoney(c.handed)),
                  creditMoney(c.expected))
            << c.total << " " << c.requested << " " << c.handed;
}

TEST(CreditOperationRules, SmsTextsKeysAndNotes)
{
    // Quantities lose their empty decimals, so 2.0 reads as 2, and the total is rounded to whole
    // shillings, so 1500.4 reads as 1500. The last argument decides whether cooperative finance is
    // named.
    EXPECT_EQ(AppState::pickupApprovalSmsText(QStringLiteral("Urea"), creditMoney("2.0"), QStringLiteral("Tumaini"),
                                              QStringLiteral("482913"), creditMoney("1500.4"), false),
              QStringLiteral("Kavendu Credit Approved! Your request for Urea (2 unit(s)) at Tumaini is APPROVED. Present "
                             "6-digit Pickup OTP: 482913 to store operator. Total: KES 1500."));
    // A zero quantity leaves the brackets empty instead of printing "0 unit(s)".
    EXPECT_EQ(AppState::pickupApprovalSmsText(QStringLiteral("Urea"), Money(), QStringLiteral("Tumaini"),
                                              QStringLiteral("482913"), creditMoney("10"), true),
              QStringLiteral("Kavendu Credit Approved! Your request for Urea () at Tumaini is APPROVED by Cooperative "
                             "Finance. Present 6-digit Pickup OTP: 482913 to store operator. Total: KES 10."));
    // The reminder rounds the total in the same way, here upwards: 999.5 becomes 1000.
    EXPECT_EQ(AppState::pickupReminderSmsText(QStringLiteral("DAP"), creditMoney("3"), QStringLiteral("Tumaini"),
                                              QStringLiteral("100000"), creditMoney("999.5")),
              QStringLiteral("Kavendu Pickup Reminder: Your credit for DAP (3 unit(s)) at Tumaini is READY! Present "
                             "6-digit Pickup OTP: 100000 to collect items. Total: KES 1000."));

    struct KeyCase {
        const char *id;
        const char *quantity;
        const char *expected;
    };
    // The quantity is written with two decimals, so 1 gives 1.00 and 2.5 gives 2.50, and 0.005
    // rounds up to 0.01. The same request and quantity always give the same key, which lets a
    // repeated disbursement be recognised.
    for (const KeyCase &c : {KeyCase{"f-1", "1", "disburse:f-1:1.00"}, KeyCase{"f-1", "2.5", "disburse:f-1:2.50"},
                             KeyCase{"f-2", "0.005", "disburse:f-2:0.01"}})
        EXPECT_EQ(AppState::pickupDisbursementKey(QString::fromUtf8(c.id), creditMoney(c.quantity)),
                  QString::fromUtf8(c.expected));

    EXPECT_EQ(AppState::partialHandoverNote(creditMoney("2"), creditMoney("3")),
              QStringLiteral("Partial fulfillment: 2 of 3 units handed over due to store stock."));
    // The default reference ends in the last six digits of the number passed in: 1765843200123
    // gives 200123.
    EXPECT_EQ(AppState::defaultRepaymentReference(1765843200123), QStringLiteral("MPESA-200123"));
    // Repaying 1200 of 1000 would leave -200, and the balance stops at zero instead.
    EXPECT_EQ(AppState::remainingCreditBalance({{"total_cost", 1000}, {"amount_repaid", 1200}}), Money());
    // Amounts may come as texts or as numbers. The text "1500" less the number 0.4 leaves 1499.6.
    EXPECT_EQ(AppState::remainingCreditBalance({{"total_cost", "1500"}, {"amount_repaid", 0.4}}), creditMoney("1499.6"));

    const QJsonObject body = AppState::pickupSmsBody(QStringLiteral("+254711000111"), QStringLiteral("hi"),
                                                     QStringLiteral("123456"));
    // The phone, the message and the code each appear twice, at the top level and nested under
    // user or sms. The comparison covers the whole object, so an added field fails it too.
    EXPECT_EQ(body, obj(R"({"phone":"+254711000111","message":"hi","otp":"123456","user":{"phone":"+254711000111"},
                           "sms":{"otp":"123456","message":"hi"}})"));

    // The code is random, so the rule is checked on many draws. If a leading zero were as likely
    // as any other digit, 200 draws would miss it with a chance of about 0.9^200, less than one in
    // a billion.
    for (int i = 0; i < 200; ++i) {
        const QString code = AppState::drawPickupCode();
        // Asserted before front() is called, which needs a string that is not empty.
        ASSERT_EQ(code.size(), 6) << code.toStdString();
        ASSERT_NE(code.front(), QLatin1Char('0'));
    }

    // Three steps are tried in order. An order number like ORD-77 wins even when an id is there,
    // any other order reference gives way to a full UUID in id, and an id such as "short" leaves
    // only the fallback.
    EXPECT_EQ(AppState::pickupOtpFinancingRef({{"order_id", "ORD-77"}, {"id", "x"}}, QStringLiteral("fb")),
              QStringLiteral("ORD-77"));
    EXPECT_EQ(AppState::pickupOtpFinancingRef({{"order_id", "checkout_1_s"}, {"id", "6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11"}},
                                              QStringLiteral("fb")),
              QStringLiteral("6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11"));
    EXPECT_EQ(AppState::pickupOtpFinancingRef({{"id", "short"}}, QStringLiteral("fb")), QStringLiteral("fb"));
}

// ---- Against the fake backend ----

constexpr const char *kCreditFinancingId = "6f1c2c7e-8a53-4a8e-9a0e-2b8c1d7e0f11";
// The product row has two identifiers: this UUID in id and PROD-1 in product_id. The request's
// lines refer to the product by the second.
constexpr const char *kCreditProductUuid = "0d9b1a44-4f5e-4c1e-9a77-1f2e3d4c5b6a";

// Follows one request of three units for 1000.00 from approval to pickup or repayment. The state's
// queue, the financing row, the farmer profiles and the product stock are seeded with known
// figures, so each test can check that money and goods moved once or not at all. The helpers
// approve() and pickup() play the operator.
class CreditOperationsTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        // Everything below writes through m_state or m_backend, so the base set-up has to be
        // finished first.
        AgrovetStateTest::SetUp();
        m_state->sessionPhone = QStringLiteral("+254722600100");
        m_state->currentRole = UserRole::agrovet;
        const QString role = UserRole(UserRole::agrovet).name();
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
        m_state->approvalPinSalt = QStringLiteral("salt-credit");
        // The hash depends on the salt set one line above, so the two must change together. The
        // PIN is the default of approve().
        m_state->approvalPinHash = AppState::hashPin(QStringLiteral("2468"), m_state->approvalPinSalt);
        for (const char *table : {"agrovet_registration_applications", "agrovet_operators", "agrovets",
                                  "agrovet_products", "agrovet_catalog_audit_logs", "agrovet_credit_repayments"})
            m_backend.table(QString::fromUtf8(table));
        m_backend.table(QStringLiteral("farmer_kyc_profiles")).setKey({QStringLiteral("id")});
        m_backend.table(QStringLiteral("agrovet_operators")).insert(obj(R"({"id":"o1","operator_phone":"+254722600100","store_id":"store_op"})"));
        m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"store_op","name":"Tumaini Agrovet","location":"Nyeri"})"));
        // The stock starts at 10, so the tests expect 8 after a pickup of two units and 7 after
        // one of three.
        QJsonObject product = obj(R"({"product_id":"PROD-1","agrovet_id":"store_op","name":"Urea 50kg","cost":333.33,"stock_quantity":10,"is_active":true,"created_at":"2026-01-01"})");
        product.insert(QStringLiteral("id"), QString::fromUtf8(kCreditProductUuid));
        m_backend.table(QStringLiteral("agrovet_products")).insert(product);
        // This profile has the phone that the lookup below returns, and it starts with a debt of
        // 500. A full pickup of 1000 should raise it to 1500.
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert(obj(R"({"id":"k1","user_phone":"+254711000111","outstanding_credit":500})"));
        // Another farmer's profile, whose debt of 0 must not change when the first farmer collects
        // goods.
        m_backend.table(QStringLiteral("farmer_kyc_profiles"))
            .insert(obj(R"({"id":"k2","user_phone":"+254799000222","outstanding_credit":0})"));
        // With no policy requests from this procedure, the queue consists of the one entry that
        // seedRequest serves.
        answer(QStringLiteral("list_pending_policy_credit_requests_for_store"), arr("[]"));
        // Gives the farmer's full number for the masked one in the queue. Tests that need a
        // different farmer register another answer over this one.
        answer(QStringLiteral("get_farmer_phone_for_otp"), obj(R"({"phone":"+254711000111","store_name":"Tumaini Agrovet"})"));
        m_backend.onFunction(QStringLiteral("send-sms"), [this](const FakeRequest &request) {
            m_sms.append(request.json());
            // The echo field puts a marker word in the reply. A test looks for it in the log to
            // show that the reply's body is not written there.
            return FakeReply::json(200, obj(R"({"ok":true,"echo":"secret"})"));
        });
    }

    // One request of three units for 1000.00 without a unit price, pending on both sides.
    void seedRequest(const char *extraRow = "{}")
    {
        // This is the row as the backend holds it. extraRow changes only this side, so
        // {"approval_status":"rejected"} gives a row that has moved on while the operator's queue
        // still shows it as pending.
        QJsonObject row = obj(R"({"order_id":"checkout_1_store_op","approval_status":"pending_approval","status":"Pending",
                                  "quantity":3,"total_cost":1000.00,"farmer_phone":"+254711000111"})");
        row.insert(QStringLiteral("id"), QString::fromUtf8(kCreditFinancingId));
        const QJsonObject extra = obj(extraRow);
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            row.insert(it.key(), it.value());
        m_backend.table(QStringLiteral("agrovet_input_financing")).insert(row);
        // The queue entry repeats the order reference, the total and one line of three units. Its
        // phone is masked, unlike the row's.
        QJsonObject summary = obj(R"({"request_status":"pending_approval","item_summary":"Urea 50kg","request_total":1000.00,
                                      "masked_phone":"+2547****0111","order_id":"checkout_1_store_op",
                                      "items":[{"name":"Urea 50kg","product_id":"PROD-1","quantity":3,"total_cost":1000.00}]})");
        summary.insert(QStringLiteral("request_id"), QString::fromUtf8(kCreditFinancingId));
        answer(QStringLiteral("list_agrovet_credit_requests"), QJsonArray{summary});
        // Loads the entry into the state, so the answer above has to be in place already.
        runTask(state().loadOperatorStore());
        // A failure here ends the helper but not the test that called it.
        ASSERT_EQ(state().operatorCreditRequestRecords().size(), 1);
        // Forgets the requests made by loading, so a test can check that an operation sent nothing
        // or only reads.
        m_backend.clearRequests();
    }
    void answer(const QString &procedure, const QJsonValue &value)
    {
        // The value is captured as a copy, because the handler runs long after this call has
        // returned. It ignores the parameters, so tests that care about them use rpcBodies or
        // register a handler of their own.
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // A copy of the only seeded row, for reading. Tests that change the row go through
    // rows().first() on the table.
    QJsonObject financingRow() { return m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first(); }
    // Read again after each step, since an approval or a pickup changes the record in the queue.
    QVariantMap entry() { return state().operatorCreditRequestRecords().first().fields(); }
    QJsonValue profileDebt(const char *id)
    {
        for (const QJsonObject &row : m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows())
            if (row.value(QStringLiteral("id")).toString() == QLatin1String(id))
                return row.value(QStringLiteral("outstanding_credit"));
        return {};
    }
    // toInt() gives 0 for a number that is not an int, so this suits ordinary stocks only. The
    // test of extreme stocks reads the value as a double.
    int productStock() { return m_backend.table(QStringLiteral("agrovet_products")).rows().first().value(QStringLiteral("stock_quantity")).toInt(); }
    // The result is empty on success and otherwise the message shown to the operator. The two
    // empty arguments leave the optional values unset.
    std::optional<QString> approve(const char *pin = "2468")
    {
        return runTask(state().approveCreditRequest(QString::fromUtf8(kCreditFinancingId), std::nullopt, std::nullopt,
                                                    QStringLiteral("ok"), QString::fromUtf8(pin)));
    }
    bool pickup(const QString &code, const char *units, const char *total)
    {
        // The request has three units, so fewer than three make a partial pickup with a note, and
        // three send none. The same quantity is passed as the total of units and as the only line.
        const Money handed = creditMoney(units);
        const std::optional<QString> note = handed < creditMoney("3")
            ? std::optional<QString>(AppState::partialHandoverNote(handed, creditMoney("3")))
            : std::nullopt;
        return runTask(state().adjustAndVerifyPickupOtp(QString::fromUtf8(kCreditFinancingId), code, note, handed,
                                                        creditMoney(total), QList<Money>{handed}));
    }
    // Holds one body per text, from the approval as well as from a resend, so tests compare
    // running totals.
    QList<QJsonObject> m_sms;
};

TEST_F(CreditOperationsTest, DirectApprovalIssuesOneCodeAndTextsIt)
{
    seedRequest();
    // Captures from before the first attempt, so the checks at the end cover the refused PINs, the
    // approval and the second approval.
    LogCapture log;
    // A PIN that is too short is told apart from a wrong one, and neither attempt may change the
    // row or send a text.
    EXPECT_EQ(approve("12"), QStringLiteral("Operator Security PIN is required for credit authorization."));
    EXPECT_EQ(approve("1111"), QStringLiteral("Incorrect Security PIN. Credit authorization failed."));
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("pending_approval"));
    EXPECT_TRUE(m_sms.isEmpty());

    ASSERT_EQ(approve(), std::nullopt);
    // The code is drawn at random, so the test takes it from the queue and compares the row and
    // the text with it.
    const QString code = entry().value("pickup_otp").toString();
    ASSERT_EQ(code.size(), 6);
    // The scope of the row is read with its cooperative and partnership.
    QStringList scopeReads;
    // The table is both read and updated during an approval, so only the GET requests count as
    // scope reads.
    for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")))
        if (request.method == QByteArray("GET"))
            scopeReads << AgrovetTest::param(request, QStringLiteral("select"));
    // The column list is compared as a whole and in order. A column added to the scope read has to
    // be added here too.
    EXPECT_TRUE(scopeReads.contains(
        QStringLiteral("organization_id,partnership_id,approval_status,approval_authority,quantity,cart_line_items")))
        << scopeReads.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("approved"));
    EXPECT_EQ(financingRow().value("pickup_otp").toString(), code);
    // The approver is recorded by the phone of the signed-in operator, set as sessionPhone.
    EXPECT_EQ(financingRow().value("approved_by").toString(), QStringLiteral("+254722600100"));
    EXPECT_EQ(entry().value("status").toString(), QStringLiteral("Approved"));
    ASSERT_EQ(m_sms.size(), 1);
    EXPECT_EQ(m_sms.first().value("phone").toString(), QStringLiteral("+254711000111")) << "the masked phone was resolved";
    EXPECT_EQ(m_sms.first().value("otp").toString(), code);
    EXPECT_EQ(m_sms.first().value("sms").toObject().value("otp").toString(), code);
    EXPECT_TRUE(m_sms.first().value("message").toString().contains(QStringLiteral("Pickup OTP: ") + code));
    // The quantity comes from the request's three units, and the store name from the backend's
    // data.
    EXPECT_TRUE(m_sms.first().value("message").toString().contains(QStringLiteral("(3 unit(s)) at Tumaini Agrovet")));

    // Approving again is refused: the first code stays the farmer's.
    EXPECT_EQ(approve(), QStringLiteral("Only a pending credit request can be approved."));
    EXPECT_EQ(financingRow().value("pickup_otp").toString(), code);
    EXPECT_EQ(m_sms.size(), 1);
    EXPECT_FALSE(log.text().contains(code)) << "a pickup code never reaches the log";
    EXPECT_FALSE(log.text().contains(QStringLiteral("secret"))) << "the gateway's reply is logged by status only";
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("[SMS GATEWAY RESPONSE] Status: 200")));
}

TEST_F(CreditOperationsTest, DirectApprovalNeedsThePendingRowAndAWrite)
{
    // The backend row moved on meanwhile: nothing is approved, nobody is texted.
    seedRequest(R"({"approval_status":"rejected"})");
    EXPECT_EQ(approve(), QStringLiteral("This credit request is no longer pending. Refresh the queue."));
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));
    // The entry must not keep a code either, because one shown to the operator would not be on the
    // row.
    EXPECT_TRUE(entry().value("pickup_otp").isNull());
    EXPECT_TRUE(m_sms.isEmpty());
}

TEST_F(CreditOperationsTest, UnreadableScopeWritesNothingAndTextsNobody)
{
    // Without the row's scope a policy request could be approved as a direct one: refused.
    seedRequest(R"({"organization_id":"org-1"})");
    // The same outcome is required for both kinds of failed read: one that the backend refuses and
    // one whose reply never arrives.
    for (const bool dropped : {false, true}) {
        m_backend.clearRequests();
        if (dropped)
            m_backend.loseNextReply(QStringLiteral("/rest/v1/agrovet_input_financing"), 3);
        else
            m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), QStringLiteral("/rest/v1/agrovet_input_financing"));
        EXPECT_EQ(approve(), QStringLiteral("Could not check the credit request. Check the connection and try again."));
        // What is left of the faults is removed, so that it cannot reach the next round.
        m_backend.clearLostReplies();
        m_backend.clearFaults();
        // Only reads may have been sent. A single PATCH or POST would mean that the approval went
        // on without knowing the scope.
        for (const FakeRequest &request : m_backend.requests())
            EXPECT_EQ(request.method, QByteArray("GET")) << request.path.toStdString();
        EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("pending_approval"));
        EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));
        EXPECT_TRUE(m_sms.isEmpty());
    }
}

TEST_F(CreditOperationsTest, OfflineApprovalAndPickupAreRefused)
{
    seedRequest();
    state().isOnline = false;
    EXPECT_EQ(approve(), QStringLiteral("Connect to the internet to approve credit."));
    EXPECT_FALSE(pickup(QStringLiteral("123456"), "3", "1000"));
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));
    // Both operations stop before they contact the backend, although the fake would have answered.
    EXPECT_TRUE(m_backend.requests().isEmpty());
}

TEST_F(CreditOperationsTest, PolicyApprovalUsesTheBackendsCodeAndAuthority)
{
    seedRequest(R"({"organization_id":"org-1"})");
    EXPECT_EQ(approve(), QStringLiteral("This order uses cooperative policy credit. A finance manager must approve it "
                                        "before you can issue pickup."))
        << "no authority reads as cooperative finance";

    // The row is changed in place and the queue is not loaded again, so the next approval can
    // learn of the new authority only by reading the row.
    m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first().insert(QStringLiteral("approval_authority"),
                                                                                    QStringLiteral("agrovet_operator"));
    answer(QStringLiteral("approve_policy_scoped_credit"), QStringLiteral("731905"));
    // The PIN is checked before the procedure is called, so a wrong one cannot produce a code.
    EXPECT_EQ(approve("9999"), QStringLiteral("Incorrect Security PIN. Credit authorization failed."));
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_policy_scoped_credit")).isEmpty());
    ASSERT_EQ(approve(), std::nullopt);
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_policy_scoped_credit")).first(),
              (QJsonObject{{"p_financing_id", kCreditFinancingId}}));
    // For policy credit the code comes from the procedure. A code drawn by the app would not match
    // the one the backend checks at pickup.
    EXPECT_EQ(entry().value("pickup_otp").toString(), QStringLiteral("731905"));
    ASSERT_EQ(m_sms.size(), 1);
    EXPECT_EQ(m_sms.first().value("otp").toString(), QStringLiteral("731905"));

    // The faked procedure returns a code but leaves the row as it is, so the test marks the row
    // approved itself.
    m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first().insert(QStringLiteral("approval_status"),
                                                                                    QStringLiteral("approved"));
    // The arrow needs a message to be there, so this line relies on the second approval being
    // refused.
    EXPECT_TRUE(approve()->startsWith(QStringLiteral("This order is policy-scoped.")));
}

TEST_F(CreditOperationsTest, PartialPickupDisbursesOnceWithDebtAndStockMovedOnce)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    m_backend.clearRequests();

    // A wrong code writes nothing and leaves the request's lines as they were.
    const QString wrong = code == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111");
    EXPECT_FALSE(pickup(wrong, "2", "666.67"));
    // The handed-over quantity of 2 must not reach the queue's lines before the code has been
    // accepted.
    EXPECT_EQ(entry().value("cart_items").toList().first().toMap().value("quantity").toDouble(), 3);
    for (const FakeRequest &request : m_backend.requests())
        EXPECT_EQ(request.method, QByteArray("GET")) << request.path.toStdString();

    // Two of three units for 1000.00 come to 666.67, rounded once.
    const Money handedTotal = AppState::pickupHandedOverTotal(creditMoney("1000.00"), creditMoney("3"), creditMoney("2"));
    // The temporary text behind constData() lives until the end of this statement, which is long
    // enough for pickup() to parse it.
    ASSERT_TRUE(pickup(code, "2", handedTotal.toString().toUtf8().constData()));
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("disbursed"));
    EXPECT_EQ(financingRow().value("total_cost").toDouble(), 666.67);
    EXPECT_EQ(financingRow().value("quantity").toDouble(), 2);
    EXPECT_TRUE(financingRow().value("adjustment_notes").toString().contains(QStringLiteral("2 of 3")));
    // 500 owed before plus 666.67 for the goods handed over makes 1166.67. Adding the full 1000,
    // or adding twice, would show here.
    EXPECT_EQ(profileDebt("k1").toDouble(), 1166.67) << "found by the resolved phone, raised once";
    EXPECT_EQ(profileDebt("k2").toDouble(), 0);
    EXPECT_EQ(m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().size(), 2) << "nothing under a masked phone";
    EXPECT_EQ(productStock(), 8);
    EXPECT_EQ(entry().value("status").toString(), QStringLiteral("Disbursed"));
    // The queue's line now follows the goods that left the store, with 2 units for 666.67 instead
    // of 3 for 1000.
    EXPECT_EQ(entry().value("cart_items").toList().first().toMap().value("quantity").toDouble(), 2);
    EXPECT_EQ(entry().value("cart_items").toList().first().toMap().value("total_cost").toDouble(), 666.67);
    // An empty warning means that the row, the debt and the stock were all written.
    EXPECT_TRUE(state().lastDisbursementWarning.isEmpty()) << state().lastDisbursementWarning.toStdString();

    // The same code again: refused, and the debt and stock stay where they are.
    EXPECT_FALSE(pickup(code, "2", "666.67"));
    EXPECT_EQ(profileDebt("k1").toDouble(), 1166.67);
    EXPECT_EQ(productStock(), 8);
}

TEST_F(CreditOperationsTest, FullPickupOfAnUnknownFarmerAddsTheirProfile)
{
    seedRequest();
    // Neither seeded profile has this number, so the pickup finds nobody whose debt it could
    // raise.
    answer(QStringLiteral("get_farmer_phone_for_otp"), obj(R"({"phone":"+254700123456"})"));
    ASSERT_EQ(approve(), std::nullopt);
    ASSERT_TRUE(pickup(entry().value("pickup_otp").toString(), "3", "1000"));
    // All three units were handed over, so the field is absent from the row instead of being
    // empty.
    EXPECT_TRUE(financingRow().value("adjustment_notes").isUndefined());
    const QList<QJsonObject> &profiles = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows();
    // Two seeded profiles plus the new one. The new profile starts with a debt of 1000, the total
    // of this pickup.
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles.last().value("user_phone").toString(), QStringLiteral("+254700123456"));
    EXPECT_EQ(profiles.last().value("outstanding_credit").toDouble(), 1000);
    EXPECT_EQ(productStock(), 7);
}

TEST_F(CreditOperationsTest, RepaymentFallsBackOnlyAfterARefusal)
{
    // A repayment belongs to goods already handed over, so the row starts as disbursed and no
    // approval or pickup is needed.
    seedRequest(R"({"approval_status":"disbursed"})");
    const QString id = QString::fromUtf8(kCreditFinancingId);
    // Everything except the amount is fixed. The reference R-1 also tells these payments from the
    // one sent with R-2 further down.
    const auto record = [&](const char *amount) {
        return runTask(state().recordRepayment(QStringLiteral("+2547****0111"), id, QStringLiteral("Cash"),
                                               QStringLiteral("R-1"), creditMoney(amount)));
    };
    EXPECT_EQ(record("0"), QStringLiteral("Repayment amount must be greater than zero."));
    // A zero amount is turned down before anything is sent.
    EXPECT_TRUE(m_backend.requests().isEmpty());

    // The procedure is refused (not served): the row goes in directly.
    EXPECT_EQ(record("400"), std::nullopt);
    const QList<QJsonObject> inserted = AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_credit_repayments"));
    ASSERT_EQ(inserted.size(), 1);
    // The whole row is compared, so an extra or missing field fails. The phone is stored as it was
    // passed in, masked, and recorded_by is the signed-in operator.
    EXPECT_EQ(inserted.first(), (QJsonObject{{"financing_id", id}, {"farmer_phone", "+2547****0111"}, {"amount_paid", 400},
                                             {"payment_method", "Cash"}, {"transaction_ref", "R-1"},
                                             {"recorded_by", "+254722600100"}}));

    // The procedure's reply is lost: it may have recorded the payment, so no insert follows.
    m_backend.clearRequests();
    answer(QStringLiteral("record_credit_repayment"), QJsonValue());
    // The procedure runs but its reply is dropped, up to three times, so that repeated calls get
    // no answer either.
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/record_credit_repayment"), 3);
    const std::optional<QString> dropped = record("100");
    ASSERT_TRUE(dropped);
    // The message has to make the operator look before trying again, because the payment may
    // already be in the books.
    EXPECT_TRUE(dropped->contains(QStringLiteral("before recording it again")));
    EXPECT_TRUE(AgrovetTest::insertedRows(m_backend, QStringLiteral("agrovet_credit_repayments")).isEmpty());
    // Only the presence of calls is checked, since the same call may have been sent more than
    // once.
    EXPECT_FALSE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("record_credit_repayment")).isEmpty());

    // More than remains (1000.00 owed) is what the farmer paid: recorded as typed.
    m_backend.clearLostReplies();
    m_backend.clearRequests();
    // One cent above the 1000.00 owed. The amount is neither refused nor cut down to the balance.
    EXPECT_EQ(record("1000.01"), std::nullopt);
    ASSERT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("record_credit_repayment")).size(), 1);
    EXPECT_DOUBLE_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("record_credit_repayment")).first().value("p_amount").toDouble(),
                     1000.01);

    // A second tap while the first recording still waits is refused: one payment, not two.
    m_backend.clearRequests();
    m_backend.loseNextReply(QStringLiteral("/rest/v1/rpc/record_credit_repayment"), 3);
    // A QCoro task starts running as soon as it is created and stops at its first wait. The first
    // recording is therefore under way, without having ended, when the next line tries another.
    QCoro::Task<std::optional<QString>> waiting = state().recordRepayment(
        QStringLiteral("+2547****0111"), id, QStringLiteral("Cash"), QStringLiteral("R-2"), creditMoney("100"));
    EXPECT_EQ(record("100"), QStringLiteral("A repayment for this credit request is already being recorded."));
    // The optional holds a message, so the first recording failed because its replies were lost.
    // Waiting for it here also ends it before the next attempt.
    EXPECT_TRUE(runTask(std::move(waiting)));
    m_backend.clearLostReplies();
    // The refused tap used R-1, so a body with that reference would show that it had reached the
    // backend.
    for (const QJsonObject &body : AgrovetTest::rpcBodies(m_backend, QStringLiteral("record_credit_repayment")))
        EXPECT_EQ(body.value("p_transaction_ref").toString(), QStringLiteral("R-2")) << "the refused tap sent nothing";
    // The lock on the request must be released after a failed recording as well, or no payment
    // could be recorded any more.
    EXPECT_EQ(record("100"), std::nullopt) << "once the first has ended the next payment goes through";

    state().isOnline = false;
    EXPECT_EQ(record("100"), QStringLiteral("Connect to the internet to record a repayment."));
}

} // namespace

namespace {

TEST_F(CreditOperationsTest, PolicyPickupSendsTheCartQuantityAndRefusesAPart)
{
    // The figures differ on purpose: the row's quantity is 1, while its cart lines add up to 2 + 1
    // = 3 units. The pickup measures the handed-over units against the cart but sends the row's
    // quantity.
    seedRequest(R"({"organization_id":"org-9","approval_status":"approved","quantity":1,
                    "cart_line_items":[{"product_id":"PROD-1","quantity":2},{"product_id":"PROD-2","quantity":1}]})");
    // Stays empty until the procedure is called, so it also shows whether a call took place.
    QJsonObject captured;
    m_backend.onRpc(QStringLiteral("verify_and_disburse_policy_scoped_credit"), [&captured](const QJsonObject &params) {
        captured = params;
        return FakeReply::json(200, QJsonValue());
    });
    // Two of the three units are a part of the cart, so the pickup stops before the procedure is
    // called.
    EXPECT_FALSE(pickup(QStringLiteral("654321"), "2", "666.67")) << "a multi-line policy cart is handed over whole";
    EXPECT_TRUE(captured.isEmpty());

    ASSERT_TRUE(pickup(QStringLiteral("654321"), "3", "1000"));
    EXPECT_EQ(captured.value("p_quantity").toDouble(), 1) << "the financing quantity, not the handed-over units";
    // The key uses the same quantity as the call, the row's 1, written as 1.00.
    EXPECT_EQ(captured.value("p_idempotency_key").toString(), QStringLiteral("disburse:") + kCreditFinancingId + ":1.00");
    EXPECT_EQ(captured.value("p_otp").toString(), QStringLiteral("654321"));
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("disbursed"));
    // The app leaves the debt at 500, because raising it here as well would count the goods twice.
    EXPECT_EQ(profileDebt("k1").toDouble(), 500) << "the backend keeps a policy farmer's debt";
    // The stock is still lowered by the app: the queue's line has 3 units of PROD-1, so 10 becomes
    // 7.
    EXPECT_EQ(productStock(), 7);

    // The backend refuses the code: an invalid code, and the log names the error's type.
    m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first().insert(QStringLiteral("approval_status"),
                                                                                    QStringLiteral("approved"));
    m_backend.onRpc(QStringLiteral("verify_and_disburse_policy_scoped_credit"), [](const QJsonObject &) {
        return AgrovetTest::refusal(QStringLiteral("Invalid pickup OTP"));
    });
    LogCapture log;
    EXPECT_FALSE(pickup(QStringLiteral("654321"), "3", "1000"));
    // An empty failure text is how the state reports a wrong code. Any other cause would leave its
    // own reason there.
    EXPECT_TRUE(state().lastDisbursementFailure.isEmpty()) << "the backend's refusal of the code is an invalid code";
    EXPECT_TRUE(log.text().contains(QStringLiteral("[PICKUP DISBURSE] Policy RPC failed for financingId=") + kCreditFinancingId
                                    + QStringLiteral("; type=PostgrestException; error=")))
        << log.text().toStdString();
}

TEST_F(CreditOperationsTest, ResendKeepsTheDirectCodeAndRefusesPolicyCodesOfTheWrongShape)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    m_backend.clearRequests();
    ASSERT_EQ(runTask(state().resendPickupOtp(QString::fromUtf8(kCreditFinancingId))), std::nullopt);
    // The first text came with the approval and the second with the reminder.
    ASSERT_EQ(m_sms.size(), 2);
    EXPECT_EQ(m_sms.last().value("otp").toString(), code);
    // The kept code is written to the request's row again, by its id alone.
    QList<FakeRequest> writes;
    for (const FakeRequest &request : m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")))
        if (request.method == "PATCH")
            writes.append(request);
    // The code must be stored once per resend. The reads of the table are filtered out above.
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes.first().json().value("pickup_otp").toString(), code);
    EXPECT_TRUE(writes.first().json().contains(QStringLiteral("updated_at")));
    EXPECT_EQ(AgrovetTest::param(writes.first(), QStringLiteral("id")), QStringLiteral("eq.") + kCreditFinancingId);
    // No condition on the status is sent with the update, so the id alone decides which row is
    // written.
    EXPECT_TRUE(AgrovetTest::param(writes.first(), QStringLiteral("approval_status")).isEmpty());
    EXPECT_TRUE(m_sms.last().value("message").toString().startsWith(QStringLiteral("Kavendu Pickup Reminder:")));
    EXPECT_EQ(financingRow().value("pickup_otp").toString(), code);

    // The same request becomes policy credit on the backend, so the next resend has to ask the
    // procedure for a code.
    m_backend.table(QStringLiteral("agrovet_input_financing")).rows().first().insert(QStringLiteral("organization_id"),
                                                                                    QStringLiteral("org-1"));
    // Five digits are one too few. The reply is not used as a code, so the old one stays in the
    // queue and no third text goes out.
    answer(QStringLiteral("resend_policy_scoped_pickup_otp"), QStringLiteral("12345"));
    EXPECT_EQ(runTask(state().resendPickupOtp(QString::fromUtf8(kCreditFinancingId))),
              QStringLiteral("Could not generate a new pickup OTP. Please try again."));
    EXPECT_EQ(entry().value("pickup_otp").toString(), code);
    EXPECT_EQ(m_sms.size(), 2);

    // A refused resend names the error's type in its log line.
    m_backend.onRpc(QStringLiteral("resend_policy_scoped_pickup_otp"),
                    [](const QJsonObject &) { return AgrovetTest::refusal(QStringLiteral("not approved")); });
    LogCapture log;
    // Only the presence of a message is checked here. The log line below carries the details.
    EXPECT_TRUE(runTask(state().resendPickupOtp(QString::fromUtf8(kCreditFinancingId))).has_value());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[PICKUP OTP RESEND] Policy resend RPC failed for financingId=")
                                    + kCreditFinancingId + QStringLiteral("; type=PostgrestException; error=")))
        << log.text().toStdString();
}

} // namespace

namespace {

// Runs an approval with `arm` called as its financing write (after the scope read) reaches
// the backend; returns the approval's result.
std::optional<QString> creditApproveWithWriteFault(AppState &state, FakeBackend &backend,
                                                   const std::function<void()> &arm)
{
    const QString path = QStringLiteral("/rest/v1/agrovet_input_financing");
    // Counts every request to the financing table. If the approval ever reads the row more often,
    // the number compared below has to grow with it, or the fault would hit a read.
    int seen = 0;
    // The approval reads the row once before it writes: the fault is armed as the write arrives.
    backend.setRequestObserver([&](const FakeRequest &request) {
        if (request.path.startsWith(path) && ++seen == 2)
            arm();
    });
    // The observer has to be installed before this line, because the task begins to send requests
    // as soon as it is created.
    QCoro::Task<std::optional<QString>> task = state.approveCreditRequest(
        QString::fromUtf8(kCreditFinancingId), std::nullopt, std::nullopt, QStringLiteral("ok"), QStringLiteral("2468"));
    std::optional<QString> outcome = runTask(std::move(task));
    // The observer refers to local variables of this function, so it must be gone before they are.
    backend.setRequestObserver({});
    return outcome;
}

TEST_F(CreditOperationsTest, FailedApprovalWriteFallsBackOnlyAfterARefusal)
{
    seedRequest();
    const QString path = QStringLiteral("/rest/v1/agrovet_input_financing");
    // Refused write, then the procedure refused too: a message, still pending, no SMS.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("nope")), QStringLiteral("/rest/v1/rpc/approve_agrovet_credit"));
    const std::optional<QString> refused = creditApproveWithWriteFault(state(), m_backend, [&] {
        m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), path);
    });
    m_backend.clearFaults();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("still pending"))) << refused->toStdString();
    // Exactly one call shows that the refused write did lead to the procedure and that its refusal
    // was not followed by another try.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_agrovet_credit")).size(), 1);
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));
    EXPECT_TRUE(m_sms.isEmpty());

    // A lost reply: the write may have landed, so no procedure runs on top of it.
    m_backend.clearRequests();
    // The first attempt left the request pending, so the same one can be approved again under a
    // different fault.
    const std::optional<QString> dropped = creditApproveWithWriteFault(state(), m_backend, [&] {
        // Three replies are dropped from the write onwards, so repeated writes would go unanswered
        // too.
        m_backend.loseNextReply(path, 3);
    });
    m_backend.clearLostReplies();
    ASSERT_TRUE(dropped);
    // The wording is that of a lost write. A lost scope read gives another message, so this also
    // confirms that the fault hit the right request.
    EXPECT_TRUE(dropped->contains(QStringLiteral("before the approval was confirmed")))
        << "the write itself was lost: " << dropped->toStdString();
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_agrovet_credit")).isEmpty());
    EXPECT_TRUE(entry().value("pickup_otp").isNull()) << "no code is issued";
    EXPECT_TRUE(m_sms.isEmpty());
}

} // namespace

namespace {

// Runs a pickup with `arm` called as its write reaches the backend.
bool creditPickupWithWriteFault(AppState &state, FakeBackend &backend, const QString &code,
                                const std::function<void()> &arm)
{
    const QString path = QStringLiteral("/rest/v1/agrovet_input_financing");
    // The fault is tied to the third request to the table. Another read added to the pickup would
    // shift the write, and this number would have to follow.
    int seen = 0;
    // The pickup reads twice (scope, stored code) before it writes: the fault is armed as
    // the write arrives.
    backend.setRequestObserver([&](const FakeRequest &request) {
        if (request.path.startsWith(path) && ++seen == 3)
            arm();
    });
    // No note is passed, because all three units are handed over. The line quantities are left to
    // their default.
    QCoro::Task<bool> task = state.adjustAndVerifyPickupOtp(QString::fromUtf8(kCreditFinancingId), code, std::nullopt,
                                                            creditMoney("3"), creditMoney("1000"));
    const bool done = runTask(std::move(task));
    // Removed before the function ends, because the observer holds references to the local counter
    // and path.
    backend.setRequestObserver({});
    return done;
}

TEST_F(CreditOperationsTest, AFailedFinancingWriteIsLoggedAndThePickupStands)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    const QString path = QStringLiteral("/rest/v1/agrovet_input_financing");

    // The code matched: a refused write goes to the procedure, and when that is refused too
    // the goods are still handed over, the debt and stock move, and the operator is told
    // that the request could not be marked on the server.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("nope")), QStringLiteral("/rest/v1/rpc/disburse_agrovet_credit"));
    LogCapture log;
    EXPECT_TRUE(creditPickupWithWriteFault(state(), m_backend, code, [&] {
        m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), path);
    }));
    m_backend.clearFaults();
    EXPECT_TRUE(state().lastDisbursementFailure.isEmpty());
    // The pickup itself succeeded, so the problem appears as a warning while the failure text
    // stays empty.
    EXPECT_EQ(state().lastDisbursementWarning,
              QStringLiteral("The request could not be marked disbursed on the server. Refresh the queue."));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("Direct update of disbursement to Supabase failed: ")));
    EXPECT_TRUE(AgrovetTest::logged(log, QStringLiteral("RPC disburse_agrovet_credit error: ")));
    const QJsonObject sent = AgrovetTest::rpcBodies(m_backend, QStringLiteral("disburse_agrovet_credit")).last();
    // The procedure gets the code and the full quantity, as it has to do the work of the refused
    // update.
    EXPECT_EQ(sent.value("p_financing_id").toString(), QString::fromUtf8(kCreditFinancingId));
    EXPECT_EQ(sent.value("p_otp").toString(), code);
    EXPECT_EQ(sent.value("p_quantity").toDouble(), 3);
    // 500 + 1000 = 1500: the goods are gone, so the debt rises although the row could not be
    // marked.
    EXPECT_EQ(profileDebt("k1").toDouble(), 1500);
    EXPECT_EQ(productStock(), 7);
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("disbursed"));
    // The two sides differ now: the queue shows disbursed while the backend still says approved.
    // That is why the warning asks for a refresh.
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("approved"));
}

TEST_F(CreditOperationsTest, AFinancingWriteAnsweredByTheProcedureLeavesNoWarning)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    // Now the procedure accepts the call. A null reply is enough for the pickup to count as marked
    // on the server.
    answer(QStringLiteral("disburse_agrovet_credit"), QJsonValue());
    EXPECT_TRUE(creditPickupWithWriteFault(state(), m_backend, code, [&] {
        m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    }));
    EXPECT_TRUE(state().lastDisbursementWarning.isEmpty()) << state().lastDisbursementWarning.toStdString();
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("disburse_agrovet_credit")).size(), 1);
    EXPECT_EQ(profileDebt("k1").toDouble(), 1500);
    EXPECT_EQ(productStock(), 7);
}

TEST_F(CreditOperationsTest, ALostWriteAnswerStillCompletesThePickupOnce)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    const QString path = QStringLiteral("/rest/v1/agrovet_input_financing");

    // The write lands but its answer is lost: the pickup is verified, not "invalid code",
    // and the debt and stock move with it.
    EXPECT_TRUE(creditPickupWithWriteFault(state(), m_backend, code, [&] { m_backend.loseNextReply(path, 1); }));
    m_backend.clearLostReplies();
    EXPECT_TRUE(state().lastDisbursementFailure.isEmpty()) << state().lastDisbursementFailure.toStdString();
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("disbursed"));
    EXPECT_EQ(profileDebt("k1").toDouble(), 1500);
    EXPECT_EQ(productStock(), 7);
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("disbursed"));

    // The code stays on the row: verifying it again disburses nothing more, and says why.
    EXPECT_FALSE(pickup(code, "3", "1000"));
    // Unlike a wrong code, this refusal gives its reason, because typing the code again would not
    // help the operator.
    EXPECT_EQ(state().lastDisbursementFailure, QStringLiteral("This pickup is already recorded as disbursed. Refresh the queue."));
    EXPECT_EQ(profileDebt("k1").toDouble(), 1500);
    EXPECT_EQ(productStock(), 7);
}

TEST_F(CreditOperationsTest, PickupFailuresThatAreNoWrongCodeSaySo)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    // A wrong code is the one false without a reason of its own.
    EXPECT_FALSE(pickup(code == QStringLiteral("111111") ? QStringLiteral("222222") : QStringLiteral("111111"), "3", "1000"));
    EXPECT_TRUE(state().lastDisbursementFailure.isEmpty());
    // With the right code and no connection, the text must blame the connection, or the farmer
    // would be told that the code is wrong.
    state().isOnline = false;
    EXPECT_FALSE(pickup(code, "3", "1000"));
    EXPECT_TRUE(state().lastDisbursementFailure.startsWith(QStringLiteral("No connection"))) << state().lastDisbursementFailure.toStdString();
    EXPECT_EQ(financingRow().value("approval_status").toString(), QStringLiteral("approved"));
}

TEST_F(CreditOperationsTest, TheFarmersProfileIsFoundWhateverStandsBetweenTheDigitsOfItsPhone)
{
    // The reference points into the table's list of rows. It is used before another row is
    // inserted, since an insert may move the list's contents.
    QJsonObject &profile = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().first();
    profile.insert(QStringLiteral("user_phone"), QStringLiteral("+254 711-000 111"));
    // A second row whose last nine digits are the farmer's: it gets the debt too.
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(obj(R"({"id":"k3","phone":"(0711) 000-111","outstanding_credit":100})"));
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    ASSERT_TRUE(pickup(entry().value("pickup_otp").toString(), "3", "1000"));
    EXPECT_EQ(profileDebt("k1").toDouble(), 1500) << "the stored phone's own row";
    // Each matching profile gets the full amount, so 100 + 1000 makes 1100.
    EXPECT_EQ(profileDebt("k3").toDouble(), 1100) << "every row of the farmer's digits";
    EXPECT_EQ(profileDebt("k2").toDouble(), 0);
    EXPECT_EQ(m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows().size(), 3) << "no new profile for the farmer";
}

TEST_F(CreditOperationsTest, AShortPhoneMatchesOnlyItsOwnDigits)
{
    // The digits 999110111 end in 0111, and so does k1's number. Matching by ending alone would
    // charge both of these farmers.
    m_backend.table(QStringLiteral("farmer_kyc_profiles")).insert(obj(R"({"id":"k4","user_phone":"99911 0111","outstanding_credit":40})"));
    seedRequest();
    answer(QStringLiteral("get_farmer_phone_for_otp"), obj(R"({"phone":"0111"})"));
    ASSERT_EQ(approve(), std::nullopt);
    ASSERT_TRUE(pickup(entry().value("pickup_otp").toString(), "3", "1000"));
    EXPECT_EQ(profileDebt("k1").toDouble(), 500) << "longer phones ending in the same digits are other farmers";
    EXPECT_EQ(profileDebt("k4").toDouble(), 40);
    const QList<QJsonObject> &profiles = m_backend.table(QStringLiteral("farmer_kyc_profiles")).rows();
    // Three profiles were there before, so the fourth is the new one for the short number. It is
    // stored in its normalized form.
    ASSERT_EQ(profiles.size(), 4);
    EXPECT_EQ(profiles.last().value("user_phone").toString(), AppState::normalizePhone(QStringLiteral("0111")));
    EXPECT_EQ(profiles.last().value("outstanding_credit").toDouble(), 1000);
}

TEST_F(CreditOperationsTest, StockFallsFromTheCatalogueHeldInMemory)
{
    seedRequest();
    ASSERT_EQ(approve(), std::nullopt);
    const QString code = entry().value("pickup_otp").toString();
    // The stock has three separate holders in this test: the local record with 10, the catalogue
    // in memory with 2 and the backend's row with 40. The figure found afterwards tells which of
    // them the pickup used.
    AgrovetProduct local = AgrovetTest::product("PROD-1", "Urea 50kg", 333.33, "Fertilizers", "store_op");
    local.stockQuantity = 10;
    runTask(m_store->saveAgrovetProduct(local));
    // The store's figure changed elsewhere meanwhile; the pickup reads no stock back: it
    // writes what the catalogue held (2) less the handed-over units, kept at 0.
    QList<QVariantMap> catalogue = state().operatorProducts();
    ASSERT_EQ(catalogue.size(), 1);
    // The list is a copy, so the new stock takes effect only through replaceCatalog.
    catalogue.first().insert(QStringLiteral("stock_quantity"), 2);
    state().replaceCatalog(catalogue);
    m_backend.table(QStringLiteral("agrovet_products")).rows().first().insert(QStringLiteral("stock_quantity"), 40);
    // The backend refuses the stock write: the catalogue and the local record still move.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("stock locked")), QStringLiteral("/rest/v1/agrovet_products"));
    m_backend.clearRequests();
    ASSERT_TRUE(pickup(code, "3", "1000"));
    // The refused write leaves the backend at 40. A figure of 37 would mean that the backend's own
    // stock had been read and lowered.
    EXPECT_EQ(productStock(), 40);
    // 2 in the catalogue less 3 handed over would be -1, and the stock stops at 0.
    EXPECT_EQ(state().operatorProducts().first().value("stock_quantity").toLongLong(), 0);
    EXPECT_EQ(state().lastDisbursementWarning, QStringLiteral("Disbursed, but the store's stock could not be updated."));
    for (const FakeRequest &request : m_backend.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/rest/v1/agrovet_products")) && request.method == "GET")
            << "no stock read back, nor the catalogue read again";
    const QList<AgrovetProduct> stored = runTask(m_store->getProductsForStore(QStringLiteral("store_op")));
    ASSERT_EQ(stored.size(), 1);
    // The local record follows the catalogue's result. Subtracting from its own 10 would have left
    // 7.
    EXPECT_EQ(stored.first().stockQuantity, 0);
}

} // namespace

// A stock beyond every integer was cast to one (the subtraction then overflowed and the
// stock came back as 999999); it reads as no stock, so the pickup leaves 0. JSON has no NaN.
class CreditStockNumbersTest : public CreditOperationsTest, public ::testing::WithParamInterface<double>
{
};

// Each value is put on the product and must come back as 0 after a pickup of three units. Reading
// it as no stock gives 0 - 3, which is kept at 0.
TEST_P(CreditStockNumbersTest, AStockOutsideTheIntegersIsLoweredFromNone)
{
    seedRequest();
    answer(QStringLiteral("get_farmer_phone_for_otp"), obj(R"({"phone":"+254700123456"})"));
    ASSERT_EQ(approve(), std::nullopt);
    m_backend.table(QStringLiteral("agrovet_products")).rows().first().insert(QStringLiteral("stock_quantity"), GetParam());
    // The pickup lowers the stock held in the catalogue, so the changed row has to be fetched into
    // it first.
    runTask(state().fetchOperatorCatalog());
    ASSERT_TRUE(pickup(entry().value("pickup_otp").toString(), "3", "1000"));
    // Read as a double on purpose: toInt() would also give 0 for an untouched 1e300, and the test
    // would pass without any write.
    EXPECT_EQ(m_backend.table(QStringLiteral("agrovet_products")).rows().first().value(QStringLiteral("stock_quantity")).toDouble(), 0);
}

// The first two lie far outside the integers on either side. 9.3e18 is only just above the largest
// 64-bit value, about 9.22e18, so it checks the limit itself.
INSTANTIATE_TEST_SUITE_P(Stocks, CreditStockNumbersTest, ::testing::Values(1e300, -1e300, 9.3e18));
