#include "platform/private_files.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder = kOwnerFile | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

namespace PrivateFiles {

bool ensureDirectory(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    if ((QFile::permissions(path) & kOthers) == 0)
        return true;
    return QFile::setPermissions(path, kOwnerFolder);
}

bool restrictFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if ((info.permissions() & kOthers) == 0)
        return true;
    // Only the owner's read and write bits stay (an executable bit never belongs here).
    return QFile::setPermissions(path, info.permissions() & kOwnerFile);
}

bool ensureFile(const QString &path)
{
    if (!QFile::exists(path)) {
        QFile file(path);
        // Created with these permissions, so no moment exists in which others could open it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) && !QFile::exists(path))
            return false;
    }
    return restrictFile(path);
}

void restrictFilesIn(const QString &directory)
{
    const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        restrictFile(entry.absoluteFilePath());
}

} // namespace PrivateFiles
