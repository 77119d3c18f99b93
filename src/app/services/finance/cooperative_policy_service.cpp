/*
 * Turns calls about season policies, agrovet partnerships and their overrides into backend
 * requests, and the JSON answers into Qt values. Table reads use PostgREST queries; changes and
 * computed answers go through named procedures. A procedure call collects its p_ parameters in a
 * QJsonObject and hands them to a policyRpc helper, which passes the answer to the result function
 * for the expected shape. Lists and objects are checked strictly, while text accepts whatever JSON
 * comes back. Some partnership, draft and override calls also run inside a guard that logs a
 * failure and rethrows it. Nothing is kept between calls.
 */
#include "services/finance/cooperative_policy_service.h"

#include "domain/agrovet_category_utils.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/finance/finance_errors.h"
#include "utils/json_numbers.h"
#include "utils/state_error.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>

#include <cmath>

// logPolicyGuardFailure writes its warnings here, so Qt's logging rules can switch them on or off
// under this name.
Q_LOGGING_CATEGORY(lcFinancePolicy, "kavendu.finance.policy")

namespace {

// Order and repeats are kept, which matters for the waterfall, where position is the meaning. An
// empty list gives an empty JSON array, not null.
QJsonArray policyTextArray(const QStringList &values)
{
    QJsonArray array;
    for (const QString &value : values)
        array.append(value);
    return array;
}

// Keeps "not given" apart from "given but empty": no value becomes JSON null, while an empty text
// still goes out as "". The parameter is present in the request either way.
QJsonValue policyOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

// Starts the parameter object with its one id; callers that need more insert into the returned
// copy. The key is read as Latin-1, so it must stay a plain ASCII parameter name.
QJsonObject policyIdParams(const char *key, const QString &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

// The parameters both draft procedures share; `forUpdate` leaves out an empty method and
// channel (the create sends them empty).
QJsonObject policyDraftParams(const CooperativePolicyDraft &draft, bool forUpdate)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_settlement_schedule"), draft.settlementSchedule);
    params.insert(QStringLiteral("p_deduction_cap_percentage"), draft.deductionCapPercentage.toJson());
    params.insert(QStringLiteral("p_max_credit_per_farmer"), draft.maxCreditPerFarmer.toJson());
    params.insert(QStringLiteral("p_guarantee_exposure_limit"), draft.guaranteeExposureLimit.toJson());
    params.insert(QStringLiteral("p_new_member_base_limit"), draft.newMemberBaseLimit.toJson());
    // Left out for the create and the update alike when empty, so the procedure gets no
    // p_waterfall_order at all rather than an empty array.
    if (!draft.waterfallOrder.isEmpty())
        params.insert(QStringLiteral("p_waterfall_order"), policyTextArray(draft.waterfallOrder));
    params.insert(QStringLiteral("p_input_credit_approval_mode"), draft.inputCreditApprovalMode);
    params.insert(QStringLiteral("p_input_credit_finance_threshold_kes"), draft.inputCreditFinanceThresholdKes.toJson());
    // With forUpdate false the first test already holds, so an empty method is sent as "". With
    // forUpdate true, "" fails both tests and the key is absent, while "hybrid" passes the second
    // and is sent. The payment channel below follows the same rule.
    if (!forUpdate || !draft.creditLimitMethod.isEmpty())
        params.insert(QStringLiteral("p_credit_limit_method"), draft.creditLimitMethod);
    if (!forUpdate || !draft.defaultPaymentChannel.isEmpty())
        params.insert(QStringLiteral("p_default_payment_channel"), draft.defaultPaymentChannel);
    params.insert(QStringLiteral("p_offline_cash_limit"), draft.offlineCashLimit.toJson());
    params.insert(QStringLiteral("p_dispute_sla_hours"), QJsonValue(draft.disputeSlaHours));
    return params;
}

// Hands back the raw JSON for a caller that judges the answer itself. As in the helpers below,
// name and params are taken by value because the coroutine frame must own them while the request
// is pending; references could outlive the caller's locals. The client is looked up inside the
// coroutine, so a missing client reaches the caller as an exception when the task is awaited.
QCoro::Task<QJsonValue> policyRpc(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    QJsonValue result = co_await client.rpc(name, params);
    co_return result;
}

// The answer is dropped without a look at its shape, so only a failing call is reported, as an
// exception out of the await.
QCoro::Task<> policyRpcVoid(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    co_await client.rpc(name, params);
}

// No shape check can fail here, because textResult has a text for each JSON type. An answer of
// JSON null therefore arrives as the four letters "null", not as an empty text.
QCoro::Task<QString> policyRpcText(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    const QJsonValue result = co_await client.rpc(name, params);
    co_return CooperativePolicyService::textResult(result);
}

// The name is needed again after the await: listResult puts it in the error text, so a wrong shape
// can be traced to its procedure.
QCoro::Task<QList<QVariantMap>> policyRpcList(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    const QJsonValue result = co_await client.rpc(name, params);
    co_return CooperativePolicyService::listResult(result, name);
}

// Strict about the shape: JSON null or an array holding one object makes objectResult throw, it
// does not become an empty map.
QCoro::Task<QVariantMap> policyRpcObject(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    const QJsonValue result = co_await client.rpc(name, params);
    co_return CooperativePolicyService::objectResult(result, name);
}

} // namespace

