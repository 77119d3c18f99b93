// The built program on a fresh home, offline: its first frame comes without the device
// libraries or the network stack, and the device and network modules, loaded on their own,
// make working layers.
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QProcessEnvironment freshHome(const QTemporaryDir &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("XDG_")) || name.startsWith(QLatin1String("KAVENDU_"))
            || name.startsWith(QLatin1String("DBUS_")))
            env.remove(name);
    const QString root = home.path();
    env.insert(QStringLiteral("HOME"), root);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QStringList runToEnd(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The device libraries, by the names of their files.
const char *const kDeviceLibraries[] = {"libQt6Multimedia", "libQt6Bluetooth", "libQt6Positioning", "libZXing",
                                        "/devices.so"};
// The network stack, loaded with the network module the first time the application talks
// to a peer; an offline start never does (the connectivity probe uses the system's calls).
const char *const kNetworkLibraries[] = {"libQt6Network", "libQt6WebSockets", "libgssapi_krb5", "libkrb5.so",
                                         "libproxy.so", "/network.so"};
// The C libraries the application loads when one of their functions is first needed.
const char *const kFirstUseLibraries[] = {"/libcrypto.so", "/libxlsxwriter.so", "/libminizip.so", "/libqrencode.so"};

TEST(ProgramStart, TheFirstFrameComesWithoutTheDeviceLibraries)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = freshHome(home);
    env.insert(QStringLiteral("KAVENDU_FIRST_FRAME_REPORT"), QStringLiteral("libraries"));
    const QStringList lines = runToEnd(QStringLiteral(KAVENDU_PROGRAM_PATH), {}, env);
    ASSERT_FALSE(lines.filter(QStringLiteral("first-frame-ns ")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList mapped = lines.filter(QStringLiteral("mapped "));
    EXPECT_FALSE(mapped.filter(QStringLiteral("/app.so")).isEmpty()) << "the application module itself is listed";
    for (const char *library : kDeviceLibraries)
        EXPECT_TRUE(mapped.filter(QString::fromLatin1(library)).isEmpty()) << library << " is mapped at the first frame";
    for (const char *library : kFirstUseLibraries)
        EXPECT_TRUE(mapped.filter(QString::fromLatin1(library)).isEmpty()) << library << " is mapped at the first frame";
    for (const char *library : kNetworkLibraries)
        EXPECT_TRUE(mapped.filter(QString::fromLatin1(library)).isEmpty()) << library << " is mapped at the first frame";
}

TEST(ProgramStart, TheDeviceModuleMakesEveryLayer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QStringList lines =
        runToEnd(QStringLiteral(KAVENDU_DEVICE_PROBE_PATH), {QStringLiteral(KAVENDU_DATA_DIR)}, freshHome(home));
    EXPECT_TRUE(lines.contains(QStringLiteral("geolocation made"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("bluetooth made")));
    // This machine has no camera: the scanner says so in the application's own words.
    if (lines.contains(QStringLiteral("scanner no camera")))
        EXPECT_TRUE(lines.contains(QStringLiteral("scanner says No camera was found on this computer.")));
    else
        EXPECT_TRUE(lines.contains(QStringLiteral("scanner running"))) << lines.join(QLatin1Char('\n')).toStdString();
}

TEST(ProgramStart, TheNetworkModuleMakesEveryLayer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString file = home.filePath(QStringLiteral("page.txt"));
    {
        QFile page(file);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("read through the module\n");
    }
    const QStringList lines = runToEnd(QStringLiteral(KAVENDU_NETWORK_PROBE_PATH),
                                       {QStringLiteral(KAVENDU_DATA_DIR), file}, freshHome(home));
    EXPECT_TRUE(lines.contains(QStringLiteral("websocket made"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("tcp made")));
    EXPECT_TRUE(lines.contains(QStringLiteral("http read read through the module")));
}

} // namespace
