/*
 * Checks that the secure store and the preferences really reach the disk, and that timers obey the
 * test clock. Apart from the crash test, the store tests share a shape: one object writes inside a
 * block, the end of the block destroys it, and a second object on the same path reads back, so the
 * result cannot come from the first one's memory. Between the two, some tests damage, truncate or
 * widen the files. permissionMode turns file permissions into the octal numbers that the later
 * tests compare.
 */
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <qcoro/qcorosignal.h>

namespace {

class PlatformStoresTest : public PlatformFixture {};

TEST_F(PlatformStoresTest, EncryptedFileStoreKeepsValuesSecretAndPersistent)
{
    const QString dir = tempPath(QStringLiteral("secure"));
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.session-token-value");
    {
        EncryptedFileSecureStore store(dir);
        runTask(store.write(QStringLiteral("sb-demo-auth-token"), token));
        runTask(store.write(QStringLiteral("session_phone"), QStringLiteral("+254700000000")));
        // Writing and then removing a second key checks that a removal is persisted too: the
        // reopened store has to answer nullopt for it, not the old number.
        runTask(store.remove(QStringLiteral("session_phone")));
    }
    QFile file(dir + QStringLiteral("/secure_store.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(token.toUtf8())) << "the file holds no value in the clear";
    const QFileDevice::Permissions keyPermissions = QFile::permissions(dir + QStringLiteral("/secure_store.key"));
    EXPECT_TRUE(keyPermissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(keyPermissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                   | QFileDevice::WriteOther))
        << "the key file is readable by its owner only";

    EncryptedFileSecureStore reopened(dir);
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("sb-demo-auth-token"))), std::optional<QString>(token));
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("session_phone"))), std::nullopt);
}

