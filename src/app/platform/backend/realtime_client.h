#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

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
    // Joins now, or once the session's token has been refreshed when it is due (or when
    // `refreshFirst`, after the server refused the token).
    void join(bool refreshFirst = false);
    void sendJoin();
    void handle(const QString &event, const QJsonObject &payload, const QString &ref);
    // A refused join is tried again on the client's back-off steps.
    void scheduleRejoin(bool refreshFirst);
    // The connection ended: no join of this one is pending any more.
    void resetForReconnect();

    RealtimeClient *m_client;
    QString m_name;
    QList<PostgresChangeFilter> m_filters;
    QList<qint64> m_bindingIds;
    bool m_wanted = false;
    bool m_joined = false;
    // Waiting for a token refresh before joining.
    bool m_awaitingToken = false;
    bool m_rejoinRefreshes = false;
    int m_rejoinAttempt = 0;
    QString m_joinRef;
    std::unique_ptr<Timer> m_joinTimeout;
    std::unique_ptr<Timer> m_rejoin;
};

// The one websocket to /realtime/v1/websocket (the network layer's websocket): heartbeats, reconnect with
// back-off and rejoin of every channel that was joined. The websocket rules hold as the
// standard gives them: a frame or message over the realtime size limit (build setting
// KAVENDU_MAX_REALTIME_FRAME_BYTES), a text message that is not UTF-8, a reserved close
// code or a frame no server may send (reserved bits or opcodes, a bad length, an oversized
// control frame) ends the connection, and the client reconnects. A masked frame is the one
// exception: Qt's websocket unmasks it and hands over its message without saying it was
// masked, so the client cannot tell it from a plain one. An
// opening handshake that does not finish within 10 s is abandoned and retried the same way,
// and so is a connection whose unsent bytes pass kMaxUnsentBytes (a peer that never reads).
// The back-off starts again from its first step only once a connection has stayed up for
// kStableConnection with its channels joined: a server that breaks every connection right
// after the handshake is retried as slowly as one that refuses it.
// Joins carry the session's token, refreshed first when it has expired or is about to; a
// refused or unanswered join, and a channel the server reports crashed (phx_error), are
// joined again on the same back-off steps.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxUnsentBytes = 4LL * 1024 * 1024;
    static constexpr std::chrono::seconds kStableConnection{30};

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
    std::chrono::milliseconds backoffStep(int attempt) const;
    // A channel joined: once the connection has been up this long, the back-off resets.
    void onChannelJoined();
    // Whether a join must wait for a token refresh first.
    bool tokenDue() const;
    // Refreshes the session's token (one refresh for every channel waiting) and then sends
    // the joins of the channels that wait for it.
    void refreshTokenForJoins(bool force);
    QCoro::Task<> refreshThenJoin(bool force);

    SupabaseClient *m_client;
    std::unique_ptr<WebSocketLink> m_socket;
    std::unique_ptr<Timer> m_handshakeTimeout;
    std::map<QString, std::unique_ptr<RealtimeChannel>> m_channels;
    std::unique_ptr<Timer> m_heartbeat;
    std::unique_ptr<Timer> m_reconnect;
    std::unique_ptr<Timer> m_stable;
    std::optional<QCoro::Task<>> m_tokenTask;
    bool m_tokenRefreshing = false;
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
