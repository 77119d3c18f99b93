/*
 * Holds the binary layout of every record type handled here and sends encoding, decoding and size
 * estimates through it. A layout joins a property table with the slot offsets that offsetsOf()
 * computes from it, and properties are known by their position in that table. For the eleven
 * top-level records a tuple of member pointers runs parallel to the table, and shared templates
 * walk the two together. MapPoint and InputCreditLog, which are embedded in other records, use
 * their own read and write functions instead. deserializeRecordProperty() takes another path: it
 * reads one property by its position into a QVariant, with no record struct involved.
 */
#include "services/record_codec_wire.h"

#include <array>
#include <tuple>
#include <type_traits>
#include <limits>

// Converts to the microseconds a date slot holds, from milliseconds since the epoch, so the zone
// the date is expressed in does not matter: 1500 ms becomes 1500000.
qint64 recordMicros(const QDateTime &dt)
{
    // Microseconds fill the slot's range at about +-292,000 years; a date beyond it (the
    // type reaches millions of years) is kept at the nearest end instead of wrapping round.
    // The smallest value is the "absent" marker, so a present date stops one above it.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min() + 1;
    const qint64 ms = dt.toMSecsSinceEpoch();
    // The range is tested before multiplying because signed overflow is undefined. The limit is
    // 9223372036854775 ms, whose product still fits; one millisecond more returns kMax.
    if (ms > kMax / 1000)
        return kMax;
    // Integer division cuts toward zero, so the limit is -9223372036854775 ms and its product
    // stays above kMin, clear of the "absent" marker.
    if (ms < kMin / 1000)
        return kMin;
    return ms * 1000;
}

namespace {
using T = PropType;
} // namespace

