#include "widgets/map/tile_provider.h"

#include "platform/build_settings.h"
#include "platform/network/network_layer.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

NetworkTileProvider::NetworkTileProvider(QString cacheDirectory, QByteArray userAgentPackage, QObject *parent)
    : TileProvider(parent)
    , m_package(std::move(userAgentPackage))
    , m_cacheDirectory(std::move(cacheDirectory))
{
    if (m_cacheDirectory.isEmpty())
        m_cacheDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                               .filePath(QStringLiteral("map_tiles"));
}

NetworkTileProvider::~NetworkTileProvider() = default;

HttpClient &NetworkTileProvider::network()
{
    if (!m_network) {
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
    static NetworkTileProvider *provider = new NetworkTileProvider(
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("map_tiles_import_preview")),
        kImportPreviewPackage);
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
    HttpReply *reply = network().send(request);
    connect(reply, &HttpReply::finished, this, [this, reply, url] { onFinished(reply, url); });
}

void NetworkTileProvider::onFinished(HttpReply *reply, const QString &url)
{
    reply->deleteLater();
    m_inFlight.remove(url);
    QImage image;
    if (reply->error() == HttpReply::Error::none)
        image.loadFromData(reply->readAll());
    if (image.isNull())
        Q_EMIT tileFailed(url);
    else
        Q_EMIT tileLoaded(url, image);
}
