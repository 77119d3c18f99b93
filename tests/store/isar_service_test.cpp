/*
 * Exercises the SQLite-backed local store through IsarService and, where ids or raw counts matter,
 * through the IsarDatabase it hands out. The fixture builds a service without opening it, so a
 * test can first prepare its directory with a damaged, blocked or too widely readable store and
 * then call open(). Small builders supply records with a fixed date, which leaves the hour to
 * decide their order. Some tests alter the file through a second SQLite connection, and others
 * fork a child that ends at a chosen point, after which the parent opens what is left on disk. The
 * last test covers the encoding that carries queued outbox events across a reset.
 */
#include "platform/logging.h"
#include "services/app_state.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/outbox_carry.h"
#include "support/test_environment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The day is fixed and only the hour varies, so a larger hour means a newer record.
QDateTime at(int hour)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, 0), Qt::LocalTime);
}

// The id given here is the batchId text. The numeric record id stays at its default, so the store
// assigns one on the first put.
HarvestBatch batch(const QString &id, const QString &owner, int hour = 9)
{
    HarvestBatch b;
    b.bags = 2;
    b.batchId = id;
    b.commodity = QStringLiteral("Coffee");
    b.grade = QString();
    b.plotName = QStringLiteral("Upper");
    b.qrCodeData = QStringLiteral("KV1:H:") + id;
    b.variety = QStringLiteral("SL28");
    b.warehouseLocation = QStringLiteral("Nairobi Central");
    b.deductions = b.grossEarnings = b.marketPrice = b.netPayment = 0.0;
    b.moisture = 12.0;
    b.weight = 50.0;
    b.isSealed = true;
    b.timestamp = at(hour);
    b.userPhone = owner;
    return b;
}

// The name is built from the id, so "P1" becomes "Plot P1"; the numeric record id is left for the
// store to assign.
Plot plot(const QString &id, const QString &owner)
{
    Plot p;
    p.area = 1.0;
    p.name = QStringLiteral("Plot ") + id;
    p.plotId = id;
    p.tenureType = QStringLiteral("Freehold");
    p.userPhone = owner;
    return p;
}

// Describes a queued creation of a Plot record. The hour sets its place in the queue, because
// pending events are read oldest first.
OutboxEvent event(const QString &owner, const QString &recordId, int hour)
{
    OutboxEvent e;
    e.action = QStringLiteral("CREATE");
    e.recordId = recordId;
    e.serializedData = QStringLiteral("{}");
    e.tableName = QStringLiteral("Plot");
    e.timestamp = at(hour);
    e.userPhone = owner;
    return e;
}

// Opens a connection of its own to the store file, so the change bypasses the service, which finds
// it at its next access. The function returns void because ASSERT_EQ leaves it with a plain
// return; a failed assertion here does not stop the calling test.
void execSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Owns the service under test, its directory and the captured log. The service is created closed,
// and it is destroyed in TearDown while the platform fixture is still set up.
class StoreTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        Logging::installMessageHandler();
        Logging::setSink([this](const QString &line) { m_log.append(line); });
        m_dir = tempPath(QStringLiteral("docs"));
        // Constructing the service does not open the store; that waits for init(), which leaves a
        // test time to put files into m_dir first.
        m_service = std::make_unique<IsarService>(m_dir);
    }
    void TearDown() override
    {
        // The sink appends to m_log through this fixture, so it is removed before anything is
        // taken down, and closing the service no longer writes there.
        Logging::setSink({});
        m_service.reset();
        PlatformFixture::TearDown();
    }
    // Use this only where opening should succeed, because it records a failure if the service is
    // not ready. Tests of a store that cannot open call init() on m_service directly. The
    // reference is valid until m_service is replaced or reset.
    IsarService &open()
    {
        runTask(m_service->init());
        EXPECT_TRUE(m_service->isReady());
        return *m_service;
    }
    // Looks for the text within single lines, so a fragment is enough but a text spread over two
    // lines is not found.
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log) {
            if (l.contains(text))
                return true;
        }
        return false;
    }

    QString m_dir;
    std::unique_ptr<IsarService> m_service;
    QStringList m_log;
};

