/*
 * Keeps one websocket to the Realtime service and runs the channels that share it. subscribe()
 * marks a channel as wanted and opens the socket if needed; onConnected() joins the wanted
 * channels, and onText() routes incoming frames by topic to RealtimeChannel::handle(). Lost
 * sockets and refused joins are retried on the same back-off steps, counted separately by the
 * client and by each channel. Joins wait for a token refresh when the token is due. Signals can
 * run code that deletes a channel, so state is settled before emitting and checked again after.
 */
#include "platform/backend/realtime_client.h"

#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "platform/clock.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRealtime, "kavendu.backend.realtime")

namespace {

// The opening handshake's allowance: a socket still connecting after it is abandoned.
constexpr std::chrono::seconds kRealtimeHandshakeTimeout{10};

} // namespace

// Two flags drive a channel: m_wanted is what the caller asked for, m_joined is what the server
// confirmed. The timers created here act only while the first is set and the second is not.
RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name) : m_client(client), m_name(std::move(name))
{
    m_joinTimeout = TimerFactory::current().createTimer();
    m_joinTimeout->setSingleShot(true);
    connect(m_joinTimeout.get(), &Timer::timeout, this, [this] {
        if (m_joined || !m_wanted)
            return;
        // A slot may delete the channel during the signal, so the guard is tested before any
        // member is read again.
        QPointer<RealtimeChannel> guard(this);
        Q_EMIT statusChanged(ChannelStatus::TIMED_OUT, QStringLiteral("no reply to the join"));
        // Unanswered is handled as refused: joined again on the back-off.
        if (guard && m_wanted && !m_joined)
            scheduleRejoin(false);
    });
    m_rejoin = TimerFactory::current().createTimer();
    m_rejoin->setSingleShot(true);
    connect(m_rejoin.get(), &Timer::timeout, this, [this] {
        // Without a connection nothing is lost by skipping: onConnected() joins each wanted
        // channel.
        if (m_wanted && !m_joined && m_client->isConnected())
            join(m_rejoinRefreshes);
    });
}

RealtimeChannel &RealtimeChannel::onPostgresChanges(const PostgresChangeFilter &filter)
{
    // The position in this list matters: handle() matches it with the ids in the join reply. A
    // filter added after joining reaches the server with the next join.
    m_filters.append(filter);
    return *this;
}

void RealtimeChannel::subscribe()
{
    // Set before the connection check, because onConnected() looks at this flag to decide which
    // channels to join.
    m_wanted = true;
    if (m_client->isConnected())
        join();
    else
        m_client->connectSocket();
}

void RealtimeChannel::unsubscribe()
{
    // Remembered so that a second call, or one on a channel that was never subscribed, reports no
    // CLOSED.
    const bool wasWanted = m_wanted;
    m_wanted = false;
    m_joinTimeout->stop();
    m_rejoin->stop();
    m_awaitingToken = false;
    m_rejoinAttempt = 0;
    // A join still in flight is left too, so the server does not keep it.
    if (!m_joinRef.isEmpty() && m_client->isConnected())
        m_client->push(topic(), QStringLiteral("phx_leave"), {}, m_joinRef);
    // With the reference gone, a late reply or close for the old join no longer matches in
    // handle().
    m_joinRef.clear();
    m_joined = false;
    if (!wasWanted)
        return;
    Q_EMIT statusChanged(ChannelStatus::CLOSED, QString());
}

void RealtimeChannel::join(bool refreshFirst)
{
    // The join is put off while the token is due or was refused. refreshThenJoin() sends it later
    // for channels that still carry the m_awaitingToken mark.
    if (refreshFirst || m_client->tokenDue()) {
        m_awaitingToken = true;
        m_client->refreshTokenForJoins(refreshFirst);
        return;
    }
    sendJoin();
}

void RealtimeChannel::scheduleRejoin(bool refreshFirst)
{
    // An empty list of steps turns retries off, and backoffStep() needs at least one entry.
    if (m_client->m_backoff.isEmpty())
        return;
    m_rejoinRefreshes = refreshFirst;
    // The counter rises after use, so the first retry waits for step 0. It returns to 0 on a
    // successful join or on unsubscribe().
    m_rejoin->start(m_client->backoffStep(m_rejoinAttempt++));
}

