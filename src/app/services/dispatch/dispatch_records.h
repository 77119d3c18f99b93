#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// Dispatch rows travel as string-keyed maps exactly as the backend returns them; these
// names say which kind of row a map holds.
//
// DispatchRecord: one row of `coop_dispatches` (one truck, one waybill): dispatch_id,
//   waybill_number, origin_facility_id, destination_facility_id, destination,
//   truck_number, driver_name, driver_phone, seal_number, total_weight_kg (real),
//   total_bags (whole), dispatched_at, status, qr_token, dispatcher_phone, receipt facts,
//   shipment_id, master_manifest_number, sub_manifest_sequence, shipment_truck_count.
//   The history loader adds batch_count, aggregate_lot_count, processed_lot_count and
//   manifest_labels; the waybill loader adds origin_facility_name, variance_reason,
//   line_items and quality_override_released.
// DispatchLineRecord: one manifested line (harvest batch, aggregate lot or grade output).
// WaybillLineItem: one waybill line in the one shape the document prints.
// DispatchDestinationRecord: a candidate destination (facility_id, facility_name,
//   facility_type, county, legal_name, is_declared_return_custody).
// OpenGradeShipmentRecord: an open master-manifest shipment (shipment_id,
//   master_manifest_number, trucks_issued, weight_dispatched_kg).
using DispatchRecord = QVariantMap;
using DispatchLineRecord = QVariantMap;
using WaybillLineItem = QVariantMap;
using DispatchDestinationRecord = QVariantMap;
using OpenGradeShipmentRecord = QVariantMap;

// The `status` values the client acts on, and the receipt answers.
namespace DispatchStatus {
inline const QString dispatched = QStringLiteral("dispatched");
inline const QString receivedDestination = QStringLiteral("received_destination");
inline const QString disputed = QStringLiteral("disputed");
inline const QString quarantined = QStringLiteral("quarantined");
} // namespace DispatchStatus

// Reading the values of a row map. A key "present" holds a value other than null.
namespace DispatchFields {

bool present(const QVariantMap &row, const QString &key);
// The value's text form; "" when absent or null.
QString text(const QVariantMap &row, const QString &key);
// The value's text form, or none when absent or null.
std::optional<QString> optionalText(const QVariantMap &row, const QString &key);
// The text trimmed, or none when absent, null or blank.
std::optional<QString> suppliedText(const QVariantMap &row, const QString &key);
// A number read as real; `fallback` when absent, null or not a number.
double real(const QVariantMap &row, const QString &key, double fallback = 0);
// A number read as whole (fraction dropped); `fallback` when absent, null or not a number.
qint64 whole(const QVariantMap &row, const QString &key, qint64 fallback = 0);
// The number, or none when absent, null or not a number.
std::optional<double> number(const QVariantMap &row, const QString &key);
// The map elements of a list value, in order (none when not a list).
QList<QVariantMap> maps(const QVariant &value);
// The text elements of a list value.
QStringList texts(const QVariant &value);

} // namespace DispatchFields

// An optional text input counts as supplied when it is not empty after trimming.
std::optional<QString> suppliedInput(const std::optional<QString> &value);
