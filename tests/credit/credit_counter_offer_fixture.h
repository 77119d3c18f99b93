/*
 * Prepares the state in which an operator may send a counter-offer and stands in for the backend
 * procedures around it. SetUp fills in the session and answers the policy queue with an empty
 * list; seedCounterOfferQueue then loads the queue through the real fetch call, and is left to the
 * tests because some start without it. A save ends in the recording handler, which keeps the body
 * in m_counterOffers and replies with whatever m_counterOfferReply holds at that moment.
 */
#pragma once

// A verified agrovet operator whose credit queue holds one pending two-line request, with
// the counter-offer procedure answering as the test sets it and recording what it got.

#include "agrovet/agrovet_fixture.h"

#include "services/credit/app_state_credit.h"
#include "services/finance/finance_values.h"

constexpr const char *kCounterOfferFinancingId = "5b0c6d2e-1f4a-4c3b-8d9e-0a1b2c3d4e5f";

class CounterOfferStateTest : public AgrovetStateTest
{
protected:
    void SetUp() override
    {
        AgrovetStateTest::SetUp();
        m_state->sessionPhone = QStringLiteral("+254722600100");
        m_state->currentRole = UserRole::agrovet;
        const QString role = UserRole(UserRole::agrovet).name();
        // Without this verified enrollment an operator's counter-offer is refused before it is
        // sent.
        m_state->enrollmentsByRole.insert(role, {{QStringLiteral("role"), role}, {QStringLiteral("status"), QStringLiteral("verified")}});
        m_state->operatorStoreId = QStringLiteral("store_op");
        m_state->operatorStoreName = QStringLiteral("Tumaini Agrovet");
        counterOfferAnswer(QStringLiteral("list_pending_policy_credit_requests_for_store"), AgrovetTest::arr("[]"));
        m_backend.onRpc(QStringLiteral("apply_agrovet_credit_counter_offer"), [this](const QJsonObject &body) {
            m_counterOffers.append(body);
            return m_counterOfferReply;
        });
    }
    void counterOfferAnswer(const QString &procedure, const QJsonValue &value)
    {
        // The value is copied into the handler, so a change to the caller's variable does not
        // alter the answer.
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // Urea 4 × 300 and maize seed 2 × 250, pending, 1700 in all.
    void seedCounterOfferQueue()
    {
        // 4 × 300 = 1200 and 2 × 250 = 500 add up to request_total; the lines name their stock
        // differently, stock_quantity and stock.
        QJsonObject summary = AgrovetTest::obj(R"j({"request_status":"pending_approval","item_summary":"2 items: Urea (x4), Maize seed (x2)",
            "request_total":1700,"masked_phone":"+2547****0111","order_id":"checkout_9_store_op","approval_notes":["Needs it by Friday"],
            "items":[{"id":"line-urea","product_id":"PROD-1","name":"Urea 50kg","category":"Fertilizer","quantity":4,"unit_price":300,"total_cost":1200,"stock_quantity":20},
                     {"id":"line-seed","product_id":"PROD-2","name":"Maize seed","category":"Seeds","quantity":2,"unit_price":250,"total_cost":500,"stock":3}]})j");
        summary.insert(QStringLiteral("request_id"), QString::fromUtf8(kCounterOfferFinancingId));
        counterOfferAnswer(QStringLiteral("list_agrovet_credit_requests"), QJsonArray{summary});
        runTask(state().fetchOperatorCreditRequests());
        ASSERT_EQ(state().operatorCreditRequestRecords().size(), 1);
        // Drops the requests made by seeding, so a test sees just its own.
        m_backend.clearRequests();
    }
    QVariantMap queueEntry() { return state().operatorCreditRequestRecords().first().fields(); }

    FakeReply m_counterOfferReply = FakeReply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    QList<QJsonObject> m_counterOffers;
};
