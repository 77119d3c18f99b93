/*
 * Tests the realtime client's joins, change delivery, heartbeats and reconnects over real local
 * sockets. Two kinds of server take part: the fake backend, which speaks the channel protocol, and
 * a small raw one for handshakes and bytes the fake does not produce. Time runs on two tracks:
 * socket traffic needs the event loop and is awaited with qWaitFor, while back-off, heartbeat and
 * time-outs follow a clock that the tests move by hand. The order therefore matters: first wait
 * until the client has reached a state, then advance the clock. The servers' counters run on
 * across reconnects, so expected numbers grow during a test.
 */
#include "support/backend_fixture.h"

#include "platform/backend/realtime_client.h"
#include "support/fake_backend/fake_realtime.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QPointer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What one channel reported.
struct ChannelLog {
    // Changes and statuses are kept in order of arrival, each status with the reason given for it.
    QList<PostgresChange> changes;
    QList<QPair<ChannelStatus, QString>> statuses;
    int count(ChannelStatus s) const
    {
        return int(std::count_if(statuses.begin(), statuses.end(), [s](const auto &p) { return p.first == s; }));
    }
};

} // namespace

// Fixture with shortcuts to the fake server's realtime side and to the client's, and helpers to
// open a channel and wait for its join.
class RealtimeTest : public BackendFixture
{
protected:
    FakeRealtime &server() { return m_backend.realtime(); }
    RealtimeClient &realtime() { return client().realtime(); }

    // Makes a channel with one binding and records what it reports in log, which the slots hold by
    // reference. The slots are connected before subscribe(), so no status can slip past the log.
    RealtimeChannel *open(const QString &name, const PostgresChangeFilter &filter, ChannelLog &log)
    {
        RealtimeChannel *ch = realtime().channel(name);
        ch->onPostgresChanges(filter);
        QObject::connect(ch, &RealtimeChannel::postgresChange, ch, [&log](const PostgresChange &c) { log.changes << c; });
        QObject::connect(ch, &RealtimeChannel::statusChanged, ch,
                         [&log](ChannelStatus s, const QString &reason) { log.statuses.append({s, reason}); });
        ch->subscribe();
        return ch;
    }
    // Waits until the server lists the topic as joined and the channel has reported SUBSCRIBED
    // subscribedCount times. The count covers the whole log: after a first reconnect a caller
    // passes 2, or the old report would satisfy the wait. The ASSERT leaves only this helper on
    // failure; the calling test goes on.
    void waitJoined(const QString &topic, ChannelLog &log, int subscribedCount = 1)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().joinedTopics().contains(topic) && log.count(ChannelStatus::SUBSCRIBED) >= subscribedCount; }, 3000))
            << "joined: " << server().joinedTopics().join(',').toStdString();
    }
    // A binding for rows of farm 42. The schema is left at its default, which the join test
    // expects to be "public".
    static PostgresChangeFilter lots(const QString &event = QStringLiteral("*"))
    {
        PostgresChangeFilter f;
        f.event = event;
        f.table = QStringLiteral("aggregate_lots");
        f.filter = QStringLiteral("farm_id=eq.42");
        return f;
    }
};

TEST_F(RealtimeTest, JoinCarriesConfigTokenAndStringRefs)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);

    // value(0) gives an empty request if none was recorded, so a missing handshake fails the
    // checks below and does not crash the test.
    const FakeRequest handshake = m_backend.requestsTo(QStringLiteral("/realtime/v1/websocket")).value(0);
    EXPECT_EQ(handshake.header("upgrade").toLower(), "websocket");
    const auto params = handshake.params();
    EXPECT_TRUE(params.contains(qMakePair(QStringLiteral("vsn"), QStringLiteral("1.0.0"))));
    EXPECT_TRUE(params.contains(qMakePair(QStringLiteral("apikey"), m_backend.anonKey())));
    const QList<QJsonObject> joins = server().framesWith(QStringLiteral("phx_join"));
    ASSERT_EQ(joins.size(), 1);
    const QJsonObject join = joins.first();
    EXPECT_TRUE(join.value("ref").isString());
    // The join's own ref doubles as its join_ref; later frames of the channel quote it to say
    // which join they belong to.
    EXPECT_EQ(join.value("ref"), join.value("join_ref"));
    const QJsonObject payload = join.value("payload").toObject();
    // No user has signed in here, so the token in the join is the anon key.
    EXPECT_EQ(payload.value("access_token").toString(), m_backend.anonKey());
    const QJsonObject binding =
        payload.value("config").toObject().value("postgres_changes").toArray().first().toObject();
    EXPECT_EQ(binding.value("table").toString(), "aggregate_lots");
    EXPECT_EQ(binding.value("schema").toString(), "public");
    EXPECT_EQ(binding.value("filter").toString(), "farm_id=eq.42");
    EXPECT_EQ(server().sentFramesWith(QStringLiteral("system")).size(), 1);
    // Asking for the same name again has to give the channel already open, since a fresh one would
    // not be joined.
    EXPECT_TRUE(realtime().channel(QStringLiteral("lots"))->isJoined());
}

