// Recording a farmer's repayment of input credit against a request.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/credit/app_state_credit.h"
#include "services/credit/credit_operations_support.h"
#include "services/finance/finance_values.h"
#include "utils/awaited.h"

namespace {

// Goes out under the same category as the other credit operations, as a warning; noquote keeps Qt
// from wrapping the text in quotes and escaping it.
void repaymentLog(const QString &line)
{
    qCWarning(lcCreditOps).noquote() << line;
}

// Takes the row by value so the coroutine frame owns it across the suspension. Being a task of its
// own lets recordRepayment collect its failure as a value.
QCoro::Task<> repaymentInsertRow(QJsonObject row)
{
    PostgrestQuery query = CooperativePolicyService::client().from(QStringLiteral("agrovet_credit_repayments"));
    query.insert(row);
    co_await query.execute();
}

} // namespace

// Skips the first seven digits of the millisecond count: 1700000123456 gives "MPESA-123456".
QString AppStateCredit::defaultRepaymentReference(qint64 msecsSinceEpoch)
{
    return QStringLiteral("MPESA-") + QString::number(msecsSinceEpoch).mid(7);
}

// An amount that is missing or unreadable counts as zero. An overpaid request has nothing left
// rather than a negative balance: 1000 due with 1200 repaid gives 0.
Money AppStateCredit::remainingCreditBalance(const QVariantMap &entry)
{
    const Money total = CreditOps::amountOr(entry.value(QStringLiteral("total_cost")), Money());
    const Money repaid = CreditOps::amountOr(entry.value(QStringLiteral("amount_repaid")), Money());
    const Money remaining = total - repaid;
    return remaining.isNegative() ? Money() : remaining;
}

// Yields nullopt once the payment is recorded, otherwise the message to show the user. The
// arguments are taken by value because the coroutine still reads them after its first suspension.
QCoro::Task<std::optional<QString>> AppStateCredit::recordRepayment(QString farmerPhone, QString requestId,
                                                                    QString paymentMethod,
                                                                    QString transactionReference, Money amount)
{
    AppState &state = creditCore();
    if (!amount.isPositive())
        co_return QStringLiteral("Repayment amount must be greater than zero.");
    if (!creditOnline())
        co_return QStringLiteral("Connect to the internet to record a repayment.");
    // The amount is recorded as typed, also above what remains: it is what the farmer paid.
    const QString id = requestId.trimmed();
    // Must come before the guard below, which puts this same id into the in-flight set.
    if (isCreditOperationRunning(id))
        co_return QStringLiteral("A repayment for this credit request is already being recorded.");
    // Lives in the coroutine frame, so the id stays held across the awaits and is released on
    // every exit, whether by co_return or by an exception.
    const CreditOps::InFlight running(m_creditOperationsInFlight, id);

    const QJsonObject params{
        {QStringLiteral("p_financing_id"), id},
        {QStringLiteral("p_farmer_phone"), farmerPhone},
        {QStringLiteral("p_amount"), amount.toJson()},
        {QStringLiteral("p_payment_method"), paymentMethod},
        {QStringLiteral("p_transaction_ref"), transactionReference},
    };
    const QString procedure = QStringLiteral("record_credit_repayment");
    // C++ forbids co_await inside a catch handler, so the exception is kept here and dealt with
    // after the block.
    std::exception_ptr failure;
    try {
        co_await CooperativePolicyService::client().rpc(procedure, params);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && CreditOps::isTransportFailure(failure)) {
        // The payment may have been recorded before the reply was lost: inserting it again
        // would count it twice.
        repaymentLog(QStringLiteral("RPC record_credit_repayment got no reply: ") + CreditOps::userText(failure));
        // Reloads the requests so that the repaid amount the message tells the user to check is
        // current.
        co_await state.fetchOperatorCreditRequests();
        state.notifyListeners();
        co_return QStringLiteral("The connection dropped before the payment was confirmed. Check the request's repaid "
                                 "amount before recording it again.");
    }
    // Only failures other than a lost connection get here, so a direct insert does not risk
    // repeating a write whose answer went missing.
    if (failure) {
        repaymentLog(QStringLiteral("RPC record_credit_repayment failed, executing direct insert fallback: ")
                     + CreditOps::userText(failure));
        const QJsonObject row{
            {QStringLiteral("financing_id"), id},
            {QStringLiteral("farmer_phone"), farmerPhone},
            {QStringLiteral("amount_paid"), amount.toJson()},
            {QStringLiteral("payment_method"), paymentMethod},
            {QStringLiteral("transaction_ref"), transactionReference},
            {QStringLiteral("recorded_by"), state.sessionPhone},
        };
        // The failure arrives as a value, null when the insert went through.
        const std::exception_ptr insertFailure = co_await Awaited::failureOf(repaymentInsertRow(row));
        if (insertFailure) {
            repaymentLog(QStringLiteral("Failed to record repayment fallback on Supabase: ")
                         + CreditOps::userText(insertFailure));
            // A lost reply leaves the insert as uncertain as it leaves the procedure, so the user
            // is told to check first instead of simply retrying.
            if (CreditOps::isTransportFailure(insertFailure))
                co_return QStringLiteral("The connection dropped before the payment was confirmed. Check the "
                                         "request's repaid amount before recording it again.");
            co_return QStringLiteral("Payment was not recorded. Check the amount and reference, then retry.");
        }
    }
    // Reached after the procedure or the fallback insert succeeded. Fetching comes before
    // notifying so that listeners read the new amounts.
    co_await state.fetchOperatorCreditRequests();
    state.notifyListeners();
    co_return std::nullopt;
}
