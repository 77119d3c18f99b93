/*
 * Plays a small in-memory Supabase over loopback HTTP, so client code can be driven through real
 * sockets. Bytes collect per socket in m_buffers until a whole request is there; the request is
 * recorded, route() picks the answer and write() sends it, at once or after a delay. route() tries
 * queued faults first, then addresses that need no key, then the key and token expiry checks, and
 * last the service handlers. The handlers share one set of tables, objects and session tokens, and
 * take the time from m_now, so expiry follows the clock a test sets. A websocket upgrade leaves
 * this path and goes with its socket to the realtime server.
 */
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_realtime.h"

#include "platform/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <memory>

namespace {

QString decodeComponent(QByteArray raw)
{
    // The plus signs must go before the percent decoding, or an escaped plus would turn into a
    // space too: "a+b%2Bc" becomes "a b+c".
    raw.replace('+', ' ');
    return QUrl::fromPercentEncoding(raw);
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    default: return status >= 500 ? "Server Error" : "Status";
    }
}

QByteArray base64Url(const QByteArray &data)
{
    // The URL-safe alphabet without padding is the form JWT parts take, and it lets a token stand
    // in a query string without further escaping.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The key the fake storage signs links with.
const QByteArray kLinkSigningKey = QByteArrayLiteral("fake-storage-link-key");

// JavaScript's decodeURI(): every escape is decoded except those of the characters a URI
// reserves (; / ? : @ & = + $ , #), which stay as they were written.
QString decodeUri(const QByteArray &raw)
{
    static const QByteArray reserved = QByteArrayLiteral(";/?:@&=+$,#");
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // An escape needs two more characters after the percent sign; a cut-off or non-hex one is
        // copied as it stands. "a%2Bb%20c" gives "a%2Bb c": the plus is reserved and keeps its
        // escape, the space is decoded.
        if (raw[i] == '%' && i + 2 < raw.size()) {
            bool ok = false;
            const char c = char(raw.mid(i + 1, 2).toInt(&ok, 16));
            if (ok) {
                if (uchar(c) < 0x80 && reserved.contains(c))
                    out += raw.mid(i, 3);
                else
                    out += c;
                i += 2;
                continue;
            }
        }
        out += raw[i];
    }
    // Bytes of a multi-byte character are gathered one escape at a time and only become text here,
    // once the whole sequence is together.
    return QString::fromUtf8(out);
}

QByteArray signLink(const QJsonObject &claims)
{
    // The signature covers the encoded header and claims joined by a dot, so verifiedLinkClaims()
    // can check it over the received text without encoding the JSON again.
    const QByteArray head = base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.'
        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return head + '.' + base64Url(QMessageAuthenticationCode::hash(head, kLinkSigningKey, QCryptographicHash::Sha256));
}

