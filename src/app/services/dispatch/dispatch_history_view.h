#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtCore/QDateTime>

#include <optional>

// What the dispatch history shows of its rows: the status filter, the search, the summary
// and the texts of a dispatch card. Pure functions, so the list model, the screen and the
// benchmark read one definition.
namespace DispatchHistoryView {

enum class StatusFilter { all, dispatched, receivedDestination };

// "all", "dispatched", "received_destination".
QString filterValue(StatusFilter filter);
// The chip caption: "All Dispatches", "In Transit / Dispatched", "Delivered & Received".
QString filterCaption(StatusFilter filter);

// The row's status; a row without one counts as "dispatched".
QString effectiveStatus(const DispatchRecord &row);
bool matchesFilter(const DispatchRecord &row, StatusFilter filter);

// The lower-cased texts the search looks in (waybill number or dispatch id, driver, truck,
// destination, the manifest labels joined by blanks), one per line.
QString searchHaystack(const DispatchRecord &row);
// `loweredQuery` is the trimmed query in lower case; an empty one matches everything.
bool haystackMatches(const QString &haystack, const QString &loweredQuery);
// The search query of a typed text: trimmed and lower-cased.
QString normalizedQuery(const QString &typed);

// "1 Shipment Shown", "2 Shipments Shown".
QString summaryCount(qsizetype shown);
// "Total: 1.00 MT" from 1000 kg up, else "Total: 999 kg".
QString summaryTotal(double totalKg);
// "No dispatches match your search." while a query is typed, else "No dispatches recorded yet.".
QString emptyTitle(bool hasQuery);
QString emptyLine();

// The card of one dispatch.
QString waybillHeading(const DispatchRecord &row);   // "WAYBILL #" + waybill number, else dispatch id
bool isDelivered(const DispatchRecord &row);         // status "received_destination"
QString statusPill(const DispatchRecord &row);       // "Delivered" / "In Transit"
QString destinationName(const DispatchRecord &row);  // else "Destination Facility"
QString truckText(const DispatchRecord &row);        // "Truck: KDA 123A" / "Truck: N/A"
QString driverText(const DispatchRecord &row);       // "Jane (0712…)" / "N/A"
QString loadWeightText(const DispatchRecord &row);   // "1200.5 kg"
QString loadBagsText(const DispatchRecord &row);     // "24 bags"
// dispatched_at in local time as "4 Mar 2025, 9:05 AM" (English in every language), or
// "N/A" when absent or unreadable.
QString dispatchTimeText(const DispatchRecord &row);
QStringList manifestLabels(const DispatchRecord &row);
// The waybill reference of the QR pass: waybill number, else dispatch id, else "WAYBILL".
QString waybillReference(const DispatchRecord &row);

// An ISO-8601 timestamp as the backend writes it (fractions of any length, "Z" or an
// offset, "T" or a blank between date and time); none when unreadable.
std::optional<QDateTime> parseTimestamp(const QString &text);

} // namespace DispatchHistoryView
