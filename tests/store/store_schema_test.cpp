// Opening a store: the schema is written once per schema version, a later start only reads,
// a file of the earlier version gets the canonical owner column of its queued events, and a
// first start waits for the disk only once the user's own records are written.
#include "platform/platform_registry.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "support/test_environment.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Looks at the file through a read-only connection of its own, past the store's code. When the
// open, the statement or the row fails, the result is -1, which cannot be mistaken for a count of
// 0.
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

// Runs one or more statements separated by semicolons on a separate connection. The error text is
// allocated by SQLite and has to be released with sqlite3_free, which accepts null.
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
    // Uses the service's own file name, so the raw SQLite helpers and IsarService work on the same
    // file.
    QString path() const { return QDir(m_dir).filePath(IsarService::storeFileName()); }
    void SetUp() override
    {
        PlatformFixture::SetUp();
        m_dir = tempPath(QStringLiteral("schema"));
        QDir().mkpath(m_dir);
    }
    QString m_dir;
};

// Compares the main file byte for byte across a second open, and checks the journal too, since in
// WAL mode a write lands there first.
TEST_F(StoreSchemaTest, ASecondOpenWritesNothing)
{
    // The returned pointer is reset at once, so the store is closed before the file is examined.
    IsarDatabase::open(path()).reset();
    const qint64 version = schemaTestInt(path(), "PRAGMA user_version");
    EXPECT_GT(version, 0);
    // Everything checkpointed: the file as the first start left it.
    schemaTestExec(path(), "PRAGMA wal_checkpoint(TRUNCATE)");
    // The QFile lives only inside the lambda, so its handle is closed before the store opens
    // again.
    const QByteArray before = [&] { QFile f(path()); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    // The journal is measured while this store is still open: closing the last connection would
    // checkpoint and remove it, hiding a write. A journal that does not exist also has size 0.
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
        // The service lives in this inner scope so that its connection is gone before the file is
        // changed from outside.
        IsarService service(m_dir);
        runTask(service.init());
        for (const char *owner : {"0712345678", "254712345678", "+254700000009"}) {
            OutboxEvent e = Outbox::makeEvent(QLatin1String(owner), QStringLiteral("Plot"), QLatin1String(owner),
                                              QStringLiteral("CREATE"), {});
            // Puts the raw spelling back on the event after makeEvent, so the stored record
            // differs from the canonical owner that the column is expected to hold.
            e.userPhone = QLatin1String(owner);
            runTask(service.saveOutboxEvent(e));
        }
    }
    // As a build of the earlier schema left the file: owner columns as spelled, version 0.
    schemaTestExec(path(), "UPDATE \"OutboxEvent\" SET \"userPhone\" = CASE id WHEN 1 THEN '0712345678' "
                           "WHEN 2 THEN '254712345678' ELSE '+254700000009' END; PRAGMA user_version = 0;");
    // Makes sure the file really looks old before the second start; otherwise the counts below
    // would prove nothing about the upgrade.
    ASSERT_EQ(schemaTestInt(path(), "SELECT COUNT(*) FROM \"OutboxEvent\" WHERE \"userPhone\" = '+254712345678'"), 0);

    IsarService service(m_dir);
    runTask(service.init());
    ASSERT_TRUE(service.isReady());
    // The spaced spelling, 0712345678 and 254712345678 all stand for +254712345678, so the first
    // two events are found together and the third is counted apart.
    EXPECT_EQ(Outbox::countFor(service, QStringLiteral("0712 345 678")), 2);
    EXPECT_EQ(Outbox::eventsOf(service, QStringLiteral("+254712345678")).size(), 2);
    EXPECT_EQ(Outbox::countFor(service, QStringLiteral("+254700000009")), 1);
    // The records themselves keep the owner as it was written.
    EXPECT_EQ(Outbox::eventsOf(service, QStringLiteral("+254712345678")).first().userPhone, QStringLiteral("0712345678"));
}

// The default file system of SQLite with its flushes counted: every call of the files'
// xSync while it is installed.
class SyncCountingFiles
{
    // The counting file sits in front of the base one, which follows it in the same block.
    struct File {
        // Must stay the first member: SQLite sees only an sqlite3_file pointer, which is cast back
        // to File.
        sqlite3_file head;
        sqlite3_file *base;
    };

public:
    // Starts from a copy of the default file system and changes only its name, file size and open
    // call. SQLite allocates szOsFile bytes per file, so the size grows by a File to leave room
    // for the base file behind it.
    SyncCountingFiles()
    {
        s_base = sqlite3_vfs_find(nullptr);
        m_vfs = *s_base;
        m_vfs.zName = "kavendu-sync-count";
        m_vfs.szOsFile = s_base->szOsFile + int(sizeof(File));
        m_vfs.xOpen = &SyncCountingFiles::open;
        // The 1 makes this the default, so databases opened from here on without naming a file
        // system go through it.
        sqlite3_vfs_register(&m_vfs, 1);
    }
    // Makes the base file system the default again. SQLite keeps a pointer to m_vfs, so this
    // object has to outlive the databases opened through it.
    ~SyncCountingFiles()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(s_base, 1);
    }
    // The count is shared by all instances and is not reset by the constructor.
    static int syncs() { return s_syncs; }