namespace RecordWire {

// Adds up the slot widths of a table to find where each property starts. A table with two slots of
// width w gives 2, 2 + w and 2 + 2w. The result follows from order and types alone, so inserting,
// removing or retyping a property moves every slot after it, and bytes written earlier no longer
// fit the new layout.
template <size_t N>
constexpr std::array<quint16, N + 1> offsetsOf(const PropDef (&props)[N])
{
    std::array<quint16, N + 1> out{};
    // Offsets are 16-bit, so all slots of a table together must end at or below 65535; the first
    // slot starts at 2.
    quint16 at = 2;
    for (size_t i = 0; i < N; ++i) {
        out[i] = at;
        // The sum is computed as int and narrowed back, hence the explicit cast.
        at = quint16(at + slotWidth(props[i].type));
    }
    // The extra last entry is the end of the slot area, so the width of the last slot can be found
    // by subtraction like that of the others.
    out[N] = at;
    return out;
}

// ---- layouts (property order = code-unit order of the names), each with the members of its
// record in that order ----
constexpr PropDef kInputCreditLogProps[] = {
    {"cost", T::Double, true, nullptr}, {"date", T::String, true, nullptr}, {"item", T::String, true, nullptr}};
constexpr auto kInputCreditLogOffsets = offsetsOf(kInputCreditLogProps);
// The layout keeps plain pointers to the table and the offsets, which therefore have to live as
// long as it does; at namespace scope they do. The property count is written by hand and must be
// changed together with the table. Here all three properties may be absent, and the date is text,
// not a DateTime.
const RecordLayout kInputCreditLog{"InputCreditLog", -8137819147503803392LL, kInputCreditLogProps, 3,
                                   kInputCreditLogOffsets.data()};

// Both coordinates may be absent, so a point can carry one, both or neither. Its layout has to be
// defined before the Plot table, which takes its address.
constexpr PropDef kMapPointProps[] = {{"latitude", T::Double, true, nullptr}, {"longitude", T::Double, true, nullptr}};
constexpr auto kMapPointOffsets = offsetsOf(kMapPointProps);
const RecordLayout kMapPoint{"MapPoint", 66913760358142072LL, kMapPointProps, 2, kMapPointOffsets.data()};

// The position in this table is the property's id: assignedRoles is 0, inputCreditLogs 11 and
// waterSource 29. A new property goes to its sorted place, which shifts the ids after it.
// lockedUntil is the one entry that may be absent, and inputCreditLogs the one that needs an
// embedded layout.
const PropDef kFarmerProfileProps[] = {
    {"assignedRoles", T::StringList, false, nullptr}, {"coopMemberNo", T::String, false, nullptr},
    {"coopName", T::String, false, nullptr}, {"county", T::String, false, nullptr},
    {"deedDocumentPath", T::String, false, nullptr}, {"dob", T::String, false, nullptr},
    {"failedPinAttempts", T::Long, false, nullptr}, {"fullName", T::String, false, nullptr},
    {"gender", T::String, false, nullptr}, {"idDocumentPath", T::String, false, nullptr},
    {"idType", T::String, false, nullptr}, {"inputCreditLogs", T::ObjectList, false, &kInputCreditLog},
    {"isBiometricEnabled", T::Bool, false, nullptr}, {"isDeforestationFree", T::Bool, false, nullptr},
    {"isLegalityCompliant", T::Bool, false, nullptr}, {"kycOrganizationId", T::String, false, nullptr},
    {"kycPrimaryFacilityId", T::String, false, nullptr}, {"kycStatus", T::String, false, nullptr},
    {"lockedUntil", T::DateTime, true, nullptr}, {"nationalId", T::String, false, nullptr},
    {"outstandingInputCredit", T::Double, false, nullptr}, {"phoneNumber", T::String, false, nullptr},
    {"pin", T::String, false, nullptr}, {"pinHash", T::String, false, nullptr},
    {"primaryCommodity", T::String, false, nullptr}, {"role", T::String, false, nullptr},
    {"salt", T::String, false, nullptr}, {"soilType", T::String, false, nullptr},
    {"waterQuality", T::String, false, nullptr}, {"waterSource", T::String, false, nullptr}};
// Stands between the table it is computed from and the layout that points at it; objects of one
// file are initialised in the order of their definitions, so this order should be kept.
const auto kFarmerProfileOffsets = offsetsOf(kFarmerProfileProps);
const RecordLayout kFarmerProfile{"FarmerProfile", 511265654542638464LL, kFarmerProfileProps, 30,
                                  kFarmerProfileOffsets.data()};
// Matched to the table purely by position. Swapping two members of the same type, such as pin and
// pinHash, would still compile and store each value under the other's name.
constexpr auto kFarmerProfileMembers = std::make_tuple(
    &FarmerProfile::assignedRoles, &FarmerProfile::coopMemberNo, &FarmerProfile::coopName, &FarmerProfile::county,
    &FarmerProfile::deedDocumentPath, &FarmerProfile::dob, &FarmerProfile::failedPinAttempts,
    &FarmerProfile::fullName, &FarmerProfile::gender, &FarmerProfile::idDocumentPath, &FarmerProfile::idType,
    &FarmerProfile::inputCreditLogs, &FarmerProfile::isBiometricEnabled, &FarmerProfile::isDeforestationFree,
    &FarmerProfile::isLegalityCompliant, &FarmerProfile::kycOrganizationId, &FarmerProfile::kycPrimaryFacilityId,
    &FarmerProfile::kycStatus, &FarmerProfile::lockedUntil, &FarmerProfile::nationalId,
    &FarmerProfile::outstandingInputCredit, &FarmerProfile::phoneNumber, &FarmerProfile::pin,
    &FarmerProfile::pinHash, &FarmerProfile::primaryCommodity, &FarmerProfile::role, &FarmerProfile::salt,
    &FarmerProfile::soilType, &FarmerProfile::waterQuality, &FarmerProfile::waterSource);
// Catches a property added to the table but not to the tuple, or the reverse. It compares counts
// only, so the order, and the 30 given to the layout above, have to be checked by eye.
static_assert(std::tuple_size_v<decltype(kFarmerProfileMembers)> == std::extent_v<decltype(kFarmerProfileProps)>);

// boundaryPoints, at position 1, is a list of MapPoint records and so names their layout. The four
// entries that may be absent are rejectionReason, submittedAt, verificationStatus and verifiedAt;
// the others are read as required.
const PropDef kPlotProps[] = {
    {"area", T::Double, false, nullptr}, {"boundaryPoints", T::ObjectList, false, &kMapPoint},
    {"name", T::String, false, nullptr}, {"plotId", T::String, false, nullptr},
    {"rejectionReason", T::String, true, nullptr}, {"submittedAt", T::DateTime, true, nullptr},
    {"tenureType", T::String, false, nullptr}, {"userPhone", T::String, false, nullptr},
    {"verificationStatus", T::String, true, nullptr}, {"verifiedAt", T::DateTime, true, nullptr}};
const auto kPlotOffsets = offsetsOf(kPlotProps);
const RecordLayout kPlot{"Plot", -6891091333884084224LL, kPlotProps, 10, kPlotOffsets.data()};
constexpr auto kPlotMembers = std::make_tuple(
    &Plot::area, &Plot::boundaryPoints, &Plot::name, &Plot::plotId, &Plot::rejectionReason, &Plot::submittedAt,
    &Plot::tenureType, &Plot::userPhone, &Plot::verificationStatus, &Plot::verifiedAt);
static_assert(std::tuple_size_v<decltype(kPlotMembers)> == std::extent_v<decltype(kPlotProps)>);

// Shows what code-unit order means: capitals sort before small letters, so bagTypeName stands
// before bags, where an order that ignores case would put bags first. Seven entries may be absent,
// among them productForm and the bag type's id, name and standard weight, while the plain bags
// count is required.
const PropDef kHarvestBatchProps[] = {
    {"bagStandardWeightKg", T::Double, true, nullptr}, {"bagTypeId", T::String, true, nullptr},
    {"bagTypeName", T::String, true, nullptr}, {"bags", T::Long, false, nullptr},
    {"batchId", T::String, false, nullptr}, {"commodity", T::String, false, nullptr},
    {"declaredMoisturePercent", T::Double, true, nullptr}, {"deductions", T::Double, false, nullptr},
    {"fullBagCount", T::Long, true, nullptr}, {"grade", T::String, false, nullptr},
    {"grossEarnings", T::Double, false, nullptr}, {"isSealed", T::Bool, false, nullptr},
    {"marketPrice", T::Double, false, nullptr}, {"moisture", T::Double, false, nullptr},
    {"netPayment", T::Double, false, nullptr}, {"partialBagWeightKg", T::Double, true, nullptr},
    {"plotName", T::String, false, nullptr}, {"productForm", T::String, true, nullptr},
    {"qrCodeData", T::String, false, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"userPhone", T::String, false, nullptr}, {"variety", T::String, false, nullptr},
    {"warehouseLocation", T::String, false, nullptr}, {"weight", T::Double, false, nullptr}};
const auto kHarvestBatchOffsets = offsetsOf(kHarvestBatchProps);
const RecordLayout kHarvestBatch{"HarvestBatch", -5228902470588235776LL, kHarvestBatchProps, 24,
                                 kHarvestBatchOffsets.data()};
constexpr auto kHarvestBatchMembers = std::make_tuple(
    &HarvestBatch::bagStandardWeightKg, &HarvestBatch::bagTypeId, &HarvestBatch::bagTypeName, &HarvestBatch::bags,
    &HarvestBatch::batchId, &HarvestBatch::commodity, &HarvestBatch::declaredMoisturePercent,
    &HarvestBatch::deductions, &HarvestBatch::fullBagCount, &HarvestBatch::grade, &HarvestBatch::grossEarnings,
    &HarvestBatch::isSealed, &HarvestBatch::marketPrice, &HarvestBatch::moisture, &HarvestBatch::netPayment,
    &HarvestBatch::partialBagWeightKg, &HarvestBatch::plotName, &HarvestBatch::productForm,
    &HarvestBatch::qrCodeData, &HarvestBatch::timestamp, &HarvestBatch::userPhone, &HarvestBatch::variety,
    &HarvestBatch::warehouseLocation, &HarvestBatch::weight);
static_assert(std::tuple_size_v<decltype(kHarvestBatchMembers)> == std::extent_v<decltype(kHarvestBatchProps)>);

// The only table with a list of strings and a flag that may be absent. For complianceDetails a
// missing list is thus different from an empty one, and isEuCompliant has three states, yes, no
// and not given, while isSynced has two.
const PropDef kActivityItemProps[] = {
    {"activityId", T::String, false, nullptr}, {"complianceDetails", T::StringList, true, nullptr},
    {"description", T::String, false, nullptr}, {"details", T::String, false, nullptr},
    {"isEuCompliant", T::Bool, true, nullptr}, {"isSynced", T::Bool, false, nullptr},
    {"photoPath", T::String, true, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"type", T::String, false, nullptr}, {"userPhone", T::String, false, nullptr}};
const auto kActivityItemOffsets = offsetsOf(kActivityItemProps);
const RecordLayout kActivityItem{"ActivityItem", -8642257364042808320LL, kActivityItemProps, 10,
                                 kActivityItemOffsets.data()};
constexpr auto kActivityItemMembers = std::make_tuple(
    &ActivityItem::activityId, &ActivityItem::complianceDetails, &ActivityItem::description, &ActivityItem::details,
    &ActivityItem::isEuCompliant, &ActivityItem::isSynced, &ActivityItem::photoPath, &ActivityItem::timestamp,
    &ActivityItem::type, &ActivityItem::userPhone);
static_assert(std::tuple_size_v<decltype(kActivityItemMembers)> == std::extent_v<decltype(kActivityItemProps)>);

// The three entries are all required, so a reader of this record gets no "absent" answer for any
// of them.
const PropDef kSyncLogProps[] = {{"message", T::String, false, nullptr},
                                 {"timestamp", T::DateTime, false, nullptr},
                                 {"userPhone", T::String, false, nullptr}};
const auto kSyncLogOffsets = offsetsOf(kSyncLogProps);
const RecordLayout kSyncLog{"SyncLog", 7389629408375913472LL, kSyncLogProps, 3, kSyncLogOffsets.data()};
constexpr auto kSyncLogMembers = std::make_tuple(&SyncLog::message, &SyncLog::timestamp, &SyncLog::userPhone);
static_assert(std::tuple_size_v<decltype(kSyncLogMembers)> == std::extent_v<decltype(kSyncLogProps)>);

// serializedData is one text property: the codec stores it as a string and does not look inside
// it. The attempts count is a Long, and no entry may be absent.
const PropDef kOutboxEventProps[] = {
    {"action", T::String, false, nullptr},   {"attempts", T::Long, false, nullptr},
    {"recordId", T::String, false, nullptr}, {"serializedData", T::String, false, nullptr},
    {"tableName", T::String, false, nullptr}, {"timestamp", T::DateTime, false, nullptr},
    {"userPhone", T::String, false, nullptr}};
const auto kOutboxEventOffsets = offsetsOf(kOutboxEventProps);
const RecordLayout kOutboxEvent{"OutboxEvent", 5601962771822237696LL, kOutboxEventProps, 7,
                                kOutboxEventOffsets.data()};
constexpr auto kOutboxEventMembers = std::make_tuple(
    &OutboxEvent::action, &OutboxEvent::attempts, &OutboxEvent::recordId, &OutboxEvent::serializedData,
    &OutboxEvent::tableName, &OutboxEvent::timestamp, &OutboxEvent::userPhone);
static_assert(std::tuple_size_v<decltype(kOutboxEventMembers)> == std::extent_v<decltype(kOutboxEventProps)>);

// categoriesSupported is a required list, so a store without categories is written with an empty
// list, not an absent one.
const PropDef kAgrovetStoreProps[] = {
    {"categoriesSupported", T::StringList, false, nullptr}, {"distanceKm", T::Double, false, nullptr},
    {"isVerified", T::Bool, false, nullptr}, {"location", T::String, false, nullptr},
    {"name", T::String, false, nullptr}, {"operatingHours", T::String, false, nullptr},
    {"phone", T::String, false, nullptr}, {"rating", T::Double, false, nullptr},
    {"storeId", T::String, false, nullptr}};
const auto kAgrovetStoreOffsets = offsetsOf(kAgrovetStoreProps);
const RecordLayout kAgrovetStore{"AgrovetStore", 814053517965195136LL, kAgrovetStoreProps, 9,
                                 kAgrovetStoreOffsets.data()};
constexpr auto kAgrovetStoreMembers = std::make_tuple(
    &AgrovetStore::categoriesSupported, &AgrovetStore::distanceKm, &AgrovetStore::isVerified,
    &AgrovetStore::location, &AgrovetStore::name, &AgrovetStore::operatingHours, &AgrovetStore::phone,
    &AgrovetStore::rating, &AgrovetStore::storeId);
static_assert(std::tuple_size_v<decltype(kAgrovetStoreMembers)> == std::extent_v<decltype(kAgrovetStoreProps)>);

// reorderLevel and stockQuantity are Long, so they hold whole numbers only, whatever the unit text
// says; cost is a Double.
const PropDef kAgrovetProductProps[] = {
    {"agrovetStoreId", T::String, false, nullptr}, {"category", T::String, false, nullptr},
    {"cost", T::Double, false, nullptr}, {"description", T::String, false, nullptr},
    {"imagePath", T::String, false, nullptr}, {"isActive", T::Bool, false, nullptr},
    {"name", T::String, false, nullptr}, {"productId", T::String, false, nullptr},
    {"reorderLevel", T::Long, false, nullptr}, {"stockQuantity", T::Long, false, nullptr},
    {"unit", T::String, false, nullptr}, {"vendor", T::String, false, nullptr}};
const auto kAgrovetProductOffsets = offsetsOf(kAgrovetProductProps);
const RecordLayout kAgrovetProduct{"AgrovetProduct", -7571804218224942080LL, kAgrovetProductProps, 12,
                                   kAgrovetProductOffsets.data()};
constexpr auto kAgrovetProductMembers = std::make_tuple(
    &AgrovetProduct::agrovetStoreId, &AgrovetProduct::category, &AgrovetProduct::cost, &AgrovetProduct::description,
    &AgrovetProduct::imagePath, &AgrovetProduct::isActive, &AgrovetProduct::name, &AgrovetProduct::productId,
    &AgrovetProduct::reorderLevel, &AgrovetProduct::stockQuantity, &AgrovetProduct::unit, &AgrovetProduct::vendor);
static_assert(std::tuple_size_v<decltype(kAgrovetProductMembers)> == std::extent_v<decltype(kAgrovetProductProps)>);

// Links an operator's phone to a storeId with the same property name and type that the store,
// credit request and product tables handle as text.
const PropDef kAgrovetOperatorProps[] = {{"isOwner", T::Bool, false, nullptr},
                                         {"operatorPhone", T::String, false, nullptr},
                                         {"storeId", T::String, false, nullptr}};
const auto kAgrovetOperatorOffsets = offsetsOf(kAgrovetOperatorProps);
const RecordLayout kAgrovetOperator{"AgrovetOperator", 3244491142608466432LL, kAgrovetOperatorProps, 3,
                                    kAgrovetOperatorOffsets.data()};
constexpr auto kAgrovetOperatorMembers = std::make_tuple(
    &AgrovetOperator::isOwner, &AgrovetOperator::operatorPhone, &AgrovetOperator::storeId);
static_assert(std::tuple_size_v<decltype(kAgrovetOperatorMembers)> == std::extent_v<decltype(kAgrovetOperatorProps)>);

// expiresAt is required while approvedAt and approvedBy may be absent, as may notes and
// rejectionReason. itemsJson is a single text and not an ObjectList, so the items need no embedded
// layout and readGeneric() returns them unparsed.
const PropDef kAgrovetCreditRequestProps[] = {
    {"approvalStatus", T::String, false, nullptr}, {"approvedAt", T::DateTime, true, nullptr},
    {"approvedBy", T::String, true, nullptr},      {"expiresAt", T::DateTime, false, nullptr},
    {"farmerName", T::String, false, nullptr},     {"farmerPhone", T::String, false, nullptr},
    {"issuedAt", T::DateTime, false, nullptr},     {"itemsJson", T::String, false, nullptr},
    {"notes", T::String, true, nullptr},           {"rejectionReason", T::String, true, nullptr},
    {"requestId", T::String, false, nullptr},      {"storeId", T::String, false, nullptr},
    {"totalAmount", T::Double, false, nullptr}};
const auto kAgrovetCreditRequestOffsets = offsetsOf(kAgrovetCreditRequestProps);
const RecordLayout kAgrovetCreditRequest{"AgrovetCreditRequest", 6701536970344881152LL, kAgrovetCreditRequestProps,
                                         13, kAgrovetCreditRequestOffsets.data()};
constexpr auto kAgrovetCreditRequestMembers = std::make_tuple(
    &AgrovetCreditRequest::approvalStatus, &AgrovetCreditRequest::approvedAt, &AgrovetCreditRequest::approvedBy,
    &AgrovetCreditRequest::expiresAt, &AgrovetCreditRequest::farmerName, &AgrovetCreditRequest::farmerPhone,
    &AgrovetCreditRequest::issuedAt, &AgrovetCreditRequest::itemsJson, &AgrovetCreditRequest::notes,
    &AgrovetCreditRequest::rejectionReason, &AgrovetCreditRequest::requestId, &AgrovetCreditRequest::storeId,
    &AgrovetCreditRequest::totalAmount);
static_assert(std::tuple_size_v<decltype(kAgrovetCreditRequestMembers)> ==
              std::extent_v<decltype(kAgrovetCreditRequestProps)>);

// Two entries may be absent, recordedBy and transactionRef; a repayment without a reference
// therefore stays distinguishable from one whose reference is empty.
const PropDef kAgrovetRepaymentProps[] = {
    {"amountPaid", T::Double, false, nullptr},    {"farmerPhone", T::String, false, nullptr},
    {"financingId", T::String, false, nullptr},   {"paymentMethod", T::String, false, nullptr},
    {"recordedBy", T::String, true, nullptr},     {"repaidAt", T::DateTime, false, nullptr},
    {"repaymentId", T::String, false, nullptr},   {"transactionRef", T::String, true, nullptr}};
const auto kAgrovetRepaymentOffsets = offsetsOf(kAgrovetRepaymentProps);
const RecordLayout kAgrovetRepayment{"AgrovetRepayment", -2513270169056462336LL, kAgrovetRepaymentProps, 8,
                                     kAgrovetRepaymentOffsets.data()};
constexpr auto kAgrovetRepaymentMembers = std::make_tuple(
    &AgrovetRepayment::amountPaid, &AgrovetRepayment::farmerPhone, &AgrovetRepayment::financingId,
    &AgrovetRepayment::paymentMethod, &AgrovetRepayment::recordedBy, &AgrovetRepayment::repaidAt,
    &AgrovetRepayment::repaymentId, &AgrovetRepayment::transactionRef);
static_assert(std::tuple_size_v<decltype(kAgrovetRepaymentMembers)> == std::extent_v<decltype(kAgrovetRepaymentProps)>);

} // namespace RecordWire

