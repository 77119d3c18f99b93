/*
 * Converts six kinds of record to the binary form of RecordWire and back, one property at a time.
 * Encoding first adds up an upper bound for the size, then encodeWith allocates that many bytes
 * and runs a lambda that fills them through a Writer. Decoding lays a Reader over the bytes and
 * assigns the fields of the caller's object. The numbers passed to both are indexes into the
 * record's layout, so layout, encoder and decoder must agree on them. Text and list fields also
 * need a term in the estimate, because the Writer throws instead of growing its buffer.
 */
#include "services/record_codec_wire.h"

using namespace RecordWire;

// ---- FarmerProfile ----
qsizetype estimateRecordSize(const FarmerProfile &r)
{
    // Numbers, flags and lockedUntil have no term because they fit entirely in the fixed part that
    // staticSize() counts. A new text or list field must be added here as well as in the encoder,
    // or a long value can end in the Writer's "estimate exceeded" error.
    return kFarmerProfile.staticSize() + est(r.assignedRoles) + est(r.coopMemberNo) + est(r.coopName) + est(r.county) +
           est(r.deedDocumentPath) + est(r.dob) + est(r.fullName) + est(r.gender) + est(r.idDocumentPath) +
           est(r.idType) + est(r.inputCreditLogs) + est(r.kycOrganizationId) + est(r.kycPrimaryFacilityId) +
           est(r.kycStatus) + est(r.nationalId) + est(r.phoneNumber) + est(r.pin) + est(r.pinHash) +
           est(r.primaryCommodity) + est(r.role) + est(r.salt) + est(r.soilType) + est(r.waterQuality) +
           est(r.waterSource);
}

QByteArray encodeRecord(const FarmerProfile &r)
{
    // Used only in the message of the error that req throws for an unset field.
    const char *n = "FarmerProfile";
    // The lambda runs inside this call, so capturing r and n by reference is enough. If req throws
    // halfway, the exception leaves encodeWith and no partly filled buffer is returned.
    return encodeWith<FarmerProfile>(kFarmerProfile, estimateRecordSize(r), [&](Writer &w) {
        w.stringList(0, r.assignedRoles);
        w.string(1, req(r.coopMemberNo, n, "coopMemberNo"));
        w.string(2, req(r.coopName, n, "coopName"));
        w.string(3, req(r.county, n, "county"));
        w.string(4, req(r.deedDocumentPath, n, "deedDocumentPath"));
        w.string(5, req(r.dob, n, "dob"));
        w.i64(6, r.failedPinAttempts);
        w.string(7, req(r.fullName, n, "fullName"));
        w.string(8, req(r.gender, n, "gender"));
        w.string(9, req(r.idDocumentPath, n, "idDocumentPath"));
        w.string(10, req(r.idType, n, "idType"));
        // The entries are written as complete nested records with their own layout, so their
        // property numbers start again at 0 and are independent of the ones here.
        w.objectList(11, r.inputCreditLogs, kInputCreditLog, writeInputCreditLog);
        w.boolean(12, r.isBiometricEnabled);
        w.boolean(13, req(r.isDeforestationFree, n, "isDeforestationFree"));
        w.boolean(14, req(r.isLegalityCompliant, n, "isLegalityCompliant"));
        w.string(15, req(r.kycOrganizationId, n, "kycOrganizationId"));
        w.string(16, req(r.kycPrimaryFacilityId, n, "kycPrimaryFacilityId"));
        w.string(17, req(r.kycStatus, n, "kycStatus"));
        w.dateTime(18, r.lockedUntil);
        w.string(19, req(r.nationalId, n, "nationalId"));
        w.f64(20, req(r.outstandingInputCredit, n, "outstandingInputCredit"));
        w.string(21, req(r.phoneNumber, n, "phoneNumber"));
        w.string(22, req(r.pin, n, "pin"));
        // pinHash, role and salt are written without req, so for them there is no check that a
        // value was ever set.
        w.string(23, r.pinHash);
        w.string(24, req(r.primaryCommodity, n, "primaryCommodity"));
        w.string(25, r.role);
        w.string(26, r.salt);
        w.string(27, req(r.soilType, n, "soilType"));
        w.string(28, req(r.waterQuality, n, "waterQuality"));
        w.string(29, req(r.waterSource, n, "waterSource"));
    });
}

