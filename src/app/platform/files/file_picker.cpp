/*
 * Stores pictures as JPEG files of the app's own. prepare reads a picture, turns it upright and
 * shrinks it if needed, then hands it to keep, which also takes images already in memory. keep
 * creates the file and returns its path; failures in either are thrown as std::runtime_error.
 */
#include "platform/files/file_picker.h"

#include "platform/clock.h"
#include "platform/platform_registry.h"
#include "platform/private_files.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <stdexcept>

FilePicker &FilePicker::current()
{
    return PlatformRegistry::get<FilePicker>();
}

namespace PickedImages {

QString keep(const QImage &image, int quality, const QString &namePrefix, const QString &directory)
{
    QFile file;
    const QString target = directory.isEmpty() ? PrivateFiles::createScratchFile(namePrefix, QStringLiteral(".jpg"), file)
                                               : PrivateFiles::createFileIn(directory, namePrefix, QStringLiteral(".jpg"), file);
    if (target.isEmpty())
        throw std::runtime_error("The photo could not be saved.");
    if (!image.save(&file, "JPG", quality)) {
        file.close();
        // The file already exists by now, so a failed save would otherwise leave a partial picture
        // behind.
        QFile::remove(target);
        throw std::runtime_error("The photo could not be saved.");
    }
    file.close();
    return target;
}

QString prepare(const QString &source, int maxDimension, int quality, const QString &namePrefix, const QString &directory)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("The photo could not be read.");
    // The size is that of the upright picture. With a limit of 1200, 4000 × 3000 becomes 1200 ×
    // 900, while 1200 × 800 stays as it is.
    if (image.width() > maxDimension || image.height() > maxDimension)
        image = image.scaled(maxDimension, maxDimension, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return keep(image, quality, namePrefix, directory);
}

QString extensionOf(const QString &fileName)
{
    // The folders are dropped first, so a dot in one of them does not count: "a.b/Scan.PDF" gives
    // "pdf", "a.b/README" gives "readme" and "notes." gives an empty text.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

} // namespace PickedImages
