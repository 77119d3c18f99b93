#pragma once

// The network layer: HTTP, websockets, plain TCP and the platform's connectivity reports.
// Qt Network and its libraries (Kerberos, GSSAPI, libproxy) live in a module beside the
// application module (data/network.so) that is loaded the first time the application talks
// to a peer, so a start on its own (offline, or before the first request) never maps them.
// The interfaces here are what the application codes against; the module implements them.

#include "utils/core_export.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request. Headers are sent as given (a "User-Agent" among them replaces the default).
struct HttpRequest
{
    enum class Redirects {
        manual,       // a redirect is the reply
        noLessSafe,   // followed unless it leaves HTTPS
        userVerified, // each hop reported (HttpReply::redirected) and followed once allowed
    };
    enum class Cache {
        none,
        save,        // the reply is stored in the client's disk cache
        preferCache, // a stored reply is used when there is one; a fetched one is stored
    };

    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // The request fails when no byte moves for this long; zero: no limit.
    std::chrono::milliseconds transferTimeout{0};
    Redirects redirects = Redirects::noLessSafe;
    Cache cache = Cache::none;
    // How much of the body the client takes in ahead of the reader; zero: all of it, as
    // fast as the server sends. A reader that takes the body as it arrives (readyRead) and
    // stops a transfer past a limit sets it, so a fast server cannot push the rest into
    // memory before the stop. A reader that waits for finished() leaves it at zero.
    qint64 readAheadBytes = 0;
};

// A request under way and then its reply. Signals come from the event loop of the thread
// that sent the request.
class KAVENDU_CORE_EXPORT HttpReply : public QObject
{
    Q_OBJECT
public:
    enum class Error {
        none,
        connectionRefused,
        remoteHostClosed,
        hostNotFound,
        timeout,            // the transfer time-out passed
        operationCanceled,  // abort()
        secureChannel,      // TLS failed
        redirect,           // too many redirects, or one that would leave HTTPS
        proxy,
        httpStatus,         // the server answered with an error status (see status())
        other,
    };
    Q_ENUM(Error)

    using QObject::QObject;
    ~HttpReply() override = default;

    virtual bool isFinished() const = 0;
    virtual Error error() const = 0;
    virtual QString errorString() const = 0;
    // The HTTP status, once a status line arrived.
    virtual std::optional<int> status() const = 0;
    // The Content-Length the server declared, if it did.
    virtual std::optional<qint64> declaredLength() const = 0;
    // Every header as received, names as the server spelled them.
    virtual HttpHeaders headers() const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    // Ends the request; finished() follows with operationCanceled (unless it was over).
    virtual void abort() = 0;
    // For Redirects::userVerified: follow the hop just reported.
    virtual void allowRedirect() = 0;

Q_SIGNALS:
    void metaDataChanged();
    void readyRead();
    void downloadProgress(qint64 received, qint64 total);
    void redirected(const QUrl &to);
    void finished();
};

// Sends requests over one connection pool (and one disk cache, when given one).
class KAVENDU_CORE_EXPORT HttpClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HttpClient() override = default;

    // The reply belongs to the caller (deleteLater() it from its own signals).
    virtual HttpReply *send(const HttpRequest &request) = 0;
    // Replies with Cache::save or preferCache are kept in `directory`, up to `maximumBytes`.
    virtual void setDiskCache(const QString &directory, qint64 maximumBytes) = 0;
};

// One websocket (text frames).
class KAVENDU_CORE_EXPORT WebSocketLink : public QObject
{
    Q_OBJECT
public:
    enum class State { unconnected, connecting, connected, closing };
    Q_ENUM(State)

    using QObject::QObject;
    ~WebSocketLink() override = default;

    // Frames and messages larger than this are refused (the socket closes).
    virtual void setMaxIncomingSize(qint64 bytes) = 0;
    // A connection whose bytes waiting to be sent pass this bound (a peer that does not
    // read, while the socket goes on answering its pings) is aborted: errorOccurred(), then
    // disconnected(). Zero: no bound.
    virtual void setMaxUnsentBytes(qint64 bytes) = 0;
    virtual void open(const QUrl &url) = 0;
    virtual void sendTextMessage(const QString &message) = 0;
    virtual void close() = 0;
    virtual void abort() = 0;
    virtual State state() const = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void textMessageReceived(const QString &message);
    void errorOccurred();
};

// One TCP connection (raw printing to a network printer).
class KAVENDU_CORE_EXPORT TcpLink : public QObject
{
    Q_OBJECT
public:
    enum class State { unconnected, connecting, connected, closing };
    Q_ENUM(State)

    using QObject::QObject;
    ~TcpLink() override = default;

    virtual void connectToHost(const QString &host, quint16 port) = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual qint64 bytesToWrite() const = 0;
    virtual QByteArray readAll() = 0;
    virtual void disconnectFromHost() = 0;
    virtual void abort() = 0;
    virtual State state() const = 0;
    virtual QString errorString() const = 0;

Q_SIGNALS:
    void connected();
    void disconnected();
    void bytesWritten(qint64 bytes);
    void errorOccurred();
};

// The platform's reports of a change in connectivity (NetworkManager on Linux).
class KAVENDU_CORE_EXPORT ConnectivityWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ConnectivityWatch() override = default;

Q_SIGNALS:
    void reachabilityChanged();
};

struct NetworkLayerMakers
{
    std::unique_ptr<HttpClient> (*httpClient)();
    std::unique_ptr<WebSocketLink> (*webSocket)();
    std::unique_ptr<TcpLink> (*tcpLink)();
    // The platform's watch, or nullptr when the platform has no backend for it.
    std::unique_ptr<ConnectivityWatch> (*connectivityWatch)();
};

// The module's one exported entry point.
#define KAVENDU_NETWORK_LAYERS_SYMBOL "kavendu_network_layers"
using KavenduNetworkLayersFn = const NetworkLayerMakers *(*)();

namespace NetworkModule {

// Where the makers come from; nothing set: the module file beside the application module.
// Tests and tools that link the layers in give them directly.
using Source = std::function<const NetworkLayerMakers *()>;
void setSource(Source source);

// The module's file, beside the application module.
QString defaultPath();

// The makers, the module loaded on the first call; nullptr when it cannot be loaded (the
// reason is logged once).
const NetworkLayerMakers *makers();

// Whether makers() has been asked for and answered.
bool isLoaded();

// The layers, each loading the module on first use. Without the module, every request
// and connection fails with a message saying so, and there is no connectivity watch.
std::unique_ptr<HttpClient> httpClient();
std::unique_ptr<WebSocketLink> webSocket();
std::unique_ptr<TcpLink> tcpLink();
std::unique_ptr<ConnectivityWatch> connectivityWatch();

} // namespace NetworkModule
