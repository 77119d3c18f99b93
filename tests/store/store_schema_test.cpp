// Opening a store: the schema is written once per schema version, a later start only reads,
// and a file of the earlier version gets the canonical owner column of its queued events.
#include "platform/platform_registry.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/test_environment.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

qint64 schemaTestInt(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    const qint64 value = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

void schemaTestExec(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class StoreSchemaTest : public PlatformFixture
{
protected:
    QString path() const { return QDir(m_dir).filePath(IsarService::storeFileName()); }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        m_dir = tempPath(QStringLiteral("schema"));
        QDir().mkpath(m_dir);
    }
    QString m_dir;
};

TEST_F(StoreSchemaTest, ASecondOpenWritesNothing)
{
    IsarDatabase::open(path()).reset();
    const qint64 version = schemaTestInt(path(), "PRAGMA user_version");
    EXPECT_GT(version, 0);
    // Everything checkpointed: the file as the first start left it.
    schemaTestExec(path(), "PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray before = [&] { QFile f(path()); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    std::unique_ptr<IsarDatabase> again = IsarDatabase::open(path());
    EXPECT_EQ(QFileInfo(path() + QStringLiteral("-wal")).size(), 0) << "the second open wrote to the journal";
    again.reset();
    const QByteArray after = [&] { QFile f(path()); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(before, after);
    EXPECT_EQ(schemaTestInt(path(), "PRAGMA user_version"), version);
}

TEST_F(StoreSchemaTest, QueuedEventsOfAnEarlierFileAreFoundUnderTheCanonicalOwner)
{
    {
        IsarService service(m_dir);
        runTask(service.init());
        for (const char *owner : {"0712345678", "254712345678", "+254700000009"}) {
            OutboxEvent e = Outbox::makeEvent(QLatin1String(owner), QStringLiteral("Plot"), QLatin1String(owner),
                                              QStringLiteral("CREATE"), {});
            e.userPhone = QLatin1String(owner);
            runTask(service.saveOutboxEvent(e));
        }
    }
    // As a build of the earlier schema left the file: owner columns as spelled, version 0.
    schemaTestExec(path(), "UPDATE \"OutboxEvent\" SET \"userPhone\" = CASE id WHEN 1 THEN '0712345678' "
                           "WHEN 2 THEN '254712345678' ELSE '+254700000009' END; PRAGMA user_version = 0;");
    ASSERT_EQ(schemaTestInt(path(), "SELECT COUNT(*) FROM \"OutboxEvent\" WHERE \"userPhone\" = '+254712345678'"), 0);

    IsarService service(m_dir);
    runTask(service.init());
    ASSERT_TRUE(service.initialized());
    EXPECT_EQ(Outbox::countFor(service, QStringLiteral("0712 345 678")), 2);
    EXPECT_EQ(Outbox::eventsOf(service, QStringLiteral("+254712345678")).size(), 2);
    EXPECT_EQ(Outbox::countFor(service, QStringLiteral("+254700000009")), 1);
    // The records themselves keep the owner as it was written.
    EXPECT_EQ(Outbox::eventsOf(service, QStringLiteral("+254712345678")).first().userPhone, QStringLiteral("0712345678"));
}

} // namespace
