/*
 * Keeps at most one RFCOMM socket to a printer and answers questions about the adapter and its
 * paired devices. connect drops the previous socket, opens a new one and records its address once
 * connected; writeBytes then sends through that socket, and disconnect or the destructor drops it.
 * Waiting is done by forwarding several signals into one local notifier and checking the socket
 * again after each wake-up. The paired list does not use the socket: it comes from a D-Bus call
 * whose nested reply is unpacked by hand.
 */
#include "devices/qt_bluetooth_printer_link.h"

#include "platform/time_limit.h"

#include <QtBluetooth/QBluetoothAddress>
#include <QtBluetooth/QBluetoothLocalDevice>
#include <QtBluetooth/QBluetoothSocket>
#include <QtBluetooth/QBluetoothUuid>
#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include <qcoro/qcorosignal.h>

namespace {

// Gives the address one spelling, so " aa:bb:cc:dd:ee:ff" is reported by connectionStatus as
// "AA:BB:CC:DD:EE:FF".
QString bluetoothNormalizedMac(const QString &mac)
{
    return mac.trimmed().toUpper();
}

// The paired devices among BlueZ's managed objects (a{oa{sa{sv}}}), in the reply's order.
QList<BluetoothPairedDevice> bluetoothPairedFromManagedObjects(const QDBusArgument &objects)
{
    QList<BluetoothPairedDevice> devices;
    objects.beginMap();
    while (!objects.atEnd()) {
        // QDBusArgument is read strictly forward, so each map and entry opened must be closed in
        // turn, and entries of no interest are still read out.
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString interfaceName;
            QVariantMap properties;
            objects >> interfaceName >> properties;
            objects.endMapEntry();
            // Other interfaces, such as the adapter's own, are passed over. A missing Paired
            // property reads as false, and a missing Name gives an empty name.
            if (interfaceName == QLatin1String("org.bluez.Device1")
                && properties.value(QStringLiteral("Paired")).toBool()) {
                devices.append({properties.value(QStringLiteral("Name")).toString(),
                                properties.value(QStringLiteral("Address")).toString()});
            }
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return devices;
}

} // namespace

struct QtBluetoothPrinterLink::Private {
    QPointer<QBluetoothSocket> socket;
    QString connectedMac;
    // Fired when the connection is given up, so a connect or write under way stops waiting.
    TimeLimitNotifier released;

