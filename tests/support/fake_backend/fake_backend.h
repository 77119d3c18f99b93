#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class FakeRealtime;
class Timer;

// A Supabase-shaped HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests:
//   FakeBackend backend; backend.start();
//   backend.table("plots").insert({{"id", 1}, {"name", "A"}});
//   backend.onRpc("f", [](const QJsonObject &p) { return FakeReply::json(200, p); });
//   Backend::initialize(backend.url(), backend.anonKey());
//   ... backend.requests() ...  backend.failNext({500, "<html>..."});
struct FakeRequest {
    QByteArray method;
    QString path;      // decoded path
    QByteArray rawPath; // the path as sent
    QByteArray query;  // raw query string as sent
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;
    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QJsonObject json() const;
    // Query parameters decoded the way PostgREST decodes them ('+' is a space).
    QList<QPair<QString, QString>> params() const;
};

struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    enum class Fault { none, drop, truncate } fault = Fault::none;
    int delayMs = 0;
    // The reply goes out once the test clock has moved on this far (a timer of
    // TimerFactory::current()), however long that takes in real time.
    int clockDelayMs = 0;
    // The body goes out one byte every `trickleMs` (real time) after the headers.
    int trickleMs = 0;
    // No Content-Length: the body ends when the server closes the connection.
    bool undeclaredLength = false;

    static FakeReply json(int status, const QJsonValue &value);
    static FakeReply text(int status, QByteArray body, QByteArray contentType = "text/plain");
    static FakeReply empty(int status = 204);
    static FakeReply dropped();
    static FakeReply truncated(QByteArray body);
};

// One in-memory table; rows are JSON objects.
class FakeTable
{
public:
    void insert(const QJsonObject &row) { m_rows.append(row); }
    QList<QJsonObject> &rows() { return m_rows; }
    void clear() { m_rows.clear(); }
    // Columns forming the unique key for upserts (default "id").
    void setKey(QStringList columns) { m_key = std::move(columns); }
    const QStringList &key() const { return m_key; }

private:
    QList<QJsonObject> m_rows;
    QStringList m_key{QStringLiteral("id")};
};

class FakeBackend : public QObject
{

public:
    FakeBackend();
    ~FakeBackend() override;

    bool start();
    QString url() const;
    quint16 port() const;
    QString anonKey() const { return m_anonKey; }

    FakeTable &table(const QString &name) { return m_tables[name]; }

    // A many-to-one embed: selecting "<embedded>(cols)" from `parentTable` gives each row
    // an object (not a list), the row of `embeddedTable` whose first key column (see
    // FakeTable::setKey) equals the parent row's `foreignKeyColumn`, with only the listed
    // columns ("*": all). No such row gives null, and "<embedded>!inner(cols)" drops the
    // parent row instead. Filters on embedded columns ("agrovets.name=eq.X") apply to the
    // embedded row: one that fails them counts as missing.
    void relateManyToOne(const QString &parentTable, const QString &embeddedTable, const QString &foreignKeyColumn)
    {
        m_manyToOne[parentTable + QLatin1Char('|') + embeddedTable] = foreignKeyColumn;
    }

    using Handler = std::function<FakeReply(const QJsonObject &params)>;
    void onRpc(const QString &name, Handler handler) { m_rpc[name] = std::move(handler); }
    void onFunction(const QString &name, std::function<FakeReply(const FakeRequest &)> handler) { m_functions[name] = std::move(handler); }

    // Storage objects by "<bucket>/<path>".
    QMap<QString, QByteArray> &objects() { return m_objects; }
    // Signed links are signed as the storage server signs them: over the path of the sign
    // request after decodeURI() (so "%2B" stays "%2B" in what is signed), and checked against
    // the path of the link as the router decodes it (400 "InvalidSignature" when the two
    // differ). The claims ({"url", "iat", "exp"}) of a signed link's token, empty when the
    // link carries none.
    static QJsonObject signedLinkClaims(const QString &link);

