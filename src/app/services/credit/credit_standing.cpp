// The session's credit standing: harvest and land totals, the legacy limit, the primary
// policy summary, the limits, the tier and the credit score.
#include "services/app_state.h"

#include "services/credit/app_state_credit.h"
#include "services/finance/finance_values.h"

#include <algorithm>
#include <cmath>

namespace {

namespace FV = FinanceValues;

// A double that Money::fromDouble cannot turn into an amount becomes a default Money, so one bad
// measure loses its own term and the rest of the sum still stands.
Money creditFromMeasure(double value)
{
    return Money::fromDouble(value).value_or(Money());
}

Money creditClamp(Money value, Money low, Money high)
{
    return std::clamp(value, low, high);
}

qint64 creditPoints(double value)
{
    // Bounded to 0 ... 150, then cut to a whole number.
    const double bounded = std::clamp(value, 0.0, 150.0);
    return static_cast<qint64>(std::trunc(bounded));
}

} // namespace

// The downcast holds only because AppStateCredit is a base of AppState and the object is really an
// AppState; it needs the full AppState definition, not a forward declaration.
AppState &AppStateCredit::creditCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateCredit::creditCore() const
{
    return static_cast<const AppState &>(*this);
}

bool AppStateCredit::creditOnline() const
{
    return creditCore().isSupabaseActive() && creditCore().isOnline;
}

// Keeps the log's order and drops the entries that CooperativePolicyService, given
// policyLedgerKeys, does not class as legacy. The pending total is built on this list, so dropped
// entries never reduce the legacy available credit.
QVariantList AppStateCredit::legacyInputCreditLogs() const
{
    QVariantList legacy;
    for (const QVariant &entry : creditCore().inputCreditLogs) {
        if (CooperativePolicyService::isLegacyInputCreditLog(entry.toMap(), policyLedgerKeys))
            legacy.append(entry);
    }
    return legacy;
}

Money AppStateCredit::pendingCreditRequestsTotal() const
{
    Money total;
    for (const QVariant &value : legacyInputCreditLogs()) {
        const QVariantMap entry = value.toMap();
        QVariant status = entry.value(QStringLiteral("approval_status"));
        // The older field is read only when approval_status is not present. An entry with
        // approval_status "rejected" and status "approved" is therefore not counted.
        if (!FV::present(status))
            status = entry.value(QStringLiteral("status"));
        const QString state = FV::textOr(status, QString()).toLower();
        // Approved requests count as well as waiting ones; other states, including an empty one,
        // are skipped.
        if (state != QLatin1String("pending_approval") && state != QLatin1String("pending")
            && state != QLatin1String("approved"))
            continue;
        std::optional<Money> cost = FV::amount(entry.value(QStringLiteral("total_cost")));
        // The fallback covers a total_cost that is missing or gives no amount. With neither field
        // usable the entry adds nothing.
        if (!cost)
            cost = FV::amount(entry.value(QStringLiteral("cost")));
        total += cost.value_or(Money());
    }
    return total;
}

Money AppStateCredit::reviewCreditLimit(const QString &kycStatus, double hectares, double harvestKg)
{
    if (kycStatus.toLower() != QLatin1String("verified"))
        return Money();
    // For 2 hectares and 1000 kg this gives 30000 + 15000 + 15000 = 60000. With 4 hectares the sum
    // is 90000 and the clamp brings it down to 85000. A verified farmer without land or harvest
    // gets 15000, while an unverified one has already left with zero, below that floor.
    const Money limit = creditFromMeasure(hectares).multipliedBy(Money::fromWhole(15000))
                        + creditFromMeasure(harvestKg).multipliedBy(Money::fromWhole(15)) + Money::fromWhole(15000);
    return creditClamp(limit, Money::fromWhole(15000), Money::fromWhole(85000));
}

Money AppStateCredit::legacyCalculatedCreditLimit() const
{
    // The exact text "Verified" is required here (the review's limit ignores case).
    if (creditCore().kycStatus != QLatin1String("Verified"))
        return Money();
    return reviewCreditLimit(creditCore().kycStatus, creditCore().totalHectares(), creditCore().totalHarvestedKg());
}

