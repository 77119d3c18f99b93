// What a phone needs before its PIN may be used, and the one-time SMS codes of the
// backend's auth: the sign-in code, the registration code and their verification.
#include "services/app_state.h"

#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/logging.h"
#include "services/auth/auth_support.h"

#include <QtCore/QJsonObject>

// Each enumerator returns its own text, and the switch has no default, so a compiler with switch
// warnings on can point out an enumerator added later. A value outside the enumeration falls
// through to the empty string.
QString toString(LoginRequirement value)
{
    switch (value) {
    case LoginRequirement::localUnlock: return QStringLiteral("LoginRequirement.localUnlock");
    case LoginRequirement::otpRequired: return QStringLiteral("LoginRequirement.otpRequired");
    case LoginRequirement::switchAccount: return QStringLiteral("LoginRequirement.switchAccount");
    }
    return {};
}

// The consequence lands in mid-sentence, so pass a lower-case clause without a full stop.
// sendOtp's "no verification SMS can be sent" reads "No backend is configured, so no verification
// SMS can be sent: set ...".
QString AppStateAuth::noBackendMessage(const QString &consequence)
{
    return QStringLiteral("No backend is configured, so ") + consequence
        + QStringLiteral(": set KAVENDU_SUPABASE_URL and KAVENDU_SUPABASE_ANON_KEY and start Kavendu again.");
}

// Decides from the cheapest fact to the dearest: backend present, session held on the device,
// connectivity, and only then a request to the server. It changes no state itself, and an
// exception from getUser becomes otpRequired.
QCoro::Task<LoginRequirement> AppStateAuth::resolveLoginRequirement(QString phone)
{
    AppState &s = core();
    const QString normalized = normalizePhone(phone);
    if (!s.isSupabaseActive())
        co_return LoginRequirement::localUnlock;
    const QString sessionPhone = AuthSupport::sessionUserPhone();
    if (sessionPhone.isEmpty())
        co_return LoginRequirement::otpRequired;
    // Both sides are reduced to digits, so a session phone stored without the leading plus still
    // matches the normalised "+" form.
    if (phoneDigits(sessionPhone) != phoneDigits(normalized))
        co_return LoginRequirement::switchAccount;
    // Offline, a held session whose phone matches is enough for the PIN. Without a held session
    // the answer was already otpRequired above, even offline.
    if (!s.isOnline)
        co_return LoginRequirement::localUnlock;
    try {
        const QJsonObject user = co_await AuthSupport::client().auth().getUser();
        const QString userPhone = user.value(QStringLiteral("phone")).toString();
        // The server's answer must name the same phone. An empty user or one without a phone falls
        // through to otpRequired.
        if (!user.isEmpty() && !userPhone.isEmpty() && phoneDigits(userPhone) == phoneDigits(normalized))
            co_return LoginRequirement::localUnlock;
    } catch (...) {
        // A session the server no longer knows: a new code is needed.
    }
    co_return LoginRequirement::otpRequired;
}

// An empty result means either that the PIN may be used at once or that a code was requested. A
// caller that must tell the two apart needs resolveLoginRequirement.
QCoro::Task<AppStateAuth::Message> AppStateAuth::beginAccountAuthentication(QString phone)
{
    AppState &s = core();
    const QString normalized = normalizePhone(phone);
    const LoginRequirement requirement = co_await resolveLoginRequirement(normalized);
    if (requirement == LoginRequirement::localUnlock)
        co_return std::nullopt;
    if (requirement == LoginRequirement::switchAccount && s.isSupabaseActive()) {
        // Raised before the sign-out starts, so code running during the waits already sees it as
        // expected. Success leaves the count raised here; only the failure path takes it back.
        ++s.expectedSignOuts;
        bool failed = false;
        try {
            co_await AuthSupport::client().auth().signOut();
            co_await s.lockApp(false);
        } catch (...) {
            failed = true;
        }
        if (failed) {
            // The count may have changed during the waits, so it is checked first and never goes
            // below zero here.
            if (s.expectedSignOuts > 0)
                --s.expectedSignOuts;
            co_return QStringLiteral("Unable to securely switch accounts. Please try again.");
        }
    }
    co_return co_await requestLoginOtp(normalized);
}

