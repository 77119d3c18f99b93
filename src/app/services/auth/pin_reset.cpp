// A forgotten PIN: the registered phone proves itself with an SMS code, then a new PIN is
// stored in the backend and on the device and the account is signed in.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/logging.h"
#include "services/auth/auth_support.h"
#include "services/isar_service.h"

#include <QtCore/QJsonObject>

namespace {

// The limits apply to the normalized number, country code included: "712345" becomes "+254712345"
// with nine digits and passes, while "71234" has eight and is refused.
constexpr int kMinPhoneDigits = 9;
constexpr int kMaxPhoneDigits = 15;

} // namespace

QCoro::Task<std::optional<FarmerProfile>> AppStateAuth::findLocalProfile(QString phone)
{
    // The canonical spelling first, then the spellings older versions stored.
    AppState &s = core();
    QStringList spellings = getPhoneVariations(phone);
    const QString canonical = normalizePhone(phone);
    // getPhoneVariations puts the input first, so the canonical form is taken out and put back at
    // the front. The order decides which profile is returned when several spellings have a record.
    spellings.removeAll(canonical);
    spellings.prepend(canonical);
    for (const QString &spelling : spellings) {
        // Input without digits leaves an empty canonical entry in the list; skipping it lets the
        // search end with no profile.
        if (spelling.isEmpty())
            continue;
        if (std::optional<FarmerProfile> profile = co_await s.isar().getFarmerProfile(spelling))
            co_return profile;
    }
    co_return std::nullopt;
}

// Starts the reset and returns no message when it may go on. The number to return to is remembered
// in m_phoneBeforePinReset, which cancelPinReset restores and completePinReset forgets.
QCoro::Task<AppStateAuth::Message> AppStateAuth::initiatePinReset(QString phone)
{
    AppState &s = core();
    const bool backend = s.isSupabaseActive();
    if (backend && !s.isOnline)
        co_return QStringLiteral("Internet connection is required to reset your PIN. Please check your connection and "
                                 "try again.");
    const QString normalized = normalizePhone(phone);
    // Input without digits normalizes to an empty string, counts zero digits and is refused by the
    // same range check.
    const qsizetype digitCount = phoneDigits(normalized).size();
    if (digitCount < kMinPhoneDigits || digitCount > kMaxPhoneDigits)
        co_return QStringLiteral("Enter the phone number used when you registered.");
    // A signed-in account changes its own PIN only: another number would switch the
    // session's identity under it.
    if (s.isAuthenticated && !s.sessionPhone.isEmpty() && phoneDigits(normalized) != phoneDigits(s.sessionPhone))
        co_return QStringLiteral("Enter the phone number used when you registered.");
    // The account settings' PIN change can be left halfway: it puts the signed-in
    // session's phone back then. A reset from the sign-in screen has no session to keep.
    if (!s.isAuthenticated)
        m_phoneBeforePinReset.reset();
    else if (!m_phoneBeforePinReset || phoneDigits(*m_phoneBeforePinReset) != phoneDigits(s.sessionPhone))
        m_phoneBeforePinReset = s.sessionPhone;

    if (backend) {
        // The sign-in code request is reused here, so its refusals speak of a sign-in code and are
        // reworded below.
        const Message refused = co_await requestLoginOtp(normalized);
        if (!refused)
            co_return std::nullopt;
        QString text = *refused;
        const qsizetype at = text.indexOf(QLatin1String("sign-in code"));
        // The 12 is the length of "sign-in code". A refusal without that phrase is passed on
        // unchanged.
        if (at >= 0)
            text.replace(at, 12, QStringLiteral("PIN-reset code"));
        co_return text;
    }

    const QList<FarmerProfile> profiles = co_await s.isar().getAllFarmerProfiles();
    for (const FarmerProfile &profile : profiles) {
        if (phoneDigits(profile.phoneNumber.value()) == phoneDigits(normalized)) {
            // Takes the record's own spelling instead of the normalized one, so that a later
            // lookup by sessionPhone finds this record.
            s.sessionPhone = profile.phoneNumber.value();
            s.notifyListeners();
            co_return std::nullopt;
        }
    }
    co_return QStringLiteral("No account found for this phone number. ")
        + noBackendMessage(QStringLiteral("only the accounts kept on this device can be found"));
}

void AppStateAuth::cancelPinReset()
{
    AppState &s = core();
    // With nothing remembered the session phone stays as it is, which also makes a second call
    // harmless.
    if (!m_phoneBeforePinReset)
        return;
    s.sessionPhone = *m_phoneBeforePinReset;
    m_phoneBeforePinReset.reset();
    s.notifyListeners();
}