// One row change, the event the channel is bound to, and whether the change should arrive.
struct ChangeCase {
    const char *type;
    const char *bindingEvent;
    QJsonObject record;
    QJsonObject oldRecord;
    bool delivered;
};

class RealtimeChangeTest : public RealtimeTest, public ::testing::WithParamInterface<ChangeCase>
{
};

// Pushes the change of the case and then a marker, and checks that exactly the expected ones
// arrive.
TEST_P(RealtimeChangeTest, ChangeReachesMatchingSubscriber)
{
    const ChangeCase &c = GetParam();
    ChannelLog log;
    open(QStringLiteral("lots"), lots(QString::fromLatin1(c.bindingEvent)), log);
    waitJoined(QStringLiteral("realtime:lots"), log);

    // The return value is the number of subscribers the server sent the change to, so the server's
    // filtering is checked apart from the client's delivery.
    const int sent = server().pushChange(QStringLiteral("aggregate_lots"), QString::fromLatin1(c.type), c.record, c.oldRecord);
    EXPECT_EQ(sent, c.delivered ? 1 : 0);
    // A marker insert that always matches closes the sequence, so "not delivered" is observed too.
    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 99}, {"farm_id", 42}});
    // The marker is an INSERT, so it counts for a "*" binding but not for an UPDATE one. A
    // delivered INSERT on "*" gives 1 + 1 = 2, the row of farm 41 gives 0 + 1 = 1, an UPDATE on an
    // UPDATE binding 1 + 0 = 1, and an INSERT on an UPDATE binding 0.
    const int expected = (c.delivered ? 1 : 0) + (lots(QString::fromLatin1(c.bindingEvent)).event == "UPDATE" ? 0 : 1);
    if (expected == 0) {
        // The marker cannot reach an UPDATE-only binding; nothing may arrive at all.
        QTest::qWait(100);
        EXPECT_TRUE(log.changes.isEmpty());
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.changes.size() >= expected; }, 3000));
    // The wait above ends as soon as enough changes are there; this short pause gives a surplus
    // one time to show up before the exact count.
    QTest::qWait(20);
    ASSERT_EQ(log.changes.size(), expected);
    if (!c.delivered)
        return;
    const PostgresChange &got = log.changes.first();
    EXPECT_EQ(got.eventType, QString::fromLatin1(c.type));
    EXPECT_EQ(got.table, "aggregate_lots");
    EXPECT_EQ(got.schema, "public");
    EXPECT_FALSE(got.commitTimestamp.isEmpty());
    // A DELETE has no new record and an INSERT no old one; both have to come out as empty objects.
    EXPECT_EQ(got.newRecord, QString::fromLatin1(c.type) == "DELETE" ? QJsonObject() : c.record);
    EXPECT_EQ(got.oldRecord, QString::fromLatin1(c.type) == "INSERT" ? QJsonObject() : c.oldRecord);
}

// The last two cases are the ones held back, one by its event type and one by the filter, as its
// farm_id is 41.
INSTANTIATE_TEST_SUITE_P(
    Events, RealtimeChangeTest,
    ::testing::Values(ChangeCase{"INSERT", "*", {{"id", 7}, {"farm_id", 42}, {"qty", 3.5}}, {}, true},
                      ChangeCase{"UPDATE", "*", {{"id", 7}, {"farm_id", 42}, {"qty", 4}}, {{"id", 7}}, true},
                      ChangeCase{"DELETE", "*", {}, {{"id", 7}, {"farm_id", 42}}, true},
                      ChangeCase{"UPDATE", "UPDATE", {{"id", 7}, {"farm_id", 42}}, {{"id", 7}}, true},
                      ChangeCase{"INSERT", "UPDATE", {{"id", 7}, {"farm_id", 42}}, {}, false},
                      ChangeCase{"INSERT", "*", {{"id", 8}, {"farm_id", 41}}, {}, false}));

TEST_F(RealtimeTest, ReconnectsWithBackoffAndRejoins)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // Kept to show later that the second join has a ref of its own and does not repeat the first
    // one.
    const QString firstRef = server().framesWith(QStringLiteral("phx_join")).first().value("ref").toString();

    server().dropConnections();
    // The client has to notice the drop before the clock moves, because the back-off starts
    // counting only then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    // The first step is 1 s: after 900 ms nothing may happen, and the 100 ms added below complete
    // it. The real pause in between gives a reconnect that comes too early the time to show.
    clock().advance(900ms);
    QTest::qWait(100);
    EXPECT_EQ(server().acceptedConnections(), 1) << "reconnected before the first back-off step";

    clock().advance(100ms);
    waitJoined(QStringLiteral("realtime:lots"), log, 2);
    EXPECT_EQ(server().acceptedConnections(), 2);
    const QList<QJsonObject> joins = server().framesWith(QStringLiteral("phx_join"));
    ASSERT_EQ(joins.size(), 2);
    EXPECT_NE(joins.last().value("ref").toString(), firstRef);

    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 1}, {"farm_id", 42}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.changes.size() == 1; }, 3000));
}

