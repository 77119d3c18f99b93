/*
 * Sends HTTP requests to the backend and turns the outcome into a reply or a typed exception.
 * rpc() and rpcKeepingNumberForms() go through postRpc(), which calls send(); send() settles which
 * credential goes along and whether to try again, and exchange() does one request on the wire,
 * with its limits on time and size. The client owns the auth, storage, functions and realtime
 * parts, which get a pointer back to it. Auth state is shared: bearerToken() reads the current
 * session for requests, and a change of session pushes the new token to realtime.
 */
#include "platform/backend/supabase_client.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/exact_json.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_functions.h"
#include "platform/backend/supabase_storage.h"
#include "platform/build_settings.h"
#include "platform/network/http_wait.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <algorithm>

Q_LOGGING_CATEGORY(lcBackend, "kavendu.backend")

namespace Backend {
SupabaseClient *currentClient();
}

QByteArray HttpResponse::header(const QByteArray &lowerName) const
{
    // The comparison is exact, which works because exchange() stores names in lower case. The
    // first match wins, and a missing header gives an empty array.
    for (const auto &h : headers)
        if (h.first == lowerName)
            return h.second;
    return {};
}

bool parseJsonValue(const QByteArray &body, QJsonValue &out)
{
    QJsonParseError error{};
    // The brackets turn a bare scalar into a document: 42 is parsed as [42] and its one element
    // taken out. The size test then refuses an empty body, which becomes [], and a list without
    // brackets such as 1,2, which becomes two elements.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return false;
    out = doc.array().first();
    return true;
}

SupabaseClient::SupabaseClient(QString url, QString anonKey, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)),
      m_deadline(BuildSettings::requestDeadlineMs()), m_maxReplyBytes(BuildSettings::maxReplyBodyBytes())
{
    // Paths handed to serviceUrl() start with a slash, so one left here would be doubled.
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
    m_auth = std::make_unique<SupabaseAuth>(this);
    m_storage = std::make_unique<SupabaseStorage>(this);
    m_functions = std::make_unique<SupabaseFunctions>(this);
    m_realtime = std::make_unique<RealtimeClient>(this);
    connect(m_auth.get(), &SupabaseAuth::authStateChanged, this, [this](AuthChangeEvent, const AuthSession &) {
        // The token is read through bearerToken() instead of from the signal's session, so
        // realtime falls back to the anon key once the access token is empty.
        m_realtime->setAuth(bearerToken());
    });
}

SupabaseClient::~SupabaseClient()
{
    // Both go while the rest of the client, m_network included, still exists. reset() clears the
    // pointer before it deletes, so bearerToken() finds m_auth null from then on.
    m_realtime.reset();
    m_auth.reset();
}

SupabaseClient *SupabaseClient::instance() { return Backend::currentClient(); }

QString SupabaseClient::projectRef() const { return QUrl(m_url).host().section(QLatin1Char('.'), 0, 0); }

HttpClient &SupabaseClient::http()
{
    // Made with the first request, so that making the client loads no network library.
    if (!m_network)
        m_network = NetworkModule::httpClient();
    return *m_network;
}

PostgrestQuery SupabaseClient::from(const QString &table) { return PostgrestQuery(this, table); }

RealtimeChannel *SupabaseClient::channel(const QString &name) { return m_realtime->channel(name); }

QString SupabaseClient::bearerToken() const
{
    const QString token = m_auth ? m_auth->accessToken() : QString();
    return token.isEmpty() ? m_anonKey : token;
}

QUrl SupabaseClient::serviceUrl(const QString &pathAndQuery) const
{
    return QUrl(m_url + pathAndQuery, QUrl::TolerantMode);
}

namespace {

// PostgREST's answer to a token past its expiry: 401 with "PGRST303" (PGRST301 before
// version 13), "JWT expired".
bool isExpiredTokenReply(const HttpResponse &reply)
{
    if (reply.status != 401)
        return false;
    // A body that is not a JSON object gives an empty object here, so both tests below fail and
    // the 401 counts as an ordinary refusal.
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    // Only PGRST303 is enough by itself; a PGRST301 reply has to say "JWT expired" in its message
    // too.
    return o.value(QLatin1String("code")).toString() == QLatin1String("PGRST303")
        || o.value(QLatin1String("message")).toString().contains(QLatin1String("JWT expired"), Qt::CaseInsensitive);
}

} // namespace

