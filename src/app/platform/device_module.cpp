/*
 * Hands out the device layers from a table of makers that one shared FirstUseModule fetches and
 * remembers. installLayers only registers factories; the first fetch of a layer runs its factory,
 * which calls makers() and so loads the module. Without a maker the position and Bluetooth
 * factories give nullptr, while the scanner's falls back to a class that reports no camera.
 * setSource changes where the table comes from.
 */
#include "platform/device_module.h"

#include "platform/bluetooth_printer_link.h"
#include "platform/first_use_module.h"
#include "platform/geolocation.h"
#include "platform/platform_registry.h"
#include "platform/scanning/code_scanner.h"

#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcDeviceModule, "kavendu.platform.devices")

namespace {

FirstUseModule &module()
{
    static FirstUseModule module({QStringLiteral("devices"), KAVENDU_DEVICE_LAYERS_SYMBOL, QStringLiteral("Devices"),
                                  QStringLiteral("device")},
                                 [](QFunctionPointer entry) -> const void * {
                                     // The table travels as const void * from here and makers()
                                     // casts it back, so both ends must mean DeviceLayerMakers;
                                     // nothing checks the type in between.
                                     return reinterpret_cast<KavenduDeviceLayersFn>(entry)();
                                 },
                                 lcDeviceModule());
    return module;
}

// A scanner for a computer without the device module: no camera, no picture reading.
class UnavailableCodeScanner final : public CodeScanner
{
public:
    Status status() const override { return m_status; }
    void start() override
    {
        // Set before the signals, so that a slot calling status() already reads noCamera.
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
        // Not reached, but co_return makes this a coroutine: the exception is kept in the task and
        // thrown where it is awaited, not at the call.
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
    // An empty source is passed on empty. Wrapped in the lambda below it would count as set, and
    // calling it would throw std::bad_function_call instead of falling back to the module file.
    if (!source) {
        module().setSource({});
        return;
    }
    module().setSource([source = std::move(source)]() -> const void * { return source(); });
}

QString DeviceModule::defaultPath()
{
    return module().path();
}

const DeviceLayerMakers *DeviceModule::makers()
{
    return static_cast<const DeviceLayerMakers *>(module().table());
}

bool DeviceModule::isLoaded()
{
    return module().isLoaded();
}

void DeviceModule::installLayers()
{
    if (!PlatformRegistry::isInstalled<Geolocation>())
        PlatformRegistry::installOnFirstUse<Geolocation>([]() -> std::unique_ptr<Geolocation> {
            // Null when no table could be had; the maker itself is tested too, as a table may
            // leave one out.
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
