// Member credit, farmer registration, the roster, reception checks and roster imports:
// the operations of CooperativePolicyService that the facility, intake, import and
// onboarding areas call. None of them logs or retries; failures reach the caller as they
// are.
#include "services/finance/cooperative_policy_service.h"

#include "platform/backend/supabase_client.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

// An absent value is sent as an explicit JSON null, so the key stays in the request. A present but
// empty text stays an empty text and does not become null.
QJsonValue memberOptionalText(const std::optional<QString> &value)
{
    if (!value)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*value);
}

// Leaves the key out of the request when the text is blank after trimming, where
// memberOptionalText would send it as null. A value of "  " adds nothing; " Nyeri " adds "Nyeri".
// Use it for arguments that the procedure can do without.
void memberInsertIfNotBlank(QJsonObject &params, const char *key, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        params.insert(QLatin1String(key), trimmed);
}

QJsonObject memberOneParam(const char *key, const QJsonValue &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

// The name and the parameters are taken by value on purpose. Most operations below are plain
// functions that return this kind of task without awaiting it, so their local params object is
// gone while the request is still running. The copies live in the coroutine frame until the reply
// arrives; reference parameters would dangle.
QCoro::Task<QJsonValue> memberRpc(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    QJsonValue result = co_await client.rpc(name, params);
    co_return result;
}

// Drops the reply but not the failure: an exception from the call still leaves through co_await. A
// task that finishes normally therefore says that the call did not throw, and nothing about what
// it answered.
QCoro::Task<> memberRpcVoid(QString name, QJsonObject params)
{
    SupabaseClient &client = CooperativePolicyService::client();
    co_await client.rpc(name, params);
}

// The service's own objectResult turns the reply into a map. It is given the procedure name as
// well, and memberRpcList does the same with listResult; textResult takes the reply alone.
QCoro::Task<QVariantMap> memberRpcObject(QString name, QJsonObject params)
{
    const QJsonValue result = co_await memberRpc(name, params);
    co_return CooperativePolicyService::objectResult(result, name);
}

QCoro::Task<QList<QVariantMap>> memberRpcList(QString name, QJsonObject params)
{
    const QJsonValue result = co_await memberRpc(name, params);
    co_return CooperativePolicyService::listResult(result, name);
}

QCoro::Task<QString> memberRpcText(QString name, QJsonObject params)
{
    const QJsonValue result = co_await memberRpc(name, params);
    co_return CooperativePolicyService::textResult(result);
}

} // namespace

// ---- Member credit and the roster ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listFacilityDuvevor(std::optional<QString> search,
                                                                             std::optional<QString> sourceFilter)
{
    // Both filters are sent every time, as null when absent, and a search text goes out untrimmed.
    // The page is fixed at the first 50 rows, so a member beyond them is reached by narrowing the
    // search, not by paging.
    QJsonObject params;
    params.insert(QStringLiteral("p_source_filter"), memberOptionalText(sourceFilter));
    params.insert(QStringLiteral("p_search"), memberOptionalText(search));
    params.insert(QStringLiteral("p_limit"), 50);
    params.insert(QStringLiteral("p_offset"), 0);
    return memberRpcList(QStringLiteral("list_facility_duvevor_with_credit_exposure"), params);
}

// The first row whose status is exactly "active" decides. Without one, the first row of the list
// supplies the season, whatever its status. For example, draft 2025 then active 2024 gives 2024,
// while draft 2025 then superseded 2024 gives 2025.
std::optional<QString> CooperativePolicyService::activeSeasonOf(const QList<QVariantMap> &policies)
{
    for (const QVariantMap &row : policies) {
        if (row.value(QStringLiteral("status")).toString() != QLatin1String("active"))
            continue;
        const QVariant season = row.value(QStringLiteral("season"));
        // An active policy without a season ends the search with no answer. Continuing here would
        // report the season of a later or inactive policy in place of the active one.
        if (!season.isValid() || season.isNull())
            return std::nullopt;
        return season.toString();
    }
    // This fallback depends on the order of the list passed in, so a change to how the policies
    // are sorted changes the season returned when none is active.
    if (!policies.isEmpty()) {
        const QVariant season = policies.first().value(QStringLiteral("season"));
        if (season.isValid() && !season.isNull())
            return season.toString();
    }
    return std::nullopt;
}

// A season from here does not prove that a policy is active, because activeSeasonOf can fall back
// to the first row. Callers that need an active policy must check its status themselves.
QCoro::Task<std::optional<QString>> CooperativePolicyService::activePolicySeason()
{
    const QList<QVariantMap> rows = co_await policies();
    std::optional<QString> season = activeSeasonOf(rows);
    co_return season;
}

