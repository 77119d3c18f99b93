/*
 * Keeps the application's records in one SQLite-backed store and lets the application run on when
 * that store cannot be opened. init() opens it through openStore(); until that succeeds, reads
 * come back empty and saves return false. Keyed records are saved through upsertByKey(), which
 * finds the stored record by its key and replaces it under the same id. Saves nested in
 * writeBatch() or saveWithOutboxEvents() join the outer transaction, so they commit or roll back
 * as one. Several reads catch a damaged record, log it and return an empty result.
 */
#include "services/isar_service.h"

#include "platform/clock.h"
#include "platform/private_files.h"
#include "services/isar_database.h"
#include "services/phone_text.h"
#include "services/record_codec.h"
#include "services/store_collections.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>

Q_LOGGING_CATEGORY(lcIsar, "kavendu.isar")

namespace {

QString errorText(const std::exception &e) { return QString::fromStdString(e.what()); }

// Keeps the ASCII digits alone, so "+1 (2) 3" gives "123" and text without digits gives an empty
// string. Digits of other scripts are dropped too, which QChar::isDigit would have let through.
QString digitsOf(const QString &phone)
{
    QString out;
    out.reserve(phone.size());
    for (QChar c : phone) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out.append(c);
    }
    return out;
}

// Moves a damaged store file (and its journal files) aside so a fresh store can open. The
// copy keeps the store's extension: it holds the same records (PIN hashes, ID numbers),
// and a reset deletes it with the store's other files.
QString moveAside(const QString &path)
{
    // completeBaseName() drops the last suffix only, so a.b.isar becomes a.b-damaged- plus the
    // stamp and .isar. The milliseconds in the stamp keep two copies made within one second apart.
    const QFileInfo info(path);
    const QString stamp = Clock::current().now().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    const QString target = info.dir().filePath(info.completeBaseName() + QStringLiteral("-damaged-") + stamp + QStringLiteral(".isar"));
    // The main file goes first: if it cannot be renamed, nothing has been touched and the empty
    // result tells openStore() to give up.
    if (!QFile::rename(path, target))
        return {};
    // SQLite looks for its journal files by the database's name plus these suffixes. Left behind,
    // an old -wal would sit beside the fresh store; renamed to match, it stays usable with the
    // damaged copy.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFile::exists(side))
            QFile::rename(side, target + QLatin1String(suffix));
    }
    return target;
}

} // namespace

IsarService &IsarService::instance()
{
    static IsarService *service = new IsarService(); // lives for the process
    return *service;
}

IsarService::IsarService(QString directory) : m_directory(std::move(directory)) {}

IsarService::~IsarService() = default;

