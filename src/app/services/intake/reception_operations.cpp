// The reception desk's backend operations: farmer lookup, desk registration, approval of a
// pending plot, the member check, the delivery association and the walk-in intake that
// creates harvest and facility intake in one call.
#include "services/app_state.h"

#include "services/intake/intake_errors.h"
#include "utils/state_error.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcReception, "kavendu.intake.reception")

QCoro::Task<QVariantMap> AppStateIntake::lookupReceptionFarmer(QString nationalId)
{
    AppState &s = intakeCore();
    // Gates the call before any parameter is built or request sent; the text names the operation
    // being attempted.
    s.requireOnlineAggregator(QStringLiteral("Farmer reception lookup"));
    QJsonObject params;
    // Trimmed here, so " 123 " is looked up as "123". The form likewise keeps the trimmed ID
    // beside its result, so both refer to the same value.
    params.insert(QStringLiteral("p_national_id"), nationalId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("lookup_reception_farmer"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The farmer lookup service returned an invalid response."));
}

QCoro::Task<QVariantMap> AppStateIntake::registerFarmerAtReception(ReceptionFarmerRegistration registration)
{
    // The registration is taken by value and moved on, so the coroutine owns its data across
    // suspension and doesn't depend on the caller's object.
    co_return co_await CooperativePolicyService::registerFarmerAtReception(std::move(registration));
}

QCoro::Task<QVariantMap> AppStateIntake::approveLegacyRosterPlot(QString plotId, QString resolutionReference)
{
    co_return co_await CooperativePolicyService::approveLegacyRosterPlot(std::move(plotId), std::move(resolutionReference));
}

QCoro::Task<> AppStateIntake::assertReceptionFarmerMemberEligible(QString farmerPhone)
{
    co_await CooperativePolicyService::assertReceptionFarmerMemberEligible(std::move(farmerPhone));
}

// Best effort: the facility ID is fetched first, then the association is recorded against it.
// Being offline, having no active Supabase session or a blank phone ends it quietly.
QCoro::Task<> AppStateIntake::recordReceptionFarmerAssociation(QString farmerPhone)
{
    AppState &s = intakeCore();
    const QString phone = farmerPhone.trimmed();
    if (!s.isSupabaseActive() || !s.isOnline || phone.isEmpty())
        co_return;
    // Keeps the exception beyond the handler so that it can be logged after the try block.
    std::exception_ptr failure;
    try {
        const QJsonValue facility = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
        QString facilityId;
        // A reply that isn't a string, such as null, leaves the ID empty, and the association is
        // skipped without a warning.
        if (facility.isString())
            facilityId = facility.toString();
        if (!facilityId.isEmpty())
            co_await CooperativePolicyService::recordDeliveryAssociation(facilityId, phone);
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged and not rethrown, so a failed association can't turn an already created intake into
    // an error for createReceptionHarvestIntake.
    if (failure)
        qCWarning(lcReception).noquote() << QStringLiteral("Failed to record delivery farmer association: ")
                                                + IntakeErrors::text(failure);
}

QCoro::Task<QVariantMap> AppStateIntake::createReceptionHarvestIntake(ReceptionIntakeRequest request)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Create harvest at reception"));
    // Selects both the procedure and its error text below; the parameters come from the same
    // builder either way.
    const bool coffee = request.usesCoffeeCall();
    const QJsonObject params = IntakeParams::receptionIntake(request);
    QString procedure = QStringLiteral("create_reception_harvest_intake");
    QString invalid = QStringLiteral("The reception intake service returned an invalid response.");
    if (coffee) {
        procedure = QStringLiteral("create_coffee_form_reception_harvest_intake");
        invalid = QStringLiteral("The Coffee reception intake service returned invalid data.");
    }
    const QJsonValue reply = co_await s.backendRpc(procedure, params);
    const QVariantMap result = AppState::rpcMap(reply, invalid);
    // The request's phone wins. If it is absent or empty, the phone in the backend's result is
    // used; if that is missing too, the association step returns early.
    QString farmerPhone = request.farmerPhone.value_or(QString());
    if (farmerPhone.isEmpty())
        farmerPhone = result.value(QStringLiteral("farmer_phone")).toString();
    // Runs only after the reply has been converted, since the fallback phone comes from it.
    co_await s.recordReceptionFarmerAssociation(farmerPhone);
    // Reloads after both writes, so the refresh follows the new intake and any association.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return result;
}

bool AppStateIntake::canAccessFarmerCherryIntake() const
{
    return !intakeCore().isPrimaryDryMillFacility();
}
