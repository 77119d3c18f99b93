// Decisions on a credit request against the fake backend: the cooperative finance
// approval with its SMS, the rejections of both reviewers and the policy return.
#include "agrovet/agrovet_fixture.h"
#include "services/app_state.h"

#include "services/credit/app_state_credit.h"
#include "services/finance/finance_errors.h"
#include "utils/state_error.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

namespace {

using AgrovetTest::obj;

// Shared by the seeded row, the queue entry and the calls under test, so a decision made on the
// entry lands on that row. The fixture methods use this character form, and the test bodies use
// kDecisionId, which is built from it.
constexpr const char *kDecisionFinancingId = "7a2d3c4e-1b2c-4d5e-8f90-a1b2c3d4e5f6";

// Signs in a verified operator of one store and keeps two views of the same request: the financing
// row in the fake table and the queue entry held by the state. They are seeded separately, so a
// test can let them differ, and most checks compare one with the other after a decision. Texts are
// collected in m_sms instead of being sent.
class CreditDecisionsTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the following lines already write through m_state.
        AgrovetStateTest::SetUp();
        m_state->sessionPhone = QStringLiteral("+254722600100");
        m_state->currentRole = UserRole::agrovet;
        const QString role = UserRole(UserRole::agrovet).name();
        // The enrollment is stored under the same role name that it carries in its role field,
        // with the status that marks the operator as verified.
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
        // Each table is named before the store load reads it. Only the operator and the store get
        // a row here, so the others add nothing to the loaded store.
        for (const char *table : {"agrovet_registration_applications", "agrovet_operators", "agrovets", "agrovet_products",
                                  "agrovet_catalog_audit_logs"})
            m_backend.table(QString::fromUtf8(table));
        // The operator's phone equals sessionPhone, and store_id ties this row to the store row
        // below. Change one of these values and the others have to follow.
        m_backend.table(QStringLiteral("agrovet_operators")).insert(obj(R"({"id":"o1","operator_phone":"+254722600100","store_id":"store_op"})"));
        m_backend.table(QStringLiteral("agrovets")).insert(obj(R"({"store_id":"store_op","name":"Tumaini Agrovet","location":"Nyeri"})"));
        // No policy requests arrive by this second route, so the queue holds just the entry that
        // seedRows serves, and its size check of 1 can hold.
        answer(QStringLiteral("list_pending_policy_credit_requests_for_store"), AgrovetTest::arr("[]"));
        // This lookup gives the full number, while the queue entry carries a masked one. A text
        // sent to +254711000111 therefore shows that the number was resolved.
        answer(QStringLiteral("get_farmer_phone_for_otp"), obj(R"({"phone":"+254711000111","store_name":"Tumaini Agrovet"})"));
        // The handler keeps every request body in order, so the size of m_sms is the number of
        // texts sent during the test.
        m_backend.onFunction(QStringLiteral("send-sms"), [this](const FakeRequest &request) {
            m_sms.append(request.json());
            return FakeReply::json(200, obj(R"({"ok":true})"));
        });
    }

    // Financing rows (each given as JSON) and one queue entry per order, loaded as the
    // operator's queue.
    void seedRows(const QList<const char *> &rows, const char *summaryExtra = "{}")
    {
        // The pointers are borrowed and parsed at once, so the buffers behind them only have to
        // outlive this call.
        for (const char *json : rows)
            m_backend.table(QStringLiteral("agrovet_input_financing")).insert(obj(json));
        QJsonObject summary = obj(R"({"request_status":"pending_approval","item_summary":"Urea 50kg","request_total":1000,
                                      "masked_phone":"+2547****0111"})");
        // The entry names the row by request_id, while the row itself uses id. Both hold the same
        // value.
        summary.insert(QStringLiteral("request_id"), QString::fromUtf8(kDecisionFinancingId));
        const QJsonObject extra = obj(summaryExtra);
        // Inserting an existing key replaces its value, so the extras win over the defaults above.
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            summary.insert(it.key(), it.value());
        answer(QStringLiteral("list_agrovet_credit_requests"), QJsonArray{summary});
        // The queue answer has to be registered before this load, which is what turns it into the
        // state's records.
        runTask(state().loadOperatorStore());
        // A failed ASSERT leaves only this helper. The calling test would carry on, so a failure
        // here explains later ones about a missing entry.
        ASSERT_EQ(state().operatorCreditRequestRecords().size(), 1);
        // The requests made by loading are dropped, so later counts cover the decision alone.
        m_backend.clearRequests();
    }
    // Returns a copy taken at the time of the call. An unknown id gives an empty object, whose
    // fields read as empty strings.
    QJsonObject rowWith(const char *id)
    {
        for (const QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows())
            if (row.value(QStringLiteral("id")).toString() == QLatin1String(id))
                return row;
        return {};
    }
    // Reads the state anew on each call, so it shows the effect of the latest decision. The queue
    // must hold an entry, because first() needs one.
    QVariantMap entry() { return state().operatorCreditRequestRecords().first().fields(); }
    // The result is empty on success and otherwise the message for the operator. The default
    // reason has a space on both sides, so a stored "Out of stock" shows that it was trimmed.
    std::optional<QString> reject(const char *reason = " Out of stock ")
    {
        return runTask(state().rejectCreditRequest(QString::fromUtf8(kDecisionFinancingId), QString::fromUtf8(reason)));
    }
    // Takes the bare table name and returns the bodies of its updates only. Reads of the same
    // table, such as the scope check, are left out.
    QList<QJsonObject> patchesOf(const QString &table) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : m_backend.requestsTo(QStringLiteral("/rest/v1/") + table))
            if (r.method == "PATCH")
                out.append(QJsonDocument::fromJson(r.body).object());
        return out;
    }
    // Clearing the backend's requests does not empty this list, so its size is a total for the
    // whole test.
    QList<QJsonObject> m_sms;
};

