#pragma once

#include "utils/core_export.h"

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
class KAVENDU_CORE_EXPORT BluetoothPrinterLink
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