// Two ways of writing are compared: put() inserts and writes the new id into the record passed to
// it, while saveHarvestBatch() finds an existing record by its batchId. The second B1 arrives
// without a numeric id and still replaces record 1, so the count stays at 2 and the weight goes
// from 50 to 75.
TEST_F(StoreTest, IdsAreAssignedAndWrittenBackAndUpsertKeepsTheStoredId)
{
    IsarService &s = open();
    IsarDatabase &db = *s.isar();
    HarvestBatch a = batch(QStringLiteral("B1"), QStringLiteral("+254700000001"));
    HarvestBatch b = batch(QStringLiteral("B2"), QStringLiteral("+254700000001"));
    db.put(a);
    db.put(b);
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(b.id, 2);

    HarvestBatch again = batch(QStringLiteral("B1"), QStringLiteral("+254700000001"));
    again.weight = 75.0;
    EXPECT_TRUE(runTask(s.saveHarvestBatch(again)));
    EXPECT_EQ(db.count<HarvestBatch>(), 2);
    EXPECT_EQ(db.get<HarvestBatch>(1)->weight.value(), 75.0);

    // the second open of the same service keeps the handle
    IsarDatabase *handle = s.isar();
    // A repeated init() must not reopen the store, since callers may still hold the database
    // pointer from the first one.
    runTask(s.init());
    EXPECT_EQ(s.isar(), handle);
}

TEST_F(StoreTest, UniqueIndexRefusesADuplicateAndKeepsTheStoredRecord)
{
    IsarDatabase &db = *open().isar();
    AgrovetStore first;
    first.storeId = QStringLiteral("store_x");
    first.name = QStringLiteral("First");
    first.location = QStringLiteral("Here");
    db.put(first);
    AgrovetStore second = first;
    // The copy also took over the id that put() assigned to the first record. Without this line
    // the write would be an update of that same record, not a second one with the same storeId.
    second.id = kAutoIncrementId;
    second.name = QStringLiteral("Second");
    try {
        db.put(second);
        ADD_FAILURE() << "duplicate storeId was written";
    } catch (const StoreError &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.what();
    }
    EXPECT_EQ(db.count<AgrovetStore>(), 1);
    EXPECT_EQ(db.get<AgrovetStore>(first.id)->name.value(), QStringLiteral("First"));
    // rewriting the stored record under its own id is no conflict
    first.name = QStringLiteral("Renamed");
    // The uniqueness check has to leave out the record being rewritten, otherwise no stored record
    // could be updated.
    db.put(first);
    EXPECT_EQ(db.get<AgrovetStore>(first.id)->name.value(), QStringLiteral("Renamed"));
    // a non-unique index takes any number of records
    AgrovetOperator o1, o2;
    o1.operatorPhone = QStringLiteral("+1");
    o2.operatorPhone = QStringLiteral("+2");
    o1.storeId = o2.storeId = QStringLiteral("store_x");
    db.put(o1);
    db.put(o2);
    EXPECT_EQ(db.count<AgrovetOperator>(), 2);
}

// Plots are matched by the digits of the phone, batches by its exact text. P1, P2 and P3 all
// reduce to 254700000000 and are found together, while P4 reduces to 0700000000, which is a
// different number here: no country code is added or removed.
TEST_F(StoreTest, PerOwnerReadsMatchPhonesExactlyOrByDigits)
{
    IsarService &s = open();
    for (const auto &[id, owner] : std::initializer_list<std::pair<const char *, const char *>>{
             {"P1", "+254700000000"}, {"P2", "254700000000"}, {"P3", "+254 700 000 000"},
             {"P4", "0700000000"}, {"P5", ""}, {"P6", "+254711111111"}})
        ASSERT_TRUE(runTask(s.savePlot(plot(QString::fromLatin1(id), QString::fromLatin1(owner)))));
    auto ids = [](const QList<Plot> &plots) {
        QStringList out;
        for (const Plot &p : plots)
            out << p.plotId.value();
        return out;
    };
    EXPECT_EQ(ids(runTask(s.getPlotsForPhoneVariations({QStringLiteral("+254700000000")}))),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3")}));
    EXPECT_EQ(ids(runTask(s.getPlotsForPhoneVariations({QStringLiteral("0700000000")}))), QStringList{QStringLiteral("P4")});
    EXPECT_TRUE(runTask(s.getPlotsForPhoneVariations({})).isEmpty());
    // This variation has no digits at all. If it were compared as an empty string it would match
    // P5, whose owner is empty.
    EXPECT_TRUE(runTask(s.getPlotsForPhoneVariations({QStringLiteral("+ -")})).isEmpty());

    // batches: exact phone text, newest first
    ASSERT_TRUE(runTask(s.saveHarvestBatch(batch(QStringLiteral("B9"), QStringLiteral("+254700000000"), 9))));
    ASSERT_TRUE(runTask(s.saveHarvestBatch(batch(QStringLiteral("B10"), QStringLiteral("+254700000000"), 10))));
    ASSERT_TRUE(runTask(s.saveHarvestBatch(batch(QStringLiteral("BX"), QStringLiteral("254700000000"), 11))));
    // BX has the same digits but lacks the plus sign, so it is left out. B10 at ten o'clock
    // precedes B9 at nine, an order that sorting the ids as text in descending order would not
    // give.
    const QList<HarvestBatch> mine = runTask(s.getHarvestBatchesForUser(QStringLiteral("+254700000000")));
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0].batchId.value(), QStringLiteral("B10"));
    EXPECT_EQ(mine[1].batchId.value(), QStringLiteral("B9"));
}