// The claims of a link token whose signature holds.
std::optional<QJsonObject> verifiedLinkClaims(const QByteArray &token)
{
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray head = parts[0] + '.' + parts[1];
    // The signature is computed anew over the first two parts exactly as they arrived, so a change
    // to either part fails here. The expiry is not looked at; handleStorage() compares it with its
    // own clock.
    if (base64Url(QMessageAuthenticationCode::hash(head, kLinkSigningKey, QCryptographicHash::Sha256)) != parts[2])
        return std::nullopt;
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

QByteArray bearerOf(const FakeRequest &request)
{
    const QByteArray authorization = request.header("authorization");
    // A missing header or another scheme gives an empty token, which fakeJwtExpiry() reports as
    // having no expiry, so route() lets the request through as one without a bearer.
    return authorization.startsWith("Bearer ") ? authorization.mid(7) : QByteArray();
}

FakeReply pgError(int status, const QString &code, const QString &message, const QString &details = {})
{
    // Empty details are sent as JSON null rather than as an empty string.
    return FakeReply::json(status, QJsonObject{{"code", code}, {"message", message},
                                               {"details", details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                                               {"hint", QJsonValue()}});
}

// Splits a PostgREST list "a,\"b,c\",d" into values, honouring quotes and escapes.
QStringList splitList(const QString &text)
{
    QStringList out;
    QString cur;
    bool quoted = false, wasQuoted = false;
    int depth = 0;
    // Commas split only outside quotes and parentheses, so "a.in.(1,2),b.eq.3" gives two values,
    // "a.in.(1,2)" and "b.eq.3". Quotes are dropped at the top level but kept inside parentheses,
    // where evalCondition() or evalLogic() splits the inner list again and still needs them.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside parentheses the quoting belongs to the inner list: kept for its split.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                if (depth > 0)
                    cur += c;
                cur += text[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
                if (depth > 0)
                    cur += c;
            } else {
                cur += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = wasQuoted = true;
            if (depth > 0)
                cur += c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            cur += c;
        } else if (c == QLatin1Char(')')) {
            --depth;
            cur += c;
        } else if (c == QLatin1Char(',') && depth == 0) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last value has no comma after it and is added here. An empty text gives no values, while
    // "a," gives "a" and an empty one, and a quoted empty string still counts as a value.
    if (!cur.isEmpty() || wasQuoted || !out.isEmpty())
        out << cur;
    return out;
}

QString cellText(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads "0.3", and a whole
    // number such as 7 reads "7", the way a filter writes it. Null, arrays and objects end up as
    // an empty text below.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

int compareCell(const QJsonValue &cell, const QString &value)
{
    // A numeric cell is compared as a number when the filter value parses as one, so 9 sorts
    // before 10; as text it would come after. Other cells go by their text, which puts ISO
    // timestamps of one format in time order.
    if (cell.isDouble()) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (ok)
            return cell.toDouble() < d ? -1 : (cell.toDouble() > d ? 1 : 0);
    }
    return QString::compare(cellText(cell), value);
}

bool likeMatch(const QString &text, const QString &pattern, bool caseless)
{
    QString rx = QRegularExpression::escape(pattern);
    rx.replace(QStringLiteral("\\*"), QStringLiteral(".*")).replace(QStringLiteral("%"), QStringLiteral(".*"));
    // The anchors make the pattern cover the whole text: "ab*" becomes "^ab.*$", which matches
    // "abc" but not "cab".
    QRegularExpression re(QStringLiteral("^") + rx + QStringLiteral("$"),
                          caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    return re.match(text).hasMatch();
}

// Declared ahead of its definition because evalLogic() calls it.
bool evalCondition(const QJsonObject &row, const QString &column, QString expr);

// "a.eq.1,b.eq.2" items of or=(...)
bool evalLogic(const QJsonObject &row, const QString &list, bool isOr)
{
    // Evaluation stops at the first item that settles the result. An empty list is true for "and"
    // and false for "or", which is what the final return yields.
    for (const QString &item : splitList(list)) {
        bool r;
        if (item.startsWith(QLatin1String("and(")) || item.startsWith(QLatin1String("or("))) {
            const bool innerOr = item.startsWith(QLatin1String("or("));
            const int open = item.indexOf(QLatin1Char('('));
            // splitList() leaves a nested group whole, so the recursion only needs the text
            // between its parentheses: "and(a.eq.1,b.gt.2)" goes down as "a.eq.1,b.gt.2" with isOr
            // false.
            r = evalLogic(row, item.mid(open + 1, item.size() - open - 2), innerOr);
        } else {
            const int dot = item.indexOf(QLatin1Char('.'));
            r = evalCondition(row, item.left(dot), item.mid(dot + 1));
        }
        if (isOr && r)
            return true;
        if (!isOr && !r)
            return false;
    }
    return !isOr;
}

bool evalCondition(const QJsonObject &row, const QString &column, QString expr)
{
    bool negate = false;
    if (expr.startsWith(QLatin1String("not."))) {
        negate = true;
        expr = expr.mid(4);
    }
    // Only the first dot separates operator and value, so "eq.1.5" keeps "1.5" whole. With a
    // leading "not." taken off first, "not.eq.5" runs as "eq" and the result is turned round at
    // the end. An operator not listed here leaves r false.
    const int dot = expr.indexOf(QLatin1Char('.'));
    const QString op = expr.left(dot);
    const QString value = expr.mid(dot + 1);
    const QJsonValue cell = row.value(column);
    bool r = false;
    // A null or missing cell satisfies neither "eq" nor "neq", as in SQL, where a comparison with
    // NULL is not true.
    if (op == QLatin1String("eq")) r = !cell.isNull() && !cell.isUndefined() && compareCell(cell, value) == 0;
    else if (op == QLatin1String("neq")) r = !cell.isNull() && !cell.isUndefined() && compareCell(cell, value) != 0;
    else if (op == QLatin1String("gt")) r = !cell.isNull() && compareCell(cell, value) > 0;
    else if (op == QLatin1String("gte")) r = !cell.isNull() && compareCell(cell, value) >= 0;
    else if (op == QLatin1String("lt")) r = !cell.isNull() && compareCell(cell, value) < 0;
    else if (op == QLatin1String("lte")) r = !cell.isNull() && compareCell(cell, value) <= 0;
    else if (op == QLatin1String("like")) r = likeMatch(cellText(cell), value, false);
    else if (op == QLatin1String("ilike")) r = likeMatch(cellText(cell), value, true);
    else if (op == QLatin1String("is")) {
        if (value == QLatin1String("null")) r = cell.isNull() || cell.isUndefined();
        else r = cell.isBool() && cell.toBool() == (value == QLatin1String("true"));
    } else if (op == QLatin1String("in")) {
        // The value arrives as "(1,2,3)"; the parentheses are cut off before the split. Each entry
        // goes through compareCell(), so the entry "2" matches a numeric cell holding 2.
        for (const QString &v : splitList(value.mid(1, value.size() - 2)))
            if (!cell.isNull() && compareCell(cell, v) == 0)
                r = true;
    }
    return negate ? !r : r;
}

} // namespace

std::optional<qint64> fakeJwtExpiry(const QByteArray &token)
{
    const QList<QByteArray> parts = token.split('.');
    // The claims are read without checking the signature, since issueSession() puts random bytes
    // there. A token without three parts or without a numeric "exp" has no expiry, and route()
    // then does not treat it as expired.
    if (parts.size() != 3)
        return std::nullopt;
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    if (!claims.value(QLatin1String("exp")).isDouble())
        return std::nullopt;
    return claims.value(QLatin1String("exp")).toInteger();
}

QJsonObject FakeBackend::signedLinkClaims(const QString &link)
{
    const QString token = QUrlQuery(QUrl(link)).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    // A link whose signature does not hold gives an empty object. An expired link still gives its
    // claims, so a test can read the lifetime that was signed.
    return verifiedLinkClaims(token.toUtf8()).value_or(QJsonObject());
}

bool fakeRowMatchesFilter(const QJsonObject &row, const QString &filter)
{
    if (filter.isEmpty())
        return true;
    // The filter has the query form "column=operator.value", such as "status=eq.open". An empty
    // filter matches every row; one without an equals sign, or with nothing before it, matches
    // none.
    const int eq = filter.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    return evalCondition(row, filter.left(eq), filter.mid(eq + 1));
}

QJsonObject FakeRequest::json() const { return QJsonDocument::fromJson(body).object(); }

QList<QPair<QString, QString>> FakeRequest::params() const
{
    QList<QPair<QString, QString>> out;
    // Pairs keep their order and repeated names, because a range is sent as two filters on one
    // column: "day=gte.1&day=lt.5" must yield both, where a map would lose one.
    for (const QByteArray &part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        out.append({decodeComponent(part.left(eq)), eq < 0 ? QString() : decodeComponent(part.mid(eq + 1))});
    }
    return out;
}

FakeBackend::FakeBackend() : m_server(std::make_unique<QTcpServer>()), m_realtime(std::make_unique<FakeRealtime>())
{
    // setNow() also passes the clock to m_realtime, so it can run only once that object exists;
    // the initialiser list has built it by now.
    setNow([] { return QDateTime::currentSecsSinceEpoch(); });
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] { onNewConnection(); });
}

FakeBackend::~FakeBackend()
{
    // The connections to this object are cut before the sockets are released, so a late
    // "disconnected" cannot reach m_buffers while it is being destroyed. The loop walks a copy of
    // the keys. Sockets handed to the realtime server are no longer in the map and are not touched
    // here.
    for (QTcpSocket *s : m_buffers.keys()) {
        s->disconnect(this);
        s->deleteLater();
    }
}

