// The main() of every test executable: a QApplication (widget tests run offscreen),
// clean platform layers for each test, and GoogleTest.
#include "support/test_environment.h"

#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KavenduTests"));
    // Nothing a test writes may land in the user's real config or data folders.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestEnvironment);
    return RUN_ALL_TESTS();
}
