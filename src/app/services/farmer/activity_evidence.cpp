/*
 * Turns a photo's path into its storage name and an extension into a content type; objectPath goes
 * through objectExtension to deviceExtension, so the missing-extension fallback and the
 * lower-casing each sit in one place.
 */
#include "services/farmer/activity_evidence.h"

#include <QtCore/QFileInfo>

namespace ActivityEvidence {

QString deviceExtension(const QString &sourcePath)
{
    const QString name = QFileInfo(sourcePath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a name without a dot falls back: "IMG.1.PNG" gives "PNG", while "photo." gives an empty
    // text.
    if (dot < 0)
        return QStringLiteral("jpg");
    return name.mid(dot + 1);
}

QString objectExtension(const QString &devicePath)
{
    return deviceExtension(devicePath).toLower();
}

QString objectPath(const QString &userId, const QString &activityId, int index, const QString &devicePath)
{
    return userId + QLatin1Char('/') + activityId + QLatin1Char('/') + QString::number(index) + QLatin1Char('.')
        + objectExtension(devicePath);
}

QString mimeType(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (e == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

} // namespace ActivityEvidence
