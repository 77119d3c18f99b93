// 10,000 harvest-batch upserts in one transaction and 1,000 reads by owner, through the
// store and, beside them, bare SQLite statements doing the same encoding and decoding
// work: the bare upsert looks the key up, encodes the record and writes it; the bare read
// decodes every row it returns. Each pair runs back to back; prints every pair, the medians
// and their ratios. Usage: bench_store_bench [pairs] (default 11).
#include "bench_pairs.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/record_codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <cstdlib>

namespace {

// The three sizes belong together: 10,000 rows over 100 owners give 100 rows each, and 1,000 reads
// visit each owner ten times. The report titles state these figures as text, so they must be
// changed with the constants.
constexpr int kRows = 10000;
constexpr int kOwners = 100;
constexpr int kReads = 1000;

// Wraps after 100 owners and pads to five digits: index 107 gives +254700000007, the same owner as
// index 7.
QString ownerOf(int i) { return QStringLiteral("+2547000%1").arg(i % kOwners, 5, 10, QLatin1Char('0')); }

// Depends only on i, so both sides store equal records. The batch ids are distinct, and the QR
// text pads i to 64 hexadecimal digits: for 255, 62 zeros and then ff.
HarvestBatch makeBatch(int i)
{
    HarvestBatch b;
    b.bags = 2 + i % 5;
    b.batchId = QStringLiteral("BATCH-%1").arg(i);
    b.commodity = QStringLiteral("Coffee");
    b.grade = QStringLiteral("Grade A");
    b.plotName = QStringLiteral("Upper terrace");
    b.qrCodeData = QStringLiteral("KV1:H:%1").arg(i, 64, 16, QLatin1Char('0'));
    b.variety = QStringLiteral("SL28");
    b.warehouseLocation = QStringLiteral("Nairobi Central");
    b.deductions = b.grossEarnings = b.marketPrice = b.netPayment = 0.0;
    b.moisture = 11.5;
    b.weight = 60.0 + i;
    b.isSealed = true;
    // One second apart, so no two rows share a timestamp and the newest-first order of an owner's
    // rows is fully determined.
    b.timestamp = QDateTime::fromMSecsSinceEpoch(1765000000000LL + i * 1000LL);
    b.userPhone = ownerOf(i);
    return b;
}

// Built once on first use and then shared. Callers that need to change records, as the store's
// writes do, work on their own copy.
const QList<HarvestBatch> &batches()
{
    static const QList<HarvestBatch> all = [] {
        QList<HarvestBatch> out;
        for (int i = 0; i < kRows; ++i)
            out.append(makeBatch(i));
        return out;
    }();
    return all;
}

// Passes the three codes that mean success and throws SQLite's message for any other. The
// exception is not caught here, so it ends the benchmark.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Bare SQLite: the same table shape, the same look-up by batch id before each insert and
// the same encoding of each record.
sqlite3 *openBare(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    // Runs outside the timing. WAL with synchronous=FULL syncs the log at each commit, so the
    // single commit of a run carries that cost.
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           "CREATE TABLE IF NOT EXISTS hb (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL,"
                           " ts INTEGER, batchId TEXT, userPhone TEXT);"
                           "CREATE UNIQUE INDEX IF NOT EXISTS hb_batchId ON hb(batchId);"
                           "CREATE INDEX IF NOT EXISTS hb_userPhone ON hb(userPhone);",
                       nullptr, nullptr, nullptr),
          db);
    return db;
}

