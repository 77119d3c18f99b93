#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// One consignment as list_exporter_consignments gives it (the contract fields flat), or
// the `consignment` member of a review bundle; the client only reads it.
using ConsignmentRecord = QVariantMap;

// The values of a consignment's `status`, in lifecycle order.
namespace ConsignmentStatus {
inline constexpr const char *draft = "draft";
inline constexpr const char *readyForApproval = "ready_for_approval";
inline constexpr const char *reviewReturned = "review_returned";
inline constexpr const char *approvedForDispatch = "approved_for_dispatch";
inline constexpr const char *shipped = "shipped";
inline constexpr const char *delivered = "delivered";

// How the status badge shows a status: "Draft", "For review", "Returned", "Approved",
// "Shipped", "Delivered"; any other text with every "_" replaced by a blank.
struct Badge
{
    QString label;
    unsigned colour; // 0xAARRGGBB
    QString icon;    // a ShellIcon name
};
Badge badgeOf(const QString &status);
} // namespace ConsignmentStatus

// The filters of the consignment list, in pill order. Each but `all` keeps one status.
enum class ConsignmentFilter { all, draft, ready, approved, shipped, delivered, returned };

namespace ConsignmentFilters {
QList<ConsignmentFilter> all();
QString pillLabel(ConsignmentFilter filter);
QString caption(ConsignmentFilter filter);
unsigned colour(ConsignmentFilter filter);
// The raw status compared exactly: an absent status passes `all` only.
bool keeps(ConsignmentFilter filter, const ConsignmentRecord &record);
} // namespace ConsignmentFilters

// The two queues of the record-shipment workstation, in chip order: consignments approved
// for dispatch wait to ship, shipped ones wait for their delivery.
enum class ShipmentQueue { ready, inTransit };

namespace ShipmentQueues {
// The queue of a record by its exact status; none for every other status.
std::optional<ShipmentQueue> of(const ConsignmentRecord &record);
} // namespace ShipmentQueues

namespace ConsignmentRecords {
// A fulfilment's result {exporter_consignment_id, status}: every record with that id takes
// the status. False (nothing changed) when either is missing.
bool applyStatusUpdate(QList<ConsignmentRecord> &records, const QVariantMap &result);
} // namespace ConsignmentRecords

// What a consignment card shows for a record's contract: the buyer (else "Buyer"), the
// number (else "Consignment"), the grade (else "—") and the contracted quantity with " kg".
namespace ConsignmentCardTexts {
QString buyer(const ConsignmentRecord &record);
QString number(const ConsignmentRecord &record);
QString grade(const ConsignmentRecord &record);
QString quantity(const ConsignmentRecord &record);
} // namespace ConsignmentCardTexts

// The quantity, price and date texts every consignment screen writes; "—" for a missing
// value.
namespace ConsignmentFormats {
// 1200 gives 1200, 1200.44 gives 1200.4 (one decimal when there is a fraction).
QString quantity(const QVariant &value);
// The quantity followed by " kg": 1200 gives "1200 kg"; a missing value gives "— kg".
QString kilograms(const QVariant &value);
// 4.5 with USD gives 4.50 USD; 4 with no code gives 4 (the digits of the decimal value, never
// of a binary double); a value that is not a number gives "—".
QString price(const QVariant &value, const QString &currencyCode);
// 2026-03-05 gives Mar 5, 2026 (the day as written, no zone conversion); "—" for a value
// that is absent or empty; a text that is not a date is given back unchanged.
QString date(const QVariant &value);
} // namespace ConsignmentFormats
