#include "platform/network/network_layer.h"

#include "platform/first_use_module.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

Q_LOGGING_CATEGORY(lcNetworkModule, "kavendu.platform.network")

namespace {

FirstUseModule &module()
{
    // Built on the first call to module(), so it does not depend on the order in which other
    // static objects are set up.
    static FirstUseModule module({QStringLiteral("network"), KAVENDU_NETWORK_LAYERS_SYMBOL, QStringLiteral("Network"),
                                  QStringLiteral("network")},
                                 [](QFunctionPointer entry) -> const void * {
                                     // The entry point arrives as a generic function pointer and
                                     // must be cast back to its real type before the call.
                                     return reinterpret_cast<KavenduNetworkLayersFn>(entry)();
                                 },
                                 lcNetworkModule());
    return module;
}

QString unavailableMessage()
{
    return QStringLiteral("The network layer of this installation is missing");
}

// What a computer without the module gets: every exchange fails, from the event loop as a
// real one would.
class UnavailableHttpReply final : public HttpReply
{
public:
    UnavailableHttpReply()
    {
        // Queued because nobody can be connected while the constructor runs. With this as context,
        // the call is dropped if the reply is deleted first. m_finished is set before the signal
        // so that a slot already sees isFinished() as true.
        QMetaObject::invokeMethod(this, [this] {
            m_finished = true;
            Q_EMIT finished();
        }, Qt::QueuedConnection);
    }
    bool isFinished() const override { return m_finished; }
    Error error() const override { return Error::other; }
    QString errorString() const override { return unavailableMessage(); }
    std::optional<int> status() const override { return std::nullopt; }
    std::optional<qint64> declaredLength() const override { return std::nullopt; }
    HttpHeaders headers() const override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray readAll() override { return {}; }
    void abort() override {}
    void allowRedirect() override {}

private:
    bool m_finished = false;
};

class UnavailableHttpClient final : public HttpClient
{
public:
    HttpReply *send(const HttpRequest &) override { return new UnavailableHttpReply; }
    void setDiskCache(const QString &, qint64) override {}
};

class UnavailableWebSocket final : public WebSocketLink
{
public:
    void setMaxIncomingSize(qint64) override {}
    void setMaxUnsentBytes(qint64) override {}
    void open(const QUrl &) override
    {
        // The error goes out before the disconnect, so a handler of disconnected() has already
        // been told of the failure.
        QMetaObject::invokeMethod(this, [this] {
            Q_EMIT errorOccurred();
            Q_EMIT disconnected();
        }, Qt::QueuedConnection);
    }
    void sendTextMessage(const QString &) override {}
    void close() override {}
    void abort() override {}
    State state() const override { return State::unconnected; }
    QString errorString() const override { return unavailableMessage(); }
};

class UnavailableTcpLink final : public TcpLink
{
public:
    void connectToHost(const QString &, quint16) override
    {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT errorOccurred(); }, Qt::QueuedConnection);
    }
    qint64 write(const QByteArray &) override { return -1; }
    qint64 bytesToWrite() const override { return 0; }
    QByteArray readAll() override { return {}; }
    void disconnectFromHost() override {}
    void abort() override {}
    State state() const override { return State::unconnected; }
    QString errorString() const override { return unavailableMessage(); }
};

} // namespace

void NetworkModule::setSource(Source source)
{
    // An empty source is passed on as empty; wrapped in the lambda below, it would test as set and
    // fail only when called.
    if (!source) {
        module().setSource({});
        return;
    }
    module().setSource([source = std::move(source)]() -> const void * { return source(); });
}

QString NetworkModule::defaultPath()
{
    return module().path();
}

const NetworkLayerMakers *NetworkModule::makers()
{
    // Valid only while the entry point and the source both yield a pointer to NetworkLayerMakers,
    // since the type is lost on the way through const void *.
    return static_cast<const NetworkLayerMakers *>(module().table());
}

bool NetworkModule::isLoaded()
{
    return module().isLoaded();
}

std::unique_ptr<HttpClient> NetworkModule::httpClient()
{
    const NetworkLayerMakers *made = makers();
    if (made && made->httpClient)
        return made->httpClient();
    return std::make_unique<UnavailableHttpClient>();
}

std::unique_ptr<WebSocketLink> NetworkModule::webSocket()
{
    const NetworkLayerMakers *made = makers();
    if (made && made->webSocket)
        return made->webSocket();
    return std::make_unique<UnavailableWebSocket>();
}

std::unique_ptr<TcpLink> NetworkModule::tcpLink()
{
    const NetworkLayerMakers *made = makers();
    if (made && made->tcpLink)
        return made->tcpLink();
    return std::make_unique<UnavailableTcpLink>();
}

std::unique_ptr<ConnectivityWatch> NetworkModule::connectivityWatch()
{
    const NetworkLayerMakers *made = makers();
    return made && made->connectivityWatch ? made->connectivityWatch() : nullptr;
}
