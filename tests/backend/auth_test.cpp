/*
 * Exercises the sign-in client against a fake backend that records requests and can be told to
 * fail. A test runs each asynchronous call to its end with runTask() and then compares what the
 * client holds, what the in-memory store keeps and what the backend received. The authStateChanged
 * signal is collected in lists or flags, which shows the order of events as well as their
 * presence. Most tests begin with signIn(), because refreshing, restoring and signing out need a
 * session. Expiry is reached by advancing the fixture's clock, while replies still take real time
 * over a socket.
 */
#include <QtTest/QTest>
#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_auth.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/secure_store.h"

#include <QtCore/QJsonDocument>

namespace {

class AuthTest : public BackendFixture
{
protected:
    SupabaseAuth &auth() { return client().auth(); }
    // The cast is unchecked, so it relies on the registry holding a MemorySecureStore during these
    // tests.
    MemorySecureStore &store() { return static_cast<MemorySecureStore &>(PlatformRegistry::get<SecureStore>()); }
    // The code must be requested before it is verified: the fake backend supplies the value
    // through otpCode(), and the second call trades it for a session.
    AuthSession signIn()
    {
        runTask(auth().signInWithOtp("+254700000001"));
        return runTask(auth().verifyOtp("sms", "+254700000001", m_backend.otpCode()));
    }
};

TEST_F(AuthTest, OtpSignInStoresSessionEncryptedAndAnnounces)
{
    QList<AuthChangeEvent> events;
    // Connected before signing in so that no event is missed. The comparison with a one-element
    // list below then also rules out a second announcement.
    QObject::connect(&auth(), &SupabaseAuth::authStateChanged, [&](AuthChangeEvent e, const AuthSession &) { events << e; });
    const AuthSession session = signIn();
    const QJsonObject otp = m_backend.requestsTo("/auth/v1/otp").first().json();
    EXPECT_EQ(otp.value("phone").toString(), "+254700000001");
    // signIn() leaves out the second argument of signInWithOtp(), so this pins its default. The
    // explicit false is covered in the next test.
    EXPECT_TRUE(otp.value("create_user").toBool());
    const QJsonObject verify = m_backend.requestsTo("/auth/v1/verify").first().json();
    EXPECT_EQ(verify.value("type").toString(), "sms");
    EXPECT_EQ(verify.value("token").toString(), m_backend.otpCode());
    EXPECT_EQ(session.accessToken, m_backend.currentAccessToken());
    // The number is sent with its plus sign, but the user object carries it without one.
    EXPECT_EQ(session.user.value("phone").toString(), "254700000001");
    EXPECT_EQ(events, QList<AuthChangeEvent>{AuthChangeEvent::SIGNED_IN});
    const QString key = "sb-127-auth-token";
    EXPECT_EQ(auth().storageKey(), key);
    ASSERT_TRUE(store().values().contains(key));
    // The stored value is the session as JSON. Reading the refresh token back shows that a later
    // start would have what it needs to renew the session.
    EXPECT_EQ(QJsonDocument::fromJson(store().values().value(key).toUtf8()).object().value("refresh_token").toString(),
              m_backend.currentRefreshToken());
    // Later requests carry the user's token.
    EXPECT_THROW(runTask(client().rpc("missing")), PostgrestException);
    // The procedure does not exist and the call throws, but the request was still recorded, and
    // its header is all that matters here.
    EXPECT_EQ(m_backend.requests().last().header("authorization"), "Bearer " + session.accessToken.toUtf8());
}

TEST_F(AuthTest, WrongCodeAndRefusalsInBothErrorShapes)
{
    // The exception is caught by hand because its fields are examined. ADD_FAILURE() is reached
    // only when nothing was thrown.
    try {
        runTask(auth().verifyOtp("sms", "+254700000001", "000000"));
        ADD_FAILURE();
    } catch (const AuthException &e) {
        EXPECT_EQ(e.status(), 403);
        EXPECT_EQ(e.code, "otp_expired");
        EXPECT_EQ(e.message(), "Token has expired or is invalid");
    }
    EXPECT_FALSE(auth().currentSession().has_value());
    // The legacy shape (msg / error_code) reads the same.
    m_backend.failNext(FakeReply::json(429, QJsonObject{{"code", 429}, {"error_code", "over_sms_send_rate_limit"}, {"msg", "For security purposes, you can only request this after 30 seconds."}}), "/auth/v1/otp");
    try {
        runTask(auth().signInWithOtp("+254700000001", false));
        ADD_FAILURE();
    } catch (const AuthException &e) {
        EXPECT_EQ(e.status(), 429);
        // In this reply "code" is the number 429, so the textual code has to come from
        // "error_code".
        EXPECT_EQ(e.code, "over_sms_send_rate_limit");
        EXPECT_TRUE(e.message().startsWith("For security purposes"));
    }
    // The default of true makes a missing field fail the check: the client has to send false
    // explicitly.
    EXPECT_FALSE(m_backend.requests().last().json().value("create_user").toBool(true));
}

TEST_F(AuthTest, RefreshRotatesAndTimerRefreshesBeforeExpiry)
{
    // Set before signing in, because the lifetime has to apply to the token that signIn() obtains.
    m_backend.setTokenLifetime(120);
    const AuthSession first = signIn();
    QList<AuthChangeEvent> events;
    // Connected after signing in, so SIGNED_IN is not in the list and an empty list means that
    // nothing has been refreshed yet.
    QObject::connect(&auth(), &SupabaseAuth::authStateChanged, [&](AuthChangeEvent e, const AuthSession &) { events << e; });
    // The first step leaves 20 of the token's 120 seconds. The loop ends at the first event, since
    // another 100 s step would pass the expiry.
    for (int step = 0; step < 3 && events.isEmpty(); ++step) {
        clock().advance(std::chrono::seconds(100));  // close to expiry: the tick refreshes
        (void)QTest::qWaitFor([&] { return !events.isEmpty(); }, 3000); // the refresh goes over a socket
    }
    ASSERT_TRUE(events.contains(AuthChangeEvent::TOKEN_REFRESHED));
    EXPECT_FALSE(events.contains(AuthChangeEvent::SIGNED_OUT));
    EXPECT_NE(auth().currentSession()->refreshToken, first.refreshToken);
    // The request carried the old refresh token, while the session now holds a different one: each
    // is used up by its exchange.
    EXPECT_EQ(m_backend.requestsTo("/auth/v1/token").last().json().value("refresh_token").toString(), first.refreshToken);
    EXPECT_EQ(m_backend.requestsTo("/auth/v1/token").last().query, "grant_type=refresh_token");
}

TEST_F(AuthTest, RetryableRefreshFailuresKeepTheSession)
{
    signIn();
    // Three ways for a server to be out of reach for a while: an error in JSON, a dropped
    // connection, and an HTML page from a gateway that is not JSON at all.
    const QList<FakeReply> faults{FakeReply::json(503, QJsonObject{{"message", "unavailable"}}), FakeReply::dropped(),
                                  FakeReply::text(502, "<html>bad gateway</html>", "text/html")};
    for (const FakeReply &f : faults) {
        // Queued twice so that a retry inside the client fails too. Otherwise the second attempt
        // could succeed and nothing would be thrown.
        m_backend.failNext(f, "/auth/v1/token", 2);
        EXPECT_THROW(runTask(auth().refreshSession()), BackendException);
        EXPECT_TRUE(auth().currentSession().has_value());
        m_backend.clearRequests();
        m_backend.clearFaults(); // a fault the client's own retry did not use must not leak on
    }
    // A refused refresh of an expired session signs out.
    m_backend.revokeSession();
    bool signedOut = false;
    // The |= keeps the flag set once a sign-out was seen, whatever events follow it.
    QObject::connect(&auth(), &SupabaseAuth::authStateChanged, [&](AuthChangeEvent e, const AuthSession &) { signedOut |= e == AuthChangeEvent::SIGNED_OUT; });
    // Step through the 30 s ticks, letting each refresh attempt finish before time moves on.
    for (int step = 0; step < 240 && !signedOut; ++step) {
        // At most 240 steps of 30 s, two hours in all, which leaves room for the token to expire.
        clock().advance(std::chrono::seconds(30));
        (void)QTest::qWaitFor([&] { return signedOut || !auth().isRefreshing(); }, 3000);
    }
    EXPECT_TRUE(signedOut);
    EXPECT_FALSE(store().values().contains(auth().storageKey()));
}

TEST_F(AuthTest, RestoreAtStartAndLocalSignOut)
{
    const AuthSession session = signIn();
    Backend::initialize(m_backend.url(), m_backend.anonKey());  // a new process
    QList<AuthChangeEvent> events;
    // Connected after initialize(), because the signal must come from the new client's auth object
    // and not from the one that signed in.
    QObject::connect(&client().auth(), &SupabaseAuth::authStateChanged, [&](AuthChangeEvent e, const AuthSession &) { events << e; });
    runTask(client().auth().restoreSession());
    // A session read back from the store is announced as INITIAL_SESSION, so listeners can tell it
    // from a fresh sign-in.
    EXPECT_EQ(events, QList<AuthChangeEvent>{AuthChangeEvent::INITIAL_SESSION});
    EXPECT_EQ(client().auth().accessToken(), session.accessToken);
    EXPECT_EQ(runTask(client().auth().getUser()).value("phone").toString(), "254700000001");
    EXPECT_EQ(m_backend.requests().last().header("authorization"), "Bearer " + session.accessToken.toUtf8());

    const QJsonObject user = runTask(client().auth().updateUserPhone("+254711111111"));
    // The number is reported as new_phone, apart from the phone field that getUser() returned
    // above.
    EXPECT_EQ(user.value("new_phone").toString(), "254711111111");
    EXPECT_EQ(m_backend.requests().last().method, "PUT");
    EXPECT_EQ(events.last(), AuthChangeEvent::USER_UPDATED);

    // The server refuses the logout because it no longer knows the session. signOut() must still
    // finish, announce itself and clear both memory and store.
    m_backend.failNext(FakeReply::json(403, QJsonObject{{"code", "session_not_found"}, {"message", "x"}}), "/auth/v1/logout");
    runTask(client().auth().signOut());
    EXPECT_EQ(m_backend.requests().last().query, "scope=local");
    EXPECT_EQ(events.last(), AuthChangeEvent::SIGNED_OUT);
    EXPECT_FALSE(client().auth().currentSession().has_value());
    EXPECT_FALSE(store().values().contains(client().auth().storageKey()));
}

TEST_F(AuthTest, PkceAndVerifyTypes)
{
    const PkcePair pair = SupabaseAuth::generatePkce();
    EXPECT_EQ(pair.verifier.size(), 112);
    // A SHA-256 digest has 256 bits, and at 6 bits a character base64url needs 43 characters once
    // the padding is dropped.
    EXPECT_EQ(pair.challenge.size(), 43);
    EXPECT_FALSE(pair.challenge.contains('='));
    EXPECT_THROW(runTask(auth().exchangeCodeForSession("code")), AuthException);
    QList<AuthChangeEvent> events;
    QObject::connect(&auth(), &SupabaseAuth::authStateChanged, [&](AuthChangeEvent e, const AuthSession &) { events << e; });
    runTask(auth().verifyOtp("phone_change", "+254722222222", m_backend.otpCode()));
    runTask(auth().verifyOtp("recovery", "a@example.org", m_backend.otpCode()));
    // For a recovery the second argument is an address and must travel as "email", not as "phone".
    EXPECT_EQ(m_backend.requests().last().json().value("email").toString(), "a@example.org");
    // The verification type decides the event: phone_change counts as a sign-in, recovery has an
    // event of its own.
    EXPECT_EQ(events, (QList<AuthChangeEvent>{AuthChangeEvent::SIGNED_IN, AuthChangeEvent::PASSWORD_RECOVERY}));
}

TEST_F(AuthTest, NoSecretReachesTheLog)
{
    QStringList lines;
    Logging::installMessageHandler();
    Logging::setSink([&](const QString &line) { lines << line; });
    const AuthSession session = signIn();
    runTask(auth().refreshSession());
    EXPECT_THROW(runTask(auth().verifyOtp("sms", "+254700000001", "999999")), AuthException);
    runTask(auth().signOut());
    // The sink refers to the local list, so it is removed before that list goes out of scope.
    Logging::setSink({});
    // Without this check an empty log would pass the loop below with nothing examined.
    EXPECT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        for (const QString &secret : {session.accessToken, session.refreshToken, m_backend.otpCode(), QString("999999"), m_backend.anonKey()})
            EXPECT_FALSE(line.contains(secret)) << qPrintable(line);
    }
}

} // namespace
