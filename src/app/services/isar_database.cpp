/*
 * Keeps typed records in SQLite, one table per record type, with the serialized record in a blob
 * and copies of its timestamp and indexed properties in columns of their own. Those columns serve
 * only to find and sort; records are always decoded from the blob. StoreTraits describes each
 * table, StoreOps builds its SQL from that, statement() caches the prepared form and Bound lends
 * it out for one use. Writes run through writeTxn, where a nested call joins the transaction
 * already open. A store comes from open(), which sets the journal and sync modes and brings the
 * schema up to date before handing it out.
 */
#include "services/isar_database.h"

#include "services/phone_text.h"
#include "services/record_codec.h"
#include "services/record_functions.h"

#include <QtCore/QHash>

#include <sqlite3.h>

#include <array>

// ---------------------------------------------------------------------------------------
// Collections: table, schema id, indexes (column = property name) and the sort column.

struct IndexDef
{
    // Serves as the column name and as the name callers pass to where() and its relatives; indexOf
    // matches it letter by letter.
    const char *property;
    // Written to the isar_schema table only; no look-up uses it.
    qint64 indexId;
    // A second record with the same value but another id is then refused by SQLite, and the write
    // throws a StoreError.
    bool unique;
};

struct CollectionDef
{
    const char *name;
    qint64 schemaId;
    // Only the first indexCount places are filled. The size 3 returns in the keys arrays and in
    // the tables of onIndex, so a fourth index means enlarging them all.
    std::array<IndexDef, 3> indexes;
    int indexCount;
    // When false, the ts column of the table stays NULL.
    bool hasTimestamp;
};

// Left without a definition, so using the store with a type that has no KV_TRAITS line fails to
// compile.
template <typename R> struct StoreTraits;

namespace {
// An id goes with a property name, not with a collection: kUserPhoneIdx, for example, serves every
// collection indexed on userPhone.
constexpr qint64 kActivityIdIdx = 8968520805042838528LL;
constexpr qint64 kAgrovetStoreIdIdx = 9005569656593266688LL;
constexpr qint64 kBatchIdIdx = -5468368523860846592LL;
constexpr qint64 kFarmerPhoneIdx = 4345006121681909760LL;
constexpr qint64 kFinancingIdIdx = 771268017812748032LL;
constexpr qint64 kOperatorPhoneIdx = 5186580330414575616LL;
constexpr qint64 kPhoneNumberIdx = 5414128966131364864LL;
constexpr qint64 kPlotIdIdx = 5570027824975125504LL;
constexpr qint64 kProductIdIdx = 5580769080710687744LL;
constexpr qint64 kRepaymentIdIdx = 4667337480192589824LL;
constexpr qint64 kRequestIdIdx = 938047444593699200LL;
constexpr qint64 kStoreIdIdx = 2730892149058446336LL;
constexpr qint64 kUserPhoneIdx = 3316526513026216960LL;

qint64 micros(const QDateTime &dt) { return recordMicros(dt); }
} // namespace

// Specializes StoreTraits for one type. keys() and timestamp() are only declared here, so each
// type also needs a KV_KEYS and a KV_TS line. The index list is variadic because the preprocessor
// splits at the commas inside the braces of IndexDef.
#define KV_TRAITS(Type, Name, Id, Count, HasTs, ...)                                                                   \
    template <> struct StoreTraits<Type>                                                                               \
    {                                                                                                                  \
        static const CollectionDef &def()                                                                              \
        {                                                                                                              \
            static const CollectionDef d{Name, Id, {{__VA_ARGS__}}, Count, HasTs};                                     \
            return d;                                                                                                  \
        }                                                                                                              \
        static std::array<QString, 3> keys(const Type &r);                                                             \
        static qint64 timestamp(const Type &r);                                                                        \
    };

// Count must equal the number of IndexDefs, and their order must match the values in KV_KEYS:
// write() puts key i into the column of index i, so swapped values would land in the wrong column
// without an error. SyncLog and OutboxEvent have no unique index, so one owner can have many rows.
KV_TRAITS(FarmerProfile, "FarmerProfile", 511265654542638464LL, 1, false, IndexDef{"phoneNumber", kPhoneNumberIdx, true})
KV_TRAITS(Plot, "Plot", -6891091333884084224LL, 2, false, IndexDef{"plotId", kPlotIdIdx, true},
          IndexDef{"userPhone", kUserPhoneIdx, false})
KV_TRAITS(HarvestBatch, "HarvestBatch", -5228902470588235776LL, 2, true, IndexDef{"batchId", kBatchIdIdx, true},
          IndexDef{"userPhone", kUserPhoneIdx, false})
