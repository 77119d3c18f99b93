/*
 * Turns a receipt or a test page into printer bytes and carries them to the configured printer
 * over TCP or Bluetooth. printIntakeReceipt and testPrint both go through sendBuilt, which builds
 * the bytes and hands them to sendBytes; that one checks the configuration and picks the
 * transport. A failed job gives false and leaves its reason in m_lastError, which all jobs of one
 * service object share, so it has to be read before the next job starts. The Bluetooth connection
 * outlives a job, while each network job opens its own socket.
 */
#include "services/printing/receipt_printer_service.h"

#include "platform/bluetooth_printer_link.h"
#include "platform/clock.h"
#include "platform/network/network_layer.h"
#include "platform/platform_registry.h"
#include "platform/time_limit.h"

#include <qcoro/qcorosignal.h>

namespace {

// Whether two MAC addresses name the same printer (letter case and blanks aside).
bool printerSameMac(const QString &a, const QString &b)
{
    // "AA:BB" and " aa:bb" match, but separators count: "AA-BB" is a different printer here.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Waits for the next event of a TCP socket (connected, written, failed, closed) or for the
// deadline. Gives false when the deadline passed first.
class PrinterSocketWatch
{
public:
    // Funnels four socket signals and the timer into one settled() signal, so a coroutine has a
    // single thing to await. The signal doesn't say what happened: after each wake-up the caller
    // must look at the socket's state and at expired().
    PrinterSocketWatch(TcpLink *socket, std::chrono::milliseconds limit)
        : m_timer(TimerFactory::current().createTimer())
    {
        QObject::connect(socket, &TcpLink::connected, &m_notifier, &TimeLimitNotifier::settled);
        QObject::connect(socket, &TcpLink::bytesWritten, &m_notifier, &TimeLimitNotifier::settled);
        QObject::connect(socket, &TcpLink::errorOccurred, &m_notifier, &TimeLimitNotifier::settled);
        QObject::connect(socket, &TcpLink::disconnected, &m_notifier, &TimeLimitNotifier::settled);
        QObject::connect(m_timer.get(), &Timer::timeout, &m_notifier, [this] {
            // Set before the signal, because the coroutine resumed by it reads expired().
            m_expired = true;
            Q_EMIT m_notifier.settled();
        });
        m_timer->setSingleShot(true);
        // Started once and not restarted by socket events, so the limit covers the whole phase:
        // with 8 s, an event after 3 s leaves 5 s.
        m_timer->start(limit);
    }
    TimeLimitNotifier &notifier() { return m_notifier; }
    bool expired() const { return m_expired; }

private:
    // Declared before the timer and so destroyed after it: the timer's callback uses this
    // notifier.
    TimeLimitNotifier m_notifier;
    std::unique_ptr<Timer> m_timer;
    bool m_expired = false;
};

QString printerSocketFailure(const TcpLink &socket)
{
    return socket.errorString();
}

} // namespace

// The builder depends on the paper width, which comes with each job's configuration, so the
// service keeps a factory and makes a builder per job.
ReceiptPrinterService::BuilderFactory ReceiptPrinterService::defaultBuilderFactory()
{
    return [](int paperWidthMm) { return IntakeReceiptEscPosBuilder(paperWidthMm); };
}

ReceiptPrinterService::ReceiptPrinterService(BuilderFactory builderFactory)
    : m_builderFactory(std::move(builderFactory))
{
}

QCoro::Task<bool> ReceiptPrinterService::printIntakeReceipt(ReceiptPrinterConfig config, IntakeReceiptDocument document)
{
    std::optional<IntakeReceiptDocument> wanted = std::move(document);
    const bool sent = co_await sendBuilt(config, std::nullopt, wanted);
    co_return sent;
}

QCoro::Task<bool> ReceiptPrinterService::testPrint(ReceiptPrinterConfig config)
{
    std::optional<IntakeReceiptDocument> none;
    const bool sent = co_await sendBuilt(config, Clock::current().now(), none);
    co_return sent;
}

// Either document or testAt must be set: without a document, testAt is dereferenced unchecked to
// build the test page.
QCoro::Task<bool> ReceiptPrinterService::sendBuilt(ReceiptPrinterConfig config, std::optional<QDateTime> testAt,
                                                   std::optional<IntakeReceiptDocument> document)
{
    QByteArray bytes;
    try {
        const IntakeReceiptEscPosBuilder builder = m_builderFactory(config.paperWidthMm());
        if (document)
            bytes = co_await builder.buildBytes(*document);
        else
            bytes = co_await builder.buildBytes(IntakeReceiptEscPosBuilder::testDocument(*testAt));
    } catch (const std::exception &error) {
        // A receipt that can't be built ends the job here, before the printer is contacted.
        m_lastError = QString::fromUtf8(error.what());
        co_return false;
    }
    const bool sent = co_await sendBytes(config, bytes);
    co_return sent;
}

QCoro::Task<bool> ReceiptPrinterService::sendBytes(ReceiptPrinterConfig config, QByteArray bytes)
{
    // Cleared first, so that a reason left by an earlier job is not taken for this one's, and the
    // check after the transport can tell whether a reason was given.
    m_lastError.reset();
    if (!config.isConfigured()) {
        m_lastError = QStringLiteral("Printer is not configured on this device.");
        co_return false;
    }
    bool sent = false;
    if (config.connectionKind() == ReceiptPrinterConnectionKind::network)
        sent = co_await printNetwork(config, bytes);
    else
        sent = co_await printBluetooth(config, bytes);
    if (!sent && !m_lastError)
        m_lastError = QStringLiteral("Print failed.");
    co_return sent;
}

QCoro::Task<bool> ReceiptPrinterService::printNetwork(ReceiptPrinterConfig config, QByteArray bytes)
{
    const QString host = config.networkHost().trimmed();
    // Exact only for 1..65535, which sendBytes has checked through isConfigured(); a direct caller
    // must ensure it, as 65537 would wrap to 1.
    const quint16 port = quint16(config.networkPort());
    std::unique_ptr<TcpLink> socket = NetworkModule::tcpLink();
    socket->connectToHost(host, port);

    {
        // This watch ends with its block and the write gets a new one, so connecting and writing
        // have 8 s each, up to 16 s for a job. The state is tested before each wait, so a socket
        // that is already connected or has already failed is not waited for.
        PrinterSocketWatch watch(socket.get(), transportTimeLimit);
        while (socket->state() != TcpLink::State::connected) {
            if (socket->state() == TcpLink::State::unconnected) {
                m_lastError = printerSocketFailure(*socket);
                co_return false;
            }
            co_await qCoro(&watch.notifier(), &TimeLimitNotifier::settled);
            // The deadline alone is no failure: a socket that connected by the time this runs goes
            // on to the write.
            if (watch.expired() && socket->state() != TcpLink::State::connected) {
                socket->abort();
                m_lastError = QStringLiteral("Connection to ") + host + QLatin1Char(':') + QString::number(port)
                    + QStringLiteral(" timed out.");
                co_return false;
            }
        }
    }

    // Raw printing: nothing precedes the stream and nothing is read back.
    socket->write(bytes);
    {
        PrinterSocketWatch watch(socket.get(), transportTimeLimit);
        // A large job may leave in pieces, each waking the loop: with 5000 bytes queued and 2000
        // gone, 3000 remain and it waits again. Reaching 0 means the bytes were handed on, not
        // that paper came out.
        while (socket->bytesToWrite() > 0) {
            if (socket->state() != TcpLink::State::connected) {
                m_lastError = printerSocketFailure(*socket);
                co_return false;
            }
            co_await qCoro(&watch.notifier(), &TimeLimitNotifier::settled);
            if (watch.expired() && socket->bytesToWrite() > 0) {
                socket->abort();
                m_lastError = QStringLiteral("The printer at ") + host + QLatin1Char(':') + QString::number(port)
                    + QStringLiteral(" did not take the print job in time.");
                co_return false;
            }
        }
    }
    // Whatever the printer sent back is dropped before closing, so the close is orderly.
    socket->readAll();
    socket->disconnectFromHost();
    co_return true;
}

QCoro::Task<bool> ReceiptPrinterService::printBluetooth(ReceiptPrinterConfig config, QByteArray bytes)
{
    BluetoothPrinterLink *link = PlatformRegistry::find<BluetoothPrinterLink>();
    if (!link) {
        m_lastError = QStringLiteral("Bluetooth is turned off.");
        co_return false;
    }
    const QString mac = config.bluetoothMacAddress().trimmed();
    bool linkInDoubt = false; // a connect or write failed part-way: the link is closed below
    bool printed = false;
    try {
        const bool on = co_await link->isBluetoothOn();
        if (!on) {
            m_lastError = QStringLiteral("Bluetooth is turned off.");
            // Leaves before linkInDoubt is raised, so a connection that is already open is not
            // touched.
            co_return false;
        }
        const bool granted = co_await link->isPermissionGranted();
        if (!granted) {
            m_lastError = QStringLiteral("Bluetooth permission was not granted.");
            co_return false;
        }
        // An open connection is reused only when it leads to the configured printer.
        const BluetoothLinkStatus status = co_await link->connectionStatus();
        const bool reuse = status.connected && printerSameMac(status.macAddress, mac);
        bool ready = reuse;
        if (!reuse) {
            if (status.connected)
                co_await link->disconnect();
            // Raised before the await, so a connect that throws or runs out of time also reaches
            // the clean-up below.
            linkInDoubt = true;
            const std::optional<bool> connected = co_await TimeLimit::await(link->connect(mac), transportTimeLimit);
            // No value means the time limit passed, and false means the link refused; both count
            // as not connected.
            ready = connected.has_value() && *connected;
            if (!ready)
                m_lastError = QStringLiteral("Could not connect to the printer at ") + mac + QLatin1Char('.');
        }
        if (ready) {
            // A reused connection comes into doubt only now: if the write fails, it is closed
            // rather than offered to the next job.
            linkInDoubt = true;
            const std::optional<bool> written = co_await TimeLimit::await(link->writeBytes(bytes), transportTimeLimit);
            printed = written.has_value() && *written;
            if (!printed)
                m_lastError = QStringLiteral("The printer did not accept the print job.");
        }
    } catch (const std::exception &error) {
        m_lastError = QString::fromUtf8(error.what());
    }
    // Stands after the try block because C++ allows no co_await inside a catch handler. An error
    // from this disconnect is swallowed, so m_lastError keeps the reason the job failed.
    if (!printed && linkInDoubt) {
        // A connect still under way is given up and a link that did not take the job is
        // closed, so the next job connects afresh.
        try {
            co_await link->disconnect();
        } catch (const std::exception &) {
        }
    }
    // The connection stays open after a job; the next job reuses it.
    co_return printed;
}

QCoro::Task<QList<ReceiptPrinterDiscoveryDevice>> ReceiptPrinterService::discoverBluetoothDevices()
{
    QList<ReceiptPrinterDiscoveryDevice> devices;
    BluetoothPrinterLink *link = PlatformRegistry::find<BluetoothPrinterLink>();
    if (!link)
        co_return devices;
    try {
        const QList<BluetoothPairedDevice> paired = co_await link->pairedDevices();
        for (const BluetoothPairedDevice &device : paired) {
            // Entries are taken over unfiltered and in order, so a device without a name is still
            // offered, with its address to tell it apart.
            ReceiptPrinterDiscoveryDevice entry;
            entry.name = device.name;
            entry.macAddress = device.macAddress;
            devices.append(entry);
        }
    } catch (const std::exception &error) {
        m_lastError = QString::fromUtf8(error.what());
        devices.clear();
    }
    co_return devices;
}
