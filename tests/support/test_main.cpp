// The main() of every test executable: a QApplication (widget tests run offscreen),
// clean platform layers for each test, and GoogleTest.
#include "platform/logging.h"
#include "support/test_environment.h"
#include "theme/app_theme.h"

#include <QtCore/QStandardPaths>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Test output is written as the app writes its log: every line redacted.
    Logging::installMessageHandler();
    QApplication::setApplicationName(QStringLiteral("KavenduTests"));
    // Widgets are tested, and snapshotted, in the look the app starts with.
    AppTheme::applyLightTheme();
    // Nothing a test writes may land in the user's real config or data folders.
    QStandardPaths::setTestModeEnabled(true);
    // The reachability probe must never reach the outside network from a test: both
    // resolvers are a loopback port nobody listens on (refused at once) and the public
    // name is left out. A test that wants the probe to succeed sets its own targets.
    {
        QTcpServer spare;
        const quint16 closedPort = spare.listen(QHostAddress::LocalHost) ? spare.serverPort() : quint16(9);
        spare.close();
        const auto setDefault = [](const char *name, const QByteArray &value) {
            if (!qEnvironmentVariableIsSet(name))
                qputenv(name, value);
        };
        setDefault("KAVENDU_PROBE_DNS_PRIMARY", "127.0.0.1");
        setDefault("KAVENDU_PROBE_DNS_SECONDARY", "127.0.0.1");
        setDefault("KAVENDU_PROBE_DNS_PORT", QByteArray::number(closedPort));
        setDefault("KAVENDU_PROBE_PUBLIC_HOST", QByteArray());
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestEnvironment);
    return RUN_ALL_TESTS();
}
