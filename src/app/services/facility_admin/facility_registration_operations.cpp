// The facility's own application (aggregator facility registration) and the farmer
// roster's member credit operations.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/auth/auth_support.h"
#include "services/facility_admin/aggregator_registration_rules.h"
#include "services/finance/cooperative_policy_service.h"
#include "utils/failure_text.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Both log helpers below write to this category, so a logging rule on its name governs the
// messages of this source.
Q_LOGGING_CATEGORY(lcAggregatorVerification, "kavendu.facility.registration")

namespace {

// Starts the main lines of a log entry; the indented detail lines of a backend refusal go without
// it.
const QString kRegistrationTag = QStringLiteral("[AggregatorVerification] ");

// Logging from plain functions: a category used inside a coroutine would sit in its frame.
void registrationInfo(const QString &line)
{
    qCInfo(lcAggregatorVerification).noquote() << line;
}

void registrationWarning(const QString &line)
{
    qCWarning(lcAggregatorVerification).noquote() << line;
}

// The one-line text of a failure for the log. The fallback covers a failure for which FailureText
// has no text.
QString registrationErrorText(const std::exception_ptr &error)
{
    return FailureText::of(error).value_or(QStringLiteral("Unknown error"));
}

} // namespace

// The cast is checked at compile time only, so it holds just as long as this object is the base
// part of an AppState. Creating this class on its own and calling the method would be undefined
// behaviour.
AppState &AppStateFacilityRegistration::registrationCore()
{
    return static_cast<AppState &>(*this);
}

// Builds the log lines without writing them. A PostgrestException gives six lines: the heading,
// message, code, details, hint and the closing marker. Another failure, or a null pointer, gives
// only the heading and the marker.
QStringList AppStateFacilityRegistration::postgrestFailureLines(const QString &label, const std::exception_ptr &error)
{
    QStringList lines{kRegistrationTag + label + QStringLiteral(": ") + registrationErrorText(error)};
    try {
        // Rethrowing is how the concrete type behind an exception_ptr is recovered. The null test
        // is needed because rethrowing a null pointer is undefined behaviour.
        if (error)
            std::rethrow_exception(error);
    } catch (const PostgrestException &rest) {
        lines.append(QStringLiteral("  message: ") + rest.message());
        lines.append(QStringLiteral("  code: ") + rest.code);
        lines.append(QStringLiteral("  details: ") + rest.details);
        lines.append(QStringLiteral("  hint: ") + rest.hint);
    } catch (...) {
    }
    // A C++ exception carries no stack trace; the line marks where it was passed on.
    lines.append(kRegistrationTag + label + QStringLiteral(" stack trace"));
    return lines;
}

// Writes a separate log record for each line, so each carries the category and can be filtered by
// itself.
void AppStateFacilityRegistration::logPostgrestFailure(const QString &label, const std::exception_ptr &error)
{
    for (const QString &line : postgrestFailureLines(label, error))
        registrationWarning(line);
}

