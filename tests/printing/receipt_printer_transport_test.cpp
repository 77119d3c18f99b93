// Delivery of receipt streams: raw TCP to a loopback printer and the Bluetooth link double.
#include "printing_fixture.h"

#include "services/printing/intake_receipt_escpos_builder.h"
#include "services/printing/receipt_printer_service.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A network printer on 127.0.0.1 that keeps every byte of each connection.
class LoopbackPrinter
{
public:
    LoopbackPrinter()
    {
        // No port is given, so the system picks a free one; port() tells which.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes all of them.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_jobs.append(QByteArray());
                // The handlers keep the index and not a reference, because a later connection
                // appends to the list and may move its elements. Jobs are numbered in the order in
                // which connections are accepted.
                const qsizetype job = m_jobs.size() - 1;
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, job] { m_jobs[job] += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, [this, socket, job] {
                    // Bytes may still be buffered when the connection closes. They are taken
                    // before the count goes up, so a job counted as closed is complete.
                    m_jobs[job] += socket->readAll();
                    ++m_closed;
                    // The socket is still emitting this signal, so it may be deleted only once
                    // control is back in the event loop.
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    // Runs the event loop while it waits, since the server lives in the test's own thread. Gives
    // false after 5 seconds.
    bool waitForClosedJobs(int count) { return QTest::qWaitFor([&] { return m_closed >= count; }, 5000); }
    const QList<QByteArray> &jobs() const { return m_jobs; }

private:
    QTcpServer m_server;
    QList<QByteArray> m_jobs;
    int m_closed = 0;
};

// A loopback port whose accept queue is full: a further connect is never answered.
class SilentPrinterPort
{
public:
    SilentPrinterPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and bind() picks a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_fd, 0);
        // Asks the socket which port it was given; the answer comes in network byte order, hence
        // the ntohs() below.
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Fills the queue; nobody ever accepts.
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        // Blocks until the kernel has completed the handshake, which needs no accept(). Only then
        // is the place in the queue taken and later attempts left waiting.
        m_filler.waitForConnected(2000);
    }
    ~SilentPrinterPort() { ::close(m_fd); }
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    // A member, so that its connection goes on occupying the queue for as long as the port is in
    // use.
    QTcpSocket m_filler;
};

// Sends jobs through a ReceiptPrinterService and looks at what arrives at the other end: bytes on
// a real loopback socket, or the calls recorded by the Bluetooth double. The time is fixed because
// the streams are compared byte for byte with stored ones. Time limits run on the test clock,
// while sockets and the event loop need real waiting, so several tests use both.
class ReceiptPrinterTransportTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        clock().setNow(PrintingTest::receiptTime());
    }
    ReceiptPrinterService service;
};

TEST_F(ReceiptPrinterTransportTest, NetworkTestPrintDeliversTheGoldenStream)
{
    LoopbackPrinter printer;
    for (const int width : {80, 58}) {
        // The blanks around the address must be trimmed before connecting. Each print is run to
        // its end before the next starts, so job 0 is the 80 mm one and job 1 the 58 mm one.
        const bool sent = runTask(service.testPrint(PrintingTest::networkPrinter(QStringLiteral(" 127.0.0.1 "), printer.port(), width)));
        EXPECT_TRUE(sent) << service.lastError().value_or(QString()).toStdString();
        EXPECT_FALSE(service.lastError().has_value());
    }
    // The sender may be done before the printer side has read everything, so the bytes are
    // compared only after both connections have closed.
    ASSERT_TRUE(printer.waitForClosedJobs(2));
    EXPECT_EQ(printer.jobs().at(0), PrintingTest::golden(QStringLiteral("test_receipt_80mm.bin")));
    EXPECT_EQ(printer.jobs().at(1), PrintingTest::golden(QStringLiteral("test_receipt_58mm.bin")));
}

TEST_F(ReceiptPrinterTransportTest, NetworkConnectThatNeverCompletesFailsAfterEightSeconds)
{
    SilentPrinterPort silent;
    // Stays empty while the print is running, which tells "not finished" apart from "finished and
    // failed".
    std::optional<bool> sent;
    auto running = PrintingTest::collectInto(service.testPrint(PrintingTest::networkPrinter(QStringLiteral("127.0.0.1"), silent.port())), &sent);
    QTest::qWait(50); // the connection attempt is under way before the clock moves
    // One millisecond short of the limit and then the last one: 7999 + 1 = 8000, so a limit that
    // is shorter or longer is noticed.
    clock().advance(7999ms);
    EXPECT_FALSE(sent.has_value()) << "gave up before the time limit";
    clock().advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 2000));
    EXPECT_FALSE(*sent);
    EXPECT_EQ(service.lastError(), QStringLiteral("Connection to 127.0.0.1:%1 timed out.").arg(silent.port()));
}

