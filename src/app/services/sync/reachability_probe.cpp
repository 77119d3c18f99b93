#include "services/sync/reachability_probe.h"

#include "platform/backend/backend_init.h"
#include "platform/build_settings.h"
#include "platform/clock.h"
#include "platform/network/network_layer.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QSocketNotifier>
#include <QtCore/QUrl>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <memory>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

// Both real steps use the system's own calls rather than Qt Network: the first probe runs
// while the application starts, and an offline start would otherwise load the whole network
// stack for it. The connection goes direct: the probe asks whether this computer reaches the
// resolver, not whether a configured proxy answers.
namespace {

struct AddressList
{
    addrinfo *first = nullptr;
    AddressList() = default;
    AddressList(const AddressList &) = delete;
    AddressList &operator=(const AddressList &) = delete;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// getaddrinfo for `host`; a name is written in its ASCII (IDNA) form first.
int lookUp(const QString &host, quint16 port, int flags, AddressList &out)
{
#if defined(_WIN32)
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        return EAI_FAIL;
#endif
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    const QByteArray ace = QUrl::toAce(host);
    const QByteArray name = ace.isEmpty() ? host.toUtf8() : ace;
    const QByteArray service = QByteArray::number(port);
    return getaddrinfo(name.constData(), service.constData(), &hints, &out.first);
}

#if defined(Q_OS_UNIX)
// One non-blocking connect; settles when the socket is writable (connected or failed).
class PendingConnect : public QObject
{
public:
    PendingConnect(const addrinfo &address, std::shared_ptr<Outcome> outcome) : m_outcome(std::move(outcome))
    {
        m_fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
        if (m_fd < 0 || ::fcntl(m_fd, F_SETFD, FD_CLOEXEC) != 0
            || ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK) != 0) {
            m_outcome->settle(false);
            return;
        }
        if (::connect(m_fd, address.ai_addr, address.ai_addrlen) == 0) {
            m_outcome->settle(true);
            return;
        }
        if (errno != EINPROGRESS) {
            m_outcome->settle(false);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Write);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            m_notifier->setEnabled(false);
            int failure = 0;
            socklen_t length = sizeof failure;
            const bool connected = ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
            m_outcome->settle(connected);
        });
    }
    ~PendingConnect() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    std::shared_ptr<Outcome> m_outcome;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_fd = -1;
};
#endif

} // namespace

QCoro::Task<bool> ReachabilityProbe::tcpConnect(QString host, quint16 port)
{
    auto outcome = std::make_shared<Outcome>();
#if defined(Q_OS_UNIX)
    auto addresses = std::make_shared<AddressList>();
    // The resolvers are addresses: no lookup. A name is looked up off the UI thread.
    if (lookUp(host, port, AI_NUMERICHOST, *addresses) != 0) {
        QFuture<bool> named = QtConcurrent::run([host, port, addresses] { return lookUp(host, port, 0, *addresses) == 0; });
        const bool found = co_await named;
        if (!found)
            co_return false;
    }
    if (!addresses->first)
        co_return false;
    // Guarded: the probe may abandon this operation and its socket must still go.
    const auto connection = std::make_unique<PendingConnect>(*addresses->first, outcome);
#else
    // Elsewhere the connection is the network layer's (without a proxy: none is configured).
    const std::unique_ptr<TcpLink> connection = NetworkModule::tcpLink();
    QObject::connect(connection.get(), &TcpLink::connected, outcome.get(), [outcome] { outcome->settle(true); });
    QObject::connect(connection.get(), &TcpLink::errorOccurred, outcome.get(), [outcome] { outcome->settle(false); });
    connection->connectToHost(host, port);
#endif
    if (!outcome->isSettled())
        co_await qCoro(outcome.get(), &Outcome::settled);
    co_return outcome->value();
}

QCoro::Task<bool> ReachabilityProbe::resolveHost(QString host)
{
    QFuture<bool> lookup = QtConcurrent::run([host] {
        AddressList addresses;
        return lookUp(host, 0, 0, addresses) == 0 && addresses.first && addresses.first->ai_addr;
    });
    const bool resolved = co_await lookup;
    co_return resolved;
}

#include "reachability_probe.moc"
