#include "platform/images/remote_image_loader.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/build_settings.h"
#include "platform/clock.h"
#include "platform/network/network_layer.h"
#include "platform/private_files.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFutureWatcher>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>

namespace {

constexpr qint64 kRemoteImageRetryMs = 60'000;
constexpr qint64 kRemoteImageReadAheadMargin = 1024 * 1024;
constexpr char kRemoteImageTooLarge[] = "kvTooLarge";
constexpr char kRemoteImageRefusedRedirect[] = "kvRefusedRedirect";

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Decodes a reply body into a picture within the limits, or a null image. Runs on a
// worker thread: it touches nothing but its arguments.
QImage decodeRemoteImage(const QByteArray &body, qint64 maxPixels, int longestSide)
{
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // The size the picture declares is checked before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    if (size.width() > longestSide || size.height() > longestSide)
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    return reader.read();
}

} // namespace

RemoteImageLoader &RemoteImageLoader::shared()
{
    static RemoteImageLoader *loader = new RemoteImageLoader(PrivateFiles::cacheDirectory(QStringLiteral("pictures")));
    return *loader;
}

RemoteImageLoader::RemoteImageLoader(const QString &cacheDirectory, RemoteImageLimits limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_cacheDirectory(cacheDirectory)
{
    // The cache holds pictures of the user's catalogue: a folder only this user reads.
    QDir().mkpath(cacheDirectory);
    QFile::setPermissions(cacheDirectory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_images.setMaxCost(m_limits.memoryCacheBytes);
}

RemoteImageLoader::~RemoteImageLoader() = default;

HttpClient &RemoteImageLoader::network()
{
    if (!m_network) {
        m_network = NetworkModule::httpClient();
        m_network->setDiskCache(m_cacheDirectory, m_limits.diskCacheBytes);
    }
    return *m_network;
}

bool RemoteImageLoader::isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

bool RemoteImageLoader::isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    // The backend project's own storage: the client already talks to it over its scheme.
    if (SupabaseClient *client = Backend::client())
        return sameOrigin(url, QUrl(client->url()));
    return false;
}

QString RemoteImageLoader::cacheDirectory() const
{
    return m_cacheDirectory;
}

RemoteImageLoader::Status RemoteImageLoader::status(const QString &address) const
{
    if (m_images.contains(address))
        return Status::ready;
    if (m_loading.contains(address))
        return Status::loading;
    if (m_failed.contains(address))
        return Status::failed;
    const auto retry = m_retryAt.constFind(address);
    if (retry != m_retryAt.cend() && Clock::current().msecsSinceEpoch() < *retry)
        return Status::failed;
    return Status::unknown;
}

QImage RemoteImageLoader::image(const QString &address)
{
    if (const QImage *held = m_images.object(address))
        return *held;
    switch (status(address)) {
    case Status::loading:
    case Status::failed:
        return {};
    case Status::ready:
    case Status::unknown:
        break;
    }
    if (!isAllowed(QUrl(address))) {
        m_failed.insert(address);
        // Callers learn of it as of any other failure, after they have asked.
        QMetaObject::invokeMethod(
            this, [this, address] { Q_EMIT finished(address, false); }, Qt::QueuedConnection);
        return {};
    }
    fetch(address);
    return {};
}

void RemoteImageLoader::clearMemory()
{
    m_images.clear();
    m_failed.clear();
    m_retryAt.clear();
}

void RemoteImageLoader::fetch(const QString &address)
{
    m_loading.insert(address);
    m_retryAt.remove(address);
    HttpRequest request;
    request.url = QUrl(address);
    request.transferTimeout = std::chrono::milliseconds(m_limits.transferTimeoutMs);
    request.redirects = HttpRequest::Redirects::userVerified;
    request.cache = HttpRequest::Cache::save;
    // The body is read once it has all come. Until then the reply holds a little more than
    // the limit and no more, however fast the server: the checks below stop it there. (Qt
    // holds back somewhat short of the bound it is given, hence the margin past the limit.)
    request.readAheadBytes = m_limits.maxBodyBytes + kRemoteImageReadAheadMargin;
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Kavendu/") + BuildSettings::appVersion().toUtf8()});
    HttpReply *reply = network().send(request);
    const qint64 maxBytes = m_limits.maxBodyBytes;
    connect(reply, &HttpReply::redirected, reply, [reply](const QUrl &to) {
        if (isAllowed(to)) {
            reply->allowRedirect();
        } else {
            reply->setProperty(kRemoteImageRefusedRedirect, true);
            reply->abort();
        }
    });
    // A body above the limit is dropped as soon as its size is known, or once that many
    // bytes have arrived when the server does not say.
    connect(reply, &HttpReply::metaDataChanged, reply, [reply, maxBytes] {
        const std::optional<qint64> length = reply->declaredLength();
        if (length && *length > maxBytes) {
            reply->setProperty(kRemoteImageTooLarge, true);
            reply->abort();
        }
    });
    connect(reply, &HttpReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes && !reply->property(kRemoteImageTooLarge).toBool()) {
            reply->setProperty(kRemoteImageTooLarge, true);
            reply->abort();
        }
    });
    // Progress reports are spaced out, and a reply held at its read-ahead sends no more:
    // what it holds is looked at as it arrives too.
    connect(reply, &HttpReply::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes && !reply->property(kRemoteImageTooLarge).toBool()) {
            reply->setProperty(kRemoteImageTooLarge, true);
            reply->abort();
        }
    });
    // The transfer time-out starts again with every byte; the deadline does not. The timer
    // goes with the reply.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });
    connect(reply, &HttpReply::finished, deadline, &QTimer::stop);
    deadline->start(m_limits.deadlineMs);
    connect(reply, &HttpReply::finished, this, [this, reply, address] { onReplyFinished(reply, address); });
}

void RemoteImageLoader::onReplyFinished(HttpReply *reply, const QString &address)
{
    reply->deleteLater();
    if (reply->property(kRemoteImageTooLarge).toBool() || reply->property(kRemoteImageRefusedRedirect).toBool()) {
        fail(address, true);
        return;
    }
    const int status = reply->status().value_or(0);
    if (reply->error() != HttpReply::Error::none || status < 200 || status >= 300) {
        // A refusal (4xx) stands; the network or the server failing may pass.
        const bool refused = status >= 400 && status < 500;
        fail(address, refused);
        return;
    }
    QByteArray body = reply->readAll();
    if (body.size() > m_limits.maxBodyBytes) {
        fail(address, true);
        return;
    }
    decode(address, std::move(body));
}

void RemoteImageLoader::decode(const QString &address, QByteArray body)
{
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, address] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        if (image.isNull()) {
            fail(address, true);
            return;
        }
        m_loading.remove(address);
        m_images.insert(address, new QImage(image), int(qMin<qint64>(image.sizeInBytes(), m_limits.memoryCacheBytes)));
        Q_EMIT finished(address, true);
    });
    watcher->setFuture(QtConcurrent::run(decodeRemoteImage, std::move(body), m_limits.maxPixels, m_limits.longestSide));
}

void RemoteImageLoader::fail(const QString &address, bool forGood)
{
    m_loading.remove(address);
    if (forGood)
        m_failed.insert(address);
    else
        m_retryAt.insert(address, Clock::current().msecsSinceEpoch() + kRemoteImageRetryMs);
    Q_EMIT finished(address, false);
}
