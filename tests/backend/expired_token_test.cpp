// The session's access token past its expiry, as after a laptop wakes from sleep: the fake
// backend refuses it as the real servers do, so every request, upload and join must refresh
// it first.
#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_functions.h"
#include "platform/backend/supabase_storage.h"
#include "support/fake_backend/fake_realtime.h"

#include <QtTest/QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

class ExpiredTokenTest : public BackendFixture
{
protected:
    // These replies fix the numbers the tests expect: one row in plots, 42 from ping, and from
    // echo whatever was sent to it.
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_backend.table(QStringLiteral("plots")).insert({{"id", 1}, {"name", "A"}});
        m_backend.onRpc(QStringLiteral("ping"), [](const QJsonObject &) { return FakeReply::json(200, 42); });
        m_backend.onFunction(QStringLiteral("echo"), [](const FakeRequest &r) { return FakeReply::json(200, r.json()); });
    }
    void signIn()
    {
        runTask(client().auth().signInWithOtp(QStringLiteral("+254700000001")));
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), QStringLiteral("+254700000001"), m_backend.otpCode()));
    }
    // Time jumps past the token's expiry with no timer firing on the way: a suspended laptop.
    void sleepPastExpiry() { clock().setNow(clock().now().addSecs(2 * 3600)); }
    // Counts the requests to the token endpoint since the last clearRequests(), including those
    // that failed. A test therefore clears the record before the step it wants to count.
    qsizetype refreshes() const { return m_backend.requestsTo(QStringLiteral("/auth/v1/token")).size(); }
    // The header for the token the backend issued last. A request that equals it after a refresh
    // was sent with the new token, not the expired one.
    QByteArray currentBearer() const { return "Bearer " + m_backend.currentAccessToken().toUtf8(); }
};

// One kind of call: run performs it and checks its result, and path is where the backend should
// have recorded the request.
struct Operation {
    const char *name;
    const char *path;
    std::function<void(SupabaseClient &)> run;
};

TEST_F(ExpiredTokenTest, EveryKindOfCallAfterTheTokenExpiredRefreshesItOnceFirst)
{
    // The signed link names the object that the upload row stores, so the upload stays ahead of
    // it.
    const QList<Operation> operations{
        {"table read", "/rest/v1/plots", [](SupabaseClient &c) { EXPECT_EQ(runTask(c.from("plots").select().rows()).size(), 1); }},
        {"procedure", "/rest/v1/rpc/ping", [](SupabaseClient &c) { EXPECT_EQ(runTask(c.rpc("ping")).toInt(), 42); }},
        {"upload", "/storage/v1/object/photos",
         [](SupabaseClient &c) { runTask(c.storage().from("photos").upload("p/a.jpg", "JPEG")); }},
        {"signed link", "/storage/v1/object/sign/photos",
         [](SupabaseClient &c) { EXPECT_FALSE(runTask(c.storage().from("photos").createSignedUrl("p/a.jpg", 60)).isEmpty()); }},
        {"function", "/functions/v1/echo",
         [](SupabaseClient &c) { EXPECT_EQ(runTask(c.functions().invoke("echo", {{"a", 1}})).json.toObject().value("a").toInt(), 1); }},
        {"user", "/auth/v1/user", [](SupabaseClient &c) { EXPECT_FALSE(runTask(c.auth().getUser()).isEmpty()); }},
    };
    signIn();
    for (const Operation &op : operations) {
        // Repeated in each pass, because the previous operation has left a fresh token behind.
        sleepPastExpiry();
        m_backend.clearRequests();
        // An exception is reported under the operation's name instead of ending the test without
        // saying which call failed.
        try {
            op.run(client());
        } catch (const std::exception &e) {
            ADD_FAILURE() << op.name << ": " << e.what();
        }
        EXPECT_EQ(refreshes(), 1) << op.name;
        const QList<FakeRequest> sent = m_backend.requestsTo(QString::fromLatin1(op.path));
        // Exactly one request shows that the refresh came first. Sending with the old token and
        // repeating after a refusal would leave two.
        ASSERT_EQ(sent.size(), 1) << op.name << ": sent once, with the new token";
        EXPECT_EQ(sent.first().header("authorization"), currentBearer()) << op.name;
    }
}

