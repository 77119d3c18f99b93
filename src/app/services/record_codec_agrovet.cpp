/*
 * Turns five agrovet record types into the stored byte form and back. For each type, one function
 * adds up a size bound, a second passes that bound to encodeWith and fills the slots through a
 * Writer, and a third pulls the same slots out through a Reader. The type's layout constant is
 * shared by all three, and the numeric property ids in the writer and reader must agree with it
 * and with each other. No state is kept between calls.
 */
#include "services/record_codec_wire.h"

using namespace RecordWire;

// ---- AgrovetStore ----
qsizetype estimateRecordSize(const AgrovetStore &r)
{
    // Fixed-width values are already covered by the static size, here 2 + 3 + 8 + 1 + 4×3 + 8 + 3
    // = 37 bytes, so only the list and the texts add to it.
    return kAgrovetStore.staticSize() + est(r.categoriesSupported) + est(r.location) + est(r.name) +
           est(r.operatingHours) + est(r.phone) + est(r.storeId);
}

QByteArray encodeRecord(const AgrovetStore &r)
{
    const char *n = "AgrovetStore";
    // The estimate is computed before the lambda runs, so est is handed required fields that may
    // still be unset; req rejects them only during writing.
    return encodeWith<AgrovetStore>(kAgrovetStore, estimateRecordSize(r), [&](Writer &w) {
        // With "seed" and "feed" the entry takes 3 bytes of count, 2×3 of lengths (each stored as
        // 5) and 8 of text, 17 in all.
        w.stringList(0, r.categoriesSupported);
        w.f64(1, r.distanceKm);
        w.boolean(2, r.isVerified);
        // Fields wrapped in req have no start value. The calls run in id order, so if both
        // location and name are unset, the error names location.
        w.string(3, req(r.location, n, "location"));
        w.string(4, req(r.name, n, "name"));
        w.string(5, r.operatingHours);
        w.string(6, r.phone);
        w.f64(7, r.rating);
        w.string(8, req(r.storeId, n, "storeId"));
    });
}

// Fields are assigned one at a time, so a read that throws midway leaves the earlier ones already
// overwritten; don't use the object after a failure.
void decodeRecord(QByteArrayView bytes, AgrovetStore &o)
{
    Reader r(kAgrovetStore, bytes);
    o.categoriesSupported = r.stringList(0);
    o.distanceKm = r.f64(1);
    o.isVerified = r.boolean(2);
    o.location = r.string(3);
    o.name = r.string(4);
    o.operatingHours = r.string(5);
    o.phone = r.string(6);
    o.rating = r.f64(7);
    o.storeId = r.string(8);
}

// ---- AgrovetProduct ----
qsizetype estimateRecordSize(const AgrovetProduct &r)
{
    return kAgrovetProduct.staticSize() + est(r.agrovetStoreId) + est(r.category) + est(r.description) +
           est(r.imagePath) + est(r.name) + est(r.productId) + est(r.unit) + est(r.vendor);
}

