/*
 * Plays the server end of websocket channels for tests. A socket given to accept() is upgraded by
 * the websocket server, becomes a Connection in onNewConnection(), and from then on its text
 * frames go through onText(), which answers them and changes the list of joined channels. The push
 * methods walk the same connections and channels to send changes, errors and closes to clients.
 * Parsed frames and those sent through send() are logged until clearFrames(), so a test can check
 * the exchange afterwards.
 */
#include "support/fake_backend/fake_realtime.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>

// The pointer refers to an element inside channels, so it is good only until that list changes.
// Copy what is needed from it before calling remove(). Null means the topic is not joined on this
// connection.
FakeRealtime::Joined *FakeRealtime::Connection::find(const QString &topic)
{
    for (auto &c : channels)
        if (c.first == topic)
            return &c.second;
    return nullptr;
}

void FakeRealtime::Connection::remove(const QString &topic)
{
    for (int i = 0; i < channels.size(); ++i)
        if (channels[i].first == topic) {
            // Stopping at the first match is enough: onJoin() removes a topic before appending it,
            // so a connection holds at most one entry per topic.
            channels.removeAt(i);
            return;
        }
}

FakeRealtime::FakeRealtime()
    : m_server(std::make_unique<QWebSocketServer>(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode))
{
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] { onNewConnection(); });
}

FakeRealtime::~FakeRealtime()
{
    for (auto &c : m_connections) {
        // abort() can emit disconnected, and that handler erases from m_connections. Cutting the
        // signals first keeps the vector unchanged while this loop walks it.
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
    }
}

void FakeRealtime::accept(QTcpSocket *socket)
{
    // Parentless so the websocket made from it owns it alone.
    socket->setParent(nullptr);
    // The websocket that comes out of the handshake does not expose its TCP socket, so it is
    // remembered here for onNewConnection() to pair up. The list holds QPointers because a socket
    // may be destroyed before its handshake completes.
    m_handedOver.append(socket);
    m_server->handleConnection(socket);
}

void FakeRealtime::onNewConnection()
{
    // One signal may stand for several waiting sockets, so the queue is drained until it returns
    // null.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_accepted;
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        // The pair of local and peer ports links the websocket to its TCP socket. The local port
        // alone would not do, as clients of one listening server share it.
        for (const QPointer<QTcpSocket> &tcp : std::as_const(m_handedOver))
            if (tcp && tcp->localPort() == socket->localPort() && tcp->peerPort() == socket->peerPort())
                connection->stream = tcp;
        // Forgets the paired socket. If none matched, stream is null and this clears the entries
        // whose sockets are already gone.
        m_handedOver.removeAll(connection->stream);
        m_connections.push_back(std::move(connection));
        // The handler captures the socket and looks the Connection up for each message, so a
        // message that arrives after the entry was removed finds null and is ignored.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            if (Connection *c = connectionOf(socket))
                onText(c, text);
        });
        // Erasing the entry also drops its joined channels. The socket is deleted later because it
        // is still emitting this signal.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
                if ((*it)->socket == socket) {
                    m_connections.erase(it);
                    break;
                }
            socket->deleteLater();
        });
    }
}

FakeRealtime::Connection *FakeRealtime::connectionOf(QWebSocket *socket)
{
    for (auto &c : m_connections)
        if (c->socket == socket)
            return c.get();
    return nullptr;
}

// Failures queue up, and each one refuses a single join. An entry stays until a matching join
// reaches it in onJoin().
void FakeRealtime::failNextJoin(const QString &topic, const QString &reason) { m_joinFailures.append({topic, reason}); }

