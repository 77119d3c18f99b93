#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <map>
#include <memory>

class WebSocketLink;
class SupabaseClient;
class Timer;
class RealtimeClient;

struct PostgresChangeFilter {
    QString event = QStringLiteral("*");  // *, INSERT, UPDATE, DELETE
    QString schema = QStringLiteral("public");
    QString table;
    QString filter;  // e.g. "farm_id=eq.42"; empty for none
};

struct PostgresChange {
    QString eventType;  // INSERT, UPDATE, DELETE
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject newRecord;
    QJsonObject oldRecord;
};

enum class ChannelStatus { SUBSCRIBED, CHANNEL_ERROR, TIMED_OUT, CLOSED };

// One Phoenix channel "realtime:<name>" carrying postgres_changes subscriptions.
class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    RealtimeChannel(RealtimeClient *client, QString name);

    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    RealtimeChannel &onPostgresChanges(const PostgresChangeFilter &filter);
    void subscribe();
    void unsubscribe();
    bool isJoined() const { return m_joined; }

Q_SIGNALS:
    void postgresChange(const PostgresChange &change);
    void statusChanged(ChannelStatus status, const QString &reason);

private:
    friend class RealtimeClient;
    void sendJoin();
    void handle(const QString &event, const QJsonObject &payload, const QString &ref);

    RealtimeClient *m_client;
    QString m_name;
    QList<PostgresChangeFilter> m_filters;
    QList<qint64> m_bindingIds;
    bool m_wanted = false;
    bool m_joined = false;
    QString m_joinRef;
    std::unique_ptr<Timer> m_joinTimeout;
};

// The one websocket to /realtime/v1/websocket (the network layer's websocket): heartbeats, reconnect with
// back-off and rejoin of every channel that was joined. The websocket rules hold as the
// standard gives them: a frame or message over the realtime size limit (build setting
// KAVENDU_MAX_REALTIME_FRAME_BYTES), a text message that is not UTF-8, a reserved close
// code or a frame no server may send ends the connection, and the client reconnects. An
// opening handshake that does not finish within 10 s is abandoned and retried the same way.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    explicit RealtimeClient(SupabaseClient *client);
    ~RealtimeClient() override;

    RealtimeChannel *channel(const QString &name);
    void removeChannel(RealtimeChannel *channel);
    // The token sent on joins; pushed to every joined channel when it changes.
    void setAuth(const QString &token);
    bool isConnected() const { return m_connected; }
    // A reconnect is waiting for its back-off step.
    bool isReconnectPending() const;

    // Heartbeat period (default 25 s) and reconnect back-off steps (default 1, 2, 5, 10 s).
    void setHeartbeatInterval(std::chrono::milliseconds interval) { m_heartbeatInterval = interval; }
    void setReconnectSteps(QList<std::chrono::milliseconds> steps) { m_backoff = std::move(steps); }

    void connectSocket();
    void disconnectSocket();

Q_SIGNALS:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;
    QString push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef = {});
    QString accessToken() const { return m_token; }
    void onText(const QString &text);
    void onConnected();
    void onDisconnected();
    // The socket never opened (refused, no answer, a failed or overdue handshake).
    void onOpenFailed(const QString &reason);
    void sendHeartbeat();
    void scheduleReconnect();

    SupabaseClient *m_client;
    std::unique_ptr<WebSocketLink> m_socket;
    std::unique_ptr<Timer> m_handshakeTimeout;
    std::map<QString, std::unique_ptr<RealtimeChannel>> m_channels;
    std::unique_ptr<Timer> m_heartbeat;
    std::unique_ptr<Timer> m_reconnect;
    std::chrono::milliseconds m_heartbeatInterval{25000};
    QList<std::chrono::milliseconds> m_backoff{std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5),
                                               std::chrono::seconds(10)};
    int m_attempt = 0;
    qint64 m_ref = 0;
    QString m_pendingHeartbeat;
    QString m_token;
    bool m_connected = false;
    bool m_socketFailed = false;
    bool m_wanted = false;
};