void FakeBackend::setNow(std::function<qint64()> now)
{
    // The function is copied before it is moved on, so HTTP expiry checks and the realtime server
    // read the same clock.
    m_now = now;
    m_realtime->setNow(std::move(now));
}

bool FakeBackend::start() { return m_server->listen(QHostAddress::LocalHost, 0); }
quint16 FakeBackend::port() const { return m_server->serverPort(); }
QString FakeBackend::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void FakeBackend::failNext(FakeReply reply, const QString &pathPrefix, int count)
{
    // Faults are kept in the order they were queued, and route() takes the first whose prefix
    // fits. An empty prefix fits every path.
    m_faults.append({std::move(reply), pathPrefix, count});
}

QList<FakeRequest> FakeBackend::requestsTo(const QString &pathPrefix) const
{
    QList<FakeRequest> out;
    for (const FakeRequest &r : m_requests)
        if (r.path.startsWith(pathPrefix))
            out << r;
    return out;
}

void FakeBackend::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time. The
    // map entry made here is the sign that a socket is still served: it goes when the socket
    // disconnects or is handed over.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeBackend::onReadyRead(QTcpSocket *socket)
{
    if (m_buffers.value(socket).isEmpty()) {
        // A websocket upgrade is left unread and handed over whole.
        const QByteArray head = socket->peek(socket->bytesAvailable());
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0 && head.size() < 65536)
            return;
        if (end >= 0 && head.left(end).toLower().contains("\nupgrade: websocket") && takeUpgrade(socket))
            return;
    }
    // Bytes are appended in place, so a large upload arriving in many reads costs its size
    // once, not its size per read. A request handler may run the event loop, and a disconnect
    // meanwhile removes the socket's entry: the entry is looked up again after each handler.
    const auto pending = m_buffers.find(socket);
    if (pending == m_buffers.end())
        return;
    pending->append(socket->readAll());
    for (;;) {
        // Writing a reply may close the connection (a dropped reply aborts it), which removes
        // its entry: then there is nothing more to read.
        const auto entry = m_buffers.find(socket);
        if (entry == m_buffers.end())
            return;
        QByteArray &buffer = *entry;
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the newline leaves a carriage return on each line, which trimmed() removes
        // below. Header names are stored in lower case, so lookups have to use lower case as well.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        FakeRequest request;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2)
            return;
        request.method = first[0];
        const QByteArray target = first[1];
        const int q = target.indexOf('?');
        request.rawPath = q < 0 ? target : target.left(q);
        request.path = QUrl::fromPercentEncoding(request.rawPath);
        request.query = q < 0 ? QByteArray() : target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing Content-Length reads as 0, a request without a body. With the blank line at
        // 200 and a length of 50, the request is complete at 254 bytes; until then the buffer is
        // kept and the header is parsed again on the next read.
        const int length = request.header("content-length").toInt();
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        // Only this request's bytes are removed. What follows belongs to the next request on the
        // same connection, which the loop takes up at once.
        buffer.remove(0, end + 4 + length);
        // The request is recorded and shown to the observer before it is handled, so a request
        // that ends in a fault or a lost reply is counted too.
        m_requests.append(request);
        if (m_requestObserver)
            m_requestObserver(request);
        QPointer<QTcpSocket> guard(socket);
        FakeReply reply = route(request);
        // A lost reply differs from a fault: route() has already run, so inserts and updates have
        // taken effect and only the answer is replaced by a dropped connection. The client sees a
        // failure although the server did the work.
        for (int i = 0; i < m_lostReplies.size(); ++i) {
            if (!request.path.startsWith(m_lostReplies[i].first))
                continue;
            if (--m_lostReplies[i].second <= 0)
                m_lostReplies.removeAt(i);
            reply = FakeReply::dropped();
            break;
        }
        // The connection may have gone while the handler ran: then nothing is answered
        // and no entry comes back for it.
        if (!guard || !m_buffers.contains(socket))
            return;
        if (reply.clockDelayMs > 0) {
            // This delay runs on the timer the current TimerFactory supplies, while delayMs below
            // uses a QTimer and real time. The timer is owned by a local pointer, so it must be
            // moved into m_clockHeldReplies, or it would be destroyed at the end of the block and
            // the reply never sent.
            std::unique_ptr<Timer> timer = TimerFactory::current().createTimer();
            timer->setSingleShot(true);
            connect(timer.get(), &Timer::timeout, this, [this, guard, reply] {
                if (guard)
                    write(guard, reply);
            });
            timer->start(std::chrono::milliseconds(reply.clockDelayMs));
            m_clockHeldReplies.push_back(std::move(timer));
        } else if (reply.delayMs > 0) {
            // The guard turns null if the socket is deleted while the reply waits, so a client
            // that gave up is not written to.
            QTimer::singleShot(reply.delayMs, this, [this, guard, reply] {
                if (guard)
                    write(guard, reply);
            });
        } else {
            write(socket, reply);
        }
    }
}

bool FakeBackend::takeUpgrade(QTcpSocket *socket)
{
    // The request is parsed from a peek, so an accepted socket reaches the realtime server with
    // its upgrade request unread. True means the socket has been dealt with, by refusal or
    // handover, and onReadyRead() must leave it alone; false, for a malformed request line, lets
    // ordinary reading go on.
    const QByteArray head = socket->peek(socket->bytesAvailable());
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() < 2)
        return false;
    FakeRequest request;
    request.method = first[0];
    const int q = first[1].indexOf('?');
    request.rawPath = q < 0 ? first[1] : first[1].left(q);
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    request.query = q < 0 ? QByteArray() : first[1].mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    m_requests.append(request);
    QString apikey = QString::fromUtf8(request.header("x-api-key"));
    QString vsn;
    for (const auto &p : request.params()) {
        if (p.first == QLatin1String("apikey"))
            apikey = p.second;
        else if (p.first == QLatin1String("vsn"))
            vsn = p.second;
    }
    // The reply starts out with status 200, which stands for "no refusal" in the test below. The
    // checks go from path to key to protocol version, and the first one that fails decides the
    // answer.
    FakeReply refusal;
    if (request.path != QLatin1String("/realtime/v1/websocket"))
        refusal = FakeReply::json(404, QJsonObject{{"error", "Not found"}});
    else if (apikey.isEmpty())
        refusal = FakeReply::json(401, QJsonObject{{"error", "API key is missing"}});
    else if (apikey != m_anonKey)
        refusal = FakeReply::json(401, QJsonObject{{"error", "The token provided is not a valid JWT"}});
    else if (vsn != QLatin1String("1.0.0"))
        refusal = FakeReply::json(400, QJsonObject{{"error", "Unsupported protocol version"}});
    if (refusal.status != 200) {
        socket->readAll();
        write(socket, refusal);
        socket->disconnectFromHost();
        return true;
    }
    // From here the socket belongs to the realtime server. This object's handlers are cut first,
    // or onReadyRead() would go on taking the websocket frames, and the map entry goes so that the
    // destructor does not release the socket.
    socket->disconnect(this);
    m_buffers.remove(socket);
    m_realtime->accept(socket);
    return true;
}

