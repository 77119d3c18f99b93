/*
 * Handles the files behind a KYC application: it keeps and clears the capture folder, checks
 * sizes, names uploads and turns stored addresses back into object names. The folder functions
 * touch the disk and viewAddress calls the backend; the rest work on the text or size they are
 * given. isUploaded separates the two forms a document value can take, and fileNameOf,
 * objectNameFromAddress and, through it, viewAddress depend on that test. The size checks only
 * return a refusal text or nothing, so stopping the file is up to the caller.
 */
#include "services/kyc/kyc_documents.h"

#include "platform/backend/supabase_storage.h"
#include "platform/private_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <algorithm>

namespace KycDocuments {

QString captureDirectory()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // An unknown data location and a folder that could not be prepared both give an empty string,
    // which callers must test before using it.
    if (data.isEmpty())
        return {};
    const QString folder = QDir(data).filePath(QStringLiteral("kyc-captures"));
    return PrivateFiles::ensureDirectory(folder) ? folder : QString();
}

int removeCapturesNotIn(const QStringList &references)
{
    const QString folder = captureDirectory();
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        const QString path = file.absoluteFilePath();
        const QString native = QDir::toNativeSeparators(path);
        // Matching is by substring, because a reference may be a joined "front|back" pair or a
        // whole payload that holds the path. With an empty list nothing matches and every capture
        // is up for removal, so callers must pass all references that still count.
        const bool used = std::any_of(references.cbegin(), references.cend(), [&](const QString &text) {
            return text.contains(path) || text.contains(native);
        });
        if (!used && QFile::remove(path))
            ++removed;
    }
    return removed;
}

bool isUploaded(const QString &value)
{
    return value.startsWith(QLatin1String("http"));
}

QString fileNameOf(const QString &value)
{
    // The later of the two separators wins; with neither, both searches give -1 and the whole
    // value is the name.
    const qsizetype cut = std::max(value.lastIndexOf(QLatin1Char('/')), value.lastIndexOf(QLatin1Char('\\')));
    QString name = cut < 0 ? value : value.mid(cut + 1);
    if (isUploaded(value)) {
        // The query is cut from addresses only: "deed.pdf?x=1" at the end of one becomes
        // "deed.pdf", while a "?" in a local file name is kept.
        const qsizetype query = name.indexOf(QLatin1Char('?'));
        if (query >= 0)
            name.truncate(query);
    }
    return name;
}

QString extensionOf(const QString &value)
{
    const QString name = fileNameOf(value);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isDocumentKind(const QString &extension)
{
    static const QStringList kinds{QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                                   QStringLiteral("dox"), QStringLiteral("txt")};
    return kinds.contains(extension.toLower());
}

qint64 sizeLimitFor(const QString &extension)
{
    // "txt" is not in this list: isDocumentKind counts it as a document, yet it gets the 5 MB
    // image limit.
    static const QStringList large{QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"),
                                   QStringLiteral("dox")};
    return large.contains(extension.toLower()) ? documentLimitBytes : imageLimitBytes;
}

std::optional<QString> pickedFileRefusal(const QString &fileName, qint64 sizeBytes)
{
    // The picker's rule: the whole name counts as the extension when it has no ".".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    // "scan.pdf" with 6,000,000 bytes passes under 15,728,640, while "photo.jpg" of the same size
    // is over 5,242,880 and is refused.
    const qint64 limit = sizeLimitFor(extension);
    if (sizeBytes <= limit)
        return std::nullopt;
    return QStringLiteral("File size exceeds the ") + (limit == documentLimitBytes ? QStringLiteral("15MB") : QStringLiteral("5MB"))
        + QStringLiteral(" limit for this file type.");
}

std::optional<QString> capturedPhotoRefusal(qint64 sizeBytes)
{
    if (sizeBytes <= imageLimitBytes)
        return std::nullopt;
    return QStringLiteral("Captured image exceeds the 5MB limit. Please compress it or retake.");
}

QString objectName(Slot slot, const QString &phone, qint64 msecsSinceEpoch, const QString &localPath)
{
    QString prefix;
    QString fallback = QStringLiteral("jpg");
    switch (slot) {
    case Slot::idFront:
        prefix = QStringLiteral("id_front_");
        break;
    case Slot::idBack:
        prefix = QStringLiteral("id_back_");
        break;
    case Slot::deed:
        prefix = QStringLiteral("deed_");
        fallback = QStringLiteral("pdf");
        break;
    }
    // The file name's own extension: a "." in a folder name is not one.
    const QString name = fileNameOf(localPath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without "." or ending in one takes the fallback; otherwise the extension keeps its
    // case, unlike in extensionOf. Slot idFront, phone 123, time 1000 and "a.b/scan" give
    // "id_front_123_1000.jpg".
    const QString extension = dot < 0 || dot == name.size() - 1 ? fallback : name.mid(dot + 1);
    return prefix + phone + QLatin1Char('_') + QString::number(msecsSinceEpoch) + QLatin1Char('.') + extension;
}

std::optional<QString> objectNameFromAddress(const QString &address)
{
    if (!isUploaded(address))
        return std::nullopt;
    // Taking only the path drops the query, and decoding comes before the segment check so that
    // escaped dots are seen.
    const QString path = QUrl(address).path(QUrl::FullyDecoded);
    for (const char *marker : {"/object/public/", "/object/sign/", "/object/authenticated/"}) {
        const QString prefix = QString::fromLatin1(marker) + QLatin1String(bucket) + QLatin1Char('/');
        const qsizetype at = path.indexOf(prefix);
        if (at >= 0) {
            // The decoded path may carry "." or ".." segments (sent as %2E%2E): such a name
            // would lead out of the bucket, so it names no KYC object.
            return StorageBucket::checkedObjectPath(path.mid(at + prefix.size()));
        }
    }
    return std::nullopt;
}

} // namespace KycDocuments

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"

namespace KycDocuments {

QCoro::Task<QString> viewAddress(QString storedAddress, int expiresInSeconds)
{
    const std::optional<QString> name = objectNameFromAddress(storedAddress);
    SupabaseClient *client = Backend::client();
    // A local path, an object outside the bucket or a missing client gives the value back
    // unchanged, with no backend call.
    if (!name || !client)
        co_return storedAddress;
    try {
        const QUrl link = co_await client->storage().from(QString::fromLatin1(bucket)).createSignedUrl(*name, expiresInSeconds);
        co_return link.toString();
    } catch (...) {
        // The bucket may not sign (a public bucket without signing rights): fall back to
        // the stored address; the reason is not logged, as it would name the document.
    }
    co_return storedAddress;
}

} // namespace KycDocuments
