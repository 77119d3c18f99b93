#pragma once

#include "services/models/activity_item.h"
#include "services/models/agrovet_records.h"
#include "services/models/farmer_profile.h"
#include "services/models/harvest_batch.h"
#include "services/models/outbox_event.h"
#include "services/models/plot.h"
#include "services/models/sync_log.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class IsarDatabase;

// The one gateway of the process to the local object store (instance "default").
// While the store is not open every operation does nothing and logs nothing: reads give an
// empty result, saves give false (nothing was saved) so that callers can tell the user.
class IsarService
{
public:
    static IsarService &instance();

    // `directory` empty: the application data directory. Tests pass a temporary one.
    explicit IsarService(QString directory = {});
    ~IsarService();

    IsarService(const IsarService &) = delete;
    IsarService &operator=(const IsarService &) = delete;

    // The open store, none until the store has first been opened; a reset replaces it.
    IsarDatabase *isar() const { return m_database.get(); }
    // The store is open: false at first, after a failed opening and during a reset.
    bool isReady() const { return m_initialized; }
    QString directory() const;
    QString storePath() const;
    static QString storeFileName() { return QStringLiteral("default.isar"); }

    // Opens the store once; never throws. A damaged file is moved aside (renamed with a
    // timestamp) and a fresh store is opened; any other failure is logged and leaves the
    // service uninitialised.
    QCoro::Task<> init();

    // ---- farmer-side records ----
    QCoro::Task<bool> saveFarmerProfile(FarmerProfile profile);
    QCoro::Task<bool> savePlot(Plot plot);
    QCoro::Task<bool> saveHarvestBatch(HarvestBatch batch);
    QCoro::Task<bool> saveActivityItem(ActivityItem item);
    QCoro::Task<std::optional<FarmerProfile>> getFarmerProfile(QString phone);
    QCoro::Task<QList<FarmerProfile>> getAllFarmerProfiles();
    QCoro::Task<std::optional<ActivityItem>> getActivityItem(QString activityId);
    QCoro::Task<QList<ActivityItem>> getActivityItemsForUser(QString phone);
    QCoro::Task<QList<HarvestBatch>> getHarvestBatchesForUser(QString phone);
    QCoro::Task<QList<Plot>> getPlotsForPhoneVariations(QStringList spellings);
    QCoro::Task<> deleteActivityItem(QString activityId);
    QCoro::Task<> deleteFarmerProfile(QString phone);
    QCoro::Task<> clearPlotsForUser(QString phone);
    QCoro::Task<> clearHarvestBatchesForUser(QString phone);
    QCoro::Task<> clearActivityItemsForUser(QString phone);
    QCoro::Task<> clearLocalUserCache(QString phone);

    // ---- sync log and outbox ----
    QCoro::Task<bool> saveSyncLog(QString phone, QString message);
    QCoro::Task<QList<SyncLog>> getSyncLogsForUser(QString phone);
    QCoro::Task<bool> saveOutboxEvent(OutboxEvent event);
    QCoro::Task<QList<OutboxEvent>> getPendingOutboxEventsForUser(QString phone);
    QCoro::Task<> deleteOutboxEvent(qint64 id); // throws when the store is not open

    // ---- agrovet ----
    QCoro::Task<bool> saveAgrovetStore(AgrovetStore store);
    QCoro::Task<bool> saveAgrovetProduct(AgrovetProduct product);
    QCoro::Task<bool> saveProducts(QList<AgrovetProduct> products);
    QCoro::Task<QList<AgrovetStore>> getAllAgrovetStores();
    QCoro::Task<QList<AgrovetStore>> getAgrovetStoresForCategory(QString category);
    QCoro::Task<QList<AgrovetProduct>> getProductsForStore(QString storeId);
    QCoro::Task<> seedInitialAgrovetData();

    // Whether a store with these categories serves `category` (not "All", not empty).
    // The agrovet catalogue installs its category rules; the default accepts a store with
    // no categories or one that lists the category exactly.
    using CategoryMatcher = std::function<bool(const QStringList &storeCategories, const QString &category)>;
    void setCategoryMatcher(CategoryMatcher matcher);

    // Closes the store, deletes its files (with any damaged copies moved aside from it),
    // opens an empty store and re-seeds the demo data. Pending outbox events are kept: they
    // wait in a side file (OutboxCarry) until the new store holds them, also across a kill
    // in between.
    QCoro::Task<> resetDatabase();
    // Called at each step of a reset ("outboxKeptAside",
    // "filesDeleted"); tests end the process there.
    using ResetCheckpoint = std::function<void(const char *step)>;
    void setResetCheckpoint(ResetCheckpoint checkpoint) { m_resetCheckpoint = std::move(checkpoint); }

    // Synchronous core of the operations above (used by the coroutines, the restore's
    // batches and the benchmark).
    bool upsertHarvestBatch(HarvestBatch &batch);
    bool upsertPlot(Plot &plot);
    bool upsertActivityItem(ActivityItem &item);
    bool upsertFarmerProfile(FarmerProfile &profile);
    bool removeActivityItem(const QString &activityId);

    // Writes the device records of one change (`records`, through the synchronous writes
    // above) and the outbox events that carry the change to the backend in one write
    // transaction, so a kill leaves either all of it or none of it. The events get their
    // ids. False, with nothing written, while the store is not open; an error thrown by
    // `records` or the store undoes the whole change and reaches the caller.
    bool saveWithOutboxEvents(const std::function<void()> &records, QList<OutboxEvent> &events);

    // Runs `body` in one write transaction, so a page of rows costs one commit (and one
    // flush) instead of one each; a save that fails inside may be caught there and the
    // others still commit. Without an open store the body runs alone and its saves refuse.
    void writeBatch(const std::function<void()> &body);

private:
    void openStore();
    void deleteIsarFilesFromDisk();
    void takeBackCarriedOutbox();
    bool refuseWrite() const;
    void closeDeletingFiles();
    template <typename R>
    void upsertByKey(R &record, const char *keyProperty, const QString &key, const char *unreadablePrefix);

    QString m_directory;
    std::unique_ptr<IsarDatabase> m_database;
    bool m_initialized = false;
    CategoryMatcher m_categoryMatcher;
    ResetCheckpoint m_resetCheckpoint;
};
