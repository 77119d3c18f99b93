/*
 * Checks the fields of registration step 1, builds the full phone number and rewrites one kind of
 * SMS error, all as plain functions of the text passed in.
 */
#include "screens/auth/registration_form.h"

namespace RegistrationForm {

RegistrationFormErrors validate(const QString &idNumber, const QString &firstName, const QString &phone)
{
    RegistrationFormErrors errors;
    // Spaces around the ID do not count: " 1234 " trims to 4 characters and is refused, while
    // "12345" passes.
    const QString id = idNumber.trimmed();
    if (id.isEmpty())
        errors.idNumber = QStringLiteral("Please enter ID number");
    else if (id.size() < 5)
        errors.idNumber = QStringLiteral("Invalid ID number");
    if (firstName.trimmed().isEmpty())
        errors.firstName = QStringLiteral("Please enter first name");
    if (phone.isEmpty())
        errors.phone = QStringLiteral("Please enter phone number");
    else if (phone.size() < 9)
        errors.phone = QStringLiteral("Please enter a valid phone number");
    return errors;
}

QString composePhone(const QString &typed, const QString &countryCode)
{
    QString local = typed.trimmed();
    // One zero goes at most: with "+254", "0700000000" becomes "+254700000000", and a number
    // without a leading zero is joined as it is.
    if (local.startsWith(QLatin1Char('0')))
        local.remove(0, 1);
    return countryCode + local;
}

QString smsFailureText(const QString &errorText)
{
    if (errorText.contains(QLatin1String("Invalid payload sent to hook")) || errorText.contains(QLatin1String("unexpected_failure")))
        return QStringLiteral("Failed to send verification SMS. This usually means your phone number is on the Safaricom Do "
                              "Not Disturb (DND) blacklist. Please whitelist your number by dialing *456# or use a different "
                              "phone number.");
    return errorText;
}

} // namespace RegistrationForm
