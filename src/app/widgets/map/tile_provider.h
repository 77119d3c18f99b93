#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

// Where a map view gets its tile images from: fetch() asks for one tile address and the
// answer comes later as tileLoaded or tileFailed.
class TileProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void fetch(const QString &url) = 0;

Q_SIGNALS:
    void tileLoaded(const QString &url, const QImage &image);
    void tileFailed(const QString &url);
};

// Tiles over HTTP with a disk cache, identifying the application in the user agent. One
// request per address at a time; a cached tile is answered from the cache without a
// request.
class NetworkTileProvider final : public TileProvider
{
    Q_OBJECT
public:
    // `cacheDirectory` empty: the application's cache folder, "map_tiles".
    explicit NetworkTileProvider(QString cacheDirectory = {}, QObject *parent = nullptr);
    ~NetworkTileProvider() override;

    void fetch(const QString &url) override;

    static QByteArray userAgent();
    // The provider the application's maps share.
    static NetworkTileProvider &shared();

private:
    void onFinished(QNetworkReply *reply);

    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_cache;
    QSet<QString> m_inFlight;
};