TEST_F(RealtimeTest, RefusedHandshakeRetriesOnBackoff)
{
    SupabaseClient other(m_backend.url(), QStringLiteral("wrong-key"));
    RealtimeClient &rt = other.realtime();
    // Counts handshake requests, because a refused one never becomes an accepted connection.
    const auto attempts = [this] { return m_backend.requestsTo(QStringLiteral("/realtime")).size(); };
    rt.connectSocket();
    // Waiting for the pending reconnect as well as the attempt matters: if the clock moved before
    // the timer was set, the step would not run out and the next attempt would not come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts() == 1 && rt.isReconnectPending(); }, 3000));
    EXPECT_FALSE(rt.isConnected());
    EXPECT_EQ(server().acceptedConnections(), 0);
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/realtime")).first().params().size(), 2);

    clock().advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts() == 2 && rt.isReconnectPending(); }, 3000));
    // Halfway through the second step. The attempts have to stay at 2 until another second makes
    // it 2 s.
    clock().advance(1s);
    QTest::qWait(50);
    EXPECT_EQ(attempts(), 2) << "the second step is 2 s";
    clock().advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return attempts() == 3; }, 3000));
    rt.disconnectSocket();
}

TEST_F(RealtimeTest, HeartbeatsFlowAndSilenceReconnects)
{
    realtime().connectSocket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime().isConnected(); }, 3000));

    // A beat is due each 25 s. Two rounds show that it repeats and that answered beats keep the
    // connection up.
    for (int beat = 1; beat <= 2; ++beat) {
        clock().advance(25s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server().framesWith(QStringLiteral("heartbeat")).size() == beat; }, 3000));
        const QJsonObject hb = server().framesWith(QStringLiteral("heartbeat")).last();
        EXPECT_EQ(hb.value("topic").toString(), "phoenix");
        EXPECT_EQ(hb.value("payload").toObject(), QJsonObject());
        const QString ref = hb.value("ref").toString();
        // The reply has to match the ref of this beat. Moving the clock on before it arrived would
        // make the next beat find this one unanswered and drop the connection.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto replies = server().sentFramesWith(QStringLiteral("phx_reply"));
            return !replies.isEmpty() && replies.last().value("ref").toString() == ref;
        }, 3000));
        QTest::qWait(20);  // the reply reaches the client
    }
    EXPECT_TRUE(realtime().isConnected());

    server().setHeartbeatReplies(false);
    // The third beat goes out and gets no reply. That alone does not end the connection; the
    // client finds out only when the next beat is due, 25 s later.
    clock().advance(25s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().framesWith(QStringLiteral("heartbeat")).size() == 3; }, 3000));
    EXPECT_TRUE(realtime().isConnected());
    clock().advance(25s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    // Replies are switched on again before the back-off step runs out, so the new connection meets
    // a server that answers.
    server().setHeartbeatReplies(true);
    clock().advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return realtime().isConnected() && server().acceptedConnections() == 2; }, 3000));
}

TEST_F(RealtimeTest, LeaveSendsPhxLeaveAndReportsClosedOnce)
{
    ChannelLog log;
    RealtimeChannel *ch = open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // The leave and the server's close both have to quote this value, which ties them to the join
    // they end.
    const QString joinRef = server().framesWith(QStringLiteral("phx_join")).first().value("join_ref").toString();

    ch->unsubscribe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server().sentFramesWith(QStringLiteral("phx_close")).isEmpty(); }, 3000));
    const QList<QJsonObject> leaves = server().framesWith(QStringLiteral("phx_leave"));
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves.first().value("join_ref").toString(), joinRef);
    EXPECT_EQ(server().sentFramesWith(QStringLiteral("phx_close")).first().value("ref").toString(), joinRef);
    // Gives the close frame time to reach the client, and a wrong second CLOSED time to be
    // counted.
    QTest::qWait(20);
    EXPECT_TRUE(server().joinedTopics().isEmpty());
    EXPECT_EQ(log.count(ChannelStatus::CLOSED), 1);
    EXPECT_FALSE(ch->isJoined());

    // A closed channel is not joined again after a reconnect.
    server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    clock().advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime().isConnected(); }, 3000));
    QTest::qWait(50);
    // Still the one join from the start, although the socket itself has reconnected.
    EXPECT_EQ(server().framesWith(QStringLiteral("phx_join")).size(), 1);
}

TEST_F(RealtimeTest, RemovingChannelFromItsOwnSignalIsSafe)
{
    ChannelLog log;
    RealtimeChannel *ch = open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // The slot removes the channel while that channel is still sending the signal, so the object
    // has to stay alive until the signal returns.
    QObject::connect(ch, &RealtimeChannel::statusChanged, &realtime(), [this, ch](ChannelStatus s) {
        if (s == ChannelStatus::CHANNEL_ERROR)
            realtime().removeChannel(ch);
    });
    server().pushError(QStringLiteral("realtime:lots"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(ChannelStatus::CHANNEL_ERROR) == 1; }, 3000));
    clock().advance(1s); // past the rejoin step: the removed channel is not joined again
    QTest::qWait(50);
    EXPECT_EQ(server().framesWith(QStringLiteral("phx_join")).size(), 1);
    EXPECT_TRUE(realtime().isConnected());
}

