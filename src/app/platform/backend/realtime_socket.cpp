/*
 * Opens a TCP or TLS connection, upgrades it to a websocket by hand and turns the incoming bytes
 * into signals. Received data goes to readHandshake() until the server's answer has been checked,
 * and from then on through the frame reader to handleEvents(). m_open marks that switch and
 * decides how a lost connection is reported: disconnected() after a good handshake, openFailed()
 * before one. m_closeSent stops further frames once a close frame is out. A receiver may abort or
 * delete the socket inside a signal, so code that goes on after emitting checks for both.
 */
#include "platform/backend/realtime_socket.h"

#include "platform/clock.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpSocket>

Q_DECLARE_LOGGING_CATEGORY(lcRealtime)

namespace {

constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;
const QByteArray kAcceptGuid = QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");

// The value of one header of an HTTP answer (case-insensitive name), or nothing.
QByteArray headerValue(const QList<QByteArray> &lines, const QByteArray &lowerName)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // The lines were split at '\n', so trimming also removes the '\r' left at the end of the
        // value. The first matching line wins.
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerName)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

RealtimeSocket::RealtimeSocket(qint64 maxMessageBytes, QObject *parent) : QObject(parent), m_maxMessageBytes(maxMessageBytes)
{
    m_closeWait = TimerFactory::current().createTimer();
    m_closeWait->setSingleShot(true);
    // A server that never answers the close frame would otherwise keep the connection up; abort()
    // then emits disconnected() itself.
    connect(m_closeWait.get(), &Timer::timeout, this, [this] { abort(); });
}

RealtimeSocket::~RealtimeSocket()
{
    if (m_tcp) {
        // Aborting a connected socket emits its disconnected signal at once, which would run
        // onTcpDisconnected() on an object being destroyed.
        m_tcp->disconnect(this);
        m_tcp->abort();
    }
}

QAbstractSocket::SocketState RealtimeSocket::state() const
{
    if (!m_tcp)
        return QAbstractSocket::UnconnectedState;
    // A TCP connection alone is of no use to callers, so the state stays at connecting until the
    // upgrade is accepted.
    if (m_tcp->state() == QAbstractSocket::ConnectedState && !m_open)
        return QAbstractSocket::ConnectingState;
    return m_tcp->state();
}

void RealtimeSocket::open(const QUrl &url)
{
    if (m_tcp) {
        m_tcp->disconnect(this);
        m_tcp->abort();
    }
    m_url = url;
    m_open = false;
    m_closeSent = false;
    m_handshake.clear();
    m_reader = std::make_unique<WebSocketFrameReader>(m_maxMessageBytes);
    const bool secure = url.scheme() == QLatin1String("wss");
    if (secure) {
        // Over TLS the upgrade request waits for encrypted instead of connected, so it is written
        // only after the TLS handshake.
        auto tls = std::make_unique<QSslSocket>();
        // Certificate errors are never waived: the TLS handshake fails and reports it.
        connect(tls.get(), &QSslSocket::encrypted, this, &RealtimeSocket::onTcpConnected);
        m_tcp = std::move(tls);
    } else {
        m_tcp = std::make_unique<QTcpSocket>();
        connect(m_tcp.get(), &QTcpSocket::connected, this, &RealtimeSocket::onTcpConnected);
    }
    connect(m_tcp.get(), &QTcpSocket::readyRead, this, &RealtimeSocket::onReadyRead);
    connect(m_tcp.get(), &QTcpSocket::disconnected, this, &RealtimeSocket::onTcpDisconnected);
    connect(m_tcp.get(), &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (!m_open)
            failOpen(m_tcp->errorString());
    });
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (secure)
        static_cast<QSslSocket *>(m_tcp.get())->connectToHostEncrypted(url.host(), port);
    else
        m_tcp->connectToHost(url.host(), port);
}

void RealtimeSocket::onTcpConnected()
{
    // The key is 16 random bytes in Base64, which makes 24 characters. It stays in m_key because
    // readHandshake() derives the expected answer from it.
    QByteArray nonce(16, Qt::Uninitialized);
    for (char &c : nonce)
        c = char(QRandomGenerator::system()->bounded(256));
    m_key = nonce.toBase64();
    const bool secure = m_url.scheme() == QLatin1String("wss");
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    if (m_url.port() != -1 && m_url.port() != (secure ? 443 : 80))
        host += ':' + QByteArray::number(m_url.port());
    QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    const QByteArray request = "GET " + target + " HTTP/1.1\r\n"
        "Host: " + host + "\r\n"
        "Upgrade: websocket\r\n"
        "Connection: Upgrade\r\n"
        "Sec-WebSocket-Key: " + m_key + "\r\n"
        "Sec-WebSocket-Version: 13\r\n\r\n";
    m_tcp->write(request);
}

