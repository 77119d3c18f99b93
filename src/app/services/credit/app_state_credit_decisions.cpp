// Decisions on an input-credit request besides the operator's PIN approval: the rejection
// with a reason, the cooperative finance approval with the backend's pickup code, and the
// return of unused items of a disbursed policy request.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>

namespace {

namespace FV = FinanceValues;

const QString kDecisionFinancingTable = QStringLiteral("agrovet_input_financing");

void decisionLog(const QString &line)
{
    qCWarning(lcCreditOps).noquote() << line;
}

// An update filtered on "order_id" reaches each row of the order in one call, while "id" reaches
// the single row of the request.
QString decisionWriteColumn(bool byOrder)
{
    return byOrder ? QStringLiteral("order_id") : QStringLiteral("id");
}

// Puts on the queue entry the same three values the store's own path writes to the table, so queue
// and backend agree without a reload. Call it only after the backend has accepted the rejection.
// The two status fields differ in case, "rejected" and "Rejected", and have to be set together.
void decisionMarkRejected(InputCreditRequest &entry, const QString &reason)
{
    entry.insert(QStringLiteral("approval_status"), QStringLiteral("rejected"));
    entry.insert(QStringLiteral("status"), QStringLiteral("Rejected"));
    entry.insert(QStringLiteral("rejection_reason"), reason);
}

} // namespace

bool AppStateCredit::isPolicyScopedCreditRequest(const QVariantMap &request)
{
    // Any one of three signs is enough, tried in this order: an organization on the request
    // itself, an organization on one of its cart lines, then the explicit flag. Blank text in the
    // request's own field counts as no organization.
    if (!FV::trimmedOrEmpty(request.value(QStringLiteral("organization_id"))).isEmpty())
        return true;
    for (const QVariant &line : CreditOps::cartLinesOf(request)) {
        if (line.typeId() == QMetaType::QVariantMap && FV::present(line.toMap().value(QStringLiteral("organization_id"))))
            return true;
    }
    // The flag counts only as a real boolean: a text "true" or a number 1 gives false.
    const QVariant flag = request.value(QStringLiteral("is_policy_scoped"));
    return flag.typeId() == QMetaType::Bool && flag.toBool();
}

QString AppStateCredit::policyReturnIdempotencyKey(const QString &requestId, qint64 msecsSinceEpoch)
{
    // Request "abc" at 1700000000000 gives "return:abc:1700000000000". The time keeps two returns
    // on one request apart, so a retry of the same return has to pass the key it was first given;
    // building a new one makes it a different return.
    return QStringLiteral("return:") + requestId + QLatin1Char(':') + QString::number(msecsSinceEpoch);
}

