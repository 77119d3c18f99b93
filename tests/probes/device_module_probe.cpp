// Loads the device module data/devices.so beside the application module, as the program
// does on first use, makes each device layer and prints what it found, for tests/launcher.
// Like the device module it links only app.so: every call into the application is one
// that app.so exports.
#include "platform/bluetooth_printer_link.h"
#include "platform/device_module.h"
#include "platform/geolocation.h"
#include "platform/scanning/code_scanner.h"

#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: device_module_probe DATA_DIR\n");
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    QLibrary app(data.filePath(QStringLiteral("app.so")));
    if (!app.load()) {
        std::printf("app failed %s\n", qPrintable(app.errorString()));
        return 1;
    }
    QLibrary devices(data.filePath(QStringLiteral("devices.so")));
    const auto entry = reinterpret_cast<KavenduDeviceLayersFn>(devices.resolve(KAVENDU_DEVICE_LAYERS_SYMBOL));
    if (!entry) {
        std::printf("devices failed %s\n", qPrintable(devices.errorString()));
        return 1;
    }
    const DeviceLayerMakers *makers = entry();
    std::unique_ptr<Geolocation> geolocation = makers->geolocation();
    std::unique_ptr<BluetoothPrinterLink> link = makers->bluetoothPrinterLink();
    std::unique_ptr<CodeScanner> scanner = makers->codeScanner();
    std::printf("geolocation %s\n", geolocation ? "made" : "missing");
    std::printf("bluetooth %s\n", link ? "made" : "missing");
    if (!scanner) {
        std::printf("scanner missing\n");
        return 1;
    }
    QString unavailable;
    QObject::connect(scanner.get(), &CodeScanner::cameraUnavailable, [&](const QString &text) { unavailable = text; });
    scanner->start();
    const bool running = scanner->status() == CodeScanner::Status::running;
    std::printf("scanner %s\n", running ? "running" : "no camera");
    if (!running)
        std::printf("scanner says %s\n", qPrintable(unavailable));
    scanner->stop();
    return 0;
}