// A damaged record must not block saving a good one with the same batchId, and reading a damaged
// collection must give an empty list instead of an exception. Both cases leave a line in the log.
TEST_F(StoreTest, UnreadableStoredBatchIsReplacedAndLogged)
{
    IsarService &s = open();
    ASSERT_TRUE(runTask(s.saveHarvestBatch(batch(QStringLiteral("B1"), QStringLiteral("+1")))));
    // Replaces the stored bytes of the batch but leaves its row in place, so the save below still
    // comes upon a record it cannot decode.
    execSql(s.storePath(), "UPDATE HarvestBatch SET data = x'4000aa'");
    ASSERT_TRUE(runTask(s.saveHarvestBatch(batch(QStringLiteral("B1"), QStringLiteral("+1")))));
    EXPECT_TRUE(logged(QStringLiteral("[Isar] Replacing unreadable batch B1: ")));
    const QList<HarvestBatch> all = s.isar()->all<HarvestBatch>();
    ASSERT_EQ(all.size(), 1);
    // The replacement is a new record with id 2. A readable batch would have kept its id 1, as the
    // upsert test shows.
    EXPECT_EQ(all[0].id, 2);
    // a damaged collection reads as empty with the corrupted-cache line
    execSql(s.storePath(), "UPDATE HarvestBatch SET data = x'4000aa'");
    EXPECT_TRUE(runTask(s.getHarvestBatchesForUser(QStringLiteral("+1"))).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("[Isar] Corrupted batch cache for +1: ")));
}

// Seeding is called twice to show that it can be repeated: the totals stay at 4 and 15 and do not
// become 8 and 30.
TEST_F(StoreTest, SeedWritesFourStoresAndFifteenProductsOnce)
{
    IsarService &s = open();
    runTask(s.seedInitialAgrovetData());
    runTask(s.seedInitialAgrovetData());
    EXPECT_EQ(s.isar()->count<AgrovetStore>(), 4);
    EXPECT_EQ(s.isar()->count<AgrovetProduct>(), 15);
    const QList<AgrovetProduct> kasola = runTask(s.getProductsForStore(QStringLiteral("store_kasola")));
    ASSERT_EQ(kasola.size(), 3);
    EXPECT_EQ(kasola[0].productId.value(), QStringLiteral("fert_triple_kasola"));
    EXPECT_EQ(kasola[0].imagePath.value(), QStringLiteral("assets/images/agrovet_catalog/fertilizer-3.jpeg"));
    // "All" stands for no filter and returns each of the 4 stores, whereas a real category narrows
    // the list, here to 2.
    EXPECT_EQ(runTask(s.getAgrovetStoresForCategory(QStringLiteral("All"))).size(), 4);
    EXPECT_EQ(runTask(s.getAgrovetStoresForCategory(QStringLiteral("Protective Wear"))).size(), 2);
}

