/*
 * Passes both phone conversions on to AppStateAuth, so its rules hold here unchanged.
 */
#include "services/phone_text.h"

#include "services/auth/app_state_auth.h"

namespace PhoneText {

QString digits(const QString &phone)
{
    return AppStateAuth::phoneDigits(phone);
}

QString normalize(const QString &phone)
{
    return AppStateAuth::normalizePhone(phone);
}

} // namespace PhoneText
