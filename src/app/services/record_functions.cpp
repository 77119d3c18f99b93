/*
 * Converts records to and from the store's bytes, refusing any call whose slot placement differs
 * from the record type's own layout. Two macros stamp out the same small set of functions for each
 * listed type. The whole-record functions compare the offsets they are handed with the layout
 * through requireOffsets and then pass the work to the codec, while the one-property readers go
 * through propertyAt. recordOffsets builds the list that passes this check. No state is kept here
 * between calls, so the functions can be called in any order.
 */
#include "services/record_functions.h"

#include <algorithm>
#include <stdexcept>

// Copies count + 1 entries, one more than there are properties. With 3 properties the result has 4
// entries: indexes 0 to 2 are the slots and index 3 is the static size. layout.offsets must
// therefore always hold that extra closing entry.
QList<quint16> recordOffsets(const RecordLayout &layout)
{
    QList<quint16> out;
    out.reserve(layout.count + 1);
    for (int i = 0; i <= layout.count; ++i)
        out.append(layout.offsets[i]);
    return out;
}

namespace {

// The slots of a collection are placed when the store opens it; a writer or reader handed
// any other placement would misread every record.
void requireOffsets(const RecordLayout &layout, const QList<quint16> &offsets)
{
    // The size test has to come first. This form of std::equal takes no end for the layout's
    // array, so a longer list would make it read past the closing entry.
    if (offsets.size() != layout.count + 1 || !std::equal(offsets.cbegin(), offsets.cend(), layout.offsets))
        throw std::invalid_argument(std::string("The offsets are not those of the ") + layout.name + " collection");
}

// Reads one property without decoding the whole record. An id outside the layout raises
// RecordFormatError, while a wrong offset for a known id raises std::invalid_argument, so a caller
// can tell the two apart.
QVariant propertyAt(const RecordLayout &layout, QByteArrayView bytes, int propertyId, quint16 offset)
{
    // This test guards the array access below. With 5 properties the valid ids are 0 to 4; id 5 is
    // refused although offsets[5] exists, because that entry is the static size and not a slot.
    if (propertyId < 0 || propertyId >= layout.count)
        throw RecordFormatError("Unknown property with id " + std::to_string(propertyId));
    // The offset serves only as a cross-check. The codec is given the layout and the id and is not
    // passed the offset.
    if (layout.offsets[propertyId] != offset)
        throw std::invalid_argument(std::string("The offset is not that of the property in the ") + layout.name + " collection");
    return deserializeRecordProperty(layout, bytes, propertyId);
}

} // namespace

// Defines the four functions of a record embedded in another. Such a record is decoded into a
// default-constructed object and takes no id, so there are no identity functions here. The
// signatures must match those of KV_EMBEDDED_FUNCTIONS in the header.
#define KV_EMBEDDED_DEFINITIONS(Type, prefix)                                                                         \
    qsizetype prefix##EstimateSize(const Type &record, const QList<quint16> &offsets)                                  \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        return estimateRecordSize(record);                                                                             \
    }                                                                                                                  \
    QByteArray prefix##Serialize(const Type &record, const QList<quint16> &offsets)                                    \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        return encodeRecord(record);                                                                                   \
    }                                                                                                                  \
    Type prefix##Deserialize(QByteArrayView bytes, const QList<quint16> &offsets)                                      \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        Type record;                                                                                                   \
        decodeRecord(bytes, record);                                                                                   \
        return record;                                                                                                 \
    }                                                                                                                  \
    QVariant prefix##DeserializeProp(QByteArrayView bytes, int propertyId, quint16 offset)                             \
    {                                                                                                                  \
        return propertyAt(layoutOf<Type>(), bytes, propertyId, offset);                                                \
    }

// Defines the functions of a record that has its own collection. The id travels beside the bytes:
// Deserialize receives it as an argument, GetId reads it from the record and Attach writes it
// there. GetLinks returns an empty list for each type defined this way. The offsets are checked
// before any encoding or decoding starts.
#define KV_RECORD_DEFINITIONS(Type, prefix)                                                                           \
    qsizetype prefix##EstimateSize(const Type &record, const QList<quint16> &offsets)                                  \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        return estimateRecordSize(record);                                                                             \
    }                                                                                                                  \
    QByteArray prefix##Serialize(const Type &record, const QList<quint16> &offsets)                                    \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        return encodeRecord(record);                                                                                   \
    }                                                                                                                  \
    Type prefix##Deserialize(qint64 id, QByteArrayView bytes, const QList<quint16> &offsets)                           \
    {                                                                                                                  \
        requireOffsets(layoutOf<Type>(), offsets);                                                                     \
        return decodeRecordAs<Type>(id, bytes);                                                                        \
    }                                                                                                                  \
    QVariant prefix##DeserializeProp(QByteArrayView bytes, int propertyId, quint16 offset)                             \
    {                                                                                                                  \
        return propertyAt(layoutOf<Type>(), bytes, propertyId, offset);                                                \
    }                                                                                                                  \
    qint64 prefix##GetId(const Type &record) { return record.id; }                                                     \
    QList<qint64> prefix##GetLinks(const Type &) { return {}; }                                                        \
    void prefix##Attach(Type &record, qint64 id) { record.id = id; }

// The type and prefix pairs have to agree with the list at the end of the header. A pair declared
// there but not defined here compiles and then fails at link time as soon as something calls it.
KV_RECORD_DEFINITIONS(FarmerProfile, farmerProfile)
KV_RECORD_DEFINITIONS(Plot, plot)
KV_RECORD_DEFINITIONS(HarvestBatch, harvestBatch)
KV_RECORD_DEFINITIONS(ActivityItem, activityItem)
KV_RECORD_DEFINITIONS(SyncLog, syncLog)
KV_RECORD_DEFINITIONS(OutboxEvent, outboxEvent)
KV_RECORD_DEFINITIONS(AgrovetStore, agrovetStore)
KV_RECORD_DEFINITIONS(AgrovetProduct, agrovetProduct)
KV_RECORD_DEFINITIONS(AgrovetOperator, agrovetOperator)
KV_RECORD_DEFINITIONS(AgrovetCreditRequest, agrovetCreditRequest)
KV_RECORD_DEFINITIONS(AgrovetRepayment, agrovetRepayment)
KV_EMBEDDED_DEFINITIONS(MapPoint, mapPoint)
KV_EMBEDDED_DEFINITIONS(InputCreditLog, inputCreditLog)
