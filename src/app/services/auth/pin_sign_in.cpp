// The last step of every sign-in: the PIN, checked by the backend online or against the
// local profile offline (with the local lock-out), the unlock of a remembered account and
// the device's biometric check.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/biometric_auth.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "services/auth/auth_support.h"
#include "services/isar_service.h"
#include "utils/state_error.h"

#include <QtCore/QJsonObject>

#include <stdexcept>

namespace {

// The lock text in loginWithPin spells out "5 failed PIN attempts" and "15 minutes" instead of
// reading these two constants, so a change to either one has to be made in that text as well.
constexpr int kMaxFailedPinAttempts = 5;
// 900 seconds are the 15 minutes named in the lock message. The span is counted from the attempt
// that reaches the limit.
constexpr qint64 kLockSeconds = 900;

QString accountLockedMessage(qint64 secondsLeft)
{
    // Whole minutes plus one, so the text never shows 0 while the lock still holds: 30 seconds
    // left give 0 + 1 = 1, and 90 seconds give 1 + 1 = 2.
    const qint64 minutes = secondsLeft / 60 + 1;
    return QStringLiteral("Account is temporarily locked. Try again in %1 minute(s).").arg(minutes);
}

} // namespace

// Returns no value on success and otherwise the text to show the user. With a backend and a
// connection the PIN is checked by a server call, and every outcome of that branch returns from
// inside it, so a failed online check never falls through to the local profile. The offline branch
// compares the PIN with the stored profile and keeps the failure count there.
QCoro::Task<AppStateAuth::Message> AppStateAuth::loginWithPin(QString identifier, QString pin)
{
    AppState &s = core();
    const QString id = identifier.trimmed();
    if (id.isEmpty())
        co_return QStringLiteral("Please enter your Phone Number or National ID.");
    // Registered ahead of the first await and of the failure paths below, which write log text.
    Logging::registerSecret(pin);

    // Has to come before the branch below, which reads isOnline once and then stays on the path it
    // chose.
    co_await probeConnectivityIfOffline();

    if (s.isSupabaseActive() && s.isOnline) {
        std::exception_ptr failure;
        try {
            const QString userId = AuthSupport::sessionUserId();
            const QString userPhone = AuthSupport::sessionUserPhone();
            // The online PIN check is a second step: without a session user and its phone there is
            // no account to check the PIN against, so nothing is sent to the backend.
            if (AuthSupport::sessionUser().isEmpty() || userPhone.isEmpty())
                co_return QStringLiteral("Verify the SMS code before entering your PIN.");
            SupabaseClient &client = AuthSupport::client();
            // Online, the account is found through the session's user id. The typed identifier
            // only has to be non-empty here; it is used for matching in the offline branch.
            const std::optional<QJsonObject> row = co_await AuthSupport::linkedProfile(userId);
            if (!row)
                co_return QStringLiteral("No registered account is linked to this verified phone number.");
            const QString rowPhone = row->value(QStringLiteral("phone")).toString();
            // Both sides go through phoneDigits, so the comparison does not depend on how each
            // source writes the number.
            if (phoneDigits(rowPhone) != phoneDigits(userPhone))
                co_return QStringLiteral("The verified phone number does not match this account.");

            const QJsonValue reply = co_await client.rpc(QStringLiteral("verify_current_account_pin"),
                                                         AuthSupport::oneParam("p_pin", pin));
            // This throw is caught by the handler at the end of this block and ends as one of the
            // general messages, not as its own text.
            if (!reply.isObject())
                throw StateError(QStringLiteral("The PIN check returned no map."));
            // A value means the reply refuses the PIN and carries the reason; no value means it
            // was accepted. Nothing of the previous session has been touched up to here, so a
            // refusal leaves the state as it was.
            if (const Message refused = AuthSupport::pinReplyMessage(reply.toObject()))
                co_return refused;

            // The PIN is verified: the previous account's session data goes.
            s.enrollmentsByRole.clear();
            s.resetKycFields();
            s.inputCreditLogs.clear();
            s.plotList.clear();
            s.batchList.clear();
            s.activityList.clear();

            s.sessionPhone = rowPhone;
            const QString storedName = row->value(QStringLiteral("full_name")).toString().trimmed();
            const QString chosen = co_await resolveAccountDisplayName(rowPhone, storedName);
            s.sessionName = chosen;
            // Written back only when the resolved name differs from the trimmed stored one, and
            // never when it is empty, so a failed choice of name cannot blank the profile's
            // full_name.
            if (chosen != storedName && !chosen.isEmpty()) {
                QJsonObject change;
                change.insert(QStringLiteral("full_name"), chosen);
                co_await client.from(QStringLiteral("profiles"))
                    .update(change)
                    .eq(QStringLiteral("auth_user_id"), userId)
                    .execute();
            }

            co_await markSignedIn();
            // The store is emptied (queued writes survive the reset) and refilled from the
            // backend before the session is loaded from it.
            co_await s.isar().resetDatabase();
            co_await s.restoreUserDataFromCloud(s.sessionPhone);
            co_await finishPinSignIn();
            co_return std::nullopt;
        } catch (...) {
            // The exception is kept so that it can be examined twice below: once for its C++ type
            // and once by categorize.
            failure = std::current_exception();
        }
        // The type is recovered by throwing the stored exception again. The flag is only read
        // after the switch, so a failure sorted as network or auth keeps its own message even if
        // it was a range error.
        bool rangeError = false;
        try {
            std::rethrow_exception(failure);
        } catch (const std::out_of_range &) {
            rangeError = true;
        } catch (const std::length_error &) {
            rangeError = true;
        } catch (...) {
        }
        switch (AuthSupport::categorize(failure, QStringLiteral("loginWithPin/ID"))) {
        case ErrorCategory::network:
            co_return QStringLiteral("Unable to sign in online. Please check your internet connection or work offline.");
        case ErrorCategory::auth:
            co_return QStringLiteral("Invalid security PIN or credentials. Please verify your details.");
        default:
            break;
        }
        if (rangeError)
            co_return QStringLiteral("Local account data on this device is damaged. Clear app storage or reinstall, "
                                     "then sign in again.");
        co_return QStringLiteral("Unable to complete login. Please try again.");
    }

    // Offline: the local profile and the local lock-out.
    const QList<FarmerProfile> profiles = co_await s.isar().getAllFarmerProfiles();
    const QString idDigits = phoneDigits(id);
    const QString idCanonical = normalizePhone(id);
    // The first matching profile wins, in the order the store returns them.
    std::optional<FarmerProfile> found;
    for (const FarmerProfile &profile : profiles) {
        const QString phone = profile.phoneNumber.value();
        // An identifier matches as national ID, as the phone exactly as stored, by its digits or
        // by its normalized form. The two isEmpty guards matter: without them an identifier that
        // yields no digits would match any profile whose phone yields none either.
        if (profile.nationalId.value() == id || phone == id || (!idDigits.isEmpty() && idDigits == phoneDigits(phone))
            || (!idCanonical.isEmpty() && normalizePhone(phone) == idCanonical)) {
            found = profile;
            break;
        }
    }
    if (!found) {
        if (s.isSupabaseActive())
            co_return QStringLiteral("Device is in offline mode and no local data was found for this account. Please "
                                     "connect to the internet to sign in.");
        co_return QStringLiteral("No account found matching this Phone Number or National ID.");
    }
    // A working copy: changes to the count, the lock and the hash last only once saveFarmerProfile
    // has written them.
    FarmerProfile profile = *found;
    const QDateTime now = Clock::current().now();
    // Tested before the PIN is compared, so tries made during a lock neither count nor succeed,
    // even with the right PIN. At the exact moment of lockedUntil the lock is already over.
    if (profile.lockedUntil && now < *profile.lockedUntil)
        co_return accountLockedMessage(now.secsTo(*profile.lockedUntil));

    const PinMatch match = matchPin(profile, pin);
    if (match == PinMatch::none) {
        profile.failedPinAttempts += 1;
        // With a limit of 5, a stored count of 3 becomes 4 and the user reads "Attempts remaining:
        // 1"; the next wrong PIN makes it 5 and sets the lock.
        if (profile.failedPinAttempts >= kMaxFailedPinAttempts)
            profile.lockedUntil = now.addSecs(kLockSeconds);
        // Saved before either message is returned, so the count and the lock survive a restart of
        // the app.
        co_await s.isar().saveFarmerProfile(profile);
        if (profile.failedPinAttempts < kMaxFailedPinAttempts)
            co_return QStringLiteral("Incorrect PIN. Attempts remaining: %1.")
                .arg(kMaxFailedPinAttempts - profile.failedPinAttempts);
        co_return QStringLiteral("Account locked due to 5 failed PIN attempts. Try again in 15 minutes.");
    }

    profile.failedPinAttempts = 0;
    profile.lockedUntil.reset();
    // The salt must be settled before the hash below, which is computed from it.
    if (profile.salt.isEmpty())
        profile.salt = makePinSalt(profile.phoneNumber.value());
    // A profile matched through an older form, or one without a hash, gets a new hash now, since
    // this is the moment the right PIN is at hand. The next line can then drop the stored PIN
    // text.
    if (match == PinMatch::legacy || match == PinMatch::plain || profile.pinHash.isEmpty())
        profile.pinHash = hashPin(pin, profile.salt);
    profile.pin = QString();
    co_await s.isar().saveFarmerProfile(profile);

    s.sessionPhone = profile.phoneNumber.value();
    s.sessionName = profile.fullName.value();
    co_await markSignedIn();
    co_await finishPinSignIn();
    co_return std::nullopt;
}

