#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// Decides "online" by reaching something on the internet, never by the platform's report
// of a network interface. Steps, first success wins: TCP connect to the first resolver,
// then the second, then a DNS lookup of the public name, then (with an active backend)
// a lookup of the backend host. Every failure only moves on; the probe never throws.
class ReachabilityProbe
{
public:
    struct Targets {
        QString primaryResolver;
        QString secondaryResolver;
        quint16 resolverPort = 53;
        QString publicHost;
        QString backendHost; // empty: step 4 is skipped
        std::chrono::milliseconds connectTimeout{3000};
        std::chrono::milliseconds lookupTimeout{4000};
    };

    // The steps' network operations; tests replace them. Each may take as long as it
    // likes: the probe abandons it at its time-out (on the installed clock).
    using Connector = std::function<QCoro::Task<bool>(QString host, quint16 port)>;
    using Resolver = std::function<QCoro::Task<bool>(QString host)>;

    // Targets from the build settings; the backend host from the configured backend URL
    // when `backendActive`.
    static Targets configuredTargets(bool backendActive);

    explicit ReachabilityProbe(Targets targets);
    void setConnector(Connector connector) { m_connect = std::move(connector); }
    void setResolver(Resolver resolver) { m_resolve = std::move(resolver); }

    QCoro::Task<bool> run() const;

    // The real operations: a direct TCP connect, a lookup of the name with a usable first
    // address (the system's own calls, not Qt Network).
    static QCoro::Task<bool> tcpConnect(QString host, quint16 port);
    static QCoro::Task<bool> resolveHost(QString host);

private:
    Targets m_targets;
    Connector m_connect;
    Resolver m_resolve;
};

// Runs `operation` and answers its result, or false when `timeout` passes first (on the
// installed clock). The abandoned operation finishes on its own later.
QCoro::Task<bool> firstWithin(std::function<QCoro::Task<bool>()> operation, std::chrono::milliseconds timeout);
