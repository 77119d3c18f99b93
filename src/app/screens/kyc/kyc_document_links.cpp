/*
 * Turns a stored document address into a picture in two waits: first for a link, then for the
 * download behind it. Failures at either stage end in the same null pixmap, so the callback needs
 * a single test.
 */
#include "screens/kyc/kyc_document_links.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/network/http_wait.h"
#include "services/kyc/kyc_documents.h"

#include <QtCore/QPointer>
#include <QtGui/QPixmap>

#include <memory>

namespace {

// Parameters are taken by value because the caller's references may be gone once the coroutine
// suspends.
QCoro::Task<> fetch(QString address, QPointer<QObject> context, std::function<void(const QPixmap &)> done)
{
    QPixmap pixmap;
    try {
        const QString link = co_await KycDocuments::viewAddress(address);
        SupabaseClient *client = Backend::client();
        // The context may have died during the first wait; the download is then skipped.
        if (client && context) {
            HttpRequest request;
            request.url = QUrl(link);
            std::unique_ptr<HttpReply> reply(client->http().send(request));
            co_await replyFinished(reply.get());
            if (reply->error() == HttpReply::Error::none)
                pixmap.loadFromData(reply->readAll());
        }
    } catch (...) {
        pixmap = QPixmap();
    }
    if (context)
        done(pixmap);
}

} // namespace

namespace KycDocumentLinks {

void fetchImage(const QString &storedAddress, QObject *context, std::function<void(const QPixmap &)> done)
{
    fetch(storedAddress, QPointer<QObject>(context), std::move(done));
}

} // namespace KycDocumentLinks