const QString kDecisionId = QString::fromUtf8(kDecisionFinancingId);

// Builds a pending row and lets the extra fields replace or extend it: "{}" gives a request the
// store decides itself, while an organization_id turns it into policy credit. Callers keep the
// result in a variable while they use its constData().
QByteArray decisionRow(const char *extra)
{
    QJsonObject row = AgrovetTest::obj(R"({"approval_status":"pending_approval","status":"Pending","quantity":2,
                                          "total_cost":1000,"item_name":"Urea 50kg","farmer_phone":"+254711000111"})");
    row.insert(QStringLiteral("id"), kDecisionId);
    const QJsonObject more = AgrovetTest::obj(extra);
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

TEST_F(CreditDecisionsTest, FinanceApprovalTextsTheBackendsCodeOnceAndNeverLogsIt)
{
    // The row carries both its id and an order number, so the phone lookup below can show which of
    // the two it was given.
    const QByteArray row = decisionRow(R"({"organization_id":"org-1","order_id":"ORD-2041"})");
    seedRows({row.constData()});
    answer(QStringLiteral("approve_policy_scoped_credit"), QStringLiteral("604218"));
    // The capture begins before the approval, so a code written to the log at any step of it would
    // be found by the last check.
    LogCapture log;
    const QString code = runTask(state().approvePolicyScopedCredit(kDecisionId));
    EXPECT_EQ(code, QStringLiteral("604218"));
    // Comparing with a list of one body checks the parameters and also that the procedure ran
    // exactly once.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_policy_scoped_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kDecisionId}}}));
    // The SMS is keyed by the order number and says that cooperative finance approved it.
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("get_farmer_phone_for_otp")),
              (QList<QJsonObject>{{{"p_financing_ref", "ORD-2041"}}}));
    ASSERT_EQ(m_sms.size(), 1);
    // The 2 units and the KES 1000 come from the seeded row, the store name from the set-up, and
    // the code from the procedure's answer.
    const QString message = QStringLiteral("Kavendu Credit Approved! Your request for Urea 50kg (2 unit(s)) at Tumaini Agrovet "
                                           "is APPROVED by Cooperative Finance. Present 6-digit Pickup OTP: 604218 to store "
                                           "operator. Total: KES 1000.");
    EXPECT_EQ(m_sms.first(), AppState::pickupSmsBody(QStringLiteral("+254711000111"), message, code));
    EXPECT_FALSE(log.text().contains(code));
}