// Gives no value on success and otherwise the text to show the operator. The local checks come
// first, so a refused call has touched neither the backend nor the queue entry. After them the
// scope read from the backend picks one of two ways: the policy service for credit tied to an
// organization, or a direct table update for the store's own.
QCoro::Task<std::optional<QString>> AppStateCredit::rejectCreditRequest(QString requestId, QString reason)
{
    AppState &state = creditCore();
    if (!state.isAgrovetVerified())
        co_return QStringLiteral("Credit rejection requires a cooperative-admin-approved Agrovet registration.");
    std::optional<InputCreditRequest> found = CreditOps::findQueueEntry(state, requestId);
    if (!found)
        co_return QStringLiteral("Credit request was not found.");
    const QString trimmedReason = reason.trimmed();
    if (trimmedReason.isEmpty())
        co_return QStringLiteral("A rejection reason is required.");
    if (!creditOnline())
        co_return QStringLiteral("Connect to the internet to reject a credit request.");
    const QString id = requestId;
    InputCreditRequest entry = *found;
    const QVariantMap fields = entry.fields();

    // A failed read or no row: the request is rejected as the store's own.
    const std::optional<QVariantMap> flags = co_await fetchFinancingScopeFlags(id);

    // The organization is taken from the row just read and not from the queue entry, which may be
    // older.
    if (flags && !FV::trimmedOrEmpty(flags->value(QStringLiteral("organization_id"))).isEmpty()) {
        // The backend row names the authority first, then the queue entry, and a request that
        // names none falls to cooperative finance. Only an explicit "agrovet_operator" therefore
        // lets the operator go on; a missing value refuses.
        QString authority = FV::trimmedOrEmpty(flags->value(QStringLiteral("approval_authority")));
        if (authority.isEmpty())
            authority = FV::trimmedOrEmpty(fields.value(QStringLiteral("approval_authority")));
        if (authority.isEmpty())
            authority = QStringLiteral("cooperative_finance");
        if (authority != QStringLiteral("agrovet_operator"))
            co_return QStringLiteral("Policy-scoped credit must be rejected by cooperative finance, not the agrovert operator.");
        // Checked a second time because the connection may have gone while the flags were being
        // awaited.
        if (!creditOnline())
            co_return QStringLiteral("Connect to the internet to reject a credit request.");
        const QString financingId = CooperativePolicyService::financingIdFromOperatorCreditRequest(fields).value_or(id);
        try {
            co_await CooperativePolicyService::rejectCredit(financingId, trimmedReason);
        } catch (...) {
            co_return CreditOps::userText(std::current_exception());
        }
        decisionMarkRejected(entry, trimmedReason);
        state.publishOperatorCreditRequests();
        state.notifyListeners();
        co_return std::nullopt;
    }

    // Direct store credit: every row of an "ORD-" order or of a checkout that spans several
    // rows, else the request's own row.
    const bool byOrder = CreditOps::decidesByOrder(fields);
    // The column and the value below are chosen by the same flag and must stay a pair: "order_id"
    // with the order's number, or "id" with the request's own id.
    const QString column = decisionWriteColumn(byOrder);
    const QString value = byOrder ? FV::trimmedOrEmpty(fields.value(QStringLiteral("order_id"))) : id;
    std::exception_ptr failure;
    try {
        const QJsonObject values{{QStringLiteral("approval_status"), QStringLiteral("rejected")},
                                 {QStringLiteral("status"), QStringLiteral("Rejected")},
                                 {QStringLiteral("rejection_reason"), trimmedReason},
                                 {QStringLiteral("updated_at"), CreditOps::localNowText()}};
        PostgrestQuery query = CooperativePolicyService::client().from(kDecisionFinancingTable);
        query.update(values).eq(column, value);
        co_await query.execute();
    } catch (...) {
        // The exception is kept and handled after the block because C++ does not allow co_await
        // inside a catch handler, and the second attempt below has to await.
        failure = std::current_exception();
    }
    if (failure) {
        decisionLog(QStringLiteral("Failed to reject credit request on Supabase: ") + CreditOps::userText(failure));
        // The procedure takes a single financing id, so it could reject only one row of an order.
        // An order therefore stops here with an error and its queue entry stays as it was.
        if (byOrder)
            co_return QStringLiteral("Rejection failed. Please retry.");
        try {
            const QString procedure = QStringLiteral("reject_agrovet_credit");
            const QJsonObject params{{QStringLiteral("p_financing_id"), id}, {QStringLiteral("p_reason"), trimmedReason}};
            co_await CooperativePolicyService::client().rpc(procedure, params);
        } catch (...) {
            decisionLog(QStringLiteral("RPC fallback for rejection failed: ") + CreditOps::userText(std::current_exception()));
            co_return QStringLiteral("Rejection failed. Please retry.");
        }
    }
    // Reached when either the table update or the procedure went through, so the entry is marked
    // in one place for both.
    decisionMarkRejected(entry, trimmedReason);
    state.publishOperatorCreditRequests();
    state.invalidateRoleAlerts();
    state.notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<> AppStateCredit::rejectPolicyScopedCredit(QString financingId, QString reason)
{
    co_await CooperativePolicyService::rejectCredit(financingId, reason);
}

// Approves first and then tries to tell the farmer. The returned text is the pickup code; an
// approval that fails throws to the caller, whereas a message that fails is only logged.
QCoro::Task<QString> AppStateCredit::approvePolicyScopedCredit(QString financingId)
{
    const QString id = financingId;
    const QString code = co_await CooperativePolicyService::approveCredit(id);
    // Without a code there is nothing to send, and without a connection the row for the message
    // can't be read. The approval stands in both cases, so the code is returned as it came.
    if (code.isEmpty() || !creditOnline())
        co_return code;
    try {
        PostgrestQuery query = CooperativePolicyService::client().from(kDecisionFinancingTable);
        query.select(QStringLiteral("item_name,quantity,total_cost,order_id")).eq(QStringLiteral("id"), id).limit(1);
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        // A missing row leaves an empty map, and the message still goes out with the fallbacks
        // below: "Farm Inputs", one unit and a zero total.
        const QVariantMap fields = row ? row->toVariantMap() : QVariantMap();
        const QString orderId = FV::trimmedOrEmpty(fields.value(QStringLiteral("order_id")));
        // An order id of the form "ORD-17" becomes the reference in the message; any other value,
        // or none, gives way to the financing id.
        const QString reference = orderId.startsWith(QStringLiteral("ORD-")) ? orderId : id;
        const QString itemName = FV::textOr(fields.value(QStringLiteral("item_name")), QStringLiteral("Farm Inputs"));
        const Money units = CreditOps::amountOr(fields.value(QStringLiteral("quantity")), Money::fromWhole(1));
        const Money total = CreditOps::amountOr(fields.value(QStringLiteral("total_cost")), Money());
        co_await dispatchFarmerPickupApprovalSms(reference, itemName, code, units, total, true);
    } catch (...) {
        decisionLog(QStringLiteral("Error sending policy-scoped approval SMS: ") + CreditOps::userText(std::current_exception()));
    }
    co_return code;
}

QCoro::Task<> AppStateCredit::returnPolicyScopedCredit(QString financingId, QString idempotencyKey, QString reason,
                                                       Money amount)
{
    co_await CooperativePolicyService::returnPolicyScopedCredit(financingId, idempotencyKey, reason, amount);
}

// No value means offline, a blank reference or nothing from the service. A failed call is thrown
// instead, so the caller can tell "no context" from "could not load".
QCoro::Task<std::optional<QVariantMap>> AppStateCredit::fetchAgrovetCreditRequestPolicyContext(QString financingReference)
{
    const QString reference = financingReference.trimmed();
    if (!creditOnline() || reference.isEmpty())
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        // The co_await has to stand inside the try block: returning the task unawaited would let
        // its exception pass the handler.
        co_return co_await CooperativePolicyService::agrovetCreditRequestPolicyContext(reference);
    } catch (...) {
        failure = std::current_exception();
    }
    decisionLog(QStringLiteral("Failed to load agrovet policy credit context: ") + CreditOps::userText(failure));
    std::rethrow_exception(failure);
}

// Unlike the policy context above, a failure here is logged and gives no value, so a caller sees
// the same answer for a failed load, an empty payload and a missing connection.
QCoro::Task<std::optional<QVariantMap>> AppStateCredit::loadFarmerCreditReviewRecordDetails(QString financingReference)
{
    const QString reference = financingReference.trimmed();
    if (!creditOnline() || reference.isEmpty())
        co_return std::nullopt;
    try {
        const std::optional<QVariantMap> payload =
            co_await CooperativePolicyService::farmerCreditReviewFarmRecords(reference, true);
        if (!payload || payload->isEmpty())
            co_return std::nullopt;
        co_return normalizeFarmRecordsPayload(*payload);
    } catch (...) {
        decisionLog(QStringLiteral("loadFarmerCreditReviewRecordDetails failed: ")
                    + CreditOps::userText(std::current_exception()));
    }
    co_return std::nullopt;
}
