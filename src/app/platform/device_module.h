#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

class BluetoothPrinterLink;
class CodeScanner;
class Geolocation;

// The device layers that need large libraries of their own — the camera scanner (Qt
// Multimedia, zxing-cpp), the Bluetooth printer link (Qt Bluetooth, D-Bus) and position
// fixes (Qt Positioning) — live in a module beside the application module
// (data/devices.so). It is loaded the first time one of these layers is fetched, so a
// start that uses none of them never maps those libraries.
struct DeviceLayerMakers
{
    std::unique_ptr<Geolocation> (*geolocation)();
    std::unique_ptr<BluetoothPrinterLink> (*bluetoothPrinterLink)();
    std::unique_ptr<CodeScanner> (*codeScanner)();
};

// The module's one exported entry point.
#define KAVENDU_DEVICE_LAYERS_SYMBOL "kavendu_device_layers"
using KavenduDeviceLayersFn = const DeviceLayerMakers *(*)();

namespace DeviceModule {

// Where the makers come from; nothing set: the module file beside the application module.
// Tests and tools that link the layers in give them directly.
using Source = std::function<const DeviceLayerMakers *()>;
void setSource(Source source);

// The module's file, beside the application module.
QString defaultPath();

// The makers, the module loaded on the first call; nullptr when it cannot be loaded
// (the reason is logged once).
const DeviceLayerMakers *makers();

// Whether makers() has been asked for and answered.
bool isLoaded();

// Installs the three layers where none is installed, each made on first use. Without the
// module, position fixes and the Bluetooth link are absent and the scanner reports that
// the computer has no camera.
void installLayers();

} // namespace DeviceModule