// A new token goes at once to the channels already joined, in one frame each, and is used in the
// payload of later joins.
TEST_F(RealtimeTest, TokenUpdateReachesJoinedChannelsAndLaterJoins)
{
    ChannelLog a, b;
    open(QStringLiteral("lots"), lots(), a);
    // Only the table is set, so this channel joins with the default event and without a row
    // filter.
    PostgresChangeFilter plots;
    plots.table = QStringLiteral("plots");
    open(QStringLiteral("plots"), plots, b);
    waitJoined(QStringLiteral("realtime:lots"), a);
    waitJoined(QStringLiteral("realtime:plots"), b);

    realtime().setAuth(QStringLiteral("user-jwt-2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server().accessTokens().size() == 2; }, 3000));
    for (const QString &topic : {QStringLiteral("realtime:lots"), QStringLiteral("realtime:plots")})
        EXPECT_EQ(server().tokenOf(topic), "user-jwt-2") << topic.toStdString();
    for (const QJsonObject &f : server().framesWith(QStringLiteral("access_token")))
        EXPECT_FALSE(f.value("join_ref").toString().isEmpty());

    realtime().setAuth(QStringLiteral("user-jwt-2"));  // unchanged: nothing sent
    server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), a, 2);
    EXPECT_EQ(server().tokenOf(QStringLiteral("realtime:lots")), "user-jwt-2");
    // Still the two frames from the first setAuth: the repeated token sent nothing, and the rejoin
    // carried the token in its own payload.
    EXPECT_EQ(server().accessTokens().size(), 2);
}

// A refused join is reported with the server's own words and tried again on the back-off.
TEST_F(RealtimeTest, JoinErrorGivesChannelError)
{
    const QString reason = QStringLiteral("InvalidJWTToken: Token has expired 12 seconds ago");
    server().failNextJoin(QStringLiteral("realtime:lots"), reason);
    ChannelLog log;
    RealtimeChannel *ch = open(QStringLiteral("lots"), lots(), log);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.statuses.isEmpty(); }, 3000));
    EXPECT_EQ(log.statuses.first().first, ChannelStatus::CHANNEL_ERROR);
    EXPECT_EQ(log.statuses.first().second, reason);
    EXPECT_FALSE(ch->isJoined());
    // The back-off's first step joins again; the join time-out no longer applies once the
    // server answered.
    clock().advance(900ms);
    QTest::qWait(20);
    EXPECT_EQ(log.statuses.size(), 1);
    // Completes the first step of 1 s, which began with the refusal.
    clock().advance(100ms);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // Longer than the 10 s a join may go unanswered. A time-out left running from the first join
    // would show up here.
    clock().advance(11s);
    QTest::qWait(20);
    EXPECT_EQ(log.count(ChannelStatus::TIMED_OUT), 0);
    // CHANNEL_ERROR from the refused join and SUBSCRIBED from the second one, nothing else.
    EXPECT_EQ(log.statuses.size(), 2);
}

TEST_F(RealtimeTest, ServerErrorRejoinsAndServerCloseCloses)
{
    ChannelLog log;
    RealtimeChannel *ch = open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);

    // A crashed channel is joined again on the back-off, not at once: a channel that
    // crashes on every join is not joined in a loop.
    server().pushError(QStringLiteral("realtime:lots"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(ChannelStatus::CHANNEL_ERROR) == 1; }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(server().framesWith(QStringLiteral("phx_join")).size(), 1);
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 2);
    server().pushError(QStringLiteral("realtime:lots"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(ChannelStatus::CHANNEL_ERROR) == 2; }, 3000));
    // The second crash again waits 1 s and not 2 s, although the channel had crashed just before.
    // The steps between reconnects of the socket behave differently and grow until a connection
    // has stayed up.
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 3);

    // A close from the server is final for the channel: it reports CLOSED, where an error leads to
    // a rejoin.
    server().pushClose(QStringLiteral("realtime:lots"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(ChannelStatus::CLOSED) == 1; }, 3000));
    EXPECT_FALSE(ch->isJoined());
}

TEST_F(RealtimeTest, MalformedServerFramesAreIgnored)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // From broken to almost right: text that is no JSON, JSON of the wrong shape, fields of the
    // wrong type, a change for row 5 that must not be delivered, a reply without a ref, a close
    // whose ref 999 is not that of the join, and an error for a topic nobody opened.
    const QStringList junk{
        QStringLiteral("not json at all"),
        QStringLiteral("[1,2,3]"),
        QStringLiteral("{}"),
        QStringLiteral("{\"topic\":42,\"event\":null}"),
        QStringLiteral("{\"topic\":\"realtime:lots\",\"event\":\"postgres_changes\",\"payload\":\"x\",\"ref\":null}"),
        QStringLiteral("{\"topic\":\"realtime:lots\",\"event\":\"postgres_changes\",\"payload\":{\"ids\":[1],"
                       "\"data\":{\"type\":\"INSERT\",\"table\":\"aggregate_lots\",\"record\":{\"id\":5}}},\"ref\":null}"),
        QStringLiteral("{\"topic\":\"realtime:lots\",\"event\":\"phx_reply\",\"payload\":{\"status\":\"ok\"},\"ref\":null}"),
        QStringLiteral("{\"topic\":\"realtime:lots\",\"event\":\"phx_close\",\"payload\":{},\"ref\":\"999\"}"),
        QStringLiteral("{\"topic\":\"phoenix\",\"event\":\"phx_reply\",\"payload\":[],\"ref\":{}}"),
        QStringLiteral("{\"topic\":\"realtime:unknown\",\"event\":\"phx_error\",\"payload\":{},\"ref\":\"1\"}"),
    };
    for (const QString &text : junk)
        server().sendRaw(text);
    // A websocket keeps its messages in order, so once this change arrives the junk before it has
    // been read too.
    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 6}, {"farm_id", 42}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.changes.isEmpty(); }, 3000));
    QTest::qWait(20);
    ASSERT_EQ(log.changes.size(), 1);
    EXPECT_EQ(log.changes.first().newRecord.value("id").toInt(), 6);
    // Only the first SUBSCRIBED: neither the odd reply nor the close with the foreign ref may
    // change the channel's status.
    EXPECT_EQ(log.statuses.size(), 1);
    EXPECT_TRUE(realtime().isConnected());
    EXPECT_TRUE(realtime().channel(QStringLiteral("lots"))->isJoined());
}

