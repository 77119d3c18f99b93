/*
 * Supplies the makers of the geolocation, printer link and code scanner, built once on the first
 * call and kept until exit; they must stand in the order DeviceLayerMakers expects.
 */
#include "devices/device_layers.h"

#include "devices/camera_code_scanner.h"
#include "devices/qt_bluetooth_printer_link.h"
#include "devices/qt_geolocation.h"

const DeviceLayerMakers &linkedDeviceLayers()
{
    static const DeviceLayerMakers makers{
        []() -> std::unique_ptr<Geolocation> { return std::make_unique<QtGeolocation>(); },
        []() -> std::unique_ptr<BluetoothPrinterLink> { return std::make_unique<QtBluetoothPrinterLink>(); },
        []() -> std::unique_ptr<CodeScanner> { return std::make_unique<CameraCodeScanner>(); },
    };
    return makers;
}
