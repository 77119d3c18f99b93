// The sign-in area's glue to the AppState core: the sync hook it fills, the steps every PIN
// sign-in shares, and the small helpers its source files in services/auth use.
#include "services/app_state.h"

#include "l10n/app_error_handler.h"
#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "services/auth/auth_support.h"
#include "utils/backend_error_kind.h"
#include "utils/json_numbers.h"
#include "utils/raw_error.h"
#include "utils/state_error.h"

#include <QtCore/QJsonValue>

#include <cmath>
#include <limits>

// Reads the current backend session, checks one-time codes and turns PIN replies into messages,
// while the AppStateAuth methods record a sign-in on the shared AppState. A code check comes back
// as a VerifyOutcome value, whose kept exception isCodeRefusal() can examine later. The
// AppStateAuth methods reach shared state through core(). The session phone and name must be set
// before markSignedIn() saves them, and loadSignedInSession() uses the same phone to load the
// user's data.
Q_LOGGING_CATEGORY(lcSignIn, "kavendu.signin")

namespace AuthSupport {

// Hands back a reference, so callers have no null to test. Where a missing client is an ordinary
// answer, use the pointer from Backend::client() instead, as sessionUser() does.
SupabaseClient &client()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// No client, no session and an invalid session all give an empty object, so the id and phone
// readers below return an empty string in those cases instead of failing.
QJsonObject sessionUser()
{
    SupabaseClient *client = Backend::client();
    if (!client)
        return {};
    const std::optional<AuthSession> session = client->auth().currentSession();
    if (!session || !session->isValid())
        return {};
    return session->user;
}

QString sessionUserId()
{
    return sessionUser().value(QStringLiteral("id")).toString();
}

QString sessionUserPhone()
{
    return sessionUser().value(QStringLiteral("phone")).toString();
}

// The id is taken by value because the coroutine can outlive the caller's string once it suspends.
QCoro::Task<std::optional<QJsonObject>> linkedProfile(QString userId)
{
    SupabaseClient &backend = client();
    co_return co_await backend.from(QStringLiteral("profiles"))
        .select(QStringLiteral("phone, full_name"))
        .eq(QStringLiteral("auth_user_id"), userId)
        .maybeSingle();
}

ErrorCategory categorize(const std::exception_ptr &error, const QString &context)
{
    return AppErrorHandler::parse(RawError::fromExceptionPtr(error, backendErrorKind(error)), context).category();
}

QString describe(const std::exception_ptr &error)
{
    return AppState::describe(error);
}

// The key is read as Latin-1, so it must be a null-terminated name without other characters.
QJsonObject oneParam(const char *key, const QString &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

// Expected failures are returned in the outcome, not thrown, so the caller can branch on the
// result. Anything not derived from std::exception still passes through.
QCoro::Task<VerifyOutcome> verifyCode(QString type, QString phone, QString token)
{
    VerifyOutcome outcome;
    try {
        const AuthSession session = co_await client().auth().verifyOtp(type, phone, token);
        outcome.result = session.isValid() ? VerifyResult::session : VerifyResult::noSession;
    } catch (const AuthException &error) {
        // The client refuses a 200 reply that carries no session with a status-200 error.
        if (error.status() == 200) {
            outcome.result = VerifyResult::noSession;
        } else {
            outcome.result = VerifyResult::failed;
            outcome.error = QString::fromUtf8(error.what());
            // Keeps the exception itself beside its text, because isCodeRefusal() needs the status
            // that the text alone does not give.
            outcome.failure = std::current_exception();
        }
    } catch (const std::exception &error) {
        outcome.result = VerifyResult::failed;
        outcome.error = QString::fromUtf8(error.what());
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// Rethrowing is the way to get the typed exception back out of the pointer. A 422 gives true and a
// 500 gives false; a null pointer or any other exception type also gives false.
bool isCodeRefusal(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const AuthException &error) {
        return error.status() >= 400 && error.status() < 500;
    } catch (...) {
    }
    return false;
}

int minutesRoundedUp(qint64 seconds)
{
    // Adding 59 before the whole-number division rounds up: 60 seconds give 119 / 60 = 1 minute,
    // 61 give 120 / 60 = 2. Zero stays 0.
    return static_cast<int>((seconds + 59) / 60);
}

// No value means the PIN was verified; otherwise the text is the message for the user. The lock is
// tested before the attempts, so a locked reply never shows an attempt count.
std::optional<QString> pinReplyMessage(const QJsonObject &reply)
{
    if (reply.value(QStringLiteral("verified")).toBool(false))
        return std::nullopt;
    if (reply.value(QStringLiteral("locked")).toBool(false)) {
        // A wait whose minutes no counter holds (or a negative one) reads as absent.
        constexpr qint64 kLongestWait = qint64(std::numeric_limits<int>::max()) * 60 - 59;
        // At the upper limit, adding 59 gives exactly the largest int times 60, so the cast in
        // minutesRoundedUp() still fits. An unusable wait falls back to 900 seconds, shown as 15
        // minutes.
        const qint64 seconds = JsonNumbers::wholeNumber(reply.value(QStringLiteral("retry_after_seconds")), 0, kLongestWait,
                                                        JsonNumbers::Rounding::up)
                                   .value_or(900);
        return QStringLiteral("Account is temporarily locked. Try again in %1 minute(s).").arg(minutesRoundedUp(seconds));
    }
    const QJsonValue remaining = reply.value(QStringLiteral("attempts_remaining"));
    // A missing, non-numeric or fractional count becomes 0, which leads to the plain message
    // without a number.
    const int attempts = remaining.isDouble() ? remaining.toInt() : 0;
    if (attempts <= 0)
        return QStringLiteral("Incorrect PIN.");
    return QStringLiteral("Incorrect PIN. Attempts remaining: %1.").arg(attempts);
}

} // namespace AuthSupport

AppState &AppStateAuth::core()
{
    // The cast is unchecked, so it holds only while this object is the base part of a real
    // AppState.
    return static_cast<AppState &>(*this);
}

const AppState &AppStateAuth::core() const
{
    return static_cast<const AppState &>(*this);
}

// Can only raise the online flag. A failed probe leaves it as it was, and without a backend no
// probe is made.
QCoro::Task<> AppStateAuth::probeConnectivityIfOffline()
{
    AppState &s = core();
    if (!s.isSupabaseActive() || s.isOnline)
        co_return;
    if (co_await s.checkRealInternetAccess())
        s.setOnlineStatus(true);
}

QCoro::Task<> AppStateAuth::saveSignedInSession()
{
    AppState &s = core();
    // The flag is already up while the save is suspended, so a failed save must take it down
    // before the error goes on to the caller.
    s.isAuthenticated = true;
    try {
        co_await saveSession();
    } catch (...) {
        s.isAuthenticated = false;
        throw;
    }
}

QCoro::Task<> AppStateAuth::markSignedIn()
{
    AppState &s = core();
    s.isAuthenticated = true;
    // Roles are cleared before the first save, so nothing granted to an earlier user carries over;
    // loadSignedInSession() later hydrates the role again.
    s.assignedRoles = {};
    s.roleAuthorized = false;
    try {
        co_await saveSession();
        co_await saveLastRememberedUser(s.sessionPhone, s.sessionName);
    } catch (...) {
        // Not signed in after all: nothing may read as a session that was never kept.
        s.isAuthenticated = false;
        throw;
    }
}

QCoro::Task<> AppStateAuth::loadSignedInSession()
{
    AppState &s = core();
    // A copy keeps both loads on the same phone even if the session phone changes while one of
    // them is suspended.
    const QString phone = s.sessionPhone;
    co_await s.loadFarmerProfile(phone);
    co_await s.loadUserScopedData(phone);
    co_await s.hydrateAuthorizedRole();
}
