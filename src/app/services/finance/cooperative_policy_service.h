#pragma once

#include "utils/money.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class SupabaseClient;

// One line of a credit cart: id, line_key, product_id, name, item_name, quantity,
// unit_price, total_cost, category.
using CreditCartLine = QVariantMap;

// The texts that identify a farmer's policy-financed orders (financing ids, order ids and
// cart line ids), each trimmed and never empty, kept once in the order first added.
class PolicyLedgerKeys
{
public:
    void add(const QString &key)
    {
        if (key.isEmpty() || m_set.contains(key))
            return;
        m_set.insert(key);
        m_order.append(key);
    }
    bool contains(const QString &key) const { return m_set.contains(key); }
    bool isEmpty() const { return m_order.isEmpty(); }
    qsizetype size() const { return m_order.size(); }
    const QStringList &values() const { return m_order; }

private:
    QStringList m_order;
    QSet<QString> m_set;
};

// The settings of a season policy draft, one per column of "cooperative_season_policies"
// (the parameter is "p_" plus the column). The update leaves `season` out.
struct CooperativePolicyDraft {
    QString season;
    QString settlementSchedule;
    Money deductionCapPercentage;
    Money maxCreditPerFarmer;
    Money guaranteeExposureLimit;
    Money newMemberBaseLimit;
    QStringList waterfallOrder;
    QString inputCreditApprovalMode;
    Money inputCreditFinanceThresholdKes;
    QString creditLimitMethod;
    QString defaultPaymentChannel;
    Money offlineCashLimit;
    qint64 disputeSlaHours = 72;
};

// The optional terms of a partnership; none goes to the backend as JSON null.
struct PartnershipTermsOptions {
    std::optional<QString> notes;
    std::optional<QString> inputCreditApprovalMode;
    std::optional<Money> inputCreditFinanceThresholdKes;
};

// A farmer registered at the reception desk: identity, first plot and commodities. The
// area goes out as JSON null when none; county, plot name and commodities only when not
// blank.
struct ReceptionFarmerRegistration {
    std::optional<double> areaHa;
    QString commodities;
    QString coopMemberNo;
    std::optional<QString> county;
    QString fullName;
    QString nationalId;
    QString phone;
    QString plotName;
    QString primaryCommodity;
};

// The backend facade of cooperative finance: season policies, partnerships with agrovet
// stores and their store overrides (later areas add theirs). It holds no state: every
// operation takes the process's backend client when it runs (none: a StateError before
// anything is sent) and returns new maps and lists that the caller owns. Operations are
// static so a call that outlives the screen that started it touches nothing of it;
// instances (AppState keeps one, screens make their own) are interchangeable and free.
//
// Failures reach the caller as the backend client's exceptions. Only the operations run
// through guardPolicyEditRpc / guardPolicyOverrideRpc log (their tag, the operation's
// name, " failed: " and the error; then the trace line) before rethrowing the very same
// error. A result of another shape than documented throws a StateError (type error).
class CooperativePolicyService
{
public:
    // The process's backend client; StateError "The backend client is not available."
    // in offline mode.
    static SupabaseClient &client();

    // ---- Season policies (rows: see services/finance/cooperative_policy_helpers.h) ----
    // Every visible row, season descending then version descending, nulls last.
    static QCoro::Task<QList<QVariantMap>> policies();
    // The row with this policy_id, or none; more than one matching row throws.
    static QCoro::Task<std::optional<QVariantMap>> policyById(QString policyId);
    static QCoro::Task<QVariantMap> getFinancePolicyHubSnapshot();
    // Procedure create_cooperative_season_policy_draft; the new policy_id as text ("null"
    // when the procedure answered JSON null). p_waterfall_order only when not empty.
    static QCoro::Task<QString> createCooperativePolicyDraft(CooperativePolicyDraft draft);
    // Procedure update_cooperative_policy_draft, guarded ("updateCooperativePolicyDraft");
    // p_credit_limit_method, p_default_payment_channel and p_waterfall_order only when
    // not empty.
    static QCoro::Task<> updateCooperativePolicyDraft(QString policyId, CooperativePolicyDraft draft);
    // { ready, blockers, warnings, approved_partnership_count }
    static QCoro::Task<QVariantMap> getPolicyActivationReadiness(QString policyId);
    // { valid, blockers, warnings }
    static QCoro::Task<QVariantMap> validate(QString policyId);
    static QCoro::Task<> submitCooperativePolicyForReview(QString policyId);
    static QCoro::Task<> approveCooperativePolicyReview(QString policyId, QString resolutionReference);
    static QCoro::Task<> activate(QString policyId, QString resolutionReference);
    // Guarded ("createCooperativePolicyRevision"); the new draft's policy_id as text.
    static QCoro::Task<QString> createCooperativePolicyRevision(QString sourcePolicyId);
    // The number of member limit rows raised (a number truncated toward zero; null is 0).
    static QCoro::Task<qint64> syncCooperativeFarmerLimitsFromPolicy(QString policyId);

