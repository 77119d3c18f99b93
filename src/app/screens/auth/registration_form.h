#pragma once

#include <QtCore/QString>

// The rules of registration step 1, kept apart from the page so they can be checked alone.
struct RegistrationFormErrors {
    QString idNumber;
    QString firstName;
    QString phone;
    bool any() const { return !idNumber.isEmpty() || !firstName.isEmpty() || !phone.isEmpty(); }
};

namespace RegistrationForm {

RegistrationFormErrors validate(const QString &idNumber, const QString &firstName, const QString &phone);
// The typed phone trimmed, one leading "0" dropped, the country code in front.
QString composePhone(const QString &typed, const QString &countryCode);
// An SMS hook failure is explained as the Do-Not-Disturb problem it usually is.
QString smsFailureText(const QString &errorText);

} // namespace RegistrationForm