// A reset empties the local records and seeds the shops again, but unsent outbox events must
// survive, because they describe changes still waiting to be sent.
TEST_F(StoreTest, ResetKeepsPendingOutboxEventsAndReseeds)
{
    IsarService &s = open();
    runTask(s.seedInitialAgrovetData());
    ASSERT_TRUE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
    ASSERT_TRUE(runTask(s.saveSyncLog(QStringLiteral("+1"), QStringLiteral("line"))));
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 10))));
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P0"), 9))));
    // The old pointer is kept for its address alone. The reset replaces the database object, so
    // nothing may be read through it afterwards, and callers must ask isar() again.
    IsarDatabase *before = s.isar();
    runTask(s.resetDatabase());
    ASSERT_TRUE(s.isReady());
    EXPECT_NE(s.isar(), before);
    EXPECT_EQ(s.isar()->count<Plot>(), 0);
    EXPECT_EQ(s.isar()->count<SyncLog>(), 0);
    EXPECT_EQ(s.isar()->count<AgrovetStore>(), 4);
    const QList<OutboxEvent> pending = runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1")));
    ASSERT_EQ(pending.size(), 2);
    // P0 was saved second but carries the earlier hour, nine against ten, so the order comes from
    // the timestamp and not from insertion.
    EXPECT_EQ(pending[0].recordId.value(), QStringLiteral("P0")); // oldest first
}

// A file that is not a database must neither stop the store from opening nor be destroyed. It is
// renamed, and a new store takes over its name.
TEST_F(StoreTest, DamagedFileIsMovedAsideAndAFreshStoreOpens)
{
    QDir().mkpath(m_dir);
    QFile file(QDir(m_dir).filePath(IsarService::storeFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack the header of an SQLite file, so it cannot be opened as a database. The
    // size of 8192 is used below to recognise the same file after its renaming.
    file.write(QByteArray(8192, 'x'));
    file.close();
    IsarService &s = open();
    EXPECT_TRUE(logged(QStringLiteral("[Isar] Damaged local store moved aside")));
    const QStringList aside = QDir(m_dir).entryList({QStringLiteral("default-damaged-*.isar")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(m_dir).filePath(aside[0])).size(), 8192);
    EXPECT_TRUE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
}

TEST_F(StoreTest, ResetDeletesTheStoreAndTheDamagedCopiesMovedAsideFromIt)
{
    // An earlier account's damaged store holds its PIN hashes and ID numbers: no account
    // signing in after it may find it on the device.
    QDir().mkpath(m_dir);
    QFile file(QDir(m_dir).filePath(IsarService::storeFileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
    file.close();
    IsarService &s = open();
    // This precondition gives the later check its meaning: the empty listing after the reset shows
    // a deletion only if a copy was there before.
    ASSERT_EQ(QDir(m_dir).entryList({QStringLiteral("default-damaged-*")}).size(), 1);
    ASSERT_TRUE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 9))));
    QFile unrelated(QDir(m_dir).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    runTask(s.resetDatabase());
    ASSERT_TRUE(s.isReady());
    EXPECT_TRUE(QDir(m_dir).entryList({QStringLiteral("default-damaged-*")}).isEmpty());
    EXPECT_TRUE(unrelated.exists()) << "only the store's files go";
    EXPECT_EQ(s.isar()->count<Plot>(), 0);
    // The queued event outlives even a reset that clears away the damaged copies, while the plot
    // saved beside it is gone.
    EXPECT_EQ(runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1"))).size(), 1);
    EXPECT_FALSE(logged(QStringLiteral("[Isar] close(deleteFromDisk) failed: "))) << "the close ran and succeeded";
}

// Calls resetDatabase() on the service directly, since open() would first create the very store
// whose absence is tested. The stray file has the name pattern of a damaged copy, so only the
// missing open store explains why it stays.
TEST_F(StoreTest, ResetOfAStoreThatNeverOpenedDeletesNothingAndOpensOne)
{
    QDir().mkpath(m_dir);
    QFile stray(QDir(m_dir).filePath(QStringLiteral("default-damaged-20260101-000000-000.isar")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    runTask(m_service->resetDatabase());
    EXPECT_TRUE(m_service->isReady());
    EXPECT_TRUE(stray.exists()) << "no store instance was open, so nothing was closed or deleted";
    EXPECT_EQ(m_service->isar()->count<AgrovetStore>(), 4);
    EXPECT_FALSE(logged(QStringLiteral("close(deleteFromDisk)")));
}

// Without a store, saves return false and reads come back empty, so callers need no check of their
// own before each call. deleteOutboxEvent() differs: it throws StoreError.
TEST_F(StoreTest, StoreThatCannotOpenReportsUnsavedWritesAndEmptyReads)
{
    // the store directory is a plain file: nothing can be created there
    QFile blocker(m_dir);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runTask(m_service->init());
    IsarService &s = *m_service;
    EXPECT_FALSE(s.isReady());
    EXPECT_EQ(s.isar(), nullptr);
    EXPECT_FALSE(logged(QStringLiteral("[Isar] Failed to open"))) << "a failed open is not logged";
    EXPECT_FALSE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
    EXPECT_FALSE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 9))));
    EXPECT_FALSE(runTask(s.saveSyncLog(QStringLiteral("+1"), QStringLiteral("m"))));
    AgrovetProduct product;
    product.productId = QStringLiteral("p1");
    EXPECT_FALSE(runTask(s.saveProducts({product})));
    EXPECT_FALSE(runTask(s.saveAgrovetProduct(product)));
    runTask(s.deleteActivityItem(QStringLiteral("A1")));
    EXPECT_TRUE(runTask(s.getAllFarmerProfiles()).isEmpty());
    EXPECT_TRUE(runTask(s.getAgrovetStoresForCategory(QStringLiteral("All"))).isEmpty());
    EXPECT_TRUE(runTask(s.getSyncLogsForUser(QStringLiteral("+1"))).isEmpty());
    EXPECT_TRUE(runTask(s.getHarvestBatchesForUser(QStringLiteral("+1"))).isEmpty());
    EXPECT_TRUE(runTask(s.getPlotsForPhoneVariations({QStringLiteral("+1")})).isEmpty());
    // The silence check covers the calls above it; those below are checked for their results only.
    EXPECT_TRUE(m_log.isEmpty()) << "a store that is not open is silent: " << m_log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1"))).isEmpty());
    EXPECT_FALSE(runTask(s.getFarmerProfile(QStringLiteral("+1"))).has_value());
    EXPECT_THROW(runTask(s.deleteOutboxEvent(1)), StoreError);
    runTask(s.seedInitialAgrovetData()); // no effect, no error
}