    // ---- Partnerships and store overrides ----
    // All columns with the store embedded as "agrovets" {name, location}, newest
    // created_at first.
    static QCoro::Task<QList<QVariantMap>> partnerships();
    // Verified stores (store_id, name, location, categories_supported), name descending.
    static QCoro::Task<QList<QVariantMap>> listVerifiedAgrovets();
    // create_agrovet_partnership with the normalised categories, then the terms on the
    // new partnership; the new partnership_id. A failing terms step leaves the created
    // partnership and throws the terms step's (logged) error.
    static QCoro::Task<QString> createPartnership(QString storeId, QStringList categories, Money maxCreditPerFarmer,
                                                  PartnershipTermsOptions options = {});
    // Guarded ("updatePartnershipTerms"); all six parameters always sent.
    static QCoro::Task<> updatePartnershipTerms(QStringList categories, Money maxCreditPerFarmer,
                                                QString partnershipId, PartnershipTermsOptions options = {});
    // p_notes always JSON null.
    static QCoro::Task<> reviewPartnership(bool approve, QString partnershipId);
    static QCoro::Task<QList<QVariantMap>> listPartnershipPolicyOverrides(QString partnershipId);
    static QCoro::Task<QString> createPartnershipPolicyOverrideDraft(QString partnershipId);
    static QCoro::Task<> updatePartnershipPolicyOverrideDraft(QStringList categories, Money maxCreditPerFarmer,
                                                              QString overrideId, QString remittanceFrequency,
                                                              qint64 returnWindowDays);
    static QCoro::Task<> submitPartnershipPolicyOverride(QString overrideId);
    static QCoro::Task<> approvePartnershipPolicyOverride(QString overrideId);

    // ---- Policy financing rows and the farmer's credit (policy_financing_rows.cpp) ----
    // A policy financing row is a row of "agrovet_input_financing" whose organization_id
    // is set. Pure functions first; numeric columns that are present but not numbers make
    // the merge and the ledger entry throw a StateError (type error).
    static bool isPolicyScopedFinancingRow(const QVariantMap &row);
    // The row's embedded lines ("cart_line_items"; only when that is absent or null,
    // "cart_items") as CreditCartLines: id (the line's, else `financingId`, else the row's
    // id), line_key (the line's, else its product_id, else "line_" + position from 1),
    // name/item_name falling back on each other, category "Inputs" by default; the
    // amounts as they stand. A line that is not an object throws.
    static QList<CreditCartLine> cartItemsFromFinancingRow(const QVariantMap &row,
                                                           const std::optional<QString> &financingId = std::nullopt);
    static PolicyLedgerKeys policyFinancingLedgerKeys(const QList<QVariantMap> &rows);
    static void addPolicyLedgerKey(PolicyLedgerKeys &keys, const std::optional<QString> &text);
    static bool isLegacyInputCreditLog(const QVariantMap &entry, const PolicyLedgerKeys &keys);
    static bool inputCreditLogMatchesPolicyKeys(const QVariantMap &entry, const PolicyLedgerKeys &keys);
    // The farmer's ledger entry of one (merged) order. Its pickup_otp / sms_otp are the
    // farmer's own pickup code, for the farmer's display only: they are registered as log
    // secrets here, and the entry is never written to the local store as it is.
    static QVariantMap farmerPolicyFinancingToLedgerLog(const QVariantMap &row);
    // One order of one or more rows merged (oldest row first): "Name (xQ)" names, the
    // exact sum of total_cost, one line per row under cart_items and items.
    static QVariantMap mergePolicyFinancingApplication(const QList<QVariantMap> &rows);
    // Rows grouped by trimmed order_id (else id), each group merged, newest first.
    static QList<QVariantMap> mergePolicyFinancingOrders(const QList<QVariantMap> &rows);

