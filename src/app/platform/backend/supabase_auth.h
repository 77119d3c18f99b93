#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class SupabaseClient;
class Timer;
struct HttpResponse;

enum class AuthChangeEvent { INITIAL_SESSION, SIGNED_IN, SIGNED_OUT, TOKEN_REFRESHED, USER_UPDATED, PASSWORD_RECOVERY };

// The auth session as the server gives it (and as it is persisted).
struct AuthSession {
    QString accessToken;
    QString refreshToken;
    QString tokenType;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0;  // seconds since the epoch
    QJsonObject user;

    bool isValid() const { return !accessToken.isEmpty(); }
    QJsonObject toJson() const;
    static AuthSession fromJson(const QJsonObject &json, qint64 nowSeconds);
};

struct PkcePair {
    QString verifier;
    QString challenge;  // base64url(sha256(verifier)), no padding
};

// Auth against /auth/v1: phone one-time codes, the session (kept in the encrypted
// secure store, restored at start, refreshed before it expires) and sign-out.
class SupabaseAuth : public QObject
{
    Q_OBJECT
public:
    enum class FlowType { implicit, pkce };

    explicit SupabaseAuth(SupabaseClient *client);
    ~SupabaseAuth() override;

    // POST /otp. createUser false refuses unknown phones (AuthException otp_disabled).
    QCoro::Task<> signInWithOtp(QString phone, bool createUser = true, QString channel = QStringLiteral("sms"));
    // POST /verify. `type` is "sms", "phone_change" or "recovery" (recovery takes an
    // e-mail address in `phoneOrEmail`).
    QCoro::Task<AuthSession> verifyOtp(QString type, QString phoneOrEmail, QString token);
    // POST /token?grant_type=pkce with the stored verifier.
    QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);
    QCoro::Task<QJsonObject> getUser();
    // PUT /user {phone}; the code then goes to the new phone.
    QCoro::Task<QJsonObject> updateUserPhone(QString phone);
    // POST /logout?scope=local; the local session is cleared whatever the server says.
    QCoro::Task<> signOut();
    // Reads the stored session (refreshing it when close to expiry) and announces
    // INITIAL_SESSION. Call once at start.
    QCoro::Task<> restoreSession();
    // The refresh_token grant. Retryable failures keep the session. One refresh runs at a
    // time: a call made while one is under way waits for it and shares its outcome.
    QCoro::Task<AuthSession> refreshSession();
    // Whether the session's access token has expired or expires within the refresh margin.
    bool tokenNeedsRefresh() const;
    // Refreshes the session first when tokenNeedsRefresh(). When that refresh fails, a token
    // that is still valid goes on being used; otherwise the refresh's failure is thrown.
    QCoro::Task<> ensureFreshSession();
    // A server refused `usedToken` as expired: refreshes once, unless the session has moved
    // on to another token meanwhile. False when no new token came of it.
    QCoro::Task<bool> refreshAfterExpiredToken(QString usedToken);

    std::optional<AuthSession> currentSession() const;
    QString accessToken() const { return m_session.accessToken; }
    QString storageKey() const;

    void setFlowType(FlowType type) { m_flowType = type; }
    FlowType flowType() const { return m_flowType; }
    // Makes a verifier/challenge pair and keeps the verifier for the exchange.
    PkcePair startPkce();
    static PkcePair generatePkce();

    // Refresh when fewer than this many seconds remain (default 90).
    void setRefreshMargin(int seconds) { m_refreshMargin = seconds; }
    bool isRefreshing() const { return m_refreshing; }

Q_SIGNALS:
    void authStateChanged(AuthChangeEvent event, const AuthSession &session);
    // The refresh under way ended, well or not.
    void refreshFinished();

private:
    struct RefreshOutcome {
        AuthSession session;
        std::exception_ptr error;
    };

    // POSTs to the auth service with the project key as the bearer: these calls act on no
    // signed-in user, so an expired token never goes with them.
    QCoro::Task<HttpResponse> post(QString pathAndQuery, QJsonObject body);
    QCoro::Task<AuthSession> runRefresh();
    QCoro::Task<> adopt(AuthSession session, AuthChangeEvent event);
    QCoro::Task<> clearSession();
    QCoro::Task<> persist();
    void onTick();
    QCoro::Task<> tick();
    AuthSession sessionFromReply(const HttpResponse &reply);

    SupabaseClient *m_client;
    AuthSession m_session;
    FlowType m_flowType = FlowType::pkce;
    QString m_codeVerifier;
    std::unique_ptr<Timer> m_ticker;
    int m_refreshMargin = 90;
    bool m_refreshing = false;
    std::shared_ptr<RefreshOutcome> m_refreshOutcome;
    std::optional<QCoro::Task<>> m_tickTask;
};

// Reads an auth error reply in any of its shapes.
class AuthException;
AuthException authError(const HttpResponse &reply);