// Each plain put() commits on its own, so A and B are on disk when the process ends, while C
// belongs to a transaction that never commits. The parent must find exactly the first two.
TEST_F(StoreTest, CrashMidTransactionLosesNoCommittedRecord)
{
    const QString dir = m_dir;
    // The fork happens before any store is open, because an SQLite connection must not be carried
    // into a child process. The parent opens the file only after the child has ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: commit two outbox events, then die inside an open transaction.
        QDir().mkpath(dir);
        std::unique_ptr<IsarDatabase> db = IsarDatabase::open(QDir(dir).filePath(IsarService::storeFileName()));
        OutboxEvent a = event(QStringLiteral("+1"), QStringLiteral("A"), 9);
        OutboxEvent b = event(QStringLiteral("+1"), QStringLiteral("B"), 10);
        db->put(a);
        db->put(b);
        db->writeTxn([&] {
            OutboxEvent c = event(QStringLiteral("+1"), QStringLiteral("C"), 11);
            db->put(c);
            // _exit ends the process at once and runs no destructors, so the transaction is
            // neither committed nor rolled back and the database is not closed in an orderly way.
            _exit(0);
        });
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    IsarService &s = open();
    const QList<OutboxEvent> events = runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1")));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].recordId.value(), QStringLiteral("A"));
    EXPECT_EQ(events[1].recordId.value(), QStringLiteral("B"));
}

// The demo shops are not essential, so a seeding error is logged and initialisation still
// completes.
TEST_F(StoreTest, FailingSeedDoesNotFailAppStateInitialisation)
{
    IsarService &s = open();
    execSql(s.storePath(), "DROP TABLE AgrovetStore");
    // A detached state leaves the process-wide AppState untouched. It uses the fixture's service
    // through a plain pointer and is destroyed at the end of the test, before TearDown deletes
    // that service.
    auto app = AppState::createDetached();
    app->localStore = &s;
    runTask(app->ensureInitialized());
    EXPECT_TRUE(app->isInitialized);
    EXPECT_TRUE(logged(QStringLiteral("[AppState] Demo agrovet seed failed")));
}