    // "*, agrovets(name)" of the visible policy financing rows, merged per order.
    static QCoro::Task<QList<QVariantMap>> farmerPolicyFinancingRecords();
    static QCoro::Task<QList<QVariantMap>> listFarmerPartnerAgrovets();
    static QCoro::Task<QList<QVariantMap>> farmerPolicyCreditSummaries();
    static QCoro::Task<QList<QVariantMap>> farmerDeductionLines();
    // An empty list, with no request, for a blank phone.
    static QCoro::Task<QList<QVariantMap>> scopedCreditBalances(QString farmerPhone);
    // The new dispute's id (p_evidence always an empty list).
    static QCoro::Task<QString> openDeductionDispute(QString lineId, QString reason);
    // The new request's financing id (p_agreement_version "coop-credit-v1").
    static QCoro::Task<QString> requestPolicyScopedCreditCart(QList<QVariantMap> cartItems, QString idempotencyKey,
                                                              QString orderId, QString partnershipId);
    static QCoro::Task<> logCreditCheckoutFailure(QString clientReference, QString errorCode, QString errorMessage,
                                                  qint64 itemCount, QString partnershipId);

    // ---- Operator credit requests and credit actions (operator_credit_requests.cpp) ----
    // The financing id pattern (a UUID, any case), made once.
    static const QRegularExpression &uuidPattern();
    static bool looksLikeFinancingUuid(const std::optional<QString> &text);
    // The first cart line id (cart_items, else items), else id, else request_id that is a
    // financing UUID; trimmed; none when there is none.
    static std::optional<QString> financingIdFromOperatorCreditRequest(const QVariantMap &request);
    static bool operatorQueueIncludesPolicyFinancing(const QList<QVariantMap> &queue, const QString &financingId,
                                                     const std::optional<QString> &orderId);
    static void applyPolicyPendingMetadataToQueueRow(QVariantMap &queueRow, const QVariantMap &pendingRow);
    static QList<QVariantMap> embeddedCreditRequestCartLines(const QVariantMap &request);
    static bool creditRequestSummaryLooksMultiItem(const QVariantMap &request);
    static bool isConsolidatedPolicyCart(const QVariantMap &request);
    // "Farm inputs", "Urea (x2)" or "2 items: Urea (x2), Maize seed (x1.5)".
    static QString summarizeCounterOfferLines(const QList<QVariantMap> &lines);

    static QCoro::Task<QList<QVariantMap>> pendingPolicyCreditRequestsForStore(QString storeId);
    // The request's lines for a counter-offer, read from up to three rows when the
    // embedded ones do not tell; never empty.
    static QCoro::Task<QList<CreditCartLine>> operatorCreditRequestCartLines(QVariantMap request);
    static QCoro::Task<std::optional<QVariantMap>> agrovetCreditRequestPolicyContext(QString financingRef);
    static QCoro::Task<std::optional<QVariantMap>> farmerCreditReviewFarmRecords(QString financingRef, bool includeDetails);
    // The pickup code for the approval SMS ("" when none).
    static QCoro::Task<QString> approveCredit(QString financingId);
    static QCoro::Task<> rejectCredit(QString financingId, QString reason);
    static QCoro::Task<QString> resendPolicyScopedPickupOtp(QString financingId);
    static QCoro::Task<> disbursePolicyScopedCredit(QString financingId, QString idempotencyKey, QString otp,
                                                    Money quantity);
    static QCoro::Task<> returnPolicyScopedCredit(QString financingId, QString idempotencyKey, QString reason,
                                                  Money amount);
    static QCoro::Task<QVariantMap> applyCreditCounterOffer(QString financingRef, QList<QVariantMap> lines, QString notes);

