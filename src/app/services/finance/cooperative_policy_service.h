#pragma once

#include "l10n/money.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class SupabaseClient;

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
[[noreturn]] void rethrowPolicyEditFailure(const QString &label, std::exception_ptr error);
void logPolicyGuardFailure(const QString &tag, const QString &label, const std::exception_ptr &error);

template <typename T>
QCoro::Task<T> guardPolicyEditRpc(QString label, std::function<QCoro::Task<T>()> action)
{
    std::exception_ptr failure;
    try {
        T result = co_await action();
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    rethrowPolicyEditFailure(label, failure);
}

template <typename T>
QCoro::Task<T> guardPolicyOverrideRpc(QString label, std::function<QCoro::Task<T>()> action)
{
    std::exception_ptr failure;
    try {
        T result = co_await action();
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    logPolicyGuardFailure(QStringLiteral("[PolicyOverride] "), label, failure);
    std::rethrow_exception(failure);
}

QCoro::Task<> guardPolicyEditRpc(QString label, std::function<QCoro::Task<>()> action);
QCoro::Task<> guardPolicyOverrideRpc(QString label, std::function<QCoro::Task<>()> action);