QCoro::Task<HttpResponse> SupabaseClient::send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body)
{
    const bool hasAuthorization = std::any_of(headers.cbegin(), headers.cend(), [](const auto &h) {
        return h.first.compare("authorization", Qt::CaseInsensitive) == 0;
    });
    // A request with its own Authorization header goes out once, as it is. The refresh request
    // depends on this: sent through the path below, it would wait for the very refresh it belongs
    // to.
    if (hasAuthorization || !m_auth)
        co_return co_await exchange(method, url, headers, body, QByteArray());
    // A token that has expired, or is about to, is refreshed before it is sent (one refresh
    // for every request waiting on it), whatever the 30 s tick has managed so far.
    SupabaseAuth *auth = m_auth.get();
    co_await auth->ensureFreshSession();
    // Kept because the session can change while the request is under way;
    // refreshAfterExpiredToken() needs the token that was refused. When it is empty the anon key
    // is sent, and a 401 is not retried.
    const QString sessionToken = auth->accessToken();
    HttpResponse response = co_await exchange(method, url, headers, body, "Bearer " + bearerToken().toUtf8());
    // The server's clock may put the token past its expiry when ours does not: refreshed once,
    // sent once more.
    if (!sessionToken.isEmpty() && isExpiredTokenReply(response) && co_await auth->refreshAfterExpiredToken(sessionToken)) {
        qCInfo(lcBackend).noquote() << "[Backend]" << method << url.path() << "sent again with a refreshed token";
        response = co_await exchange(method, url, headers, body, "Bearer " + bearerToken().toUtf8());
    }
    // There is no loop: whatever the second attempt answers, another 401 included, goes back to
    // the caller.
    co_return response;
}