    // ---- Finance queues (finance_queue_operations.cpp) ----
    static QCoro::Task<QList<QVariantMap>> pendingPolicyCreditRequests();
    static QCoro::Task<QList<QVariantMap>> pendingPolicyCreditRequestsForFinance();
    static QCoro::Task<QList<QVariantMap>> openCreditDeductionDisputes();
    // Disbursed policy financing whose total_cost is above amount_repaid (exactly).
    static QCoro::Task<QList<QVariantMap>> unpaidDisbursedPolicyFinancing();
    static QCoro::Task<QList<QVariantMap>> pendingGuaranteeShortfalls();
    static QCoro::Task<QList<QVariantMap>> legacyCreditAttributionCandidates();
    static QCoro::Task<QList<QVariantMap>> unremittedCreditDeductionStores();
    static QCoro::Task<QList<QVariantMap>> remittanceBatches();
    static QCoro::Task<QList<QVariantMap>> settlementDeductionLines(QString settlementId);
    static QCoro::Task<> resolveCreditDeductionDispute(QString disputeId, QString resolution, bool upheld);
    static QCoro::Task<> approveGuaranteeShortfall(QString idempotencyKey, QString shortfallId);
    static QCoro::Task<QString> requestGuaranteeShortfall(QString financingId, QString reason, Money amount);
    static QCoro::Task<QString> attributeLegacyCredit(QString financingId, QString partnershipId, QString reason,
                                                      QString resolutionReference);
    static QCoro::Task<> approveRemittanceBatch(QString batchId);
    static QCoro::Task<QString> createRemittanceBatch(QString storeId, QString idempotencyKey, QString paymentMethod);
    // The amount deducted (0 for no answer); an answer that is not a number throws.
    static QCoro::Task<Money> applyPolicyCreditDeductions(QString idempotencyPrefix, QString settlementId);
    // The review map of input credit for one pending finance row.
    static QVariantMap mapFinancePendingRowToCreditRequest(const QVariantMap &row);
    // Rows whose total_cost (0 when absent) is above amount_repaid (0 when absent).
    static QList<QVariantMap> keepUnpaidFinancing(const QList<QVariantMap> &rows);
    // ---- Member credit and the facility's farmer roster ----
    // The source filters of the roster ("roster_import", "admin_invite", "delivery",
    // "registration"); none lists every source.
    // The first 50 facility farmer rows (farmer_phone, farmer_name, masked_phone,
    // coop_member_no, association_source, delivery_count, total_kg, outstanding_credit,
    // pending_credit_exposure). A search or filter of none goes out as JSON null.
    static QCoro::Task<QList<QVariantMap>> listFacilityDuvevor(std::optional<QString> search,
                                                              std::optional<QString> sourceFilter);
    // The season of the first active policy (none when that row has no season), else the
    // season of the newest policy, else none.
    static QCoro::Task<std::optional<QString>> activePolicySeason();
    static std::optional<QString> activeSeasonOf(const QList<QVariantMap> &policies);
    // The first limit row (max_credit_amount, is_frozen) of the farmer for the season;
    // none when the answer is not a list or is empty. Phone and season are trimmed.
    static QCoro::Task<std::optional<QVariantMap>> farmerCreditLimitForSeason(QString farmerPhone, QString season);
    // All four values sent as given (the phone untrimmed).
    static QCoro::Task<> upsertCreditLimit(QString farmerPhone, bool frozen, Money maxCreditAmount, QString season);
    // The new exception's id as text; every text trimmed.
    static QCoro::Task<QString> createFarmerCreditLimitExceptionDraft(Money approvedMaxCredit, QString farmerPhone,
                                                                      QString reason, QString resolutionReference,
                                                                      QString season);
    static QCoro::Task<> approveFarmerCreditLimitException(QString exceptionId);
    static QCoro::Task<QVariantMap> registerFarmerUnderFacility(QString coopMemberNo, QString fullName,
                                                                QString nationalId, QString phone);

