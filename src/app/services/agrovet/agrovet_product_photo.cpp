/*
 * Builds a storage name for a product photo, uploads the local file under it and returns the
 * public address. The upload takes its name from the naming function with the current time, and
 * reads the whole file into memory before it waits on the network. Problems inside the upload are
 * thrown to its own catch block, so the caller gets an address or nothing.
 */
#include "services/agrovet/agrovet_product_photo.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/finance/finance_errors.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>

Q_LOGGING_CATEGORY(lcAgrovetPhoto, "kavendu.agrovet.photo")

namespace AgrovetProductPhoto {

// The id is trimmed first, so " P1 " at 1700 gives "products/P1-1700.jpg". The time part gives a
// photo taken at a later millisecond a name of its own.
std::optional<QString> objectName(const QString &productId, qint64 nowMs)
{
    const QString id = productId.trimmed();
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String(".."))
        return std::nullopt;
    return StorageBucket::checkedObjectPath(QStringLiteral("products/") + id + QLatin1Char('-') + QString::number(nowMs)
                                            + QStringLiteral(".jpg"));
}

QCoro::Task<std::optional<QString>> uploadProductImage(AppState &state, QString filePath, QString productId)
{
    SupabaseClient *client = Backend::client();
    if (!client || !state.isSupabaseActive() || !state.isOnline)
        co_return std::nullopt;
    std::optional<QString> result;
    try {
        const std::optional<QString> name = objectName(productId, Clock::current().msecsSinceEpoch());
        // Thrown inside the try, so a bad id ends in the log and an empty result like any other
        // failure.
        if (!name)
            throw std::runtime_error("The product id does not make a photo name.");
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The photo file could not be read.");
        const QByteArray bytes = file.readAll();
        file.close();
        StorageUploadOptions options;
        // The type is judged by the file extension alone, without reading the content. An unknown
        // extension gives application/octet-stream, and then the default of the options is kept.
        const QString mime = QMimeDatabase().mimeTypeForFile(QFileInfo(filePath), QMimeDatabase::MatchExtension).name();
        if (mime != QLatin1String("application/octet-stream") && !mime.isEmpty())
            options.contentType = mime.toUtf8();
        const StorageBucket bucket = client->storage().from(QStringLiteral("agrovet_product_images"));
        co_await bucket.upload(*name, bytes, options);
        const QUrl address = bucket.getPublicUrl(*name);
        // An empty address leaves the result unset even though the upload went through.
        if (!address.isEmpty())
            result = address.toString();
    } catch (...) {
        qCWarning(lcAgrovetPhoto).noquote() << QStringLiteral("Failed to upload product image to Supabase Storage: ")
                                                   + FinanceErrors::errorText(std::current_exception());
    }
    co_return result;
}

} // namespace AgrovetProductPhoto