// Reads exactly kRows entries, so the list must hold at least that many, each with a batch id and
// a timestamp. Preparing, encoding and committing all happen here and are part of what the caller
// times.
void bareUpsertAll(sqlite3 *db, const QList<HarvestBatch> &rows)
{
    sqlite3_stmt *find = nullptr, *insert = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id FROM hb WHERE batchId = ?1", -1, &find, nullptr), db);
    // A null id inserts a new row; an id found by the look-up conflicts with the existing row and
    // replaces its columns. Running it twice on one file would leave 10,000 rows, not 20,000.
    check(sqlite3_prepare_v2(db, "INSERT INTO hb (id, data, ts, batchId, userPhone) VALUES (?1, ?2, ?3, ?4, ?5) "
                                 "ON CONFLICT(id) DO UPDATE SET data=excluded.data, ts=excluded.ts, "
                                 "batchId=excluded.batchId, userPhone=excluded.userPhone",
                             -1, &insert, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kRows; ++i) {
        const HarvestBatch &b = rows[i];
        // Encoded inside the loop so that the cost falls within the timing, as it does for the
        // store.
        const QByteArray bytes = encodeRecord(b);
        const QByteArray key = b.batchId->toUtf8();
        const QByteArray owner = b.userPhone.toUtf8();
        sqlite3_bind_text(find, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // The found id is read while the look-up still stands on its row; the reset below would
        // discard it.
        if (sqlite3_step(find) == SQLITE_ROW)
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(find, 0));
        else
            sqlite3_bind_null(insert, 1);
        sqlite3_reset(find);
        // Bound without a copy: bytes lives until the end of this pass, after the step that reads
        // it, and the next pass binds a new blob before stepping again.
        sqlite3_bind_blob(insert, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        // Stored in microseconds, a thousand times the millisecond value.
        sqlite3_bind_int64(insert, 3, b.timestamp->toMSecsSinceEpoch() * 1000);
        sqlite3_bind_text(insert, 4, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(find);
    sqlite3_finalize(insert);
}

// The bare read: the same query, every row decoded as the store decodes it.
qint64 bareReadByOwner(sqlite3 *db, sqlite3_stmt *q)
{
    qint64 read = 0;
    for (int i = 0; i < kReads; ++i) {
        const QByteArray owner = ownerOf(i).toUtf8();
        sqlite3_bind_text(q, 1, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
        QList<HarvestBatch> out;
        while (sqlite3_step(q) == SQLITE_ROW) {
            // The view points into SQLite's own memory, valid only until the next step or reset,
            // so the record is decoded before the loop moves on.
            const QByteArrayView bytes(static_cast<const char *>(sqlite3_column_blob(q, 1)), sqlite3_column_bytes(q, 1));
            out.append(decodeRecordAs<HarvestBatch>(sqlite3_column_int64(q, 0), bytes));
        }
        // Rewinds the shared statement so that the next owner can be bound; the caller prepared it
        // and also finalizes it.
        sqlite3_reset(q);
        // The total lets main compare both sides and makes use of the decoded rows.
        read += out.size();
    }
    Q_UNUSED(db);
    return read;
}

} // namespace

int main(int argc, char **argv)
{
    // As the launcher does: without TZ, glibc reloads the zone file on every local-time
    // conversion, which would dominate the read figures.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    // Zero, a negative number or text that is not a number all end as one counted pair.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    using BenchPairs::Series;
    using BenchPairs::timed;

    Series storeUpsert, bareUpsert;
    for (int pair = -1; pair < pairs; ++pair) { // the first pair warms up and is not counted
        // New folders for each pair keep every upsert an insert into an empty file. They are
        // declared before the service, so the service is destroyed before its folder is removed.
        QTemporaryDir storeDir, bareDir;
        IsarService service(storeDir.path());
        QCoro::Task<> opening = service.init(); // completes without suspending
        Q_UNUSED(opening);
        // A copy, because the store is given each record by mutable reference and the shared list
        // must stay the same for the next pair.
        QList<HarvestBatch> rows = batches();
        sqlite3 *db = openBare(bareDir.filePath(QStringLiteral("bare.db")));
        // One write transaction around all rows, matching the single BEGIN and COMMIT of the bare
        // side.
        const double storeMs = timed([&] {
            service.isar()->writeTxn([&] {
                for (HarvestBatch &b : rows)
                    service.upsertHarvestBatch(b);
            });
        });
        const double bareMs = timed([&] { bareUpsertAll(db, batches()); });
        // The batch ids are distinct, so any other count means that the store lost or merged rows.
        if (service.isar()->count<HarvestBatch>() != kRows)
            throw std::runtime_error("row count");
        sqlite3_close(db);
        if (pair >= 0) {
            storeUpsert.ms.push_back(storeMs);
            bareUpsert.ms.push_back(bareMs);
        }
    }
    BenchPairs::report("10,000 harvest-batch upserts in one transaction (fresh files)", "store", storeUpsert,
                       "bare", bareUpsert, 1.3);

    // Reads by owner: 100 owners of 100 rows each, 1,000 reads.
    QTemporaryDir storeDir, bareDir;
    // A second store, filled once and only read afterwards. Filling it is not timed, so all read
    // rounds see the same data.
    IsarService service(storeDir.path());
    QCoro::Task<> opening = service.init();
    Q_UNUSED(opening);
    QList<HarvestBatch> rows = batches();
    service.isar()->writeTxn([&] {
        for (HarvestBatch &b : rows)
            service.isar()->put(b);
    });
    sqlite3 *db = openBare(bareDir.filePath(QStringLiteral("bare.db")));
    bareUpsertAll(db, batches());
    sqlite3_stmt *q = nullptr;
    // Prepared once for all rounds. The order matches the store's newest-first query, with the id
    // settling equal timestamps, and bareReadByOwner() relies on id and data being columns 0 and
    // 1.
    check(sqlite3_prepare_v2(db, "SELECT id, data FROM hb WHERE userPhone = ?1 ORDER BY ts DESC, id ASC", -1, &q, nullptr), db);
    Series storeRead, bareRead;
    // Totals over all rounds, warm-up included: with 11 pairs, 12 rounds of 100,000 rows give
    // 1,200,000 on each side.
    qint64 storeRows = 0, bareRows = 0;
    for (int pair = -1; pair < pairs; ++pair) {
        const double storeMs = timed([&] {
            for (int i = 0; i < kReads; ++i)
                storeRows += service.isar()->where<HarvestBatch>("userPhone", ownerOf(i), StoreSort::timestampDesc).size();
        });
        const double bareMs = timed([&] { bareRows += bareReadByOwner(db, q); });
        if (pair >= 0) {
            storeRead.ms.push_back(storeMs);
            bareRead.ms.push_back(bareMs);
        }
    }
    // Timings are comparable only if both sides returned the same number of rows, so a difference
    // stops the run before the read report.
    if (storeRows != bareRows)
        throw std::runtime_error("read counts differ");
    // The statement goes before its connection, since sqlite3_close fails while one is still open.
    sqlite3_finalize(q);
    sqlite3_close(db);
    BenchPairs::report("1,000 reads by owner of 100 rows each, every row decoded", "store", storeRead, "bare",
                       bareRead, 1.3);
    return 0;
}
