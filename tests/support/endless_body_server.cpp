/*
 * Streams a filler body over loopback HTTP at the pace the client reads it, without holding the
 * whole body in memory. Each connection gathers its request up to the blank line, then answer()
 * sends the header and starts a pump. The pump tops up the socket's write queue to a fixed level
 * and runs again whenever bytesWritten reports progress, so the client's reading drives it. The
 * counters are updated from the same socket signals.
 */
#include "support/endless_body_server.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kChunkBytes = 64 * 1024;
// What is queued on a socket beyond what the client has taken.
constexpr qint64 kQueuedBytes = 256 * 1024;

} // namespace

EndlessBodyServer::EndlessBodyServer() : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &EndlessBodyServer::onConnection);
}

EndlessBodyServer::~EndlessBodyServer() = default;

bool EndlessBodyServer::start()
{
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QString EndlessBodyServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path);
}

void EndlessBodyServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_open;
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            // A connection is answered once: the buffer is cut right after the blank line, so
            // ending there marks it as answered and later bytes are thrown away.
            if (request->endsWith("\r\n\r\n")) {
                socket->readAll(); // answered already
                return;
            }
            request->append(socket->readAll());
            const int end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            request->truncate(end + 4);
            answer(socket);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
    }
}

void EndlessBodyServer::answer(QTcpSocket *socket)
{
    ++m_requests;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_reply.status) + (m_reply.status == 200 ? " OK" : " Error") + "\r\n";
    head += "Content-Type: " + m_reply.contentType + "\r\n";
    if (m_reply.declaredLength)
        head += "Content-Length: " + QByteArray::number(*m_reply.declaredLength) + "\r\n";
    head += "Connection: close\r\n\r\n";

    struct Progress {
        qint64 headerLeft = 0; // header bytes not yet written out
        qint64 toQueue = 0;    // body bytes not yet queued; negative: no end
        bool first = true;
    };
    auto progress = std::make_shared<Progress>();
    progress->headerLeft = head.size();
    progress->toQueue = m_reply.bodyBytes;
    static const QByteArray filler(kChunkBytes, 'k');
    const QByteArray bodyHead = m_reply.head;
    auto pump = [socket, progress, bodyHead] {
        // A negative toQueue never reaches 0, so an endless body goes on until the socket leaves
        // the connected state.
        while (socket->state() == QAbstractSocket::ConnectedState && progress->toQueue != 0
               && socket->bytesToWrite() < kQueuedBytes) {
            const qint64 size = progress->toQueue < 0 ? kChunkBytes : std::min(kChunkBytes, progress->toQueue);
            QByteArray chunk = filler.left(size);
            if (progress->first) {
                progress->first = false;
                chunk.replace(0, std::min<qsizetype>(bodyHead.size(), chunk.size()), bodyHead.left(chunk.size()));
            }
            socket->write(chunk);
            if (progress->toQueue > 0)
                progress->toQueue -= size;
        }
        // Closing waits for an empty queue; bytesWritten brings control back here as the queue
        // drains.
        if (progress->toQueue == 0 && socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, [this, progress, pump](qint64 written) {
        // The header leaves the socket first, so it is taken off first: with 120 header bytes
        // left, a write of 1000 counts as 880 body bytes.
        const qint64 header = std::min(written, progress->headerLeft);
        progress->headerLeft -= header;
        m_bodyBytesSent += written - header;
        pump();
    });
    socket->write(head);
    pump();
}
