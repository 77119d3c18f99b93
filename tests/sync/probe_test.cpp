#include "services/sync/reachability_probe.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpServer>

#include <qcoro/qcorosignal.h>

namespace {

using namespace std::chrono_literals;

// An operation that answers only when the test says so (or never).
class Pending : public QObject
{
    Q_OBJECT
public:
    void answer(bool value)
    {
        // Set before the signal, since a coroutine resumed by it reads the value straight away.
        m_value = value;
        Q_EMIT answered();
    }
    bool value() const { return m_value; }
Q_SIGNALS:
    void answered();

private:
    bool m_value = false;
};

// Suspends until the signal arrives; an answer given before the wait begins would be missed. The
// object must outlive the wait.
QCoro::Task<bool> waitFor(Pending *p)
{
    co_await qCoro(p, &Pending::answered);
    co_return p->value();
}

// Finishes without suspending, so a probe fed by it needs no movement of the clock.
QCoro::Task<bool> answerNow(bool value) { co_return value; }

// An empty backend host makes the probe leave out its last step. The time-outs keep their
// defaults, on which the timeline below relies.
ReachabilityProbe::Targets targets(bool withBackend)
{
    ReachabilityProbe::Targets t;
    t.primaryResolver = QStringLiteral("10.0.0.1");
    t.secondaryResolver = QStringLiteral("10.0.0.2");
    t.resolverPort = 53;
    t.publicHost = QStringLiteral("public.example");
    t.backendHost = withBackend ? QStringLiteral("project.backend.example") : QString();
    return t;
}

class ProbeTest : public PlatformFixture
{
};

// With no step answering, each runs to its limit: 3 s for a connection and 4 s for a lookup. The
// steps start at 0, 3, 6 and 10 s, and the probe gives up at 14 s.
TEST_F(ProbeTest, StepsRunInOrderEachAbandonedAtItsTimeOut)
{
    ReachabilityProbe probe(targets(true));
    QStringList started;
    Pending never; // nothing ever answers
    probe.setConnector([&](QString host, quint16 port) {
        started << QStringLiteral("tcp %1:%2").arg(host).arg(port);
        return waitFor(&never);
    });
    probe.setResolver([&](QString host) {
        started << QStringLiteral("dns ") + host;
        return waitFor(&never);
    });

    std::optional<bool> result;
    // The lambda is kept in a variable because its coroutine uses the captures after suspending; a
    // temporary would be gone by then.
    auto run = [&]() -> QCoro::Task<> { result = co_await probe.run(); };
    // The task runs at once up to its first suspension, so the first connection is already
    // recorded at 0 ms.
    QCoro::Task<> task = run();

    const QList<std::pair<std::chrono::milliseconds, QStringList>> timeline{
        {0ms, {QStringLiteral("tcp 10.0.0.1:53")}},
        {2999ms, {QStringLiteral("tcp 10.0.0.1:53")}},
        {3000ms, {QStringLiteral("tcp 10.0.0.1:53"), QStringLiteral("tcp 10.0.0.2:53")}},
        {6000ms, {QStringLiteral("tcp 10.0.0.1:53"), QStringLiteral("tcp 10.0.0.2:53"), QStringLiteral("dns public.example")}},
        {10000ms, {QStringLiteral("tcp 10.0.0.1:53"), QStringLiteral("tcp 10.0.0.2:53"), QStringLiteral("dns public.example"),
                   QStringLiteral("dns project.backend.example")}},
    };
    // The table holds moments since the start while the clock takes steps, so the last moment is
    // kept: from 2999 to 3000 it advances 1 ms.
    std::chrono::milliseconds at{0};
    for (const auto &[when, expected] : timeline) {
        clock().advance(when - at);
        at = when;
        EXPECT_EQ(started, expected) << "at " << when.count() << " ms";
        EXPECT_FALSE(result.has_value());
    }
    // The backend lookup began at 10000 ms, so this reaches 13999 ms, and the next millisecond
    // ends its 4 s.
    clock().advance(3999ms);
    EXPECT_FALSE(result.has_value()) << "the backend lookup still has 1 ms";
    clock().advance(1ms);
    runTask(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result) << "nothing answered within 14 s";
}

// The four step flags say what each step would answer if asked; stepsTried shows that the probe
// stopped where it should.
struct ProbeCase {
    const char *name;
    bool primary, secondary, publicName, backend;
    bool backendActive;
    bool expected;
    int stepsTried;
};

class ProbeOutcomeTest : public PlatformFixture, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(ProbeOutcomeTest, FirstSuccessAnswers)
{
    const ProbeCase c = GetParam();
    ReachabilityProbe probe(targets(c.backendActive));
    int tried = 0;
    probe.setConnector([&](QString host, quint16) {
        ++tried;
        // The connector is only given the two resolver addresses, so any other host than the first
        // is the second.
        return answerNow(host == QLatin1String("10.0.0.1") ? c.primary : c.secondary);
    });
    probe.setResolver([&](QString host) {
        ++tried;
        return answerNow(host == QLatin1String("public.example") ? c.publicName : c.backend);
    });
    EXPECT_EQ(runTask(probe.run()), c.expected);
    EXPECT_EQ(tried, c.stepsTried);
}

// The two onlyBackendHost cases differ only in backendActive. When active, the fourth step
// succeeds; when inactive, the host is empty, so the probe ends after 3 steps with false although
// the lookup would have answered true.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeOutcomeTest,
    ::testing::Values(ProbeCase{"firstResolver", true, false, false, false, true, true, 1},
                      ProbeCase{"secondResolver", false, true, false, false, true, true, 2},
                      ProbeCase{"resolversRefusedDnsWorks", false, false, true, false, true, true, 3},
                      ProbeCase{"onlyBackendHostActive", false, false, false, true, true, true, 4},
                      ProbeCase{"onlyBackendHostInactive", false, false, false, true, false, false, 3},
                      ProbeCase{"nothing", false, false, false, false, true, false, 4}),
    [](const ::testing::TestParamInfo<ProbeCase> &info) { return std::string(info.param.name); });

