#pragma once

// The byte form of local-store records. Every record is one buffer:
//   bytes 0-1   static size S (u16 LE, including these two bytes)
//   bytes 2..S-1 one fixed-width slot per property, in property-id order (property ids are
//               the positions of the property names in code-unit order), no gaps
//   bytes S..   the dynamic entries of strings and lists, in property-id order
// Slots: bool 1 byte (0 absent, 1 false, 2 true); int64/double/date-time 8 bytes LE
// (a missing date-time is INT64_MIN, microseconds since the epoch, UTC); string, list of
// strings and list of embedded records 3 bytes: u24 offset of the entry, 0 = absent.
// Entries: string = u24 length + UTF-8; list of strings = u24 count, count × u24
// (byte length + 1; 0 marks an absent element), then the UTF-8 bytes back to back;
// list of embedded records = u24 count, then per element u24 length (0 = absent element)
// followed by the element's own record bytes (its offsets relative to the element).

#include "services/models/activity_item.h"
#include "services/models/agrovet_records.h"
#include "services/models/farmer_profile.h"
#include "services/models/harvest_batch.h"
#include "services/models/outbox_event.h"
#include "services/models/plot.h"
#include "services/models/sync_log.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QVariant>

#include <stdexcept>

// Stored bytes that cannot be read: truncated entries, bad UTF-8, an unknown property id.
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A record written while a property without a start value was never set.
class UninitializedFieldError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class PropType : quint8 { Bool, Long, Double, DateTime, String, StringList, ObjectList };

struct RecordLayout;
struct PropDef
{
    const char *name;
    PropType type;
    bool mayBeAbsent;
    const RecordLayout *embedded; // element layout of an ObjectList
};

struct RecordLayout
{
    const char *name;
    qint64 schemaId;
    const PropDef *props;
    int count;
    const quint16 *offsets; // slot offset per property id, then S
    quint16 staticSize() const { return offsets[count]; }
};

namespace RecordLayouts {
const RecordLayout &farmerProfile();
const RecordLayout &inputCreditLog();
const RecordLayout &plot();
const RecordLayout &mapPoint();
const RecordLayout &harvestBatch();
const RecordLayout &activityItem();
const RecordLayout &syncLog();
const RecordLayout &outboxEvent();
const RecordLayout &agrovetStore();
const RecordLayout &agrovetProduct();
const RecordLayout &agrovetOperator();
const RecordLayout &agrovetCreditRequest();
const RecordLayout &agrovetRepayment();
} // namespace RecordLayouts

// A date-time as the slot stores it: microseconds since the epoch, held inside the slot's
// range (a date beyond it is stored at the nearest end, never wrapped round).
qint64 recordMicros(const QDateTime &dt);

// Upper bound of the stored size (3 bytes per UTF-16 code unit of every text).
qsizetype estimateRecordSize(const FarmerProfile &r);
qsizetype estimateRecordSize(const Plot &r);
qsizetype estimateRecordSize(const HarvestBatch &r);
qsizetype estimateRecordSize(const ActivityItem &r);
qsizetype estimateRecordSize(const SyncLog &r);
qsizetype estimateRecordSize(const OutboxEvent &r);
qsizetype estimateRecordSize(const AgrovetStore &r);
qsizetype estimateRecordSize(const AgrovetProduct &r);
qsizetype estimateRecordSize(const AgrovetOperator &r);
qsizetype estimateRecordSize(const AgrovetCreditRequest &r);
qsizetype estimateRecordSize(const AgrovetRepayment &r);
qsizetype estimateRecordSize(const MapPoint &r);
qsizetype estimateRecordSize(const InputCreditLog &r);

// Writers: throw UninitializedFieldError naming the property that was never set.
QByteArray encodeRecord(const FarmerProfile &r);
QByteArray encodeRecord(const Plot &r);
QByteArray encodeRecord(const HarvestBatch &r);
QByteArray encodeRecord(const ActivityItem &r);
QByteArray encodeRecord(const SyncLog &r);
QByteArray encodeRecord(const OutboxEvent &r);
QByteArray encodeRecord(const AgrovetStore &r);
QByteArray encodeRecord(const AgrovetProduct &r);
QByteArray encodeRecord(const AgrovetOperator &r);
QByteArray encodeRecord(const AgrovetCreditRequest &r);
QByteArray encodeRecord(const AgrovetRepayment &r);
QByteArray encodeRecord(const MapPoint &r);        // an embedded record on its own
QByteArray encodeRecord(const InputCreditLog &r);

// Readers: fill every property of `out` (its id is left as it is); throw RecordFormatError.
void decodeRecord(QByteArrayView bytes, FarmerProfile &out);
void decodeRecord(QByteArrayView bytes, Plot &out);
void decodeRecord(QByteArrayView bytes, HarvestBatch &out);
void decodeRecord(QByteArrayView bytes, ActivityItem &out);
void decodeRecord(QByteArrayView bytes, SyncLog &out);
void decodeRecord(QByteArrayView bytes, OutboxEvent &out);
void decodeRecord(QByteArrayView bytes, AgrovetStore &out);
void decodeRecord(QByteArrayView bytes, AgrovetProduct &out);
void decodeRecord(QByteArrayView bytes, AgrovetOperator &out);
void decodeRecord(QByteArrayView bytes, AgrovetCreditRequest &out);
void decodeRecord(QByteArrayView bytes, AgrovetRepayment &out);
void decodeRecord(QByteArrayView bytes, MapPoint &out);
void decodeRecord(QByteArrayView bytes, InputCreditLog &out);

template <typename R>
R decodeRecordAs(qint64 id, QByteArrayView bytes)
{
    R r;
    decodeRecord(bytes, r);
    r.id = id;
    return r;
}

// The layout of a collection's records.
template <typename R> const RecordLayout &layoutOf();
template <> const RecordLayout &layoutOf<FarmerProfile>();
template <> const RecordLayout &layoutOf<Plot>();
template <> const RecordLayout &layoutOf<HarvestBatch>();
template <> const RecordLayout &layoutOf<ActivityItem>();
template <> const RecordLayout &layoutOf<SyncLog>();
template <> const RecordLayout &layoutOf<OutboxEvent>();
template <> const RecordLayout &layoutOf<AgrovetStore>();
template <> const RecordLayout &layoutOf<AgrovetProduct>();
template <> const RecordLayout &layoutOf<AgrovetOperator>();
template <> const RecordLayout &layoutOf<AgrovetCreditRequest>();
template <> const RecordLayout &layoutOf<AgrovetRepayment>();
template <> const RecordLayout &layoutOf<MapPoint>();
template <> const RecordLayout &layoutOf<InputCreditLog>();

// Whether stored bytes read as a record of `layout`, without reading it: throws the
// RecordFormatError the record's reader would throw (truncated entries, bad UTF-8).
void checkRecordBytes(const RecordLayout &layout, QByteArrayView bytes);

// Reads one property by id, converted as the whole-record reader converts it. An absent
// value is an invalid QVariant; a date-time is in local time; a list of embedded records
// is a QVariantList of QVariantMap keyed by property name. Throws RecordFormatError
// "Unknown property with id " + id for an id the layout does not have.
QVariant deserializeRecordProperty(const RecordLayout &layout, QByteArrayView bytes, int propertyId);