// Shared tail of the online and offline sign-in, run after markSignedIn. The session is loaded
// before monitoring starts, and listeners are told last so that they see the loaded state.
QCoro::Task<> AppStateAuth::finishPinSignIn()
{
    AppState &s = core();
    co_await loadSignedInSession();
    s.startVerificationStatusMonitoring();
    s.notifyListeners();
}

// The requirement is asked for again at the moment of unlocking; any answer other than localUnlock
// sends the user back to SMS. Otherwise the phone becomes the session phone in normalized form and
// loginWithPin does the rest, including its own choice between online and offline.
QCoro::Task<AppStateAuth::Message> AppStateAuth::unlockSessionWithPin(QString phone, QString pin)
{
    AppState &s = core();
    if (co_await resolveLoginRequirement(phone) != LoginRequirement::localUnlock)
        co_return QStringLiteral("Your secure session has ended. Verify an SMS code to continue.");
    s.sessionPhone = normalizePhone(phone);
    co_return co_await loginWithPin(s.sessionPhone, pin);
}

QCoro::Task<AppStateAuth::Message> AppStateAuth::unlockRememberedAccountWithPin(QString pin)
{
    AppState &s = core();
    if (s.lastRememberedPhone.isEmpty())
        co_return QStringLiteral("Select an account and verify it by SMS first.");
    co_return co_await unlockSessionWithPin(s.lastRememberedPhone, pin);
}

