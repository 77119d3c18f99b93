/*
 * Turns one dispatch row into the inputs of the waybill PDF and builds the name that PDF is shared
 * under. Display texts go through one helper that swaps a missing value for a fixed fallback,
 * while the time, totals, line items and optional texts have their own conversions. Nothing is
 * kept between calls, and the current time comes in as an argument.
 */
#include "services/dispatch/waybill_share_request.h"

#include "services/dispatch/dispatch_history_view.h"

namespace {

QString waybillTextOr(const DispatchRecord &row, const char *key, const QString &fallback)
{
    const QString k = QLatin1String(key);
    return DispatchFields::present(row, k) ? DispatchFields::text(row, k) : fallback;
}

} // namespace

WaybillShareRequest waybillShareRequestFor(const DispatchRecord &row, const QDateTime &now)
{
    const QString na = QStringLiteral("N/A");
    WaybillShareRequest r;
    r.destinationName = waybillTextOr(row, "destination", QStringLiteral("Destination Facility"));
    const std::optional<QDateTime> parsed =
        DispatchHistoryView::parseTimestamp(DispatchFields::text(row, QStringLiteral("dispatched_at")));
    // The empty case must come first because the later branches dereference the value. A local
    // time keeps its clock reading; any other becomes UTC, so 09:05 at +03:00 is stored as 06:05
    // UTC.
    if (!parsed)
        r.dispatchTime = now;
    else if (parsed->timeSpec() == Qt::LocalTime)
        r.dispatchTime = *parsed;
    else
        r.dispatchTime = parsed->toUTC();
    r.driverName = waybillTextOr(row, "driver_name", na);
    r.driverPhone = waybillTextOr(row, "driver_phone", na);
    r.sealNumber = waybillTextOr(row, "seal_number", na);
    r.truckNumber = waybillTextOr(row, "truck_number", na);
    r.lineItems = DispatchFields::maps(row.value(QStringLiteral("line_items")));
    r.originFacilityName = waybillTextOr(row, "origin_facility_name", QStringLiteral("Collection Hub"));
    r.totalWeightKg = DispatchFields::real(row, QStringLiteral("total_weight_kg"));
    r.totalBags = DispatchFields::whole(row, QStringLiteral("total_bags"));
    // The number chosen here also becomes the QR text when the row has no token.
    r.waybillNumber = DispatchFields::present(row, QStringLiteral("waybill_number"))
                          ? DispatchFields::text(row, QStringLiteral("waybill_number"))
                          : waybillTextOr(row, "dispatch_id", QStringLiteral("WAYBILL"));
    r.qrToken = DispatchFields::optionalText(row, QStringLiteral("qr_token"));
    r.varianceReason = DispatchFields::optionalText(row, QStringLiteral("variance_reason"));
    // The type is checked before the value because toBool alone would also accept the number 1 or
    // the text "yes".
    const QVariant override = row.value(QStringLiteral("quality_override_released"));
    r.qualityOverrideReleased = override.metaType().id() == QMetaType::Bool && override.toBool();
    return r;
}

QString waybillPdfFileName(const QString &waybillNumber)
{
    return QStringLiteral("Kavendu_Waybill_") + waybillNumber + QStringLiteral(".pdf");
}
