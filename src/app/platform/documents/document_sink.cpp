#include "platform/documents/document_sink.h"

#include "platform/platform_registry.h"
#include "utils/safe_names.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("The file %1 could not be written: %2").arg(path, file.errorString()).toStdString());
    return path;
}

QString openFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/kavendu-documents");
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
