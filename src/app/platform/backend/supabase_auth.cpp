/*
 * Obtains, refreshes, stores and ends the one sign-in session that m_session holds. One-time
 * codes, the PKCE code exchange and token refreshes all end in adopt(), which replaces m_session,
 * writes it to the secure store and then emits authStateChanged(). clearSession() is the
 * counterpart that empties both places. Refreshes run one at a time: later callers of
 * refreshSession() wait for the running one and share its outcome. A failed refresh may or may not
 * end the session, so callers look at m_session afterwards instead of judging by the exception
 * alone.
 */
#include "platform/backend/supabase_auth.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/secure_store.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>

#include <qcoro/qcorosignal.h>

Q_LOGGING_CATEGORY(lcAuth, "kavendu.backend.auth")

namespace {

// Whole seconds, the unit expires_at is compared in: 1999 ms gives 1.
qint64 nowSeconds() { return Clock::current().msecsSinceEpoch() / 1000; }

} // namespace

QJsonObject AuthSession::toJson() const
{
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("token_type"), tokenType},
                       {QStringLiteral("expires_in"), expiresIn},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("user"), user}};
}

AuthSession AuthSession::fromJson(const QJsonObject &json, qint64 now)
{
    AuthSession s;
    s.accessToken = json.value(QLatin1String("access_token")).toString();
    s.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    s.tokenType = json.value(QLatin1String("token_type")).toString();
    s.expiresIn = json.value(QLatin1String("expires_in")).toInteger();
    s.expiresAt = json.value(QLatin1String("expires_at")).toInteger();
    // A reply may give only the lifetime, and the end is then counted from now: at 1000 with
    // expires_in 3600 it is 4600. A stored session already carries expires_at, so reading it back
    // later does not prolong it.
    if (s.expiresAt == 0 && s.expiresIn > 0)
        s.expiresAt = now + s.expiresIn;
    s.user = json.value(QLatin1String("user")).toObject();
    return s;
}

AuthException authError(const HttpResponse &reply)
{
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QString message;
    // The first key with a non-empty string wins. A body that is not a JSON object yields none,
    // and the message then falls back to the HTTP status.
    for (const char *key : {"msg", "message", "error_description", "error"}) {
        message = o.value(QLatin1String(key)).toString();
        if (!message.isEmpty())
            break;
    }
    // "code" counts only when it is a string; if it is a number, the name of the error is looked
    // up in "error_code", and after that in the response header.
    QString code = o.value(QLatin1String("code")).isString() ? o.value(QLatin1String("code")).toString()
                                                             : o.value(QLatin1String("error_code")).toString();
    if (code.isEmpty())
        code = QString::fromUtf8(reply.header("x-sb-error-code"));
    if (message.isEmpty())
        message = QStringLiteral("The sign-in service answered HTTP %1").arg(reply.status);
    return AuthException(message, reply.status, code);
}

SupabaseAuth::SupabaseAuth(SupabaseClient *client) : m_client(client)
{
    m_ticker = TimerFactory::current().createTimer();
    connect(m_ticker.get(), &Timer::timeout, this, &SupabaseAuth::onTick);
    m_ticker->start(std::chrono::seconds(30));
}

SupabaseAuth::~SupabaseAuth() = default;

QString SupabaseAuth::storageKey() const
{
    return QStringLiteral("sb-") + m_client->projectRef() + QStringLiteral("-auth-token");
}

std::optional<AuthSession> SupabaseAuth::currentSession() const
{
    return m_session.isValid() ? std::optional<AuthSession>(m_session) : std::nullopt;
}

// The arguments are taken by value because a coroutine keeps its own copies across a suspension,
// while a reference could outlive what it refers to.
QCoro::Task<HttpResponse> SupabaseAuth::post(QString pathAndQuery, QJsonObject body)
{
    const QUrl url = m_client->serviceUrl(QStringLiteral("/auth/v1") + pathAndQuery);
    const HttpHeaders headers{hdr("Content-Type", "application/json"), hdr("X-Supabase-Api-Version", "2024-01-01"),
                              hdr("Authorization", "Bearer " + m_client->anonKey().toUtf8())};
    const QByteArray data = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await m_client->send(QByteArray("POST"), url, headers, data);
}