QCoro::Task<AppStateAuth::Message> AppStateAuth::requestLoginOtp(QString phone)
{
    AppState &s = core();
    const QString normalized = normalizePhone(phone);
    if (!s.isSupabaseActive()) {
        // Without a backend no code is sent: the device registry decides whether the number is
        // known. An unknown number leaves sessionPhone as it was.
        if (!s.deviceRegistry.contains(normalized))
            co_return QStringLiteral("No account found for this number. Please sign up first.");
        s.sessionPhone = normalized;
        s.notifyListeners();
        co_return std::nullopt;
    }

    // Set before the request because verifyOtp takes the phone from here, not from its caller. It
    // stays set when the request fails.
    s.sessionPhone = normalized;
    std::exception_ptr failure;
    try {
        co_await clearEnrollmentCacheForPhone(normalized);
        // The flag is false here and true in sendOtp.
        co_await AuthSupport::client().auth().signInWithOtp(normalized, false);
        s.notifyListeners();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (AuthSupport::categorize(failure, QStringLiteral("requestLoginOtp")) == ErrorCategory::network)
        co_return QStringLiteral("Unable to connect to Kavendu servers. Please check your internet connection.");
    co_return QStringLiteral("Unable to send a sign-in code. Confirm the registered phone number and try again.");
}

QCoro::Task<AppStateAuth::Message> AppStateAuth::sendOtp(QString phone)
{
    AppState &s = core();
    const QString normalized = normalizePhone(phone);
    // Stored ahead of the backend and connectivity checks, so the session phone changes even when
    // one of them refuses the request. Listeners are told only after a successful send.
    s.sessionPhone = normalized;
    co_await clearEnrollmentCacheForPhone(normalized);
    qCInfo(lcSignIn).noquote() << QStringLiteral("[OTP REQUEST] Sending OTP SMS to: ") + normalized;
    if (!s.isSupabaseActive())
        co_return noBackendMessage(QStringLiteral("no verification SMS can be sent"));
    if (!s.isOnline)
        co_return QStringLiteral("Internet connection is required to send a verification SMS.");
    std::exception_ptr failure;
    try {
        co_await AuthSupport::client().auth().signInWithOtp(normalized, true);
        qCInfo(lcSignIn).noquote() << QStringLiteral("[OTP SUCCESS] Supabase Auth SMS sent to ") + normalized;
        s.notifyListeners();
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcSignIn).noquote() << QStringLiteral("[OTP SMS WARNING] Supabase SMS delivery failed: ")
            + AuthSupport::describe(failure);
    co_return QStringLiteral("Unable to send a verification SMS. Confirm the phone number and try again.");
}

QCoro::Task<bool> AppStateAuth::verifyOtp(QString code)
{
    AppState &s = core();
    const QString token = code.trimmed();
    // Registered before this call writes its first log line, since the failure texts logged
    // further down come from requests that carry the code.
    Logging::registerSecret(token);
    // A copy taken once, so all attempts, log lines and the cache clearing use the same number
    // even if sessionPhone changes during a wait.
    const QString phone = s.sessionPhone;
    qCInfo(lcSignIn).noquote() << QStringLiteral("[OTP VERIFY] Verifying code for phone: ") + phone;

    // Comes before the check below, so that isOnline is read after the probe and not from an older
    // result.
    co_await probeConnectivityIfOffline();
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return false;

    // 1. The phone as the session holds it, type "sms". A reply without a session ends here.
    AuthSupport::VerifyOutcome outcome = co_await AuthSupport::verifyCode(QStringLiteral("sms"), phone, token);
    if (outcome.result == AuthSupport::VerifyResult::noSession)
        co_return false;
    if (outcome.result == AuthSupport::VerifyResult::session) {
        qCInfo(lcSignIn).noquote() << QStringLiteral("[OTP VERIFY SUCCESS] Session established for ") + phone;
    } else {
        qCWarning(lcSignIn).noquote() << QStringLiteral("[OTP VERIFY ERROR] Formatted phone verify failed: ") + outcome.error;
        // 2. The digits alone, when they differ from the spelling tried first.
        const QString digits = phoneDigits(phone);
        // A phone held as "+254..." gets a second attempt as "254...". One already held as bare
        // digits would only repeat the first attempt, so it goes straight to the recovery type.
        if (!digits.isEmpty() && digits != phone) {
            outcome = co_await AuthSupport::verifyCode(QStringLiteral("sms"), digits, token);
            if (outcome.result == AuthSupport::VerifyResult::session) {
                qCInfo(lcSignIn).noquote()
                    << QStringLiteral("[OTP VERIFY SUCCESS] Session established with digits-only phone for ") + phone;
            } else if (outcome.result == AuthSupport::VerifyResult::failed) {
                qCWarning(lcSignIn).noquote()
                    << QStringLiteral("[OTP VERIFY ERROR] Fallback digits-only verification failed: ") + outcome.error;
            }
        }
        // Reached with the first failure when the digits attempt was skipped. Unlike in the first
        // attempt, a digits reply without a session does not end the call but still leads to the
        // recovery attempt.
        if (outcome.result != AuthSupport::VerifyResult::session) {
            // 3. The recovery type.
            outcome = co_await AuthSupport::verifyCode(QStringLiteral("recovery"), phone, token);
            if (outcome.result != AuthSupport::VerifyResult::session)
                co_return false;
            qCInfo(lcSignIn).noquote() << QStringLiteral("[OTP VERIFY SUCCESS] Session established with recovery type for ")
                    + phone;
        }
    }

    // Only an established session gets here. The failed paths return earlier and leave the
    // enrolment cache and sessionRecoveryRequired untouched.
    co_await clearEnrollmentCacheForPhone(phone);
    s.sessionRecoveryRequired = false;
    s.notifyListeners();
    co_return true;
}