    // Auth: the one code that verifies; token lifetime in seconds.
    void setOtpCode(const QString &code) { m_otpCode = code; }
    QString otpCode() const { return m_otpCode; }
    void setTokenLifetime(int seconds) { m_tokenLifetime = seconds; }
    // The current clock of the server (seconds since the epoch); tests pass the fake clock's.
    // Like the real servers, it refuses an access token past its "exp": REST with 401
    // "PGRST303" "JWT expired", storage with AccessDenied "jwt expired", functions with 401
    // "Invalid JWT", /auth/v1/user with 403 "bad_jwt", and realtime joins with
    // "InvalidJWTToken: Token expiration time is invalid". Signed storage links expire by it.
    void setNow(std::function<qint64()> now);
    qint64 now() const { return m_now(); }
    QString currentRefreshToken() const { return m_refreshToken; }
    QString currentAccessToken() const { return m_accessToken; }
    void revokeSession() { m_refreshToken.clear(); m_accessToken.clear(); }

    // The next `count` requests matching `pathPrefix` (any when empty) get `reply`.
    void failNext(FakeReply reply, const QString &pathPrefix = {}, int count = 1);

    // The next `count` requests matching `pathPrefix` are handled as usual (what they write
    // stays written) and then their connection is dropped instead of answered: a reply lost
    // on the way back, after which the client cannot tell whether the write happened.
    void loseNextReply(const QString &pathPrefix = {}, int count = 1) { m_lostReplies.append({pathPrefix, count}); }
    void clearLostReplies() { m_lostReplies.clear(); }
    // Called with each HTTP request as it arrives, before its faults are looked up, so a
    // test can arm a fault for exactly the request it waits for (empty: none).
    void setRequestObserver(std::function<void(const FakeRequest &)> observer) { m_requestObserver = std::move(observer); }

    const QList<FakeRequest> &requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QString &pathPrefix) const;
    void clearRequests() { m_requests.clear(); }
    // Drops injected faults that no request has used up yet.
    void clearFaults() { m_faults.clear(); }

    // The websocket endpoint /realtime/v1/websocket (apikey and vsn=1.0.0 checked).
    FakeRealtime &realtime() { return *m_realtime; }

    // Map tiles: GET /tiles/<layer>/<z>/<x>/<y>.png answers <folder>/<layer>.png for every
    // tile (cacheable for a day), 404 for an unknown layer. No API key is asked for.
    void serveTiles(const QString &folder) { m_tileFolder = folder; }
    QString tilesUrl(const QString &layer) const { return url() + QStringLiteral("/tiles/") + layer + QStringLiteral("/{z}/{x}/{y}.png"); }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool takeUpgrade(QTcpSocket *socket);
    FakeReply route(const FakeRequest &request);
    FakeReply handleRest(const FakeRequest &request, const QString &table);
    FakeReply handleAuth(const FakeRequest &request, const QString &route);
    FakeReply handleStorage(const FakeRequest &request, const QString &rest);
    QJsonObject issueSession(const QString &phone);
    void write(QTcpSocket *socket, const FakeReply &reply);

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<FakeRealtime> m_realtime;
    QString m_tileFolder;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::map<QString, FakeTable> m_tables;
    QHash<QString, QString> m_manyToOne; // "parent|embedded" -> the parent's key column
    QHash<QString, Handler> m_rpc;
    QHash<QString, std::function<FakeReply(const FakeRequest &)>> m_functions;
    QMap<QString, QByteArray> m_objects;
    QList<FakeRequest> m_requests;
    struct Fault {
        FakeReply reply;
        QString prefix;
        int count;
    };
    QList<Fault> m_faults;
    QList<QPair<QString, int>> m_lostReplies;
    std::function<void(const FakeRequest &)> m_requestObserver;
    // The timers of replies held on the test clock.
    std::vector<std::unique_ptr<Timer>> m_clockHeldReplies;
    QString m_anonKey = QStringLiteral("anon-test-key-0123456789");
    QString m_otpCode = QStringLiteral("123456");
    int m_tokenLifetime = 3600;
    std::function<qint64()> m_now;
    QString m_refreshToken;
    QString m_accessToken;
    QString m_phone;
    int m_serial = 0;
};
