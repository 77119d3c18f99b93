/*
 * Gathers the finance dashboard's numbers: load starts eight backend reads side by side, and each
 * one files its rows, or its failure, in a FinanceHubLoad::Shared that they hold in common. Only
 * after all eight have ended does load either rethrow the kept failure or pass the rows to
 * fromReads. That step counts and sums them without touching the backend, and takes the policy
 * figures from PolicyHubSnapshot::fromJson.
 */
#include "services/finance/finance_hub_summary.h"

#include "l10n/money_format.h"
#include "services/app_state.h"
#include "services/finance/cooperative_policy_service.h"
#include "services/finance/finance_values.h"
#include "utils/json_numbers.h"
#include "utils/state_error.h"

#include <cmath>
#include <memory>

namespace {

namespace FV = FinanceValues;

// Text such as "3" is not parsed but throws, and a number that wholeNumber cannot turn into a
// qint64 throws with its own message, so a malformed snapshot is reported by key and not shown as
// zero.
qint64 hubCount(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!FV::present(value))
        return 0;
    if (!FV::isNumber(value))
        throw StateError(QStringLiteral("The finance hub snapshot count \"") + QLatin1String(key)
                         + QStringLiteral("\" is not a number."));
    if (const std::optional<qint64> count = JsonNumbers::wholeNumber(value))
        return *count;
    throw StateError(QStringLiteral("The finance hub snapshot count \"") + QLatin1String(key)
                     + QStringLiteral("\" is out of range."));
}

// A section that is missing or not an object becomes an empty map, so the counts read from it come
// out as 0.
QVariantMap hubObjectOrEmpty(const QVariant &value)
{
    return FV::object(value).value_or(QVariantMap());
}

} // namespace

// The state of one load, shared by its eight reads. Out of the anonymous namespace:
// coroutine frames hold it.
namespace FinanceHubLoad {

struct Shared {
    FinanceHubSummary::Reads reads;
    // Null until a read fails; load tests it after the last read has ended.
    std::exception_ptr firstFailure;
};

// Must be called inside a catch block, because std::current_exception is null elsewhere. Later
// failures are dropped.
void keepFailure(Shared &shared)
{
    if (!shared.firstFailure)
        shared.firstFailure = std::current_exception();
}

// Awaits one read and moves its rows into the list that `slot` selects. The slot numbers passed in
// load must follow the order of `targets` (3 is remittanceBatches); all seven lists have one type,
// so the compiler would not notice a mismatch. `shared` is taken by value so that the coroutine
// frame keeps the state alive. A failure is stored and not thrown on, which lets the other reads
// finish.
QCoro::Task<> collectList(QCoro::Task<QList<QVariantMap>> read, std::shared_ptr<Shared> shared, int slot)
{
    try {
        QList<QVariantMap> rows = co_await std::move(read);
        FinanceHubSummary::Reads &reads = shared->reads;
        QList<QVariantMap> *targets[] = {&reads.contracts,  &reads.pendingCredit, &reads.disputes,   &reads.remittanceBatches,
                                         &reads.shortfalls, &reads.settlements,   &reads.adjustments};
        *targets[slot] = std::move(rows);
    } catch (...) {
        keepFailure(*shared);
    }
}

// The counterpart of collectList for the one read that yields a map, so it needs no slot.
QCoro::Task<> collectSnapshot(QCoro::Task<QVariantMap> read, std::shared_ptr<Shared> shared)
{
    try {
        shared->reads.snapshot = co_await std::move(read);
    } catch (...) {
        keepFailure(*shared);
    }
}

} // namespace FinanceHubLoad

PolicyHubSnapshot PolicyHubSnapshot::fromJson(const QVariantMap &map)
{
    const QVariantMap counts = hubObjectOrEmpty(map.value(QStringLiteral("counts")));
    const QVariantMap partnerships = hubObjectOrEmpty(map.value(QStringLiteral("partnerships")));
    PolicyHubSnapshot snapshot;
    snapshot.draftCount = hubCount(counts, "draft");
    snapshot.pendingReviewCount = hubCount(counts, "pending_review");
    snapshot.activePolicyRow = FV::object(map.value(QStringLiteral("active_policy")));
    snapshot.approvedPartnershipCount = hubCount(partnerships, "approved");
    snapshot.pendingPartnershipCount = hubCount(partnerships, "pending");
    snapshot.financePendingCreditCount = hubCount(map, "pending_finance_credit_count");
    // The flag comes from has_active_policy alone and is not derived from activePolicyRow, so
    // either can be set without the other.
    const QVariant active = map.value(QStringLiteral("has_active_policy"));
    snapshot.hasActivePolicy = active.typeId() == QMetaType::Bool && active.toBool();
    return snapshot;
}