QByteArray encodeRecord(const AgrovetProduct &r)
{
    const char *n = "AgrovetProduct";
    return encodeWith<AgrovetProduct>(kAgrovetProduct, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.agrovetStoreId, n, "agrovetStoreId"));
        w.string(1, req(r.category, n, "category"));
        w.f64(2, req(r.cost, n, "cost"));
        w.string(3, req(r.description, n, "description"));
        w.string(4, req(r.imagePath, n, "imagePath"));
        w.boolean(5, r.isActive);
        w.string(6, req(r.name, n, "name"));
        w.string(7, req(r.productId, n, "productId"));
        // An int64 slot has no absent form, so both stock figures always store a number.
        w.i64(8, r.reorderLevel);
        w.i64(9, r.stockQuantity);
        w.string(10, r.unit);
        w.string(11, req(r.vendor, n, "vendor"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetProduct &o)
{
    Reader r(kAgrovetProduct, bytes);
    o.agrovetStoreId = r.string(0);
    o.category = r.string(1);
    o.cost = r.f64(2);
    o.description = r.string(3);
    o.imagePath = r.string(4);
    o.isActive = r.boolean(5);
    o.name = r.string(6);
    o.productId = r.string(7);
    o.reorderLevel = r.i64(8);
    o.stockQuantity = r.i64(9);
    o.unit = r.string(10);
    o.vendor = r.string(11);
}

// ---- AgrovetOperator ----
qsizetype estimateRecordSize(const AgrovetOperator &r)
{
    return kAgrovetOperator.staticSize() + est(r.operatorPhone) + est(r.storeId);
}

// For operatorPhone "123" and storeId "s1" the static part is 9 bytes; the entries start at
// offsets 9 and 15, and the record ends at 20.
QByteArray encodeRecord(const AgrovetOperator &r)
{
    const char *n = "AgrovetOperator";
    return encodeWith<AgrovetOperator>(kAgrovetOperator, estimateRecordSize(r), [&](Writer &w) {
        // Ids follow name order: a new property called "email" would take id 0 and shift these
        // three, here, in the reader and in the layout.
        w.boolean(0, r.isOwner);
        w.string(1, req(r.operatorPhone, n, "operatorPhone"));
        w.string(2, req(r.storeId, n, "storeId"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetOperator &o)
{
    Reader r(kAgrovetOperator, bytes);
    o.isOwner = r.boolean(0);
    o.operatorPhone = r.string(1);
    o.storeId = r.string(2);
}

// ---- AgrovetCreditRequest ----
qsizetype estimateRecordSize(const AgrovetCreditRequest &r)
{
    return kAgrovetCreditRequest.staticSize() + est(r.approvalStatus) + est(r.approvedBy) + est(r.farmerName) +
           est(r.farmerPhone) + est(r.itemsJson) + est(r.notes) + est(r.rejectionReason) + est(r.requestId) +
           est(r.storeId);
}

QByteArray encodeRecord(const AgrovetCreditRequest &r)
{
    const char *n = "AgrovetCreditRequest";
    return encodeWith<AgrovetCreditRequest>(kAgrovetCreditRequest, estimateRecordSize(r), [&](Writer &w) {
        w.string(0, req(r.approvalStatus, n, "approvalStatus"));
        // The approval date may be missing and is then stored as INT64_MIN, so it skips req,
        // unlike expiresAt and issuedAt.
        w.dateTime(1, r.approvedAt);
        w.string(2, r.approvedBy);
        w.dateTime(3, req(r.expiresAt, n, "expiresAt"));
        w.string(4, req(r.farmerName, n, "farmerName"));
        w.string(5, req(r.farmerPhone, n, "farmerPhone"));
        w.dateTime(6, req(r.issuedAt, n, "issuedAt"));
        w.string(7, req(r.itemsJson, n, "itemsJson"));
        w.string(8, r.notes);
        w.string(9, r.rejectionReason);
        w.string(10, req(r.requestId, n, "requestId"));
        w.string(11, req(r.storeId, n, "storeId"));
        w.f64(12, req(r.totalAmount, n, "totalAmount"));
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetCreditRequest &o)
{
    Reader r(kAgrovetCreditRequest, bytes);
    o.approvalStatus = r.string(0);
    // The opt readers match the fields written without req, keeping "no value" distinct for the
    // approval, notes and rejection fields.
    o.approvedAt = r.optDateTime(1);
    o.approvedBy = r.optString(2);
    o.expiresAt = r.dateTime(3);
    o.farmerName = r.string(4);
    o.farmerPhone = r.string(5);
    o.issuedAt = r.dateTime(6);
    o.itemsJson = r.string(7);
    o.notes = r.optString(8);
    o.rejectionReason = r.optString(9);
    o.requestId = r.string(10);
    o.storeId = r.string(11);
    o.totalAmount = r.f64(12);
}

// ---- AgrovetRepayment ----
qsizetype estimateRecordSize(const AgrovetRepayment &r)
{
    // The amount and the date need no term of their own, as their 8-byte slots are part of the
    // static size.
    return kAgrovetRepayment.staticSize() + est(r.farmerPhone) + est(r.financingId) + est(r.paymentMethod) +
           est(r.recordedBy) + est(r.repaymentId) + est(r.transactionRef);
}

QByteArray encodeRecord(const AgrovetRepayment &r)
{
    const char *n = "AgrovetRepayment";
    return encodeWith<AgrovetRepayment>(kAgrovetRepayment, estimateRecordSize(r), [&](Writer &w) {
        w.f64(0, req(r.amountPaid, n, "amountPaid"));
        w.string(1, req(r.farmerPhone, n, "farmerPhone"));
        w.string(2, req(r.financingId, n, "financingId"));
        w.string(3, req(r.paymentMethod, n, "paymentMethod"));
        w.string(4, r.recordedBy);
        w.dateTime(5, req(r.repaidAt, n, "repaidAt"));
        w.string(6, req(r.repaymentId, n, "repaymentId"));
        w.string(7, r.transactionRef);
    });
}

void decodeRecord(QByteArrayView bytes, AgrovetRepayment &o)
{
    Reader r(kAgrovetRepayment, bytes);
    o.amountPaid = r.f64(0);
    o.farmerPhone = r.string(1);
    o.financingId = r.string(2);
    o.paymentMethod = r.string(3);
    // recordedBy and transactionRef are the only two that may be absent here; the writer refuses a
    // repayment lacking any other field.
    o.recordedBy = r.optString(4);
    o.repaidAt = r.dateTime(5);
    o.repaymentId = r.string(6);
    o.transactionRef = r.optString(7);
}