AuthSession SupabaseAuth::sessionFromReply(const HttpResponse &reply)
{
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    AuthSession session = AuthSession::fromJson(doc.object(), nowSeconds());
    // A successful status is not enough: without a usable session in the body this throws, so
    // adopt() never replaces m_session with an invalid one.
    if (!session.isValid())
        throw AuthException(QStringLiteral("The sign-in service returned no session"), reply.status, QString());
    return session;
}

QCoro::Task<> SupabaseAuth::signInWithOtp(QString phone, bool createUser, QString channel)
{
    const QJsonObject body{{QStringLiteral("phone"), phone},
                           {QStringLiteral("create_user"), createUser},
                           {QStringLiteral("data"), QJsonObject{}},
                           {QStringLiteral("channel"), channel},
                           {QStringLiteral("gotrue_meta_security"), QJsonObject{{QStringLiteral("captcha_token"), QJsonValue::Null}}}};
    HttpResponse postReply;
    {
        const QString postPath = QStringLiteral("/otp");
        const QJsonObject postBody = body;
        postReply = co_await post(postPath, postBody);
    }
    const HttpResponse reply = postReply;
    if (reply.status != 200)
        throw authError(reply);
    qCInfo(lcAuth) << "[Auth] one-time code requested";
}

QCoro::Task<AuthSession> SupabaseAuth::verifyOtp(QString type, QString phoneOrEmail, QString token)
{
    Logging::registerSecret(token);
    QJsonObject body{{QStringLiteral("type"), type},
                     {QStringLiteral("token"), token},
                     {QStringLiteral("gotrue_meta_security"), QJsonObject{{QStringLiteral("captcha_token"), QJsonValue::Null}}}};
    // An '@' decides whether the value is sent as an e-mail address or as a phone number.
    body.insert(phoneOrEmail.contains(QLatin1Char('@')) ? QStringLiteral("email") : QStringLiteral("phone"), phoneOrEmail);
    HttpResponse postReply;
    {
        const QString postPath = QStringLiteral("/verify");
        const QJsonObject postBody = body;
        postReply = co_await post(postPath, postBody);
    }
    const HttpResponse reply = postReply;
    if (reply.status != 200)
        throw authError(reply);
    AuthSession session = sessionFromReply(reply);
    // A recovery code signs the user in as well, but listeners get an event of its own for it.
    co_await adopt(session, type == QLatin1String("recovery") ? AuthChangeEvent::PASSWORD_RECOVERY : AuthChangeEvent::SIGNED_IN);
    co_return session;
}

PkcePair SupabaseAuth::generatePkce()
{
    // The buffer is filled as 14 words of 32 bits, so its size must stay a multiple of 4 or the
    // last bytes would be left uninitialized. In hex it makes 112 characters, within the 43 to 128
    // that PKCE allows for a verifier.
    QByteArray raw(56, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    PkcePair pair;
    pair.verifier = QString::fromLatin1(raw.toHex());
    // The challenge is the hash of the hex text, not of the raw bytes, since the text is what the
    // server receives later. 32 hash bytes give 43 characters without padding.
    pair.challenge = QString::fromLatin1(QCryptographicHash::hash(pair.verifier.toLatin1(), QCryptographicHash::Sha256)
                                             .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return pair;
}

PkcePair SupabaseAuth::startPkce()
{
    PkcePair pair = generatePkce();
    // Held in memory only, and a second start replaces it: a code obtained with the earlier
    // challenge no longer matches.
    m_codeVerifier = pair.verifier;
    Logging::registerSecret(pair.verifier);
    return pair;
}

QCoro::Task<AuthSession> SupabaseAuth::exchangeCodeForSession(QString authCode)
{
    if (m_codeVerifier.isEmpty())
        throw AuthException(QStringLiteral("No sign-in code exchange was started on this device"), 0, QStringLiteral("pkce_verifier_missing"));
    Logging::registerSecret(authCode);
    HttpResponse postReply;
    {
        const QString postPath = QStringLiteral("/token?grant_type=pkce");
        const QJsonObject postBody = QJsonObject{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), m_codeVerifier}};
        postReply = co_await post(postPath, postBody);
    }
    const HttpResponse reply = postReply;
    if (reply.status != 200)
        throw authError(reply);
    // Cleared only after the server accepted the exchange, so a refused or unsent request leaves
    // the verifier in place for another try.
    m_codeVerifier.clear();
    AuthSession session = sessionFromReply(reply);
    co_await adopt(session, AuthChangeEvent::SIGNED_IN);
    co_return session;
}