QCoro::Task<HttpResponse> SupabaseClient::exchange(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                                   QByteArray authorization)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = body;
    request.transferTimeout = m_timeout;
    request.redirects = HttpRequest::Redirects::manual;
    for (const auto &h : headers)
        request.headers.append(h);
    request.headers.append(hdr("apikey", m_anonKey.toUtf8()));
    if (!authorization.isEmpty())
        request.headers.append(hdr("Authorization", authorization));
    request.headers.append(hdr("X-Client-Info", "kavendu-qt/" + BuildSettings::appVersion().toUtf8()));

    std::unique_ptr<HttpReply> reply(http().send(request));
    HttpReply *raw = reply.get();
    // The transfer time-out restarts with every byte; this one does not. Like the transfer
    // time-out it runs on real time: it measures the network, not the application's clock.
    // Both ends are queued: aborting inside the reply's or the timer's own signal would
    // resume this coroutine there and free them while they still run.
    bool deadlinePassed = false;
    // Also keeps the abort from being queued twice, since more bytes may arrive before the queued
    // call runs.
    bool tooLarge = false;
    const qint64 limit = m_maxReplyBytes;
    auto deadline = std::make_unique<QTimer>();
    deadline->setSingleShot(true);
    QObject::connect(deadline.get(), &QTimer::timeout, raw, [raw, &deadlinePassed] {
        deadlinePassed = true;
        QMetaObject::invokeMethod(raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
    });
    auto checkSize = [raw, limit, &tooLarge] {
        if (tooLarge)
            return;
        // Nothing is read before the reply ends, so bytesAvailable() is the whole body so far.
        // With a limit of 1000, a declared length of 5000 is refused as soon as the headers
        // arrive, and an undeclared body once 1001 bytes are waiting.
        const std::optional<qint64> declared = raw->declaredLength();
        if ((declared && *declared > limit) || raw->bytesAvailable() > limit) {
            tooLarge = true;
            QMetaObject::invokeMethod(raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
        }
    };
    const QMetaObject::Connection onHeaders = QObject::connect(raw, &HttpReply::metaDataChanged, raw, checkSize);
    const QMetaObject::Connection onBytes = QObject::connect(raw, &HttpReply::readyRead, raw, checkSize);
    deadline->start(m_deadline);
    co_await replyFinished(raw);
    deadline->stop();
    QObject::disconnect(onHeaders);
    QObject::disconnect(onBytes);

    // Both flags are tested before the reply's error, because an abort made here would otherwise
    // pass for a time-out or a broken connection. A reply that finishes between the timer firing
    // and the queued abort still counts as late.
    if (tooLarge) {
        qCWarning(lcBackend).noquote() << "[Backend]" << method << url.path() << "reply over" << limit << "bytes refused";
        throw ReplyTooLargeException(
            QStringLiteral("The backend's reply is larger than the %1 bytes this app reads").arg(limit),
            raw->status().value_or(0));
    }
    if (deadlinePassed) {
        qCWarning(lcBackend).noquote() << "[Backend]" << method << url.path() << "did not finish within its deadline";
        throw NetworkException(QStringLiteral("The backend did not finish its reply within %1 s")
                                   .arg(QString::number(double(m_deadline.count()) / 1000.0)),
                               NetworkException::Kind::timeout);
    }

    const HttpReply::Error error = reply->error();
    const std::optional<int> status = reply->status();
    HttpResponse response;
    // An error that comes with a status is not a transport failure: a 404, for instance, passes on
    // and is returned as a response.
    if (error != HttpReply::Error::none && !status) {
        // No HTTP answer at all: a transport failure.
        NetworkException::Kind kind = NetworkException::Kind::connection;
        // Qt reports an expired transfer time-out as a cancelled operation; the aborts made above
        // have already thrown by now.
        if (error == HttpReply::Error::timeout || error == HttpReply::Error::operationCanceled)
            kind = NetworkException::Kind::timeout;
        else if (error == HttpReply::Error::remoteHostClosed)
            kind = NetworkException::Kind::dropped;
        qCWarning(lcBackend).noquote() << "[Backend]" << method << url.path() << "failed:" << reply->errorString();
        throw NetworkException(QStringLiteral("The backend could not be reached (%1)").arg(reply->errorString()), kind);
    }
    response.status = status.value_or(0);
    response.body = reply->readAll();
    // The handlers judged only what was waiting when their signals came; this measures what was
    // really read. A body of exactly the limit is accepted.
    if (response.body.size() > limit)
        throw ReplyTooLargeException(
            QStringLiteral("The backend's reply is larger than the %1 bytes this app reads").arg(limit), response.status);
    for (const auto &pair : reply->headers())
        response.headers.append({pair.first.toLower(), pair.second});
    const QByteArray lengthHeader = response.header("content-length");
    bool lengthOk = false;
    const qint64 declared = lengthHeader.toLongLong(&lengthOk);
    // The status arrived but the body did not complete. With a Content-Length of 500 and 320 bytes
    // read this throws, so half a reply never reaches a parser; an absent or unreadable length
    // leaves lengthOk false and skips that test.
    if ((error == HttpReply::Error::remoteHostClosed || error == HttpReply::Error::timeout
         || error == HttpReply::Error::operationCanceled)
        || (lengthOk && declared > response.body.size())) {
        qCWarning(lcBackend).noquote() << "[Backend]" << method << url.path() << "reply cut off";
        throw NetworkException(QStringLiteral("The connection to the backend broke off during the reply"),
                               NetworkException::Kind::dropped);
    }
    co_return response;
}

// The parameters are references and must outlive the coroutine; both callers hold them by value in
// their own frames and await at once.
QCoro::Task<HttpResponse> SupabaseClient::postRpc(const QString &name, const QJsonObject &params)
{
    // Encoding keeps the name a single path segment: a slash in it becomes %2F.
    const QUrl url = serviceUrl(QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    const HttpHeaders headers{hdr("Content-Type", "application/json")};
    const QByteArray data = QJsonDocument(params).toJson(QJsonDocument::Compact);
    HttpResponse reply = co_await send(QByteArray("POST"), url, headers, data);
    if (reply.status < 200 || reply.status >= 300)
        throw postgrestError(reply);
    co_return reply;
}

QCoro::Task<QJsonValue> SupabaseClient::rpc(QString name, QJsonObject params)
{
    const HttpResponse reply = co_await postRpc(name, params);
    // An empty body must be caught here, since parseJsonValue() refuses it. Callers cannot tell a
    // void procedure from one that returned JSON null.
    if (reply.status == 204 || reply.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    QJsonValue value;
    if (!parseJsonValue(reply.body, value))
        throw PostgrestException(QString(), QStringLiteral("The reply of %1 is not valid JSON").arg(name), QString(),
                                 QString(), reply.status);
    co_return value;
}

QCoro::Task<QVariant> SupabaseClient::rpcKeepingNumberForms(QString name, QJsonObject params)
{
    const HttpResponse reply = co_await postRpc(name, params);
    // The variant holding nullptr is a valid QVariant, unlike a default-constructed one.
    if (reply.status == 204 || reply.body.trimmed().isEmpty())
        co_return QVariant::fromValue(nullptr);
    std::optional<QVariant> value = ExactJson::read(reply.body);
    if (!value)
        throw PostgrestException(QString(), QStringLiteral("The reply of %1 is not valid JSON").arg(name), QString(),
                                 QString(), reply.status);
    co_return *value;
}
