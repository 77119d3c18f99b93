#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// One export warehouse line (a row of list_exporter_inventory, or a staging lot merged
// into a list of lines) and one staging lot (a row of list_exporter_staging_lots), carried
// as the backend's maps.
using ExporterInventoryLineRecord = QVariantMap;
using ExporterStagingLotRecord = QVariantMap;

// The values of `inventory_status` and the badge label of each.
namespace ExporterInventoryStatus {
inline constexpr const char *available = "available";
inline constexpr const char *quarantined = "quarantined";
inline constexpr const char *allocated = "allocated";
inline constexpr const char *reserved = "reserved";
inline constexpr const char *depleted = "depleted";
// "Available", "Quarantined", "Allocated", "Reserved", "Shipped" for the five values
// (compared in lower case); any other text unchanged; "Unknown" for an empty one.
QString label(const QString &status);
} // namespace ExporterInventoryStatus

// The values of a staging lot's `status`; both may be allocated to a consignment draft.
namespace StagingLotStatus {
inline constexpr const char *open = "open";
inline constexpr const char *sealed = "sealed";
} // namespace StagingLotStatus

// The one way every exporter screen titles, describes and searches warehouse lines,
// staging lots and consignment allocation rows. The consignment screens depend on the
// exact texts. Parts of a text are joined with " · ". None of the helpers fails.
class ExporterLotDisplay
{
public:
    static QString separator() { return QStringLiteral(" \u00B7 "); }

    static bool isStagingLine(const ExporterInventoryLineRecord &line);
    static bool isDraftAllocatableLine(const ExporterInventoryLineRecord &line);
    static QString inventoryPrimaryTitle(const ExporterInventoryLineRecord &line);
    static QString inventorySubtitle(const ExporterInventoryLineRecord &line);
    // The texts the inventory search matches, in order: lot code, staging code, grade,
    // receipt number, origin, status, line id (those with text, unchanged).
    static QStringList inventorySearchTokens(const ExporterInventoryLineRecord &line);
    static QString allocationPrimaryTitle(const QVariantMap &allocation);
    static QString allocationSubtitle(const QVariantMap &allocation);
    static QString stagingPrimaryTitle(const ExporterStagingLotRecord &lot);
    static QString stagingSubtitle(const ExporterStagingLotRecord &lot);

    // "Warehouse line" for an id missing or shorter than 8 characters, else "Line …" and
    // its first 8 characters.
    static QString shortId(const QVariant &id);
    // The received date in local time as "d MMM y" (en locale of the application); none
    // for a value that is not a date-time or a text that does not parse as one.
    static std::optional<QString> receivedAtParts(const QVariant &value);

    // An ISO 8601 date-time text or a date-time value; none otherwise.
    static std::optional<QDateTime> parseDateTime(const QVariant &value);
};