TEST_F(ExpiredTokenTest, RequestsMadeWhileTheTokenIsRefreshedShareTheOneRefresh)
{
    signIn();
    sleepPastExpiry();
    m_backend.clearRequests();
    // The client is a parameter and not a capture: a coroutine keeps its parameters in its own
    // frame, while captures stay in the lambda object.
    auto together = [](SupabaseClient *c) -> QCoro::Task<int> {
        // A QCoro task starts running when it is created. All three calls are thus under way
        // before the first co_await, and meet the expired token together.
        QCoro::Task<QJsonArray> read = c->from("plots").select().rows();
        QCoro::Task<QJsonValue> call = c->rpc("ping");
        QCoro::Task<QJsonObject> upload = c->storage().from("photos").upload("p/b.jpg", "JPEG");
        const QJsonArray rows = co_await std::move(read);
        const QJsonValue value = co_await std::move(call);
        co_await std::move(upload);
        co_return int(rows.size()) + value.toInt();
    };
    // One row plus the 42 from ping.
    EXPECT_EQ(runTask(together(&client())), 43);
    EXPECT_EQ(refreshes(), 1);
    // Requests to the auth endpoints are left out, because the refresh itself is made before the
    // new token exists.
    for (const FakeRequest &r : m_backend.requests())
        if (!r.path.startsWith(QLatin1String("/auth/")))
            EXPECT_EQ(r.header("authorization"), currentBearer()) << r.path.toStdString();
}

// The server's clock may be ahead of ours: a 401 "JWT expired" on a token we think valid is
// refreshed once and sent once more, and a second refusal is the caller's error.
TEST_F(ExpiredTokenTest, AnExpiredTokenReplyRefreshesOnceAndSendsTheRequestOnceMore)
{
    signIn();
    const FakeReply expired = FakeReply::json(401, QJsonObject{{"code", "PGRST303"}, {"message", "JWT expired"},
                                                               {"details", QJsonValue()}, {"hint", QJsonValue()}});
    m_backend.clearRequests();
    // The clock has not moved, so the client sends its token in good faith. One refusal then gives
    // the sequence read, refresh, read: two reads and one refresh.
    m_backend.failNext(expired, QStringLiteral("/rest/v1/plots"));
    EXPECT_EQ(runTask(client().from("plots").select().rows()).size(), 1);
    EXPECT_EQ(refreshes(), 1);
    ASSERT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/plots")).size(), 2);
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/plots")).last().header("authorization"), currentBearer());

    m_backend.clearRequests();
    // Two refusals are queued, so the repeated request is refused as well and the client has to
    // give up.
    m_backend.failNext(expired, QStringLiteral("/rest/v1/rpc/ping"), 2);
    try {
        runTask(client().rpc("ping"));
        ADD_FAILURE() << "a second refusal is not retried";
    } catch (const PostgrestException &e) {
        EXPECT_EQ(e.code, "PGRST303");
        EXPECT_EQ(e.status(), 401);
    }
    // The same counts as in the successful case: the second refusal starts neither another refresh
    // nor a third request.
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/ping")).size(), 2);
}