// Channel frames go out through here, so they end up in m_sent. A null ref is written as JSON
// null, while an empty but non-null one would be written as "".
void FakeRealtime::send(Connection *connection, const QString &topic, const QString &event, const QJsonObject &payload,
                        const QString &ref)
{
    const QJsonObject frame{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("ref"), ref.isNull() ? QJsonValue() : QJsonValue(ref)}};
    m_sent.append(frame);
    connection->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void FakeRealtime::reply(Connection *connection, const QString &topic, const QString &ref, const QString &status,
                         const QJsonObject &response)
{
    send(connection, topic, QStringLiteral("phx_reply"),
         {{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}, ref);
}

// The order of the checks matters. Heartbeats use a topic that needs no join, and a join names a
// topic not yet in the list, so both are handled before the lookup that answers "unmatched topic".
void FakeRealtime::onText(Connection *connection, const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject frame = doc.object();
    // Logged before dispatch, so refused and unanswered frames show up in frames() too. Text that
    // is not a JSON object is neither logged nor answered.
    m_frames.append(frame);
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QString ref = frame.value(QLatin1String("ref")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        // With replies switched off the heartbeat is still logged, but the client hears nothing.
        if (m_heartbeatReplies)
            reply(connection, topic, ref, QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        onJoin(connection, frame);
        return;
    }
    Joined *joined = connection->find(topic);
    if (!joined) {
        reply(connection, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (event == QLatin1String("access_token")) {
        const QString token = payload.value(QLatin1String("access_token")).toString();
        // Each pushed token is logged, but an empty one or one starting with "sb_" leaves the
        // channel's token as it was. After a join with "a" and a push of "sb_x", accessTokens()
        // lists "sb_x" while tokenOf() still gives "a".
        m_tokens.append({topic, token});
        if (!token.isEmpty() && !token.startsWith(QLatin1String("sb_")))
            joined->token = token;
    } else if (event == QLatin1String("phx_leave")) {
        // Copied first, because remove() destroys the entry that joined points to.
        const QString joinRef = joined->joinRef;
        connection->remove(topic);
        reply(connection, topic, ref, QStringLiteral("ok"), {});
        send(connection, topic, QStringLiteral("phx_close"), {}, joinRef);
    }
}

// Checks the token's expiry, then the queued failures, and only then changes the channel list. A
// refused join therefore leaves an earlier join of the same topic in place, and an expired token
// does not use up a queued failure.
void FakeRealtime::onJoin(Connection *connection, const QJsonObject &frame)
{
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString ref = frame.value(QLatin1String("ref")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    // The realtime server refuses a token whose expiry has come ("exp" - now <= 0).
    const std::optional<qint64> expiry = fakeJwtExpiry(payload.value(QLatin1String("access_token")).toString().toUtf8());
    // Without a clock or an "exp" claim the check is skipped. With "exp" 1000, a join at 1000
    // gives 0 and is refused, while one at 999 gives 1 and goes on.
    if (expiry && m_now && *expiry - m_now() <= 0) {
        reply(connection, topic, ref, QStringLiteral("error"),
              {{QStringLiteral("reason"), QStringLiteral("InvalidJWTToken: Token expiration time is invalid")}});
        return;
    }
    for (int i = 0; i < m_joinFailures.size(); ++i) {
        if (m_joinFailures[i].first.isEmpty() || m_joinFailures[i].first == topic) {
            // takeAt() shifts the later entries, which does no harm as the loop is left right
            // away.
            const QString reason = m_joinFailures.takeAt(i).second;
            reply(connection, topic, ref, QStringLiteral("error"), {{QStringLiteral("reason"), reason}});
            return;
        }
    }
    Joined joined;
    joined.joinRef = frame.value(QLatin1String("join_ref")).toString();
    joined.token = payload.value(QLatin1String("access_token")).toString();
    QJsonArray ids;
    const QJsonArray requested =
        payload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    for (const QJsonValue &v : requested) {
        QJsonObject b = v.toObject();
        // Ids come from one counter for the whole fake, so bindings on different channels or
        // connections never share one. Each requested binding is echoed with its id, in the order
        // asked, so the client can match them up.
        const Binding binding{m_nextId++, b.value(QLatin1String("event")).toString(), b.value(QLatin1String("schema")).toString(),
                              b.value(QLatin1String("table")).toString(), b.value(QLatin1String("filter")).toString()};
        joined.bindings.append(binding);
        b.insert(QStringLiteral("id"), binding.id);
        ids.append(b);
    }
    // Joining a topic again replaces the old entry with its token and bindings, and no close is
    // sent for it.
    connection->remove(topic);
    connection->channels.append({topic, joined});
    reply(connection, topic, ref, QStringLiteral("ok"), {{QStringLiteral("postgres_changes"), ids}});
    // Sent after the ok reply, and only when changes were asked for. The channel name is what
    // follows the first colon: "realtime:plots" gives "plots", and a topic without a colon is used
    // whole, since -1 + 1 is 0.
    if (!requested.isEmpty())
        send(connection, topic, QStringLiteral("system"),
             {{QStringLiteral("extension"), QStringLiteral("postgres_changes")}, {QStringLiteral("status"), QStringLiteral("ok")},
              {QStringLiteral("message"), QStringLiteral("Subscribed to PostgreSQL")},
              {QStringLiteral("channel"), topic.mid(topic.indexOf(QLatin1Char(':')) + 1)}},
             QString());
}

// A channel gets one frame listing the ids of all its matching bindings. With an "INSERT" and a
// "*" binding on the table, an insert sends two ids in one frame and counts as 1.
int FakeRealtime::pushChange(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &oldRecord)
{
    int delivered = 0;
    for (auto &c : m_connections) {
        for (auto &[topic, joined] : c->channels) {
            QJsonArray ids;
            for (const Binding &b : joined.bindings) {
                if (b.table != table || (b.event != QLatin1String("*") && b.event != type))
                    continue;
                // A delete has no new row, so the filter is tested against the old one.
                const QJsonObject &row = type == QLatin1String("DELETE") ? oldRecord : record;
                if (fakeRowMatchesFilter(row, b.filter))
                    ids.append(b.id);
            }
            if (ids.isEmpty())
                continue;
            QJsonObject data{{QStringLiteral("schema"), QStringLiteral("public")},
                             {QStringLiteral("table"), table},
                             {QStringLiteral("commit_timestamp"), QStringLiteral("2026-01-01T12:00:00.123Z")},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("columns"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("id")},
                                                                                {QStringLiteral("type"), QStringLiteral("int8")}}}},
                             {QStringLiteral("errors"), QJsonValue()}};
            // An insert carries only record, a delete only old_record, and other types carry both.
            if (type != QLatin1String("DELETE"))
                data.insert(QStringLiteral("record"), record);
            if (type != QLatin1String("INSERT"))
                data.insert(QStringLiteral("old_record"), oldRecord);
            send(c.get(), topic, QStringLiteral("postgres_changes"), {{QStringLiteral("ids"), ids}, {QStringLiteral("data"), data}},
                 QString());
            ++delivered;
        }
    }
    return delivered;
}

// The channel is removed before the frame goes out, so the client has to join again; until then
// its frames on this topic are answered with "unmatched topic". The join's own ref is sent along
// and must be copied before the removal.
void FakeRealtime::pushControl(const QString &topic, const QString &event)
{
    for (auto &c : m_connections) {
        if (Joined *joined = c->find(topic)) {
            const QString joinRef = joined->joinRef;
            c->remove(topic);
            send(c.get(), topic, event, {}, joinRef);
        }
    }
}

void FakeRealtime::pushError(const QString &topic) { pushControl(topic, QStringLiteral("phx_error")); }
void FakeRealtime::pushClose(const QString &topic) { pushControl(topic, QStringLiteral("phx_close")); }

// Bypasses send(), so this text does not appear in sentFrames().
void FakeRealtime::sendRaw(const QString &text)
{
    for (auto &c : m_connections)
        c->socket->sendTextMessage(text);
}

void FakeRealtime::sendRawFrame(const QByteArray &payload, bool binary)
{
    QByteArray frame;
    // The high bit marks the frame as final, and the low bits are the opcode: 1 for text, 2 for
    // binary.
    frame.append(char(binary ? 0x82 : 0x81));
    const qsizetype n = payload.size();
    // Lengths up to 125 fit in the second byte, whose high bit stays clear because the frame is
    // unmasked.
    if (n < 126) {
        frame.append(char(n));
    } else if (n <= 0xFFFF) {
        // 126 announces a 16-bit length, high byte first: 300 is written as 0x01 0x2C.
        frame.append(char(126));
        frame.append(char((n >> 8) & 0xFF));
        frame.append(char(n & 0xFF));
    } else {
        // 127 announces a 64-bit length, written as eight bytes from the highest down.
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(n) >> shift) & 0xFF));
    }
    frame.append(payload);
    sendRawBytes(frame);
}