void FakeBackend::write(QTcpSocket *socket, const FakeReply &reply)
{
    if (reply.fault == FakeReply::Fault::drop) {
        // Aborting closes the connection without a single byte of answer. It also runs the
        // "disconnected" handler, which removes the buffer entry; onReadyRead() looks the entry up
        // anew for that reason.
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    // A truncated reply promises more than it sends: a body of 45 bytes is declared as 100, and an
    // empty one as 10. The close further down then comes before the promised length, which a
    // client must notice as an incomplete body.
    const qsizetype declared = reply.fault == FakeReply::Fault::truncate ? reply.body.size() * 2 + 10 : reply.body.size();
    if (reply.undeclaredLength)
        out += "Connection: close\r\n\r\n";
    else
        out += "Content-Length: " + QByteArray::number(declared) + "\r\n\r\n";
    if (reply.trickleMs > 0) {
        socket->write(out);
        // The body goes out one byte per tick, the first after one interval, so 20 bytes at 50 ms
        // take a second. The timer is a child of the socket and dies with it; the shared counter
        // keeps the position between ticks.
        auto *timer = new QTimer(socket);
        QPointer<QTcpSocket> guard(socket);
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = reply.body;
        connect(timer, &QTimer::timeout, socket, [guard, timer, sent, body] {
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
                timer->stop();
                return;
            }
            guard->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.trickleMs);
        return;
    }
    socket->write(out + reply.body);
    // Without a Content-Length only the end of the connection tells the client where the body
    // stops, so the socket has to be closed after the write.
    if (reply.undeclaredLength) {
        socket->flush();
        socket->disconnectFromHost();
    }
    if (reply.fault == FakeReply::Fault::truncate) {
        socket->flush();
        socket->disconnectFromHost();
    }
}

FakeReply FakeBackend::route(const FakeRequest &request)
{
    for (int i = 0; i < m_faults.size(); ++i) {
        if (request.path.startsWith(m_faults[i].prefix)) {
            FakeReply r = m_faults[i].reply;
            // The count goes down before the reply is used, and a used-up entry is removed, so the
            // recursive call below cannot meet it again.
            if (--m_faults[i].count <= 0)
                m_faults.removeAt(i);
            if (r.status != 0 || r.fault != FakeReply::Fault::none) {
                if (r.status == 0) r.status = 200;
                // A queued reply is sent as it is when it has no delay, a connection fault or a
                // body. One with a delay but none of the others is taken as a pure delay, whatever
                // its status: the request is then answered by the normal route and only the delay
                // is carried over.
                if (r.delayMs == 0 || r.fault != FakeReply::Fault::none || !r.body.isEmpty())
                    return r;
            }
            // A delay-only fault: answer normally, later.
            FakeReply normal = route(request);
            normal.delayMs = r.delayMs;
            return normal;
        }
    }
    if (!m_tileFolder.isEmpty() && request.path.startsWith(QLatin1String("/tiles/"))) {
        // The layer is the third part of the path, so "/tiles/base/3/4/2.png" serves "base.png"
        // from the tile folder: one picture stands for every tile of a layer. A layer name with
        // ".." is refused, which keeps the lookup inside the folder. No API key is needed, as this
        // comes before the key check.
        const QString layer = request.path.section(QLatin1Char('/'), 2, 2);
        QFile tile(m_tileFolder + QLatin1Char('/') + layer + QStringLiteral(".png"));
        if (layer.contains(QLatin1String("..")) || !tile.open(QIODevice::ReadOnly))
            return FakeReply::text(404, "no such tile");
        FakeReply reply = FakeReply::text(200, tile.readAll(), "image/png");
        reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=86400")));
        reply.headers.append(qMakePair(QByteArray("Last-Modified"), QByteArray("Mon, 14 Dec 2026 08:00:00 GMT")));
        return reply;
    }
    // A public bucket's objects, and a signed link, are read by their address alone, as the
    // hosted storage serves them.
    if (request.method == "GET"
        && (request.path.startsWith(QLatin1String("/storage/v1/object/public/"))
            || request.path.startsWith(QLatin1String("/storage/v1/object/sign/"))))
        return handleStorage(request, request.path.mid(12));
    if (request.header("apikey") != m_anonKey.toUtf8())
        return FakeReply::json(401, QJsonObject{{"message", "No API key found in request"}});
    const QString path = request.path;
    // An access token past its expiry is refused by every service that reads it.
    const std::optional<qint64> expiry = fakeJwtExpiry(bearerOf(request));
    // A token is refused from the very second of its expiry on. The replies differ because each
    // service words this error in its own way, and storage hides the 403 inside a 400. Auth paths
    // are left to handleAuth(), since a refresh must still work when the bearer it carries has
    // expired.
    if (expiry && *expiry <= m_now()) {
        if (path.startsWith(QLatin1String("/rest/v1/")))
            return FakeReply::json(401, QJsonObject{{"code", "PGRST303"}, {"message", "JWT expired"},
                                                    {"details", QJsonValue()}, {"hint", QJsonValue()}});
        if (path.startsWith(QLatin1String("/storage/v1/")))
            return FakeReply::json(400, QJsonObject{{"statusCode", "403"}, {"code", "AccessDenied"},
                                                    {"error", "Unauthorized"}, {"message", "jwt expired"}});
        if (path.startsWith(QLatin1String("/functions/v1/")))
            return FakeReply::json(401, QJsonObject{{"msg", "Invalid JWT"}});
    }
    // Procedures are tested before tables because their paths start with "/rest/v1/" as well; the
    // other way round "rpc/name" would be looked up as a table.
    if (path.startsWith(QLatin1String("/rest/v1/rpc/"))) {
        const QString name = path.mid(13);
        auto it = m_rpc.constFind(name);
        if (it == m_rpc.constEnd())
            return pgError(404, "PGRST202", QStringLiteral("Could not find the function public.%1").arg(name));
        return (*it)(request.json());
    }
    if (path.startsWith(QLatin1String("/rest/v1/")))
        return handleRest(request, path.mid(9));
    if (path.startsWith(QLatin1String("/auth/v1/")))
        return handleAuth(request, path.mid(9));
    if (path.startsWith(QLatin1String("/storage/v1/")))
        return handleStorage(request, path.mid(12));
    if (path.startsWith(QLatin1String("/functions/v1/"))) {
        auto it = m_functions.constFind(path.mid(14));
        if (it == m_functions.constEnd())
            return FakeReply::text(404, "Function not found");
        return (*it)(request);
    }
    return FakeReply::text(404, "<html><body>Not found</body></html>", "text/html");
}

FakeReply FakeBackend::handleRest(const FakeRequest &request, const QString &tableName)
{
    if (m_tables.find(tableName) == m_tables.end())
        return pgError(404, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName));
    FakeTable &table = m_tables[tableName];
    QString select = QStringLiteral("*");
    QString order;
    int limit = -1, offset = 0;
    QString onConflict;
    QList<QPair<QString, QString>> filters;
    QHash<QString, QString> embedOrder;
    // Whatever is not a known option is taken as a column filter, so a new option has to be added
    // here or it would filter rows. "children.order" is kept as the order for the embedded table
    // "children". Plain column names in the select are not applied: rows come back whole.
    for (const auto &p : request.params()) {
        if (p.first == QLatin1String("select")) select = p.second;
        else if (p.first == QLatin1String("order")) order = p.second;
        else if (p.first == QLatin1String("limit")) limit = p.second.toInt();
        else if (p.first == QLatin1String("offset")) offset = p.second.toInt();
        else if (p.first == QLatin1String("on_conflict")) onConflict = p.second;
        else if (p.first == QLatin1String("columns")) continue;
        else if (p.first.endsWith(QLatin1String(".order"))) embedOrder.insert(p.first.chopped(6), p.second);
        else filters.append(p);
    }
    // Embeds: "*,children!inner(*)" -> child table name, inner flag.
    struct Embed { QString table; bool inner; QStringList columns; };
    QList<Embed> embeds;
    // For "*,children!inner(id, name)" this captures the table "children", the inner mark and the
    // columns "id" and "name". The column list ends at the first closing parenthesis, so an embed
    // inside another embed is not parsed as one.
    static const QRegularExpression embedRe(QStringLiteral("(\\w+)(!inner)?\\(([^)]*)\\)"));
    for (auto it = embedRe.globalMatch(select); it.hasNext();) {
        const auto m = it.next();
        QStringList columns;
        for (const QString &column : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
            columns.append(column.trimmed());
        embeds.append({m.captured(1), !m.captured(2).isEmpty(), columns});
    }
    auto matches = [&](const QJsonObject &row) {
        // The filters are joined by "and"; an "or" parameter counts as a single filter whose
        // value, such as "(a.eq.1,b.eq.2)", is cut out of its parentheses before evalLogic()
        // splits it.
        for (const auto &f : filters) {
            if (f.first == QLatin1String("or")) {
                if (!evalLogic(row, f.second.mid(1, f.second.size() - 2), true))
                    return false;
                continue;
            }
            if (f.first.contains(QLatin1Char('.')))
                continue;  // embedded filters are applied to the embedded rows
            if (!evalCondition(row, f.first, f.second))
                return false;
        }
        return true;
    };
    // Works on a copy of the row, so the stored table never takes on embedded data. An empty
    // result means that an inner embed found nothing and the parent row is left out; an embed of
    // an unknown table is passed over.
    auto withEmbeds = [&](QJsonObject row) -> std::optional<QJsonObject> {
        for (const Embed &e : embeds) {
            QJsonArray children;
            auto childIt = m_tables.find(e.table);
            if (childIt == m_tables.end())
                continue;
            // The relation is registered under "parent|child" and names the parent's column that
            // holds the key. Without an entry the embed is read as one-to-many, and an array is
            // built further down.
            const auto relation = m_manyToOne.constFind(tableName + QLatin1Char('|') + e.table);
            if (relation != m_manyToOne.constEnd()) {
                // Many-to-one: the one row the parent's key column points at, as an object.
                const QString targetColumn = childIt->second.key().value(0, QStringLiteral("id"));
                const QJsonValue key = row.value(*relation);
                std::optional<QJsonObject> found;
                if (!key.isNull() && !key.isUndefined()) {
                    for (const QJsonObject &child : childIt->second.rows()) {
                        if (cellText(child.value(targetColumn)) != cellText(key))
                            continue;
                        bool ok = true;
                        for (const auto &f : filters)
                            if (f.first.startsWith(e.table + QLatin1Char('.'))
                                && !evalCondition(child, f.first.mid(e.table.size() + 1), f.second))
                                ok = false;
                        if (ok)
                            found = child;
                        // The search ends at the first row with the key, even if an embedded
                        // filter rejects it. The embed then becomes null, or drops the parent when
                        // it is inner.
                        break;
                    }
                }
                if (!found) {
                    if (e.inner)
                        return std::nullopt;
                    row.insert(e.table, QJsonValue(QJsonValue::Null));
                    continue;
                }
                QJsonObject projected;
                if (e.columns.isEmpty() || e.columns.contains(QStringLiteral("*"))) {
                    projected = *found;
                } else {
                    // A column the child lacks yields an undefined value, and QJsonObject leaves
                    // such a key out instead of storing null.
                    for (const QString &column : e.columns)
                        projected.insert(column, found->value(column));
                }
                row.insert(e.table, projected);
                continue;
            }
            // Children refer to the parent by "<parent singular>_id" or "parent_id".
            QString fk = tableName;
            // The column name is derived from the table name by dropping one final "s": "orders"
            // gives "order_id". A parent whose plural is formed in another way needs child rows
            // that use the name this rule produces.
            if (fk.endsWith(QLatin1Char('s')))
                fk.chop(1);
            fk += QStringLiteral("_id");
            // A parent keyed by its own "<singular>_id" column (aggregate_lots.aggregate_lot_id)
            // is matched on that column, others on "id".
            const QJsonValue parentKey = row.contains(fk) ? row.value(fk) : row.value(QLatin1String("id"));
            QList<QJsonObject> kids;
            for (const QJsonObject &child : childIt->second.rows()) {
                // The comparison is between JSON values, so a key stored as the text "7" does not
                // match the number 7; seeded parent and child rows must use the same type.
                if (child.value(fk) != parentKey)
                    continue;
                bool ok = true;
                for (const auto &f : filters)
                    if (f.first.startsWith(e.table + QLatin1Char('.')) && !evalCondition(child, f.first.mid(e.table.size() + 1), f.second))
                        ok = false;
                if (ok)
                    kids << child;
            }
            const QString childOrder = embedOrder.value(e.table);
            if (!childOrder.isEmpty()) {
                const QStringList parts = childOrder.split(QLatin1Char('.'));
                const bool desc = parts.value(1) == QLatin1String("desc");
                // Only the first order term counts for embedded rows. Equal rows keep the order of
                // the table because the sort is stable.
                std::stable_sort(kids.begin(), kids.end(), [&](const QJsonObject &a, const QJsonObject &b) {
                    const int c = compareCell(a.value(parts[0]), cellText(b.value(parts[0])));
                    return desc ? c > 0 : c < 0;
                });
            }
            for (const QJsonObject &k : kids)
                children.append(k);
            if (e.inner && children.isEmpty())
                return std::nullopt;
            row.insert(e.table, children);
        }
        return row;
    };

    // Holds positions in table.rows(), found before anything is changed. GET, PATCH and DELETE all
    // work from this list, so filters mean the same for each of them.
    QList<int> hit;
    for (int i = 0; i < table.rows().size(); ++i)
        if (matches(table.rows()[i]))
            hit << i;
    const QByteArray prefer = request.header("prefer");
    const bool representation = prefer.contains("return=representation");

    if (request.method == "GET") {
        QList<QJsonObject> rows;
        for (int i : hit)
            if (auto r = withEmbeds(table.rows()[i]))
                rows << *r;
        const QStringList terms = order.split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The terms are applied from last to first. Each stable sort keeps the order of the one
        // before among equal rows, so with "day.desc,name" the rows are sorted by name and then by
        // day, and name decides within a day.
        for (qsizetype t = terms.size() - 1; t >= 0; --t) {
            const QString &term = terms[t];
            const QStringList parts = term.split(QLatin1Char('.'));
            const bool desc = parts.contains(QStringLiteral("desc"));
            // Nulls follow PostgreSQL's defaults, last when ascending and first when descending,
            // unless the term says otherwise.
            const bool nullsFirst = parts.contains(QStringLiteral("nullsfirst")) || (desc && !parts.contains(QStringLiteral("nullslast")));
            std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
                const QJsonValue va = a.value(parts[0]), vb = b.value(parts[0]);
                const bool na = va.isNull() || va.isUndefined(), nb = vb.isNull() || vb.isUndefined();
                // Two nulls count as equal. Returning true for both orders of a pair would break
                // the strict ordering that stable_sort requires.
                if (na || nb)
                    return na != nb && (nullsFirst ? na : nb);
                const int c = compareCell(va, cellText(vb));
                return desc ? c > 0 : c < 0;
            });
        }
        // The total is taken after filters and inner embeds but before paging, since it is the
        // number a client pages against. A limit of -1 takes everything from the offset on.
        const int total = rows.size();
        rows = rows.mid(offset, limit < 0 ? -1 : limit);
        FakeReply reply;
        const bool wantCount = prefer.contains("count=exact");
        const QByteArray range = rows.isEmpty() ? QByteArray("*") : QByteArray::number(offset) + '-' + QByteArray::number(offset + rows.size() - 1);
        // A client that asks for a single object gets one only if exactly one row is left after
        // paging; none or several give the 406 error with the row count in its details.
        if (request.header("accept").contains("vnd.pgrst.object")) {
            if (rows.size() != 1)
                return pgError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                               QStringLiteral("The result contains %1 rows").arg(rows.size()));
            reply = FakeReply::json(200, rows.first());
        } else {
            QJsonArray arr;
            for (const auto &r : rows)
                arr.append(r);
            // With 57 matches, offset 20 and limit 10, an exact count gives status 206 and the
            // range "20-29/57". Without the count the status stays 200 and the total is "*". A
            // page without rows has "*" as its range.
            reply = FakeReply::json(wantCount && rows.size() < total ? 206 : 200, arr);
        }
        reply.headers.append({"Content-Range", range + '/' + (wantCount ? QByteArray::number(total) : QByteArray("*"))});
        return reply;
    }
    if (request.method == "POST") {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        QJsonArray input = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        const bool merge = prefer.contains("resolution=merge-duplicates");
        const bool ignore = prefer.contains("resolution=ignore-duplicates");
        const QStringList key = onConflict.isEmpty() ? table.key() : onConflict.split(QLatin1Char(','));
        QJsonArray written;
        for (const QJsonValue &v : input) {
            QJsonObject row = v.toObject();
            int existing = -1;
            // A row conflicts only if it brings every key column with equal values, so one without
            // its key is always taken as new. The table is read afresh for each input row, which
            // lets a later row of the same request conflict with an earlier one.
            for (int i = 0; i < table.rows().size(); ++i) {
                bool same = true;
                for (const QString &k : key)
                    if (!row.contains(k) || table.rows()[i].value(k) != row.value(k))
                        same = false;
                if (same) existing = i;
            }
            if (existing >= 0) {
                // Ignoring wins over merging when both are asked for, and an ignored row does not
                // appear in the returned representation. Merging overwrites only the columns that
                // were sent and keeps the others.
                if (ignore)
                    continue;
                if (!merge)
                    return pgError(409, "23505", QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(tableName));
                QJsonObject merged = table.rows()[existing];
                for (auto it = row.begin(); it != row.end(); ++it)
                    merged.insert(it.key(), it.value());
                table.rows()[existing] = merged;
                written.append(merged);
            } else {
                // An id is made up only for tables keyed by "id" alone; with m_serial at 4 the
                // next id is 1005. The serial is shared with issueSession(), so ids may have gaps.
                if (!row.contains(QLatin1String("id")) && key == QStringList{QStringLiteral("id")})
                    row.insert(QStringLiteral("id"), ++m_serial + 1000);
                table.insert(row);
                written.append(row);
            }
        }
        return representation ? FakeReply::json(201, written) : FakeReply::empty(201);
    }
    if (request.method == "PATCH") {
        const QJsonObject values = request.json();
        QJsonArray written;
        // The rows were chosen before the first change, so an update that alters the filtered
        // column itself still reaches every chosen row.
        for (int i : hit) {
            for (auto it = values.begin(); it != values.end(); ++it)
                table.rows()[i].insert(it.key(), it.value());
            written.append(table.rows()[i]);
        }
        return representation ? FakeReply::json(200, written) : FakeReply::empty(204);
    }
    if (request.method == "DELETE") {
        QJsonArray removed;
        // Removal runs from the back so that the remaining positions stay valid: with hits 1 and
        // 3, taking out 1 first would move the other row to 2. Prepending gives the reply the
        // table's order again.
        for (int k = hit.size() - 1; k >= 0; --k) {
            removed.prepend(table.rows()[hit[k]]);
            table.rows().removeAt(hit[k]);
        }
        return representation ? FakeReply::json(200, removed) : FakeReply::empty(204);
    }
    return pgError(405, "PGRST117", "Unsupported HTTP method");
}