TEST_F(RealtimeTest, ConsumerRemovingChannelOnErrorAndCloseAfterRefusedJoinIsSafe)
{
    // A consumer that drops its channel on any failure status: the refused join reports
    // CHANNEL_ERROR, whose removal reports CLOSED from inside the removal, whose slot
    // removes the same channel again.
    server().failNextJoin(QStringLiteral("realtime:lots"), QStringLiteral("Unauthorized"));
    ChannelLog log;
    RealtimeChannel *ch = open(QStringLiteral("lots"), lots(), log);
    // Turns null when the channel is deleted, which a plain pointer could not show.
    QPointer<RealtimeChannel> alive(ch);
    int removals = 0;
    QObject::connect(ch, &RealtimeChannel::statusChanged, &realtime(), [this, ch, &removals](ChannelStatus s) {
        if (s == ChannelStatus::CHANNEL_ERROR || s == ChannelStatus::CLOSED) {
            ++removals;
            realtime().removeChannel(ch);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(ChannelStatus::CHANNEL_ERROR) == 1; }, 3000));
    // The deletion is put off to the event loop, so the loop has to run before the checks below.
    QTest::qWait(50);
    // First CHANNEL_ERROR makes removals 1 and calls removeChannel, which reports CLOSED. That
    // makes it 2 and calls removeChannel again, which has to do nothing, or the count would go on
    // rising.
    EXPECT_EQ(removals, 2) << "the error and the close of the removal both reached the consumer";
    EXPECT_EQ(log.count(ChannelStatus::CLOSED), 1);
    EXPECT_TRUE(alive.isNull()) << "the removed channel is deleted once the event loop runs";

    // The client goes on: the same name gives a fresh channel that joins.
    ChannelLog again;
    open(QStringLiteral("lots"), lots(), again);
    waitJoined(QStringLiteral("realtime:lots"), again);
    EXPECT_TRUE(realtime().isConnected());
}

// A text message that is not UTF-8 ends the connection as the websocket standard says (the
// client once dropped it alone and went on); the back-off reconnects and the channel
// rejoins, and changes flow again.
TEST_F(RealtimeTest, ATextMessageThatIsNotUtf8EndsTheConnectionAndTheChannelRejoins)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // A lone continuation byte, an overlong "/", a UTF-16 surrogate written as UTF-8.
    int connections = 1;
    for (const QByteArray &bad : {QByteArray("\x80"), QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80")}) {
        // The bad bytes sit inside otherwise good JSON for a joined topic, so the encoding is the
        // only thing wrong with the message.
        server().sendRawFrame(QByteArray("{\"topic\":\"realtime:lots\",\"event\":\"x\",\"v\":\"") + bad + "\"}");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000)) << bad.toHex().toStdString();
        // Enough for each of the three drops: the steps are 1, 2 and 5 s, as no connection stays
        // up long enough to start them again.
        clock().advance(5s);
        ++connections;
        // Each connection brings one join, so the connection number is also the number of
        // SUBSCRIBED reports to wait for.
        waitJoined(QStringLiteral("realtime:lots"), log, connections);
        EXPECT_EQ(server().acceptedConnections(), connections);
    }
    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 6}, {"farm_id", 42}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.changes.isEmpty(); }, 3000));
    EXPECT_EQ(log.changes.first().newRecord.value("id").toInt(), 6);
}

// A message over the size limit (a build setting) ends the connection too; the channel
// rejoins and the next change within the limit arrives.
TEST_F(RealtimeTest, AMessageOverTheSizeLimitEndsTheConnectionAndTheChannelRejoins)
{
    // Set before the channel opens, so the connection is made with the small limit. The notes of
    // 4096 characters below exceed it on their own, while the small frames of the protocol stay
    // under it.
    qputenv("KAVENDU_MAX_REALTIME_FRAME_BYTES", "2048");
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    const QString big(4096, QLatin1Char('n'));
    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 5}, {"farm_id", 42}, {"notes", big}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 2);
    // One of no JSON at all, over the limit as well.
    server().sendRawFrame(QByteArray(5000, 'z'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    // The second drop in a row, so the step is now 2 s.
    clock().advance(2s);
    waitJoined(QStringLiteral("realtime:lots"), log, 3);
    server().pushChange(QStringLiteral("aggregate_lots"), QStringLiteral("INSERT"), {{"id", 6}, {"farm_id", 42}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.changes.isEmpty(); }, 3000));
    // The environment belongs to the whole process, so the limit is taken back for the tests that
    // follow.
    qunsetenv("KAVENDU_MAX_REALTIME_FRAME_BYTES");
    // Only row 6 arrived; the oversized change of row 5 was neither delivered nor sent again after
    // the rejoin.
    ASSERT_EQ(log.changes.size(), 1);
    EXPECT_EQ(log.changes.first().newRecord.value("id").toInt(), 6);
    EXPECT_EQ(server().acceptedConnections(), 3);
}