// ---- Guards ----

void logPolicyGuardFailure(const QString &tag, const QString &label, const std::exception_ptr &error)
{
    // Called from the guard after its catch block has ended, which is why the error comes in as an
    // exception_ptr instead of being the one currently handled.
    const QString text = FinanceErrors::errorText(error);
    // The tag already ends in a space, so the line reads "[PolicyEdit] updatePartnershipTerms
    // failed: ..." with the error's text. noquote keeps QDebug from putting quotation marks round
    // the strings.
    qCWarning(lcFinancePolicy).noquote() << tag + label + QStringLiteral(" failed: ") + text;
    // No stack trace is kept for a C++ exception: the trace line carries the error again.
    qCWarning(lcFinancePolicy).noquote() << tag + label << text;
}

// Overload for actions without a result, so those callers need no template argument. Label and
// action are moved on into the coroutine frame of guardPolicyRpc, where they live until the action
// has finished.
QCoro::Task<> guardPolicyEditRpc(QString label, std::function<QCoro::Task<>()> action)
{
    return guardPolicyRpc<void>(QStringLiteral("[PolicyEdit] "), std::move(label), std::move(action));
}

// The same as guardPolicyEditRpc above with the override tag, so the two groups of operations can
// be told apart in the log.
QCoro::Task<> guardPolicyOverrideRpc(QString label, std::function<QCoro::Task<>()> action)
{
    return guardPolicyRpc<void>(QStringLiteral("[PolicyOverride] "), std::move(label), std::move(action));
}

// ---- Result shapes ----

SupabaseClient &CooperativePolicyService::client()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

QList<QVariantMap> CooperativePolicyService::listResult(const QJsonValue &result, const QString &operation)
{
    // JSON null fails this test too: a procedure with nothing to list has to answer [], otherwise
    // the caller gets an error and not an empty list.
    if (!result.isArray())
        throw StateError(operation + QStringLiteral(" returned a result that is not a list."));
    QList<QVariantMap> rows;
    for (const QJsonValue &element : result.toArray()) {
        // All or nothing: if the third of five elements is not an object, the two rows already
        // converted are discarded with the exception.
        if (!element.isObject())
            throw StateError(operation + QStringLiteral(" returned a list element that is not an object."));
        rows.append(element.toObject().toVariantMap());
    }
    return rows;
}

QVariantMap CooperativePolicyService::objectResult(const QJsonValue &result, const QString &operation)
{
    if (!result.isObject())
        throw StateError(operation + QStringLiteral(" returned a result that is not an object."));
    return result.toObject().toVariantMap();
}