TEST_F(ReceiptPrinterTransportTest, NetworkRefusalReportsTheSocketError)
{
    // Listening and closing again yields a port number that was free a moment ago and has no
    // listener now, so the connection is refused at once.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_FALSE(runTask(service.testPrint(PrintingTest::networkPrinter(QStringLiteral("127.0.0.1"), port))));
    ASSERT_TRUE(service.lastError().has_value());
    // Only the word is checked, in any letter case, because the rest of the message comes from the
    // socket.
    EXPECT_TRUE(service.lastError()->contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << service.lastError()->toStdString();
}

TEST_F(ReceiptPrinterTransportTest, BluetoothOutcomes)
{
    using Reply = FakeBluetoothPrinterLink::Reply;
    const QString mac = PrintingTest::printerMac;
    struct Case {
        const char *what;
        std::function<void(FakeBluetoothPrinterLink &)> arrange;
        ReceiptPrinterConfig config;
        bool sent;
        std::optional<QString> error;
        // The addresses connected to, in order; empty where no connection may be attempted.
        QStringList connects;
        int writes;
        int disconnects;
    };
    ReceiptPrinterConfigChanges off;
    off.enabled = false;
    // A job stopped before connecting touches nothing: no connect, no disconnect. A failed connect
    // or write closes the link once, and a success leaves it open. A link already open to the same
    // address is reused even if the letters differ in case, while one to another printer costs a
    // disconnect before the new connect. A write that was refused or failed does not count as
    // written.
    const Case cases[] = {
        {"prints on a new connection", [](auto &) {}, PrintingTest::bluetoothPrinter(), true, std::nullopt, {mac}, 1, 0},
        {"MAC with blanks is trimmed", [](auto &) {}, PrintingTest::bluetoothPrinter(QStringLiteral("  ") + mac + QStringLiteral(" ")),
         true, std::nullopt, {mac}, 1, 0},
        {"not configured", [](auto &) {}, PrintingTest::bluetoothPrinter().copyWith(off), false,
         QStringLiteral("Printer is not configured on this device."), {}, 0, 0},
        {"Bluetooth off", [](auto &l) { l.bluetoothOn = false; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("Bluetooth is turned off."), {}, 0, 0},
        {"no permission", [](auto &l) { l.permissionGranted = false; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("Bluetooth permission was not granted."), {}, 0, 0},
        {"connect refused", [](auto &l) { l.connectReply = Reply::refuse; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("Could not connect to the printer at ") + mac + QStringLiteral("."), {mac}, 0, 1},
        {"connect error", [](auto &l) { l.connectReply = Reply::fail; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("Bluetooth socket failure: connection reset"), {mac}, 0, 1},
        {"write not confirmed", [](auto &l) { l.writeReply = Reply::refuse; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("The printer did not accept the print job."), {mac}, 0, 1},
        {"write error", [](auto &l) { l.writeReply = Reply::fail; }, PrintingTest::bluetoothPrinter(), false,
         QStringLiteral("Bluetooth socket failure: connection reset"), {mac}, 0, 1},
        {"open link to this printer is reused", [&](auto &l) { l.openConnectionTo(mac.toLower()); },
         PrintingTest::bluetoothPrinter(), true, std::nullopt, {}, 1, 0},
        {"open link to another printer is closed first",
         [](auto &l) { l.openConnectionTo(PrintingTest::otherPrinterMac); }, PrintingTest::bluetoothPrinter(), true,
         std::nullopt, {mac}, 1, 1},
    };
    for (const Case &c : cases) {
        // Each case gets a new link, so the counts start at zero. The reference is taken before
        // ownership moves to the registry and is used for all later checks.
        auto fresh = std::make_unique<FakeBluetoothPrinterLink>();
        FakeBluetoothPrinterLink &l = *fresh;
        PlatformRegistry::install<BluetoothPrinterLink>(std::move(fresh));
        c.arrange(l);
        // A new service as well, so that no error or connection from the previous case can show up
        // in this one.
        ReceiptPrinterService printer;
        EXPECT_EQ(runTask(printer.testPrint(c.config)), c.sent) << c.what;
        EXPECT_EQ(printer.lastError(), c.error) << c.what;
        EXPECT_EQ(l.connectCalls, c.connects) << c.what;
        EXPECT_EQ(l.written.size(), c.writes) << c.what;
        EXPECT_EQ(l.disconnectCalls, c.disconnects) << c.what;
        // The first written job exists only if something was sent, so it is looked at only in
        // these cases.
        if (c.sent) {
            EXPECT_EQ(l.written.constFirst(), PrintingTest::golden(QStringLiteral("test_receipt_80mm.bin"))) << c.what;
            EXPECT_TRUE(l.status().connected) << c.what << ": the link stays open for the next job";
        }
    }
}

TEST_F(ReceiptPrinterTransportTest, BluetoothConnectionIsReusedByTheNextJob)
{
    EXPECT_TRUE(runTask(service.testPrint(PrintingTest::bluetoothPrinter())));
    EXPECT_TRUE(runTask(service.testPrint(PrintingTest::bluetoothPrinter())));
    // Two jobs over one connection: the service leaves the link open after a success and finds it
    // again for the next job.
    EXPECT_EQ(link().connectCalls.size(), 1);
    EXPECT_EQ(link().written.size(), 2);
}

TEST_F(ReceiptPrinterTransportTest, BluetoothConnectAndWriteAreEachBoundedByEightSeconds)
{
    using Reply = FakeBluetoothPrinterLink::Reply;
    // The replies the link gives to the connect and to the write. In the second case the connect
    // succeeds, so the limit being measured is the write's own.
    struct Case { const char *what; Reply connect; Reply write; QString error; };
    const Case cases[] = {
        {"dead printer", Reply::hang, Reply::accept,
         QStringLiteral("Could not connect to the printer at ") + PrintingTest::printerMac + QStringLiteral(".")},
        {"printer that never takes the job", Reply::accept, Reply::hang,
         QStringLiteral("The printer did not accept the print job.")},
    };
    for (const Case &c : cases) {
        link().connectReply = c.connect;
        link().writeReply = c.write;
        // Link and service are shared by both cases, and the first one leaves a disconnect behind
        // that would satisfy the check of the second.
        link().disconnectCalls = 0;
        std::optional<bool> sent;
        auto running = PrintingTest::collectInto(service.testPrint(PrintingTest::bluetoothPrinter()), &sent);
        // Brings the print to the point where it hangs, so that its time limit is running before
        // the clock moves.
        QCoreApplication::processEvents();
        // Exactly one operation is waiting, the connect in the first case and the write in the
        // second.
        EXPECT_EQ(link().pendingOperations(), 1) << c.what;
        clock().advance(7999ms);
        EXPECT_FALSE(sent.has_value()) << c.what;
        clock().advance(1ms);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 2000)) << c.what;
        EXPECT_FALSE(*sent) << c.what;
        EXPECT_EQ(service.lastError(), c.error) << c.what;
        // The hung operation is given up and the link closed, so the next job starts afresh.
        EXPECT_EQ(link().pendingOperations(), 0) << c.what;
        EXPECT_GE(link().disconnectCalls, 1) << c.what;
        EXPECT_FALSE(link().status().connected) << c.what;
    }
}

TEST_F(ReceiptPrinterTransportTest, BuildFailureSendsNothing)
{
    IntakeReceiptDocument d = PrintingTest::bareDocument();
    // Two Chinese characters that the receipt cannot be built with. The message is expected to
    // give the code point of the first, U+4E2D.
    d.farmerName = QStringLiteral("\u4E2D\u6587");
    EXPECT_FALSE(runTask(service.printIntakeReceipt(PrintingTest::bluetoothPrinter(), d)));
    ASSERT_TRUE(service.lastError().has_value());
    EXPECT_TRUE(service.lastError()->contains(QStringLiteral("U+4E2D")));
    // The receipt is built before the link is touched, so a document that cannot be printed does
    // not even cause a connection.
    EXPECT_TRUE(link().connectCalls.isEmpty());
}

TEST_F(ReceiptPrinterTransportTest, PrintsWithTheConfiguredPaperWidth)
{
    ReceiptPrinterConfigChanges narrow;
    narrow.paperWidthMm = 58;
    EXPECT_TRUE(runTask(service.testPrint(PrintingTest::bluetoothPrinter().copyWith(narrow))));
    // The same stored stream as in the network test: the bytes depend on the paper width and not
    // on the transport.
    EXPECT_EQ(link().written.constFirst(), PrintingTest::golden(QStringLiteral("test_receipt_58mm.bin")));
}

TEST_F(ReceiptPrinterTransportTest, DiscoveryListsPairedDevicesOrTheFailure)
{
    link().paired = {{QStringLiteral("XP-58 Receipt"), PrintingTest::printerMac}, {QString(), PrintingTest::otherPrinterMac}};
    const QList<ReceiptPrinterDiscoveryDevice> found = runTask(service.discoverBluetoothDevices());
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0), (ReceiptPrinterDiscoveryDevice{QStringLiteral("XP-58 Receipt"), PrintingTest::printerMac}));
    // A paired device without a name is listed with an empty name and its address, not dropped.
    EXPECT_EQ(found.at(1), (ReceiptPrinterDiscoveryDevice{QString(), PrintingTest::otherPrinterMac}));

    // The two paired devices are still set in the double, so the empty list that follows comes
    // from the failure alone. Its text is passed on unchanged as the last error.
    link().pairedFailure = QStringLiteral("org.bluez.Error.NotReady: Resource Not Ready");
    EXPECT_TRUE(runTask(service.discoverBluetoothDevices()).isEmpty());
    EXPECT_EQ(service.lastError(), QStringLiteral("org.bluez.Error.NotReady: Resource Not Ready"));
}

} // namespace