void FakeRealtime::sendRawBytes(const QByteArray &bytes)
{
    // A connection is skipped if no TCP socket was paired with it or that socket has been
    // destroyed.
    for (auto &c : m_connections)
        if (c->stream)
            c->stream->write(bytes);
}

void FakeRealtime::dropConnections()
{
    // The list is moved out first, so openConnections() is already 0 while the sockets are being
    // aborted.
    const auto connections = std::move(m_connections);
    m_connections.clear();
    for (const auto &c : connections) {
        // This also silences the disconnected handler, which would otherwise schedule the
        // deletion, so deleteLater() is called here.
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

// A topic joined on two connections is listed twice.
QStringList FakeRealtime::joinedTopics() const
{
    QStringList out;
    for (const auto &c : m_connections)
        for (const auto &ch : c->channels)
            out << ch.first;
    return out;
}

// The first connection that has joined the topic decides; the result is a null string if none has.
QString FakeRealtime::tokenOf(const QString &topic) const
{
    for (const auto &c : m_connections)
        for (const auto &ch : c->channels)
            if (ch.first == topic)
                return ch.second.token;
    return {};
}

QList<QJsonObject> FakeRealtime::framesWith(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &f : m_frames)
        if (f.value(QLatin1String("event")).toString() == event)
            out << f;
    return out;
}

QList<QJsonObject> FakeRealtime::sentFramesWith(const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &f : m_sent)
        if (f.value(QLatin1String("event")).toString() == event)
            out << f;
    return out;
}

// Clears the logs only. Joined channels, queued failures, the id counter and the accepted count
// carry on.
void FakeRealtime::clearFrames()
{
    m_frames.clear();
    m_sent.clear();
    m_tokens.clear();
}