FinanceHubSummary FinanceHubSummary::fromReads(const Reads &reads)
{
    FinanceHubSummary summary;
    for (const QVariantMap &row : reads.settlements) {
        const QString status = FV::textOr(row.value(QStringLiteral("status")), QString());
        // Only these two statuses are due: rows of 1000 provisional, 250.50 payable and 900 in
        // another status give a count of 2 and an amount of 1250.50. A due row without a
        // net_amount still counts.
        if (status != QLatin1String("provisional") && status != QLatin1String("payable"))
            continue;
        ++summary.settlementsDueCount;
        summary.settlementsDueAmount += FV::strictAmountOr(row.value(QStringLiteral("net_amount")), Money(),
                                                           QStringLiteral("The net_amount of a settlement"));
    }
    for (const QVariantMap &row : reads.remittanceBatches) {
        const QVariant status = row.value(QStringLiteral("status"));
        // A batch without a status counts as a draft, just as FinanceQueueTexts::batchStatus
        // writes it.
        if (!FV::present(status) || FV::textOr(status, QString()) == QLatin1String("draft"))
            ++summary.draftRemittanceBatchCount;
    }
    summary.policySnapshot = PolicyHubSnapshot::fromJson(reads.snapshot);
    // The snapshot's count only stands in for an empty list and is never added: 3 rows with a
    // snapshot count of 4 give 3, no rows give 4. The snapshot must be parsed first.
    summary.pendingCreditCount =
        reads.pendingCredit.isEmpty() ? summary.policySnapshot.financePendingCreditCount : reads.pendingCredit.size();
    summary.contractCount = reads.contracts.size();
    summary.openDisputeCount = reads.disputes.size();
    summary.guaranteeShortfallCount = reads.shortfalls.size();
    summary.pendingAdjustmentCount = reads.adjustments.size();
    return summary;
}

QCoro::Task<FinanceHubSummary> FinanceHubSummary::load(AppState &state)
{
    auto shared = std::make_shared<FinanceHubLoad::Shared>();
    // Each loader runs up to its first wait as it is made, so all eight are in flight
    // before the first result is awaited.
    QCoro::Task<> contracts = FinanceHubLoad::collectList(state.loadFacilityContracts(), shared, 0);
    QCoro::Task<> pendingCredit = FinanceHubLoad::collectList(state.loadPendingPolicyCreditRequests(), shared, 1);
    QCoro::Task<> disputes = FinanceHubLoad::collectList(state.loadOpenCreditDeductionDisputes(), shared, 2);
    QCoro::Task<> batches = FinanceHubLoad::collectList(state.loadRemittanceBatches(), shared, 3);
    QCoro::Task<> shortfalls = FinanceHubLoad::collectList(state.loadPendingGuaranteeShortfalls(), shared, 4);
    QCoro::Task<> settlements = FinanceHubLoad::collectList(state.loadFacilitySettlements(), shared, 5);
    QCoro::Task<> adjustments = FinanceHubLoad::collectList(state.loadPendingSettlementAdjustments(), shared, 6);
    // A local of this coroutine, declared before the snapshot task, so it outlives the read made
    // through it.
    CooperativePolicyService service;
    QCoro::Task<> snapshot = FinanceHubLoad::collectSnapshot(service.getFinancePolicyHubSnapshot(), shared);
    co_await std::move(contracts);
    co_await std::move(pendingCredit);
    co_await std::move(disputes);
    co_await std::move(batches);
    co_await std::move(shortfalls);
    co_await std::move(settlements);
    co_await std::move(adjustments);
    co_await std::move(snapshot);
    // Checked before fromReads, because a failed read leaves its list empty, which would otherwise
    // pass for an empty queue.
    if (shared->firstFailure)
        std::rethrow_exception(shared->firstFailure);
    FinanceHubSummary summary = fromReads(shared->reads);
    co_return summary;
}

QString FinanceHubSummary::settlementsDueLabel(const QString &currencyCode) const
{
    return formatFacilityMoneyCompact(settlementsDueAmount, currencyCode);
}