TEST_F(RealtimeTest, AFrameNoServerMaySendEndsTheConnectionAndItReconnects)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    // The length 2 is given because the second byte is zero: without it the byte array would end
    // after the first.
    server().sendRawBytes(QByteArray("\x83\x00", 2)); // reserved opcode 3
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 2);
    EXPECT_EQ(server().acceptedConnections(), 2);
}

namespace {

// A websocket server of a few lines, for what the fake backend never does: take the TCP
// connection and leave the handshake unanswered, or answer it and then send bytes of the
// test's choosing (right after the handshake, or later) while it reads the client's frames
// back, or stop reading altogether.
class RawRealtimeServer
{
public:
    // Each new connection becomes the current one and starts with empty buffers, while the counts
    // of connections and joins run on. Frames received on an earlier connection are forgotten.
    explicit RawRealtimeServer(bool answersHandshake) : m_answers(answersHandshake)
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                m_current = socket;
                m_request.clear();
                m_frames.clear();
                m_received.clear();
                m_answered = false;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            }
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections() const { return m_connections; }
    // Text frames of the client (all connections) that carried a join.
    int joins() const { return m_joins; }
    // Writes to the latest connection, so a client must have connected before this is called.
    void send(const QByteArray &bytes) { m_current->write(bytes); }
    // Bytes written in the same breath as the handshake's answer.
    void setAfterHandshake(QByteArray bytes) { m_afterHandshake = std::move(bytes); }
    // After the handshake nothing more is read: the client's bytes pile up on its side.
    void setReading(bool reading) { m_reading = reading; }
    // The close code of the client's close frame, once one has come.
    std::optional<int> clientCloseCode() const
    {
        // The code is the first two bytes of the payload, high byte first: 0x03 0xEA is 3 * 256 +
        // 234 = 1002. A close frame with a shorter payload carries no code and is passed over.
        for (const auto &[opcode, payload] : m_received)
            if (opcode == 0x8 && payload.size() >= 2)
                return quint8(payload.at(0)) * 256 + quint8(payload.at(1));
        return std::nullopt;
    }

private:
    // Collects the request until the handshake is complete and answers it; from then on the bytes
    // are frames.
    void read(QTcpSocket *socket)
    {
        // An older socket may still have bytes to deliver after the client reconnected; they would
        // end up in the buffers of the new connection.
        if (socket != m_current)
            return;
        if (m_answered) {
            // Leaving the bytes in the socket is the point: its buffers fill up, and the client
            // can no longer get rid of what it sends.
            if (!m_reading)
                return;
            m_frames += socket->readAll();
            parseFrames();
            return;
        }
        m_request += socket->readAll();
        // The request can come in several pieces and is complete at the empty line. A server told
        // not to answer stops here each time and leaves the client waiting.
        if (!m_answers || !m_request.contains("\r\n\r\n"))
            return;
        QByteArray key;
        for (const QByteArray &line : m_request.split('\n')) {
            // The header name is compared in lower case, as HTTP allows either. It is 18
            // characters long with its colon, and trimmed() takes off the space and the carriage
            // return.
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        }
        // The websocket standard sets this answer: the client's key with the fixed text appended,
        // hashed with SHA-1 and written in Base64. A client refuses the handshake if it does not
        // match.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        // One write for the answer and the extra bytes, so the client can find the first frame in
        // the same read as the end of the handshake.
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Accept: " + accept + "\r\n\r\n" + m_afterHandshake);
        m_answered = true;
        if (!m_reading) {
            // Qt stops taking bytes from the system once this little is buffered, and a small
            // system buffer fills at once.
            socket->setReadBufferSize(1024);
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        }
    }
    // Client frames are masked: each is unmasked and kept as (opcode, payload).
    void parseFrames()
    {
        // One read can hold several frames or part of one. The loop takes off whole frames and
        // returns at the first incomplete one, whose bytes stay in m_frames for the next read.
        for (;;) {
            if (m_frames.size() < 2)
                return;
            // The low four bits of the first byte are the opcode; the low seven of the second are
            // the length, whose top bit only says that the frame is masked.
            const int opcode = quint8(m_frames.at(0)) & 0x0F;
            qsizetype length = quint8(m_frames.at(1)) & 0x7F;
            qsizetype at = 2;
            // 126 means that the real length is in the next two bytes, 127 that it is in the next
            // eight, high byte first. In both cases "at" moves on to where the mask begins.
            if (length == 126) {
                if (m_frames.size() < 4)
                    return;
                length = quint8(m_frames.at(2)) * 256 + quint8(m_frames.at(3));
                at = 4;
            } else if (length == 127) {
                if (m_frames.size() < 10)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = length * 256 + quint8(m_frames.at(i));
                at = 10;
            }
            // Header, four mask bytes and payload all have to be there before anything is removed
            // from the buffer.
            if (m_frames.size() < at + 4 + length)
                return;
            const QByteArray mask = m_frames.mid(at, 4);
            QByteArray payload = m_frames.mid(at + 4, length);
            // The mask is applied byte by byte and repeats after four; the same XOR that masked
            // the payload restores it.
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ mask[i % 4]);
            m_frames.remove(0, at + 4 + length);
            if (opcode == 0x1 && payload.contains("\"phx_join\""))
                ++m_joins;
            m_received.append({opcode, payload});
        }
    }

    QTcpServer m_server;
    // Becomes null once the socket is deleted, and is replaced when the client connects again.
    QPointer<QTcpSocket> m_current;
    QByteArray m_request;
    QByteArray m_frames;
    QByteArray m_afterHandshake;
    QList<QPair<int, QByteArray>> m_received;
    bool m_answers;
    // Belongs to the current connection: false while its request is being read, true once its
    // frames are.
    bool m_answered = false;
    bool m_reading = true;
    int m_connections = 0;
    int m_joins = 0;
};

} // namespace

