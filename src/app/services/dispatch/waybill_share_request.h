#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtCore/QDateTime>

#include <optional>

// What the waybill document of a dispatch is made from: the inputs of the waybill PDF's
// share operation, in its order (the totals are used as they stand; the document never
// sums its lines). Placeholders stand in for missing values.
struct WaybillShareRequest {
    QString destinationName;
    QDateTime dispatchTime;
    QString driverName;
    QString driverPhone;
    QList<QVariantMap> lineItems;
    QString originFacilityName;
    QString sealNumber;
    qint64 totalBags = 0;
    double totalWeightKg = 0;
    QString truckNumber;
    QString waybillNumber;
    // Named inputs: the QR text as given (none: made from the token and the waybill
    // number), the dispatch token, the quality-override banner, the load variance line.
    std::optional<QString> qrCodeData;
    std::optional<QString> qrToken;
    bool qualityOverrideReleased = false;
    std::optional<QString> varianceReason;
};

// The request for a full waybill record (as the waybill loader returns it): destination
// or "Destination Facility"; dispatched_at as written (a time with a zone is read as UTC,
// not converted to local time), else `now`; driver, phone, seal and truck or "N/A"; the
// map entries of line_items; origin_facility_name or "Collection Hub"; the totals or 0;
// waybill number, else dispatch id, else "WAYBILL"; qr_token; variance_reason; the
// override flag only when exactly true.
WaybillShareRequest waybillShareRequestFor(const DispatchRecord &fullWaybill, const QDateTime &now);

// "Kavendu_Waybill_" + the waybill number + ".pdf".
QString waybillPdfFileName(const QString &waybillNumber);
