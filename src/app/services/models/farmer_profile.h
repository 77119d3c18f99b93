/*
 * Describes an account's device record together with the credit entries nested in it. The entries
 * live by value in the profile's list, so they have no id of their own and are read and replaced
 * through the profile.
 */
#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QStringList>

// One input-credit entry, stored inside its FarmerProfile.
struct InputCreditLog
{
    std::optional<double> cost;
    std::optional<QString> date;
    std::optional<QString> item;

    // Compares all three optionals: an empty cost equals another empty cost, but not a cost of
    // 0.0.
    friend bool operator==(const InputCreditLog &, const InputCreditLog &) = default;
};

// The device record of one account, keyed by its canonical phone.
struct FarmerProfile
{
    qint64 id = kAutoIncrementId;
    // Separate from role below, although both start as "farmer"; setting one does not update the
    // other.
    QStringList assignedRoles{QStringLiteral("farmer")};
    Required<QString> coopMemberNo;
    Required<QString> coopName;
    Required<QString> county;
    Required<QString> deedDocumentPath;
    Required<QString> dob;
    qint64 failedPinAttempts = 0;
    Required<QString> fullName;
    Required<QString> gender;
    Required<QString> idDocumentPath;
    Required<QString> idType;
    QList<InputCreditLog> inputCreditLogs;
    bool isBiometricEnabled = false;
    // Reads as false before it is set, so only isSet() tells a recorded "no" from a question never
    // answered.
    Required<bool> isDeforestationFree;
    Required<bool> isLegalityCompliant;
    Required<QString> kycOrganizationId;
    Required<QString> kycPrimaryFacilityId;
    Required<QString> kycStatus;
    std::optional<QDateTime> lockedUntil;
    Required<QString> nationalId;
    Required<double> outstandingInputCredit;
    Required<QString> phoneNumber;
    Required<QString> pin;
    QString pinHash;
    Required<QString> primaryCommodity;
    QString role = QStringLiteral("farmer");
    QString salt;
    Required<QString> soilType;
    Required<QString> waterQuality;
    Required<QString> waterSource;
};
