#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// One paired Bluetooth device as the platform reports it.
struct BluetoothPairedDevice {
    QString name;       // may be empty
    QString macAddress;

    bool operator==(const BluetoothPairedDevice &) const = default;
};

// Whether a printer connection is open and which printer it leads to.
struct BluetoothLinkStatus {
    bool connected = false;
    QString macAddress; // of the connected printer; empty when none
};

// A failure of the platform's Bluetooth stack; its text is shown to the operator.
class BluetoothLinkError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The device-wide link to a Bluetooth thermal printer (serial port profile). One printer
// connection at a time, shared by every print service of the device; it stays open after a
// job so the next one reuses it. Each operation may throw BluetoothLinkError.
class BluetoothPrinterLink
{
public:
    virtual ~BluetoothPrinterLink() = default;

    virtual QCoro::Task<bool> isBluetoothOn() = 0;
    virtual QCoro::Task<bool> isPermissionGranted() = 0;
    virtual QCoro::Task<BluetoothLinkStatus> connectionStatus() = 0;
    // Opens the connection to the printer; true once connected.
    virtual QCoro::Task<bool> connect(QString macAddress) = 0;
    // True once the printer has taken every byte.
    virtual QCoro::Task<bool> writeBytes(QByteArray bytes) = 0;
    // The paired devices, in the platform's order.
    virtual QCoro::Task<QList<BluetoothPairedDevice>> pairedDevices() = 0;
    // Closes the connection, or gives up a connect that is under way.
    virtual QCoro::Task<> disconnect() = 0;
};

// QtBluetooth in host mode: the local adapter's power state, BlueZ's paired devices over
// the system D-Bus and an RFCOMM socket to the printer's serial port service. Linux has no
// Bluetooth permission of its own, so the permission is granted whenever an adapter exists.
class QtBluetoothPrinterLink final : public BluetoothPrinterLink
{
public:
    QtBluetoothPrinterLink();
    ~QtBluetoothPrinterLink() override;

    QCoro::Task<bool> isBluetoothOn() override;
    QCoro::Task<bool> isPermissionGranted() override;
    QCoro::Task<BluetoothLinkStatus> connectionStatus() override;
    QCoro::Task<bool> connect(QString macAddress) override;
    QCoro::Task<bool> writeBytes(QByteArray bytes) override;
    QCoro::Task<QList<BluetoothPairedDevice>> pairedDevices() override;
    QCoro::Task<> disconnect() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