TEST_F(ExpiredTokenTest, AFailedRefreshOfAnExpiredTokenSendsNothingWithIt)
{
    signIn();
    // Unreachable: the session stays for a later attempt, and the request fails as offline.
    sleepPastExpiry();
    // Twice: the network layer sends a request again once when a kept-open connection drops.
    m_backend.failNext(FakeReply::dropped(), QStringLiteral("/auth/v1/token"), 2);
    // Empties the record of requests but leaves the queued faults in place; those are removed by
    // clearFaults() further down.
    m_backend.clearRequests();
    EXPECT_THROW(runTask(client().from("plots").select().rows()), NetworkException);
    m_backend.clearFaults();
    // With no valid token to be had, the read must not go out at all, neither with the expired
    // token nor with the project key.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/")).isEmpty());
    EXPECT_TRUE(client().auth().currentSession().has_value());

    // Refused: the session ends as a refused refresh ends it, and the call fails.
    bool signedOut = false;
    QObject::connect(&client().auth(), &SupabaseAuth::authStateChanged,
                     [&](AuthChangeEvent e, const AuthSession &) { signedOut |= e == AuthChangeEvent::SIGNED_OUT; });
    // The clock is still past the expiry, so the next read tries to refresh again. This time the
    // backend answers and refuses.
    m_backend.revokeSession();
    EXPECT_THROW(runTask(client().from("plots").select().rows()), AuthException);
    // The record was last cleared before the first attempt, so this covers both failed reads.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/")).isEmpty());
    EXPECT_TRUE(signedOut);
    // Signed out, requests go with the project key again.
    EXPECT_EQ(runTask(client().from("plots").select().rows()).size(), 1);
    EXPECT_EQ(m_backend.requests().last().header("authorization"), "Bearer " + m_backend.anonKey().toUtf8());
}

// A token about to expire is refreshed before it goes; when that refresh fails, the token,
// still valid, serves.
TEST_F(ExpiredTokenTest, ATokenCloseToExpiryIsRefreshedFirstAndStillServesWhenThatFails)
{
    signIn();
    const QByteArray first = currentBearer();
    // Leaves about a minute of a token that lasts an hour: still valid, but close enough to its
    // end to be renewed ahead of time.
    clock().setNow(clock().now().addSecs(3600 - 60));
    // Just one fault is queued. It spoils the refresh of the first read, and the second read can
    // then renew the token.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "unavailable"}}), QStringLiteral("/auth/v1/token"));
    m_backend.clearRequests();
    EXPECT_EQ(runTask(client().from("plots").select().rows()).size(), 1);
    // The failed attempt is counted too. It is not repeated within the same request, which goes
    // out with the old token instead.
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(m_backend.requests().last().header("authorization"), first);

    m_backend.clearRequests();
    // Nothing has changed but the used-up fault: a failed early refresh is tried again by the next
    // request.
    EXPECT_EQ(runTask(client().from("plots").select().rows()).size(), 1);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_NE(currentBearer(), first);
    EXPECT_EQ(m_backend.requests().last().header("authorization"), currentBearer());
}

class ExpiredTokenRealtimeTest : public ExpiredTokenTest
{
protected:
    // The filter and the status handler are in place before subscribe(), so the join includes the
    // filter and no status is missed.
    RealtimeChannel *open(QList<ChannelStatus> &statuses)
    {
        RealtimeChannel *ch = client().channel(QStringLiteral("lots"));
        PostgresChangeFilter filter;
        filter.table = QStringLiteral("aggregate_lots");
        ch->onPostgresChanges(filter);
        QObject::connect(ch, &RealtimeChannel::statusChanged, ch, [&statuses](ChannelStatus s) { statuses << s; });
        ch->subscribe();
        return ch;
    }
    // The index counts join frames from 0 in the order they arrived. QList::value() gives an empty
    // object when there is no such frame, so the result is then an empty string.
    QString joinToken(qsizetype index)
    {
        return m_backend.realtime().framesWith(QStringLiteral("phx_join")).value(index).value("payload").toObject().value("access_token").toString();
    }
};