void decodeRecord(QByteArrayView bytes, FarmerProfile &o)
{
    // The Reader checks the record's header here, before a field is touched. Later errors can
    // still be thrown between assignments, which leaves o with the earlier fields replaced and the
    // rest as they were.
    Reader r(kFarmerProfile, bytes);
    o.assignedRoles = r.stringList(0);
    o.coopMemberNo = r.string(1);
    o.coopName = r.string(2);
    o.county = r.string(3);
    o.deedDocumentPath = r.string(4);
    o.dob = r.string(5);
    // If the record's fixed part ends before this slot, the result is kMinLong, not 0;
    // outstandingInputCredit becomes NaN in the same case.
    o.failedPinAttempts = r.i64(6);
    o.fullName = r.string(7);
    o.gender = r.string(8);
    o.idDocumentPath = r.string(9);
    o.idType = r.string(10);
    o.inputCreditLogs = r.objectList<InputCreditLog>(11, kInputCreditLog, readInputCreditLog);
    o.isBiometricEnabled = r.boolean(12);
    // A plain boolean read gives true only for a stored 2, so a stored false and an absent value
    // both arrive as false.
    o.isDeforestationFree = r.boolean(13);
    o.isLegalityCompliant = r.boolean(14);
    o.kycOrganizationId = r.string(15);
    o.kycPrimaryFacilityId = r.string(16);
    o.kycStatus = r.string(17);
    o.lockedUntil = r.optDateTime(18);
    o.nationalId = r.string(19);
    o.outstandingInputCredit = r.f64(20);
    o.phoneNumber = r.string(21);
    o.pin = r.string(22);
    o.pinHash = r.string(23);
    o.primaryCommodity = r.string(24);
    o.role = r.string(25);
    o.salt = r.string(26);
    o.soilType = r.string(27);
    o.waterQuality = r.string(28);
    o.waterSource = r.string(29);
}

// ---- Plot ----
qsizetype estimateRecordSize(const Plot &r)
{
    // The size of boundaryPoints grows per point: 3 bytes for the list count, then for each point
    // 3 bytes of length plus the fixed size of a MapPoint record.
    return kPlot.staticSize() + est(r.boundaryPoints) + est(r.name) + est(r.plotId) + est(r.rejectionReason) +
           est(r.tenureType) + est(r.userPhone) + est(r.verificationStatus);
}

QByteArray encodeRecord(const Plot &r)
{
    const char *n = "Plot";
    return encodeWith<Plot>(kPlot, estimateRecordSize(r), [&](Writer &w) {
        w.f64(0, req(r.area, n, "area"));
        w.objectList(1, r.boundaryPoints, kMapPoint, writeMapPoint);
        w.string(2, req(r.name, n, "name"));
        w.string(3, req(r.plotId, n, "plotId"));
        // Optional fields go in without req. An absent value still has its slot written, as offset
        // 0, and optString turns that back into an absent value.
        w.string(4, r.rejectionReason);
        w.dateTime(5, r.submittedAt);
        w.string(6, req(r.tenureType, n, "tenureType"));
        w.string(7, r.userPhone);
        w.string(8, r.verificationStatus);
        w.dateTime(9, r.verifiedAt);
    });
}

void decodeRecord(QByteArrayView bytes, Plot &o)
{
    Reader r(kPlot, bytes);
    o.area = r.f64(0);
    // An absent list and an empty one both come back as an empty list, so the two cannot be told
    // apart after decoding.
    o.boundaryPoints = r.objectList<MapPoint>(1, kMapPoint, readMapPoint);
    o.name = r.string(2);
    o.plotId = r.string(3);
    o.rejectionReason = r.optString(4);
    o.submittedAt = r.optDateTime(5);
    o.tenureType = r.string(6);
    // Read with string rather than optString, so an absent value becomes an empty string here,
    // unlike rejectionReason and verificationStatus.
    o.userPhone = r.string(7);
    o.verificationStatus = r.optString(8);
    o.verifiedAt = r.optDateTime(9);
}