using namespace RecordWire;

namespace {

// An absent string becomes an invalid QVariant, whereas an empty string that is present gives a
// valid one; callers can tell them apart with isValid().
QVariant toVariant(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// Declared ahead because the two functions call each other: a record reads its properties, and an
// ObjectList property reads records.
QVariant readGeneric(const Reader &r, int p);

// Reads all properties of one record into a map keyed by their names in the layout. A property
// that is absent keeps its key with an invalid value, so the set of keys is the same for every
// record of a layout.
QVariantMap readGenericRecord(const Reader &r)
{
    QVariantMap out;
    for (int p = 0; p < r.layout().count; ++p)
        out.insert(QString::fromLatin1(r.layout().props[p].name), readGeneric(r, p));
    return out;
}

// Reads one property as the type its table entry gives. The position is used unchecked to index
// the table, so callers keep it within 0 and count - 1: the loop above does so by its bounds,
// deserializeRecordProperty() by its test.
QVariant readGeneric(const Reader &r, int p)
{
    const PropDef &def = r.layout().props[p];
    switch (def.type) {
    case PropType::Bool: {
        if (!def.mayBeAbsent)
            return r.boolean(p);
        // A property that may be absent goes through the opt reader, which keeps "absent" apart
        // from false; the cases below do the same for 0 and for an empty list.
        const auto v = r.optBoolean(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::Long: {
        // fromValue() keeps the integer type the reader returns instead of relying on an implicit
        // conversion to QVariant.
        if (!def.mayBeAbsent)
            return QVariant::fromValue(r.i64(p));
        const auto v = r.optI64(p);
        return v ? QVariant::fromValue(*v) : QVariant();
    }
    case PropType::Double: {
        if (!def.mayBeAbsent)
            return r.f64(p);
        const auto v = r.optF64(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::DateTime: {
        if (!def.mayBeAbsent)
            return r.dateTime(p);
        const auto v = r.optDateTime(p);
        return v ? QVariant(*v) : QVariant();
    }
    case PropType::String:
        // Both branches have to be QVariant for the conditional to compile, hence toVariant() on
        // one side and the explicit conversion on the other.
        return def.mayBeAbsent ? toVariant(r.optString(p)) : QVariant(r.string(p));
    case PropType::StringList: {
        if (!def.mayBeAbsent)
            return r.stringList(p);
        const auto v = r.optStringList(p);
        return v ? QVariant(*v) : QVariant();
    }
    // The embedded layout is dereferenced without a test, so each ObjectList entry has to name
    // one, as inputCreditLogs and boundaryPoints do. The mayBeAbsent mark is not looked at here;
    // both of those entries are marked as required.
    case PropType::ObjectList: {
        // Each element is read by readGenericRecord() with a reader for the embedded layout, so a
        // plot's boundaryPoints become maps with the keys latitude and longitude.
        const QList<QVariantMap> maps = r.objectList<QVariantMap>(
            p, *def.embedded, [](const Reader &sub) { return readGenericRecord(sub); });
        // The maps are wrapped one by one, in stored order, because a QVariant holds a list of
        // mixed content as QVariantList.
        QVariantList out;
        for (const QVariantMap &m : maps)
            out.append(m);
        return out;
    }
    }
    // Reached only by a type value that none of the cases names; the result is then invalid, as
    // for an absent property.
    return {};
}

} // namespace

// ---- layouts ----
namespace RecordLayouts {
// These accessors return references to objects that live until the program ends, so a caller may
// keep one. The two embedded layouts are reachable here as well, which lets their bytes be checked
// or read on their own.
const RecordLayout &farmerProfile() { return kFarmerProfile; }
const RecordLayout &inputCreditLog() { return kInputCreditLog; }
const RecordLayout &plot() { return kPlot; }
const RecordLayout &mapPoint() { return kMapPoint; }
const RecordLayout &harvestBatch() { return kHarvestBatch; }
const RecordLayout &activityItem() { return kActivityItem; }
const RecordLayout &syncLog() { return kSyncLog; }
const RecordLayout &outboxEvent() { return kOutboxEvent; }
const RecordLayout &agrovetStore() { return kAgrovetStore; }
const RecordLayout &agrovetProduct() { return kAgrovetProduct; }
const RecordLayout &agrovetOperator() { return kAgrovetOperator; }
const RecordLayout &agrovetCreditRequest() { return kAgrovetCreditRequest; }
const RecordLayout &agrovetRepayment() { return kAgrovetRepayment; }
} // namespace RecordLayouts

// Walks the bytes against the layout without building a record. Nothing is returned, so a caller
// can learn of a malformed record only through an exception.
void checkRecordBytes(const RecordLayout &layout, QByteArrayView bytes)
{
    Reader(layout, bytes).checkAll();
}

// The compile-time counterpart of the accessors above: template code that knows a record only as a
// type parameter gets the layout from here. Both must name the same object for a type, or bytes
// written by one path would be read with another layout.
template <> const RecordLayout &layoutOf<FarmerProfile>() { return kFarmerProfile; }
template <> const RecordLayout &layoutOf<Plot>() { return kPlot; }
template <> const RecordLayout &layoutOf<HarvestBatch>() { return kHarvestBatch; }
template <> const RecordLayout &layoutOf<ActivityItem>() { return kActivityItem; }
template <> const RecordLayout &layoutOf<SyncLog>() { return kSyncLog; }
template <> const RecordLayout &layoutOf<OutboxEvent>() { return kOutboxEvent; }
template <> const RecordLayout &layoutOf<AgrovetStore>() { return kAgrovetStore; }
template <> const RecordLayout &layoutOf<AgrovetProduct>() { return kAgrovetProduct; }
template <> const RecordLayout &layoutOf<AgrovetOperator>() { return kAgrovetOperator; }
template <> const RecordLayout &layoutOf<AgrovetCreditRequest>() { return kAgrovetCreditRequest; }
template <> const RecordLayout &layoutOf<AgrovetRepayment>() { return kAgrovetRepayment; }

// Lets a single value be fetched by id with neither a record struct nor a map for the whole
// record. The id is the position in the property table, so with the SyncLog layout 1 means
// timestamp, and the layout must be the one the bytes were written with.
QVariant deserializeRecordProperty(const RecordLayout &layout, QByteArrayView bytes, int propertyId)
{
    // SyncLog has three properties, so 0 to 2 pass while -1 and 3 throw. Without this test
    // readGeneric() would index past the table.
    if (propertyId < 0 || propertyId >= layout.count)
        throw RecordFormatError("Unknown property with id " + std::to_string(propertyId));
    Reader r(layout, bytes);
    return readGeneric(r, propertyId);
}

// ---- the stored records ----
qsizetype estimateRecordSize(const FarmerProfile &r)
{
    // Estimate, encode and decode of a record must be given the same layout and tuple. The
    // templates pair them by position, so another record's layout would join values to the wrong
    // names and types.
    return estimateMembers(kFarmerProfile, r, kFarmerProfileMembers);
}

QByteArray encodeRecord(const FarmerProfile &r)
{
    return encodeMembers(kFarmerProfile, r, kFarmerProfileMembers);
}

// The record is an output parameter because the overloads are chosen by its type; C++ cannot
// overload on the return type alone.
void decodeRecord(QByteArrayView bytes, FarmerProfile &o)
{
    decodeMembers(kFarmerProfile, bytes, o, kFarmerProfileMembers);
}

qsizetype estimateRecordSize(const Plot &r)
{
    return estimateMembers(kPlot, r, kPlotMembers);
}

QByteArray encodeRecord(const Plot &r)
{
    // The points of the boundary are encoded inside the plot's own bytes as embedded records, not
    // as separate records that refer back to it.
    return encodeMembers(kPlot, r, kPlotMembers);
}

void decodeRecord(QByteArrayView bytes, Plot &o)
{
    decodeMembers(kPlot, bytes, o, kPlotMembers);
}

qsizetype estimateRecordSize(const HarvestBatch &r)
{
    return estimateMembers(kHarvestBatch, r, kHarvestBatchMembers);
}

// Members that may be absent and those that are required travel in the same tuple; the table entry
// at the same position says which kind each one is.
QByteArray encodeRecord(const HarvestBatch &r)
{
    return encodeMembers(kHarvestBatch, r, kHarvestBatchMembers);
}

void decodeRecord(QByteArrayView bytes, HarvestBatch &o)
{
    decodeMembers(kHarvestBatch, bytes, o, kHarvestBatchMembers);
}

qsizetype estimateRecordSize(const ActivityItem &r)
{
    return estimateMembers(kActivityItem, r, kActivityItemMembers);
}

QByteArray encodeRecord(const ActivityItem &r)
{
    return encodeMembers(kActivityItem, r, kActivityItemMembers);
}

// Has to be given bytes made from kActivityItem: the layout is picked by the type of the output
// object, not by anything the caller states about the bytes.
void decodeRecord(QByteArrayView bytes, ActivityItem &o)
{
    decodeMembers(kActivityItem, bytes, o, kActivityItemMembers);
}

qsizetype estimateRecordSize(const SyncLog &r)
{
    return estimateMembers(kSyncLog, r, kSyncLogMembers);
}

QByteArray encodeRecord(const SyncLog &r)
{
    return encodeMembers(kSyncLog, r, kSyncLogMembers);
}

void decodeRecord(QByteArrayView bytes, SyncLog &o)
{
    decodeMembers(kSyncLog, bytes, o, kSyncLogMembers);
}

qsizetype estimateRecordSize(const OutboxEvent &r)
{
    return estimateMembers(kOutboxEvent, r, kOutboxEventMembers);
}

// Produces the bytes of the outbox entry itself; the record it speaks of is already text in
// serializedData, so its layout plays no part here.
QByteArray encodeRecord(const OutboxEvent &r)
{
    return encodeMembers(kOutboxEvent, r, kOutboxEventMembers);
}

void decodeRecord(QByteArrayView bytes, OutboxEvent &o)
{
    decodeMembers(kOutboxEvent, bytes, o, kOutboxEventMembers);
}

qsizetype estimateRecordSize(const AgrovetStore &r)
{
    return estimateMembers(kAgrovetStore, r, kAgrovetStoreMembers);
}

QByteArray encodeRecord(const AgrovetStore &r)
{
    return encodeMembers(kAgrovetStore, r, kAgrovetStoreMembers);
}

void decodeRecord(QByteArrayView bytes, AgrovetStore &o)
{
    decodeMembers(kAgrovetStore, bytes, o, kAgrovetStoreMembers);
}

qsizetype estimateRecordSize(const AgrovetProduct &r)
{
    return estimateMembers(kAgrovetProduct, r, kAgrovetProductMembers);
}

// A change to the product's struct needs no edit in these three functions: the table, the tuple
// and the count carry it.
QByteArray encodeRecord(const AgrovetProduct &r)
{
    return encodeMembers(kAgrovetProduct, r, kAgrovetProductMembers);
}

void decodeRecord(QByteArrayView bytes, AgrovetProduct &o)
{
    decodeMembers(kAgrovetProduct, bytes, o, kAgrovetProductMembers);
}

qsizetype estimateRecordSize(const AgrovetOperator &r)
{
    return estimateMembers(kAgrovetOperator, r, kAgrovetOperatorMembers);
}

QByteArray encodeRecord(const AgrovetOperator &r)
{
    return encodeMembers(kAgrovetOperator, r, kAgrovetOperatorMembers);
}

void decodeRecord(QByteArrayView bytes, AgrovetOperator &o)
{
    decodeMembers(kAgrovetOperator, bytes, o, kAgrovetOperatorMembers);
}

qsizetype estimateRecordSize(const AgrovetCreditRequest &r)
{
    return estimateMembers(kAgrovetCreditRequest, r, kAgrovetCreditRequestMembers);
}

// The four date properties and the total go through the tuple like the texts do, so a request
// needs no handling of its own here.
QByteArray encodeRecord(const AgrovetCreditRequest &r)
{
    return encodeMembers(kAgrovetCreditRequest, r, kAgrovetCreditRequestMembers);
}

void decodeRecord(QByteArrayView bytes, AgrovetCreditRequest &o)
{
    decodeMembers(kAgrovetCreditRequest, bytes, o, kAgrovetCreditRequestMembers);
}

qsizetype estimateRecordSize(const AgrovetRepayment &r)
{
    return estimateMembers(kAgrovetRepayment, r, kAgrovetRepaymentMembers);
}

QByteArray encodeRecord(const AgrovetRepayment &r)
{
    return encodeMembers(kAgrovetRepayment, r, kAgrovetRepaymentMembers);
}

void decodeRecord(QByteArrayView bytes, AgrovetRepayment &o)
{
    decodeMembers(kAgrovetRepayment, bytes, o, kAgrovetRepaymentMembers);
}

// ---- embedded records on their own ----
qsizetype estimateRecordSize(const MapPoint &r)
{
    // Embedded types have no member tuple, so the size comes from the estimateEmbedded() overload
    // for the type and not from estimateMembers().
    return estimateEmbedded(r);
}

QByteArray encodeRecord(const MapPoint &r)
{
    // The record type is spelled out because no argument reveals it: the lambda takes just a
    // Writer. It captures the point by reference, which is enough since the bytes are complete
    // when the call returns. The estimate must be for the same object that is written.
    return encodeWith<MapPoint>(kMapPoint, estimateEmbedded(r), [&](Writer &w) { writeMapPoint(w, r); });
}

void decodeRecord(QByteArrayView bytes, MapPoint &o)
{
    const Reader r(kMapPoint, bytes);
    // The point is built completely before it is assigned, so if opening or reading the bytes
    // throws, the caller's object keeps its old value.
    o = readMapPoint(r);
}

qsizetype estimateRecordSize(const InputCreditLog &r)
{
    return estimateEmbedded(r);
}

QByteArray encodeRecord(const InputCreditLog &r)
{
    // Layout, estimate and write function must all belong to InputCreditLog. The write function
    // has to keep to the table's order of cost, date and item, and no static_assert ties the two
    // together as it does for records with a tuple.
    return encodeWith<InputCreditLog>(kInputCreditLog, estimateEmbedded(r), [&](Writer &w) { writeInputCreditLog(w, r); });
}

void decodeRecord(QByteArrayView bytes, InputCreditLog &o)
{
    // The reader works on a log encoded on its own, with this layout at the top level; for logs
    // inside a farmer profile the bytes to decode are those of the whole profile.
    const Reader r(kInputCreditLog, bytes);
    o = readInputCreditLog(r);
}

// Completes the mapping from type to layout for the two embedded records, so template code can
// treat them like the eleven top-level ones.
template <> const RecordLayout &layoutOf<MapPoint>() { return kMapPoint; }
template <> const RecordLayout &layoutOf<InputCreditLog>() { return kInputCreditLog; }
