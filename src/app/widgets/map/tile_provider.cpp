#include "widgets/map/tile_provider.h"

#include "platform/build_settings.h"
#include "platform/network/network_layer.h"
#include "platform/private_files.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFutureWatcher>

namespace {

// What the network thread may take in ahead of the reads below: a tile or two, so a server
// faster than this thread is held at the limit instead of filling memory.
constexpr qint64 kTileReadAheadBytes = 256 * 1024;

// Runs on a worker thread: it touches nothing but its argument.
QImage decodeTile(const QByteArray &body)
{
    QImage image;
    image.loadFromData(body);
    return image;
}

} // namespace

// The body of one tile as it arrives.
struct NetworkTileProvider::Transfer {
    QByteArray body;
    bool tooLarge = false;
};

NetworkTileProvider::NetworkTileProvider(QString cacheDirectory, QByteArray userAgentPackage, QObject *parent)
    : TileProvider(parent)
    , m_package(std::move(userAgentPackage))
    , m_cacheDirectory(std::move(cacheDirectory))
{
}

NetworkTileProvider::~NetworkTileProvider() = default;

HttpClient &NetworkTileProvider::network()
{
    if (!m_network) {
        // File names in the cache are hashes of tile addresses: whoever can list them can
        // tell which places were looked at, so the folders are the user's alone.
        if (m_cacheDirectory.isEmpty())
            m_cacheDirectory = PrivateFiles::cacheDirectory(QStringLiteral("map_tiles"));
        else
            PrivateFiles::ensureDirectory(m_cacheDirectory);
        m_network = NetworkModule::httpClient();
        m_network->setDiskCache(m_cacheDirectory, 200LL * 1024 * 1024);
    }
    return *m_network;
}

QByteArray NetworkTileProvider::userAgent(const QByteArray &package)
{
    return QByteArrayLiteral("Kavendu/") + BuildSettings::appVersion().toUtf8() + QByteArrayLiteral(" (") + package
        + QByteArrayLiteral(")");
}

NetworkTileProvider &NetworkTileProvider::shared()
{
    static NetworkTileProvider *provider = new NetworkTileProvider();
    return *provider;
}

NetworkTileProvider &NetworkTileProvider::importPreview()
{
    static NetworkTileProvider *provider =
        new NetworkTileProvider(PrivateFiles::cacheDirectory(QStringLiteral("map_tiles_import_preview")), kImportPreviewPackage);
    return *provider;
}

void NetworkTileProvider::fetch(const QString &url)
{
    if (url.isEmpty() || m_inFlight.contains(url))
        return;
    m_inFlight.insert(url);
    HttpRequest request;
    request.url = QUrl(url);
    request.headers.append({QByteArrayLiteral("User-Agent"), userAgent(m_package)});
    request.cache = HttpRequest::Cache::preferCache;
    request.transferTimeout = std::chrono::milliseconds(15000);
    request.readAheadBytes = kTileReadAheadBytes;
    HttpReply *reply = network().send(request);
    auto transfer = std::make_shared<Transfer>();
    // Past the limit the transfer ends at once; the reply's own signal is not the place to
    // end it from, so the abort is queued.
    auto refuse = [reply, transfer] {
        transfer->tooLarge = true;
        transfer->body.clear();
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    };
    connect(reply, &HttpReply::metaDataChanged, reply, [reply, transfer, refuse] {
        const std::optional<qint64> length = reply->declaredLength();
        if (!transfer->tooLarge && length && *length > kMaxTileBytes)
            refuse();
    });
    connect(reply, &HttpReply::readyRead, reply, [reply, transfer, refuse] {
        const QByteArray chunk = reply->readAll();
        if (transfer->tooLarge)
            return;
        if (transfer->body.size() + chunk.size() > kMaxTileBytes) {
            refuse();
            return;
        }
        transfer->body.append(chunk);
    });
    connect(reply, &HttpReply::finished, this, [this, reply, url, transfer] { onFinished(reply, url, transfer); });
}

void NetworkTileProvider::onFinished(HttpReply *reply, const QString &url, const std::shared_ptr<Transfer> &transfer)
{
    reply->deleteLater();
    if (!transfer->tooLarge && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        if (transfer->body.size() + rest.size() > kMaxTileBytes)
            transfer->tooLarge = true;
        else
            transfer->body.append(rest);
    }
    if (transfer->tooLarge || reply->error() != HttpReply::Error::none || transfer->body.isEmpty()) {
        m_inFlight.remove(url);
        Q_EMIT tileFailed(url);
        return;
    }
    decode(url, std::move(transfer->body));
}

void NetworkTileProvider::decode(const QString &url, QByteArray body)
{
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, url] {
        watcher->deleteLater();
        m_inFlight.remove(url);
        const QImage image = watcher->result();
        if (image.isNull())
            Q_EMIT tileFailed(url);
        else
            Q_EMIT tileLoaded(url, image);
    });
    watcher->setFuture(QtConcurrent::run(decodeTile, std::move(body)));
}
