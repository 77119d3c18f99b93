#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The receipt-printing operations of AppState: the facility's permission for automatic
// intake receipts (AppState::intakeReceiptAutoPrint, false until a facility record that
// allows it has been seen) and the batch QR text a receipt needs. AppState derives from
// this class, so they are called as AppState::<name>.
class AppStatePrinting
{
public:
    // Takes the permission from a loaded facility record ("intake_receipt_auto_print" must
    // be the boolean true); notifies listeners only when the flag changes.
    void applyIntakeReceiptAutoPrintFromFacilityRecord(const QVariantMap &facilityRecord);

    // The batch's "qr_code_data" from harvest_batches; none without a backend, offline, for
    // a blank id, without a row or value, and after any failure (which is logged).
    QCoro::Task<std::optional<QString>> fetchHarvestBatchQrCodeData(QString batchId);

protected:
    AppStatePrinting() = default;
    ~AppStatePrinting() = default;

private:
    AppState &printingCore();
};