QJsonObject FakeBackend::issueSession(const QString &phone)
{
    const qint64 now = m_now();
    const qint64 exp = now + m_tokenLifetime;
    // The serial goes into both tokens, so two sessions issued in the same second still differ.
    ++m_serial;
    const QJsonObject claims{{"sub", "user-1"}, {"role", "authenticated"}, {"exp", exp}, {"phone", phone}, {"n", m_serial}};
    // There is one session at a time: storing the new tokens makes the former access and refresh
    // tokens stop matching in handleAuth(). The third part is random and not a real signature.
    m_accessToken = QString::fromLatin1(base64Url(R"({"alg":"HS256","typ":"JWT"})") + '.'
                                        + base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.'
                                        + base64Url(QUuid::createUuid().toByteArray()));
    m_refreshToken = QStringLiteral("rt-%1-%2").arg(m_serial).arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    return QJsonObject{{"access_token", m_accessToken}, {"token_type", "bearer"}, {"expires_in", m_tokenLifetime},
                       {"expires_at", exp}, {"refresh_token", m_refreshToken},
                       {"user", QJsonObject{{"id", "user-1"}, {"aud", "authenticated"}, {"role", "authenticated"}, {"phone", phone}}}};
}

FakeReply FakeBackend::handleAuth(const FakeRequest &request, const QString &route)
{
    const bool newShape = request.header("x-supabase-api-version") == "2024-01-01";
    auto error = [&](int status, const QString &code, const QString &message) {
        // Clients that send the newer API version get the error name in "code"; others get the
        // numeric status there and the name in "error_code". The header carries the name in both
        // cases.
        FakeReply r = newShape ? FakeReply::json(status, QJsonObject{{"code", code}, {"message", message}})
                               : FakeReply::json(status, QJsonObject{{"code", status}, {"error_code", code}, {"msg", message}});
        r.headers.append({"x-sb-error-code", code.toUtf8()});
        return r;
    };
    const QJsonObject body = request.json();
    auto normalize = [](QString phone) { return phone.remove(QLatin1Char('+')).remove(QLatin1Char(' ')); };
    if (route == QLatin1String("otp")) {
        const QString phone = normalize(body.value("phone").toString());
        // Runs on the number without plus signs and spaces: 2 to 15 digits, the first not 0. "+1
        // 555 0100" passes as "15550100".
        if (!QRegularExpression(QStringLiteral("^[1-9][0-9]{1,14}$")).match(phone).hasMatch())
            return error(400, "validation_failed", "Invalid phone number format (E.164 required)");
        if (!body.value("create_user").toBool(true) && phone != m_phone && !m_phone.isEmpty() == false)
            return error(422, "otp_disabled", "Signups not allowed for otp");
        return FakeReply::json(200, QJsonObject{{"message_id", "msg-1"}});
    }
    if (route == QLatin1String("verify")) {
        if (body.value("token").toString() != m_otpCode)
            return error(403, "otp_expired", "Token has expired or is invalid");
        // The verified number is remembered, because a later refresh issues its session for
        // m_phone without being told a number.
        m_phone = normalize(body.value("phone").toString());
        return FakeReply::json(200, issueSession(m_phone));
    }
    if (route == QLatin1String("token")) {
        // The grant type is the value of the first query parameter, so it must lead the query.
        // With no query at all it is empty and refused as unsupported.
        const QString grant = request.params().value(0).second;
        if (grant != QLatin1String("refresh_token"))
            return error(400, "unsupported_grant_type", "unsupported_grant_type");
        const QString token = body.value("refresh_token").toString();
        // A refresh token works once, as issueSession() replaces it right away. A stale token is
        // known by the "rt-" prefix that issueSession() gives its tokens and reported as already
        // used; any other text counts as not found.
        if (m_refreshToken.isEmpty() || token != m_refreshToken)
            return error(400, token.startsWith(QLatin1String("rt-")) ? "refresh_token_already_used" : "refresh_token_not_found",
                         "Invalid Refresh Token: Already Used");
        return FakeReply::json(200, issueSession(m_phone));
    }
    const QByteArray bearer = request.header("authorization").mid(7);
    const std::optional<qint64> expiry = fakeJwtExpiry(bearer);
    // Only the routes that need a live access token check its expiry.
    if ((route == QLatin1String("user") || route == QLatin1String("logout")) && expiry && *expiry <= m_now())
        return error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    if (route == QLatin1String("user")) {
        if (m_accessToken.isEmpty() || bearer != m_accessToken.toUtf8())
            return error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
        QJsonObject user{{"id", "user-1"}, {"aud", "authenticated"}, {"role", "authenticated"}, {"phone", m_phone}};
        // The new number is only echoed as pending: m_phone stays as it is until a "verify"
        // request confirms a number.
        if (request.method == "PUT")
            user.insert("new_phone", normalize(body.value("phone").toString()));
        return FakeReply::json(200, user);
    }
    if (route == QLatin1String("logout")) {
        if (m_accessToken.isEmpty() || bearer != m_accessToken.toUtf8())
            return error(403, "session_not_found", "Session not found");
        // Both tokens go together. The empty values are tested before any comparison, so an empty
        // bearer or refresh token cannot match a closed session.
        m_accessToken.clear();
        m_refreshToken.clear();
        return FakeReply::empty(204);
    }
    return error(404, "not_found", "Not found");
}