TEST_F(CreditDecisionsTest, FinanceApprovalOfflineSendsNoSmsAndTheBackendsRefusalReachesTheReviewer)
{
    const QByteArray row = decisionRow(R"({"organization_id":"org-1"})");
    seedRows({row.constData()});

    // The approval makes no online check of its own; the SMS waits for a reachable backend.
    answer(QStringLiteral("approve_policy_scoped_credit"), QStringLiteral("700111"));
    // Only the state's own flag changes. The fake backend still answers, so the approval can
    // return its code while the flag holds back the text.
    state().isOnline = false;
    EXPECT_EQ(runTask(state().approvePolicyScopedCredit(kDecisionId)), QStringLiteral("700111"));
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("approve_policy_scoped_credit")).size(), 1);
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("get_farmer_phone_for_otp")).isEmpty());
    EXPECT_TRUE(m_sms.isEmpty());
    state().isOnline = true;

    // An empty reply is an approval without a code: nobody is texted.
    m_backend.clearRequests();
    answer(QStringLiteral("approve_policy_scoped_credit"), QJsonValue());
    // Qt treats a null and an empty string as equal, so this accepts either form of "no code".
    EXPECT_EQ(runTask(state().approvePolicyScopedCredit(kDecisionId)), QString());
    // The financing row is read for the sake of the text, so without a code that read is skipped
    // as well.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/agrovet_input_financing")).isEmpty());
    EXPECT_TRUE(m_sms.isEmpty());

    // The row is no longer pending: the backend's refusal reaches the reviewer, nobody is texted.
    m_backend.onRpc(QStringLiteral("approve_policy_scoped_credit"), [](const QJsonObject &) {
        return AgrovetTest::refusal(QStringLiteral("Financing is not pending approval"));
    });
    try {
        runTask(state().approvePolicyScopedCredit(kDecisionId));
        // Reached only if the call returns normally. It records a failure without throwing, so the
        // handler below does not run for it.
        ADD_FAILURE() << "a refused approval must fail";
    } catch (...) {
        // The exception is fetched with std::current_exception(), which has something to return
        // only while the handler is running.
        EXPECT_TRUE(FinanceErrors::errorText(std::current_exception()).contains(QStringLiteral("Financing is not pending approval")));
    }
    EXPECT_TRUE(m_sms.isEmpty());
}

TEST_F(CreditDecisionsTest, OperatorRejectionOfADirectRequestWritesItsRowsOnce)
{
    // summaryExtra goes into the queue entry and into both rows, so all three carry the same order
    // reference.
    struct Case {
        const char *name;
        const char *summaryExtra;
        int rejectedRows;  // of the two rows of the order
    };
    const Case cases[] = {
        {"an order number rejects every row of the order", R"({"order_id":"ORD-88"})", 2},
        {"any other order reference rejects the request's own row", R"({"order_id":"checkout_1_store_op"})", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so rows left from the first would be counted in the second.
        m_backend.table(QStringLiteral("agrovet_input_financing")).clear();
        const QByteArray own = decisionRow(c.summaryExtra);
        QJsonObject sibling = obj(own.constData());
        // The sibling differs from the request's row in its id alone. Whether it is rejected too
        // depends only on the form of the shared order reference.
        sibling.insert(QStringLiteral("id"), QStringLiteral("row-2"));
        const QByteArray siblingJson = QJsonDocument(sibling).toJson(QJsonDocument::Compact);
        seedRows({own.constData(), siblingJson.constData()}, c.summaryExtra);

        // Two spaces count as no reason. The request stays pending, which is why the next call can
        // still reject it.
        EXPECT_EQ(reject("  "), QStringLiteral("A rejection reason is required."));
        EXPECT_EQ(reject(), std::nullopt);
        EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("rejected"));
        EXPECT_EQ(entry().value("status").toString(), QStringLiteral("Rejected"));
        EXPECT_EQ(entry().value("rejection_reason").toString(), QStringLiteral("Out of stock"));
        int rejected = 0;
        for (const QJsonObject &row : m_backend.table(QStringLiteral("agrovet_input_financing")).rows())
            rejected += row.value(QStringLiteral("approval_status")).toString() == QLatin1String("rejected") ? 1 : 0;
        // With ORD-88 both rows turn rejected and the count is 2. With checkout_1_store_op the
        // sibling has the same reference, yet it stays pending and the count is 1.
        EXPECT_EQ(rejected, c.rejectedRows);
        EXPECT_EQ(rowWith(kDecisionFinancingId).value(QStringLiteral("rejection_reason")).toString(), QStringLiteral("Out of stock"));
        // The direct update was enough, so the procedure that stands in for it must not run.
        EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_agrovet_credit")).isEmpty());
        m_backend.clearRequests();
    }
}