QString CooperativePolicyService::textResult(const QJsonValue &result)
{
    switch (result.type()) {
    case QJsonValue::String: return result.toString();
    case QJsonValue::Bool: return result.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // QJsonValue reports integers and fractions alike as Double, but its QVariant is a
        // LongLong when the number is held as an integer. Taking that path keeps each digit:
        // 9007199254740993 would turn into 9007199254740992 on its way through a double.
        const QVariant number = result.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        // The shortest form that reads back as the same double, so 2.50 gives "2.5". The 'g'
        // format switches to an exponent for very large or very small values.
        return QString::number(result.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(result.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(result.toObject()).toJson(QJsonDocument::Compact));
    // Both leave the switch and end at the "null" below. Without a default label, the compiler can
    // warn if a JSON type is not covered.
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("null");
}

// Keeps the order the query asked for. Unlike listResult it does not throw on an element that is
// not an object; toObject turns such an element into an empty map, so the output has as many
// entries as the input.
QList<QVariantMap> CooperativePolicyService::tableRows(const QJsonArray &rows)
{
    QList<QVariantMap> out;
    out.reserve(rows.size());
    for (const QJsonValue &row : rows)
        out.append(row.toObject().toVariantMap());
    return out;
}

// ---- Season policies ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::policies()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("cooperative_season_policies"));
    // Version only decides between rows of the same season: (A, 1), (B, 1), (B, 3) come back as
    // (B, 3), (B, 1), (A, 1). The chained calls change query itself, which is why their result is
    // dropped and rows() is awaited on query.
    query.select(QStringLiteral("*"))
        .order(QStringLiteral("season"), false, PostgrestQuery::Nulls::last)
        .order(QStringLiteral("version"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

QCoro::Task<std::optional<QVariantMap>> CooperativePolicyService::policyById(QString policyId)
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("cooperative_season_policies"));
    query.select(QStringLiteral("*")).eq(QStringLiteral("policy_id"), policyId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    // No match is an ordinary outcome here and not an error, so callers have to test the optional
    // before reading the row.
    if (!row)
        co_return std::nullopt;
    QVariantMap copy = row->toVariantMap();
    co_return copy;
}

// Not a coroutine: it returns the helper's task directly. That is sound because the helper has its
// own copies of the name and parameters, so nothing local to this call is needed once it returns.
QCoro::Task<QVariantMap> CooperativePolicyService::getFinancePolicyHubSnapshot()
{
    return policyRpcObject(QStringLiteral("get_finance_policy_hub_snapshot"), QJsonObject());
}

// The season is added here and not in policyDraftParams, because the update shares those
// parameters and must not send one. The call is not guarded: a failure reaches the caller without
// a log line from this layer.
QCoro::Task<QString> CooperativePolicyService::createCooperativePolicyDraft(CooperativePolicyDraft draft)
{
    QJsonObject params = policyDraftParams(draft, false);
    params.insert(QStringLiteral("p_season"), draft.season);
    return policyRpcText(QStringLiteral("create_cooperative_season_policy_draft"), params);
}

// draft.season is ignored; filling it in does not move a policy to another season. An empty
// method, channel or waterfall is left out of the request.
QCoro::Task<> CooperativePolicyService::updateCooperativePolicyDraft(QString policyId, CooperativePolicyDraft draft)
{
    QJsonObject params = policyDraftParams(draft, true);
    params.insert(QStringLiteral("p_policy_id"), policyId);
    // The parameters are captured by value because the guard stores the action in its own
    // coroutine frame, which can outlive this function. A reference capture would then point at a
    // destroyed local. The other guarded operations follow the same pattern.
    std::function<QCoro::Task<>()> action = [params] {
        return policyRpcVoid(QStringLiteral("update_cooperative_policy_draft"), params);
    };
    return guardPolicyEditRpc(QStringLiteral("updateCooperativePolicyDraft"), action);
}

// Blockers and warnings arrive as entries of the returned map, so a policy that is not ready is a
// normal result. Exceptions are left for a failed call or an answer that is not an object.
// validate below works the same way.
QCoro::Task<QVariantMap> CooperativePolicyService::getPolicyActivationReadiness(QString policyId)
{
    return policyRpcObject(QStringLiteral("get_policy_activation_readiness"), policyIdParams("p_policy_id", policyId));
}

QCoro::Task<QVariantMap> CooperativePolicyService::validate(QString policyId)
{
    return policyRpcObject(QStringLiteral("validate_cooperative_policy_set"), policyIdParams("p_policy_id", policyId));
}

QCoro::Task<> CooperativePolicyService::submitCooperativePolicyForReview(QString policyId)
{
    return policyRpcVoid(QStringLiteral("submit_cooperative_policy_for_review"), policyIdParams("p_policy_id", policyId));
}

// The reference goes out exactly as given, even when empty; no check is made on this side.
// activate below sends the same two parameters to a different procedure.
QCoro::Task<> CooperativePolicyService::approveCooperativePolicyReview(QString policyId, QString resolutionReference)
{
    QJsonObject params = policyIdParams("p_policy_id", policyId);
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference);
    return policyRpcVoid(QStringLiteral("approve_cooperative_policy_review"), params);
}

QCoro::Task<> CooperativePolicyService::activate(QString policyId, QString resolutionReference)
{
    QJsonObject params = policyIdParams("p_policy_id", policyId);
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference);
    return policyRpcVoid(QStringLiteral("activate_cooperative_policy"), params);
}

// The id goes out as p_source_policy_id, unlike the p_policy_id used by the other policy calls.
// The template argument is written out because the guard has to hand back a text.
QCoro::Task<QString> CooperativePolicyService::createCooperativePolicyRevision(QString sourcePolicyId)
{
    const QJsonObject params = policyIdParams("p_source_policy_id", sourcePolicyId);
    std::function<QCoro::Task<QString>()> action = [params] {
        return policyRpcText(QStringLiteral("create_cooperative_policy_revision"), params);
    };
    return guardPolicyEditRpc<QString>(QStringLiteral("createCooperativePolicyRevision"), action);
}

QCoro::Task<qint64> CooperativePolicyService::syncCooperativeFarmerLimitsFromPolicy(QString policyId)
{
    const QString name = QStringLiteral("sync_cooperative_farmer_limits_from_policy");
    const QJsonObject params = policyIdParams("p_policy_id", policyId);
    // Uses the raw helper because null, a number and other types each need their own treatment
    // below, which textResult would blur into text.
    const QJsonValue result = co_await policyRpc(name, params);
    if (result.isNull() || result.isUndefined())
        co_return 0;
    if (!result.isDouble())
        throw StateError(QStringLiteral("sync_cooperative_farmer_limits_from_policy returned a result that is not a number."));
    // An integer such as 12 is returned here unchanged. Other numbers go on to wholeNumber, where
    // no result means that the value does not fit a qint64 and ends in the range error, not in a
    // wrapped count.
    const QVariant number = result.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        co_return number.toLongLong();
    const std::optional<qint64> count = JsonNumbers::wholeNumber(result);
    if (!count)
        throw StateError(QStringLiteral("sync_cooperative_farmer_limits_from_policy returned a count out of range."));
    co_return *count;
}

// ---- Partnerships ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::partnerships()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("agrovet_cooperative_partnerships"));
    // The bracketed part makes PostgREST embed the related store in each row, so after conversion
    // "agrovets" holds a nested value with name and location, not a plain column.
    query.select(QStringLiteral("*,agrovets(name,location)"))
        .order(QStringLiteral("created_at"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listVerifiedAgrovets()
{
    SupabaseClient &db = client();
    PostgrestQuery query = db.from(QStringLiteral("agrovets"));
    // Just these four columns are fetched; a caller that needs another store column will not find
    // it in the map unless it is added here.
    query.select(QStringLiteral("store_id,name,location,categories_supported"))
        .eq(QStringLiteral("is_verified"), true)
        .order(QStringLiteral("name"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return tableRows(rows);
}

QCoro::Task<QString> CooperativePolicyService::createPartnership(QString storeId, QStringList categories,
                                                                 Money maxCreditPerFarmer, PartnershipTermsOptions options)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_agrovet_store_id"), storeId);
    params.insert(QStringLiteral("p_eligible_categories"),
                  policyTextArray(AgrovetCategoryUtils::normalizeForStorage(categories)));
    const QString name = QStringLiteral("create_agrovet_partnership");
    // The create has to finish first because the terms call needs the id it returns. This step is
    // not guarded, so its failure is not logged here, while a failure of the terms step is.
    const QString partnershipId = co_await policyRpcText(name, params);
    // The original categories are passed on, not the normalised ones, since updatePartnershipTerms
    // normalises them itself.
    co_await updatePartnershipTerms(categories, maxCreditPerFarmer, partnershipId, options);
    co_return partnershipId;
}

QCoro::Task<> CooperativePolicyService::updatePartnershipTerms(QStringList categories, Money maxCreditPerFarmer,
                                                               QString partnershipId, PartnershipTermsOptions options)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_partnership_id"), partnershipId);
    params.insert(QStringLiteral("p_eligible_categories"),
                  policyTextArray(AgrovetCategoryUtils::normalizeForStorage(categories)));
    params.insert(QStringLiteral("p_max_credit_per_farmer"), maxCreditPerFarmer.toJson());
    params.insert(QStringLiteral("p_notes"), policyOptionalText(options.notes));
    params.insert(QStringLiteral("p_input_credit_approval_mode"), policyOptionalText(options.inputCreditApprovalMode));
    // Written out because policyOptionalText handles texts only. A threshold that is set to zero
    // still goes through toJson; JSON null is sent only when none was given.
    if (options.inputCreditFinanceThresholdKes)
        params.insert(QStringLiteral("p_input_credit_finance_threshold_kes"),
                      options.inputCreditFinanceThresholdKes->toJson());
    else
        params.insert(QStringLiteral("p_input_credit_finance_threshold_kes"), QJsonValue(QJsonValue::Null));
    std::function<QCoro::Task<>()> action = [params] {
        return policyRpcVoid(QStringLiteral("update_agrovet_partnership_terms"), params);
    };
    return guardPolicyEditRpc(QStringLiteral("updatePartnershipTerms"), action);
}

// One procedure takes both outcomes, told apart by p_approve alone, so swapping the flag reverses
// the decision without any error on this side.
QCoro::Task<> CooperativePolicyService::reviewPartnership(bool approve, QString partnershipId)
{
    QJsonObject params = policyIdParams("p_partnership_id", partnershipId);
    params.insert(QStringLiteral("p_approve"), approve);
    params.insert(QStringLiteral("p_notes"), QJsonValue(QJsonValue::Null));
    return policyRpcVoid(QStringLiteral("review_agrovet_partnership"), params);
}

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listPartnershipPolicyOverrides(QString partnershipId)
{
    const QJsonObject params = policyIdParams("p_partnership_id", partnershipId);
    // The shape check of policyRpcList runs inside the guarded action, so an answer that is not a
    // list is logged under the override tag just like a failed request.
    std::function<QCoro::Task<QList<QVariantMap>>()> action = [params] {
        return policyRpcList(QStringLiteral("list_partnership_policy_overrides"), params);
    };
    return guardPolicyOverrideRpc<QList<QVariantMap>>(QStringLiteral("listPartnershipPolicyOverrides"), action);
}

QCoro::Task<QString> CooperativePolicyService::createPartnershipPolicyOverrideDraft(QString partnershipId)
{
    const QJsonObject params = policyIdParams("p_partnership_id", partnershipId);
    std::function<QCoro::Task<QString>()> action = [params] {
        return policyRpcText(QStringLiteral("create_partnership_policy_override_draft"), params);
    };
    return guardPolicyOverrideRpc<QString>(QStringLiteral("createPartnershipPolicyOverrideDraft"), action);
}

// Each value is sent on every call, so this is no partial update: the caller must supply the
// current value of a setting it does not want to change. Frequency and window are passed on
// without a check here.
QCoro::Task<> CooperativePolicyService::updatePartnershipPolicyOverrideDraft(QStringList categories,
                                                                             Money maxCreditPerFarmer, QString overrideId,
                                                                             QString remittanceFrequency,
                                                                             qint64 returnWindowDays)
{
    QJsonObject params = policyIdParams("p_override_id", overrideId);
    params.insert(QStringLiteral("p_eligible_categories"),
                  policyTextArray(AgrovetCategoryUtils::normalizeForStorage(categories)));
    params.insert(QStringLiteral("p_max_credit_per_farmer"), maxCreditPerFarmer.toJson());
    params.insert(QStringLiteral("p_remittance_frequency"), remittanceFrequency);
    params.insert(QStringLiteral("p_return_window_days"), QJsonValue(returnWindowDays));
    std::function<QCoro::Task<>()> action = [params] {
        return policyRpcVoid(QStringLiteral("update_partnership_policy_override_draft"), params);
    };
    return guardPolicyOverrideRpc(QStringLiteral("updatePartnershipPolicyOverrideDraft"), action);
}

QCoro::Task<> CooperativePolicyService::submitPartnershipPolicyOverride(QString overrideId)
{
    const QJsonObject params = policyIdParams("p_override_id", overrideId);
    std::function<QCoro::Task<>()> action = [params] {
        return policyRpcVoid(QStringLiteral("submit_partnership_policy_override"), params);
    };
    return guardPolicyOverrideRpc(QStringLiteral("submitPartnershipPolicyOverride"), action);
}

// The override id is the only parameter; unlike approveCooperativePolicyReview, no resolution
// reference goes with the approval.
QCoro::Task<> CooperativePolicyService::approvePartnershipPolicyOverride(QString overrideId)
{
    const QJsonObject params = policyIdParams("p_override_id", overrideId);
    std::function<QCoro::Task<>()> action = [params] {
        return policyRpcVoid(QStringLiteral("approve_partnership_policy_override"), params);
    };
    return guardPolicyOverrideRpc(QStringLiteral("approvePartnershipPolicyOverride"), action);
}
