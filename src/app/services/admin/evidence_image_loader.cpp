/*
 * Turns a picture address into a decoded QImage. A web address goes straight to the request, a
 * storage object is first signed in a coroutine, and both paths meet in fetch(), which ties the
 * reply's signals to the loader's. The reply is remembered so that the destructor can cancel it.
 */
#include "services/admin/evidence_image_loader.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"


namespace {

// Parameters are taken by value because the coroutine can outlive its caller's stack frame.
QCoro::Task<> evidenceSignThenFetch(QPointer<EvidenceImageLoader> loader, QString objectPath,
                                    std::function<void(const QUrl &)> fetch)
{
    SupabaseClient *client = Backend::client();
    QUrl url;
    bool ok = false;
    if (client) {
        try {
            url = co_await client->storage().from(QStringLiteral("kyc-documents")).createSignedUrl(objectPath, 900);
            ok = url.isValid();
        } catch (...) {
            ok = false;
        }
    }
    // The loader may have been destroyed during the await, so this check comes before its signals
    // are used.
    if (!loader)
        co_return;
    if (!ok) {
        Q_EMIT loader->failed();
        co_return;
    }
    fetch(url);
}

} // namespace

EvidenceImageLoader::EvidenceImageLoader(QObject *parent) : QObject(parent) {}

EvidenceImageLoader::~EvidenceImageLoader()
{
    // Disconnecting first keeps a signal raised by the abort from reaching a half-destroyed
    // object.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

HttpClient &EvidenceImageLoader::network()
{
    if (SupabaseClient *client = Backend::client())
        return client->http();
    if (!m_ownNetwork)
        m_ownNetwork = NetworkModule::httpClient();
    return *m_ownNetwork;
}

void EvidenceImageLoader::loadUrl(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        // Queued, so a caller that connects right after loadUrl() still hears the failure.
        QMetaObject::invokeMethod(this, &EvidenceImageLoader::failed, Qt::QueuedConnection);
        return;
    }
    fetch(url);
}

void EvidenceImageLoader::loadKycObject(const QString &objectPath)
{
    QPointer<EvidenceImageLoader> self(this);
    evidenceSignThenFetch(self, objectPath, [self](const QUrl &url) {
        if (self)
            self->fetch(url);
    });
}

void EvidenceImageLoader::fetch(const QUrl &url)
{
    HttpRequest request;
    request.url = url;
    request.transferTimeout = std::chrono::milliseconds(20000);
    HttpReply *reply = network().send(request);
    m_reply = reply;
    connect(reply, &HttpReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        Q_EMIT progressed(received, total > 0 ? total : -1);
    });
    connect(reply, &HttpReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->status().value_or(0);
        QImage image;
        if (reply->error() == HttpReply::Error::none && status >= 200 && status < 300)
            image.loadFromData(reply->readAll());
        // An error, a status outside 200 to 299 and undecodable bytes all leave the image null, so
        // this one test covers them.
        if (image.isNull())
            Q_EMIT failed();
        else
            Q_EMIT loaded(image);
    });
}