TEST_F(CreditDecisionsTest, OperatorRejectionFallsBackOnlyAfterARefusal)
{
    const QByteArray row = decisionRow("{}");
    seedRows({row.constData()});
    const QString table = QStringLiteral("/rest/v1/agrovet_input_financing");

    // The update's reply is lost: the procedure stands in; when it fails too the rejection failed.
    m_backend.onRpc(QStringLiteral("reject_agrovet_credit"), [](const QJsonObject &) {
        return AgrovetTest::refusal(QStringLiteral("Financing is not pending"));
    });
    // The scope of the row is read from the same path before the update. Arming the fault only
    // when the PATCH arrives keeps that read intact.
    m_backend.setRequestObserver([this, table](const FakeRequest &request) {
        if (request.method == "PATCH" && request.path == table)
            m_backend.loseNextReply(table);
    });
    LogCapture log;
    EXPECT_EQ(reject(), QStringLiteral("Rejection failed. Please retry."));
    // Left in place, the observer would go on dropping the reply of every later update in this
    // test.
    m_backend.setRequestObserver(nullptr);
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_agrovet_credit")).size(), 1);
    EXPECT_TRUE(log.text().contains(QStringLiteral("Failed to reject credit request on Supabase: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("RPC fallback for rejection failed: ")));
    // With neither way confirmed, the queue entry keeps its pending status and the operator can
    // try again.
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));

    m_backend.onRpc(QStringLiteral("reject_agrovet_credit"), [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
    // Refused: the procedure stands in with the trimmed reason.
    m_backend.clearRequests();
    m_backend.setRequestObserver([this, table](const FakeRequest &request) {
        if (request.method == "PATCH" && request.path == table)
            m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), table);
    });
    EXPECT_EQ(reject(), std::nullopt);
    m_backend.setRequestObserver(nullptr);
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_agrovet_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kDecisionId}, {"p_reason", "Out of stock"}}}));
    EXPECT_EQ(entry().value("status").toString(), QStringLiteral("Rejected"));
}

TEST_F(CreditDecisionsTest, RejectionRefusals)
{
    // Only the row has the organization_id, while the queue entry has none. The refusal therefore
    // depends on reading the row's scope.
    const QByteArray row = decisionRow(R"({"organization_id":"org-1"})");
    seedRows({row.constData()});
    // The backend knows the request as one that cooperative finance decides.
    EXPECT_EQ(reject(), QStringLiteral("Policy-scoped credit must be rejected by cooperative finance, not the agrovert operator."));
    EXPECT_TRUE(patchesOf(QStringLiteral("agrovet_input_financing")).isEmpty());
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")).isEmpty());

    state().isOnline = false;
    m_backend.clearRequests();
    EXPECT_EQ(reject(), QStringLiteral("Connect to the internet to reject a credit request."));
    EXPECT_TRUE(m_backend.requests().isEmpty());
    // The state is still offline here, yet the answer is about the missing request: the lookup
    // comes before the connection check.
    EXPECT_EQ(runTask(state().rejectCreditRequest(QStringLiteral("nope"), QStringLiteral("reason"))),
              QStringLiteral("Credit request was not found."));
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("pending_approval"));
}