KV_TRAITS(ActivityItem, "ActivityItem", -8642257364042808320LL, 2, true, IndexDef{"activityId", kActivityIdIdx, true},
          IndexDef{"userPhone", kUserPhoneIdx, false})
KV_TRAITS(SyncLog, "SyncLog", 7389629408375913472LL, 1, true, IndexDef{"userPhone", kUserPhoneIdx, false})
KV_TRAITS(OutboxEvent, "OutboxEvent", 5601962771822237696LL, 1, true, IndexDef{"userPhone", kUserPhoneIdx, false})
KV_TRAITS(AgrovetStore, "AgrovetStore", 814053517965195136LL, 1, false, IndexDef{"storeId", kStoreIdIdx, true})
KV_TRAITS(AgrovetProduct, "AgrovetProduct", -7571804218224942080LL, 2, false,
          IndexDef{"productId", kProductIdIdx, true}, IndexDef{"agrovetStoreId", kAgrovetStoreIdIdx, false})
KV_TRAITS(AgrovetOperator, "AgrovetOperator", 3244491142608466432LL, 2, false,
          IndexDef{"operatorPhone", kOperatorPhoneIdx, true}, IndexDef{"storeId", kStoreIdIdx, false})
KV_TRAITS(AgrovetCreditRequest, "AgrovetCreditRequest", 6701536970344881152LL, 3, false,
          IndexDef{"requestId", kRequestIdIdx, true}, IndexDef{"farmerPhone", kFarmerPhoneIdx, false},
          IndexDef{"storeId", kStoreIdIdx, false})
KV_TRAITS(AgrovetRepayment, "AgrovetRepayment", -2513270169056462336LL, 3, false,
          IndexDef{"repaymentId", kRepaymentIdIdx, true}, IndexDef{"financingId", kFinancingIdIdx, false},
          IndexDef{"farmerPhone", kFarmerPhoneIdx, false})
#undef KV_TRAITS

#define KV_KEYS(Type, ...)                                                                                             \
    std::array<QString, 3> StoreTraits<Type>::keys(const Type &r) { return {__VA_ARGS__}; }
KV_KEYS(FarmerProfile, r.phoneNumber.value())
KV_KEYS(Plot, r.plotId.value(), r.userPhone)
KV_KEYS(HarvestBatch, r.batchId.value(), r.userPhone)
KV_KEYS(ActivityItem, r.activityId.value(), r.userPhone)
KV_KEYS(SyncLog, r.userPhone)
// The owner column of a queued event holds the canonical phone, so the queue of an account
// is one indexed look-up whatever spelling the event was stored under.
KV_KEYS(OutboxEvent, PhoneText::normalize(r.userPhone))
KV_KEYS(AgrovetStore, r.storeId.value())
KV_KEYS(AgrovetProduct, r.productId.value(), r.agrovetStoreId.value())
KV_KEYS(AgrovetOperator, r.operatorPhone.value(), r.storeId.value())
KV_KEYS(AgrovetCreditRequest, r.requestId.value(), r.farmerPhone.value(), r.storeId.value())
KV_KEYS(AgrovetRepayment, r.repaymentId.value(), r.financingId.value(), r.farmerPhone.value())
#undef KV_KEYS

#define KV_TS(Type, expr)                                                                                              \
    qint64 StoreTraits<Type>::timestamp(const Type &r) { return expr; }
KV_TS(FarmerProfile, (void(r), 0))
KV_TS(Plot, (void(r), 0))
KV_TS(HarvestBatch, micros(r.timestamp.value()))
KV_TS(ActivityItem, micros(r.timestamp.value()))
KV_TS(SyncLog, micros(r.timestamp.value()))
KV_TS(OutboxEvent, micros(r.timestamp.value()))
KV_TS(AgrovetStore, (void(r), 0))
KV_TS(AgrovetProduct, (void(r), 0))
KV_TS(AgrovetOperator, (void(r), 0))
KV_TS(AgrovetCreditRequest, (void(r), 0))
KV_TS(AgrovetRepayment, (void(r), 0))
#undef KV_TS