    void dropSocket()
    {
        // deleteLater rather than delete, because the drop can happen while a coroutine or one of
        // the socket's own signals is still using it.
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        socket = nullptr;
        connectedMac.clear();
        // Emitted last, so whoever wakes finds the socket and address already cleared.
        Q_EMIT released.settled();
    }
};

QtBluetoothPrinterLink::QtBluetoothPrinterLink() : d(std::make_unique<Private>()) {}

QtBluetoothPrinterLink::~QtBluetoothPrinterLink()
{
    d->dropSocket();
}

QCoro::Task<bool> QtBluetoothPrinterLink::isBluetoothOn()
{
    QBluetoothLocalDevice adapter;
    // Connectable and discoverable modes both count as on; without a valid adapter the answer is
    // false.
    co_return adapter.isValid() && adapter.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
}

QCoro::Task<bool> QtBluetoothPrinterLink::isPermissionGranted()
{
    QBluetoothLocalDevice adapter;
    co_return adapter.isValid();
}

QCoro::Task<BluetoothLinkStatus> QtBluetoothPrinterLink::connectionStatus()
{
    BluetoothLinkStatus status;
    // The live state is asked because the socket object and connectedMac stay in place when the
    // printer ends the connection.
    if (d->socket && d->socket->state() == QBluetoothSocket::SocketState::ConnectedState) {
        status.connected = true;
        status.macAddress = d->connectedMac;
    }
    co_return status;
}

QCoro::Task<bool> QtBluetoothPrinterLink::connect(QString macAddress)
{
    // Runs before the address is checked, so a call with an unreadable address also ends the
    // current connection.
    d->dropSocket();
    const QBluetoothAddress address(macAddress.trimmed());
    if (address.isNull())
        co_return false;

    auto *socket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol);
    d->socket = socket;
    TimeLimitNotifier changed;
    // One notifier stands for all of these signals, so a single co_await covers them; which one
    // fired is not kept, and the loop below looks at the socket instead.
    QObject::connect(socket, &QBluetoothSocket::connected, &changed, &TimeLimitNotifier::settled);
    QObject::connect(socket, &QBluetoothSocket::disconnected, &changed, &TimeLimitNotifier::settled);
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, &changed, &TimeLimitNotifier::settled);
    QObject::connect(&d->released, &TimeLimitNotifier::settled, &changed, &TimeLimitNotifier::settled);
    const QBluetoothUuid serialPort(QBluetoothUuid::ServiceClassUuid::SerialPort);
    socket->connectToService(address, serialPort);
    // The socket can be deleted while this coroutine is suspended; the guard then turns null
    // instead of dangling.
    QPointer<QBluetoothSocket> guard(socket);
    // The error is tested too, since a failed attempt never reaches ConnectedState.
    while (guard && guard->state() != QBluetoothSocket::SocketState::ConnectedState
           && guard->error() == QBluetoothSocket::SocketError::NoSocketError) {
        co_await qCoro(&changed, &TimeLimitNotifier::settled);
    }
    const bool connected = guard && guard->state() == QBluetoothSocket::SocketState::ConnectedState;
    // A failed attempt clears only its own socket: another connect may have put a newer one in
    // d->socket during the wait.
    if (connected)
        d->connectedMac = bluetoothNormalizedMac(macAddress);
    else if (guard && d->socket == guard)
        d->dropSocket();
    co_return connected;
}

QCoro::Task<bool> QtBluetoothPrinterLink::writeBytes(QByteArray bytes)
{
    QPointer<QBluetoothSocket> socket = d->socket;
    if (!socket || socket->state() != QBluetoothSocket::SocketState::ConnectedState)
        co_return false;
    TimeLimitNotifier changed;
    QObject::connect(socket, &QBluetoothSocket::bytesWritten, &changed, &TimeLimitNotifier::settled);
    QObject::connect(socket, &QBluetoothSocket::disconnected, &changed, &TimeLimitNotifier::settled);
    QObject::connect(socket, &QBluetoothSocket::errorOccurred, &changed, &TimeLimitNotifier::settled);
    QObject::connect(&d->released, &TimeLimitNotifier::settled, &changed, &TimeLimitNotifier::settled);
    // write returns the number of bytes accepted, or -1 on failure. An empty array gives 0 for 0,
    // skips the loop and returns true.
    if (socket->write(bytes) != bytes.size())
        co_return false;
    // bytesWritten may come once per chunk, so the wait repeats until the buffer is empty or the
    // connection is lost. An empty buffer means the bytes left the socket, not that the printer
    // has printed them.
    while (socket && socket->state() == QBluetoothSocket::SocketState::ConnectedState && socket->bytesToWrite() > 0)
        co_await qCoro(&changed, &TimeLimitNotifier::settled);
    co_return socket && socket->state() == QBluetoothSocket::SocketState::ConnectedState
        && socket->bytesToWrite() == 0;
}

QCoro::Task<QList<BluetoothPairedDevice>> QtBluetoothPrinterLink::pairedDevices()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        throw BluetoothLinkError("The Bluetooth service is not available on this device.");
    const QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                       QStringLiteral("GetManagedObjects"));
    QDBusPendingCallWatcher watcher(bus.asyncCall(request));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // An error reply, for example when BlueZ is not running, passes its own message on to the
    // caller.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw BluetoothLinkError(reply.errorMessage().toStdString());
    // constFirst needs a non-empty list.
    if (reply.arguments().isEmpty())
        co_return QList<BluetoothPairedDevice>();
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    co_return bluetoothPairedFromManagedObjects(objects);
}

QCoro::Task<> QtBluetoothPrinterLink::disconnect()
{
    d->dropSocket();
    co_return;
}