TEST_F(ProbeTest, RealStepsAgainstLoopback)
{
    QTcpServer listener;
    // No port is given, so the system picks a free one, which the connection reads back from the
    // listener.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(runTask(ReachabilityProbe::tcpConnect(QStringLiteral("127.0.0.1"), listener.serverPort()), 5000));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read while the server still listens, because a closed server no longer reports its port.
    // Once closed, nothing accepts there and the connection is refused.
    const quint16 refusedPort = closed.serverPort();
    closed.close();
    EXPECT_FALSE(runTask(ReachabilityProbe::tcpConnect(QStringLiteral("127.0.0.1"), refusedPort), 5000));

    EXPECT_TRUE(runTask(ReachabilityProbe::resolveHost(QStringLiteral("localhost")), 5000));
    // The .invalid top-level domain is reserved, so this name cannot resolve in public DNS.
    EXPECT_FALSE(runTask(ReachabilityProbe::resolveHost(QStringLiteral("no-such-host.invalid")), 5000));
}

// The resolver step opens its own connection: a proxy the application or the system names
// is not asked (it would answer for itself, not for this computer's reach).
TEST_F(ProbeTest, TheResolverConnectionGoesDirect)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::AnyIPv4));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadProxyPort = closed.serverPort();
    closed.close();
    const QNetworkProxy before = QNetworkProxy::applicationProxy();
    // Nothing listens at the proxy's port, so a connection sent through it would fail; reaching
    // the listener proves that the proxy was passed over.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), deadProxyPort));
    // 0.0.0.0 reaches this computer without counting as a loopback name, which Qt never
    // sends through a proxy anyway.
    const bool reached = runTask(ReachabilityProbe::tcpConnect(QStringLiteral("0.0.0.0"), listener.serverPort()), 5000);
    // The application proxy is shared by the whole process, so it is put back before the result is
    // judged.
    QNetworkProxy::setApplicationProxy(before);
    EXPECT_TRUE(reached);
}

// Three settings are overridden and the rest left alone, so the result shows both the values taken
// over and the defaults kept, such as the 4 s lookup limit.
TEST_F(ProbeTest, TargetsAndTimeOutsComeFromTheBuildSettings)
{
    const QByteArray previousPrimary = qgetenv("KAVENDU_PROBE_DNS_PRIMARY");
    const QByteArray previousPort = qgetenv("KAVENDU_PROBE_DNS_PORT");
    qputenv("KAVENDU_PROBE_DNS_PRIMARY", "127.0.0.1");
    qputenv("KAVENDU_PROBE_DNS_PORT", "5353");
    qputenv("KAVENDU_PROBE_CONNECT_TIMEOUT_MS", "250");
    // The targets are a value filled in by this call, so the environment can be put back before
    // they are checked.
    const ReachabilityProbe::Targets t = ReachabilityProbe::configuredTargets(false);
    qputenv("KAVENDU_PROBE_DNS_PRIMARY", previousPrimary);
    qputenv("KAVENDU_PROBE_DNS_PORT", previousPort);
    qunsetenv("KAVENDU_PROBE_CONNECT_TIMEOUT_MS");
    EXPECT_EQ(t.primaryResolver, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(t.resolverPort, 5353);
    EXPECT_EQ(t.connectTimeout, 250ms);
    EXPECT_EQ(t.lookupTimeout, 4000ms);
    EXPECT_FALSE(t.secondaryResolver.isEmpty());
    EXPECT_TRUE(t.backendHost.isEmpty()) << "no backend host without an active backend client";
}

} // namespace

#include "probe_test.moc"
