#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QFile>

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
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x5A);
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
    auto sleeper = [](bool &flag) -> QCoro::Task<> {
        co_await sleepFor(std::chrono::seconds(30));
        flag = true;
    };
    auto task = sleeper(woke);
    clock().advance(std::chrono::milliseconds(29999));
    EXPECT_FALSE(woke);
    clock().advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(woke);

    auto timer = TimerFactory::current().createTimer();
    int ticks = 0;
    QObject::connect(timer.get(), &Timer::timeout, [&] { ++ticks; });
    timer->start(std::chrono::seconds(15));
    clock().advance(std::chrono::seconds(46));
    EXPECT_EQ(ticks, 3) << "a repeating timer fires at 15, 30 and 45 s";
}

} // namespace
