#pragma once

#include "services/credit/agrovet_credit_queue.h"
#include "services/finance/cooperative_policy_service.h"
#include "utils/money.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtCore/QJsonObject>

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

    // ---- Approval with the pickup code, pickup verification, repayments ----
    // Each operation below refuses to start while another one runs for the same request
    // (one approval, one code, one SMS), and refuses offline instead of keeping a change
    // in memory that the backend never saw. The results follow the screens' convention:
    // none on success, else the text to show (the pickup: true or false).
public:
    // The scope columns (id, order_id, organization_id, approval_status, approval_authority,
    // quantity, cart_line_items) of the financing row behind a reference: by id when it is a
    // UUID, else the newest row of that order. None offline, for an empty reference, when
    // nothing matches or when the read fails (logged).
    QCoro::Task<std::optional<QVariantMap>> fetchFinancingScopeFlags(QString financingReference);
    // Approves a pending request with the operator's security PIN; a direct request gets a
    // new pickup code, a policy-scoped one the backend's. The farmer is texted the code.
    QCoro::Task<std::optional<QString>> approveCreditRequest(QString requestId, std::optional<Money> quantity,
                                                             std::optional<Money> totalCost,
                                                             std::optional<QString> notes, QString pin);
    // Texts the pickup code of an approved request again (a direct request keeps its code).
    QCoro::Task<std::optional<QString>> resendPickupOtp(QString requestId);
    // Looks the farmer's phone up for the reference and sends the approval text. Never throws.
    QCoro::Task<> dispatchFarmerPickupApprovalSms(QString financingReference, QString itemName, QString pickupCode,
                                                  Money quantity, Money totalCost,
                                                  bool approvedByCooperativeFinance = false);
    // Invokes "send-sms"; logs the recipient and the gateway's status only. Never throws.
    QCoro::Task<> sendSmsNotification(QString message, QString pickupCode, QString phone);
    // Verifies the farmer's code and disburses: the request becomes "disbursed" with the
    // handed-over units and total, the farmer's debt rises and the store's stock falls, each
    // once. `handedLineQuantities` are the handed-over units per cart line (in line order);
    // they reach the request's lines only when the pickup succeeded. False when the code
    // does not verify or cannot be checked; once a direct request's code matched, failed
    // writes are logged and named in lastDisbursementWarning.
    QCoro::Task<bool> adjustAndVerifyPickupOtp(QString requestId, QString code, std::optional<QString> note,
                                               Money handedUnits, Money handedTotal,
                                               QList<Money> handedLineQuantities = {});
    // Records a repayment against a request (online only; the amount as typed, also above
    // what remains owed), then reloads the queue.
    QCoro::Task<std::optional<QString>> recordRepayment(QString farmerPhone, QString requestId, QString paymentMethod,
                                                        QString transactionReference, Money amount);
    // Whether an approval, resend, pickup or repayment of this request is running now.
    bool isCreditOperationRunning(const QString &requestId) const;
    // A note for the operator about a disbursement whose financing, debt or stock write
    // failed after the code matched (shown in amber); empty when everything was written.
    QString lastDisbursementWarning;
    // Why the last pickup verification gave false when the code itself was not refused (no
    // connection, a check that could not be made, a procedure whose answer was lost); empty
    // when the code was wrong.
    QString lastDisbursementFailure;

    // The backend's key of a request for the farmer's phone: an "ORD-" order number, else
    // the financing UUID found in the request, else the fallback.
    static QString pickupOtpFinancingRef(const QVariantMap &entry, const QString &fallbackId);
    // A six-digit code from 100000 to 999999, from the system's secure random source.
    static QString drawPickupCode();
    static QString pickupApprovalSmsText(const QString &itemName, Money quantity, const QString &storeName,
                                         const QString &code, Money total, bool approvedByCooperativeFinance);
    static QString pickupReminderSmsText(const QString &itemName, Money quantity, const QString &storeName,
                                         const QString &code, Money total);
    // The "send-sms" body: phone, message, otp, user {phone}, sms {otp, message}.
    static QJsonObject pickupSmsBody(const QString &phone, const QString &message, const QString &code);
    // "disburse:" + request id + ":" + the quantity with two decimals.
    static QString pickupDisbursementKey(const QString &requestId, Money quantity);
    // The handed-over share of a line's total: total × handed ÷ requested, rounded once to
    // cents; the whole total when everything (or more) is handed over, 0 for nothing.
    static Money pickupHandedOverTotal(Money requestedTotal, Money requestedUnits, Money handedUnits);
    // "Partial fulfillment: 2 of 3 units handed over due to store stock."
    static QString partialHandoverNote(Money handedUnits, Money requestedUnits);
    // "MPESA-" and the milliseconds' decimal digits from the eighth on.
    static QString defaultRepaymentReference(qint64 msecsSinceEpoch);
    // What remains owed on a request: total_cost − amount_repaid, never below 0.
    static Money remainingCreditBalance(const QVariantMap &entry);

    // ---- Counter-offers and deduction disputes ----
    // The lines of a request for a counter-offer: the backend's reading of its cart online
    // (a failure is logged), else the lines embedded in the request. Never throws.
    QCoro::Task<QList<QVariantMap>> fetchOperatorCreditRequestCartLines(QVariantMap request);
    // Saves the operator's counter-offer on a pending request of the queue: the lines with
    // a quantity above 0 become its cart, the backend's total (else the lines' sum) its
    // total, and the queue entry is marked as a counter-offer. None when saved, else the
    // text to show; nothing changes on a failure, and nothing is kept offline.
    QCoro::Task<std::optional<QString>> applyCreditRequestCounterOffer(QString requestId, QList<QVariantMap> lines,
                                                                       QString note);
    // The same for cooperative finance's review, on the given (shared) request record
    // instead of a queue entry; needs no verified store.
    QCoro::Task<std::optional<QString>> applyPolicyCreditCounterOfferForReview(QList<QVariantMap> lines, QString note,
                                                                               InputCreditRequest request);
    // Opens a dispute of one deduction line; the new dispute's id. Fails with the backend's
    // error.
    QCoro::Task<QString> openCreditDeductionDispute(QString lineId, QString reason);
    // Copies of the lines whose quantity is above 0, each with its total_cost (else
    // quantity × unit_price); `total` gets their sum.
    static QList<QVariantMap> keptCounterOfferLines(const QList<QVariantMap> &lines, Money &total);
    // A saved counter-offer written into a request map: cart_items and items, total_cost,
    // quantity (the kept units), item_name (the lines' summary), notes (when not blank) and
    // is_counter_offer.
    static void applyCounterOfferToRequest(QVariantMap &request, const QList<QVariantMap> &keptLines, Money total,
                                           const QString &note);
    // ---- Decisions on a request: rejection, cooperative finance approval, policy return ----
    // The operator's rejection with a reason (direct rows by order or id; a policy request
    // only when the store is its approver). None on success, else the text to show.
    QCoro::Task<std::optional<QString>> rejectCreditRequest(QString requestId, QString reason);
    // Cooperative finance's rejection through the policy service; errors reach the caller.
    QCoro::Task<> rejectPolicyScopedCredit(QString financingId, QString reason);
    // Cooperative finance's approval: the backend issues the pickup code (returned, "" when
    // none) and the farmer is texted it. Refused offline and while another decision on the
    // same financing id runs; errors of the approval reach the caller.
    QCoro::Task<QString> approvePolicyScopedCredit(QString financingId);
    // A compensating return of unused items of a disbursed policy request; errors reach the
    // caller. Refused while another decision on the same financing id runs.
    QCoro::Task<> returnPolicyScopedCredit(QString financingId, QString idempotencyKey, QString reason, Money amount);
    // The cooperative policy context of a financing reference; none offline or for a blank
    // reference; a failure is logged and reaches the caller.
    QCoro::Task<std::optional<QVariantMap>> fetchAgrovetCreditRequestPolicyContext(QString financingReference);
    // The farm records with plot and harvest details; none offline, for a blank reference,
    // without a result or on a failure (logged).
    QCoro::Task<std::optional<QVariantMap>> loadFarmerCreditReviewRecordDetails(QString financingReference);
    // A non-empty organization_id, a cart line with an organization_id, or is_policy_scoped true.
    static bool isPolicyScopedCreditRequest(const QVariantMap &request);
    // "return:" + request id + ":" + the milliseconds since the epoch.
    static QString policyReturnIdempotencyKey(const QString &requestId, qint64 msecsSinceEpoch);

private:
    QSet<QString> m_creditOperationsInFlight;
};
