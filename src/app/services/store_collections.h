/*
 * Builds store queries step by step as small values and runs them only when a result is asked for.
 * The macros at the end generate thin named functions: accessors that create a StoreQuery, filters
 * that call equalTo and sorts that call sortedBy. Each step returns a new query, and findAll,
 * findFirst, count or deleteAll finally passes the collected filter on to IsarDatabase. The
 * database must outlive the queries made from it, because they keep only a pointer.
 */
#pragma once

// Typed access to the store's collections: an accessor opens one collection of the open
// store as a query, an equality filter narrows it by one text property (exact,
// case-sensitive), and a sort orders it by the record's timestamp. Every read of the
// farmer-side, sync and agrovet collections goes through these.

#include "services/isar_database.h"
#include "services/models/activity_item.h"
#include "services/models/agrovet_records.h"
#include "services/models/farmer_profile.h"
#include "services/models/harvest_batch.h"
#include "services/models/outbox_event.h"
#include "services/models/plot.h"
#include "services/models/sync_log.h"

#include <optional>
#include <stdexcept>

// A query is a value: equalTo and sortedBy leave the object they are called on unchanged, so one
// base query can be refined in several ways. A null m_property means no filter, and the terminal
// methods choose between the filtered and the whole-collection call by that alone.
template <typename R>
class StoreQuery
{
public:
    explicit StoreQuery(IsarDatabase &db) : m_db(&db) {}

    // One equality condition per query: the store answers it through the property's index.
    StoreQuery equalTo(const char *property, const QString &value) const
    {
        // A second filter is a programming error and throws, since silently replacing the first
        // one would widen or change the result.
        if (m_property)
            throw std::logic_error("A store query takes one equality filter");
        StoreQuery q = *this;
        // Only the pointer is stored, so the name must live as long as the query. The filters
        // below pass string literals, which last for the whole program.
        q.m_property = property;
        q.m_value = value;
        return q;
    }
    // Unlike a second filter, a second sort is accepted and replaces the first.
    StoreQuery sortedBy(StoreSort sort) const
    {
        StoreQuery q = *this;
        q.m_sort = sort;
        return q;
    }

    QList<R> findAll() const { return m_property ? m_db->where<R>(m_property, m_value, m_sort) : m_db->all<R>(m_sort); }
    std::optional<R> findFirst() const
    {
        // Reads the complete result and keeps its first record, so it costs as much as findAll.
        // Which record comes first depends on the sort: with timestampDesc it is the newest one.
        const QList<R> found = findAll();
        if (found.isEmpty())
            return std::nullopt;
        return found.first();
    }
    // The sort has no influence on a count or a deletion and is not passed on.
    qint64 count() const { return m_property ? m_db->countWhere<R>(m_property, m_value) : m_db->count<R>(); }
    // Without a filter this empties the whole collection, so a caller that means some records only
    // must apply equalTo first.
    int deleteAll() const { return m_property ? m_db->removeWhere<R>(m_property, m_value) : m_db->removeAll<R>(); }

private:
    IsarDatabase *m_db;
    const char *m_property = nullptr;
    QString m_value;
    StoreSort m_sort = StoreSort::none;
};

// KV_COLLECTION(Plot, plots) yields GetPlotCollection::plots(db). The functions are inline because
// several source files may include this header.
#define KV_COLLECTION(Type, Accessor)                                                                                 \
    namespace Get##Type##Collection {                                                                                  \
    inline StoreQuery<Type> Accessor(IsarDatabase &db) { return StoreQuery<Type>(db); }                                \
    }
// KV_FILTER(Plot, plotIdEqualTo, "plotId") yields PlotQueryFilter::plotIdEqualTo(q, value).
// Namespaces can be reopened, so a type may have several filters.
#define KV_FILTER(Type, Function, Property)                                                                           \
    namespace Type##QueryFilter {                                                                                      \
    inline StoreQuery<Type> Function(const StoreQuery<Type> &q, const QString &value)                                  \
    {                                                                                                                  \
        return q.equalTo(Property, value);                                                                             \
    }                                                                                                                  \
    }
#define KV_SORT(Type, Function, Sort)                                                                                 \
    namespace Type##QuerySortBy {                                                                                      \
    inline StoreQuery<Type> Function(const StoreQuery<Type> &q) { return q.sortedBy(Sort); }                           \
    }

// The calls nest: an accessor's query goes into a filter, and that result into a sort. The
// property names are plain text, so the compiler does not notice a misspelt one.
KV_COLLECTION(ActivityItem, activityItems)
KV_FILTER(ActivityItem, activityIdEqualTo, "activityId")
KV_FILTER(ActivityItem, userPhoneEqualTo, "userPhone")
KV_SORT(ActivityItem, sortByTimestampDesc, StoreSort::timestampDesc)

KV_COLLECTION(AgrovetProduct, agrovetProducts)
KV_FILTER(AgrovetProduct, agrovetStoreIdEqualTo, "agrovetStoreId")
KV_FILTER(AgrovetProduct, productIdEqualTo, "productId")

KV_COLLECTION(AgrovetStore, agrovetStores)
KV_FILTER(AgrovetStore, storeIdEqualTo, "storeId")

KV_COLLECTION(FarmerProfile, farmerProfiles)
KV_FILTER(FarmerProfile, phoneNumberEqualTo, "phoneNumber")

KV_COLLECTION(HarvestBatch, harvestBatchs)
KV_FILTER(HarvestBatch, batchIdEqualTo, "batchId")
KV_FILTER(HarvestBatch, userPhoneEqualTo, "userPhone")
KV_SORT(HarvestBatch, sortByTimestampDesc, StoreSort::timestampDesc)

KV_COLLECTION(OutboxEvent, outboxEvents)
KV_FILTER(OutboxEvent, userPhoneEqualTo, "userPhone")
KV_SORT(OutboxEvent, sortByTimestamp, StoreSort::timestampAsc)

KV_COLLECTION(Plot, plots)
KV_FILTER(Plot, plotIdEqualTo, "plotId")
KV_FILTER(Plot, userPhoneEqualTo, "userPhone")

KV_COLLECTION(SyncLog, syncLogs)
KV_FILTER(SyncLog, userPhoneEqualTo, "userPhone")
KV_SORT(SyncLog, sortByTimestampDesc, StoreSort::timestampDesc)

#undef KV_COLLECTION
#undef KV_FILTER
#undef KV_SORT
