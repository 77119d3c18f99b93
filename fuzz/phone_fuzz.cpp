// Phone numbers as typed or stored: the canonical form, the spellings of one account and
// the other phone helpers. Every spelling offered must be the same account as its source.
#include "fuzz_support.h"

#include "services/app_state.h"
#include "services/phone_text.h"
#include "services/sync/cloud_restore.h"

namespace {

bool isCanonical(const QString &phone)
{
    if (phone.isEmpty())
        return true;
    if (!phone.startsWith(QLatin1Char('+')) || phone.size() < 2)
        return false;
    for (qsizetype i = 1; i < phone.size(); ++i) {
        if (phone.at(i) < QLatin1Char('0') || phone.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString canonical = AppState::normalizePhone(input);
    KV_FUZZ_CHECK(isCanonical(canonical));
    KV_FUZZ_CHECK(AppState::normalizePhone(canonical) == canonical);
    KV_FUZZ_CHECK(PhoneText::normalize(input) == canonical);
    for (const QString &spelling : AppState::getPhoneVariations(input))
        KV_FUZZ_CHECK(AppState::normalizePhone(spelling) == canonical);
    for (const QString &spelling : CloudRestore::fallbackPhoneVariations(input))
        KV_FUZZ_CHECK(PhoneText::normalize(spelling) == canonical);
    (void)AppState::maskPhone(input);
    (void)AppState::composePhoneWithCountryCode(input, QStringLiteral("+254"));
    (void)PhoneText::sameAccount(input, canonical);
    return 0;
}
