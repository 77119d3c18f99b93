#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The realtime side of FakeBackend: Phoenix vsn 1.0.0 channels over websockets handed
// over by the HTTP server (GET /realtime/v1/websocket with Upgrade).
//   backend.realtime().pushChange("plots", "INSERT", {{"id", 1}});
//   backend.realtime().dropConnections();
class FakeRealtime : public QObject
{
public:
    FakeRealtime();
    ~FakeRealtime() override;

    // Takes over a socket whose websocket handshake has not been read yet.
    void accept(QTcpSocket *socket);

    // Heartbeat replies are on by default.
    void setHeartbeatReplies(bool on) { m_heartbeatReplies = on; }
    // The server's clock (seconds since the epoch): a join whose access token is a JWT past
    // its "exp" is refused, as the realtime server refuses it.
    void setNow(std::function<qint64()> now) { m_now = std::move(now); }
    // The next join of `topic` ("realtime:<name>"; empty for any) is refused with `reason`.
    void failNextJoin(const QString &topic, const QString &reason);

    // A committed change of public.<table>: sent to every joined channel with a binding
    // for that table whose event and filter match. Returns how many channels got it.
    int pushChange(const QString &table, const QString &type, const QJsonObject &record, const QJsonObject &oldRecord = {});
    // The channel crashed (phx_error) or was stopped by the server (phx_close).
    void pushError(const QString &topic);
    void pushClose(const QString &topic);
    // Any text, to every open connection.
    void sendRaw(const QString &text);
    // One unmasked frame of any bytes (text opcode unless `binary`), written straight to
    // every open connection's stream: bytes a websocket library would never send, such
    // as a text frame that is not UTF-8.
    void sendRawFrame(const QByteArray &payload, bool binary = false);
    // Any bytes at all, straight to every open connection's stream.
    void sendRawBytes(const QByteArray &bytes);
    // Aborts every open connection.
    void dropConnections();

    QStringList joinedTopics() const;
    int openConnections() const { return int(m_connections.size()); }
    int acceptedConnections() const { return m_accepted; }
    // Every JSON frame the clients sent, and every frame the server sent, in order.
    const QList<QJsonObject> &frames() const { return m_frames; }
    const QList<QJsonObject> &sentFrames() const { return m_sent; }
    QList<QJsonObject> framesWith(const QString &event) const;
    QList<QJsonObject> sentFramesWith(const QString &event) const;
    // access_token pushes received: (topic, token).
    const QList<QPair<QString, QString>> &accessTokens() const { return m_tokens; }
    // The token each joined topic currently holds (from the join or a later push).
    QString tokenOf(const QString &topic) const;
    void clearFrames();

private:
    struct Binding {
        qint64 id;
        QString event, schema, table, filter;
    };
    struct Joined {
        QString joinRef;
        QString token;
        QList<Binding> bindings;
    };
    struct Connection {
        QWebSocket *socket;
        QPointer<QTcpSocket> stream;  // the socket the websocket was made from
        QList<QPair<QString, Joined>> channels;
        Joined *find(const QString &topic);
        void remove(const QString &topic);
    };

    void onNewConnection();
    void onText(Connection *connection, const QString &text);
    void onJoin(Connection *connection, const QJsonObject &frame);
    void send(Connection *connection, const QString &topic, const QString &event, const QJsonObject &payload,
              const QString &ref);
    void reply(Connection *connection, const QString &topic, const QString &ref, const QString &status,
               const QJsonObject &response);
    void pushControl(const QString &topic, const QString &event);
    Connection *connectionOf(QWebSocket *socket);

    std::unique_ptr<QWebSocketServer> m_server;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QList<QPointer<QTcpSocket>> m_handedOver;
    QList<QJsonObject> m_frames;
    QList<QJsonObject> m_sent;
    QList<QPair<QString, QString>> m_tokens;
    QList<QPair<QString, QString>> m_joinFailures;
    bool m_heartbeatReplies = true;
    std::function<qint64()> m_now;
    qint64 m_nextId = 31339675;
    int m_accepted = 0;
};

// True when `row` passes a realtime filter "column=op.value" (empty passes).
bool fakeRowMatchesFilter(const QJsonObject &row, const QString &filter);
// The "exp" claim of a JWT, if `token` is one and carries it.
std::optional<qint64> fakeJwtExpiry(const QByteArray &token);
