#pragma once

#include "platform/bluetooth_printer_link.h"

#include <memory>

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