QCoro::Task<QJsonObject> SupabaseAuth::getUser()
{
    const QUrl url = m_client->serviceUrl(QStringLiteral("/auth/v1/user"));
    const HttpHeaders headers{hdr("X-Supabase-Api-Version", "2024-01-01")};
    const HttpResponse reply = co_await m_client->send(QByteArray("GET"), url, headers);
    if (reply.status != 200) {
        AuthException error = authError(reply);
        // These two codes mean that the session or its user is gone on the server, so the local
        // session ends too. Other errors leave it alone.
        if (error.code == QLatin1String("session_not_found") || error.code == QLatin1String("user_not_found"))
            co_await clearSession();
        throw error;
    }
    const QJsonObject user = QJsonDocument::fromJson(reply.body).object();
    if (user.isEmpty())
        throw AuthException(QStringLiteral("The sign-in service returned no user"), reply.status, QString());
    co_return user;
}

QCoro::Task<QJsonObject> SupabaseAuth::updateUserPhone(QString phone)
{
    const QUrl url = m_client->serviceUrl(QStringLiteral("/auth/v1/user"));
    const HttpHeaders headers{hdr("Content-Type", "application/json"), hdr("X-Supabase-Api-Version", "2024-01-01")};
    const QByteArray data =
        QJsonDocument(QJsonObject{{QStringLiteral("phone"), phone}, {QStringLiteral("channel"), QStringLiteral("sms")}}).toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await m_client->send(QByteArray("PUT"), url, headers, data);
    if (reply.status != 200)
        throw authError(reply);
    const QJsonObject user = QJsonDocument::fromJson(reply.body).object();
    // The session may have ended while the request was under way; the user is then returned
    // without being stored or announced.
    if (m_session.isValid()) {
        m_session.user = user;
        co_await persist();
        Q_EMIT authStateChanged(AuthChangeEvent::USER_UPDATED, m_session);
    }
    co_return user;
}

QCoro::Task<> SupabaseAuth::signOut()
{
    // Telling the server is a best effort: a refusal, a network failure or a token that cannot be
    // refreshed is at most logged, and clearSession() follows. Without a valid session the request
    // is skipped, but the stored entry is still removed.
    if (m_session.isValid()) {
        try {
            HttpResponse postReply;
            {
                const QString postPath = QStringLiteral("/logout?scope=local");
                const QJsonObject postBody = QJsonObject{};
                postReply = co_await post(postPath, postBody);
            }
            const HttpResponse reply = postReply;
            if (reply.status >= 300 && reply.status != 401 && reply.status != 403 && reply.status != 404)
                qCWarning(lcAuth) << "[Auth] sign-out answered" << reply.status << "- the local session is cleared anyway";
        } catch (const NetworkException &) {
            qCWarning(lcAuth) << "[Auth] sign-out could not reach the server - the local session is cleared anyway";
        } catch (const BackendException &) {
            // The expired token could not be refreshed first; the session ends here anyway.
            qCWarning(lcAuth) << "[Auth] sign-out found no valid token - the local session is cleared anyway";
        }
    }
    co_await clearSession();
}

