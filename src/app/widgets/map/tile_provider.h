#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

class HttpClient;
class HttpReply;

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

// Tiles over HTTP with a disk cache, identifying the application in the user agent by a
// package name. One request per address at a time; a cached tile is answered from the
// cache without a request. A tile is tens of kilobytes: its body is read as it arrives and
// one that passes kMaxTileBytes (or declares more) is dropped as a failed tile, before it
// is held whole. Tiles are decoded on a worker thread, never on the UI thread.
class NetworkTileProvider final : public TileProvider
{
    Q_OBJECT
public:
    static constexpr const char *kAppPackage = "com.kavendu.app";
    static constexpr const char *kImportPreviewPackage = "com.duvevor.kavendu";
    static constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;

    // `cacheDirectory` empty: the application's cache folder, "map_tiles".
    explicit NetworkTileProvider(QString cacheDirectory = {}, QByteArray userAgentPackage = kAppPackage,
                                 QObject *parent = nullptr);
    ~NetworkTileProvider() override;

    void fetch(const QString &url) override;

    // "Kavendu/<version> (<package>)".
    static QByteArray userAgent(const QByteArray &package = kAppPackage);
    QByteArray userAgentPackage() const { return m_package; }
    // The provider the application's maps share.
    static NetworkTileProvider &shared();
    // The provider of the plot import preview's street tiles, under the preview's own
    // package name and with a cache of its own.
    static NetworkTileProvider &importPreview();

private:
    struct Transfer;
    void onFinished(HttpReply *reply, const QString &url, const std::shared_ptr<Transfer> &transfer);
    void decode(const QString &url, QByteArray body);
    HttpClient &network();

    QByteArray m_package;
    QString m_cacheDirectory;
    std::unique_ptr<HttpClient> m_network; // made with the first request
    QSet<QString> m_inFlight;
};
