// Limits every backend request and realtime frame is held to: an overall deadline that
// a trickling server cannot stretch, and a largest reply body.
#include "support/backend_fixture.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>

namespace {

using namespace std::chrono_literals;

// A backend client made with one build setting changed through its environment variable.
class RequestLimitsTest : public BackendFixture
{
protected:
    void TearDown() override
    {
        for (const QByteArray &name : m_set)
            qunsetenv(name.constData());
        BackendFixture::TearDown();
    }
    void restartClientWith(const char *setting, const QByteArray &value)
    {
        m_set.append(setting);
        qputenv(setting, value);
        Backend::shutdown();
        Backend::initialize(m_backend.url(), m_backend.anonKey());
        client().setRequestTimeout(3000ms);
    }
    static QByteArray bodyOf(int bytes) { return QByteArray("\"") + QByteArray(bytes - 2, 'x') + QByteArray("\""); }

    QList<QByteArray> m_set;
};

TEST_F(RequestLimitsTest, ATricklingReplyEndsAtTheOverallDeadlineAsANetworkFailure)
{
    // The deadline measures the network, so it runs on real time (as the idle time-out
    // does): kept short here.
    restartClientWith("KAVENDU_REQUEST_DEADLINE_MS", "700");
    // One byte every 40 ms: the transfer never idles long enough for its own time-out
    // (3 s here), and the whole body would take 16 s.
    FakeReply slow = FakeReply::text(200, bodyOf(400), "application/json");
    slow.trickleMs = 40;
    m_backend.failNext(slow, QStringLiteral("/rest/v1/rpc/slow"));
    QElapsedTimer elapsed;
    elapsed.start();
    QCoro::Task<QJsonValue> call = client().rpc(QStringLiteral("slow"));
    try {
        runTask(std::move(call), 3000);
        ADD_FAILURE() << "the trickling reply was waited for";
    } catch (const NetworkException &e) {
        EXPECT_EQ(e.kind(), NetworkException::Kind::timeout);
        EXPECT_TRUE(e.message().contains(QLatin1String("0.7 s"))) << e.message().toStdString();
    }
    EXPECT_GE(elapsed.elapsed(), 650) << "not before the deadline";
    // The client goes on with the next request.
    m_backend.onRpc(QStringLiteral("ok"), [](const QJsonObject &) { return FakeReply::json(200, 1); });
    EXPECT_EQ(runTask(client().rpc(QStringLiteral("ok"))).toInt(), 1);
}

TEST_F(RequestLimitsTest, AReplyThatFinishesInTimeIsNotCutByTheDeadline)
{
    restartClientWith("KAVENDU_REQUEST_DEADLINE_MS", "300");
    m_backend.onRpc(QStringLiteral("ok"), [](const QJsonObject &) { return FakeReply::json(200, 2); });
    EXPECT_EQ(runTask(client().rpc(QStringLiteral("ok"))).toInt(), 2);
    // The deadline of a finished request fires nothing later.
    QTest::qWait(400);
    EXPECT_EQ(runTask(client().rpc(QStringLiteral("ok"))).toInt(), 2);
    // A reply that is late but within the deadline is read.
    FakeReply late = FakeReply::json(200, 3);
    late.delayMs = 100;
    m_backend.failNext(late, QStringLiteral("/rest/v1/rpc/late"));
    EXPECT_EQ(runTask(client().rpc(QStringLiteral("late"))).toInt(), 3);
}

TEST_F(RequestLimitsTest, RepliesOverTheBodyLimitAreRefused)
{
    restartClientWith("KAVENDU_MAX_REPLY_BODY_BYTES", "4096");
    struct Case {
        const char *name;
        FakeReply reply;
    };
    FakeReply undeclared = FakeReply::text(200, bodyOf(200000), "application/json");
    undeclared.undeclaredLength = true;
    const Case cases[] = {{"declared", FakeReply::text(200, bodyOf(200000), "application/json")},
                          {"undeclared", undeclared},
                          {"just over", FakeReply::text(200, bodyOf(4097), "application/json")}};
    for (const Case &c : cases) {
        m_backend.failNext(c.reply, QStringLiteral("/rest/v1/rpc/big"));
        try {
            runTask(client().rpc(QStringLiteral("big")));
            ADD_FAILURE() << c.name << ": the large reply was read";
        } catch (const BackendException &e) {
            EXPECT_EQ(dynamic_cast<const NetworkException *>(&e), nullptr) << "the backend answered: no transport failure";
            EXPECT_TRUE(e.message().contains(QLatin1String("4096 bytes"))) << e.message().toStdString();
        }
    }
    m_backend.failNext(FakeReply::text(200, bodyOf(4096), "application/json"), QStringLiteral("/rest/v1/rpc/big"));
    EXPECT_EQ(runTask(client().rpc(QStringLiteral("big"))).toString().size(), 4094) << "a reply of exactly the limit is read";
}

} // namespace
