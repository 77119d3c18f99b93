#include "platform/native_plugins.h"

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/device_module.h"
#include "platform/lifecycle.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/private_files.h"
#include "platform/secure_store.h"
#include "platform/url_opener.h"

#include <QtCore/QStandardPaths>

namespace {

template <class Interface, class Make>
void installIfMissing(Make make)
{
    if (!PlatformRegistry::isInstalled<Interface>())
        PlatformRegistry::install<Interface>(make());
}

} // namespace

void registerNativePlugins()
{
    Logging::installMessageHandler();
    // Photos, opened documents and installers of runs that have ended go now.
    PrivateFiles::removeStaleScratch();
    // Qt's file dialog remembers the folders it visited; not in a file others can read.
    PrivateFiles::keepQtSettingsPrivate();

    // Connectivity and lifecycle.
    installIfMissing<Lifecycle>([] { return std::make_unique<QtLifecycle>(); });
    // Secure storage: the keychain, or an encrypted file where no keychain answers.
    installIfMissing<SecureStore>([] {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        auto file = std::make_unique<EncryptedFileSecureStore>(dir);
        // Without a session bus no keychain service can answer; asking would only wait.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return std::unique_ptr<SecureStore>(std::move(file));
        return std::unique_ptr<SecureStore>(
            std::make_unique<KeychainSecureStore>(QStringLiteral("Kavendu"), std::move(file)));
    });
    // Preferences, time and timers.
    installIfMissing<Preferences>([] { return std::make_unique<SettingsPreferences>(); });
    installIfMissing<Clock>([] { return std::make_unique<SystemClock>(); });
    installIfMissing<TimerFactory>([] { return std::make_unique<SystemTimerFactory>(); });
    // Clipboard and URL launching. The file pickers and the share sheet show dialogs, so
    // the widget library installs them (registerDialogPlugins).
    installIfMissing<Clipboard>([] { return std::make_unique<SystemClipboard>(); });
    installIfMissing<UrlOpener>([] { return std::make_unique<DesktopUrlOpener>(); });
    // Devices: position fixes, the Bluetooth receipt printer and the camera scanner, from
    // the device module the first time one of them is used.
    DeviceModule::installLayers();
}