namespace {
// Every collection, made on first use (the schema writer is the only reader).
const std::array<const CollectionDef *, 11> &collections()
{
    // A collection missing from this list gets no table from writeSchema, and its first statement
    // would then fail.
    static const std::array<const CollectionDef *, 11> all{
        &StoreTraits<FarmerProfile>::def(),   &StoreTraits<Plot>::def(),           &StoreTraits<HarvestBatch>::def(),
        &StoreTraits<ActivityItem>::def(),    &StoreTraits<SyncLog>::def(),        &StoreTraits<OutboxEvent>::def(),
        &StoreTraits<AgrovetStore>::def(),    &StoreTraits<AgrovetProduct>::def(), &StoreTraits<AgrovetOperator>::def(),
        &StoreTraits<AgrovetCreditRequest>::def(), &StoreTraits<AgrovetRepayment>::def()};
    return all;
}

// Makes an SQL identifier. A double quote inside the name is not doubled, so names must not
// contain one; the callers here pass names from the collection definitions.
QByteArray quoted(const char *name) { return QByteArray("\"") + name + '"'; }
} // namespace

// ---------------------------------------------------------------------------------------

bool StoreError::isCorruption() const
{
    // Compares with primary result codes, which works because the throwing places here reduce the
    // code with `& 0xFF` first.
    return m_code == SQLITE_CORRUPT || m_code == SQLITE_NOTADB;
}

bool StoreError::isUniqueViolation() const
{
    return m_code == SQLITE_CONSTRAINT;
}

// Holds the prepared statements by their SQL text. They belong to the database object, which
// finalizes them in its destructor; Bound only borrows them.
struct StatementCache
{
    QHash<QByteArray, sqlite3_stmt *> statements;
};


namespace {

// A cached prepared statement, reset and cleared when the scope ends.
class Bound
{
public:
    // Only one Bound may use a given SQL text at a time, since a second one would get the same
    // cached statement and disturb its bindings and its position.
    Bound(sqlite3 *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~Bound()
    {
        // The reset ends a read that stopped before its last row; left active, it would hold its
        // read snapshot open. Its return code repeats an earlier step error, which has already
        // been reported.
        sqlite3_reset(m_stmt);
        // Bindings outlive a reset, and blob() leaves a pointer to the caller's bytes in them, so
        // they are cleared before that memory goes away.
        sqlite3_clear_bindings(m_stmt);
    }
    void text(int i, const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take a copy, needed because utf8 is destroyed when this
        // method returns, before the statement runs.
        check(sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    // Binds without a copy, so the bytes must stay alive and unchanged until the statement has
    // run. The write paths keep them in put() or in the RawRecord for that time.
    void blob(int i, const QByteArray &v)
    {
        check(sqlite3_bind_blob(m_stmt, i, v.constData(), int(v.size()), SQLITE_STATIC));
    }
    void i64(int i, qint64 v) { check(sqlite3_bind_int64(m_stmt, i, v)); }
    // true while a row is available
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StoreError(std::string("Store query failed: ") + sqlite3_errmsg(m_db), rc & 0xFF);
    }
    qint64 columnI64(int i) const { return sqlite3_column_int64(m_stmt, i); }
    // The view points into memory owned by SQLite and ends with the next step or reset. readAll
    // therefore decodes each row before it moves on, and rawRecords makes a copy.
    QByteArrayView columnBlob(int i) const
    {
        const void *p = sqlite3_column_blob(m_stmt, i);
        const int n = sqlite3_column_bytes(m_stmt, i);
        return QByteArrayView(static_cast<const char *>(p), n);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw StoreError(std::string("Store bind failed: ") + sqlite3_errmsg(m_db), rc & 0xFF);
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
};

} // namespace

// Takes over the connection; the destructor closes it.
IsarDatabase::IsarDatabase(sqlite3 *db, QString path)
    : m_db(db), m_path(std::move(path)), m_cache(std::make_unique<StatementCache>())
{
}

IsarDatabase::~IsarDatabase()
{
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it half open
    // until the last one is finalized.
    for (sqlite3_stmt *s : std::as_const(m_cache->statements))
        sqlite3_finalize(s);
    sqlite3_close_v2(m_db);
}

// Always throws. The message is that of the latest call on the connection, so fail() has to come
// straight after the call that failed.
void IsarDatabase::fail(const char *what, int rc) const
{
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db), rc & 0xFF);
}

void IsarDatabase::exec(const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The text is copied before sqlite3_free releases it. SQLite may leave no text, in which
        // case the general wording for the code is used.
        const std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw StoreError(message, rc & 0xFF);
    }
}

// Prepares each SQL text once and gives the same statement back afterwards. Values should be bound
// and not written into the text, or each value would add an entry that stays until the store
// closes. A failed prepare is not cached.
sqlite3_stmt *IsarDatabase::statement(const QByteArray &sql)
{
    auto it = m_cache->statements.find(sql);
    if (it == m_cache->statements.end()) {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail("Store statement failed", rc);
        it = m_cache->statements.insert(sql, stmt);
    }
    return it.value();
}

