#include "platform/device_module.h"

#include "platform/bluetooth_printer_link.h"
#include "platform/geolocation.h"
#include "platform/module_memory.h"
#include "platform/platform_registry.h"
#include "platform/scanning/code_scanner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeviceModule, "kavendu.platform.devices")

namespace {

struct ModuleState
{
    DeviceModule::Source source;
    bool asked = false;
    const DeviceLayerMakers *makers = nullptr;
    std::unique_ptr<QLibrary> library;
};

ModuleState &moduleState()
{
    static ModuleState state;
    return state;
}

const DeviceLayerMakers *loadModuleFile(ModuleState &state)
{
    state.library = std::make_unique<QLibrary>(DeviceModule::defaultPath());
    const auto entry = reinterpret_cast<KavenduDeviceLayersFn>(state.library->resolve(KAVENDU_DEVICE_LAYERS_SYMBOL));
    if (!entry) {
        qCWarning(lcDeviceModule).noquote() << QStringLiteral("[Devices] The device module could not be loaded: ")
                + state.library->errorString();
        return nullptr;
    }
    ModuleMemory::releaseRelocationRecords(reinterpret_cast<const void *>(entry));
    return entry();
}

// A scanner for a computer without the device module: no camera, no picture reading.
class UnavailableCodeScanner final : public CodeScanner
{
public:
    Status status() const override { return m_status; }
    void start() override
    {
        m_status = Status::noCamera;
        Q_EMIT statusChanged(m_status);
        Q_EMIT cameraUnavailable(noCameraMessage());
    }
    void stop() override
    {
        m_status = Status::stopped;
        Q_EMIT statusChanged(m_status);
    }
    bool torchAvailable() const override { return false; }
    bool torchOn() const override { return false; }
    void setTorch(bool) override {}
    QCoro::Task<QImage> takeStill() override
    {
        throw CameraUnavailableError();
        co_return QImage();
    }
    QList<ScannedCode> decodeImageFile(const QString &) override
    {
        throw std::runtime_error("Codes cannot be read from pictures on this computer.");
    }

private:
    Status m_status = Status::stopped;
};

} // namespace

void DeviceModule::setSource(Source source)
{
    ModuleState &state = moduleState();
    state.source = std::move(source);
    state.asked = false;
    state.makers = nullptr;
}

QString DeviceModule::defaultPath()
{
#if defined(_WIN32)
    const QString file = QStringLiteral("data/devices.dll");
#else
    const QString file = QStringLiteral("data/devices.so");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(file);
}

const DeviceLayerMakers *DeviceModule::makers()
{
    ModuleState &state = moduleState();
    if (!state.asked) {
        state.asked = true;
        state.makers = state.source ? state.source() : loadModuleFile(state);
        if (state.makers)
            qCInfo(lcDeviceModule) << "[Devices] device layers loaded";
    }
    return state.makers;
}

bool DeviceModule::isLoaded()
{
    return moduleState().asked;
}

void DeviceModule::installLayers()
{
    if (!PlatformRegistry::isInstalled<Geolocation>())
        PlatformRegistry::installOnFirstUse<Geolocation>([]() -> std::unique_ptr<Geolocation> {
            const DeviceLayerMakers *made = makers();
            return made && made->geolocation ? made->geolocation() : nullptr;
        });
    if (!PlatformRegistry::isInstalled<BluetoothPrinterLink>())
        PlatformRegistry::installOnFirstUse<BluetoothPrinterLink>([]() -> std::unique_ptr<BluetoothPrinterLink> {
            const DeviceLayerMakers *made = makers();
            return made && made->bluetoothPrinterLink ? made->bluetoothPrinterLink() : nullptr;
        });
    if (!PlatformRegistry::isInstalled<CodeScanner>())
        PlatformRegistry::installOnFirstUse<CodeScanner>([]() -> std::unique_ptr<CodeScanner> {
            const DeviceLayerMakers *made = makers();
            if (made && made->codeScanner)
                return made->codeScanner();
            return std::make_unique<UnavailableCodeScanner>();
        });
}