// ---- HarvestBatch ----
qsizetype estimateRecordSize(const HarvestBatch &r)
{
    return kHarvestBatch.staticSize() + est(r.bagTypeId) + est(r.bagTypeName) + est(r.batchId) + est(r.commodity) +
           est(r.grade) + est(r.plotName) + est(r.productForm) + est(r.qrCodeData) + est(r.userPhone) +
           est(r.variety) + est(r.warehouseLocation);
}

namespace {
// Doubles have no separate null flag on the wire, so NaN stands for "absent". optF64 maps every
// NaN back to an empty optional, which means a field holding a real NaN also returns as absent.
double optDouble(const std::optional<double> &v) { return v.value_or(std::nan("")); }
// The integer counterpart: the smallest 64-bit value is reserved as the null marker. A count of 0
// is stored as 0 and stays distinct from an absent count.
qint64 optLong(const std::optional<qint64> &v) { return v.value_or(kMinLong); }
} // namespace

QByteArray encodeRecord(const HarvestBatch &r)
{
    const char *n = "HarvestBatch";
    return encodeWith<HarvestBatch>(kHarvestBatch, estimateRecordSize(r), [&](Writer &w) {
        // The four optional numbers of this record pass through optDouble or optLong, while the
        // required ones pass through req. Swapping the two would either reject a legitimate
        // absence or hide a field that was never set.
        w.f64(0, optDouble(r.bagStandardWeightKg));
        w.string(1, r.bagTypeId);
        w.string(2, r.bagTypeName);
        w.i64(3, req(r.bags, n, "bags"));
        w.string(4, req(r.batchId, n, "batchId"));
        w.string(5, req(r.commodity, n, "commodity"));
        w.f64(6, optDouble(r.declaredMoisturePercent));
        w.f64(7, req(r.deductions, n, "deductions"));
        w.i64(8, optLong(r.fullBagCount));
        w.string(9, req(r.grade, n, "grade"));
        w.f64(10, req(r.grossEarnings, n, "grossEarnings"));
        w.boolean(11, req(r.isSealed, n, "isSealed"));
        w.f64(12, req(r.marketPrice, n, "marketPrice"));
        w.f64(13, req(r.moisture, n, "moisture"));
        w.f64(14, req(r.netPayment, n, "netPayment"));
        w.f64(15, optDouble(r.partialBagWeightKg));
        w.string(16, req(r.plotName, n, "plotName"));
        w.string(17, r.productForm);
        w.string(18, req(r.qrCodeData, n, "qrCodeData"));
        // req yields a plain date-time, so the null marker is not written for this slot.
        w.dateTime(19, req(r.timestamp, n, "timestamp"));
        w.string(20, r.userPhone);
        w.string(21, req(r.variety, n, "variety"));
        w.string(22, req(r.warehouseLocation, n, "warehouseLocation"));
        w.f64(23, req(r.weight, n, "weight"));
    });
}

void decodeRecord(QByteArrayView bytes, HarvestBatch &o)
{
    Reader r(kHarvestBatch, bytes);
    // Must stay an optional read to match optDouble in the encoder; f64 would hand the NaN marker
    // on as if it were a weight.
    o.bagStandardWeightKg = r.optF64(0);
    o.bagTypeId = r.optString(1);
    o.bagTypeName = r.optString(2);
    o.bags = r.i64(3);
    o.batchId = r.string(4);
    o.commodity = r.string(5);
    o.declaredMoisturePercent = r.optF64(6);
    o.deductions = r.f64(7);
    o.fullBagCount = r.optI64(8);
    o.grade = r.string(9);
    o.grossEarnings = r.f64(10);
    o.isSealed = r.boolean(11);
    o.marketPrice = r.f64(12);
    o.moisture = r.f64(13);
    o.netPayment = r.f64(14);
    o.partialBagWeightKg = r.optF64(15);
    o.plotName = r.string(16);
    o.productForm = r.optString(17);
    o.qrCodeData = r.string(18);
    // A missing timestamp does not fail: dateTime falls back to the epoch, 1 January 1970 UTC,
    // expressed in local time.
    o.timestamp = r.dateTime(19);
    o.userPhone = r.string(20);
    o.variety = r.string(21);
    o.warehouseLocation = r.string(22);
    o.weight = r.f64(23);
}

