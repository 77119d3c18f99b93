#pragma once

#include <QtCore/QString>

// Starts a downloaded installer. The update service calls it only with a file whose
// SHA-256 matched the release feed; tests install a recording double.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // Starts the installer at `verifiedPath`; false when the system refused.
    virtual bool launch(const QString &verifiedPath) = 0;

    // The installed launcher, else the system one.
    static InstallerLauncher &current();
};

// Windows: the system's handler for the file, else the file itself as a detached
// process. Elsewhere: the file marked executable for its owner and started detached,
// without arguments.
class SystemInstallerLauncher final : public InstallerLauncher
{
public:
    bool launch(const QString &verifiedPath) override;
};