private:
    static sqlite3_file *baseOf(sqlite3_file *file) { return reinterpret_cast<File *>(file)->base; }
    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
    {
        auto *counting = reinterpret_cast<File *>(file);
        // The base file starts right behind the File, in the extra room asked for through
        // szOsFile.
        counting->base = reinterpret_cast<sqlite3_file *>(counting + 1);
        // The base call gets its own s_base, not the copy, as it would without the counter.
        const int rc = s_base->xOpen(s_base, name, counting->base, flags, outFlags);
        // A null pMethods tells SQLite that there is no file to close; with methods set it would
        // call xClose even after a failed open.
        if (rc != SQLITE_OK || !counting->base->pMethods) {
            counting->head.pMethods = nullptr;
            return rc;
        }
        // Copying the whole table keeps the base's iVersion, by which SQLite knows which of the
        // later methods it may call. The table is shared, but each forward looks up the base file
        // behind the pointer it was given, so open files do not mix.
        s_methods = *counting->base->pMethods;
        s_methods.xClose = [](sqlite3_file *f) {
            sqlite3_file *base = baseOf(f);
            return base->pMethods->xClose(base);
        };
        s_methods.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return baseOf(f)->pMethods->xRead(baseOf(f), b, n, o); };
        s_methods.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) { return baseOf(f)->pMethods->xWrite(baseOf(f), b, n, o); };
        s_methods.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return baseOf(f)->pMethods->xTruncate(baseOf(f), n); };
        // Counts the flush and still carries it out, so durability is the same as without the
        // counter.
        s_methods.xSync = [](sqlite3_file *f, int flags) {
            ++s_syncs;
            return baseOf(f)->pMethods->xSync(baseOf(f), flags);
        };
        s_methods.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return baseOf(f)->pMethods->xFileSize(baseOf(f), n); };
        s_methods.xLock = [](sqlite3_file *f, int l) { return baseOf(f)->pMethods->xLock(baseOf(f), l); };
        s_methods.xUnlock = [](sqlite3_file *f, int l) { return baseOf(f)->pMethods->xUnlock(baseOf(f), l); };
        s_methods.xCheckReservedLock = [](sqlite3_file *f, int *r) { return baseOf(f)->pMethods->xCheckReservedLock(baseOf(f), r); };
        s_methods.xFileControl = [](sqlite3_file *f, int op, void *a) { return baseOf(f)->pMethods->xFileControl(baseOf(f), op, a); };
        s_methods.xSectorSize = [](sqlite3_file *f) { return baseOf(f)->pMethods->xSectorSize(baseOf(f)); };
        s_methods.xDeviceCharacteristics = [](sqlite3_file *f) { return baseOf(f)->pMethods->xDeviceCharacteristics(baseOf(f)); };
        s_methods.xShmMap = [](sqlite3_file *f, int r, int sz, int e, void volatile **p) { return baseOf(f)->pMethods->xShmMap(baseOf(f), r, sz, e, p); };
        s_methods.xShmLock = [](sqlite3_file *f, int o, int n, int fl) { return baseOf(f)->pMethods->xShmLock(baseOf(f), o, n, fl); };
        s_methods.xShmBarrier = [](sqlite3_file *f) { baseOf(f)->pMethods->xShmBarrier(baseOf(f)); };
        s_methods.xShmUnmap = [](sqlite3_file *f, int d) { return baseOf(f)->pMethods->xShmUnmap(baseOf(f), d); };
        s_methods.xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return baseOf(f)->pMethods->xFetch(baseOf(f), o, n, p); };
        s_methods.xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) { return baseOf(f)->pMethods->xUnfetch(baseOf(f), o, p); };
        counting->head.pMethods = &s_methods;
        return rc;
    }

    sqlite3_vfs m_vfs{};
    static inline sqlite3_vfs *s_base = nullptr;
    static inline sqlite3_io_methods s_methods{};
    static inline int s_syncs = 0;
};

TEST_F(StoreSchemaTest, AFirstStartFlushesNothingBeforeTheUsersOwnRecords)
{
    // Has to come before the service, so that the store opens through the counter and closes
    // before the counter is removed.
    SyncCountingFiles files;
    IsarService service(m_dir);
    runTask(service.init());
    ASSERT_TRUE(service.isReady());
    runTask(service.seedInitialAgrovetData());
    // Without seeded rows, the zero flushes expected next could simply mean that nothing was
    // written.
    ASSERT_GT(service.isar()->count<AgrovetStore>(), 0) << "the demo catalogue is seeded";
    EXPECT_EQ(SyncCountingFiles::syncs(), 0) << "the schema and the demo catalogue can be made again: no flush";

    // The user's first record is flushed before its write returns, and with it what came before.
    OutboxEvent e = Outbox::makeEvent(QStringLiteral("+254712345678"), QStringLiteral("Plot"), QStringLiteral("p1"),
                                      QStringLiteral("CREATE"), {});
    runTask(service.saveOutboxEvent(e));
    EXPECT_GT(SyncCountingFiles::syncs(), 0);
}

} // namespace
