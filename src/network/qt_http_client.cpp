// HTTP over Qt's QNetworkAccessManager.
#include "network/network_layers.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

// Failures with a case of their own come first, and the HTTP status decides the rest. A 404
// reaches the default branch as Qt's content-not-found error, has a status and becomes httpStatus;
// an unsupported URL scheme has none and becomes other.
HttpReply::Error errorOf(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::NoError: return HttpReply::Error::none;
    case QNetworkReply::ConnectionRefusedError: return HttpReply::Error::connectionRefused;
    case QNetworkReply::RemoteHostClosedError: return HttpReply::Error::remoteHostClosed;
    case QNetworkReply::HostNotFoundError: return HttpReply::Error::hostNotFound;
    case QNetworkReply::TimeoutError: return HttpReply::Error::timeout;
    case QNetworkReply::OperationCanceledError: return HttpReply::Error::operationCanceled;
    case QNetworkReply::SslHandshakeFailedError: return HttpReply::Error::secureChannel;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return HttpReply::Error::redirect;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError: return HttpReply::Error::proxy;
    default: break;
    }
    // Qt reports an error status (4xx, 5xx) as an error of its own kind.
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ? HttpReply::Error::httpStatus
                                                                             : HttpReply::Error::other;
}

// Takes over a QNetworkReply and relays its signals. The network manager can delete the reply
// first, being its parent; the QPointer then reads null, and this object answers as a finished,
// canceled request without status or data.
class QtHttpReply final : public HttpReply
{
public:
    explicit QtHttpReply(QNetworkReply *reply) : m_reply(reply)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpReply::metaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &HttpReply::readyRead);
        connect(reply, &QNetworkReply::downloadProgress, this, &HttpReply::downloadProgress);
        connect(reply, &QNetworkReply::redirected, this, &HttpReply::redirected);
        connect(reply, &QNetworkReply::finished, this, &HttpReply::finished);
    }

    ~QtHttpReply() override
    {
        // The reply may be the sender of the signal this object is deleted from.
        if (m_reply) {
            // abort() can emit finished at once, so disconnecting comes first to keep that signal
            // from reaching an object in destruction.
            m_reply->disconnect(this);
            if (!m_reply->isFinished())
                m_reply->abort();
            m_reply->deleteLater();
        }
    }

    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }
    Error error() const override { return m_reply ? errorOf(*m_reply) : Error::operationCanceled; }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    std::optional<int> status() const override
    {
        // There is no status before the response headers arrive, nor when no HTTP response came at
        // all.
        const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }
    std::optional<qint64> declaredLength() const override
    {
        if (!m_reply)
            return std::nullopt;
        bool known = false;
        // `known` tells a missing or unreadable length from a real zero: a Content-Length of 0
        // gives 0, no such header gives nullopt.
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        return known ? std::optional<qint64>(length) : std::nullopt;
    }
    HttpHeaders headers() const override
    {
        HttpHeaders all;
        if (m_reply) {
            for (const auto &pair : m_reply->rawHeaderPairs())
                all.append({pair.first, pair.second});
        }
        return all;
    }
    qint64 bytesAvailable() const override { return m_reply ? m_reply->bytesAvailable() : 0; }
    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    void allowRedirect() override
    {
        // Under UserVerifiedRedirectPolicy Qt follows a redirect only after this signal is emitted
        // on the reply itself, so this is the caller's answer to `redirected`.
        if (m_reply)
            Q_EMIT m_reply->redirectAllowed();
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// The cache lays out its folders when it is given its directory; what they hold (files
// named by hashes of the addresses fetched) is the user's alone, folders included.
void ownerOnlyFolders(const QString &directory)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The iterator lists only what lies below the directory, so the directory itself is set first.
    // The owner's execute bit is what lets a folder be entered, and NoSymLinks leaves out folders
    // that are only linked here.
    QFile::setPermissions(directory, ownerOnly);
    QDirIterator folders(directory, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        QFile::setPermissions(folders.next(), ownerOnly);
}

// noLessSafe, like a value without a case, follows redirects except from HTTPS down to HTTP. Qt
// reports a refused one as InsecureRedirectError, which errorOf turns into redirect.
QNetworkRequest::RedirectPolicy policyOf(HttpRequest::Redirects redirects)
{
    switch (redirects) {
    case HttpRequest::Redirects::manual: return QNetworkRequest::ManualRedirectPolicy;
    case HttpRequest::Redirects::userVerified: return QNetworkRequest::UserVerifiedRedirectPolicy;
    case HttpRequest::Redirects::noLessSafe: break;
    }
    return QNetworkRequest::NoLessSafeRedirectPolicy;
}

class QtHttpClient final : public HttpClient
{
public:
    // QtHttpReply deletes the reply itself; automatic deletion would take the status and body away
    // soon after finished.
    QtHttpClient() { m_network.setAutoDeleteReplies(false); }

    HttpReply *send(const HttpRequest &spec) override
    {
        QNetworkRequest request(spec.url);
        if (spec.transferTimeout.count() > 0)
            request.setTransferTimeout(int(spec.transferTimeout.count()));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policyOf(spec.redirects));
        // Saving and loading are separate switches: preferCache allows saving and reads a stored
        // copy first, none turns only saving off, and any other value leaves loading at Qt's
        // default.
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, spec.cache != HttpRequest::Cache::none);
        if (spec.cache == HttpRequest::Cache::preferCache)
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        // setRawHeader overwrites, so of two entries with the same name the last one is sent.
        for (const auto &header : spec.headers)
            request.setRawHeader(header.first, header.second);
        // A plain GET goes the way that may be answered from the disk cache.
        QNetworkReply *reply = spec.method == "GET" && spec.body.isEmpty()
            ? m_network.get(request)
            : m_network.sendCustomRequest(request, spec.method, spec.body);
        // Qt reads the body on its own thread and hands it over without a bound unless
        // the reply's buffer has one.
        if (spec.readAheadBytes > 0)
            reply->setReadBufferSize(spec.readAheadBytes);
        // Created without a parent, so the caller has to delete it; deleting it before it has
        // finished cancels the transfer.
        return new QtHttpReply(reply);
    }

    void setDiskCache(const QString &directory, qint64 maximumBytes) override
    {
        if (directory.isEmpty())
            return;
        // The order matters: setCacheDirectory makes the folders, their permissions are narrowed
        // next, and only then can the manager store responses in them. setCache takes ownership
        // and deletes an earlier cache, so a second call replaces the first.
        auto *cache = new QNetworkDiskCache(&m_network);
        cache->setCacheDirectory(directory);
        cache->setMaximumCacheSize(maximumBytes);
        ownerOnlyFolders(directory);
        m_network.setCache(cache);
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace

// Kept out of the unnamed namespace because qt_sockets.cpp puts its address into the table of
// makers.
std::unique_ptr<HttpClient> makeQtHttpClient()
{
    return std::make_unique<QtHttpClient>();
}
