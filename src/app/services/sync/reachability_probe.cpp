#include "services/sync/reachability_probe.h"

#include "platform/backend/backend_init.h"
#include "platform/build_settings.h"
#include "platform/clock.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpSocket>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// The first of several outcomes; later ones are ignored.
class Outcome : public QObject
{
    Q_OBJECT
public:
    void settle(bool value)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_value = value;
        // Queued: the waiter resumes from the event loop, never inside the emitting timer's
        // or socket's own signal, which it is about to delete.
        QMetaObject::invokeMethod(this, &Outcome::settled, Qt::QueuedConnection);
    }
    bool isSettled() const { return m_settled; }
    bool value() const { return m_value; }
Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    bool m_value = false;
};

QCoro::Task<> runInto(std::function<QCoro::Task<bool>()> operation, std::shared_ptr<Outcome> outcome)
{
    bool result = false;
    try {
        result = co_await operation();
    } catch (...) {
        result = false;
    }
    outcome->settle(result);
}

} // namespace

QCoro::Task<bool> firstWithin(std::function<QCoro::Task<bool>()> operation, std::chrono::milliseconds timeout)
{
    auto outcome = std::make_shared<Outcome>();
    std::unique_ptr<Timer> timer = TimerFactory::current().createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &Timer::timeout, outcome.get(), [outcome] { outcome->settle(false); });
    timer->start(timeout);
    // Started without waiting: it owns itself (and a share of `outcome`) until it finishes.
    runInto(std::move(operation), outcome);
    if (!outcome->isSettled()) {
        auto settled = qCoro(outcome.get(), &Outcome::settled);
        co_await settled;
    }
    timer->stop();
    const bool value = outcome->value();
    co_return value;
}

ReachabilityProbe::Targets ReachabilityProbe::configuredTargets(bool backendActive)
{
    Targets t;
    t.primaryResolver = BuildSettings::probeDnsPrimary();
    t.secondaryResolver = BuildSettings::probeDnsSecondary();
    const int port = BuildSettings::probeDnsPort();
    t.resolverPort = port > 0 && port < 65536 ? quint16(port) : quint16(53);
    t.publicHost = BuildSettings::probePublicHost();
    if (backendActive)
        t.backendHost = QUrl(Backend::configuredUrl()).host();
    if (BuildSettings::probeConnectTimeoutMs() > 0)
        t.connectTimeout = std::chrono::milliseconds(BuildSettings::probeConnectTimeoutMs());
    if (BuildSettings::probeLookupTimeoutMs() > 0)
        t.lookupTimeout = std::chrono::milliseconds(BuildSettings::probeLookupTimeoutMs());
    return t;
}

ReachabilityProbe::ReachabilityProbe(Targets targets)
    : m_targets(std::move(targets))
    , m_connect(&ReachabilityProbe::tcpConnect)
    , m_resolve(&ReachabilityProbe::resolveHost)
{
}

QCoro::Task<bool> ReachabilityProbe::run() const
{
    const Connector connect = m_connect;
    const Resolver resolve = m_resolve;
    const Targets t = m_targets;
    // Plain lists: a braced list must not live across a suspension point.
    const QStringList resolvers{t.primaryResolver, t.secondaryResolver};
    const QStringList hosts{t.publicHost, t.backendHost};
    // Each step's operation is a named local and each result a named bool: temporaries
    // inside a co_await expression are not safe with this compiler.
    for (const QString &resolver : resolvers) {
        if (resolver.isEmpty())
            continue;
        const quint16 port = t.resolverPort;
        const QString host = resolver;
        std::function<QCoro::Task<bool>()> step = [connect, host, port]() { return connect(host, port); };
        const std::chrono::milliseconds timeout = t.connectTimeout;
        const bool reached = co_await firstWithin(std::move(step), timeout);
        if (reached)
            co_return true;
    }
    for (const QString &name : hosts) {
        if (name.isEmpty())
            continue;
        const QString host = name;
        std::function<QCoro::Task<bool>()> step = [resolve, host]() { return resolve(host); };
        const std::chrono::milliseconds timeout = t.lookupTimeout;
        const bool resolved = co_await firstWithin(std::move(step), timeout);
        if (resolved)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> ReachabilityProbe::tcpConnect(QString host, quint16 port)
{
    // Guarded: the probe may abandon this operation and its socket must still go.
    auto socket = std::make_unique<QTcpSocket>();
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(socket.get(), &QTcpSocket::connected, outcome.get(), [outcome] { outcome->settle(true); });
    QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, outcome.get(), [outcome] { outcome->settle(false); });
    // A direct connection: the probe asks whether this computer reaches the resolver, not
    // whether a configured proxy answers (and asking the system for its proxy would start a
    // proxy lookup thread and its libraries for every probe).
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->connectToHost(host, port);
    if (!outcome->isSettled())
        co_await qCoro(outcome.get(), &Outcome::settled);
    socket->abort();
    co_return outcome->value();
}

QCoro::Task<bool> ReachabilityProbe::resolveHost(QString host)
{
    auto outcome = std::make_shared<Outcome>();
    QHostInfo::lookupHost(host, outcome.get(), [outcome](const QHostInfo &info) {
        const QList<QHostAddress> addresses = info.addresses();
        outcome->settle(info.error() == QHostInfo::NoError && !addresses.isEmpty() && !addresses.first().isNull());
    });
    if (!outcome->isSettled())
        co_await qCoro(outcome.get(), &Outcome::settled);
    co_return outcome->value();
}

#include "reachability_probe.moc"