// The procedure answers with a list, of which the first row is used and the rest ignored. An empty
// list, a reply that is no list and a first entry that is no object all give no value, so callers
// cannot tell them apart. A failed call is different: it throws.
QCoro::Task<std::optional<QVariantMap>> CooperativePolicyService::farmerCreditLimitForSeason(QString farmerPhone,
                                                                                            QString season)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), farmerPhone.trimmed());
    params.insert(QStringLiteral("p_season"), season.trimmed());
    const QJsonValue result = co_await memberRpc(QStringLiteral("list_farmer_credit_limit_for_phone"), params);
    if (!result.isArray() || result.toArray().isEmpty())
        co_return std::nullopt;
    const QJsonValue first = result.toArray().first();
    if (!first.isObject())
        co_return std::nullopt;
    QVariantMap row = first.toObject().toVariantMap();
    co_return row;
}

// The phone and season are sent exactly as given, and the amount in the JSON form that Money
// defines. The reply is dropped, so a caller that wants the stored limit has to read it with
// farmerCreditLimitForSeason.
QCoro::Task<> CooperativePolicyService::upsertCreditLimit(QString farmerPhone, bool frozen, Money maxCreditAmount,
                                                          QString season)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), farmerPhone);
    params.insert(QStringLiteral("p_season"), season);
    params.insert(QStringLiteral("p_max_credit_amount"), maxCreditAmount.toJson());
    params.insert(QStringLiteral("p_is_frozen"), frozen);
    return memberRpcVoid(QStringLiteral("upsert_cooperative_farmer_credit_limit"), params);
}

// Sends the draft only; approval is a separate call, approveFarmerCreditLimitException, which
// needs the exception's id. The four texts are trimmed, and one that is blank still goes out as an
// empty text, so its key is not left out.
QCoro::Task<QString> CooperativePolicyService::createFarmerCreditLimitExceptionDraft(Money approvedMaxCredit,
                                                                                    QString farmerPhone, QString reason,
                                                                                    QString resolutionReference,
                                                                                    QString season)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), farmerPhone.trimmed());
    params.insert(QStringLiteral("p_season"), season.trimmed());
    params.insert(QStringLiteral("p_approved_max_credit"), approvedMaxCredit.toJson());
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference.trimmed());
    return memberRpcText(QStringLiteral("create_farmer_credit_limit_exception_draft"), params);
}

QCoro::Task<> CooperativePolicyService::approveFarmerCreditLimitException(QString exceptionId)
{
    return memberRpcVoid(QStringLiteral("approve_farmer_credit_limit_exception"),
                         memberOneParam("p_exception_id", exceptionId));
}

// All four keys are sent with the caller's text unchanged, including empty ones. Neither trimming
// nor a blank check happens on the way.
QCoro::Task<QVariantMap> CooperativePolicyService::registerFarmerUnderFacility(QString coopMemberNo, QString fullName,
                                                                               QString nationalId, QString phone)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_full_name"), fullName);
    params.insert(QStringLiteral("p_phone"), phone);
    params.insert(QStringLiteral("p_national_id"), nationalId);
    params.insert(QStringLiteral("p_coop_member_no"), coopMemberNo);
    return memberRpcObject(QStringLiteral("register_farmer_under_facility"), params);
}

// ---- Reception ----

QCoro::Task<QVariantMap> CooperativePolicyService::registerFarmerAtReception(ReceptionFarmerRegistration registration)
{
    // The fields follow three rules. The four identity texts are sent as given, the area is sent
    // as null when absent, and the remaining texts are trimmed and left out when blank. With no
    // area, a county of " " and a plot name of " Plot A ", the request has p_area_ha null, no
    // p_county, and p_plot_name "Plot A".
    QJsonObject params;
    params.insert(QStringLiteral("p_full_name"), registration.fullName);
    params.insert(QStringLiteral("p_phone"), registration.phone);
    params.insert(QStringLiteral("p_national_id"), registration.nationalId);
    params.insert(QStringLiteral("p_coop_member_no"), registration.coopMemberNo);
    // The test is for presence, not for value, so an area given as 0 is sent as 0 and not as null.
    if (registration.areaHa)
        params.insert(QStringLiteral("p_area_ha"), *registration.areaHa);
    else
        params.insert(QStringLiteral("p_area_ha"), QJsonValue(QJsonValue::Null));
    // The county is optional, so it is checked before it is read. An absent county and a blank one
    // end the same way, with no p_county in the request.
    if (registration.county)
        memberInsertIfNotBlank(params, "p_county", *registration.county);
    memberInsertIfNotBlank(params, "p_primary_commodity", registration.primaryCommodity);
    memberInsertIfNotBlank(params, "p_plot_name", registration.plotName);
    memberInsertIfNotBlank(params, "p_commodities", registration.commodities);
    return memberRpcObject(QStringLiteral("register_farmer_at_reception"), params);
}

// There is no yes or no to read: the reply is dropped, so a refusal can reach the caller only as a
// failure of the call. The caller must await the task before it goes on, or it will miss that
// failure.
QCoro::Task<> CooperativePolicyService::assertReceptionFarmerMemberEligible(QString farmerPhone)
{
    return memberRpcVoid(QStringLiteral("assert_reception_farmer_member_eligible"),
                         memberOneParam("p_farmer_phone", farmerPhone.trimmed()));
}