TEST_F(CreditDecisionsTest, AnUnreadableScopeRejectsTheRequestAsTheStoresOwn)
{
    const QByteArray row = decisionRow(R"({"organization_id":"org-1"})");
    seedRows({row.constData()});
    // The scope read is refused: the rejection goes the direct way, on the request's row.
    m_backend.failNext(AgrovetTest::refusal(QStringLiteral("denied")), QStringLiteral("/rest/v1/agrovet_input_financing"));
    EXPECT_EQ(reject(), std::nullopt);
    const QList<QJsonObject> patches = patchesOf(QStringLiteral("agrovet_input_financing"));
    // The same row is refused in RejectionRefusals, where its scope can be read. Here one direct
    // update is expected instead.
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().value("approval_status").toString(), QStringLiteral("rejected"));
    EXPECT_EQ(patches.first().value("rejection_reason").toString(), QStringLiteral("Out of stock"));
    EXPECT_TRUE(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")).isEmpty());
    EXPECT_EQ(entry().value("status").toString(), QStringLiteral("Rejected"));
}

TEST_F(CreditDecisionsTest, StoreApprovedPolicyRejectionAndFinanceDecisionsGoThroughTheProcedures)
{
    // The authority field makes the difference to RejectionRefusals: with agrovet_operator the
    // store may reject policy credit itself, but through the procedure.
    const QByteArray row = decisionRow(R"({"organization_id":"org-1","approval_authority":"agrovet_operator"})");
    seedRows({row.constData()});
    // A null reply with status 200 counts as success for both procedures.
    answer(QStringLiteral("reject_policy_scoped_credit"), QJsonValue());
    answer(QStringLiteral("return_policy_scoped_credit"), QJsonValue());

    EXPECT_EQ(reject(), std::nullopt);
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kDecisionId}, {"p_reason", "Out of stock"}}}));
    EXPECT_TRUE(patchesOf(QStringLiteral("agrovet_input_financing")).isEmpty()) << "the procedure alone changes the rows";
    EXPECT_EQ(entry().value("approval_status").toString(), QStringLiteral("rejected"));

    m_backend.clearRequests();
    runTask(state().rejectPolicyScopedCredit(kDecisionId, QStringLiteral("Over the season cap")));
    EXPECT_EQ(AgrovetTest::rpcBodies(m_backend, QStringLiteral("reject_policy_scoped_credit")),
              (QList<QJsonObject>{{{"p_financing_id", kDecisionId}, {"p_reason", "Over the season cap"}}}));

    // The key is built from the id and the number passed in, so repeating a return with the same
    // two values repeats the key.
    const QString key = AppState::policyReturnIdempotencyKey(kDecisionId, 1765843200123);
    EXPECT_EQ(key, QStringLiteral("return:") + kDecisionId + QStringLiteral(":1765843200123"));
    // Money::parse returns an optional, and the dereference relies on "250.5" being a valid
    // amount.
    runTask(state().returnPolicyScopedCredit(kDecisionId, key, QStringLiteral("Unused seed"), *Money::parse(u"250.5")));
    const QList<QJsonObject> returns = AgrovetTest::rpcBodies(m_backend, QStringLiteral("return_policy_scoped_credit"));
    ASSERT_EQ(returns.size(), 1);
    EXPECT_EQ(returns.first().value("p_financing_id").toString(), kDecisionId);
    EXPECT_EQ(returns.first().value("p_idempotency_key").toString(), key);
    EXPECT_EQ(returns.first().value("p_reason").toString(), QStringLiteral("Unused seed"));
    // The amount travels as a JSON number, so it is compared as a double with a small tolerance.
    EXPECT_DOUBLE_EQ(returns.first().value("p_amount").toDouble(), 250.5);
}

} // namespace
