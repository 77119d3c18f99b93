#pragma once

#include "platform/bluetooth_printer_link.h"
#include "platform/time_limit.h"

#include <QtCore/QStringList>

#include <memory>
#include <optional>

// A Bluetooth printer link of the test's making: the adapter's state, the paired devices
// and how a connect or a write answers (taken, refused, never answered, failed with an
// error) are set by the test; every connect, write and close is recorded.
class FakeBluetoothPrinterLink final : public BluetoothPrinterLink
{
public:
    enum class Reply { accept, refuse, hang, fail };

    FakeBluetoothPrinterLink();
    ~FakeBluetoothPrinterLink() override;

    bool bluetoothOn = true;
    bool permissionGranted = true;
    Reply connectReply = Reply::accept;
    Reply writeReply = Reply::accept;
    QString failureText = QStringLiteral("Bluetooth socket failure: connection reset");
    QList<BluetoothPairedDevice> paired;
    std::optional<QString> pairedFailure;

    // An open connection to `mac`, as if an earlier job had left it.
    void openConnectionTo(const QString &mac);
    const BluetoothLinkStatus &status() const { return m_status; }

    QStringList connectCalls;
    QList<QByteArray> written;
    int disconnectCalls = 0;
    // Connects and writes that hang right now.
    int pendingOperations() const { return *m_pendingCount; }

    QCoro::Task<bool> isBluetoothOn() override;
    QCoro::Task<bool> isPermissionGranted() override;
    QCoro::Task<BluetoothLinkStatus> connectionStatus() override;
    QCoro::Task<bool> connect(QString macAddress) override;
    QCoro::Task<bool> writeBytes(QByteArray bytes) override;
    QCoro::Task<QList<BluetoothPairedDevice>> pairedDevices() override;
    QCoro::Task<> disconnect() override;

private:
    // Waits until the link is closed (or the fake is gone); a hung operation then fails.
    static QCoro::Task<bool> hangUntilReleased(std::shared_ptr<TimeLimitNotifier> release, std::shared_ptr<int> pending);

    BluetoothLinkStatus m_status;
    std::shared_ptr<TimeLimitNotifier> m_release = std::make_shared<TimeLimitNotifier>();
    std::shared_ptr<int> m_pendingCount = std::make_shared<int>(0);
};
