// The Windows program's own sources are compiled only on Windows. Here each of them is
// compiled syntax-only with the MinGW-w64 cross compiler against the Qt headers and the
// win32-g++ configuration, so a change that breaks the Windows build fails on this machine too.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the command line for one source. Syntax-only mode checks the code without writing an
// object file, so nothing has to be cleaned up afterwards.
QStringList crossCompileArguments(const QString &source)
{
    const QString qtHeaders = QStringLiteral(KAVENDU_QT_HEADERS);
    QStringList arguments{
        QStringLiteral("-std=c++20"), QStringLiteral("-fsyntax-only"),
        // Qt's exported declarations repeat without their dllimport in a few headers.
        QStringLiteral("-Wall"), QStringLiteral("-Wextra"), QStringLiteral("-Wno-missing-field-initializers"),
        QStringLiteral("-Wno-attributes"),
        QStringLiteral("-DUNICODE"), QStringLiteral("-D_UNICODE"),
        QStringLiteral("-DQT_NO_KEYWORDS"), QStringLiteral("-DQT_NO_FOREACH"),
        QStringLiteral("-DKAVENDU_VERSION=\"0.0.0\""),
        QStringLiteral("-I") + QStringLiteral(KAVENDU_QT_WIN32_MKSPEC),
        QStringLiteral("-I") + qtHeaders,
    };
    // Qt headers are included both with their module folder and by bare name, so each module's own
    // folder is searched as well as the root above it.
    for (const char *module : {"QtCore", "QtGui", "QtWidgets"})
        arguments << QStringLiteral("-I") + qtHeaders + QLatin1Char('/') + QLatin1String(module);
    arguments << QStringLiteral("-I") + QStringLiteral(KAVENDU_SOURCE_DIR) + QStringLiteral("/src")
              << QStringLiteral("-I") + QStringLiteral(KAVENDU_SOURCE_DIR) + QStringLiteral("/src/launcher")
              << source;
    return arguments;
}

TEST(WindowsSources, EveryWindowsSourceOfTheLauncherCompilesForWindows)
{
    const QString compiler = QStringLiteral(KAVENDU_MINGW_CXX);
    // A machine without the cross compiler skips the test rather than failing it, so a skip says
    // nothing about the Windows build.
    if (compiler.isEmpty() || !QFileInfo(compiler).isExecutable())
        GTEST_SKIP() << "no MinGW-w64 C++ compiler (Debian's g++-mingw-w64-x86-64, which scripts/deps.sh installs)";

    const QDir sources(QStringLiteral(KAVENDU_SOURCE_DIR) + QStringLiteral("/src/launcher/win32"));
    // Sorting by name gives the failures a stable order. Subfolders are not searched.
    const QStringList files = sources.entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
    // With no files the loop below would run zero times and the test would pass without compiling
    // anything.
    ASSERT_FALSE(files.isEmpty()) << sources.path().toStdString();

    for (const QString &file : files) {
        QProcess process;
        // Compilers write their diagnostics to standard error; merging the channels brings them
        // into the output read below.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(compiler, crossCompileArguments(sources.filePath(file)));
        // Each file has four minutes. A timeout or a compiler that does not start ends the test
        // here, while the softer checks below let the remaining files be compiled and reported
        // too.
        ASSERT_TRUE(process.waitForFinished(240000)) << file.toStdString();
        const QString output = QString::fromLocal8Bit(process.readAll());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << file.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << file.toStdString() << ":\n" << output.toStdString();
        // A warning leaves the exit code at 0, so it has to be looked for in the text.
        EXPECT_FALSE(output.contains(QLatin1String("warning:"))) << file.toStdString() << ":\n" << output.toStdString();
    }
}

} // namespace

namespace {

// The resources of the Windows program compile with the MinGW-w64 resource compiler and
// carry the version block and the manifest.
TEST(WindowsSources, TheProgramsResourcesCarryItsVersionIconAndManifest)
{
    const QString compiler = QStringLiteral(KAVENDU_MINGW_WINDRES);
    if (compiler.isEmpty() || !QFileInfo(compiler).isExecutable())
        GTEST_SKIP() << "no MinGW-w64 resource compiler (Debian's binutils-mingw-w64-x86-64)";
    const QString dir = QStringLiteral(KAVENDU_SOURCE_DIR) + QStringLiteral("/src/launcher/win32");
    // The settings header as the build writes it, with a company name.
    QTemporaryDir settings;
    // The temporary folder holds the generated header and the compiled resources, and is deleted
    // with them when the test ends.
    ASSERT_TRUE(settings.isValid());
    {
        // The inner block closes both files, so the header is fully written before the resource
        // compiler reads it.
        QFile in(dir + QStringLiteral("/kavendu_resource_settings.h.in"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray header = in.readAll();
        header.replace("@KAVENDU_COMPANY_NAME@", "Duvevor").replace("@KAVENDU_LEGAL_COPYRIGHT@", "");
        QFile outHeader(settings.filePath(QStringLiteral("kavendu_resource_settings.h")));
        ASSERT_TRUE(outHeader.open(QIODevice::WriteOnly));
        outHeader.write(header);
    }
    const QString out = settings.filePath(QStringLiteral("resources.res"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The second include folder supplies the generated settings header. The res format writes a
    // plain resource file instead of an object file.
    process.start(compiler, {QStringLiteral("-I") + dir, QStringLiteral("-I") + settings.path(),
                             dir + QStringLiteral("/duvevor_kavendu.rc"), QStringLiteral("-O"), QStringLiteral("res"),
                             QStringLiteral("-o"), out});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << QString::fromLocal8Bit(process.readAll()).toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray res = file.readAll();
    file.close();
    // Version strings are stored as UTF-16, so a search for plain bytes would miss them. The seven
    // letters of Duvevor become 14 bytes, and the returned array holds its own copy.
    const auto wide = [](const char *text) {
        const QString s = QString::fromLatin1(text);
        return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
    };
    for (const char *text : {"duvevor_kavendu", "duvevor_kavendu.exe", "1.0.0+2", "Duvevor"})
        EXPECT_TRUE(res.contains(wide(text))) << text;
    // The manifest is embedded as the bytes of its XML text, so these are searched without
    // widening.
    for (const char *text : {"PerMonitorV2", "asInvoker", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_TRUE(res.contains(QByteArray(text))) << text;
}

} // namespace
