#pragma once

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

class HttpClient;
class HttpReply;
class QUrl;

// What one picture may cost.
struct RemoteImageLimits
{
    qint64 maxBodyBytes = 8 * 1024 * 1024; // the reply body
    qint64 maxPixels = 24'000'000;         // width × height the picture declares, before decoding
    int longestSide = 1024;                // larger pictures are decoded scaled down to this
    int transferTimeoutMs = 20000;         // without a byte for this long the fetch fails
    int deadlineMs = 60000;                // however its bytes trickle, a fetch ends by then
    qint64 diskCacheBytes = 64LL * 1024 * 1024;
    int memoryCacheBytes = 48 * 1024 * 1024; // decoded pictures kept in memory
};

// The one loader of pictures at web addresses (product photos, category pictures): fetched
// asynchronously, kept in a private disk cache (standard HTTP caching)
// and as decoded pictures in memory, within RemoteImageLimits. Bodies above the byte limit,
// pictures declaring more pixels than allowed and replies that are not pictures fail
// without being decoded; decoding runs off the UI thread. Only https addresses are
// fetched, and the backend project's own origin (a local project may serve plain http);
// a redirect has to stay within the same rule. A fetch that has not finished by its
// deadline fails as a network failure does. Each address is fetched once at a time;
// a failure of the network itself (or a server error) is tried again when the picture is
// asked for a minute later, a refused or unusable picture is not.
class RemoteImageLoader : public QObject
{
    Q_OBJECT
public:
    enum class Status { unknown, loading, ready, failed };

    // The process's loader; its disk cache is the "pictures" folder of the application's
    // cache location.
    static RemoteImageLoader &shared();

    explicit RemoteImageLoader(const QString &cacheDirectory, RemoteImageLimits limits = {}, QObject *parent = nullptr);
    ~RemoteImageLoader() override;

    static bool isAllowed(const QUrl &url);
    // True when the text is a web address ("http://" or "https://"), allowed or not.
    static bool isWebAddress(const QString &text);

    // The decoded picture when memory holds it; otherwise starts fetching it (unless it is
    // already on its way or has failed for good) and returns a null image; finished()
    // follows.
    QImage image(const QString &address);
    Status status(const QString &address) const;
    const RemoteImageLimits &limits() const { return m_limits; }
    QString cacheDirectory() const;
    // Forgets the decoded pictures and the failures (the disk cache stays).
    void clearMemory();

Q_SIGNALS:
    // The fetch of `address` ended: `ok` with the picture now in memory.
    void finished(const QString &address, bool ok);

private:
    void fetch(const QString &address);
    void onReplyFinished(HttpReply *reply, const QString &address);
    HttpClient &network();
    void decode(const QString &address, QByteArray body);
    void fail(const QString &address, bool forGood);

    RemoteImageLimits m_limits;
    QString m_cacheDirectory;
    std::unique_ptr<HttpClient> m_network; // made with the first request
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;            // refused or unusable: not fetched again
    QHash<QString, qint64> m_retryAt;  // the network failed: fetched again from this time on (Clock)
};
