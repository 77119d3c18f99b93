#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// What a phone needs before its PIN may be used.
enum class LoginRequirement {
    localUnlock,   // the PIN alone may unlock (the backend session, if any, is this phone's)
    otpRequired,   // a new SMS code must be verified first
    switchAccount, // the backend holds another phone's session, which must end first
};
// "LoginRequirement.localUnlock" and so on.
QString toString(LoginRequirement value);

// Where a registration goes once its SMS code is verified.
enum class RegistrationPath {
    newAccount, // no profile is linked to the backend user: on to the PIN step
    addRole,    // a profile exists: on to the existing-account view
};
QString toString(RegistrationPath value);

// The account behind the backend session, as the existing-account view shows it.
struct AuthenticatedAccountPreview {
    QString displayName; // never empty: the full name, or "Kavendu account"
    QString maskedPhone;
    int roleCount = 0;
};

// The details a registration keeps between its first and last step.
struct PendingRegistration {
    QString name;
    QString idType;
    QString idNumber;
    QString createdAt; // UTC, ISO-8601 with fractional seconds and a trailing Z

    // Compact JSON with the keys in the order name, idType, idNumber, createdAt.
    QString toJson() const;
    friend bool operator==(const PendingRegistration &, const PendingRegistration &) = default;
};