// ---- ActivityItem ----
qsizetype estimateRecordSize(const ActivityItem &r)
{
    return kActivityItem.staticSize() + est(r.activityId) + est(r.complianceDetails) + est(r.description) +
           est(r.details) + est(r.photoPath) + est(r.type) + est(r.userPhone);
}

QByteArray encodeRecord(const ActivityItem &r)
{
    const char *n = "ActivityItem";
    return encodeWith<ActivityItem>(kActivityItem, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.activityId, n, "activityId"));
        // An absent list is stored as offset 0, whereas an empty list gets an entry with count 0.
        // optStringList keeps that difference when decoding.
        w.stringList(1, r.complianceDetails);
        w.string(2, req(r.description, n, "description"));
        w.string(3, req(r.details, n, "details"));
        w.boolean(4, r.isEuCompliant);
        w.boolean(5, req(r.isSynced, n, "isSynced"));
        w.string(6, r.photoPath);
        w.dateTime(7, req(r.timestamp, n, "timestamp"));
        w.string(8, req(r.type, n, "type"));
        w.string(9, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, ActivityItem &o)
{
    Reader r(kActivityItem, bytes);
    o.activityId = r.string(0);
    o.complianceDetails = r.optStringList(1);
    o.description = r.string(2);
    o.details = r.string(3);
    // Three states survive the round trip: 2 is true, 1 is false, and 0 is no answer. Reading it
    // with boolean would merge the last two.
    o.isEuCompliant = r.optBoolean(4);
    o.isSynced = r.boolean(5);
    o.photoPath = r.optString(6);
    o.timestamp = r.dateTime(7);
    o.type = r.string(8);
    o.userPhone = r.string(9);
}

// ---- SyncLog ----
qsizetype estimateRecordSize(const SyncLog &r)
{
    // For example, the message "Done" adds 3 * 4 + 3 = 15 bytes to the bound, though only 3 + 4 =
    // 7 are written; the surplus is cut off after encoding.
    return kSyncLog.staticSize() + est(r.message) + est(r.userPhone);
}

QByteArray encodeRecord(const SyncLog &r)
{
    const char *n = "SyncLog";
    return encodeWith<SyncLog>(kSyncLog, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.message, n, "message"));
        w.dateTime(1, req(r.timestamp, n, "timestamp"));
        w.string(2, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, SyncLog &o)
{
    Reader r(kSyncLog, bytes);
    o.message = r.string(0);
    o.timestamp = r.dateTime(1);
    o.userPhone = r.string(2);
}

// ---- OutboxEvent ----
qsizetype estimateRecordSize(const OutboxEvent &r)
{
    return kOutboxEvent.staticSize() + est(r.action) + est(r.recordId) + est(r.serializedData) + est(r.tableName) +
           est(r.userPhone);
}

QByteArray encodeRecord(const OutboxEvent &r)
{
    const char *n = "OutboxEvent";
    return encodeWith<OutboxEvent>(kOutboxEvent, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.action, n, "action"));
        w.i64(1, r.attempts);
        w.string(2, req(r.recordId, n, "recordId"));
        // Stored as ordinary text whose content is not interpreted here. Like other strings it may
        // take at most 16777215 bytes of UTF-8, and a longer one makes the Writer throw.
        w.string(3, req(r.serializedData, n, "serializedData"));
        w.string(4, req(r.tableName, n, "tableName"));
        w.dateTime(5, req(r.timestamp, n, "timestamp"));
        w.string(6, r.userPhone);
    });
}

void decodeRecord(QByteArrayView bytes, OutboxEvent &o)
{
    Reader r(kOutboxEvent, bytes);
    o.action = r.string(0);
    // attempts is written as a bare integer with no null mapping, so a stored value returns
    // unchanged, 0 included.
    o.attempts = r.i64(1);
    o.recordId = r.string(2);
    o.serializedData = r.string(3);
    o.tableName = r.string(4);
    o.timestamp = r.dateTime(5);
    o.userPhone = r.string(6);
}
