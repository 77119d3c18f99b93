// Loads the network module data/network.so beside the application module, as the program
// does on its first exchange with a peer, makes each network layer and reads a file through
// the HTTP layer (Qt Network reads file: addresses too), for tests/launcher. Like the
// network module it links only app.so: every call into the application is one that app.so
// exports.
#include "platform/network/network_layer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtCore/QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: network_module_probe DATA_DIR FILE\n");
        return 2;
    }
    const QDir data(QString::fromLocal8Bit(argv[1]));
    QLibrary app(data.filePath(QStringLiteral("app.so")));
    if (!app.load()) {
        std::printf("app failed %s\n", qPrintable(app.errorString()));
        return 1;
    }
    QLibrary network(data.filePath(QStringLiteral("network.so")));
    const auto entry = reinterpret_cast<KavenduNetworkLayersFn>(network.resolve(KAVENDU_NETWORK_LAYERS_SYMBOL));
    if (!entry) {
        std::printf("network failed %s\n", qPrintable(network.errorString()));
        return 1;
    }
    const NetworkLayerMakers *makers = entry();
    std::printf("websocket %s\n", makers->webSocket() ? "made" : "missing");
    std::printf("tcp %s\n", makers->tcpLink() ? "made" : "missing");
    const std::unique_ptr<HttpClient> client = makers->httpClient();
    HttpRequest request;
    request.url = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
    std::unique_ptr<HttpReply> reply(client->send(request));
    QObject::connect(reply.get(), &HttpReply::finished, &application, &QCoreApplication::quit);
    QTimer::singleShot(10000, &application, &QCoreApplication::quit);
    if (!reply->isFinished())
        QCoreApplication::exec();
    std::printf("http %s %s\n", reply->error() == HttpReply::Error::none ? "read" : "failed",
                reply->readAll().trimmed().constData());
    return 0;
}