QString IsarService::directory() const
{
    // A directory given to the constructor wins. The platform's location may be an empty string,
    // which openStore() turns into an error.
    if (!m_directory.isEmpty())
        return m_directory;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString IsarService::storePath() const
{
    return QDir(directory()).filePath(storeFileName());
}

bool IsarService::refuseWrite() const
{
    // A store that could not be opened takes no write and says nothing: the caller learns
    // from the result that nothing was saved.
    return !(m_initialized && m_database);
}

// An empty matcher brings back the built-in rule in getAgrovetStoresForCategory().
void IsarService::setCategoryMatcher(CategoryMatcher matcher)
{
    m_categoryMatcher = std::move(matcher);
}

// ---------------------------------------------------------------------------------------
// Opening

void IsarService::openStore()
{
    const QString dir = directory();
    if (dir.isEmpty())
        throw StoreError("No application data directory");
    if (!QDir().mkpath(dir))
        throw StoreError("Cannot create the directory " + dir.toStdString());
    // The store holds PIN hash material and national ID numbers: the folder and every file
    // in it (the store, its journal files, damaged copies) are the owner's alone, also
    // where an older build left them readable by others.
    if (!PrivateFiles::ensureDirectory(dir))
        qCWarning(lcIsar).noquote() << "[Isar] The store folder could not be made private:" << dir;
    PrivateFiles::restrictFilesIn(dir);
    const QString path = storePath();
    // Created private before SQLite opens it; its journal files take the store's permissions.
    PrivateFiles::ensureFile(path);
    try {
        m_database = IsarDatabase::open(path);
    } catch (const StoreError &e) {
        // Only a damaged file may be set aside. Other failures, such as a lock or missing access,
        // say nothing against the records, and starting an empty store over them would hide good
        // data.
        if (!e.isCorruption())
            throw;
        const QString aside = moveAside(path);
        // Rethrows the error from the first open, so init() sees the real cause. An error from the
        // second open below leaves this function as well; there is no third try.
        if (aside.isEmpty())
            throw;
        qCWarning(lcIsar).noquote() << "[Isar] Damaged local store moved aside to" << aside << "-" << e.what();
        PrivateFiles::ensureFile(path);
        m_database = IsarDatabase::open(path);
    }
    // Runs again for the files that appeared during the open: the journal files and a copy that
    // was moved aside.
    PrivateFiles::restrictFilesIn(dir);
}

// Does nothing once the store is open. After a failure it may be called again and tries the whole
// opening anew.
QCoro::Task<> IsarService::init()
{
    if (m_initialized)
        co_return;
    try {
        openStore();
        m_initialized = true;
        // An exception from here also ends in the catch below, which closes the store that has
        // just been opened, so a failure in this step leaves the service without persistence.
        takeBackCarriedOutbox();
    } catch (const std::exception &) {
        // The application runs without local persistence; the failure is neither logged
        // nor shown, and every store operation then has no effect.
        m_database.reset();
        m_initialized = false;
    }
    co_return;
}

// ---------------------------------------------------------------------------------------
// Upserts

template <typename R>
void IsarService::upsertByKey(R &record, const char *keyProperty, const QString &key, const char *unreadablePrefix)
{
    IsarDatabase &db = *m_database;
    // The lookup and the write share one transaction, so the id found still belongs to this key
    // when put() uses it.
    db.writeTxn([&] {
        // The record in place is replaced, not read: its bytes are only checked, so that a
        // damaged copy is found here.
        if (const std::optional<KeyedRecord> found = db.findKeyed<R>(keyProperty, key)) {
            if (!found->unreadable) {
                record.id = found->id;
            } else {
                const RecordFormatError e(*found->unreadable);
                // Leaving by exception rolls the transaction back, and with it an outer one it has
                // joined; the damaged record stays stored.
                if (!unreadablePrefix)
                    throw e;
                qCWarning(lcIsar).noquote() << "[Isar]" << QLatin1String(unreadablePrefix) + key + QStringLiteral(": ") + errorText(e);
                // The damaged row has to go before put(): the record does not take over its id,
                // and a unique index on the key would refuse a second row with the same value.
                db.removeWhere<R>(keyProperty, key);
            }
        }
        db.put(record);
    });
}

// False means that the store is not open; a write that fails throws instead. The id is written
// back into `batch`, which the by-value saveHarvestBatch() does not pass on to its caller.
bool IsarService::upsertHarvestBatch(HarvestBatch &batch)
{
    if (refuseWrite())
        return false;
    upsertByKey(batch, "batchId", batch.batchId.value(), "Replacing unreadable batch ");
    return true;
}

QCoro::Task<bool> IsarService::saveFarmerProfile(FarmerProfile profile)
{
    co_return upsertFarmerProfile(profile);
}

bool IsarService::upsertPlot(Plot &plot)
{
    if (refuseWrite())
        return false;
    upsertByKey(plot, "plotId", plot.plotId.value(), "Replacing unreadable plot ");
    return true;
}

bool IsarService::upsertActivityItem(ActivityItem &item)
{
    if (refuseWrite())
        return false;
    upsertByKey(item, "activityId", item.activityId.value(), "Replacing unreadable activity ");
    return true;
}

bool IsarService::upsertFarmerProfile(FarmerProfile &profile)
{
    if (refuseWrite())
        return false;
    upsertByKey(profile, "phoneNumber", profile.phoneNumber.value(), "Replacing unreadable farmer profile for ");
    return true;
}

// True means that the store was open, not that something was removed: an unknown activityId is
// also a success.
bool IsarService::removeActivityItem(const QString &activityId)
{
    if (refuseWrite())
        return false;
    m_database->writeTxn([&] {
        const QList<qint64> ids = m_database->idsWhere<ActivityItem>("activityId", activityId);
        if (!ids.isEmpty())
            m_database->remove<ActivityItem>(ids.first());
    });
    return true;
}

// Writes the records and the events that announce them in one transaction, so neither is stored
// without the other. `records` may be empty, and upserts called inside it join this transaction.
// If anything throws, both are undone, the exception reaches the caller and `events` keeps its
// former ids.
bool IsarService::saveWithOutboxEvents(const std::function<void()> &records, QList<OutboxEvent> &events)
{
    if (refuseWrite())
        return false;
    // The ids go into a copy first: a change that is undone hands back no ids.
    QList<OutboxEvent> written = events;
    m_database->writeTxn([&] {
        if (records)
            records();
        for (OutboxEvent &event : written)
            m_database->put(event);
    });
    // Reached only after writeTxn() has returned, so the caller gets the assigned ids of events
    // that were written.
    events = written;
    return true;
}

// Without an open store the body still runs, so its other effects take place while the upserts
// inside it return false. With one, an exception from the body undoes all of its writes and is
// passed on.
void IsarService::writeBatch(const std::function<void()> &body)
{
    if (!m_initialized || !m_database) {
        body();
        return;
    }
    m_database->writeTxn(body);
}

QCoro::Task<bool> IsarService::savePlot(Plot plot)
{
    co_return upsertPlot(plot);
}

QCoro::Task<bool> IsarService::saveHarvestBatch(HarvestBatch batch)
{
    co_return upsertHarvestBatch(batch);
}

QCoro::Task<bool> IsarService::saveActivityItem(ActivityItem item)
{
    co_return upsertActivityItem(item);
}

// The null prefix means that a damaged stored record is not replaced here: the save throws and the
// stored bytes stay.
QCoro::Task<bool> IsarService::saveAgrovetStore(AgrovetStore store)
{
    if (refuseWrite())
        co_return false;
    upsertByKey(store, "storeId", store.storeId.value(), nullptr);
    co_return true;
}

QCoro::Task<bool> IsarService::saveAgrovetProduct(AgrovetProduct product)
{
    if (refuseWrite())
        co_return false;
    upsertByKey(product, "productId", product.productId.value(), nullptr);
    co_return true;
}

// All or nothing: if the second of three products meets a damaged stored record, upsertByKey()
// throws and the first is rolled back too. When a productId occurs twice in the list, the later
// entry finds the earlier one's row and replaces it.
QCoro::Task<bool> IsarService::saveProducts(QList<AgrovetProduct> products)
{
    if (refuseWrite())
        co_return false;
    if (products.isEmpty())
        co_return true;
    m_database->writeTxn([&] {
        for (AgrovetProduct &p : products)
            upsertByKey(p, "productId", p.productId.value(), nullptr);
    });
    co_return true;
}

// ---------------------------------------------------------------------------------------
// Reads

QCoro::Task<std::optional<FarmerProfile>> IsarService::getFarmerProfile(QString phone)
{
    // Checking the flag is enough here, because init() raises it only after openStore() has set
    // m_database.
    if (!m_initialized)
        co_return std::nullopt;
    try {
        co_return FarmerProfileQueryFilter::phoneNumberEqualTo(GetFarmerProfileCollection::farmerProfiles(*m_database), phone)
            .findFirst();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted farmer profile cache for " + phone + QStringLiteral(": ") + errorText(e);
    }
    // Stands after the catch because C++ does not allow co_await inside a handler. Only the
    // failure path gets here; it drops the unreadable profile so that the next read finds none
    // instead of failing again.
    co_await deleteFarmerProfile(phone);
    co_return std::nullopt;
}

// No catch here: an unreadable record makes the read throw to the awaiting caller, unlike in the
// per-user lists below.
QCoro::Task<QList<FarmerProfile>> IsarService::getAllFarmerProfiles()
{
    if (!m_initialized)
        co_return {};
    co_return GetFarmerProfileCollection::farmerProfiles(*m_database).findAll();
}

QCoro::Task<std::optional<ActivityItem>> IsarService::getActivityItem(QString activityId)
{
    if (!m_database)
        co_return std::nullopt;
    co_return ActivityItemQueryFilter::activityIdEqualTo(GetActivityItemCollection::activityItems(*m_database), activityId)
        .findFirst();
}

QCoro::Task<QList<ActivityItem>> IsarService::getActivityItemsForUser(QString phone)
{
    if (!m_initialized)
        co_return {};
    try {
        co_return ActivityItemQuerySortBy::sortByTimestampDesc(
                      ActivityItemQueryFilter::userPhoneEqualTo(GetActivityItemCollection::activityItems(*m_database), phone))
            .findAll();
    } catch (const std::exception &e) {
        // The error costs the whole list, not just the damaged item, and nothing is deleted. The
        // caller cannot tell this result from a user without activities.
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted activity cache for " + phone + QStringLiteral(": ") + errorText(e);
    }
    co_return {};
}

QCoro::Task<QList<HarvestBatch>> IsarService::getHarvestBatchesForUser(QString phone)
{
    if (!m_initialized)
        co_return {};
    try {
        co_return HarvestBatchQuerySortBy::sortByTimestampDesc(
                      HarvestBatchQueryFilter::userPhoneEqualTo(GetHarvestBatchCollection::harvestBatchs(*m_database), phone))
            .findAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted batch cache for " + phone + QStringLiteral(": ") + errorText(e);
    }
    co_return {};
}

// Finds the plots whose owner phone has the same digits as one of the spellings. An index lookup
// needs the exact stored text, so all plots are read and compared here. "+1 23" matches a stored
// "123", but "023" does not: prefixes are not converted, and the caller has to list such forms.
QCoro::Task<QList<Plot>> IsarService::getPlotsForPhoneVariations(QStringList spellings)
{
    if (!m_initialized || spellings.isEmpty())
        co_return {};
    QSet<QString> wanted;
    for (const QString &s : std::as_const(spellings)) {
        const QString d = digitsOf(s);
        if (!d.isEmpty())
            wanted.insert(d);
    }
    // Spellings without digits must not match plots whose phone has no digits either.
    if (wanted.isEmpty())
        co_return {};
    try {
        QList<Plot> out;
        QSet<QString> seen;
        for (Plot &plot : GetPlotCollection::plots(*m_database).findAll()) {
            const QString d = digitsOf(plot.userPhone);
            // Plots without a plotId are left out, and of several with the same one the first read
            // is kept.
            if (d.isEmpty() || !wanted.contains(d) || plot.plotId->isEmpty() || seen.contains(plot.plotId))
                continue;
            // Must come before the move, which may leave plot.plotId empty.
            seen.insert(plot.plotId);
            out.append(std::move(plot));
        }
        co_return out;
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted plot cache for " + QLatin1Char('[') +
                                           spellings.join(QStringLiteral(", ")) + QStringLiteral("]: ") + errorText(e);
    }
    co_return {};
}

QCoro::Task<QList<SyncLog>> IsarService::getSyncLogsForUser(QString phone)
{
    if (!m_initialized)
        co_return {};
    try {
        co_return SyncLogQuerySortBy::sortByTimestampDesc(
                      SyncLogQueryFilter::userPhoneEqualTo(GetSyncLogCollection::syncLogs(*m_database), phone))
            .findAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted sync log cache for " + phone + QStringLiteral(": ") + errorText(e);
    }
    co_return {};
}

QCoro::Task<QList<OutboxEvent>> IsarService::getPendingOutboxEventsForUser(QString phone)
{
    if (!m_initialized)
        co_return {};
    try {
        // The owner column holds the canonical phone.
        co_return OutboxEventQuerySortBy::sortByTimestamp(
                      OutboxEventQueryFilter::userPhoneEqualTo(GetOutboxEventCollection::outboxEvents(*m_database),
                                                               PhoneText::normalize(phone)))
            .findAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Corrupted outbox cache for " + phone + QStringLiteral(": ") + errorText(e);
    }
    co_return {};
}

QCoro::Task<QList<AgrovetStore>> IsarService::getAllAgrovetStores()
{
    if (!m_initialized)
        co_return {};
    co_return GetAgrovetStoreCollection::agrovetStores(*m_database).findAll();
}

// An empty category or exactly "All" returns the stores unfiltered. Otherwise the matcher decides
// if one is set; without it, a store that lists no categories serves all of them, and one that
// does must contain the very same text.
QCoro::Task<QList<AgrovetStore>> IsarService::getAgrovetStoresForCategory(QString category)
{
    if (!m_initialized)
        co_return {};
    QList<AgrovetStore> stores = GetAgrovetStoreCollection::agrovetStores(*m_database).findAll();
    if (category.isEmpty() || category == QLatin1String("All"))
        co_return stores;
    QList<AgrovetStore> out;
    for (AgrovetStore &s : stores) {
        const bool serves = m_categoryMatcher ? m_categoryMatcher(s.categoriesSupported, category)
                                              : (s.categoriesSupported.isEmpty() || s.categoriesSupported.contains(category));
        if (serves)
            out.append(std::move(s));
    }
    co_return out;
}

QCoro::Task<QList<AgrovetProduct>> IsarService::getProductsForStore(QString storeId)
{
    if (!m_initialized)
        co_return {};
    co_return AgrovetProductQueryFilter::agrovetStoreIdEqualTo(GetAgrovetProductCollection::agrovetProducts(*m_database), storeId)
        .findAll();
}

// ---------------------------------------------------------------------------------------
// Sync log and outbox writes

QCoro::Task<bool> IsarService::saveSyncLog(QString phone, QString message)
{
    if (refuseWrite())
        co_return false;
    SyncLog line;
    line.userPhone = phone;
    line.message = message;
    line.timestamp = Clock::current().now();
    m_database->put(line);
    co_return true;
}

// Works on its own copy of the event, so a newly assigned id does not reach the caller;
// saveWithOutboxEvents() hands ids back.
QCoro::Task<bool> IsarService::saveOutboxEvent(OutboxEvent event)
{
    if (refuseWrite())
        co_return false;
    m_database->put(event);
    co_return true;
}

QCoro::Task<> IsarService::deleteOutboxEvent(qint64 id)
{
    // Throws where the saves return false: this method has no result, and a silent return would
    // let the caller believe that the event is gone.
    if (!m_initialized || !m_database)
        throw StoreError("The local store is not open");
    m_database->remove<OutboxEvent>(id);
    co_return;
}

// ---------------------------------------------------------------------------------------
// Deletes and clears: failures are logged, never passed on.

QCoro::Task<> IsarService::deleteActivityItem(QString activityId)
{
    if (!m_initialized)
        co_return;
    removeActivityItem(activityId);
}

// An empty phone deletes nothing. Errors stop here, which lets getFarmerProfile() and
// clearLocalUserCache() await it without a catch of their own.
QCoro::Task<> IsarService::deleteFarmerProfile(QString phone)
{
    if (!m_initialized || phone.isEmpty())
        co_return;
    try {
        FarmerProfileQueryFilter::phoneNumberEqualTo(GetFarmerProfileCollection::farmerProfiles(*m_database), phone).deleteAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] Failed to delete farmer profile for " + phone + QStringLiteral(": ") + errorText(e);
    }
}

