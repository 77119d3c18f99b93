/*
 * Picks the launcher to use, a registered one before the built-in fallback, and hands an installer
 * file to the system without waiting for it to end.
 */
#include "platform/installer_launcher.h"

#include "platform/platform_registry.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

InstallerLauncher &InstallerLauncher::current()
{
    if (InstallerLauncher *installed = PlatformRegistry::find<InstallerLauncher>())
        return *installed;
    static SystemInstallerLauncher system;
    return system;
}

bool SystemInstallerLauncher::launch(const QString &verifiedPath)
{
    if (!QFile::exists(verifiedPath))
        return false;
#ifdef Q_OS_WIN
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(verifiedPath)))
        return true;
#else
    QFile file(verifiedPath);
    // Adds to the permissions already there; without the execute bit the file could not be started
    // below.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
#endif
    return QProcess::startDetached(verifiedPath, {});
}
