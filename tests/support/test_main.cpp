// The main() of every test executable: a QApplication (widget tests run offscreen),
// clean platform layers for each test, and GoogleTest.
#include "platform/logging.h"
#include "support/test_environment.h"
#include "theme/app_theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    // Each test program has a home of its own, so the test-mode data, config and cache folders
    // under it are this program's alone: CTest runs programs side by side, and a test that
    // starts from empty folders must not clear the store another program is using.
    // It lies in the user's own home, not in the temporary folder, as a user's data does
    // (tests check that private files stay out of the temporary folder). It is removed once
    // the process has ended everything else, the statics holding files in it included.
    const QString userHome = QFile::decodeName(qgetenv("HOME"));
    if (!userHome.isEmpty()) {
        QTemporaryDir home(userHome + QStringLiteral("/.kavendu-test-home-XXXXXX"));
        if (home.isValid()) {
            home.setAutoRemove(false);
            static std::string homePath;
            homePath = QFile::encodeName(home.path()).toStdString();
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(homePath, ignored);
            });
            qputenv("HOME", QFile::encodeName(home.path()));
        }
    }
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
