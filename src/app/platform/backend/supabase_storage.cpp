/*
 * Carries storage and edge-function calls over HTTP: each operation builds an address, awaits the
 * client's send() and turns the reply into a value or a typed exception. Object paths are checked
 * first and percent-encoded second, so a refused path ends the call before any request goes out.
 * The storage operations accept status 200 alone, while invoke() takes the whole 2xx range.
 * Coroutines copy m_client and m_bucket into locals before they first suspend, so a temporary
 * StorageBucket may be gone when the reply arrives; the client itself must outlive the call.
 */
#include "platform/backend/supabase_storage.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_functions.h"

#include <QtCore/QJsonDocument>

StorageException storageError(const HttpResponse &reply)
{
    // A body that is not a JSON object parses to an empty one, so each lookup below falls back: an
    // HTML page sent with status 502 gives the message "The file service answered HTTP 502" and
    // the code "502".
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QString message = o.value(QLatin1String("message")).toString();
    if (message.isEmpty())
        message = QStringLiteral("The file service answered HTTP %1").arg(reply.status);
    // The code is accepted as a number or as a string, so 404 and "404" both become "404"; any
    // other type, or no code at all, takes the HTTP status.
    const QJsonValue code = o.value(QLatin1String("statusCode"));
    const QString statusCode = code.isDouble() ? QString::number(code.toInt())
                                               : (code.isString() ? code.toString() : QString::number(reply.status));
    return StorageException(message, reply.status, statusCode, o.value(QLatin1String("error")).toString());
}

std::optional<QString> StorageBucket::checkedObjectPath(const QString &path)
{
    // Trimming touches only the ends of the whole path, and empty parts vanish: " /a//b.jpg/ "
    // becomes "a/b.jpg". Spaces next to an inner slash stay part of the name.
    const QStringList segments = path.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return std::nullopt;
    for (const QString &segment : segments) {
        // Whole segments are compared, so a name such as "a..b" passes.
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return std::nullopt;
    }
    return segments.join(QLatin1Char('/'));
}

QString StorageBucket::objectPath(const QString &path)
{
    const std::optional<QString> checked = checkedObjectPath(path);
    // Status 0 tells the caller that no HTTP reply exists. Called from a coroutine here, the
    // exception is kept in the task and surfaces when that task is awaited.
    if (!checked)
        throw StorageException(QStringLiteral("\"%1\" is not a file name inside the bucket").arg(path), 0,
                               QStringLiteral("400"), QStringLiteral("InvalidKey"));
    return *checked;
}

namespace {

// What a path segment carries as it is: the unreserved characters and the sub-delimiters
// with ":" and "@". The storage server signs a path after decodeURI(), which leaves an
// encoded "+", ",", ";", ":", "@", "&", "=" or "$" encoded, while its router decodes them
// before the link is checked: a name with "%2B" would sign and then never open.
const QByteArray kPathCharacters = QByteArrayLiteral("!$&'()*+,;=:@");

} // namespace

// Encodes segment by segment so that the slashes between them survive: "a b/50%.jpg" becomes
// "a%20b/50%25.jpg". Run it once per path, since a second pass would turn "%25" into "%2525". It
// does not refuse "." or "..", which is why object paths pass through the check first.
QString StorageBucket::encodePath(const QString &path)
{
    QStringList out;
    for (const QString &segment : path.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << QString::fromLatin1(QUrl::toPercentEncoding(segment, kPathCharacters));
    return out.join(QLatin1Char('/'));
}

QUrl StorageBucket::signedLink(const QString &baseUrl, const QString &signedPath)
{
    // The server hands the path back as it signed it, decoded once ("a b.jpg", "50%.jpg"):
    // it is encoded once more, "%" included, so that its router decodes it back to exactly
    // that text. The query (the token) goes as it came.
    const qsizetype query = signedPath.indexOf(QLatin1Char('?'));
    const QString path = query < 0 ? signedPath : signedPath.left(query);
    // The path is encoded in one piece here, so "/" joins the characters left alone. With
    // "/object/sign/b/50%.jpg?token=t" the result ends in
    // "/storage/v1/object/sign/b/50%25.jpg?token=t". No slash is inserted after "v1", so
    // signedPath has to bring its own.
    QByteArray encoded = baseUrl.toUtf8() + QByteArrayLiteral("/storage/v1")
        + QUrl::toPercentEncoding(path, kPathCharacters + QByteArrayLiteral("/"));
    if (query >= 0)
        encoded += signedPath.mid(query).toUtf8();
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

// The shared body of upload() and update(). Its arguments are taken by value because they must
// live in the coroutine frame until the reply is in.
QCoro::Task<QJsonObject> StorageBucket::send(QByteArray method, QString path, QByteArray data, StorageUploadOptions options) const
{
    SupabaseClient *client = m_client;
    const QString bucket = m_bucket;
    const QString encoded = encodePath(objectPath(path));
    HttpHeaders headers{hdr("Content-Type", options.contentType), hdr("cache-control", "max-age=" + options.cacheControl.toUtf8())};
    // Only the POST carries the upsert choice; for a PUT options.upsert has no effect.
    if (method == "POST")
        headers.append(hdr("x-upsert", options.upsert ? "true" : "false"));
    const QUrl url = client->serviceUrl(QStringLiteral("/storage/v1/object/") + encodePath(bucket) + QLatin1Char('/') + encoded);
    const HttpResponse reply = co_await client->send(method, url, headers, data);
    if (reply.status != 200)
        throw storageError(reply);
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    // "path" is returned as the caller wrote it, not in its normalised form. A reply without "Key"
    // or "Id" yields an undefined value, and QJsonObject then leaves that entry out.
    co_return QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("fullPath"), o.value(QLatin1String("Key"))},
                          {QStringLiteral("id"), o.value(QLatin1String("Id"))}};
}

