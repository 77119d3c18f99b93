/*
 * Turns a finished document's bytes into a file on disk. Both writers pass the suggested name
 * through safeFileName before it joins a path, and throw std::runtime_error on failure. writeInto
 * replaces a file in the given folder, whereas writePrivateCopy makes a new folder for each copy,
 * so two documents of one name do not collide.
 */
#include "platform/documents/document_sink.h"

#include "platform/platform_registry.h"
#include "utils/safe_names.h"
#include "platform/private_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <stdexcept>

DocumentSink &DocumentSink::current()
{
    return PlatformRegistry::get<DocumentSink>();
}

namespace DocumentFiles {

QString safeFileName(const QString &suggested)
{
    return SafeNames::fileName(suggested);
}

QString writeInto(const QString &folder, const QString &suggested, const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("The folder %1 could not be created.").arg(folder).toStdString());
    const QString path = QDir(folder).filePath(safeFileName(suggested));
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure before
    // that leaves an existing file of this name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("The file %1 could not be written: %2").arg(path, file.errorString()).toStdString());
    return path;
}

QString writePrivateCopy(const QString &suggested, const QByteArray &bytes)
{
    const QString scratch = PrivateFiles::scratchDirectory();
    if (scratch.isEmpty())
        throw std::runtime_error("The private folder for opened documents could not be made.");
    // A folder of its own per copy keeps the document's name for the program that shows it.
    QTemporaryDir folder(QDir(scratch).filePath(QStringLiteral("doc-XXXXXX")));
    // The folder has to outlive this function, since the caller gets a path inside it; the failure
    // branch below must therefore remove it by hand.
    folder.setAutoRemove(false);
    if (!folder.isValid())
        throw std::runtime_error("The private folder for opened documents could not be made.");
    const QString path = QDir(folder.path()).filePath(safeFileName(suggested));
    QFile file(path);
    // NewOnly makes the open fail if the file exists. flush() brings out errors of buffered bytes
    // while they can still be reported, as close() returns nothing.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        // Copied first, because close() clears the error text. The file is closed before its
        // folder goes, as Windows does not delete an open file.
        const QString reason = file.errorString();
        file.close();
        folder.remove();
        throw std::runtime_error(QStringLiteral("The file %1 could not be written: %2").arg(path, reason).toStdString());
    }
    file.close();
    return path;
}

QString filterFor(const QString &mimeType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid() || type.suffixes().isEmpty())
        return QString();
    QStringList patterns;
    for (const QString &suffix : type.suffixes())
        patterns.append(QStringLiteral("*.") + suffix);
    return QStringLiteral("%1 (%2)").arg(type.comment(), patterns.join(QLatin1Char(' ')));
}

} // namespace DocumentFiles