std::optional<QVariantMap> AppStateCredit::primaryPolicyCreditSummary() const
{
    if (policyCreditSummaries.isEmpty())
        return std::nullopt;
    qsizetype best = 0;
    // Starting from the first summary rather than from zero means a non-empty list always yields a
    // summary, even if every available amount is negative. A missing amount is compared as a
    // default Money.
    Money bestAvailable = FV::amountOr(policyCreditSummaries.first().value(QStringLiteral("available_credit")), Money());
    for (qsizetype i = 1; i < policyCreditSummaries.size(); ++i) {
        const Money available = FV::amountOr(policyCreditSummaries.at(i).value(QStringLiteral("available_credit")), Money());
        // The strict comparison keeps the earliest summary when several have the same available
        // credit.
        if (available > bestAvailable) {
            best = i;
            bestAvailable = available;
        }
    }
    return policyCreditSummaries.at(best);
}

// In policy mode the limit comes from the summary with the most available credit, which need not
// be the one with the highest limit. With no summaries loaded, policy mode falls through to the
// legacy formula.
Money AppStateCredit::calculatedCreditLimit() const
{
    if (policyCreditMode) {
        if (const std::optional<QVariantMap> primary = primaryPolicyCreditSummary())
            return FV::amountOr(primary->value(QStringLiteral("effective_credit_limit")), Money());
    }
    return legacyCalculatedCreditLimit();
}

Money AppStateCredit::availableCreditLimit() const
{
    if (policyCreditMode) {
        // The summary's figure is used as it stands, raised to zero if negative; outstanding
        // credit and pending requests are subtracted only on the legacy path below.
        if (const std::optional<QVariantMap> primary = primaryPolicyCreditSummary())
            return std::max(FV::amountOr(primary->value(QStringLiteral("available_credit")), Money()), Money());
    }
    // A limit of 60000 with 20000 outstanding and 45000 pending comes to -5000, which the last
    // line turns into zero.
    const Money available = legacyCalculatedCreditLimit() - creditFromMeasure(creditCore().outstandingInputCredit)
                            - pendingCreditRequestsTotal();
    return std::max(available, Money());
}

// The thresholds are inclusive and must be tested from the highest down: 60000 is already gold and
// 30000 already silver. A zero limit still gets the bronze name.
QString AppStateCredit::creditTierForLimit(Money limit)
{
    if (limit >= Money::fromWhole(60000))
        return QStringLiteral("Gold Prime");
    if (limit >= Money::fromWhole(30000))
        return QStringLiteral("Silver Preferred");
    return QStringLiteral("Bronze Starter");
}

QString AppStateCredit::creditTier() const
{
    return creditTierForLimit(calculatedCreditLimit());
}

qint64 AppStateCredit::calculateCreditScore(const QString &kycStatus, double harvestKg, double hectares,
                                            double repaymentRate)
{
    const QString status = kycStatus.toLower();
    qint64 base = 300;
    if (status == QLatin1String("verified"))
        base = 500;
    else if (status == QLatin1String("pending audit") || status == QLatin1String("pending"))
        base = 400;
    // Each part is capped at 150 points by itself, reached at 3 hectares, 1500 kg or a repayment
    // rate of 100. Verified with 2 hectares, 1000 kg and a rate of 98 scores 500 + 100 + 100 + 147
    // = 847; a verified farmer at all three caps would reach 950 and is held to 850.
    const qint64 score = base + creditPoints(hectares * 50) + creditPoints(harvestKg / 10) + creditPoints(repaymentRate * 1.5);
    return std::clamp<qint64>(score, 300, 850);
}

qint64 AppStateCredit::farmerCreditScore() const
{
    // The repayment rate is the constant 98, worth 147 points, so with no land, no harvest and an
    // unrecognised status the score is 300 + 147 = 447.
    return calculateCreditScore(creditCore().kycStatus, creditCore().totalHarvestedKg(), creditCore().totalHectares(), 98);
}
