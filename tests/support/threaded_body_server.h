#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <thread>

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) with a thread of its own: it answers one
// request with a body of `bodyBytes` and no declared length, as fast as the client's
// network stack takes it, whatever the client's event loop is doing. A client that reads
// ahead of its own code holds what it took in; bodyBytesSent() tells how much that was.
class ThreadedBodyServer
{
public:
    ThreadedBodyServer(QByteArray contentType, QByteArray head, qint64 bodyBytes);
    ~ThreadedBodyServer();

    bool start();
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString &path) const;
    qint64 bodyBytesSent() const { return m_sent.load(); }
    // The connection ended: the body went whole, or the client closed it.
    bool done() const { return m_done.load(); }

private:
    void serve();

    QByteArray m_contentType;
    QByteArray m_head;
    qint64 m_bodyBytes;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
