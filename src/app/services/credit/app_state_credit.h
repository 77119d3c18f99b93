#pragma once

#include "l10n/money.h"
#include "services/finance/cooperative_policy_service.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The input-credit half of AppState, as far as the cooperative finance review needs it:
// the farmer's credit metrics beside a credit request, the farm records behind them, and
// the session's own credit standing (limits, score, tier) that the metrics of the
// signed-in farmer come from. AppState derives from this class.
//
// Amounts (debts, limits) are Money; land in hectares and harvests in kilograms are
// measures (doubles). The refresh of the policy credit summaries and the reconciliation
// of the local credit log belong to the input credit screens and fill the fields below.
class AppStateCredit
{
public:
    // ---- The session's credit standing ----
    // True when the last refresh returned at least one policy credit summary.
    bool policyCreditMode = false;
    QList<QVariantMap> policyCreditSummaries;
    QList<QVariantMap> farmerPartnerAgrovets;
    PolicyLedgerKeys policyLedgerKeys;

    // The input-credit log entries that are not policy orders.
    QVariantList legacyInputCreditLogs() const;
    // Entries "pending_approval", "pending" or "approved" of the legacy logs.
    Money pendingCreditRequestsTotal() const;
    // 0 unless the KYC status is exactly "Verified"; else 15000 per hectare + 15 per kg +
    // 15000, held between 15000 and 85000.
    Money legacyCalculatedCreditLimit() const;
    // The summary with the largest available_credit (the earlier one on a tie).
    std::optional<QVariantMap> primaryPolicyCreditSummary() const;
    Money calculatedCreditLimit() const;
    // Never below 0.
    Money availableCreditLimit() const;
    QString creditTier() const;
    qint64 farmerCreditScore() const;
    // 300 to 850 from the KYC status, the harvest, the land and the repayment rate (whole
    // per cent).
    static qint64 calculateCreditScore(const QString &kycStatus, double harvestKg, double hectares,
                                       double repaymentRate = 100);
    // "Gold Prime" from 60000, "Silver Preferred" from 30000, else "Bronze Starter".
    static QString creditTierForLimit(Money limit);
    // The limit of a farmer whose KYC status reads "verified" in any case: 15000 per hectare
    // + 15 per kg + 15000, held between 15000 and 85000; 0 for any other status.
    static Money reviewCreditLimit(const QString &kycStatus, double hectares, double harvestKg);

    // Refreshes the policy credit summaries and the partner stores (both or neither), then
    // reconciles the logs; offline, without a backend or without a farmer enrolment policy
    // mode goes off and both lists are emptied. Never throws.
    QCoro::Task<> refreshFarmerPolicyCredit(bool notify = true);
    // Drops the log entries that are policy orders and saves the profile when any went.
    // Never throws.
    QCoro::Task<> reconcileInputCreditLogsWithPolicyOrders(bool notify = true);
    // Figures of the primary policy summary (0 / false without one).
    Money cooperativeAssignedCreditLimit() const;
    Money cooperativePolicyCreditCeiling() const;
    // Its outstanding_credit_exposure, else utilized_credit_amount.
    Money cooperativePolicyCreditUtilized() const;
    bool hasActiveCooperativeCreditException() const;
    // Forwards to CooperativePolicyService (errors reach the caller).
    QCoro::Task<QList<QVariantMap>> loadScopedCreditBalances();
    QCoro::Task<QList<QVariantMap>> loadFarmerPolicyFinancingRecords();
    QCoro::Task<QList<QVariantMap>> loadFarmerDeductionLines();

    // ---- Credit review data ----
    // The farmer's credit metrics beside a request (kyc_status, land_hectares, harvest_kg,
    // plot_count, harvest_batch_count, farm_records_scope when known, plot_records,
    // harvest_records, outstanding_debt, total_limit, available_limit, credit_score,
    // credit_tier, crop_type, primary_commodity). Never fails: a failing read is logged
    // and leaves its defaults.
    QCoro::Task<QVariantMap> fetchFarmerCreditMetrics(QString farmerPhone, QString financingReference);
    // land_hectares, harvest_kg, plot_records, harvest_records (and, from the farm-records
    // procedure, plot_count, harvest_batch_count, farm_records_scope, resolved_phones).
    // Never fails.
    QCoro::Task<QVariantMap> loadFarmerPlotAndHarvestRecords(QString phone, QString financingReference);
    static double harvestBatchWeightKg(const QVariantMap &row);
    static double plotAreaHectares(const QVariantMap &row);
    static QVariantMap normalizeFarmRecordsPayload(const QVariantMap &payload);
    // The demo-account phone fragments (a build setting; none by default).
    static QStringList creditDemoPhoneFragments();

protected:
    AppStateCredit() = default;
    ~AppStateCredit() = default;

private:
    AppState &creditCore();
    const AppState &creditCore() const;
    bool creditOnline() const;
};