// Forgets what belonged to the lost connection but keeps m_wanted, so the channel is joined again
// once the socket is back. Its attempt counter is kept too.
void RealtimeChannel::resetForReconnect()
{
    m_joined = false;
    m_joinRef.clear();
    m_joinTimeout->stop();
    m_rejoin->stop();
    m_awaitingToken = false;
}

void RealtimeChannel::sendJoin()
{
    QJsonArray changes;
    for (const PostgresChangeFilter &f : m_filters) {
        QJsonObject o{{QStringLiteral("event"), f.event}, {QStringLiteral("schema"), f.schema}, {QStringLiteral("table"), f.table}};
        if (!f.filter.isEmpty())
            o.insert(QStringLiteral("filter"), f.filter);
        changes.append(o);
    }
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    m_joined = false;
    // push() raises m_ref before using it, so this is the reference the join frame is about to
    // get: with m_ref at 7 both are "8". The reply is recognised by it, so no other push may come
    // between.
    m_joinRef = QString::number(m_client->m_ref + 1);
    m_client->push(topic(), QStringLiteral("phx_join"),
                   {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), m_client->accessToken()}}, m_joinRef);
    // Stopped by the reply; if none comes in ten seconds, the constructor's handler reports
    // TIMED_OUT and schedules another try.
    m_joinTimeout->start(std::chrono::seconds(10));
}

void RealtimeChannel::handle(const QString &event, const QJsonObject &payload, const QString &ref)
{
    // The reference must be that of the latest join, so replies to an earlier attempt or to a
    // phx_leave are ignored.
    if (event == QLatin1String("phx_reply") && !ref.isEmpty() && ref == m_joinRef && !m_joined && m_wanted) {
        m_joinTimeout->stop();
        if (payload.value(QLatin1String("status")).toString() == QLatin1String("ok")) {
            m_joined = true;
            m_rejoinAttempt = 0;
            // The server's ids are stored in reply order, so that index i here stands for
            // m_filters[i].
            m_bindingIds.clear();
            for (const QJsonValue &b : payload.value(QLatin1String("response")).toObject().value(QLatin1String("postgres_changes")).toArray())
                m_bindingIds.append(b.toObject().value(QLatin1String("id")).toInteger());
            qCInfo(lcRealtime).noquote() << "[Realtime] joined" << topic();
            // Called before the signal, since a slot may remove this channel; no member is touched
            // after the emit.
            m_client->onChannelJoined();
            Q_EMIT statusChanged(ChannelStatus::SUBSCRIBED, QString());
        } else {
            const QString reason = payload.value(QLatin1String("response")).toObject().value(QLatin1String("reason")).toString();
            // A refusal of the token ("InvalidJWTToken: Token has expired ...") is met with a
            // fresh one; any refusal is tried again on the back-off steps.
            const bool tokenRefused = reason.contains(QLatin1String("token"), Qt::CaseInsensitive)
                || reason.contains(QLatin1String("jwt"), Qt::CaseInsensitive);
            qCInfo(lcRealtime).noquote() << "[Realtime] join of" << topic() << "refused:" << reason;
            QPointer<RealtimeChannel> guard(this);
            Q_EMIT statusChanged(ChannelStatus::CHANNEL_ERROR, reason);
            // The slot may have unsubscribed or deleted the channel, and then no retry must be
            // started.
            if (guard && m_wanted && !m_joined)
                scheduleRejoin(tokenRefused);
        }
    } else if (event == QLatin1String("postgres_changes")) {
        const QJsonObject data = payload.value(QLatin1String("data")).toObject();
        // Only changes for one of this channel's bindings, and of an event it asked for.
        const QString type = data.value(QLatin1String("type")).toString();
        bool wanted = false;
        for (const QJsonValue &id : payload.value(QLatin1String("ids")).toArray()) {
            // Translates a server id into a filter: with ids 11 and 12 stored, a change carrying
            // 12 gives index 1 and is checked against m_filters[1]. An unknown id gives -1 and is
            // skipped.
            const int index = int(m_bindingIds.indexOf(id.toInteger()));
            if (index >= 0 && index < m_filters.size()
                && (m_filters[index].event == QLatin1String("*") || m_filters[index].event == type))
                wanted = true;
        }
        if (!m_joined || !wanted)
            return;
        PostgresChange change;
        change.eventType = data.value(QLatin1String("type")).toString();
        change.schema = data.value(QLatin1String("schema")).toString();
        change.table = data.value(QLatin1String("table")).toString();
        change.commitTimestamp = data.value(QLatin1String("commit_timestamp")).toString();
        change.newRecord = data.value(QLatin1String("record")).toObject();
        change.oldRecord = data.value(QLatin1String("old_record")).toObject();
        Q_EMIT postgresChange(change);
    } else if (event == QLatin1String("phx_error")) {
        // An error for an earlier join says nothing about the current one.
        if (ref != m_joinRef)
            return;
        m_joined = false;
        QPointer<RealtimeChannel> guard(this);
        Q_EMIT statusChanged(ChannelStatus::CHANNEL_ERROR, QStringLiteral("channel error"));
        // Joined again on the back-off, so a channel that crashes on every join is not
        // joined again and again at once.
        if (guard && m_wanted && m_client->isConnected())
            scheduleRejoin(false);
    } else if (event == QLatin1String("phx_close")) {
        if (ref != m_joinRef)
            return;
        m_joined = false;
        m_joinRef.clear();
        if (!m_wanted)
            return;
        // A close by the server ends the subscription, unlike phx_error: no retry follows, and the
        // caller has to subscribe again. The flag is cleared before the signal so that a slot may
        // do so at once.
        m_wanted = false;
        Q_EMIT statusChanged(ChannelStatus::CLOSED, QString());
    } else if (event == QLatin1String("system")
               && payload.value(QLatin1String("status")).toString() == QLatin1String("error")) {
        // Only reported; the joined state stays as it is and no retry is scheduled.
        Q_EMIT statusChanged(ChannelStatus::CHANNEL_ERROR, payload.value(QLatin1String("message")).toString());
    }
}

