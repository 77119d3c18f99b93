#pragma once

// The open local store: one SQLite file, one table per collection holding the record bytes
// and one column per index. Synchronous; IsarService wraps it in the application's
// operations. Every method that writes requires (or opens) one write transaction.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class StoreError : public std::runtime_error
{
public:
    StoreError(const std::string &message, int code = 0) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }         // SQLite primary result code, 0 when not from SQLite
    bool isCorruption() const;                  // the file is not a database or is damaged
    bool isUniqueViolation() const;

private:
    int m_code;
};

enum class StoreSort { none, timestampAsc, timestampDesc };

// One stored row as it is on disk, for moving records without decoding them.
struct RawRecord
{
    qint64 id = 0;
    QByteArray bytes;
};

// The record an indexed key finds: its id and, when its stored bytes would not read, the
// reader's error text.
struct KeyedRecord
{
    qint64 id = 0;
    std::optional<std::string> unreadable;
};

class IsarDatabase
{
public:
    // Opens (creating when needed) the store file at `path` with the full schema, WAL journal
    // and synchronous=FULL. The schema is written only when the file's schema version is not
    // this build's, so a usual start only reads. Throws StoreError; isCorruption() tells a
    // damaged file.
    static std::unique_ptr<IsarDatabase> open(const QString &path);
    ~IsarDatabase();

    IsarDatabase(const IsarDatabase &) = delete;
    IsarDatabase &operator=(const IsarDatabase &) = delete;

    QString path() const { return m_path; }

    // Runs `body` in one write transaction: commits when it returns, rolls back and rethrows
    // when it throws. Nested calls join the outer transaction.
    void writeTxn(const std::function<void()> &body);
    // The same for records that are made again whenever they are missing (the schema, the
    // demo catalogue): the commit does not wait for the disk. The WAL keeps the file
    // consistent, the next flushed commit makes it durable too, and a crash before that loses
    // this transaction alone. Inside another transaction it joins that one, flush and all.
    void writeTxnWithoutFlush(const std::function<void()> &body);
    bool inTransaction() const { return m_txnDepth > 0; }

    // Writes the record: the auto-assign marker gets the next free id, written back into
    // `record`; another id replaces the stored record with that id. A unique index that
    // already holds the value for another record refuses the write (StoreError) and the
    // stored record stays.
    template <typename R> void put(R &record);
    template <typename R> std::optional<R> get(qint64 id);
    template <typename R> QList<R> all(StoreSort sort = StoreSort::none);
    // Exact, case-sensitive equality on one indexed property (by its name).
    template <typename R> QList<R> where(const char *property, const QString &value, StoreSort sort = StoreSort::none);
    template <typename R> QList<qint64> idsWhere(const char *property, const QString &value);
    // The first record (by id) whose indexed `property` equals `value`, its bytes checked
    // but not read.
    template <typename R> std::optional<KeyedRecord> findKeyed(const char *property, const QString &value);
    template <typename R> bool remove(qint64 id);
    template <typename R> int removeWhere(const char *property, const QString &value);
    template <typename R> int removeAll();
    template <typename R> qint64 count();
    template <typename R> qint64 countWhere(const char *property, const QString &value);
    template <typename R> QList<RawRecord> rawRecords();
    template <typename R> void putRaw(const RawRecord &record); // the index columns are read from the bytes

private:
    explicit IsarDatabase(sqlite3 *db, QString path);
    sqlite3_stmt *statement(const QByteArray &sql);
    void exec(const char *sql);
    qint64 queryInt(const char *sql);
    void writeSchema();
    void runTxn(const std::function<void()> &body);
    [[noreturn]] void fail(const char *what, int rc) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    int m_txnDepth = 0;
    // Opened on an empty file and no flushed transaction written since (writeTxnWithoutFlush).
    bool m_holdsNoUserRecords = false;
    std::unique_ptr<struct StatementCache> m_cache;

    template <typename R> friend struct StoreOps;
};
