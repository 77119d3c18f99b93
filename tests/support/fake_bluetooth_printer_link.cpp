/*
 * Answers printer link calls from fields the test sets. connect() and writeBytes() pick their
 * outcome from a Reply value; a hanging one suspends on a shared notifier until disconnect() or
 * the destructor signals it, and then returns false. A successful connect() or openConnectionTo()
 * marks the link connected, which writeBytes() requires.
 */
#include "support/fake_bluetooth_printer_link.h"

#include <qcoro/qcorosignal.h>

FakeBluetoothPrinterLink::FakeBluetoothPrinterLink() = default;

FakeBluetoothPrinterLink::~FakeBluetoothPrinterLink()
{
    // Wakes hung operations so that their coroutines do not stay suspended after the fake is gone.
    Q_EMIT m_release->settled();
}

void FakeBluetoothPrinterLink::openConnectionTo(const QString &mac)
{
    m_status.connected = true;
    m_status.macAddress = mac;
}

// Static, with shared pointers taken by value: the coroutine may resume while the fake is being
// destroyed, so it must not touch this.
QCoro::Task<bool> FakeBluetoothPrinterLink::hangUntilReleased(std::shared_ptr<TimeLimitNotifier> release,
                                                               std::shared_ptr<int> pending)
{
    ++*pending;
    co_await qCoro(release.get(), &TimeLimitNotifier::settled);
    --*pending;
    co_return false;
}

QCoro::Task<bool> FakeBluetoothPrinterLink::isBluetoothOn()
{
    co_return bluetoothOn;
}

QCoro::Task<bool> FakeBluetoothPrinterLink::isPermissionGranted()
{
    co_return permissionGranted;
}

QCoro::Task<BluetoothLinkStatus> FakeBluetoothPrinterLink::connectionStatus()
{
    co_return m_status;
}

QCoro::Task<bool> FakeBluetoothPrinterLink::connect(QString macAddress)
{
    // Recorded before the outcome is chosen, so refused, failed and hung attempts count too.
    connectCalls.append(macAddress);
    if (connectReply == Reply::fail)
        throw BluetoothLinkError(failureText.toStdString());
    if (connectReply == Reply::refuse)
        co_return false;
    if (connectReply == Reply::hang) {
        const std::shared_ptr<TimeLimitNotifier> release = m_release;
        const std::shared_ptr<int> pending = m_pendingCount;
        const bool connected = co_await hangUntilReleased(release, pending);
        co_return connected;
    }
    openConnectionTo(macAddress);
    co_return true;
}

QCoro::Task<bool> FakeBluetoothPrinterLink::writeBytes(QByteArray bytes)
{
    // Checked before writeReply, so a write on a closed link returns false even when set to fail
    // or hang.
    if (!m_status.connected)
        co_return false;
    if (writeReply == Reply::fail)
        throw BluetoothLinkError(failureText.toStdString());
    if (writeReply == Reply::refuse)
        co_return false;
    if (writeReply == Reply::hang) {
        const std::shared_ptr<TimeLimitNotifier> release = m_release;
        const std::shared_ptr<int> pending = m_pendingCount;
        const bool taken = co_await hangUntilReleased(release, pending);
        co_return taken;
    }
    // Reached only by accepted writes.
    written.append(bytes);
    co_return true;
}

QCoro::Task<QList<BluetoothPairedDevice>> FakeBluetoothPrinterLink::pairedDevices()
{
    if (pairedFailure)
        throw BluetoothLinkError(pairedFailure->toStdString());
    co_return paired;
}

QCoro::Task<> FakeBluetoothPrinterLink::disconnect()
{
    ++disconnectCalls;
    // Reset before the release, so code woken by it already sees a closed link.
    m_status = BluetoothLinkStatus();
    Q_EMIT m_release->settled();
    co_return;
}
