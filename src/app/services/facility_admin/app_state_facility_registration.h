#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;

// What the aggregator facility application carries to the backend. The official phone
// only names the operator in the diagnostics; the backend takes the operator from the
// signed-in session.
struct AggregatorRegistrationInput {
    QString businessName;
    QStringList commodities;
    QString county;
    QString kraPin;
    QString ownerName;
    QString permitNumber;
    QString officialPhone;
    QString primaryFacilityType;
    double storageCapacityMt = 0;
};

// The facility's own application (registration of a collection hub, wet mill or dry mill)
// and its farmer roster with member credit limits. AppState derives from this class.
class AppStateFacilityRegistration
{
public:
    // ---- Facility application ----
    // The signed-in operator's row of aggregator_facilities (business_name, owner_name,
    // county, storage_capacity_mt, commodities, kra_pin, permit_number,
    // primary_facility_type, verification_status), tried under each spelling of the phone.
    // Never fails: offline, without a backend or after failed reads it gives none.
    QCoro::Task<std::optional<QVariantMap>> loadOwnAggregatorFacilityApplication();
    // Sends the application (submit_aggregator_facility_application) and records the
    // aggregator enrolment with the returned status ("submitted" when none) in the
    // device's enrolment cache. Needs the backend session of the signed-in phone. The log
    // names the operator by the masked phone only.
    QCoro::Task<> submitAggregatorRegistration(AggregatorRegistrationInput input);
    // The diagnostic lines of a failed backend call: the label and the error, for a REST
    // refusal its message, code, details and hint, then the label's stack line.
    static QStringList postgrestFailureLines(const QString &label, const std::exception_ptr &error);
    static void logPostgrestFailure(const QString &label, const std::exception_ptr &error);

    // ---- Farmer roster and member credit (forwarded to CooperativePolicyService) ----
    QCoro::Task<QList<QVariantMap>> listFacilityDuvevor(std::optional<QString> search, std::optional<QString> sourceFilter);
    QCoro::Task<std::optional<QString>> activeCooperativePolicySeason();
    QCoro::Task<std::optional<QVariantMap>> farmerCreditLimitForSeason(QString farmerPhone, QString season);
    QCoro::Task<> upsertCooperativeFarmerCreditLimit(QString farmerPhone, bool frozen, Money maxCreditAmount, QString season);
    QCoro::Task<QString> createFarmerCreditLimitExceptionDraft(Money approvedMaxCredit, QString farmerPhone, QString reason,
                                                               QString resolutionReference, QString season);
    QCoro::Task<> approveFarmerCreditLimitException(QString exceptionId);
    QCoro::Task<QVariantMap> registerFarmerUnderFacility(QString coopMemberNo, QString fullName, QString nationalId,
                                                         QString phone);

protected:
    AppStateFacilityRegistration() = default;
    ~AppStateFacilityRegistration() = default;

private:
    AppState &registrationCore();
};
