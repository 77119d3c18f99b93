// Websockets (Qt WebSockets), TCP connections (QTcpSocket) and the platform's connectivity
// reports (QNetworkInformation).
#include "network/network_layers.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkInformation>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>

namespace {

// Each link interface has a State of its own with these four names, so one template serves both. A
// host lookup, for example, counts as connecting.
template <typename State>
State stateOf(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::UnconnectedState: return State::unconnected;
    case QAbstractSocket::ConnectedState: return State::connected;
    case QAbstractSocket::ClosingState: return State::closing;
    default: return State::connecting; // looking up the host, connecting, bound, listening
    }
}

// How often a connection's unsent bytes are looked at. The socket answers every ping by
// itself, with no signal of ours in between, so the queue is watched from outside.
constexpr int kUnsentCheckMs = 50;

// A websocket that gives up on a peer which does not read. checkUnsent runs after each send and on
// a timer while connected, and ends the link once the backlog passes m_maxUnsent; a limit of zero
// or less turns this off.
class QtWebSocketLink final : public WebSocketLink
{
public:
    QtWebSocketLink()
    {
        connect(&m_socket, &QWebSocket::connected, this, [this] {
            // Covers a limit set before the connection was up; setMaxUnsentBytes starts the timer
            // when the limit comes later.
            if (m_maxUnsent > 0)
                m_unsentCheck.start();
            Q_EMIT connected();
        });
        connect(&m_socket, &QWebSocket::disconnected, this, [this] {
            m_unsentCheck.stop();
            Q_EMIT disconnected();
        });
        connect(&m_socket, &QWebSocket::textMessageReceived, this, &WebSocketLink::textMessageReceived);
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { Q_EMIT errorOccurred(); });
        m_unsentCheck.setInterval(kUnsentCheckMs);
        connect(&m_unsentCheck, &QTimer::timeout, this, [this] { checkUnsent(); });
    }

    void setMaxIncomingSize(qint64 bytes) override
    {
        // A message can be spread over many frames, so a limit on frames alone would not bound it.
        // The unsigned casts need a size that is not negative.
        m_socket.setMaxAllowedIncomingFrameSize(quint64(bytes));
        m_socket.setMaxAllowedIncomingMessageSize(quint64(bytes));
    }
    void setMaxUnsentBytes(qint64 bytes) override
    {
        m_maxUnsent = bytes;
        if (bytes <= 0)
            m_unsentCheck.stop();
        else if (m_socket.state() == QAbstractSocket::ConnectedState)
            m_unsentCheck.start();
    }
    void open(const QUrl &url) override
    {
        // Until the next open, errorString goes on reporting the overflow, even after the link has
        // closed.
        m_overflowed = false;
        m_socket.open(url);
    }
    void sendTextMessage(const QString &message) override
    {
        m_socket.sendTextMessage(message);
        // Checked at once, so that a burst of sends does not have to wait for the next 50 ms tick.
        checkUnsent();
    }
    void close() override { m_socket.close(); }
    void abort() override { m_socket.abort(); }
    State state() const override { return stateOf<State>(m_socket.state()); }
    QString errorString() const override
    {
        return m_overflowed ? QStringLiteral("more than %1 bytes waited to be sent; the peer does not read").arg(m_maxUnsent)
                            : m_socket.errorString();
    }

private:
    void checkUnsent()
    {
        // Only a backlog above the limit counts: with 1000 set, 1000 waiting bytes pass and 1001
        // end the link.
        if (m_maxUnsent <= 0 || m_overflowed || m_socket.bytesToWrite() <= m_maxUnsent)
            return;
        // Queued, so that no caller (a send from inside a slot of this link) sees the link
        // end under it.
        m_overflowed = true;
        m_unsentCheck.stop();
        // errorOccurred goes out before the abort, so its slots run ahead of the disconnected
        // signal that the abort causes. With `this` as context, the call is dropped if the link is
        // deleted first.
        QMetaObject::invokeMethod(this, [this] {
            Q_EMIT errorOccurred();
            m_socket.abort();
        }, Qt::QueuedConnection);
    }

    QWebSocket m_socket;
    QTimer m_unsentCheck;
    qint64 m_maxUnsent = 0;
    bool m_overflowed = false;
};

// Passes calls and signals straight through to QTcpSocket and sets no limit on unsent bytes, so a
// caller with much to send has to pace itself by bytesToWrite and bytesWritten.
class QtTcpLink final : public TcpLink
{
public:
    QtTcpLink()
    {
        connect(&m_socket, &QTcpSocket::connected, this, &TcpLink::connected);
        connect(&m_socket, &QTcpSocket::disconnected, this, &TcpLink::disconnected);
        connect(&m_socket, &QTcpSocket::bytesWritten, this, &TcpLink::bytesWritten);
        // The interface's signal carries no code, so a slot learns the reason from errorString.
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { Q_EMIT errorOccurred(); });
    }

    void connectToHost(const QString &host, quint16 port) override { m_socket.connectToHost(host, port); }
    qint64 write(const QByteArray &bytes) override { return m_socket.write(bytes); }
    qint64 bytesToWrite() const override { return m_socket.bytesToWrite(); }
    QByteArray readAll() override { return m_socket.readAll(); }
    void disconnectFromHost() override { m_socket.disconnectFromHost(); }
    void abort() override { m_socket.abort(); }
    State state() const override { return stateOf<State>(m_socket.state()); }
    QString errorString() const override { return m_socket.errorString(); }

private:
    QTcpSocket m_socket;
};

// Reports that reachability changed but not what it changed to, as the signal drops Qt's value.
class QtConnectivityWatch final : public ConnectivityWatch
{
public:
    explicit QtConnectivityWatch(QNetworkInformation *information)
    {
        connect(information, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability) { Q_EMIT reachabilityChanged(); });
    }
};

} // namespace

// network_layers.h does not declare this maker. The declaration must stay outside the unnamed
// namespace, or it would name a different function that has no definition.
std::unique_ptr<HttpClient> makeQtHttpClient();

namespace {

std::unique_ptr<WebSocketLink> makeWebSocket()
{
    return std::make_unique<QtWebSocketLink>();
}

std::unique_ptr<TcpLink> makeTcpLink()
{
    return std::make_unique<QtTcpLink>();
}

std::unique_ptr<ConnectivityWatch> makeConnectivityWatch()
{
    // The instance exists only once a backend is loaded. Null means that none could be had, and
    // the caller then has to do without these reports.
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance())
        return nullptr;
    QNetworkInformation *information = QNetworkInformation::instance();
    Q_UNUSED(information->reachability()); // the current state, asked for once
    return std::make_unique<QtConnectivityWatch>(information);
}

} // namespace

const NetworkLayerMakers &linkedNetworkLayers()
{
    // The table holds only function pointers, so no client or socket is made until a maker is
    // called. Their order must match the fields of NetworkLayerMakers.
    static const NetworkLayerMakers makers{&makeQtHttpClient, &makeWebSocket, &makeTcpLink, &makeConnectivityWatch};
    return makers;
}
