/*
 * Declares the per-type record functions and gives template code one uniform way to reach them.
 * Code that knows only a type R calls RecordFunctions<R>, whose static members forward to the
 * prefixed free functions of that type. The offsets those calls need come from
 * collectionOffsets<R>(), which derives them from the layout of R. Both macros are undefined again
 * at the end, so they do not leak into files that include this one.
 */
#pragma once

// The record functions through which the store writes and reads each collection: per
// collection a size estimate, a writer, a reader, a one-property reader and the identity
// functions (id, links, attach); the embedded records have the first four. The store
// calls them with the collection's offsets: the slot offset of every property id, then
// the static size S.

#include "services/record_codec.h"

#include <QtCore/QList>

// The offsets of `layout` as the store hands them to the record functions.
QList<quint16> recordOffsets(const RecordLayout &layout);

// Builds the list on the first call for a given R and returns the same object from then on.
// Initialisation of a local static is thread-safe, and the reference stays valid until the
// program's static objects are destroyed.
template <typename R>
const QList<quint16> &collectionOffsets()
{
    static const QList<quint16> offsets = recordOffsets(layoutOf<R>());
    return offsets;
}

// Embedded records get free functions only and no RecordFunctions specialisation, because they
// have no id to pass to deserialize, getId or attach.
#define KV_EMBEDDED_FUNCTIONS(Type, prefix)                                                                           \
    qsizetype prefix##EstimateSize(const Type &record, const QList<quint16> &offsets);                                 \
    QByteArray prefix##Serialize(const Type &record, const QList<quint16> &offsets);                                   \
    Type prefix##Deserialize(QByteArrayView bytes, const QList<quint16> &offsets);                                     \
    QVariant prefix##DeserializeProp(QByteArrayView bytes, int propertyId, quint16 offset);

// Declares the free functions and then specialises RecordFunctions for the type. The
// specialisation covers size, writing, reading and the id; the one-property reader and the links
// are reachable only through their prefixed names.
#define KV_RECORD_FUNCTIONS(Type, prefix)                                                                             \
    qsizetype prefix##EstimateSize(const Type &record, const QList<quint16> &offsets);                                 \
    QByteArray prefix##Serialize(const Type &record, const QList<quint16> &offsets);                                   \
    Type prefix##Deserialize(qint64 id, QByteArrayView bytes, const QList<quint16> &offsets);                          \
    QVariant prefix##DeserializeProp(QByteArrayView bytes, int propertyId, quint16 offset);                            \
    qint64 prefix##GetId(const Type &record);                                                                          \
    QList<qint64> prefix##GetLinks(const Type &record);                                                                \
    void prefix##Attach(Type &record, qint64 id);                                                                      \
    template <> struct RecordFunctions<Type>                                                                           \
    {                                                                                                                  \
        static qsizetype estimateSize(const Type &r, const QList<quint16> &o) { return prefix##EstimateSize(r, o); }   \
        static QByteArray serialize(const Type &r, const QList<quint16> &o) { return prefix##Serialize(r, o); }        \
        static Type deserialize(qint64 id, QByteArrayView b, const QList<quint16> &o)                                  \
        {                                                                                                              \
            return prefix##Deserialize(id, b, o);                                                                      \
        }                                                                                                              \
        static qint64 getId(const Type &r) { return prefix##GetId(r); }                                                \
        static void attach(Type &r, qint64 id) { prefix##Attach(r, id); }                                              \
    };

// Declared without a body on purpose of the language rule: the specialisations below need a
// primary template in scope. Using RecordFunctions with a type not specialised below fails to
// compile instead of falling back to some default behaviour.
template <typename R> struct RecordFunctions;

// A new collection needs a line here and the matching line in the source file, with the same type
// and prefix.
KV_RECORD_FUNCTIONS(FarmerProfile, farmerProfile)
KV_RECORD_FUNCTIONS(Plot, plot)
KV_RECORD_FUNCTIONS(HarvestBatch, harvestBatch)
KV_RECORD_FUNCTIONS(ActivityItem, activityItem)
KV_RECORD_FUNCTIONS(SyncLog, syncLog)
KV_RECORD_FUNCTIONS(OutboxEvent, outboxEvent)
KV_RECORD_FUNCTIONS(AgrovetStore, agrovetStore)
KV_RECORD_FUNCTIONS(AgrovetProduct, agrovetProduct)
KV_RECORD_FUNCTIONS(AgrovetOperator, agrovetOperator)
KV_RECORD_FUNCTIONS(AgrovetCreditRequest, agrovetCreditRequest)
KV_RECORD_FUNCTIONS(AgrovetRepayment, agrovetRepayment)
KV_EMBEDDED_FUNCTIONS(MapPoint, mapPoint)
KV_EMBEDDED_FUNCTIONS(InputCreditLog, inputCreditLog)

#undef KV_RECORD_FUNCTIONS
#undef KV_EMBEDDED_FUNCTIONS