TEST_F(PlatformStoresTest, DamagedSecureFileIsAnErrorNotAnEmptyStore)
{
    const QString dir = tempPath(QStringLiteral("secure"));
    {
        EncryptedFileSecureStore store(dir);
        runTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
    }
    QFile file(dir + QStringLiteral("/secure_store.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // XOR with a non-zero mask is sure to change the byte, whatever it held, and keeps the length,
    // so the store meets altered content and not a short file.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
    // readAll left the position at the end; without the seek the bytes would be appended after the
    // intact ones instead of replacing them.
    file.seek(0);
    file.write(bytes);
    file.close();

    EncryptedFileSecureStore reopened(dir);
    EXPECT_THROW(runTask(reopened.read(QStringLiteral("k"))), SecureStoreError);
}

TEST_F(PlatformStoresTest, SettingsPreferencesTypedReads)
{
    const QString path = tempPath(QStringLiteral("prefs.ini"));
    {
        SettingsPreferences prefs(path);
        prefs.setValue(QStringLiteral("language"), QStringLiteral("Kiswahili"));
        // A list of one is the awkward length, because as INI text it can look the same as a plain
        // string.
        prefs.setValue(QStringLiteral("registry_phones"), QStringList{QStringLiteral("+254700000001")});
        prefs.setValue(QStringLiteral("registry_name_+254700000001"), QStringLiteral("Wanjiku"));
        prefs.setValue(QStringLiteral("flag"), true);
    }
    SettingsPreferences prefs(path);
    EXPECT_EQ(prefs.string(QStringLiteral("language")), std::optional<QString>(QStringLiteral("Kiswahili")));
    EXPECT_EQ(prefs.stringList(QStringLiteral("registry_phones")),
              std::optional<QStringList>(QStringList{QStringLiteral("+254700000001")}))
        << "a one-element list survives the INI round trip";
    EXPECT_EQ(prefs.string(QStringLiteral("registry_name_+254700000001")),
              std::optional<QString>(QStringLiteral("Wanjiku")));
    EXPECT_EQ(prefs.boolean(QStringLiteral("flag")), std::optional<bool>(true));
    EXPECT_EQ(prefs.string(QStringLiteral("absent")), std::nullopt);
    prefs.remove(QStringLiteral("language"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("language")));
}

TEST_F(PlatformStoresTest, FakeTimersFollowTheFakeClock)
{
    bool woke = false;
    // The flag is a parameter and not a capture: a coroutine frame keeps its parameters, the
    // reference included, while captures belong to the lambda object and are gone once that is.
    auto sleeper = [](bool &flag) -> QCoro::Task<> {
        co_await sleepFor(std::chrono::seconds(30));
        flag = true;
    };
    // A QCoro task runs at once up to its first suspension, so the 30 s wait is already pending
    // when the clock moves. 29999 ms leaves it asleep and 1 ms more completes it.
    auto task = sleeper(woke);
    clock().advance(std::chrono::milliseconds(29999));
    EXPECT_FALSE(woke);
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(woke);

    auto timer = TimerFactory::current().createTimer();
    int ticks = 0;
    QObject::connect(timer.get(), &Timer::timeout, [&] { ++ticks; });
    timer->start(std::chrono::seconds(15));
    // One jump crosses three deadlines, 46 / 15 = 3 with 1 s over, and has to deliver three
    // timeouts rather than fold them into one.
    clock().advance(std::chrono::seconds(46));
    EXPECT_EQ(ticks, 3) << "a repeating timer fires at 15, 30 and 45 s";
}

// Builds the Unix mode by adding one octal bit for each owner, group or other flag that is set:
// ReadOwner and WriteOwner give 0400 | 0200 = 0600. Qt's separate flags for the current user are
// left out of the table, so they cannot disturb an exact comparison.
int permissionMode(const QString &path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    int mode = 0;
    const std::pair<QFileDevice::Permission, int> bits[] = {
        {QFileDevice::ReadOwner, 0400}, {QFileDevice::WriteOwner, 0200}, {QFileDevice::ExeOwner, 0100},
        {QFileDevice::ReadGroup, 040},  {QFileDevice::WriteGroup, 020},  {QFileDevice::ExeGroup, 010},
        {QFileDevice::ReadOther, 04},   {QFileDevice::WriteOther, 02},   {QFileDevice::ExeOther, 01}};
    for (const auto &[flag, bit] : bits) {
        if (p.testFlag(flag))
            mode |= bit;
    }
    return mode;
}

// Mode 0644, wider than the 0600 the stores must end up with.
const QFileDevice::Permissions kWideFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
    | QFileDevice::ReadOther;
// Mode 0755: the file bits plus 0111, as a folder needs the execute bit to be entered.
const QFileDevice::Permissions kWideFolder = kWideFile | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

TEST_F(PlatformStoresTest, PreferencesFileAndFolderAreTheOwnersAlone)
{
    const QString dir = tempPath(QStringLiteral("config"));
    const QString path = dir + QStringLiteral("/preferences.ini");
    {
        SettingsPreferences prefs(path);
        prefs.setValue(QStringLiteral("registry_name_+254700000001"), QStringLiteral("Wanjiku"));
    }
    EXPECT_EQ(permissionMode(dir), 0700);
    EXPECT_EQ(permissionMode(path), 0600);

    // An older build's file and folder are tightened when the preferences open.
    QFile::setPermissions(path, kWideFile);
    QFile::setPermissions(dir, kWideFolder);
    // Only a read follows before the modes are checked, so the tightening cannot be credited to a
    // later write.
    SettingsPreferences reopened(path);
    EXPECT_EQ(reopened.string(QStringLiteral("registry_name_+254700000001")), std::optional<QString>(QStringLiteral("Wanjiku")));
    EXPECT_EQ(permissionMode(dir), 0700);
    EXPECT_EQ(permissionMode(path), 0600);
    reopened.setValue(QStringLiteral("language"), QStringLiteral("English"));
    EXPECT_EQ(permissionMode(path), 0600) << "a rewrite keeps the file private";
}

TEST_F(PlatformStoresTest, SecureStoreFolderAndFilesAreTheOwnersAlone)
{
    const QString dir = tempPath(QStringLiteral("secure"));
    {
        EncryptedFileSecureStore store(dir);
        runTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
    }
    EXPECT_EQ(permissionMode(dir), 0700);
    EXPECT_EQ(permissionMode(dir + QStringLiteral("/secure_store.key")), 0600);
    EXPECT_EQ(permissionMode(dir + QStringLiteral("/secure_store.bin")), 0600);

    QFile::setPermissions(dir, kWideFolder);
    QFile::setPermissions(dir + QStringLiteral("/secure_store.key"), kWideFile);
    QFile::setPermissions(dir + QStringLiteral("/secure_store.bin"), kWideFile);
    EncryptedFileSecureStore reopened(dir);
    EXPECT_EQ(runTask(reopened.read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
    EXPECT_EQ(permissionMode(dir), 0700);
    EXPECT_EQ(permissionMode(dir + QStringLiteral("/secure_store.key")), 0600) << "a wider key file is tightened";
    EXPECT_EQ(permissionMode(dir + QStringLiteral("/secure_store.bin")), 0600);
}

TEST_F(PlatformStoresTest, KeyFileLeftEmptyOrShortByACrashIsReplaced)
{
    // A crash between creating the key file and writing it leaves it empty or short; no
    // sealed file can exist yet, so nothing is lost by making a new key.
    for (const QByteArray &left : {QByteArray(), QByteArray(11, 'k')}) {
        // The length goes into the folder name, crashed-0 and crashed-11, so the second round does
        // not find the first one's files.
        const QString dir = tempPath(QStringLiteral("crashed-%1").arg(left.size()));
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile key(dir + QStringLiteral("/secure_store.key"));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(left);
        key.close();

        EncryptedFileSecureStore store(dir);
        runTask(store.write(QStringLiteral("session_phone"), QStringLiteral("+254700000000")));
        EncryptedFileSecureStore reopened(dir);
        EXPECT_EQ(runTask(reopened.read(QStringLiteral("session_phone"))), std::optional<QString>(QStringLiteral("+254700000000")))
            << "left " << left.size() << " bytes";
        // A fresh QFileInfo asks the disk again; 32 bytes shows that the leftover of 0 or 11 bytes
        // is no longer what the file holds.
        EXPECT_EQ(QFileInfo(key.fileName()).size(), 32);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("secure_store.bin"), QStringLiteral("secure_store.key")}))
            << "no temporary file is left behind";
    }
}

TEST_F(PlatformStoresTest, ShortKeyBesideASealedFileStaysAnError)
{
    // Values sealed with the lost key cannot be read; the store says so instead of
    // starting over on top of them.
    const QString dir = tempPath(QStringLiteral("secure"));
    {
        EncryptedFileSecureStore store(dir);
        runTask(store.write(QStringLiteral("k"), QStringLiteral("v")));
    }
    QFile key(dir + QStringLiteral("/secure_store.key"));
    // The key ends up as empty as in the crash test above; what differs is the sealed file beside
    // it, and that alone turns the same state into an error.
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.close();
    EncryptedFileSecureStore reopened(dir);
    EXPECT_THROW(runTask(reopened.read(QStringLiteral("k"))), SecureStoreError);
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/secure_store.bin"))) << "the sealed values are kept";
}

} // namespace