// Either of the two platform answers is enough, and a platform that throws counts as unavailable.
// The result is also kept in m_biometricCheckAvailable, and listeners are notified only when it
// changes.
QCoro::Task<bool> AppStateAuth::canAuthenticateWithBiometrics()
{
    bool available = false;
    try {
        BiometricAuth &platform = BiometricAuth::current();
        const bool canCheck = co_await platform.canCheckBiometrics();
        const bool supported = co_await platform.isDeviceSupported();
        available = canCheck || supported;
    } catch (...) {
        available = false;
    }
    // Compared before the member is overwritten; afterwards the change could no longer be seen.
    const bool changed = isBiometricCheckAvailable() != available;
    m_biometricCheckAvailable = available;
    if (changed)
        core().notifyListeners();
    co_return available;
}

// False covers no remembered phone, no local profile for it and a profile with the setting off.
QCoro::Task<bool> AppStateAuth::isBiometricEnabledForRememberedAccount()
{
    AppState &s = core();
    if (s.lastRememberedPhone.isEmpty())
        co_return false;
    const std::optional<FarmerProfile> profile = co_await s.isar().getFarmerProfile(normalizePhone(s.lastRememberedPhone));
    co_return profile && profile->isBiometricEnabled;
}

QCoro::Task<bool> AppStateAuth::authenticateWithBiometrics()
{
    BiometricPrompt prompt;
    prompt.localizedReason = QStringLiteral("Please authenticate with your fingerprint to access Kavendu");
    prompt.useErrorDialogs = true;
    prompt.stickyAuth = true;
    prompt.sensitiveTransaction = true;
    prompt.biometricOnly = false;
    QString failure;
    try {
        // Awaited inside the try, so a failure raised while the prompt is running reaches the
        // handlers below and becomes false. The caller cannot tell a declined prompt from a failed
        // one; only the failure is logged.
        co_return co_await BiometricAuth::current().authenticate(prompt);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    qCWarning(lcSignIn).noquote() << QStringLiteral("Biometric authentication failed: ") + failure;
    co_return false;
}
