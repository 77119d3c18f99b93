#include "services/finance/settlement_payment.h"

#include "services/app_state.h"
#include "services/finance/settlement_rules.h"

#include <exception>


SettlementPayment::SettlementPayment(QString settlementId)
    : m_state(std::make_shared<State>())
{
    m_state->settlementId = std::move(settlementId);
}

QCoro::Task<SettlementPayment::Result> SettlementPayment::submit(AppState *state, QString method, QString reference)
{
    return run(state, m_state, std::move(method), std::move(reference));
}

QCoro::Task<bool> SettlementPayment::readBackPaid(AppState *state, std::shared_ptr<State> shared)
{
    const std::optional<QVariantMap> settlement = co_await state->loadFacilitySettlement(shared->settlementId);
    shared->outcomeUnknown = false;
    if (!settlement)
        co_return false;
    shared->paid = SettlementRules::status(*settlement) == QLatin1String("paid");
    co_return shared->paid;
}

QCoro::Task<SettlementPayment::Result> SettlementPayment::run(AppState *state, std::shared_ptr<State> shared,
                                                              QString method, QString reference)
{
    if (shared->paid)
        co_return Result::alreadyPaid;
    if (shared->outcomeUnknown) {
        const bool paid = co_await readBackPaid(state, shared);
        if (paid)
            co_return Result::alreadyPaid;
    }
    std::exception_ptr failure;
    try {
        co_await state->recordBatchSettlementPayment(method, reference, shared->settlementId);
        shared->paid = true;
        co_return Result::recorded;
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever the failure, the payment may have been recorded: a lost reply is one, and the
    // network layer may have sent the request once more on its own after the connection
    // closed, so that a refusal ("not payable") answers a payment that went through.
    shared->outcomeUnknown = true;
    bool paid = false;
    try {
        paid = co_await readBackPaid(state, shared);
    } catch (...) {
        // Still unknown: the next press reads it back again.
        shared->outcomeUnknown = true;
    }
    if (paid)
        co_return Result::alreadyPaid;
    std::rethrow_exception(failure);
}