// Looks for the application under each spelling of the user's phone and returns the first row
// found. A query that fails is logged and the next spelling is tried. An empty result can
// therefore mean that there is no application, that the app is offline, or that the queries
// failed; the caller cannot tell these apart.
QCoro::Task<std::optional<QVariantMap>> AppStateFacilityRegistration::loadOwnAggregatorFacilityApplication()
{
    AppState &s = registrationCore();
    // Offline or without an active backend the answer is empty at once, with no query and no log
    // line.
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return std::nullopt;
    const QString columns = QStringLiteral("business_name, owner_name, county, storage_capacity_mt, commodities, kra_pin, "
                                           "permit_number, primary_facility_type, verification_status");
    // The order of the variations matters: when rows exist under two spellings, the earlier
    // spelling wins and the later one is not queried.
    for (const QString &spelling : AppState::getPhoneVariations(s.userPhone())) {
        // Declared inside the loop so that it starts out null for each spelling; otherwise one
        // failure would be logged again after a later query that succeeded.
        std::exception_ptr failure;
        try {
            PostgrestQuery query = AuthSupport::client().from(QStringLiteral("aggregator_facilities"));
            // The limit leaves maybeSingle at most one row to handle, even where one phone has
            // several applications.
            query.select(columns).eq(QStringLiteral("operator_phone"), spelling).limit(1);
            const std::optional<QJsonObject> row = co_await query.maybeSingle();
            if (row)
                co_return row->toVariantMap();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            registrationWarning(kRegistrationTag + QStringLiteral("load own application failed: ") + registrationErrorText(failure));
    }
    co_return std::nullopt;
}

// Sends the application, records the enrollment locally once the backend has accepted it, and then
// tells the listeners. A failure is logged and rethrown, so the caller still has to handle it. The
// phone appears in the log only in masked form.
QCoro::Task<> AppStateFacilityRegistration::submitAggregatorRegistration(AggregatorRegistrationInput input)
{
    AppState &s = registrationCore();
    // The official phone serves only the log text in this method and is not among the parameters
    // sent. A blank one is replaced by the session's phone.
    const QString diagnosticPhone = input.officialPhone.trimmed().isEmpty() ? s.userPhone() : input.officialPhone;
    const QString masked = AppState::maskPhone(AppState::normalizePhone(diagnosticPhone));
    registrationInfo(kRegistrationTag + QStringLiteral("submit requested for ") + masked);

    // Checked before anything is sent and outside the try below, so this refusal gets its own
    // warning and is not logged as a failed procedure call.
    const bool sessionMatches = s.hasCurrentSupabasePhoneSession();
    if (!sessionMatches) {
        registrationWarning(kRegistrationTag + QStringLiteral("submission blocked for ") + masked
                   + QStringLiteral(": the backend session belongs to another phone"));
        throw StateError(QStringLiteral("Sign in with the SMS OTP for this phone before submitting a facility application."));
    }
    // Lengths only: names, tax and permit numbers stay out of the log.
    registrationInfo(kRegistrationTag + QStringLiteral("params: business_name.length=") + QString::number(input.businessName.size())
               + QStringLiteral(", owner_name.length=") + QString::number(input.ownerName.size())
               + QStringLiteral(", county.length=") + QString::number(input.county.size())
               + QStringLiteral(", kra_pin.length=") + QString::number(input.kraPin.size())
               + QStringLiteral(", permit_number.length=") + QString::number(input.permitNumber.size())
               + QStringLiteral(", storage_capacity_mt=") + QString::number(input.storageCapacityMt)
               + QStringLiteral(", commodities=") + QString::number(input.commodities.size()) + QStringLiteral(" [")
               + input.commodities.join(QStringLiteral(", ")) + QStringLiteral("], primary_facility_type=")
               + input.primaryFacilityType + QStringLiteral(", session_matches=")
               + (sessionMatches ? QStringLiteral("true") : QStringLiteral("false")));

    // Holds the failure until after the handler. The try covers the call, the check of its reply
    // and the local record, so an error in any of the three is logged and rethrown in the same
    // way.
    std::exception_ptr failure;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_business_name"), input.businessName);
        params.insert(QStringLiteral("p_owner_name"), input.ownerName);
        params.insert(QStringLiteral("p_county"), input.county);
        params.insert(QStringLiteral("p_storage_capacity_mt"), input.storageCapacityMt);
        // The list travels as a JSON array of strings; an empty list is sent as an empty array.
        params.insert(QStringLiteral("p_commodities"), QJsonArray::fromStringList(input.commodities));
        params.insert(QStringLiteral("p_kra_pin"), input.kraPin);
        params.insert(QStringLiteral("p_permit_number"), input.permitNumber);
        params.insert(QStringLiteral("p_primary_facility_type"), input.primaryFacilityType);
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("submit_aggregator_facility_application"), params);
        const QVariantMap result = AppState::rpcMap(reply, QStringLiteral("Facility registration did not return a status."));
        const QVariant returned = result.value(QStringLiteral("status"));
        // A missing, null or empty status is read as "submitted", since the call itself succeeded.
        // {"status": "approved"} stays "approved", while {"status": ""} becomes "submitted".
        const QString status = returned.isNull() || returned.toString().isEmpty() ? QStringLiteral("submitted")
                                                                                  : returned.toString();

        const QString role = UserRole(UserRole::aggregator).name();
        // Runs only after the reply has passed rpcMap, so a refused application leaves no local
        // enrollment. The submission time comes from the app's own clock, not from the reply. The
        // capacity is stored under capacity_mt although the procedure's parameter is
        // p_storage_capacity_mt, and the tax PIN and permit number are not stored here.
        s.recordRoleEnrollment(role, {
                                         {QStringLiteral("role"), role},
                                         {QStringLiteral("status"), status},
                                         {QStringLiteral("onboarding_step"), 4},
                                         {QStringLiteral("submitted_at"), Clock::current().now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
                                         {QStringLiteral("business_name"), input.businessName},
                                         {QStringLiteral("owner_name"), input.ownerName},
                                         {QStringLiteral("county"), input.county},
                                         {QStringLiteral("capacity_mt"), input.storageCapacityMt},
                                         {QStringLiteral("primary_facility_type"), input.primaryFacilityType},
                                     });
        // Needed for the log line only; a reply without the id is still a success.
        const QString facility = result.value(QStringLiteral("facility_id")).toString();
        registrationInfo(kRegistrationTag + QStringLiteral("submission succeeded for ") + masked + QStringLiteral("; status=") + status
                   + QStringLiteral(", facility=") + (facility.isEmpty() ? QStringLiteral("unknown") : facility));
    } catch (...) {
        failure = std::current_exception();
    }
    // Rethrows the stored failure after logging it, so the caller sees the same kind of error as
    // the log. The listeners are not notified on this path.
    if (failure) {
        logPostgrestFailure(QStringLiteral("submit_aggregator_facility_application failed for ") + masked, failure);
        std::rethrow_exception(failure);
    }
    // Comes after the enrollment has been recorded, so that a listener reading the state finds the
    // new status.
    s.notifyListeners();
}

