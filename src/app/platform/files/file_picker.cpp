#include "platform/files/file_picker.h"

#include "platform/clock.h"
#include "platform/platform_registry.h"

#include <QtCore/QAtomicInteger>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <stdexcept>

FilePicker &FilePicker::current()
{
    return PlatformRegistry::get<FilePicker>();
}

namespace PickedImages {

QString prepare(const QString &source, int maxDimension, int quality, const QString &namePrefix)
{
    QImageReader reader(source);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("The photo could not be read.");
    if (image.width() > maxDimension || image.height() > maxDimension)
        image = image.scaled(maxDimension, maxDimension, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(dir);
    // Several pictures may be prepared within one millisecond: a process-wide counter
    // keeps their names apart.
    static QAtomicInteger<quint32> counter;
    const QString target = QStringLiteral("%1/%2_%3_%4.jpg")
                               .arg(dir, namePrefix)
                               .arg(Clock::current().msecsSinceEpoch())
                               .arg(counter.fetchAndAddRelaxed(1));
    if (!image.save(target, "JPG", quality))
        throw std::runtime_error("The photo could not be saved.");
    return target;
}

QString extensionOf(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

} // namespace PickedImages