RealtimeClient::RealtimeClient(SupabaseClient *client) : m_client(client)
{
    // Joins use the anonymous key until setAuth() supplies another token.
    m_token = client->anonKey();
    m_heartbeat = TimerFactory::current().createTimer();
    connect(m_heartbeat.get(), &Timer::timeout, this, &RealtimeClient::sendHeartbeat);
    m_reconnect = TimerFactory::current().createTimer();
    m_reconnect->setSingleShot(true);
    connect(m_reconnect.get(), &Timer::timeout, this, &RealtimeClient::connectSocket);
    m_stable = TimerFactory::current().createTimer();
    m_stable->setSingleShot(true);
    // The attempt counter falls back to 0 only after a connection has lasted for
    // kStableConnection, so a socket that opens and drops at once keeps moving to longer delays.
    connect(m_stable.get(), &Timer::timeout, this, [this] {
        if (m_connected)
            m_attempt = 0;
    });
    m_handshakeTimeout = TimerFactory::current().createTimer();
    m_handshakeTimeout->setSingleShot(true);
    connect(m_handshakeTimeout.get(), &Timer::timeout, this, [this] {
        if (!m_connected)
            onOpenFailed(QStringLiteral("the websocket handshake did not finish in time"));
    });
}

RealtimeClient::~RealtimeClient()
{
    m_wanted = false;
    // Signals are cut before the abort, because the end of the socket would otherwise reach the
    // handlers of an object that is being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Returns the existing channel when the name is known. The client owns it, and the pointer holds
// until removeChannel().
RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    auto &slot = m_channels[name];
    if (!slot)
        slot = std::make_unique<RealtimeChannel>(this, name);
    return slot.get();
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    // Compares addresses without following the pointer, so a channel that is no longer in the map
    // is simply ignored.
    auto it = std::find_if(m_channels.begin(), m_channels.end(), [channel](const auto &entry) { return entry.second.get() == channel; });
    if (it == m_channels.end())
        return;
    // Out of the map before anything is emitted: leaving reports CLOSED synchronously, and
    // a slot may remove this channel (or others) again or open a new one of the same name.
    std::unique_ptr<RealtimeChannel> owned = std::move(it->second);
    m_channels.erase(it);
    owned->unsubscribe();
    // It may be removed from inside one of its own signals.
    owned.release()->deleteLater();
}

void RealtimeClient::setAuth(const QString &token)
{
    // An unchanged token is not sent again.
    if (token == m_token)
        return;
    m_token = token;
    // Only joined channels need the push; the others send m_token with their next join.
    for (auto &[name, ch] : m_channels)
        if (ch->m_joined && m_connected)
            push(ch->topic(), QStringLiteral("access_token"), {{QStringLiteral("access_token"), token}}, ch->m_joinRef);
}