// Compares the stored phone text as it is, not its digits as getPlotsForPhoneVariations() does, so
// plots stored under another spelling remain.
QCoro::Task<> IsarService::clearPlotsForUser(QString phone)
{
    if (!m_initialized)
        co_return;
    try {
        PlotQueryFilter::userPhoneEqualTo(GetPlotCollection::plots(*m_database), phone).deleteAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] clearPlotsForUser failed for " + phone + QStringLiteral(": ") + errorText(e);
    }
}

QCoro::Task<> IsarService::clearHarvestBatchesForUser(QString phone)
{
    if (!m_initialized)
        co_return;
    try {
        HarvestBatchQueryFilter::userPhoneEqualTo(GetHarvestBatchCollection::harvestBatchs(*m_database), phone).deleteAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] clearHarvestBatchesForUser failed for " + phone + QStringLiteral(": ") +
                                           errorText(e);
    }
}

QCoro::Task<> IsarService::clearActivityItemsForUser(QString phone)
{
    if (!m_initialized)
        co_return;
    try {
        ActivityItemQueryFilter::userPhoneEqualTo(GetActivityItemCollection::activityItems(*m_database), phone).deleteAll();
    } catch (const std::exception &e) {
        qCWarning(lcIsar).noquote() << "[Isar] clearActivityItemsForUser failed for " + phone + QStringLiteral(": ") +
                                           errorText(e);
    }
}

// Clears the four collections one after another without a common transaction. A failed step is
// logged and the next still runs, so part of the cache may remain. Sync logs and outbox events are
// not touched, so events still waiting to be sent survive.
QCoro::Task<> IsarService::clearLocalUserCache(QString phone)
{
    if (phone.isEmpty())
        co_return;
    co_await deleteFarmerProfile(phone);
    co_await clearPlotsForUser(phone);
    co_await clearHarvestBatchesForUser(phone);
    co_await clearActivityItemsForUser(phone);
}