// Clearing a user's cache removes what can be fetched again, here the plot, and keeps the sync log
// and the queue of unsent events.
TEST_F(StoreTest, ClearLocalUserCacheKeepsSyncLogsAndOutbox)
{
    IsarService &s = open();
    ASSERT_TRUE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
    ASSERT_TRUE(runTask(s.saveSyncLog(QStringLiteral("+1"), QStringLiteral("m"))));
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 9))));
    runTask(s.clearLocalUserCache(QStringLiteral("+1")));
    EXPECT_EQ(s.isar()->count<Plot>(), 0);
    EXPECT_EQ(runTask(s.getSyncLogsForUser(QStringLiteral("+1"))).size(), 1);
    // Sync logs are looked up by the exact phone text: "1" does not find the entry of "+1",
    // although a plot lookup by digits would treat the two as equal.
    EXPECT_TRUE(runTask(s.getSyncLogsForUser(QStringLiteral("1"))).isEmpty());
    EXPECT_EQ(s.isar()->count<OutboxEvent>(), 1);
}

} // namespace

namespace {

// Permission bits as chmod writes them (0600, 0755).
int modeOf(const QString &path)
{
    // Qt also reports flags for the current user, which would blur the result, so only the nine
    // owner, group and other bits are translated. Read and write for the owner alone give 0400 |
    // 0200 = 0600.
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

// The folder needs the execute bit to be entered, hence 0700 against 0600 for the files. SQLite's
// -wal and -shm files hold or index recent writes, so they need the same protection as the main
// file.
TEST_F(StoreTest, StoreFolderAndFilesAreTheOwnersAlone)
{
    IsarService &s = open();
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 9))));
    const QString path = s.storePath();
    EXPECT_EQ(modeOf(m_dir), 0700);
    // The side files are present while the store is open and are normally removed when its last
    // connection closes, so they are examined with the service still running.
    for (const QString &file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    }
}

TEST_F(StoreTest, WiderPermissionsOfAnExistingStoreAreTightenedAtStart)
{
    {
        // The inner scope closes this service before the permissions are widened, so the
        // tightening checked below comes from the second opening.
        IsarService first(m_dir);
        runTask(first.init());
        ASSERT_TRUE(runTask(first.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("P1"), 9))));
    }
    // As an older build left them: world-readable files in a world-readable folder.
    const QFileDevice::Permissions wide = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther;
    const QString path = QDir(m_dir).filePath(IsarService::storeFileName());
    // The value of wide is 0644, and the three execute bits make it 0755 for the folder.
    QFile::setPermissions(m_dir, wide | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    QFile::setPermissions(path, wide);
    QFile::setPermissions(path + QStringLiteral("-wal"), wide);
    QFile sideFile(QDir(m_dir).filePath(QStringLiteral("default-damaged-20260101-000000-000.isar")));
    ASSERT_TRUE(sideFile.open(QIODevice::WriteOnly));
    sideFile.close();
    QFile::setPermissions(sideFile.fileName(), wide);

    IsarService &s = open();
    EXPECT_EQ(runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1"))).size(), 1);
    EXPECT_EQ(modeOf(m_dir), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(path + QStringLiteral("-wal")), 0600);
    EXPECT_EQ(modeOf(sideFile.fileName()), 0600) << "a damaged copy holds the same records";
}

} // namespace

