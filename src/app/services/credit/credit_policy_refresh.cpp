// The session's cooperative policy credit: the summaries and partner stores from the
// backend, and the reconciliation that keeps policy orders out of the legacy credit log.
#include "services/app_state.h"

#include "services/credit/app_state_credit.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcCreditPolicy, "kavendu.credit.policy")

QCoro::Task<> AppStateCredit::refreshFarmerPolicyCredit(bool notify)
{
    AppState &state = creditCore();
    // Being offline, unenrolled or without a session phone empties the snapshot below, whereas a
    // failed read while online leaves the previous one in place.
    if (creditOnline() && state.hasFarmerEnrollment() && !state.sessionPhone.isEmpty()) {
        std::exception_ptr failure;
        try {
            QList<QVariantMap> summaries = co_await CooperativePolicyService::farmerPolicyCreditSummaries();
            QList<QVariantMap> partners = co_await CooperativePolicyService::listFarmerPartnerAgrovets();
            // Both reads have succeeded by this point. Filling the members only now keeps a
            // failure of the second read from pairing new summaries with old partner stores.
            policyCreditSummaries = std::move(summaries);
            farmerPartnerAgrovets = std::move(partners);
            policyCreditMode = !policyCreditSummaries.isEmpty();
        } catch (...) {
            failure = std::current_exception();
        }
        // Reconciliation follows only a successful refresh. It is told not to notify, so listeners
        // are called at most once, at the end of this method.
        if (failure)
            qCWarning(lcCreditPolicy).noquote()
                << "Failed to refresh farmer policy credit snapshot: " + FinanceErrors::errorText(failure);
        else
            co_await reconcileInputCreditLogsWithPolicyOrders(false);
    } else {
        policyCreditMode = false;
        policyCreditSummaries.clear();
        farmerPartnerAgrovets.clear();
    }
    if (notify)
        state.notifyListeners();
}

QCoro::Task<> AppStateCredit::reconcileInputCreditLogsWithPolicyOrders(bool notify)
{
    AppState &state = creditCore();
    // Runs on its own as well as from the refresh; offline or without an enrollment the log is
    // left as it is.
    if (creditOnline() && state.hasFarmerEnrollment()) {
        std::exception_ptr failure;
        try {
            const QList<QVariantMap> records = co_await CooperativePolicyService::farmerPolicyFinancingRecords();
            // The keys must be renewed before the loop, which uses them to tell legacy entries
            // from policy orders.
            policyLedgerKeys = CooperativePolicyService::policyFinancingLedgerKeys(records);
            QVariantList kept;
            for (const QVariant &entry : state.inputCreditLogs) {
                if (CooperativePolicyService::isLegacyInputCreditLog(entry.toMap(), policyLedgerKeys))
                    kept.append(entry);
            }
            // The loop can only drop entries, so an equal size means nothing changed and the
            // profile save is spared. With 5 entries of which 2 are policy orders, 3 are kept and
            // saved. No suspension lies between the loop and the assignment, so entries added
            // meanwhile cannot be lost.
            if (kept.size() != state.inputCreditLogs.size()) {
                state.inputCreditLogs = kept;
                co_await state.saveFarmerProfile();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            qCWarning(lcCreditPolicy).noquote()
                << "Failed to reconcile policy vs legacy credit logs: " + FinanceErrors::errorText(failure);
    }
    if (notify)
        state.notifyListeners();
}

// This loader and the two after it store nothing in the state and let a failure reach the caller,
// unlike the refresh above, which logs it.
QCoro::Task<QList<QVariantMap>> AppStateCredit::loadScopedCreditBalances()
{
    co_return co_await CooperativePolicyService::scopedCreditBalances(creditCore().sessionPhone);
}

QCoro::Task<QList<QVariantMap>> AppStateCredit::loadFarmerPolicyFinancingRecords()
{
    co_return co_await CooperativePolicyService::farmerPolicyFinancingRecords();
}

QCoro::Task<QList<QVariantMap>> AppStateCredit::loadFarmerDeductionLines()
{
    co_return co_await CooperativePolicyService::farmerDeductionLines();
}

// Zero stands for a missing summary as well as for a missing or unreadable limit, so callers
// cannot tell these apart.
Money AppStateCredit::cooperativeAssignedCreditLimit() const
{
    const std::optional<QVariantMap> primary = primaryPolicyCreditSummary();
    return primary ? FinanceValues::amountOr(primary->value(QStringLiteral("aggregator_assigned_limit")), Money()) : Money();
}

// Reads the policy's own ceiling from the same primary summary, with the same zero for anything
// missing.
Money AppStateCredit::cooperativePolicyCreditCeiling() const
{
    const std::optional<QVariantMap> primary = primaryPolicyCreditSummary();
    return primary ? FinanceValues::amountOr(primary->value(QStringLiteral("policy_max_credit_per_farmer")), Money()) : Money();
}

Money AppStateCredit::cooperativePolicyCreditUtilized() const
{
    const std::optional<QVariantMap> primary = primaryPolicyCreditSummary();
    if (!primary)
        return Money();
    // The exposure wins whenever it is readable, even at zero: exposure 0 with a utilized amount
    // of 500 gives 0. The second column serves only when the first gives no amount.
    std::optional<Money> used = FinanceValues::amount(primary->value(QStringLiteral("outstanding_credit_exposure")));
    if (!used)
        used = FinanceValues::amount(primary->value(QStringLiteral("utilized_credit_amount")));
    return used.value_or(Money());
}

bool AppStateCredit::hasActiveCooperativeCreditException() const
{
    const std::optional<QVariantMap> primary = primaryPolicyCreditSummary();
    if (!primary)
        return false;
    const QVariant value = primary->value(QStringLiteral("has_active_credit_exception"));
    // Only a real boolean counts. QVariant would also convert the number 1 or the text "true", and
    // the type check keeps those from granting an exception.
    return value.typeId() == QMetaType::Bool && value.toBool();
}