// Both filters are taken by value because a coroutine may outlive the caller's arguments; they are
// then moved on to the policy service. An absent filter is passed along as absent.
QCoro::Task<QList<QVariantMap>> AppStateFacilityRegistration::listFacilityDuvevor(std::optional<QString> search,
                                                                                std::optional<QString> sourceFilter)
{
    co_return co_await CooperativePolicyService::listFacilityDuvevor(std::move(search), std::move(sourceFilter));
}

QCoro::Task<std::optional<QString>> AppStateFacilityRegistration::activeCooperativePolicySeason()
{
    co_return co_await CooperativePolicyService::activePolicySeason();
}

// An empty optional from the service is handed on as it is, so the caller must be ready for a
// farmer without a limit.
QCoro::Task<std::optional<QVariantMap>> AppStateFacilityRegistration::farmerCreditLimitForSeason(QString farmerPhone,
                                                                                               QString season)
{
    co_return co_await CooperativePolicyService::farmerCreditLimitForSeason(std::move(farmerPhone), std::move(season));
}

// Failures pass through unlogged, and this method itself sends no listener notification after the
// write.
QCoro::Task<> AppStateFacilityRegistration::upsertCooperativeFarmerCreditLimit(QString farmerPhone, bool frozen,
                                                                              Money maxCreditAmount, QString season)
{
    co_await CooperativePolicyService::upsertCreditLimit(std::move(farmerPhone), frozen, maxCreditAmount, std::move(season));
}

// Four QString arguments follow the amount, so two of them swapped would still compile. Keep their
// order in step with the service's method when either signature changes.
QCoro::Task<QString> AppStateFacilityRegistration::createFarmerCreditLimitExceptionDraft(Money approvedMaxCredit,
                                                                                         QString farmerPhone, QString reason,
                                                                                         QString resolutionReference,
                                                                                         QString season)
{
    co_return co_await CooperativePolicyService::createFarmerCreditLimitExceptionDraft(
        approvedMaxCredit, std::move(farmerPhone), std::move(reason), std::move(resolutionReference), std::move(season));
}

// Approval is a step apart from creating the draft above, and it needs the id of an existing
// exception.
QCoro::Task<> AppStateFacilityRegistration::approveFarmerCreditLimitException(QString exceptionId)
{
    co_await CooperativePolicyService::approveFarmerCreditLimitException(std::move(exceptionId));
}

// All four arguments are QStrings and the compiler cannot notice a mix-up; the member number comes
// first and the phone last.
QCoro::Task<QVariantMap> AppStateFacilityRegistration::registerFarmerUnderFacility(QString coopMemberNo, QString fullName,
                                                                                  QString nationalId, QString phone)
{
    co_return co_await CooperativePolicyService::registerFarmerUnderFacility(std::move(coopMemberNo), std::move(fullName),
                                                                            std::move(nationalId), std::move(phone));
}