QCoro::Task<QJsonObject> StorageBucket::upload(QString path, QByteArray data, StorageUploadOptions options) const
{
    // Not a coroutine itself: it hands on the task of send(), so the moved arguments end up in
    // that one frame.
    return send(QByteArray("POST"), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<QJsonObject> StorageBucket::update(QString path, QByteArray data, StorageUploadOptions options) const
{
    return send(QByteArray("PUT"), std::move(path), std::move(data), std::move(options));
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths) const
{
    SupabaseClient *client = m_client;
    const QString bucket = m_bucket;
    // Every path is checked before the request is built, so one refused path throws and nothing is
    // removed. The names travel in the JSON body and are therefore not percent-encoded.
    QStringList checked;
    for (const QString &path : std::as_const(paths))
        checked.append(objectPath(path));
    const QUrl url = client->serviceUrl(QStringLiteral("/storage/v1/object/") + encodePath(bucket));
    const HttpHeaders headers = HttpHeaders{hdr("Content-Type", "application/json")};
    const QByteArray payload = QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(checked)}}).toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await client->send(QByteArray("DELETE"), url, headers, payload);
    if (reply.status != 200)
        throw storageError(reply);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    // An empty array is a valid answer meaning nothing was removed; any other shape is an error
    // even with status 200, so a garbled reply is not mistaken for "no match".
    if (!doc.isArray())
        throw StorageException(QStringLiteral("The file service's reply is not readable"), reply.status, QString(), QString());
    co_return doc.array();
}

QCoro::Task<QByteArray> StorageBucket::download(QString path) const
{
    SupabaseClient *client = m_client;
    const QString bucket = m_bucket;
    const QUrl url = client->serviceUrl(QStringLiteral("/storage/v1/object/") + encodePath(bucket) + QLatin1Char('/') + encodePath(objectPath(path)));
    const HttpHeaders headers = HttpHeaders{};
    const HttpResponse reply = co_await client->send(QByteArray("GET"), url, headers);
    if (reply.status != 200)
        throw storageError(reply);
    co_return reply.body;
}

QCoro::Task<QUrl> StorageBucket::createSignedUrl(QString path, int expiresInSeconds) const
{
    SupabaseClient *client = m_client;
    const QString bucket = m_bucket;
    const QUrl url = client->serviceUrl(QStringLiteral("/storage/v1/object/sign/") + encodePath(bucket) + QLatin1Char('/') + encodePath(objectPath(path)));
    const HttpHeaders headers = HttpHeaders{hdr("Content-Type", "application/json")};
    const QByteArray payload = QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), expiresInSeconds}}).toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await client->send(QByteArray("POST"), url, headers, payload);
    if (reply.status != 200)
        throw storageError(reply);
    // The server's address is relative to /storage/v1 and carries the token in its query;
    // signedLink() makes it absolute. A missing or non-string value reads as empty and is treated
    // as a failure.
    const QString signedUrl = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("signedURL")).toString();
    if (signedUrl.isEmpty())
        throw StorageException(QStringLiteral("The file service returned no signed address"), reply.status, QString(), QString());
    co_return signedLink(client->url(), signedUrl);
}

QUrl StorageBucket::getPublicUrl(const QString &path) const
{
    // Uses the non-throwing check, because this is a plain function that sends no request. A
    // non-empty result therefore does not show that the object exists.
    const std::optional<QString> checked = checkedObjectPath(path);
    if (!checked)
        return {};
    return QUrl(m_client->url() + QStringLiteral("/storage/v1/object/public/") + encodePath(m_bucket) + QLatin1Char('/') + encodePath(*checked),
                QUrl::TolerantMode);
}

QCoro::Task<FunctionResponse> SupabaseFunctions::invoke(QString name, QJsonObject body) const
{
    SupabaseClient *client = m_client;
    // The name is encoded as a single segment: a "/" in it becomes "%2F" and cannot lengthen the
    // path.
    const QUrl url = client->serviceUrl(QStringLiteral("/functions/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    const HttpHeaders headers = HttpHeaders{hdr("Content-Type", "application/json")};
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await client->send(QByteArray("POST"), url, headers, payload);
    // Tested before the status, so a relay failure is reported as such, with the last argument
    // true, whatever status came with it.
    if (reply.header("x-relay-error") == "true")
        throw FunctionsException(QStringLiteral("The function relay failed"), reply.status, reply.body, true);
    if (reply.status < 200 || reply.status >= 300)
        throw FunctionsException(QStringLiteral("Edge Function returned a non-2xx status code"), reply.status, reply.body);
    FunctionResponse out;
    out.status = reply.status;
    out.contentType = reply.header("content-type");
    out.bytes = reply.body;
    // Parameters and letter case are dropped before comparing: "Application/JSON; charset=utf-8"
    // becomes "application/json". The "+json" suffix also admits types such as
    // "application/problem+json".
    const QByteArray type = out.contentType.split(';').first().trimmed().toLower();
    if (type == "application/json" || type.endsWith("+json")) {
        // An empty or blank body is not a parse error; json then keeps its default null value.
        if (!reply.body.trimmed().isEmpty() && !parseJsonValue(reply.body, out.json))
            throw FunctionsException(QStringLiteral("The function's reply is not valid JSON"), reply.status, reply.body);
    } else if (type.startsWith("text/")) {
        // Text is decoded as UTF-8 without looking at a charset parameter; bytes still holds the
        // raw body.
        out.text = QString::fromUtf8(reply.body);
    }
    co_return out;
}