QCoro::Task<> SupabaseAuth::restoreSession()
{
    std::optional<QString> stored;
    try {
        stored = co_await PlatformRegistry::get<SecureStore>().read(storageKey());
    } catch (const SecureStoreError &) {
        qCWarning(lcAuth) << "[Auth] the stored session could not be read";
    }
    if (stored) {
        const AuthSession session = AuthSession::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object(), nowSeconds());
        if (session.isValid()) {
            // Set before the refresh below, because refreshSession() takes its refresh token from
            // m_session.
            m_session = session;
            Logging::registerSecret(session.accessToken);
            Logging::registerSecret(session.refreshToken);
            if (session.expiresAt - nowSeconds() < m_refreshMargin) {
                try {
                    co_await refreshSession();
                } catch (const BackendException &) {
                    // refreshSession() already decided whether the session survives.
                }
            }
        }
    }
    // Sent with an invalid session too, so listeners learn that restoring is over even when
    // nothing was stored. If a refresh ran, its TOKEN_REFRESHED or SIGNED_OUT came before this.
    Q_EMIT authStateChanged(AuthChangeEvent::INITIAL_SESSION, m_session);
}

QCoro::Task<AuthSession> SupabaseAuth::refreshSession()
{
    // A refresh is already running: wait for it and take over its session or its exception, so the
    // same refresh token is not posted twice at once.
    if (m_refreshing) {
        // The outcome is held before waiting: it is filled in before the signal comes.
        const std::shared_ptr<RefreshOutcome> outcome = m_refreshOutcome;
        co_await qCoro(this, &SupabaseAuth::refreshFinished);
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        co_return outcome->session;
    }
    if (!m_session.isValid() || m_session.refreshToken.isEmpty())
        throw AuthException(QStringLiteral("There is no session to refresh"), 0, QStringLiteral("session_missing"));
    const auto outcome = std::make_shared<RefreshOutcome>();
    m_refreshOutcome = outcome;
    m_refreshing = true;
    try {
        outcome->session = co_await runRefresh();
    } catch (...) {
        // The exception is kept instead of passed on at once, so that the flag is reset and the
        // waiting callers are woken after a failure as well.
        outcome->error = std::current_exception();
    }
    // The flag and the member are reset before the signal, so a caller resumed by it can start a
    // new refresh. The local pointer and those held by the waiters keep this outcome alive, even
    // if m_refreshOutcome is already in use again.
    m_refreshing = false;
    m_refreshOutcome.reset();
    Q_EMIT refreshFinished();
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return outcome->session;
}

bool SupabaseAuth::tokenNeedsRefresh() const
{
    // An expiry of 0 means it is unknown and does not count as due. With a margin of 60 and an
    // expiry of 1000, a refresh is due from 941 on, when 59 seconds are left.
    return m_session.isValid() && !m_session.refreshToken.isEmpty() && m_session.expiresAt > 0
        && m_session.expiresAt - nowSeconds() < m_refreshMargin;
}

QCoro::Task<> SupabaseAuth::ensureFreshSession()
{
    if (!tokenNeedsRefresh())
        co_return;
    // A refresh is tried before the token really expires, so a failure within the margin is
    // harmless to the caller as long as the token still has time left.
    try {
        co_await refreshSession();
    } catch (const BackendException &) {
        // refreshSession() decided whether the session survives; a token still valid serves.
        if (m_session.isValid() && m_session.expiresAt > nowSeconds())
            co_return;
        throw;
    }
}

QCoro::Task<bool> SupabaseAuth::refreshAfterExpiredToken(QString usedToken)
{
    if (!m_session.isValid() || m_session.refreshToken.isEmpty())
        co_return false;
    // Another request has already renewed the token. If two requests fail with token A and the
    // first brings in B, the second finds B here and can be repeated without a further refresh.
    // While a refresh is running, it is joined below instead.
    if (m_session.accessToken != usedToken && !m_refreshing)
        co_return true;
    try {
        co_await refreshSession();
    } catch (const BackendException &) {
        co_return false;
    }
    // True tells the caller that a token other than the refused one is now in place.
    co_return m_session.isValid() && m_session.accessToken != usedToken;
}

