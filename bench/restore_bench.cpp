// Restore of 50,000 harvest-batch rows of one account from the loopback fake backend into
// a fresh store (fetch, mapping, de-duplication, defaults and the writes), beside the same
// records written by bare SQLite statements in one transaction, and the fetch alone. Each
// set runs back to back; prints every run, the medians and the ratios.
// Usage: bench_restore_bench [pairs] (default 9).
#include "bench_pairs.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/record_codec.h"
#include "services/sync/cloud_restore.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>
#include <memory>

namespace {

// The seeded rows, the session and the restore and fetch calls all use this one number, which is
// why the full row count is expected back.
const QString kRestoreBenchPhone = QStringLiteral("+254712345678");
constexpr int kRestoreBenchRows = 50000;

// Builds row i from its index alone, so the backend's rows and those of bareRows() are equal. Row
// 41 weighs 61 (60 + 41 % 40), has 3 bags (2 + 41 % 5) and is stamped 41 seconds after row 0. The
// batch id contains i, so no two rows share one.
QJsonObject restoreBenchRow(int i)
{
    QJsonObject row;
    row.insert(QStringLiteral("batch_id"), QStringLiteral("BATCH-%1").arg(i));
    row.insert(QStringLiteral("farmer_phone"), kRestoreBenchPhone);
    row.insert(QStringLiteral("plot_name"), QStringLiteral("Upper terrace"));
    row.insert(QStringLiteral("commodity"), QStringLiteral("Coffee"));
    row.insert(QStringLiteral("weight"), 60.0 + i % 40);
    row.insert(QStringLiteral("bags"), 2 + i % 5);
    row.insert(QStringLiteral("timestamp"), QDateTime::fromMSecsSinceEpoch(1765000000000LL + i * 1000LL, Qt::UTC).toString(Qt::ISODateWithMs));
    row.insert(QStringLiteral("grade"), QStringLiteral("Grade A"));
    row.insert(QStringLiteral("moisture"), 11.5);
    row.insert(QStringLiteral("variety"), QStringLiteral("SL28"));
    return row;
}

// Inserts all 50,000 rows on the first call, which main makes while setting up, before any timing.
// The instance is kept for the whole process and not deleted.
FakeBackend &restoreBackend()
{
    static FakeBackend *b = [] {
        auto *fake = new FakeBackend;
        fake->start();
        for (int i = 0; i < kRestoreBenchRows; ++i)
            fake->table(QStringLiteral("harvest_batches")).insert(restoreBenchRow(i));
        return fake;
    }();
    return *b;
}

// Accepts the three result codes that mean success for opening, executing and stepping; anything
// else throws with the connection's own message. Nothing here catches it, so a failed statement
// ends the run without a report.
void restoreBenchCheck(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Two parallel lists: bytes[i] is the encoding of records[i]. Both must stay unchanged while
// bareTransaction() runs, since it binds the encoded bytes without copying them.
struct BareRows
{
    QList<HarvestBatch> records;
    QList<QByteArray> bytes;
};

// The records the restore writes, mapped and encoded before the clock starts.
BareRows bareRows()
{
    BareRows out;
    std::unique_ptr<AppState> mapper = AppState::createDetached();
    // Set before any row is mapped, and to the same number restoreOnce() gives its own state, so
    // both sides map under the same session.
    mapper->sessionPhone = kRestoreBenchPhone;
    for (int i = 0; i < kRestoreBenchRows; ++i) {
        const QJsonObject row = restoreBenchRow(i);
        const QString key = row.value(QStringLiteral("batch_id")).toString();
        // Each cloud row first becomes a batch entry and then a record. The encoding on the next
        // line reads the element just appended, which keeps the two lists aligned.
        out.records.append(mapper->mapBatchToIsar(CloudRestore::batchEntry(key, row)));
        out.bytes.append(encodeRecord(out.records.last()));
    }
    return out;
}

// The same records into the same table shape, with the same look-up by batch id before
// each insert, in one transaction.
double bareTransaction(const BareRows &rows)
{
    // A new folder for each call means the table starts empty every time. It is removed when the
    // function returns, after the connection has been closed.
    QTemporaryDir dir;
    sqlite3 *db = nullptr;
    restoreBenchCheck(sqlite3_open(dir.filePath(QStringLiteral("bare.db")).toUtf8().constData(), &db), db);
    // Creating the file, the tables and the indexes happens before the clock starts. The unique
    // index on batchId also serves the look-up made before each insert.
    restoreBenchCheck(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                                       "CREATE TABLE hb (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL,"
                                       " ts INTEGER, batchId TEXT, userPhone TEXT);"
                                       "CREATE UNIQUE INDEX hb_batchId ON hb(batchId);"
                                       "CREATE INDEX hb_userPhone ON hb(userPhone);",
                                   nullptr, nullptr, nullptr),
                      db);
    // The timing covers preparing the statements, all the rows, the commit and finalizing; opening
    // and closing the file are left out.
    const double ms = BenchPairs::timed([&] {
        sqlite3_stmt *find = nullptr, *insert = nullptr;
        restoreBenchCheck(sqlite3_prepare_v2(db, "SELECT id FROM hb WHERE batchId = ?1", -1, &find, nullptr), db);
        restoreBenchCheck(sqlite3_prepare_v2(db, "INSERT INTO hb (id, data, ts, batchId, userPhone) VALUES (?1, ?2, ?3, ?4, ?5)",
                                             -1, &insert, nullptr),
                          db);
        // IMMEDIATE takes the write lock at the start. With all rows in one transaction, the cost
        // of making them durable is paid at the commit and not once for each row.
        restoreBenchCheck(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        for (int i = 0; i < kRestoreBenchRows; ++i) {
            const HarvestBatch &b = rows.records[i];
            const QByteArray key = b.batchId->toUtf8();
            const QByteArray owner = b.userPhone.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, so the binding does not depend on the
            // lifetime of key, which ends with this pass of the loop.
            sqlite3_bind_text(find, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            // The ids are distinct and the file is new, so the look-up finds nothing here and a
            // null id is bound, which lets SQLite assign the next one. The look-up is still run
            // because its cost belongs to the comparison.
            if (sqlite3_step(find) == SQLITE_ROW)
                sqlite3_bind_int64(insert, 1, sqlite3_column_int64(find, 0));
            else
                sqlite3_bind_null(insert, 1);
            // Has to come after the id has been read from the found row, and before the next pass,
            // because a statement that has been stepped cannot take new bindings until it is
            // reset.
            sqlite3_reset(find);
            // SQLITE_STATIC avoids a copy of the blob. The bytes belong to rows, which outlives
            // this statement.
            sqlite3_bind_blob(insert, 2, rows.bytes[i].constData(), int(rows.bytes[i].size()), SQLITE_STATIC);
            // Converts milliseconds to microseconds: 1765000000000 becomes 1765000000000000. The
            // timestamp and the batch id are dereferenced unchecked, so each record must have
            // both.
            sqlite3_bind_int64(insert, 3, b.timestamp->toMSecsSinceEpoch() * 1000);
            sqlite3_bind_text(insert, 4, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, owner.constData(), int(owner.size()), SQLITE_TRANSIENT);
            restoreBenchCheck(sqlite3_step(insert), db);
            sqlite3_reset(insert);
        }
        // The commit stays inside the timing since it is where the transaction's writes become
        // durable. Both statements are finalized afterwards, as sqlite3_close refuses to close a
        // connection that still has open ones.
        restoreBenchCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_finalize(find);
        sqlite3_finalize(insert);
    });
    sqlite3_close(db);
    return ms;
}

// The whole restore into a fresh store.
double restoreOnce()
{
    // Declaration order matters: the state is destroyed first, then the store it points to, then
    // the folder holding the store's files.
    QTemporaryDir dir;
    IsarService store(dir.path());
    runTask(store.init());
    std::unique_ptr<AppState> state = AppState::createDetached();
    state->localStore = &store;
    state->sessionPhone = kRestoreBenchPhone;
    state->isOnline = true;
    // Only the restore is timed. Opening the store and preparing the state are already done, as
    // they have no counterpart in the bare timing.
    const double ms = BenchPairs::timed([&] { runTask(state->restoreUserDataFromCloud(kRestoreBenchPhone), 600000); });
    // Checks both the stored records and the list held in memory, so a restore that fills just one
    // of them, or drops rows, stops the run instead of giving a fast but false figure.
    if (store.isar()->count<HarvestBatch>() != kRestoreBenchRows || state->batches().size() != kRestoreBenchRows)
        throw std::runtime_error("restored row count");
    return ms;
}

// The fetch alone (the fake backend's filtering and serialisation and the client's reading
// and parsing of the same 50,000 rows): the part of the restore that is not the store's.
double fetchOnce()
{
    const QVariantList spellings = {kRestoreBenchPhone};
    QJsonArray rows;
    // The list is declared outside the lambda so that the row count can be checked after the clock
    // has stopped.
    const double ms = BenchPairs::timed([&] {
        rows = runTask(Backend::client()->from(QStringLiteral("harvest_batches")).select()
                           .in(QStringLiteral("farmer_phone"), spellings).rows(), 600000);
    });
    if (rows.size() != kRestoreBenchRows)
        throw std::runtime_error("fetched row count");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("TZ"))
        setenv("TZ", ":/etc/localtime", 1);
    QCoreApplication app(argc, argv);
    auto clock = std::make_unique<FakeClock>();
    // Kept because clock is empty after the move below, while the timer factory still needs a
    // reference to the same object.
    FakeClock *fake = clock.get();
    PlatformRegistry::install<Clock>(std::move(clock));
    PlatformRegistry::install<TimerFactory>(std::make_unique<FakeTimerFactory>(*fake));
    PlatformRegistry::install<Preferences>(std::make_unique<MemoryPreferences>());
    PlatformRegistry::install<SecureStore>(std::make_unique<MemorySecureStore>());
    Backend::initialize(restoreBackend().url(), restoreBackend().anonKey());
    // The argument is raised to at least 1. Text that is not a number reads as 0 and therefore
    // also gives one counted set.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // Prepared once and shared by every set, so mapping and encoding are never part of the bare
    // figure.
    const BareRows rows = bareRows();
    BenchPairs::Series restores, bares, fetches, storeParts;
    for (int pair = -1; pair < pairs; ++pair) { // the first set warms up and is not counted
        const double restore = restoreOnce();
        const double bare = bareTransaction(rows);
        const double fetch = fetchOnce();
        // The warm-up set has by now run all three measurements, so the default of 9 means ten
        // sets run and nine are reported.
        if (pair < 0)
            continue;
        restores.ms.push_back(restore);
        bares.ms.push_back(bare);
        fetches.ms.push_back(fetch);
        // Subtracts within one set, so both figures come from runs made close together: a restore
        // of 900 ms with a fetch of 300 ms gives 600 ms. It is an estimate, as the two fetches are
        // separate runs.
        storeParts.ms.push_back(restore - fetch);
    }
    BenchPairs::report("restore of 50,000 harvest batches into a fresh store", "restore", restores, "bare txn",
                       bares, 3.0);
    BenchPairs::report("  the same without the fetch (restore minus the fetch alone)", "no fetch", storeParts,
                       "bare txn", bares, 0);
    BenchPairs::report("  the fetch alone beside the bare transaction", "fetch", fetches, "bare txn", bares, 0);
    return 0;
}
