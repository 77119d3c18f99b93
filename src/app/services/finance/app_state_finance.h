#pragma once

#include "services/finance/cooperative_policy_service.h"
#include "utils/money.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;

// The cooperative finance half of AppState. It keeps the process's one
// CooperativePolicyService, which the finance, credit, registration and roster
// operations of AppState forward to (the service is stateless; screens may make their
// own instances). AppState derives from this class, so the operations read
// AppState::loadFacilitySettlements and so on.
//
// Settlement, adjustment and contract operations, and every queue action that moves money
// (policy credit deductions, guarantee draws, remittances, dispute resolution, legacy
// attribution), first require a verified, online collection-hub operator
// (AppState::requireOnlineAggregator with the label named below); its StateError and the
// backend's failures reach the caller. The queue reads forward to the service as they are.
class AppStateFinance
{
public:
    CooperativePolicyService &cooperativePolicyService() { return m_cooperativePolicyService; }
    const CooperativePolicyService &cooperativePolicyService() const { return m_cooperativePolicyService; }

    // ---- Farmer batch settlements ----
    // "Settlement lookup": farmer_batch_settlements with the contract embedded
    // (settlement_trigger, contract_code), newest created_at first.
    QCoro::Task<QList<QVariantMap>> loadFacilitySettlements();
    // "Settlement lookup": one settlement by id, or none. A page reads it again after a
    // payment whose outcome is unknown (the reply was lost) before it sends anything more.
    QCoro::Task<std::optional<QVariantMap>> loadFacilitySettlement(QString settlementId);
    // "Contract lookup": facility_purchase_contracts, newest created_at first.
    QCoro::Task<QList<QVariantMap>> loadFacilityContracts();
    // "Settlement creation"; p_deductions_amount always 0.0.
    QCoro::Task<QVariantMap> createProvisionalBatchSettlement(QString batchId, QString contractId);
    // "Settlement approval".
    QCoro::Task<QVariantMap> markBatchSettlementPayable(QString settlementId);
    // "Buyer-sale settlement approval"; the invoice number trimmed (may be empty).
    QCoro::Task<QVariantMap> approveBuyerSaleSettlement(QString invoiceNumber, QString settlementId);
    // "Settlement payment"; the reference trimmed (may be empty). The procedure takes no
    // idempotency key: see loadFacilitySettlement.
    QCoro::Task<QVariantMap> recordBatchSettlementPayment(QString method, QString reference, QString settlementId);
    // "Settlement adjustment"; the reason trimmed; the result is not read.
    QCoro::Task<> requestDuvevoRettlementAdjustment(QString type, QString reason, QString settlementId, Money amount);
    // "Policy credit deductions"; the amount applied (0 for no answer). The caller passes
    // "settlement:" + the settlement id as the prefix, the same on every press.
    QCoro::Task<Money> applyPolicyCreditDeductions(QString idempotencyPrefix, QString settlementId);
    QCoro::Task<QList<QVariantMap>> loadSettlementDeductionLines(QString settlementId);

    // ---- Settlement adjustments ----
    // "Settlement adjustment queue": pending rows, newest requested_at first.
    QCoro::Task<QList<QVariantMap>> loadPendingSettlementAdjustments();
    // "Settlement adjustment approval"; the note trimmed (an empty text when none).
    QCoro::Task<> approveDuvevoRettlementAdjustment(QString adjustmentId, QString note, bool approve);

    // ---- Purchase contracts ----
    // "Contract creation": the code trimmed; a grade given is trimmed and normalised
    // (CoffeeIntakeGradeCodes), an absent or blank one is null. A failure of the call or
    // of the result check is logged (logContractRpcError, then a debug line) and rethrown.
    QCoro::Task<QVariantMap> createFacilityPurchaseContract(QString code, std::optional<QString> intakeGrade,
                                                            std::optional<QString> productForm, QString trigger,
                                                            Money price);
    // "Contract update": the same, by contract id, with p_effective_to null.
    QCoro::Task<QVariantMap> updateFacilityPurchaseContract(QString contractId, std::optional<QString> intakeGrade,
                                                            std::optional<QString> productForm, QString trigger,
                                                            Money price);
    // The contract error block, written in one console write.
    static void logContractRpcError(const QString &procedure, const std::exception_ptr &error,
                                    const QList<QPair<QString, QVariant>> &inputs, const QString &stackTrace);

    // ---- Cooperative credit approvals ----
    QCoro::Task<QList<QVariantMap>> loadPendingPolicyCreditRequests();
    // The credit request map of input credit for one pending row, with the farmer's credit
    // metrics and risk_level when the row has a farmer phone.
    QCoro::Task<QVariantMap> loadFinanceCreditRequestForReview(QVariantMap row);
    // "Limit Exceeded", "High Risk", "Medium Risk" or "Low Risk" (exact decimal ratios).
    static QString creditRiskLevel(Money cost, Money available, qint64 score);

    // ---- Deduction disputes ----
    QCoro::Task<QList<QVariantMap>> loadOpenCreditDeductionDisputes();
    // "Deduction dispute resolution".
    QCoro::Task<> resolveCreditDeductionDispute(QString disputeId, QString resolution, bool upheld);

    // ---- Guarantee shortfalls ----
    QCoro::Task<QList<QVariantMap>> loadPendingGuaranteeShortfalls();
    QCoro::Task<QList<QVariantMap>> loadUnpaidDisbursedPolicyFinancing();
    // "Guarantee reserve draw"; the key is "guarantee:" + the shortfall id.
    QCoro::Task<> approveGuaranteeShortfall(QString idempotencyKey, QString shortfallId);
    // "Guarantee shortfall request".
    QCoro::Task<QString> requestGuaranteeShortfall(QString financingId, QString reason, Money amount);

    // ---- Legacy credit attribution ----
    QCoro::Task<QList<QVariantMap>> loadLegacyCreditAttributionCandidates();
    // "Legacy credit attribution".
    QCoro::Task<QString> attributeLegacyCooperativeCredit(QString financingId, QString partnershipId, QString reason,
                                                          QString resolutionReference);

    // ---- Agrovet remittances ----
    QCoro::Task<QList<QVariantMap>> loadRemittanceBatches();
    QCoro::Task<QList<QVariantMap>> loadUnremittedCreditDeductionStores();
    // "Remittance batch approval".
    QCoro::Task<> approveRemittanceBatch(QString batchId);
    // "Remittance batch creation".
    QCoro::Task<QString> createRemittanceBatch(QString storeId, QString idempotencyKey, QString paymentMethod);
    // The idempotency key of a remittance for one store and payment method: "remit:" +
    // store + ":" + the time in milliseconds, made at the first confirmation and handed out
    // again for every retry until forgetRemittanceKey (after a create that succeeded), so
    // a retry after a lost reply never makes a second batch.
    QString remittanceIdempotencyKey(const QString &storeId, const QString &paymentMethod);
    void forgetRemittanceKey(const QString &storeId, const QString &paymentMethod);

protected:
    AppStateFinance() = default;
    ~AppStateFinance() = default;

private:
    AppState &financeCore();
    const AppState &financeCore() const;

    CooperativePolicyService m_cooperativePolicyService;
    QHash<QString, QString> m_remittanceKeys; // store + "\n" + method -> key
};
