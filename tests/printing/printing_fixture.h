#pragma once

#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/printing/intake_receipt_document.h"
#include "services/printing/receipt_printer_config.h"
#include "support/fake_bluetooth_printer_link.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

// Constants and helpers shared by the printing tests.
namespace PrintingTest {

inline const QString printerMac = QStringLiteral("00:11:22:AA:BB:CC");
inline const QString otherPrinterMac = QStringLiteral("66:77:88:DD:EE:FF");

// The golden streams beside this header (written by golden/make_goldens.py).
inline QByteArray golden(const QString &name)
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("golden/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The local time every golden receipt was received at: 4 March 2025, 09:05.
inline QDateTime receiptTime()
{
    return QDateTime(QDate(2025, 3, 4), QTime(9, 5, 41));
}

inline ReceiptPrinterConfig bluetoothPrinter(const QString &mac = printerMac)
{
    ReceiptPrinterConfigChanges c;
    c.enabled = true;
    c.connectionKind = ReceiptPrinterConnectionKind::bluetooth;
    c.bluetoothMacAddress = mac;
    c.bluetoothDeviceName = QStringLiteral("XP-58 Receipt");
    return ReceiptPrinterConfig().copyWith(c);
}

inline ReceiptPrinterConfig networkPrinter(const QString &host, int port, int paperWidthMm = 80)
{
    ReceiptPrinterConfigChanges c;
    c.enabled = true;
    c.connectionKind = ReceiptPrinterConnectionKind::network;
    c.networkHost = host;
    c.networkPort = port;
    c.paperWidthMm = paperWidthMm;
    return ReceiptPrinterConfig().copyWith(c);
}

// The receipt of a walk-in delivery with every optional field left out, as the reception
// wizard fills it when the intake result and the selections hold nothing more.
inline IntakeReceiptDocument bareDocument()
{
    IntakeReceiptDocument d;
    d.batchId = QStringLiteral("new batch");
    d.farmerName = QStringLiteral("Farmer");
    d.measurementLabel = QStringLiteral("Moisture level");
    d.receivedAt = receiptTime();
    return d;
}

} // namespace PrintingTest

// Fresh platform doubles with a fake Bluetooth printer link installed.
class PrintingFixture : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        auto link = std::make_unique<FakeBluetoothPrinterLink>();
        m_link = link.get();
        PlatformRegistry::install<BluetoothPrinterLink>(std::move(link));
    }
    FakeBluetoothPrinterLink &link() { return *m_link; }
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }

    FakeBluetoothPrinterLink *m_link = nullptr;
};

namespace PrintingTest {

// Runs `task` on, storing its value once it ends, so a test can move the fake clock meanwhile.
template <typename T>
QCoro::Task<> collectInto(QCoro::Task<T> task, std::optional<T> *out)
{
    T value = co_await std::move(task);
    out->emplace(std::move(value));
}

} // namespace PrintingTest
