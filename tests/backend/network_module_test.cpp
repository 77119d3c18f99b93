// The network layers are made from the network module the first time the application talks
// to a peer, once; the connectivity probe needs none of them, and a computer without the
// module gets exchanges that fail with a message saying why.
#include "network/network_layers.h"
#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_client.h"
#include "platform/images/remote_image_loader.h"
#include "services/sync/reachability_probe.h"
#include "support/test_environment.h"

#include <QtNetwork/QTcpServer>
#include <QtTest/QSignalSpy>

namespace {

// Fixture that lets a test swap the source of the network layers. The source is set through a
// static call and so outlives the test that set it, which is why the fixture puts the usual one
// back.
class NetworkModuleTest : public PlatformFixture
{
protected:
    void TearDown() override
    {
        // The tests install lambdas that hold a local counter by reference. Replacing them here,
        // before the base class tears down, keeps a later load from calling one whose counter is
        // gone.
        NetworkModule::setSource([] { return &linkedNetworkLayers(); });
        PlatformFixture::TearDown();
    }

    // A port on this computer that refuses connections.
    static quint16 refusedPort()
    {
        // Listening without a port number lets the system pick a free one. The number has to be
        // read before close(), because a closed server reports port 0.
        QTcpServer closed;
        EXPECT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        return port;
    }
};

TEST_F(NetworkModuleTest, TheModuleIsLoadedByTheFirstRequestAndOnlyOnce)
{
    int loads = 0;
    // The source counts its own calls, so loads shows when the layers are fetched and how often.
    NetworkModule::setSource([&] {
        ++loads;
        return &linkedNetworkLayers();
    });
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(refusedPort());
    SupabaseClient client(url, QStringLiteral("anon-key"));
    RemoteImageLoader pictures(QDir::temp().filePath(QStringLiteral("kavendu-network-module-test")));
    EXPECT_EQ(loads, 0) << "making the clients loads nothing";
    EXPECT_FALSE(NetworkModule::isLoaded());

    // Two exchanges are made because one could not tell "loaded once" from "loaded for each
    // request": the latter would leave loads at 2.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(client.send("GET", client.serviceUrl(QStringLiteral("/rest/v1/farmers")), {}));
            ADD_FAILURE() << "a refused connection was answered";
        } catch (const NetworkException &e) {
            EXPECT_EQ(e.kind(), NetworkException::Kind::connection) << e.what();
        }
    }
    EXPECT_EQ(loads, 1) << "the first request loads the module, once";
    EXPECT_TRUE(NetworkModule::isLoaded());
}

TEST_F(NetworkModuleTest, TheConnectivityProbeNeedsNoModule)
{
    int loads = 0;
    NetworkModule::setSource([&] {
        ++loads;
        return &linkedNetworkLayers();
    });
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    EXPECT_TRUE(runTask(ReachabilityProbe::tcpConnect(QStringLiteral("127.0.0.1"), listener.serverPort()), 5000));
    EXPECT_FALSE(runTask(ReachabilityProbe::tcpConnect(QStringLiteral("127.0.0.1"), refusedPort()), 5000));
    EXPECT_TRUE(runTask(ReachabilityProbe::resolveHost(QStringLiteral("localhost")), 5000));
#if defined(Q_OS_UNIX)
    // The count is compared only where Q_OS_UNIX is defined; elsewhere the probe's results are
    // still checked, but not whether it loaded the layers.
    EXPECT_EQ(loads, 0) << "the probe's connect and lookup are the system's own calls";
#endif
}

TEST_F(NetworkModuleTest, WithoutTheModuleEveryExchangeSaysWhy)
{
    // A null result plays the computer without the module. The return type is spelled out because
    // a lambda returning nullptr alone would have the type std::nullptr_t.
    NetworkModule::setSource([]() -> const NetworkLayerMakers * { return nullptr; });
    SupabaseClient client(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon-key"));
    try {
        runTask(client.send("GET", client.serviceUrl(QStringLiteral("/rest/v1/farmers")), {}));
        ADD_FAILURE() << "an exchange without a network layer succeeded";
    } catch (const NetworkException &e) {
        EXPECT_EQ(e.kind(), NetworkException::Kind::connection);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("network layer"))) << e.what();
    }

    const std::unique_ptr<WebSocketLink> socket = NetworkModule::webSocket();
    QSignalSpy socketFailed(socket.get(), &WebSocketLink::errorOccurred);
    QSignalSpy socketEnded(socket.get(), &WebSocketLink::disconnected);
    // Both spies are attached before open(), so a signal sent from inside the call is counted as
    // well.
    socket->open(QUrl(QStringLiteral("ws://127.0.0.1:9/realtime/v1/websocket")));
    EXPECT_TRUE(socketEnded.wait(2000));
    // The error has to be out by the time the disconnected signal has been seen, and it may come
    // only once.
    EXPECT_EQ(socketFailed.count(), 1);
    EXPECT_EQ(socket->state(), WebSocketLink::State::unconnected);

    const std::unique_ptr<TcpLink> link = NetworkModule::tcpLink();
    QSignalSpy linkFailed(link.get(), &TcpLink::errorOccurred);
    link->connectToHost(QStringLiteral("127.0.0.1"), 9100);
    EXPECT_EQ(link->state(), TcpLink::State::unconnected);
    // The wait succeeds only on a signal that arrives after it starts, so the link has to report
    // its failure from the event loop and not from inside connectToHost().
    EXPECT_TRUE(linkFailed.wait(2000));
    EXPECT_FALSE(link->errorString().isEmpty());

    // The watch differs from the two links: without layers the caller gets a null pointer, not an
    // object that fails later.
    EXPECT_EQ(NetworkModule::connectivityWatch(), nullptr);
}

} // namespace
