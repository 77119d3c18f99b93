#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class QTcpServer;
class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) that answers every request with a body
// it makes up while the client reads it: `bodyBytes` bytes (or without end), a header it
// may or may not declare, as fast as the client takes them. It counts what the client took,
// so a test can tell how much of a huge body a client read before it stopped.
class EndlessBodyServer : public QObject
{
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/octet-stream";
        // The Content-Length sent; none: the body ends when the connection closes.
        std::optional<qint64> declaredLength;
        // The bytes of the body before the connection closes; negative: no end.
        qint64 bodyBytes = -1;
        // The body's first bytes (a PNG signature, say); the rest is filler.
        QByteArray head;
    };

    EndlessBodyServer();
    ~EndlessBodyServer() override;

    bool start();
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path = QStringLiteral("/")) const;
    void setReply(Reply reply) { m_reply = std::move(reply); }

    int requests() const { return m_requests; }
    // Body bytes the server's sockets wrote out (all connections together).
    qint64 bodyBytesSent() const { return m_bodyBytesSent; }
    // Connections still open.
    int openConnections() const { return m_open; }

private:
    void onConnection();
    void answer(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    Reply m_reply;
    int m_requests = 0;
    qint64 m_bodyBytesSent = 0;
    int m_open = 0;
};