// A server that takes the connection and never answers the handshake once left the socket
// "connecting" for ever, and no retry came. After 10 s the socket is abandoned and the
// back-off retries.
TEST_F(RealtimeTest, AHandshakeThatNeverFinishesIsAbandonedAndRetried)
{
    RawRealtimeServer silent(false);
    SupabaseClient other(silent.url(), QStringLiteral("key"));
    RealtimeClient &rt = other.realtime();
    rt.connectSocket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 1; }, 3000));
    // One second short of the limit. The pause lets a socket given up too early show itself as a
    // pending reconnect.
    clock().advance(9s);
    QTest::qWait(50);
    EXPECT_FALSE(rt.isReconnectPending()) << "still within the handshake's 10 s";
    clock().advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rt.isReconnectPending(); }, 3000));
    EXPECT_FALSE(rt.isConnected());
    // Giving up the handshake only starts the back-off; its first step of 1 s comes on top of the
    // 10 s.
    clock().advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 2; }, 3000));
    // And again, on the next step of the back-off.
    clock().advance(10s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rt.isReconnectPending(); }, 3000));
    // The step after another abandoned handshake is 2 s, so an unanswered handshake counts as a
    // failed attempt.
    clock().advance(2s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.connections() == 3; }, 3000));
    rt.disconnectSocket();
}

// A close code reserved for local use (1006 means "no close frame at all") was echoed back
// to the server, and a reason that is not UTF-8 was taken; the client answers both with the
// error codes of the websocket standard and reconnects.
TEST_F(RealtimeTest, AReservedCloseCodeOrABrokenReasonIsAnsweredWithAnError)
{
    // A close frame as the server sends it, and the close code the client should answer with.
    struct CloseCase
    {
        const char *name;
        QByteArray frame;
        int answer;
    };
    // 0x88 is a final frame with opcode 8, a close, and the next byte is the payload length. 0x03
    // 0xEE is 3 * 256 + 238 = 1006 and 0x03 0xED is 1005. The last case has the ordinary code 1000
    // (0x03 0xE8), followed by two bytes that are not UTF-8.
    const CloseCase cases[] = {
        {"reserved 1006", QByteArray("\x88\x02\x03\xEE", 4), 1002},
        {"reserved 1005", QByteArray("\x88\x02\x03\xED", 4), 1002},
        {"reason not UTF-8", QByteArray("\x88\x04\x03\xE8\xC0\xAF", 6), 1007},
    };
    for (const CloseCase &c : cases) {
        RawRealtimeServer raw(true);
        SupabaseClient other(raw.url(), QStringLiteral("key"));
        RealtimeClient &rt = other.realtime();
        rt.connectSocket();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rt.isConnected(); }, 3000)) << c.name;
        raw.send(c.frame);
        ASSERT_TRUE(QTest::qWaitFor([&] { return raw.clientCloseCode().has_value(); }, 3000)) << c.name;
        EXPECT_EQ(*raw.clientCloseCode(), c.answer) << c.name;
        // This server does not close its side, so the client has to end the connection by itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rt.isConnected(); }, 6000)) << c.name;
        clock().advance(1s);
        EXPECT_TRUE(QTest::qWaitFor([&] { return raw.connections() == 2; }, 3000)) << c.name;
        rt.disconnectSocket();
    }
}