QCoro::Task<QVariantMap> CooperativePolicyService::approveLegacyRosterPlot(QString plotId, QString resolutionReference)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_plot_id"), plotId);
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference.trimmed());
    // The evidence is sent as an empty object, not as null, and the bulk approval does the same.
    params.insert(QStringLiteral("p_evidence_json"), QJsonObject());
    return memberRpcObject(QStringLiteral("approve_legacy_roster_plot"), params);
}

QCoro::Task<> CooperativePolicyService::recordDeliveryAssociation(QString facilityId, QString farmerPhone)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), farmerPhone);
    params.insert(QStringLiteral("p_facility_id"), facilityId);
    return memberRpcVoid(QStringLiteral("record_delivery_farmer_association"), params);
}

// ---- Roster plots and imports ----

QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listPendingRosterPlots()
{
    // Asks for the first 100 pending plots only. A longer queue is cut off there, and the result
    // carries no sign of it.
    QJsonObject params;
    params.insert(QStringLiteral("p_limit"), 100);
    params.insert(QStringLiteral("p_offset"), 0);
    return memberRpcList(QStringLiteral("list_pending_roster_plots"), params);
}

// The whole list travels in one call and comes back as one result map. The ids keep their order,
// and neither duplicates nor an empty list are filtered out before sending.
QCoro::Task<QVariantMap> CooperativePolicyService::approveLegacyRosterPlotsBulk(QStringList plotIds,
                                                                                QString resolutionReference)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_plot_ids"), QJsonArray::fromStringList(plotIds));
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference.trimmed());
    params.insert(QStringLiteral("p_evidence_json"), QJsonObject());
    return memberRpcObject(QStringLiteral("approve_legacy_roster_plots_bulk"), params);
}

// A blank file name or hash is left out, so with both blank the call carries no arguments. The
// later import steps each take a batch id, and nothing here remembers one between calls: the
// caller has to carry it.
QCoro::Task<QString> CooperativePolicyService::createFarmerImportBatch(QString fileHash, QString fileName)
{
    QJsonObject params;
    memberInsertIfNotBlank(params, "p_filename", fileName);
    memberInsertIfNotBlank(params, "p_file_hash", fileHash);
    return memberRpcText(QStringLiteral("create_farmer_import_batch"), params);
}

// All rows go in a single request, in the order given and with their keys unchanged. An empty list
// is still sent, as an empty array.
QCoro::Task<QVariantMap> CooperativePolicyService::stageFarmerImportRows(QString batchId, QList<QVariantMap> rows)
{
    QJsonArray array;
    for (const QVariantMap &row : rows)
        array.append(QJsonObject::fromVariantMap(row));
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), batchId);
    params.insert(QStringLiteral("p_rows"), array);
    return memberRpcObject(QStringLiteral("stage_farmer_import_rows"), params);
}

QCoro::Task<QVariantMap> CooperativePolicyService::validateFarmerImportBatch(QString batchId)
{
    return memberRpcObject(QStringLiteral("validate_farmer_import_batch"), memberOneParam("p_batch_id", batchId));
}

QCoro::Task<QVariantMap> CooperativePolicyService::previewFarmerImportBatch(QString batchId)
{
    return memberRpcObject(QStringLiteral("preview_farmer_import_batch"), memberOneParam("p_batch_id", batchId));
}

// Does not look at what validation or the preview reported; the caller decides from those results
// whether to commit. The reference is trimmed, the batch id is not.
QCoro::Task<QVariantMap> CooperativePolicyService::commitFarmerImportBatch(QString batchId, QString resolutionReference)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), batchId);
    params.insert(QStringLiteral("p_resolution_reference"), resolutionReference.trimmed());
    return memberRpcObject(QStringLiteral("commit_farmer_import_batch"), params);
}

// ---- Sign-in and onboarding ----

QCoro::Task<> CooperativePolicyService::upsertFarmerAssociation(QString coopMemberNo, QString organizationId,
                                                                std::optional<QString> primaryFacilityId)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_organization_id"), organizationId);
    params.insert(QStringLiteral("p_coop_member_no"), coopMemberNo);
    // The source is fixed, so associations made through this method are all marked as coming from
    // registration.
    params.insert(QStringLiteral("p_association_source"), QStringLiteral("registration"));
    params.insert(QStringLiteral("p_primary_facility_id"), memberOptionalText(primaryFacilityId));
    return memberRpcVoid(QStringLiteral("upsert_farmer_organization_association"), params);
}

// An absent or blank county sends no arguments at all, which leaves the list without a county
// filter. The county is trimmed when there is one.
QCoro::Task<QList<QVariantMap>> CooperativePolicyService::listVerifiedCooperatives(std::optional<QString> county)
{
    QJsonObject params;
    if (county)
        memberInsertIfNotBlank(params, "p_county", *county);
    return memberRpcList(QStringLiteral("list_verified_cooperatives"), params);
}
