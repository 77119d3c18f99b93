/*
 * Serves one HTTP response over POSIX sockets from a thread that start() launches once the port is
 * known. That thread takes one client, reads its request up to the blank line, then sends the
 * header, the given first bytes and zero filler. Progress and the stop request cross threads as
 * atomics; the other members serve() reads are set before the thread starts.
 */
#include "support/threaded_body_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ThreadedBodyServer::ThreadedBodyServer(QByteArray contentType, QByteArray head, qint64 bodyBytes)
    : m_contentType(std::move(contentType))
    , m_head(std::move(head))
    , m_bodyBytes(bodyBytes)
{
}

ThreadedBodyServer::~ThreadedBodyServer()
{
    // The flag goes first, since the thread's loops end on it, and the listener is closed only
    // after the join because the thread may still be polling it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ThreadedBodyServer::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    // The zeroed port lets the system pick a free one, which getsockname() then reports.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 4) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
    return true;
}

QString ThreadedBodyServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

namespace {

// Waits until `fd` is ready for `events`, a tenth of a second at a time, while not stopped.
bool ready(int fd, short events, const std::atomic<bool> &stop)
{
    while (!stop) {
        // A timeout (0) or an interrupted poll goes round again, which rereads `stop`.
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, 100);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

void ThreadedBodyServer::serve()
{
    if (!ready(m_listener, POLLIN, m_stop))
        return;
    const int client = ::accept(m_listener, nullptr, nullptr);
    if (client < 0)
        return;
    QByteArray request;
    char buffer[4096];
    while (!request.contains("\r\n\r\n") && ready(client, POLLIN, m_stop)) {
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, qsizetype(n));
    }
    // With no Content-Length, closing the connection is what marks the end of the body.
    QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType + "\r\nConnection: close\r\n\r\n" + m_head;
    const QByteArray filler(64 * 1024, '\0');
    // With 100000 body bytes and a 1000-byte head, 99000 remain: filler chunks of 65536 and 33464.
    qint64 bodyLeft = m_bodyBytes - m_head.size();
    qsizetype at = 0;
    while (!m_stop) {
        if (at == out.size()) {
            if (bodyLeft <= 0)
                break;
            out = filler.left(qsizetype(std::min<qint64>(bodyLeft, filler.size())));
            bodyLeft -= out.size();
            at = 0;
        }
        if (!ready(client, POLLOUT, m_stop))
            break;
        // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(client, out.constData() + at, size_t(out.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the client closed the connection
        at += n;
        m_sent += n;
    }
    ::close(client);
    m_done = true;
}
