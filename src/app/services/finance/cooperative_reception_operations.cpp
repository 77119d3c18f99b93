// The reception-desk operations of the cooperative policy service: desk registration of a
// walk-in farmer, the approval of a pending roster plot, the member check before intake
// and the delivery association.
#include "services/finance/cooperative_policy_service.h"

#include "platform/backend/supabase_client.h"

namespace {

// Text that is empty or only spaces adds no key at all, so the backend sees the parameter as
// absent and not as an empty string. For example "  maize " is sent as "maize", while "   " is not
// sent.
void receptionInsertWhenNotBlank(QJsonObject &params, const char *key, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty())
        params.insert(QLatin1String(key), trimmed);
}

// The name, phone, national id and member number go in exactly as the desk form gave them, present
// even when empty. Only the optional texts pass through the trimming helper.
QJsonObject receptionRegistrationParams(const ReceptionFarmerRegistration &r)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_full_name"), r.fullName);
    params.insert(QStringLiteral("p_phone"), r.phone);
    params.insert(QStringLiteral("p_national_id"), r.nationalId);
    params.insert(QStringLiteral("p_coop_member_no"), r.memberNumber);
    // Two tests apply to the county: the optional must hold a value before it is dereferenced, and
    // a held but blank value is still dropped by the helper.
    if (r.county)
        receptionInsertWhenNotBlank(params, "p_county", *r.county);
    receptionInsertWhenNotBlank(params, "p_primary_commodity", r.primaryCommodity);
    receptionInsertWhenNotBlank(params, "p_plot_name", r.plotName);
    // The area is sent on every registration, so an area of 0 reaches the backend as 0 and is not
    // treated as missing.
    params.insert(QStringLiteral("p_area_ha"), r.areaHa);
    receptionInsertWhenNotBlank(params, "p_commodities", r.commodities);
    return params;
}

QJsonObject receptionApprovalParams(const QString &plotId, const QString &reference)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_plot_id"), plotId);
    // The reference is trimmed but not tested, so a blank one is still sent, as an empty string.
    params.insert(QStringLiteral("p_resolution_reference"), reference.trimmed());
    params.insert(QStringLiteral("p_evidence_json"), QJsonObject());
    return params;
}

QJsonObject receptionPhoneParams(const QString &phone)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), phone.trimmed());
    return params;
}

// Both arguments are strings, so the compiler will not notice a swap: the facility comes first,
// the phone second, as in recordDeliveryAssociation.
QJsonObject receptionAssociationParams(const QString &facilityId, const QString &phone)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_farmer_phone"), phone);
    params.insert(QStringLiteral("p_facility_id"), facilityId);
    return params;
}

} // namespace

// The registration is taken by value because the coroutine keeps it in its own frame; the caller's
// object may be gone by the time the call resumes.
QCoro::Task<QVariantMap> CooperativePolicyService::registerFarmerAtReception(ReceptionFarmerRegistration registration)
{
    SupabaseClient &backend = client();
    const QJsonObject params = receptionRegistrationParams(registration);
    const QJsonValue result = co_await backend.rpc(QStringLiteral("register_farmer_at_reception"), params);
    co_return objectResult(result, QStringLiteral("register_farmer_at_reception"));
}

QCoro::Task<QVariantMap> CooperativePolicyService::approveLegacyRosterPlot(QString plotId, QString resolutionReference)
{
    SupabaseClient &backend = client();
    const QJsonObject params = receptionApprovalParams(plotId, resolutionReference);
    const QJsonValue result = co_await backend.rpc(QStringLiteral("approve_legacy_roster_plot"), params);
    co_return objectResult(result, QStringLiteral("approve_legacy_roster_plot"));
}

// There is no result to read: the reply is dropped, so normal completion is the only sign of
// eligibility. A refusal has to arrive as an exception from the awaited call, and it passes
// straight to the caller.
QCoro::Task<> CooperativePolicyService::assertReceptionFarmerMemberEligible(QString farmerPhone)
{
    SupabaseClient &backend = client();
    const QJsonObject params = receptionPhoneParams(farmerPhone);
    co_await backend.rpc(QStringLiteral("assert_reception_farmer_member_eligible"), params);
}

QCoro::Task<> CooperativePolicyService::recordDeliveryAssociation(QString facilityId, QString farmerPhone)
{
    SupabaseClient &backend = client();
    const QJsonObject params = receptionAssociationParams(facilityId, farmerPhone);
    co_await backend.rpc(QStringLiteral("record_delivery_farmer_association"), params);
}
