// The PIN hash (current PBKDF2 form and the older SHA-256 form), the salt, the check of a
// typed PIN against a local profile and the check for the signed-in account.
#include "services/app_state.h"

#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "services/auth/auth_support.h"
#include "services/isar_service.h"
#include "utils/state_error.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonObject>
#include <QtCore/QMessageAuthenticationCode>

namespace {

// Stored hashes depend on both values. Changing either makes PINs saved in the current form stop
// matching, as the record does not hold the numbers it was hashed with.
constexpr int kPbkdf2Iterations = 10000;
constexpr int kPbkdf2KeyLength = 32;

// The peppers are read once and kept out of every log line.
const QString &pepper(bool legacy)
{
    // Both peppers are read on the first call, whichever of them is asked for, and each is
    // registered as a secret before it can be used.
    static const QString current = [] {
        const QString value = BuildSettings::pinPepper();
        Logging::registerSecret(value);
        return value;
    }();
    static const QString older = [] {
        const QString value = BuildSettings::legacyPinPepper();
        Logging::registerSecret(value);
        return value;
    }();
    return legacy ? older : current;
}

// PBKDF2 (RFC 8018) with HMAC-SHA-256. Written here rather than taken from Qt Network's
// QPasswordDigestor, which would load the network stack for a PIN check.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    QByteArray key;
    // Blocks count from 1, and the number is appended to the salt as four bytes, highest first.
    // One SHA-256 block is 32 bytes, so the key length used here takes a single pass.
    for (quint32 block = 1; key.size() < length; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // Starts at 1 because the first round was done above; 10000 iterations mean 9999 more
        // here. Each result feeds the next round and is folded into t by XOR.
        for (int i = 1; i < iterations; ++i) {
            // Resets the message only; the key given to the constructor stays in force.
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype b = 0; b < t.size(); ++b)
                t[b] = char(t[b] ^ u[b]);
        }
        key += t;
    }
    // Whole blocks are appended, so a length of 40 would produce 64 bytes and be cut here.
    key.truncate(length);
    return key;
}

} // namespace

// The pepper is joined to the PIN, while the salt goes in as the PBKDF2 salt. The result is 64
// lower-case hex characters, compared as text by matchPin.
QString AppStateAuth::hashPin(const QString &pin, const QString &salt)
{
    const QByteArray password = (pin + pepper(false)).toUtf8();
    const QByteArray key = pbkdf2Sha256(password, salt.toUtf8(), kPbkdf2Iterations, kPbkdf2KeyLength);
    return QString::fromLatin1(key.toHex());
}

// A single SHA-256 over PIN, colon, salt and the older pepper. The order and the colon must stay
// exactly so, or records hashed this way can no longer be matched.
QString AppStateAuth::legacyHashPin(const QString &pin, const QString &salt)
{
    const QByteArray input = (pin + QLatin1Char(':') + salt + pepper(true)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

// Milliseconds times 1000, an underscore and the phone, for example
// "1700000000000000_+254712345678". The phone keeps salts apart for two accounts made in the same
// millisecond.
QString AppStateAuth::makePinSalt(const QString &phone)
{
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    return QString::number(micros) + QLatin1Char('_') + phone;
}

// Tells which stored form the PIN fits and changes nothing in the profile.
AppStateAuth::PinMatch AppStateAuth::matchPin(const FarmerProfile &profile, const QString &pin)
{
    // Without both salt and hash no hash can be compared, so the record's plain PIN is used.
    if (profile.salt.isEmpty() || profile.pinHash.isEmpty())
        return pin == profile.pin.value() ? PinMatch::plain : PinMatch::none;
    if (hashPin(pin, profile.salt) == profile.pinHash)
        return PinMatch::current;
    // Tried only after the current form has failed, so a PIN in the current form costs no second
    // hash.
    if (legacyHashPin(pin, profile.salt) == profile.pinHash)
        return PinMatch::legacy;
    return PinMatch::none;
}

// Online the backend alone decides, and a failed call refuses instead of falling back to the
// device's copy. Offline or without a backend the local profile is checked. No message means the
// PIN was accepted.
QCoro::Task<AppStateAuth::Message> AppStateAuth::verifyPinForCurrentSession(QString pin)
{
    AppState &s = core();
    Logging::registerSecret(pin);
    if (s.isSupabaseActive() && s.isOnline) {
        if (!s.hasCurrentSupabasePhoneSession())
            co_return QStringLiteral("Sign in again before continuing.");
        std::exception_ptr failure;
        try {
            const QJsonValue result = co_await AuthSupport::client().rpc(QStringLiteral("verify_current_account_pin"),
                                                                         AuthSupport::oneParam("p_pin", pin));
            // Thrown inside the try, so a reply of the wrong shape takes the same way to a message
            // as a failed call.
            if (!result.isObject())
                throw StateError(QStringLiteral("The PIN check returned no map."));
            co_return AuthSupport::pinReplyMessage(result.toObject());
        } catch (...) {
            failure = std::current_exception();
        }
        if (AuthSupport::categorize(failure, QStringLiteral("verifyPinForCurrentSession")) == ErrorCategory::network)
            co_return QStringLiteral("Unable to verify your PIN online. Please check your connection.");
        co_return QStringLiteral("Unable to verify your PIN. Please try again.");
    }

    // Looks up sessionPhone exactly as stored in the session, without trying its other spellings.
    const std::optional<FarmerProfile> profile = co_await s.isar().getFarmerProfile(s.sessionPhone);
    if (!profile)
        co_return QStringLiteral("No registered account found for this session.");
    if (matchPin(*profile, pin) == PinMatch::none)
        co_return QStringLiteral("Incorrect PIN. Please try again.");
    co_return std::nullopt;
}