QCoro::Task<AuthSession> SupabaseAuth::runRefresh()
{
    const QString usedToken = m_session.refreshToken;
    HttpResponse reply;
    try {
        HttpResponse postReply;
        {
            const QString postPath = QStringLiteral("/token?grant_type=refresh_token");
            const QJsonObject postBody = QJsonObject{{QStringLiteral("refresh_token"), usedToken}};
            postReply = co_await post(postPath, postBody);
        }
        reply = postReply;
    } catch (...) {
        qCWarning(lcAuth) << "[Auth] token refresh could not reach the server; the session is kept";
        throw;
    }
    if (reply.status != 200) {
        AuthException error = authError(reply);
        // A refusal ends the session only if it is final and the access token has run out. With an
        // expiry of 1000, a final refusal at 990 keeps the session, and one at 1000 clears it.
        // Clearing comes before the throw, so callers that catch the error already see the result
        // in m_session.
        if (!error.isRetryable() && m_session.expiresAt <= nowSeconds()) {
            qCWarning(lcAuth) << "[Auth] token refresh refused:" << error.code;
            co_await clearSession();
        } else {
            qCWarning(lcAuth) << "[Auth] token refresh failed:" << error.code << "- the session is kept";
        }
        throw error;
    }
    AuthSession session;
    try {
        session = sessionFromReply(reply);
    } catch (const AuthException &) {
        qCWarning(lcAuth) << "[Auth] token refresh gave an unreadable reply; the session is kept";
        throw;
    }
    co_await adopt(session, AuthChangeEvent::TOKEN_REFRESHED);
    co_return session;
}

void SupabaseAuth::onTick()
{
    if (m_refreshing || !m_session.isValid())
        return;
    // The extra 30 seconds are one ticker period, so the refresh starts before the margin is
    // reached between two ticks. With a margin of 60, 100 seconds left waits and the next tick, at
    // 70, refreshes.
    if (m_session.expiresAt - nowSeconds() >= m_refreshMargin + 30)
        return;
    m_tickTask.emplace(tick());
}

QCoro::Task<> SupabaseAuth::tick()
{
    // onTick() does not await this task, so a failure has to be caught here.
    try {
        co_await refreshSession();
    } catch (const std::exception &) {
        // Logged by refreshSession(); the next tick tries again.
    }
}

QCoro::Task<> SupabaseAuth::adopt(AuthSession session, AuthChangeEvent event)
{
    Logging::registerSecret(session.accessToken);
    Logging::registerSecret(session.refreshToken);
    // The new session is in force before the write suspends, so requests made meanwhile already
    // use it. Listeners hear of it after the write, and also when storing failed, since persist()
    // only logs that.
    m_session = session;
    co_await persist();
    qCInfo(lcAuth) << "[Auth] session" << (event == AuthChangeEvent::TOKEN_REFRESHED ? "refreshed" : "started");
    Q_EMIT authStateChanged(event, m_session);
}

QCoro::Task<> SupabaseAuth::persist()
{
    SecureStore &store = PlatformRegistry::get<SecureStore>();
    try {
        co_await store.write(storageKey(), QString::fromUtf8(QJsonDocument(m_session.toJson()).toJson(QJsonDocument::Compact)));
    } catch (const SecureStoreError &) {
        qCWarning(lcAuth) << "[Auth] the session could not be stored; it lasts until the program ends";
    }
}

QCoro::Task<> SupabaseAuth::clearSession()
{
    // Noted before the reset, so SIGNED_OUT is emitted once: a second call finds no valid session
    // and only repeats the removal. m_session is emptied before the store is awaited, so code
    // running meanwhile sees no session.
    const bool had = m_session.isValid();
    m_session = AuthSession{};
    try {
        co_await PlatformRegistry::get<SecureStore>().remove(storageKey());
    } catch (const SecureStoreError &) {
        qCWarning(lcAuth) << "[Auth] the stored session could not be removed";
    }
    if (had)
        Q_EMIT authStateChanged(AuthChangeEvent::SIGNED_OUT, m_session);
}