std::unique_ptr<IsarDatabase> IsarDatabase::open(const QString &path)
{
    sqlite3 *db = nullptr;
    const QByteArray file = path.toUtf8();
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must
    // not use this store at the same time.
    const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. It supplies the message and
        // must still be closed; closing a null handle does nothing.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw StoreError("Cannot open " + file.toStdString() + ": " + message, rc & 0xFF);
    }
    // From here on the store owns the handle, so an exception in any of the following steps closes
    // it.
    std::unique_ptr<IsarDatabase> store(new IsarDatabase(db, path));
    // Waits up to 5 seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 0);
    // WAL journal; FULL sync so that a committed transaction (the outbox above all)
    // survives a crash or power loss. The size limit is 1024 MiB.
    // A file that holds nothing yet (first start) is switched to WAL and given its schema
    // without flushes: a crash there loses nothing, and a file it leaves damaged is moved
    // aside and made again at the next start.
    const bool fresh = sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK
        && store->queryInt("PRAGMA page_count") == 0;
    // Fresh requires a page count of 0 as well as a readable sqlite_master, so a file that already
    // has pages counts as existing even if it holds no table.
    if (fresh)
        store->exec("PRAGMA synchronous=OFF");
    // Must come before the schema transaction, because SQLite cannot switch to WAL inside a
    // transaction.
    store->exec("PRAGMA journal_mode=WAL");
    if (!fresh)
        store->exec("PRAGMA synchronous=FULL");
    // This limit belongs to the connection and not to the file, so it is set at each opening. A
    // write that needs more pages fails and surfaces as a StoreError.
    store->exec("PRAGMA max_page_count=262144"); // with the default 4 KiB pages
    // Has to be set before writeSchema, whose transaction picks its sync mode by this flag.
    store->m_holdsNoUserRecords = fresh;
    store->writeSchema();
    // Whether writeSchema wrote or returned at once, the store is handed out with full flushing.
    store->exec("PRAGMA synchronous=FULL");
    return store;
}

namespace {
// Raised whenever the tables, indexes or stored columns change; a file that already
// carries it is opened without a single write.
constexpr qint64 kSchemaVersion = 2;
} // namespace

// For statements that give one number. No row counts as 0, and the statement is reset on return,
// so no read stays open.
qint64 IsarDatabase::queryInt(const char *sql)
{
    Bound b(m_db, statement(QByteArray(sql)));
    return b.step() ? b.columnI64(0) : 0;
}