void RealtimeClient::connectSocket()
{
    m_wanted = true;
    // A socket that failed may still be winding down; it is replaced, not waited for.
    if (m_socket && !m_socketFailed && m_socket->state() != WebSocketLink::State::unconnected)
        return;
    m_socketFailed = false;
    QUrl url(m_client->url() + QStringLiteral("/realtime/v1/websocket"));
    // Any scheme other than https, such as the http of a local server, leads to ws.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QUrlQuery query;
    // Encoded beforehand, because QUrlQuery would leave a '+' as it stands.
    query.addQueryItem(QStringLiteral("apikey"), QString::fromLatin1(QUrl::toPercentEncoding(m_client->anonKey())));
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    url.setQuery(query);
    if (m_socket) {
        // Cut off first, so that the end of the old socket is not taken for a failure of the new
        // one.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    m_socket = NetworkModule::webSocket();
    m_socket->setMaxIncomingSize(qint64(BuildSettings::maxRealtimeFrameBytes()));
    m_socket->setMaxUnsentBytes(kMaxUnsentBytes);
    connect(m_socket.get(), &WebSocketLink::connected, this, &RealtimeClient::onConnected);
    connect(m_socket.get(), &WebSocketLink::textMessageReceived, this, &RealtimeClient::onText);
    // A socket that never opened reports an error and then its end; one that was open
    // reports its end.
    connect(m_socket.get(), &WebSocketLink::disconnected, this, [this] {
        if (m_connected)
            onDisconnected();
        else
            onOpenFailed(m_socket ? m_socket->errorString() : QString());
    });
    connect(m_socket.get(), &WebSocketLink::errorOccurred, this, [this] {
        if (!m_connected)
            onOpenFailed(m_socket ? m_socket->errorString() : QString());
        else if (m_socket)
            qCInfo(lcRealtime).noquote() << "[Realtime] connection failed:" << m_socket->errorString();
    });
    // Started before open(), so that a failure reported during that call finds the timer running
    // and stops it.
    m_handshakeTimeout->start(kRealtimeHandshakeTimeout);
    m_socket->open(url);
}

void RealtimeClient::onOpenFailed(const QString &reason)
{
    m_handshakeTimeout->stop();
    // One failure can be reported by an error, a disconnect and the timeout. The flag lets the
    // first through, so a single failure uses up a single back-off step.
    if (m_connected || m_socketFailed)
        return;
    m_socketFailed = true;
    qCInfo(lcRealtime).noquote() << "[Realtime] the websocket did not open:" << reason;
    // Signals of the failed socket no longer reach this client; it is replaced on retry.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_wanted)
        scheduleReconnect();
}

void RealtimeClient::disconnectSocket()
{
    // Cleared before closing, so that onDisconnected() does not schedule a new connection. The
    // channels keep their own m_wanted and are joined again if connectSocket() is called later.
    m_wanted = false;
    m_reconnect->stop();
    m_heartbeat->stop();
    m_handshakeTimeout->stop();
    m_stable->stop();
    if (m_socket)
        m_socket->close();
}

// Returns the reference that the server repeats in its reply. The number is used up even without a
// connection; the frame is then dropped, not queued.
QString RealtimeClient::push(const QString &topic, const QString &event, const QJsonObject &payload, const QString &joinRef)
{
    const QString ref = QString::number(++m_ref);
    QJsonObject frame{{QStringLiteral("topic"), topic}, {QStringLiteral("event"), event}, {QStringLiteral("payload"), payload},
                      {QStringLiteral("ref"), ref}};
    if (!joinRef.isEmpty())
        frame.insert(QStringLiteral("join_ref"), joinRef);
    if (m_socket && m_connected)
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return ref;
}

void RealtimeClient::onConnected()
{
    m_handshakeTimeout->stop();
    m_connected = true;
    // The back-off is not reset here: only a connection that stays up with its channels
    // joined resets it (onChannelJoined).
    m_pendingHeartbeat.clear();
    m_heartbeat->start(m_heartbeatInterval);
    qCInfo(lcRealtime) << "[Realtime] connected";
    bool anyWanted = false;
    for (auto &[name, ch] : m_channels) {
        if (ch->m_wanted) {
            anyWanted = true;
            ch->join();
        }
    }
    // With no channel to join, the open connection alone is enough to start the stability timer.
    if (!anyWanted)
        onChannelJoined();
    Q_EMIT connected();
}

void RealtimeClient::onDisconnected()
{
    const bool was = m_connected;
    m_connected = false;
    m_heartbeat->stop();
    m_stable->stop();
    // Done before the signal, so a slot sees the channels as not joined.
    for (auto &[name, ch] : m_channels)
        ch->resetForReconnect();
    if (was) {
        qCInfo(lcRealtime) << "[Realtime] disconnected";
        Q_EMIT disconnected();
    }
    // Read after the signal, so a slot that calls disconnectSocket() still prevents the retry.
    if (m_wanted)
        scheduleReconnect();
}

bool RealtimeClient::isReconnectPending() const { return m_reconnect->isActive(); }

// Attempts past the end of the list stay on the last step: with three steps, attempt 5 uses index
// 2.
std::chrono::milliseconds RealtimeClient::backoffStep(int attempt) const
{
    return m_backoff.at(std::min<int>(attempt, int(m_backoff.size()) - 1));
}

void RealtimeClient::scheduleReconnect()
{
    // While a retry is pending, further calls neither restart its timer nor advance the counter.
    if (m_backoff.isEmpty() || m_reconnect->isActive())
        return;
    m_reconnect->start(backoffStep(m_attempt));
    ++m_attempt;
}

void RealtimeClient::onChannelJoined()
{
    // Joins of further channels do not restart a running timer, so they cannot push the reset
    // back.
    if (m_connected && !m_stable->isActive())
        m_stable->start(kStableConnection);
}

bool RealtimeClient::tokenDue() const { return m_client->auth().tokenNeedsRefresh(); }

void RealtimeClient::refreshTokenForJoins(bool force)
{
    // One refresh serves every channel waiting for it.
    if (m_tokenRefreshing)
        return;
    m_tokenRefreshing = true;
    m_tokenTask.emplace(refreshThenJoin(force));
}

QCoro::Task<> RealtimeClient::refreshThenJoin(bool force)
{
    // The client may be destroyed while the refresh is awaited; no member is read after it until
    // the guard has been tested.
    QPointer<RealtimeClient> guard(this);
    SupabaseAuth &auth = m_client->auth();
    try {
        // A token the server refused is renewed even if it does not look due here. That takes a
        // session; without one the ordinary check runs instead.
        if (force && auth.currentSession())
            co_await auth.refreshSession();
        else
            co_await auth.ensureFreshSession();
    } catch (const std::exception &) {
        // Logged by the auth; the join goes with the token at hand, and a refusal is tried
        // again on the back-off.
    }
    if (!guard)
        co_return;
    // Cleared before the joins go out, so that a later join can start a refresh of its own.
    m_tokenRefreshing = false;
    // A new token has reached setAuth() through the auth's TOKEN_REFRESHED by now.
    for (auto &[name, ch] : m_channels) {
        // Channels that were unsubscribed or reset meanwhile have lost the mark; after a reset,
        // onConnected() joins them.
        if (!ch->m_awaitingToken)
            continue;
        ch->m_awaitingToken = false;
        // Calls sendJoin() and not join(): after a failed refresh the token would still be due,
        // and join() would start the next refresh at once.
        if (ch->m_wanted && m_connected)
            ch->sendJoin();
    }
}

// Each beat first checks the previous one, so a dead connection is noticed one interval after the
// unanswered heartbeat was sent.
void RealtimeClient::sendHeartbeat()
{
    if (!m_connected)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // The last one went unanswered: the connection is dead.
        qCWarning(lcRealtime) << "[Realtime] heartbeat unanswered; reconnecting";
        m_pendingHeartbeat.clear();
        // Ending the socket leads through its disconnected signal to onDisconnected(), which
        // schedules the reconnect.
        m_socket->abort();
        return;
    }
    m_pendingHeartbeat = push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {});
}

void RealtimeClient::onText(const QString &text)
{
    // Text that is not a JSON object gives an empty frame here, not an exception.
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString topic = frame.value(QLatin1String("topic")).toString();
    const QString event = frame.value(QLatin1String("event")).toString();
    const QString ref = frame.value(QLatin1String("ref")).toString();
    const QJsonObject payload = frame.value(QLatin1String("payload")).toObject();
    if (topic == QLatin1String("phoenix")) {
        // Only the reply to the outstanding heartbeat counts as a sign of life.
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    // Looked up first: handling may add or remove channels.
    RealtimeChannel *target = nullptr;
    for (auto &[name, ch] : m_channels)
        if (ch->topic() == topic)
            target = ch.get();
    // A frame for a channel that has been removed finds no target and is dropped.
    if (target)
        target->handle(event, payload, ref);
}
