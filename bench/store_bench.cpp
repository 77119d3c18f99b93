// 10,000 harvest-batch upserts in one transaction and 1,000 reads by owner, through the
// store and, beside them, the same rows written and read with bare SQLite statements.
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/record_codec.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 10000;
constexpr int kOwners = 100;
constexpr int kReads = 1000;

QString ownerOf(int i) { return QStringLiteral("+2547000%1").arg(i % kOwners, 5, 10, QLatin1Char('0')); }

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
    b.timestamp = QDateTime::fromMSecsSinceEpoch(1765000000000LL + i * 1000LL);
    b.userPhone = ownerOf(i);
    return b;
}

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

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Bare SQLite: the same table shape, the same bytes (encoded before the clock starts),
// the same look-up by batch id before each insert.
sqlite3 *openBare(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                           "CREATE TABLE IF NOT EXISTS hb (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL,"
                           " ts INTEGER, batchId TEXT, userPhone TEXT);"
                           "CREATE UNIQUE INDEX IF NOT EXISTS hb_batchId ON hb(batchId);"
                           "CREATE INDEX IF NOT EXISTS hb_userPhone ON hb(userPhone);",
                       nullptr, nullptr, nullptr),
          db);
    return db;
}

void bareUpsertAll(sqlite3 *db, const QList<QByteArray> &bytes)
{
    sqlite3_stmt *find = nullptr, *insert = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id FROM hb WHERE batchId = ?1", -1, &find, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO hb (id, data, ts, batchId, userPhone) VALUES (?1, ?2, ?3, ?4, ?5) "
                                 "ON CONFLICT(id) DO UPDATE SET data=excluded.data, ts=excluded.ts, "
                                 "batchId=excluded.batchId, userPhone=excluded.userPhone",
                             -1, &insert, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    for (int i = 0; i < kRows; ++i) {
        const HarvestBatch &b = batches()[i];
        const QByteArray key = b.batchId->toUtf8();
        const QByteArray owner = b.userPhone.toUtf8();
        sqlite3_bind_text(find, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(find) == SQLITE_ROW)
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(find, 0));
        else
            sqlite3_bind_null(insert, 1);
        sqlite3_reset(find);
        sqlite3_bind_blob(insert, 2, bytes[i].constData(), int(bytes[i].size()), SQLITE_STATIC);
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

void BM_StoreUpsert10k(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        IsarService service(dir.path());
        QCoro::Task<> opening = service.init(); // completes without suspending
        Q_UNUSED(opening);
        QList<HarvestBatch> rows = batches();
        state.ResumeTiming();
        service.database()->writeTxn([&] {
            for (HarvestBatch &b : rows)
                service.upsertHarvestBatch(b);
        });
        state.PauseTiming();
        if (service.database()->count<HarvestBatch>() != kRows)
            state.SkipWithError("row count");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_BareUpsert10k(benchmark::State &state)
{
    QList<QByteArray> bytes;
    for (const HarvestBatch &b : batches())
        bytes.append(encodeRecord(b));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        sqlite3 *db = openBare(dir.filePath(QStringLiteral("bare.db")));
        state.ResumeTiming();
        bareUpsertAll(db, bytes);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StoreReadByOwner1k(benchmark::State &state)
{
    QTemporaryDir dir;
    IsarService service(dir.path());
    QCoro::Task<> opening = service.init();
    Q_UNUSED(opening);
    QList<HarvestBatch> rows = batches();
    service.database()->writeTxn([&] {
        for (HarvestBatch &b : rows)
            service.database()->put(b);
    });
    qint64 read = 0;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i)
            read += service.database()->where<HarvestBatch>("userPhone", ownerOf(i), StoreSort::timestampDesc).size();
    }
    benchmark::DoNotOptimize(read);
    state.SetItemsProcessed(state.iterations() * kReads);
}

void BM_BareReadByOwner1k(benchmark::State &state)
{
    QTemporaryDir dir;
    sqlite3 *db = openBare(dir.filePath(QStringLiteral("bare.db")));
    QList<QByteArray> bytes;
    for (const HarvestBatch &b : batches())
        bytes.append(encodeRecord(b));
    bareUpsertAll(db, bytes);
    sqlite3_stmt *q = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, data FROM hb WHERE userPhone = ?1 ORDER BY ts DESC, id ASC", -1, &q, nullptr), db);
    qint64 read = 0;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            const QByteArray owner = ownerOf(i).toUtf8();
            sqlite3_bind_text(q, 1, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
            QList<QByteArray> out;
            while (sqlite3_step(q) == SQLITE_ROW)
                out.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(q, 1)), sqlite3_column_bytes(q, 1)));
            sqlite3_reset(q);
            read += out.size();
        }
    }
    benchmark::DoNotOptimize(read);
    sqlite3_finalize(q);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kReads);
}

BENCHMARK(BM_StoreUpsert10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUpsert10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreReadByOwner1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadByOwner1k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the launcher does: without TZ, glibc reloads the zone file on every local-time
    // conversion, which would dominate the read figures.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
