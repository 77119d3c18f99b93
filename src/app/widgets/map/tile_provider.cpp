#include "widgets/map/tile_provider.h"

#include "platform/build_settings.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkDiskCache>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

NetworkTileProvider::NetworkTileProvider(QString cacheDirectory, QByteArray userAgentPackage, QObject *parent)
    : TileProvider(parent)
    , m_package(std::move(userAgentPackage))
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new QNetworkDiskCache(this))
{
    if (cacheDirectory.isEmpty())
        cacheDirectory = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                             .filePath(QStringLiteral("map_tiles"));
    m_cache->setCacheDirectory(cacheDirectory);
    m_cache->setMaximumCacheSize(200LL * 1024 * 1024);
    m_network->setCache(m_cache);
    connect(m_network, &QNetworkAccessManager::finished, this, &NetworkTileProvider::onFinished);
}

NetworkTileProvider::~NetworkTileProvider() = default;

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
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent(m_package));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setTransferTimeout(15000);
    QNetworkReply *reply = m_network->get(request);
    reply->setProperty("tileUrl", url);
}

void NetworkTileProvider::onFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QString url = reply->property("tileUrl").toString();
    m_inFlight.remove(url);
    QImage image;
    if (reply->error() == QNetworkReply::NoError)
        image.loadFromData(reply->readAll());
    if (image.isNull())
        Q_EMIT tileFailed(url);
    else
        Q_EMIT tileLoaded(url, image);
}