// A peer that sends pings and never reads the answers: every pong queued in memory without
// limit (64 MiB of pings took the app from 108 to 777 MB). Once the unsent bytes pass the
// bound the link is dropped and the back-off reconnects.
TEST_F(RealtimeTest, APeerThatNeverReadsIsDroppedOnceTheUnsentBytesPassTheBound)
{
    RawRealtimeServer flood(true);
    // Has to be set before the client connects: the small receive buffers are set up while the
    // handshake is answered.
    flood.setReading(false);
    SupabaseClient other(flood.url(), QStringLiteral("key"));
    RealtimeClient &rt = other.realtime();
    rt.connectSocket();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rt.isConnected(); }, 5000));
    // 0x89 is a final frame with opcode 9, a ping, and 0x7D its length of 125, the most a control
    // frame may carry. With its two header bytes a ping takes 127 bytes.
    const QByteArray ping = QByteArray("\x89\x7D", 2) + QByteArray(125, 'p');
    // 67108864 / 127 gives 528416 whole pings. Each asks for a pong with the same payload, which
    // with its mask is 131 bytes, so the answers would come to some 69 MB.
    flood.send(ping.repeated(64 * 1024 * 1024 / ping.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rt.isConnected(); }, 60000)) << "still connected under the flood";
    EXPECT_TRUE(rt.isReconnectPending());
    clock().advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.connections() == 2; }, 5000));
    rt.disconnectSocket();
}

// A server that breaks every connection right after the handshake was reconnected and
// re-joined about once a second for ever: each handshake reset the back-off. It now sees the
// steps of one that refuses the handshake: 1, 2, 5, 10, 10 s.
TEST_F(RealtimeTest, AServerThatBreaksEveryConnectionAfterTheHandshakeIsRetriedOnTheGrowingSteps)
{
    RawRealtimeServer breaking(true);
    // The frame goes out together with the handshake's answer, so each connection opens and breaks
    // almost at once.
    breaking.setAfterHandshake(QByteArray("\x83\x00", 2)); // reserved opcode 3
    SupabaseClient other(breaking.url(), QStringLiteral("key"));
    RealtimeClient &rt = other.realtime();
    RealtimeChannel *ch = other.channel(QStringLiteral("lots"));
    ch->onPostgresChanges(lots());
    ch->subscribe();
    QList<int> connectedAt;
    // One pass is one second of the test clock. Waiting for the pending reconnect first makes sure
    // that an attempt due in this second has been made and has failed before it is counted.
    for (int second = 0; second <= 30; ++second) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rt.isReconnectPending(); }, 5000)) << second;
        // Notes the current second for each connection not yet recorded, so connectedAt holds the
        // times at which connections were made.
        while (connectedAt.size() < breaking.connections())
            connectedAt.append(second);
        if (second < 30)
            clock().advance(1s);
    }
    // The gaps are the steps: 0, then 0 + 1 = 1, 1 + 2 = 3, 3 + 5 = 8, 8 + 10 = 18 and 18 + 10 =
    // 28. The next one would fall at 38, after the loop ends.
    EXPECT_EQ(connectedAt, (QList<int>{0, 1, 3, 8, 18, 28}));
    // A connection may break before its join is sent, so there can be fewer joins than
    // connections, but not more.
    EXPECT_LE(breaking.joins(), connectedAt.size()) << "joins: " << breaking.joins();
    rt.disconnectSocket();
}

TEST_F(RealtimeTest, TheBackOffStartsAgainOnlyOnceAConnectionStayedUpJoined)
{
    ChannelLog log;
    open(QStringLiteral("lots"), lots(), log);
    waitJoined(QStringLiteral("realtime:lots"), log);
    server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 2);

    // Joined, but dropped again at once: the next step, 2 s.
    server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    // A full first step passes without a new connection; only the second one added below makes it
    // 2 s.
    clock().advance(1s);
    QTest::qWait(50);
    EXPECT_EQ(server().acceptedConnections(), 2);
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 3);

    // Up and joined for 30 s: the first step again.
    clock().advance(RealtimeClient::kStableConnection);
    server().dropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime().isConnected(); }, 3000));
    // Without a fresh start the third step of 5 s would be due, and one second would bring no
    // fourth connection.
    clock().advance(1s);
    waitJoined(QStringLiteral("realtime:lots"), log, 4);
    EXPECT_EQ(server().acceptedConnections(), 4);
}

// A join the server never answers was reported TIMED_OUT and never sent again: rows stopped
// arriving until the next start. It is joined again on the back-off.
TEST_F(RealtimeTest, AnUnansweredJoinIsSentAgainOnTheBackOff)
{
    // This server completes the handshake but never replies to a frame, so the socket is up while
    // the join stays open.
    RawRealtimeServer silent(true);
    SupabaseClient other(silent.url(), QStringLiteral("key"));
    RealtimeChannel *ch = other.channel(QStringLiteral("lots"));
    ch->onPostgresChanges(lots());
    QList<ChannelStatus> statuses;
    QObject::connect(ch, &RealtimeChannel::statusChanged, ch, [&statuses](ChannelStatus s) { statuses << s; });
    ch->subscribe();
    // The join has to be out before the clock moves, because its 10 s count from there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.joins() == 1; }, 3000));
    clock().advance(10s);
    // The whole list is compared: one TIMED_OUT, with no other status before it and no repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses == QList<ChannelStatus>{ChannelStatus::TIMED_OUT}; }, 3000));
    clock().advance(1s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return silent.joins() == 2; }, 3000));
    EXPECT_EQ(silent.connections(), 1) << "the connection itself stays";
    other.realtime().disconnectSocket();
}