// Stores a new hash and salt, first in the backend when there is one, then in the device's
// profile, and signs the account in. An early return from the backend part leaves the session and
// the device record as they were.
QCoro::Task<AppStateAuth::Message> AppStateAuth::completePinReset(QString newPin)
{
    AppState &s = core();
    const bool backend = s.isSupabaseActive();
    if (backend && !s.isOnline)
        co_return QStringLiteral("Internet connection is required to complete PIN reset.");
    if (newPin.size() < 4)
        co_return QStringLiteral("PIN must be at least 4 digits.");
    Logging::registerSecret(newPin);

    QString salt;
    QString hash;
    QString accountPhone = s.sessionPhone;
    QString accountName;
    if (backend) {
        std::exception_ptr failure;
        try {
            const QString userId = AuthSupport::sessionUserId();
            const QString userPhone = AuthSupport::sessionUserPhone();
            // The reset relies on the session the SMS code opened; without a user and a phone in
            // it there is no proof of the number.
            if (AuthSupport::sessionUser().isEmpty() || userPhone.isEmpty())
                co_return QStringLiteral("Verify the SMS code before resetting your PIN.");
            SupabaseClient &client = AuthSupport::client();
            const std::optional<QJsonObject> row = co_await AuthSupport::linkedProfile(userId);
            if (!row)
                co_return QStringLiteral("No registered account is linked to this verified phone number.");
            const QString rowPhone = row->value(QStringLiteral("phone")).toString();
            // The linked row must carry the number that was verified, compared by digits so that a
            // plus sign or spaces make no difference.
            if (rowPhone.isEmpty() || phoneDigits(rowPhone) != phoneDigits(userPhone))
                co_return QStringLiteral("The verified phone number does not match this account.");
            // Each reset makes a new salt, and the hash is computed from it on the device. Both go
            // into the same update, since a new hash beside an old salt would match no PIN.
            salt = makePinSalt(rowPhone);
            hash = hashPin(newPin, salt);
            QJsonObject change;
            change.insert(QStringLiteral("pin_hash"), hash);
            change.insert(QStringLiteral("salt"), salt);
            // Clearing the count and the lock lets a person who was locked out sign in with the
            // new PIN.
            change.insert(QStringLiteral("failed_pin_attempts"), 0);
            change.insert(QStringLiteral("locked_until"), QJsonValue::Null);
            co_await client.from(QStringLiteral("profiles")).update(change).eq(QStringLiteral("auth_user_id"), userId).execute();
            accountPhone = rowPhone;
            accountName = row->value(QStringLiteral("full_name")).toString();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (AuthSupport::categorize(failure, QStringLiteral("completePinReset")) == ErrorCategory::network)
                co_return QStringLiteral("Unable to update PIN online. Please check your internet connection.");
            co_return QStringLiteral("Unable to update security PIN. Please try again.");
        }
        // Reached only after the update went through, so the session does not hold a hash that the
        // backend failed to store.
        s.pinSalt = salt;
        s.pinHash = hash;
    } else {
        salt = makePinSalt(s.sessionPhone);
        hash = hashPin(newPin, salt);
    }

    // The reset is final now. A remembered number left here would let a later cancelPinReset put
    // the earlier phone back.
    m_phoneBeforePinReset.reset();
    s.sessionPhone = accountPhone;
    // An empty name from the row, or the lack of a backend, keeps the session name as it is.
    if (!accountName.isEmpty())
        s.sessionName = accountName;

    // The device record under any spelling of the phone: one stored in another spelling than
    // the backend row's keeps its old PIN and lock-out otherwise.
    if (std::optional<FarmerProfile> profile = co_await findLocalProfile(s.sessionPhone)) {
        // The old plain PIN is emptied, and matchPin goes by the new salt and hash from now on.
        profile->pin = QString();
        profile->salt = salt;
        profile->pinHash = hash;
        profile->failedPinAttempts = 0;
        profile->lockedUntil.reset();
        co_await s.isar().saveFarmerProfile(*profile);
        // Without a backend this is where the session first receives the new values; with one they
        // are simply set again.
        s.pinSalt = salt;
        s.pinHash = hash;
    }

    // Comes after the phone, name and PIN values have been settled, and before the profile is
    // loaded for that same phone.
    co_await saveSignedInSession();
    co_await s.loadFarmerProfile(s.sessionPhone);
    s.notifyListeners();
    co_return std::nullopt;
}