// Runs once per arrival until the blank line after the headers is found; m_handshake pieces
// together an answer split over several reads.
bool RealtimeSocket::readHandshake()
{
    m_handshake.append(m_tcp->readAll());
    const qsizetype end = m_handshake.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_handshake.size() > kMaxHandshakeBytes)
            failOpen(QStringLiteral("the websocket handshake answer is too long"));
        return false;
    }
    const QList<QByteArray> lines = m_handshake.left(end).split('\n');
    // The server's first frames can arrive in the same read as its headers; they are held back
    // until connected() has been emitted.
    const QByteArray rest = m_handshake.mid(end + 4);
    m_handshake.clear();
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.") || status.at(1) != "101") {
        failOpen(QStringLiteral("the server refused the websocket (%1)").arg(QString::fromLatin1(lines.value(0).trimmed())));
        return false;
    }
    const QByteArray expected = QCryptographicHash::hash(m_key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
    if (headerValue(lines, "upgrade").toLower() != "websocket" || !headerValue(lines, "connection").toLower().contains("upgrade")
        || headerValue(lines, "sec-websocket-accept") != expected) {
        failOpen(QStringLiteral("the server's websocket handshake answer is not valid"));
        return false;
    }
    // Set before the signal so that a receiver can send from its connected() slot; sendFrame()
    // drops everything while this is false.
    m_open = true;
    QPointer<RealtimeSocket> guard(this);
    Q_EMIT connected();
    if (!guard || !m_open)
        return false;
    if (!rest.isEmpty())
        handleEvents(m_reader->feed(rest));
    return true;
}

void RealtimeSocket::onReadyRead()
{
    if (!m_tcp)
        return;
    if (!m_open) {
        readHandshake();
        return;
    }
    handleEvents(m_reader->feed(m_tcp->readAll()));
}

void RealtimeSocket::handleEvents(const QList<WebSocketFrameReader::Event> &events)
{
    using Kind = WebSocketFrameReader::Event::Kind;
    // A receiver may close or delete this object while a message is delivered. Both are checked
    // before the next event, and what remains of the batch is then discarded.
    QPointer<RealtimeSocket> guard(this);
    for (const WebSocketFrameReader::Event &e : events) {
        if (!guard || !m_open)
            return;
        switch (e.kind) {
        case Kind::text:
            Q_EMIT textMessageReceived(e.text);
            break;
        case Kind::binary:
        case Kind::pong:
            break;
        case Kind::ping:
            sendFrame(WebSocketFrameReader::kPong, e.payload);
            break;
        case Kind::tooLarge:
            qCWarning(lcRealtime).noquote() << "[Realtime] a message over" << m_maxMessageBytes << "bytes was dropped";
            break;
        case Kind::invalidText:
            qCWarning(lcRealtime).noquote() << "[Realtime] a text message that is not UTF-8 was dropped";
            break;
        case Kind::close: {
            if (!m_closeSent) {
                QByteArray body;
                // 1005 is the standard's marker for a close frame without a code and may not be
                // sent, so the answer is then empty. Other codes go high byte first: 1001 is
                // 0x03E9, sent as 03 E9.
                if (e.closeCode != 1005) {
                    body.append(char((e.closeCode >> 8) & 0xFF));
                    body.append(char(e.closeCode & 0xFF));
                }
                // The frame has to go out before the flag is set, because sendFrame() refuses once
                // m_closeSent is true.
                sendFrame(WebSocketFrameReader::kClose, body);
                m_closeSent = true;
            }
            m_closeWait->stop();
            m_tcp->disconnectFromHost();
            return;
        }
        case Kind::protocolError:
            qCWarning(lcRealtime).noquote() << "[Realtime] the server broke the websocket protocol:" << e.reason;
            abort();
            return;
        }
    }
}

void RealtimeSocket::sendFrame(quint8 opcode, QByteArrayView payload)
{
    if (!m_tcp || !m_open || m_closeSent)
        return;
    m_tcp->write(WebSocketFrameReader::clientFrame(opcode, payload, QRandomGenerator::system()->generate()));
}

void RealtimeSocket::sendTextMessage(const QString &text)
{
    sendFrame(WebSocketFrameReader::kText, text.toUtf8());
}

void RealtimeSocket::close()
{
    if (!m_tcp)
        return;
    // Before the handshake there is no websocket to close; the attempt ends here with neither
    // disconnected() nor openFailed().
    if (!m_open) {
        abort();
        return;
    }
    if (m_closeSent)
        return;
    const char normal[2] = {char(0x03), char(0xE8)}; // 1000
    sendFrame(WebSocketFrameReader::kClose, QByteArrayView(normal, 2));
    m_closeSent = true;
    m_closeWait->start(std::chrono::seconds(5));
}

void RealtimeSocket::abort()
{
    m_closeWait->stop();
    if (!m_tcp)
        return;
    const bool wasOpen = m_open;
    // The flag is cleared and the slots are cut before the socket is aborted, so
    // onTcpDisconnected() cannot report the same ending again. The signal comes last because a
    // receiver may delete this object.
    m_open = false;
    m_tcp->disconnect(this);
    m_tcp->abort();
    if (wasOpen)
        Q_EMIT disconnected();
}

void RealtimeSocket::onTcpDisconnected()
{
    m_closeWait->stop();
    const bool wasOpen = m_open;
    m_open = false;
    if (wasOpen)
        Q_EMIT disconnected();
    else
        failOpen(QStringLiteral("the connection closed before the websocket opened"));
}

void RealtimeSocket::failOpen(const QString &reason)
{
    if (m_open || !m_tcp)
        return;
    QTcpSocket *tcp = m_tcp.get();
    // One refusal can raise both errorOccurred and disconnected; cutting the slots first leaves a
    // single openFailed(). m_tcp is not destroyed here, where one of its own signals may be
    // running.
    tcp->disconnect(this);
    tcp->abort();
    qCInfo(lcRealtime).noquote() << "[Realtime] the websocket did not open:" << reason;
    Q_EMIT openFailed(reason);
}