// Any version other than the current one, older or newer, runs the whole body. It can be repeated
// because tables and indexes are created only if missing and the isar_schema rows are replaced.
void IsarDatabase::writeSchema()
{
    if (queryInt("PRAGMA user_version") == kSchemaVersion)
        return;
    // The schema transaction holds no record of the user's, so it needs no flush of its own;
    // every later commit is flushed (synchronous=FULL).
    writeTxnWithoutFlush([&] {
        exec("CREATE TABLE IF NOT EXISTS isar_schema (kind TEXT NOT NULL, name TEXT NOT NULL, "
             "schema_id INTEGER NOT NULL, PRIMARY KEY(kind, name))");
        QByteArray meta = "INSERT OR REPLACE INTO isar_schema(kind, name, schema_id) VALUES ";
        bool first = true;
        // Collects all rows for one INSERT, each in the form ('index','Plot.plotId',id); `first`
        // keeps the comma off the first one.
        auto addMeta = [&](const char *kind, const QByteArray &name, qint64 id) {
            meta += (first ? "" : ",") + QByteArray("('") + kind + "','" + name + "'," + QByteArray::number(id) + ")";
            first = false;
        };
        for (const CollectionDef *c : collections()) {
            // For Plot the columns are id, data, ts, plotId and userPhone. AUTOINCREMENT keeps the
            // ids of deleted records from being given out again. An existing table is left as it
            // is, so a new indexed property would need its own step to add the column.
            QByteArray sql = "CREATE TABLE IF NOT EXISTS " + quoted(c->name) + " (id INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL, ts INTEGER";
            for (int i = 0; i < c->indexCount; ++i)
                sql += ", " + quoted(c->indexes[i].property) + " TEXT";
            sql += ")";
            exec(sql.constData());
            for (int i = 0; i < c->indexCount; ++i) {
                const IndexDef &idx = c->indexes[i];
                // For the first index of Plot this gives CREATE UNIQUE INDEX IF NOT EXISTS
                // "Plot_plotId" ON "Plot"("plotId").
                QByteArray index = QByteArray("CREATE ") + (idx.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                                   quoted((QByteArray(c->name) + '_' + idx.property).constData()) + " ON " +
                                   quoted(c->name) + "(" + quoted(idx.property) + ")";
                exec(index.constData());
                addMeta("index", QByteArray(c->name) + '.' + idx.property, idx.indexId);
            }
            addMeta("collection", c->name, c->schemaId);
        }
        addMeta("embedded", "MapPoint", RecordLayouts::mapPoint().schemaId);
        addMeta("embedded", "InputCreditLog", RecordLayouts::inputCreditLog().schemaId);
        exec(meta.constData());
        // Files of schema 1 kept the owner column of queued events as spelled; it now holds
        // the canonical phone. A record that cannot be read keeps its column.
        for (const RawRecord &raw : rawRecords<OutboxEvent>()) {
            // rawRecords has already read the whole list, so rewriting rows does not disturb a
            // running select. putRaw joins the schema transaction. Only a format error is passed
            // over; a StoreError goes on and rolls the whole schema change back.
            try {
                putRaw<OutboxEvent>(raw);
            } catch (const RecordFormatError &) {
            }
        }
        exec(QByteArray("PRAGMA user_version=" + QByteArray::number(kSchemaVersion)).constData());
    });
}

void IsarDatabase::writeTxnWithoutFlush(const std::function<void()> &body)
{
    // SQLite does not change the sync mode inside a transaction, so a nested call runs under the
    // mode of the outer one.
    if (m_txnDepth > 0) {
        body();
        return;
    }
    // A file that holds nothing of the user's yet (its first start) is not flushed at all,
    // not even the journal's header: a crash leaves nothing to lose, and a file it damages is
    // moved aside and made again. Otherwise the WAL is kept consistent (NORMAL).
    exec(m_holdsNoUserRecords ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL");
    // Restores full flushing after the commit and also when the body throws. It calls sqlite3_exec
    // directly because exec() can throw, which a destructor must not do.
    struct FullSyncAgain {
        IsarDatabase *db;
        ~FullSyncAgain() { sqlite3_exec(db->m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr); }
    } fullSyncAgain{this};
    runTxn(body);
}

// Runs the body as one unit. In a nested call the body joins the outer transaction, so its changes
// are kept or lost with the outer commit and an exception travels up to the outer runTxn.
void IsarDatabase::writeTxn(const std::function<void()> &body)
{
    if (m_txnDepth > 0) {
        body();
        return;
    }
    // Cleared before the first ordinary write and never set again, so later unflushed transactions
    // use NORMAL and not OFF. The putRaw calls of the schema step are nested and return above,
    // which leaves the flag alone.
    m_holdsNoUserRecords = false;
    runTxn(body);
}

void IsarDatabase::runTxn(const std::function<void()> &body)
{
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not halfway through the body. It stands outside the try: if it fails there is no transaction
    // to roll back and the depth is still 0.
    exec("BEGIN IMMEDIATE");
    m_txnDepth = 1;
    try {
        body();
        // Reset before the commit, so the depth is 0 again whether the commit succeeds or throws.
        m_txnDepth = 0;
        exec("COMMIT");
    } catch (...) {
        m_txnDepth = 0;
        // The result is ignored because SQLite may have rolled back by itself already. Using
        // exec() here could replace the exception that is to be passed on.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Typed operations

template <typename R>
struct StoreOps
{
    using Tr = StoreTraits<R>;

    // An unknown name throws, so a misspelt property shows up as a StoreError naming the
    // collection before any SQL is run.
    static int indexOf(const char *property)
    {
        const CollectionDef &d = Tr::def();
        for (int i = 0; i < d.indexCount; ++i) {
            if (qstrcmp(d.indexes[i].property, property) == 0)
                return i;
        }
        throw StoreError(std::string("No index ") + property + " on " + d.name);
    }

    // For Plot with an id: columns id, data, ts, plotId, userPhone take ?1 to ?5. Without an id
    // only ?1 is dropped and the other numbers stay, so write() binds the same positions for both
    // forms.
    static QByteArray insertSql(bool withId)
    {
        const CollectionDef &d = Tr::def();
        QByteArray cols = withId ? "id, data, ts" : "data, ts";
        QByteArray vals = withId ? "?1, ?2, ?3" : "?2, ?3";
        QByteArray upd = "data=excluded.data, ts=excluded.ts";
        for (int i = 0; i < d.indexCount; ++i) {
            cols += ", " + quoted(d.indexes[i].property);
            vals += ", ?" + QByteArray::number(4 + i);
            upd += ", " + quoted(d.indexes[i].property) + "=excluded." + quoted(d.indexes[i].property);
        }
        QByteArray sql = "INSERT INTO " + quoted(d.name) + " (" + cols + ") VALUES (" + vals + ")";
        // Only a clash on id turns into an update. A clash on a unique index is still an error,
        // where INSERT OR REPLACE would silently delete the other record.
        if (withId)
            sql += " ON CONFLICT(id) DO UPDATE SET " + upd;
        return sql;
    }

    // `id` goes in and out: kAutoIncrementId asks for a new id, which is stored back after the
    // insert; any other value inserts or updates that very row.
    static void write(IsarDatabase &db, qint64 &id, const QByteArray &bytes, qint64 ts, const std::array<QString, 3> &keys)
    {
        const bool assign = id == kAutoIncrementId;
        static const QByteArray sqlWithId = insertSql(true);
        static const QByteArray sqlNoId = insertSql(false);
        sqlite3_stmt *stmt = db.statement(assign ? sqlNoId : sqlWithId);
        Bound b(db.m_db, stmt);
        if (!assign)
            b.i64(1, id);
        b.blob(2, bytes);
        // A parameter that is not bound counts as NULL, which is what collections without a
        // timestamp store.
        if (Tr::def().hasTimestamp)
            b.i64(3, ts);
        for (int i = 0; i < Tr::def().indexCount; ++i)
            b.text(4 + i, keys[size_t(i)]);
        // Steps directly and not through Bound::step, so that a constraint error can name the
        // collection.
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE) {
            const int primary = rc & 0xFF;
            if (primary == SQLITE_CONSTRAINT)
                throw StoreError(std::string("Unique index violated in ") + Tr::def().name + ": " + sqlite3_errmsg(db.m_db),
                                 primary);
            db.fail("Store write failed", rc);
        }
        // Read straight after the insert, as the next insert on this connection would change it.
        if (assign)
            id = sqlite3_last_insert_rowid(db.m_db);
    }

    // The id breaks ties in ascending order for both directions, so records with equal timestamps
    // keep a fixed order. In a collection without timestamps all ts are NULL and each sort gives
    // id order.
    static QByteArray orderBy(StoreSort sort)
    {
        switch (sort) {
        case StoreSort::timestampAsc: return " ORDER BY ts ASC, id ASC";
        case StoreSort::timestampDesc: return " ORDER BY ts DESC, id ASC";
        case StoreSort::none: break;
        }
        return " ORDER BY id ASC";
    }

    // The values are used as positions in the five places of Table::sql, so a new kind needs a
    // larger array. The place for select stays empty there, since its texts depend on the sort.
    enum class OnIndex { select, ids, first, remove, count };

    // The statements on one indexed property, made once per collection (the table is made
    // on first use, thread-safe).
    static const QByteArray &onIndex(OnIndex kind, const char *property, StoreSort sort = StoreSort::none)
    {
        struct Table
        {
            // [index][kind], and the select once per sort
            std::array<std::array<QByteArray, 5>, 3> sql;
            // The second position is the numeric value of StoreSort, which must therefore stay
            // within 0 to 2.
            std::array<std::array<QByteArray, 3>, 3> select;
        };
        static const Table table = [] {
            Table t;
            const QByteArray name = quoted(Tr::def().name);
            for (int i = 0; i < Tr::def().indexCount; ++i) {
                const QByteArray where = " WHERE " + quoted(Tr::def().indexes[size_t(i)].property) + " = ?1";
                auto &row = t.sql[size_t(i)];
                row[size_t(OnIndex::ids)] = "SELECT id FROM " + name + where + " ORDER BY id";
                row[size_t(OnIndex::first)] = "SELECT id, data FROM " + name + where + " ORDER BY id LIMIT 1";
                row[size_t(OnIndex::remove)] = "DELETE FROM " + name + where;
                row[size_t(OnIndex::count)] = "SELECT COUNT(*) FROM " + name + where;
                for (StoreSort s : {StoreSort::none, StoreSort::timestampAsc, StoreSort::timestampDesc})
                    t.select[size_t(i)][size_t(s)] = "SELECT id, data FROM " + name + where + orderBy(s);
            }
            return t;
        }();
        const size_t i = size_t(indexOf(property));
        return kind == OnIndex::select ? table.select[i][size_t(sort)] : table.sql[i][size_t(kind)];
    }

    // An exception while decoding one record leaves the method, so callers get the full list or
    // none.
    static QList<R> readAll(Bound &b)
    {
        QList<R> out;
        while (b.step())
            out.append(RecordFunctions<R>::deserialize(b.columnI64(0), b.columnBlob(1), collectionOffsets<R>()));
        return out;
    }
};

// The record receives its id through attach only after writeTxn has returned, so a failed write
// leaves it as it was. Inside an outer transaction that is still before the outer commit.
template <typename R>
void IsarDatabase::put(R &record)
{
    // The writer refuses unset properties before any write.
    const QByteArray bytes = RecordFunctions<R>::serialize(record, collectionOffsets<R>());
    qint64 id = RecordFunctions<R>::getId(record);
    writeTxn([&] { StoreOps<R>::write(*this, id, bytes, StoreTraits<R>::timestamp(record), StoreTraits<R>::keys(record)); });
    RecordFunctions<R>::attach(record, id);
}

// Stores the given bytes unchanged; the record is decoded only to work out the timestamp and the
// key columns again. Bytes that cannot be decoded throw before a transaction is opened.
template <typename R>
void IsarDatabase::putRaw(const RawRecord &raw)
{
    R decoded = RecordFunctions<R>::deserialize(raw.id, raw.bytes, collectionOffsets<R>());
    qint64 id = raw.id;
    writeTxn([&] { StoreOps<R>::write(*this, id, raw.bytes, StoreTraits<R>::timestamp(decoded), StoreTraits<R>::keys(decoded)); });
}

template <typename R>
std::optional<R> IsarDatabase::get(qint64 id)
{
    static const QByteArray sql = "SELECT id, data FROM " + quoted(StoreTraits<R>::def().name) + " WHERE id = ?1";
    Bound b(m_db, statement(sql));
    b.i64(1, id);
    if (!b.step())
        return std::nullopt;
    return RecordFunctions<R>::deserialize(b.columnI64(0), b.columnBlob(1), collectionOffsets<R>());
}

template <typename R>
QList<R> IsarDatabase::all(StoreSort sort)
{
    // The order must follow the numeric values of StoreSort, which serve as the position in this
    // array.
    static const QByteArray sqls[] = {
        "SELECT id, data FROM " + quoted(StoreTraits<R>::def().name) + StoreOps<R>::orderBy(StoreSort::none),
        "SELECT id, data FROM " + quoted(StoreTraits<R>::def().name) + StoreOps<R>::orderBy(StoreSort::timestampAsc),
        "SELECT id, data FROM " + quoted(StoreTraits<R>::def().name) + StoreOps<R>::orderBy(StoreSort::timestampDesc)};
    Bound b(m_db, statement(sqls[int(sort)]));
    return StoreOps<R>::readAll(b);
}

// `property` must be one of the collection's indexed names, and the value is compared exactly with
// the column. For OutboxEvent the userPhone column holds the normalized phone, so callers have to
// pass it in that form.
template <typename R>
QList<R> IsarDatabase::where(const char *property, const QString &value, StoreSort sort)
{
    Bound b(m_db, statement(StoreOps<R>::onIndex(StoreOps<R>::OnIndex::select, property, sort)));
    b.text(1, value);
    return StoreOps<R>::readAll(b);
}

// Does not touch the blob, so it also returns ids of records that cannot be decoded.
template <typename R>
QList<qint64> IsarDatabase::idsWhere(const char *property, const QString &value)
{
    Bound b(m_db, statement(StoreOps<R>::onIndex(StoreOps<R>::OnIndex::ids, property)));
    b.text(1, value);
    QList<qint64> out;
    while (b.step())
        out.append(b.columnI64(0));
    return out;
}

// Gives the match with the lowest id. The bytes are checked but not decoded: a damaged record is
// still reported as found, with its id and the reason in `unreadable`, where get() would throw.
template <typename R>
std::optional<KeyedRecord> IsarDatabase::findKeyed(const char *property, const QString &value)
{
    Bound b(m_db, statement(StoreOps<R>::onIndex(StoreOps<R>::OnIndex::first, property)));
    b.text(1, value);
    if (!b.step())
        return std::nullopt;
    KeyedRecord found{b.columnI64(0), {}};
    try {
        checkRecordBytes(layoutOf<R>(), b.columnBlob(1));
    } catch (const RecordFormatError &e) {
        found.unreadable = std::string(e.what());
    }
    return found;
}

// Returns false when no row has this id; that is not an error.
template <typename R>
bool IsarDatabase::remove(qint64 id)
{
    static const QByteArray sql = "DELETE FROM " + quoted(StoreTraits<R>::def().name) + " WHERE id = ?1";
    bool removed = false;
    writeTxn([&] {
        Bound b(m_db, statement(sql));
        b.i64(1, id);
        b.step();
        removed = sqlite3_changes(m_db) > 0;
    });
    return removed;
}

template <typename R>
int IsarDatabase::removeWhere(const char *property, const QString &value)
{
    // Looked up before the transaction, so an unknown property throws without having opened one.
    const QByteArray &sql = StoreOps<R>::onIndex(StoreOps<R>::OnIndex::remove, property);
    int n = 0;
    writeTxn([&] {
        Bound b(m_db, statement(sql));
        b.text(1, value);
        b.step();
        n = sqlite3_changes(m_db);
    });
    return n;
}

// Empties the table but leaves SQLite's id counter alone, so new records go on with higher ids.
template <typename R>
int IsarDatabase::removeAll()
{
    static const QByteArray sql = "DELETE FROM " + quoted(StoreTraits<R>::def().name);
    int n = 0;
    writeTxn([&] {
        Bound b(m_db, statement(sql));
        b.step();
        n = sqlite3_changes(m_db);
    });
    return n;
}

template <typename R>
qint64 IsarDatabase::count()
{
    static const QByteArray sql = "SELECT COUNT(*) FROM " + quoted(StoreTraits<R>::def().name);
    Bound b(m_db, statement(sql));
    // COUNT(*) gives exactly one row even for an empty table, so the result of step() needs no
    // check.
    b.step();
    return b.columnI64(0);
}

template <typename R>
qint64 IsarDatabase::countWhere(const char *property, const QString &value)
{
    Bound b(m_db, statement(StoreOps<R>::onIndex(StoreOps<R>::OnIndex::count, property)));
    b.text(1, value);
    b.step();
    return b.columnI64(0);
}

// Copies id and bytes of the whole table into memory, undecoded and in id order. The statement is
// finished on return, so the caller may change the same table while going through the list.
template <typename R>
QList<RawRecord> IsarDatabase::rawRecords()
{
    static const QByteArray sql = "SELECT id, data FROM " + quoted(StoreTraits<R>::def().name) + " ORDER BY id";
    Bound b(m_db, statement(sql));
    QList<RawRecord> out;
    while (b.step())
        out.append(RawRecord{b.columnI64(0), b.columnBlob(1).toByteArray()});
    return out;
}

// The template bodies exist only in this source file, so other sources can link only to what is
// instantiated here. A new member template needs a line in this macro.
#define KV_INSTANTIATE(R)                                                                                              \
    template void IsarDatabase::put<R>(R &);                                                                           \
    template void IsarDatabase::putRaw<R>(const RawRecord &);                                                          \
    template std::optional<R> IsarDatabase::get<R>(qint64);                                                            \
    template QList<R> IsarDatabase::all<R>(StoreSort);                                                                 \
    template QList<R> IsarDatabase::where<R>(const char *, const QString &, StoreSort);                                \
    template std::optional<KeyedRecord> IsarDatabase::findKeyed<R>(const char *, const QString &);               \
    template QList<qint64> IsarDatabase::idsWhere<R>(const char *, const QString &);                                   \
    template bool IsarDatabase::remove<R>(qint64);                                                                     \
    template int IsarDatabase::removeWhere<R>(const char *, const QString &);                                          \
    template int IsarDatabase::removeAll<R>();                                                                         \
    template qint64 IsarDatabase::count<R>();                                                                          \
    template qint64 IsarDatabase::countWhere<R>(const char *, const QString &);                                        \
    template QList<RawRecord> IsarDatabase::rawRecords<R>();
// A new collection also needs a line in this list, besides those for its traits, keys, timestamp
// and collections().
KV_INSTANTIATE(FarmerProfile)
KV_INSTANTIATE(Plot)
KV_INSTANTIATE(HarvestBatch)
KV_INSTANTIATE(ActivityItem)
KV_INSTANTIATE(SyncLog)
KV_INSTANTIATE(OutboxEvent)
KV_INSTANTIATE(AgrovetStore)
KV_INSTANTIATE(AgrovetProduct)
KV_INSTANTIATE(AgrovetOperator)
KV_INSTANTIATE(AgrovetCreditRequest)
KV_INSTANTIATE(AgrovetRepayment)
#undef KV_INSTANTIATE