    // ---- Reception ----
    static QCoro::Task<QVariantMap> registerFarmerAtReception(ReceptionFarmerRegistration registration);
    // Fails (the backend's refusal) when the farmer may not deliver as a member.
    static QCoro::Task<> assertReceptionFarmerMemberEligible(QString farmerPhone);
    static QCoro::Task<QVariantMap> approveLegacyRosterPlot(QString plotId, QString resolutionReference);
    static QCoro::Task<> recordDeliveryAssociation(QString facilityId, QString farmerPhone);

    // ---- Roster plots and farmer imports (awaited one after another, in this order) ----
    // The first 100 roster and desk plots awaiting approval.
    static QCoro::Task<QList<QVariantMap>> listPendingRosterPlots();
    static QCoro::Task<QVariantMap> approveLegacyRosterPlotsBulk(QStringList plotIds, QString resolutionReference);
    // The new batch id as text; the name and the SHA-256 each trimmed and sent only when not
    // blank.
    static QCoro::Task<QString> createFarmerImportBatch(QString fileHash, QString fileName);
    static QCoro::Task<QVariantMap> stageFarmerImportRows(QString batchId, QList<QVariantMap> rows);
    // { valid_rows, error_rows, ... }
    static QCoro::Task<QVariantMap> validateFarmerImportBatch(QString batchId);
    // { insert_count, update_count, error_count, reception_ready_count, rows }
    static QCoro::Task<QVariantMap> previewFarmerImportBatch(QString batchId);
    static QCoro::Task<QVariantMap> commitFarmerImportBatch(QString batchId, QString resolutionReference);

    // ---- Sign-in and onboarding ----
    // Association source "registration"; no primary facility goes out as JSON null.
    static QCoro::Task<> upsertFarmerAssociation(QString coopMemberNo, QString organizationId,
                                                 std::optional<QString> primaryFacilityId);
    // p_county trimmed, only when given and not blank.
    static QCoro::Task<QList<QVariantMap>> listVerifiedCooperatives(std::optional<QString> county);

    // ---- Result shapes (for the operations later areas add) ----
    // Every element an object, each copied; anything else throws a StateError naming
    // `operation`.
    static QList<QVariantMap> listResult(const QJsonValue &result, const QString &operation);
    static QVariantMap objectResult(const QJsonValue &result, const QString &operation);
    // The result's text form: a text as it is, a number in its shortest form, "null" for
    // JSON null, true/false, compact JSON for arrays and objects.
    static QString textResult(const QJsonValue &result);
    static QList<QVariantMap> tableRows(const QJsonArray &rows);
};

// The failure guards. Each runs the action and hands back its result; on any error it
// writes "[PolicyEdit] " (or "[PolicyOverride] ") + label + " failed: " + the error's
// text, then the trace line under the tag and label, and rethrows the same error.
void logPolicyGuardFailure(const QString &tag, const QString &label, const std::exception_ptr &error);

template <typename T>
QCoro::Task<T> guardPolicyRpc(QString tag, QString label, std::function<QCoro::Task<T>()> action)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await action();
            co_return;
        } else {
            T result = co_await action();
            co_return result;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    logPolicyGuardFailure(tag, label, failure);
    std::rethrow_exception(failure);
}

template <typename T>
QCoro::Task<T> guardPolicyEditRpc(QString label, std::function<QCoro::Task<T>()> action)
{
    return guardPolicyRpc<T>(QStringLiteral("[PolicyEdit] "), std::move(label), std::move(action));
}

template <typename T>
QCoro::Task<T> guardPolicyOverrideRpc(QString label, std::function<QCoro::Task<T>()> action)
{
    return guardPolicyRpc<T>(QStringLiteral("[PolicyOverride] "), std::move(label), std::move(action));
}

QCoro::Task<> guardPolicyEditRpc(QString label, std::function<QCoro::Task<>()> action);
QCoro::Task<> guardPolicyOverrideRpc(QString label, std::function<QCoro::Task<>()> action);