TEST_F(ExpiredTokenRealtimeTest, AJoinAfterTheTokenExpiredIsMadeWithARefreshedOne)
{
    signIn();
    sleepPastExpiry();
    m_backend.clearRequests();
    QList<ChannelStatus> statuses;
    RealtimeChannel *ch = open(statuses);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ch->isJoined(); }, 5000)) << "statuses: " << statuses.size();
    // A single status means that the first join was accepted. A join with the expired token would
    // have put CHANNEL_ERROR in front.
    EXPECT_EQ(statuses, QList<ChannelStatus>{ChannelStatus::SUBSCRIBED});
    EXPECT_EQ(refreshes(), 1);
    EXPECT_EQ(joinToken(0), m_backend.currentAccessToken());
}

TEST_F(ExpiredTokenRealtimeTest, ARefusedJoinIsJoinedAgainWithARefreshedTokenOnTheBackOff)
{
    signIn();
    const QString first = m_backend.currentAccessToken();
    // The client's clock has not moved, so it still takes its token for valid and learns otherwise
    // only from this refusal.
    m_backend.realtime().failNextJoin(QStringLiteral("realtime:lots"), QStringLiteral("InvalidJWTToken: Token has expired 12 seconds ago"));
    m_backend.clearRequests();
    QList<ChannelStatus> statuses;
    RealtimeChannel *ch = open(statuses);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, 5000));
    EXPECT_EQ(statuses.first(), ChannelStatus::CHANNEL_ERROR);
    EXPECT_EQ(joinToken(0), first);
    // The back-off follows the test's clock and its first step is 1 s. At 900 ms no join may be
    // made, and the short real wait gives a premature one time to show up.
    clock().advance(900ms);
    QTest::qWait(50);
    EXPECT_EQ(m_backend.realtime().framesWith(QStringLiteral("phx_join")).size(), 1) << "not before the first step";
    // Completes the 1000 ms of the first step, and the second join becomes due.
    clock().advance(100ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ch->isJoined(); }, 5000));
    EXPECT_EQ(statuses, (QList<ChannelStatus>{ChannelStatus::CHANNEL_ERROR, ChannelStatus::SUBSCRIBED}));
    EXPECT_EQ(refreshes(), 1);
    // Index 1 is the second join. It carries the refreshed token, so the refusal led to a renewal
    // and not to a plain repeat.
    EXPECT_EQ(joinToken(1), m_backend.currentAccessToken());
    EXPECT_NE(joinToken(1), first);
}

// Refusals that go on are tried again on growing steps (1, 2, 5, 10 s), not at once.
TEST_F(ExpiredTokenRealtimeTest, RepeatedRefusalsFollowTheBackOffSteps)
{
    // Three refusals are queued, so the fourth join is the first that can succeed.
    for (int i = 0; i < 3; ++i)
        m_backend.realtime().failNextJoin(QStringLiteral("realtime:lots"), QStringLiteral("Unauthorized"));
    QList<ChannelStatus> statuses;
    RealtimeChannel *ch = open(statuses);
    const auto joins = [this] { return m_backend.realtime().framesWith(QStringLiteral("phx_join")).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 1; }, 5000));
    // Each pair gives a step and the number of joins made once it has passed. The first join was
    // made at once, so the count after the 1 s step is 2.
    for (const auto &stepAndCount : {std::pair{1s, 2}, std::pair{2s, 3}, std::pair{5s, 4}}) {
        const auto step = stepAndCount.first;
        const int expected = stepAndCount.second;
        // Stops 100 ms short of the step. For the 2 s step that is 1900 ms, with two joins so far;
        // the last 100 ms bring the third.
        clock().advance(step - 100ms);
        QTest::qWait(50);
        EXPECT_EQ(joins(), expected - 1) << "before the " << step.count() << " s step";
        clock().advance(100ms);
        // Each join ends in one status, so waiting for that many statuses also makes sure the
        // reply has arrived before the clock moves again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() == expected; }, 5000)) << step.count();
    }
    EXPECT_TRUE(ch->isJoined());
    EXPECT_EQ(statuses.last(), ChannelStatus::SUBSCRIBED);
    EXPECT_EQ(refreshes(), 0) << "no session, nothing to refresh";
}

} // namespace
