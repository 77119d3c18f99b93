#include "services/admin/evidence_image_loader.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace {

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
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QNetworkAccessManager &EvidenceImageLoader::network()
{
    if (SupabaseClient *client = Backend::client())
        return client->network();
    if (!m_ownNetwork)
        m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    return *m_ownNetwork;
}

void EvidenceImageLoader::loadUrl(const QUrl &url)
{
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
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
    QNetworkRequest request(url);
    request.setTransferTimeout(20000);
    QNetworkReply *reply = network().get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        Q_EMIT progressed(received, total > 0 ? total : -1);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QImage image;
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
            image.loadFromData(reply->readAll());
        if (image.isNull())
            Q_EMIT failed();
        else
            Q_EMIT loaded(image);
    });
}
