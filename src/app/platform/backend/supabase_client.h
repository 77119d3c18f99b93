#pragma once

#include "platform/backend/postgrest_query.h"
#include "platform/network/network_layer.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class SupabaseAuth;
class SupabaseStorage;
class SupabaseFunctions;
class RealtimeClient;
class RealtimeChannel;

// One HTTP reply as the client saw it.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    HttpHeaders headers;  // names in lower case
    QByteArray header(const QByteArray &lowerName) const;
};

// The process's client of the hosted backend: auth, tables and procedures, storage,
// functions and realtime. Made by Backend::initialize(); every call is a coroutine on
// the UI thread and throws the types of backend_errors.h.
class SupabaseClient : public QObject
{
    Q_OBJECT
public:
    SupabaseClient(QString url, QString anonKey, QObject *parent = nullptr);
    ~SupabaseClient() override;

    // The client made by Backend::initialize(), or nullptr (offline mode).
    static SupabaseClient *instance();

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    // The first label of the project host ("abcd" of abcd.supabase.co).
    QString projectRef() const;

    // Time-out of each HTTP request while no byte moves (default 20 s).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds requestTimeout() const { return m_timeout; }
    // Overall deadline of each request, however its bytes trickle (build setting
    // KAVENDU_REQUEST_DEADLINE_MS), and the largest reply body read
    // (KAVENDU_MAX_REPLY_BODY_BYTES).
    void setRequestDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    std::chrono::milliseconds requestDeadline() const { return m_deadline; }
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    SupabaseAuth &auth() { return *m_auth; }
    SupabaseStorage &storage() { return *m_storage; }
    SupabaseFunctions &functions() { return *m_functions; }
    RealtimeClient &realtime() { return *m_realtime; }

    PostgrestQuery from(const QString &table);
    // POST /rest/v1/rpc/<name>; a void procedure gives a null value.
    QCoro::Task<QJsonValue> rpc(QString name, QJsonObject params = {});
    // The same call, with the reply read by ExactJson: each number keeps the form it was
    // sent in (a whole real stays a double). A void procedure gives a variant holding nullptr.
    QCoro::Task<QVariant> rpcKeepingNumberForms(QString name, QJsonObject params = {});
    // The realtime channel "realtime:<name>" (made on first use, owned by the client).
    RealtimeChannel *channel(const QString &name);

    // The user's access token when signed in, else the anon key.
    QString bearerToken() const;

    // One HTTP exchange with the standard headers added. Transport failures, the idle
    // time-out and the overall deadline throw NetworkException; a body over the limit
    // throws ReplyTooLargeException; any HTTP status is returned. Without an Authorization
    // header of the caller's, the session's token goes as the bearer: refreshed first when
    // it has expired or is about to (a refresh that fails with the token expired throws its
    // failure), and refreshed once more, with the request sent again, when the server
    // answers 401 "JWT expired".
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body = {});

    QUrl serviceUrl(const QString &pathAndQuery) const;
    // The client's HTTP connections, for plain downloads (signed links, pictures).
    HttpClient &http();

private:
    // The request as it goes, with `authorization` as the Authorization header when given.
    QCoro::Task<HttpResponse> exchange(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body,
                                       QByteArray authorization);
    // POSTs the call; a status outside 2xx throws the backend's error.
    QCoro::Task<HttpResponse> postRpc(const QString &name, const QJsonObject &params);

    QString m_url;
    QString m_anonKey;
    std::chrono::milliseconds m_timeout{20000};
    std::chrono::milliseconds m_deadline;
    qint64 m_maxReplyBytes;
    std::unique_ptr<HttpClient> m_network;
    std::unique_ptr<SupabaseAuth> m_auth;
    std::unique_ptr<SupabaseStorage> m_storage;
    std::unique_ptr<SupabaseFunctions> m_functions;
    std::unique_ptr<RealtimeClient> m_realtime;
};

// Parses a JSON reply that may be a bare scalar ("42", "\"x\"", "null").
// Returns false for text that is not JSON.
bool parseJsonValue(const QByteArray &body, QJsonValue &out);

class PostgrestException;
// The typed failure for a PostgREST error reply (any body, any status).
PostgrestException postgrestError(const HttpResponse &reply);

inline QPair<QByteArray, QByteArray> hdr(const char *name, const QByteArray &value) { return {QByteArray(name), value}; }