FakeReply FakeBackend::handleStorage(const FakeRequest &request, const QString &rest)
{
    auto error = [](const QString &statusCode, const QString &code, const QString &err, const QString &message) {
        // Storage errors go out with HTTP status 400, and the status that tells them apart is the
        // text in "statusCode"; a client has to read the body to see a 404.
        return FakeReply::json(400, QJsonObject{{"statusCode", statusCode}, {"code", code}, {"error", err}, {"message", message}});
    };
    if (rest.startsWith(QLatin1String("object/sign/"))) {
        // The router's reading: the path fully decoded.
        const QString key = rest.mid(12);
        if (request.method == "GET") {
            // Following a signed address reads the object once its token holds for this path.
            QByteArray token;
            for (const auto &p : request.params())
                if (p.first == QLatin1String("token"))
                    token = p.second.toUtf8();
            const std::optional<QJsonObject> claims = verifiedLinkClaims(token);
            if (!claims)
                return FakeReply::json(400, QJsonObject{{"statusCode", "400"}, {"error", "Invalid JWT"}, {"message", "invalid signature"}});
            // A link ends at its expiry second, not after it. The signature is checked first, so
            // the claims are not used before they are known to be ours.
            if (claims->value(QLatin1String("exp")).toInteger() <= m_now())
                return FakeReply::json(400, QJsonObject{{"statusCode", "400"}, {"error", "Invalid JWT"}, {"message", "jwt expired"}});
            const QString signedFor = claims->value(QLatin1String("url")).toString();
            // The decoded path must equal the signed text. An object "a+b" signed through "a%2Bb"
            // keeps "%2B" in its claim, so following the link unchanged gives "a+b" here and is
            // refused; "%20" is decoded on both sides and matches.
            if (signedFor != key)
                return error("400", "InvalidSignature", "InvalidSignature", "The url do not match the signature");
            // The object is the one the token names, as the storage server looks it up.
            if (!m_objects.contains(signedFor))
                return error("404", "NoSuchKey", "not_found", "Object not found");
            return FakeReply::text(200, m_objects.value(signedFor), "application/octet-stream");
        }
        // A link is signed only for an object that exists at that moment. Following it looks the
        // object up again, so a deletion in between gives "not found".
        if (!m_objects.contains(key))
            return error("404", "NoSuchKey", "not_found", "Object not found");
        // What is signed: the path as sent after decodeURI(), which keeps "%2B" and the like.
        const QByteArray prefix = QByteArrayLiteral("/storage/v1/object/sign/");
        const QString urlToSign = decodeUri(request.rawPath.mid(prefix.size()));
        const qint64 now = m_now();
        // Without "expiresIn" the lifetime is 0, and since the check refuses the expiry second
        // itself, such a link has expired from the start.
        const QByteArray token = signLink(QJsonObject{{"url", urlToSign}, {"iat", now},
                                                      {"exp", now + request.json().value("expiresIn").toInteger()}});
        return FakeReply::json(200, QJsonObject{{"signedURL", QStringLiteral("/object/sign/") + urlToSign
                                                                  + QStringLiteral("?token=") + QString::fromLatin1(token)}});
    }
    if (rest.startsWith(QLatin1String("object/public/"))) {
        const QString key = rest.mid(14);
        if (!m_objects.contains(key))
            return error("404", "NoSuchKey", "not_found", "Object not found");
        // Public objects carry the cache lifetime they were uploaded with (the default hour).
        FakeReply reply = FakeReply::text(200, m_objects.value(key), "application/octet-stream");
        reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
        return reply;
    }
    if (!rest.startsWith(QLatin1String("object/")))
        return error("404", "NotFound", "not_found", "Not found");
    const QString key = rest.mid(7);
    // A bulk delete addresses the bucket alone and lists the names in the body. Each entry of
    // "prefixes" is matched as a full object name, not as a prefix, and names that do not exist
    // are left out of the reply without an error.
    if (request.method == "DELETE" && !key.contains(QLatin1Char('/'))) {
        QJsonArray removed;
        for (const QJsonValue &p : request.json().value("prefixes").toArray()) {
            const QString full = key + QLatin1Char('/') + p.toString();
            if (m_objects.remove(full))
                removed.append(QJsonObject{{"name", p.toString()}, {"bucket_id", key}});
        }
        return FakeReply::json(200, removed);
    }
    if (request.method == "POST" || request.method == "PUT") {
        const bool exists = m_objects.contains(key);
        // POST creates and replaces an object only when "x-upsert" is exactly "true"; PUT replaces
        // and needs the object to be there.
        if (request.method == "POST" && exists && request.header("x-upsert") != "true")
            return error("409", "KeyAlreadyExists", "Duplicate", "The resource already exists");
        if (request.method == "PUT" && !exists)
            return error("404", "NoSuchKey", "not_found", "Object not found");
        m_objects.insert(key, request.body);
        return FakeReply::json(200, QJsonObject{{"Id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"Key", key}});
    }
    if (request.method == "GET") {
        if (!m_objects.contains(key))
            return error("404", "NoSuchKey", "not_found", "Object not found");
        return FakeReply::text(200, m_objects.value(key), "application/octet-stream");
    }
    return error("400", "InvalidRequest", "invalid", "Unsupported");
}