namespace {

// Pairs a point at which the process ends with what must be found afterwards, since the plot's
// survival depends on whether the old files were already deleted.
struct ResetKillCase {
    const char *step;      // where the reset's process ends
    bool otherRecordsKept; // the old store files were still there
};

// Adds the kill point as a parameter to the store fixture, so each case gets the same set-up and
// log capture as the other store tests.
class ResetKillTest : public StoreTest, public ::testing::WithParamInterface<ResetKillCase>
{
};

TEST_P(ResetKillTest, AKillDuringAResetThatDeletesTheFilesLosesNoQueuedEvent)
{
    const ResetKillCase c = GetParam();
    const QString dir = m_dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Child: a store whose clearing fails (a table is gone), so the reset must delete the
        // files and make them anew; the process ends at the given step.
        IsarService s(dir);
        // The child keeps the tasks in locals and does not use runTask. A QCoro task starts
        // running when it is called, and this sequence relies on each one having done its work
        // before the next line.
        auto opening = s.init();
        OutboxEvent a = event(QStringLiteral("+1"), QStringLiteral("A"), 9);
        OutboxEvent b = event(QStringLiteral("+1"), QStringLiteral("B"), 10);
        auto savedA = s.saveOutboxEvent(a);
        auto savedB = s.saveOutboxEvent(b);
        auto savedPlot = s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")));
        execSql(s.storePath(), "DROP TABLE AgrovetRepayment");
        const std::string stop = c.step;
        // The step name is copied into the lambda as a std::string, so the comparison is by text
        // and not by pointer.
        s.setResetCheckpoint([stop](const char *step) {
            if (stop == step)
                _exit(0);
        });
        auto reset = s.resetDatabase();
        _exit(2); // the step was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 comes from the checkpoint and 2 means that the reset ran past it, so a misspelt or
    // removed step fails here.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the reset reached " << c.step;

    IsarService &s = open();
    const QList<OutboxEvent> events = runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1")));
    // At outboxKeptAside the events are in both the old store and the side file, so adding without
    // comparing would give 4. At filesDeleted the side file is their only source. Both cases must
    // end with 2.
    ASSERT_EQ(events.size(), 2) << "stopped at " << c.step;
    EXPECT_EQ(events[0].recordId.value(), QStringLiteral("A"));
    EXPECT_EQ(events[1].recordId.value(), QStringLiteral("B"));
    // Plots are not carried over: the single plot is still there if the old files were, and is
    // gone once they were deleted.
    EXPECT_EQ(s.isar()->count<Plot>(), c.otherRecordsKept ? 1 : 0);
    EXPECT_FALSE(QFile::exists(QDir(m_dir).filePath(QStringLiteral("pending-outbox.carry"))))
        << "the side file goes once the store holds the events";
    // Opening again adds nothing twice.
    m_service = std::make_unique<IsarService>(m_dir);
    // The service has just been replaced, so the reference s from above must not be used any more;
    // open() returns the new one.
    EXPECT_EQ(runTask(open().getPendingOutboxEventsForUser(QStringLiteral("+1"))).size(), 2);
}

// The step name becomes the suffix of the test name, so steps must be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Steps, ResetKillTest,
                         ::testing::Values(ResetKillCase{"outboxKeptAside", true}, ResetKillCase{"filesDeleted", false}),
                         [](const ::testing::TestParamInfo<ResetKillCase> &info) { return std::string(info.param.step); });

// Takes the same path as the kill cases but lets the reset finish: the missing table makes
// clearing fail, so the files are deleted and made anew.
TEST_F(StoreTest, ResetThatDeletesTheFilesKeepsTheQueueAndLeavesNoSideFile)
{
    IsarService &s = open();
    ASSERT_TRUE(runTask(s.saveOutboxEvent(event(QStringLiteral("+1"), QStringLiteral("A"), 9))));
    ASSERT_TRUE(runTask(s.savePlot(plot(QStringLiteral("P1"), QStringLiteral("+1")))));
    execSql(s.storePath(), "DROP TABLE AgrovetRepayment");
    runTask(s.resetDatabase());
    ASSERT_TRUE(s.isReady());
    EXPECT_EQ(runTask(s.getPendingOutboxEventsForUser(QStringLiteral("+1"))).size(), 1);
    EXPECT_EQ(s.isar()->count<Plot>(), 0);
    EXPECT_EQ(s.isar()->count<AgrovetStore>(), 4) << "seeded again";
    EXPECT_FALSE(QFile::exists(QDir(m_dir).filePath(QStringLiteral("pending-outbox.carry"))));
}

TEST(OutboxCarryFile, ReadsOnlyWholeUnchangedFiles)
{
    // The records cover the edges of the encoding: an empty payload, a negative id, and 300 bytes,
    // a length that does not fit into one byte.
    const QList<RawRecord> records{{7, QByteArray("abc")}, {9, QByteArray()}, {-1, QByteArray(300, 'x')}};
    const QByteArray bytes = OutboxCarry::encode(records);
    const std::optional<QList<RawRecord>> back = OutboxCarry::decode(bytes);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->at(i).id, records[i].id);
        EXPECT_EQ(back->at(i).bytes, records[i].bytes);
    }
    // Tries each shorter length from 0 up to one byte less than the whole, so a file cut off
    // during writing is refused wherever the cut falls.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(OutboxCarry::decode(bytes.left(cut)).has_value()) << cut;
    QByteArray flipped = bytes;
    // Changes a single bit and keeps the length, so a length check alone could not notice it. The
    // cast is needed because the XOR yields an int.
    flipped[12] = char(flipped[12] ^ 1);
    EXPECT_FALSE(OutboxCarry::decode(flipped).has_value());
    // An empty queue decodes to a present but empty list, which stays distinct from the missing
    // value returned for unreadable bytes.
    EXPECT_TRUE(OutboxCarry::decode(OutboxCarry::encode({})).value().isEmpty());
}

} // namespace
