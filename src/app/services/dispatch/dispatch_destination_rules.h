#pragma once

#include "services/dispatch/dispatch_records.h"

#include <optional>

// How the destination field offers and keeps facilities. Pure functions.
namespace DispatchDestinationRules {

// "Collection hub", "Marketing warehouse", "Wet mill", "Dry mill", "Exporter warehouse";
// "Facility" for none; any other type as it stands.
QString dispatchDestinationTypeLabel(const std::optional<QString> &facilityType);

// Drops the excluded facility (when its trimmed id is not empty), then keeps only the
// allowed types (when any are given); the rows keep the backend's order.
QList<DispatchDestinationRecord> filterRows(const QList<DispatchDestinationRecord> &rows,
                                            const std::optional<QString> &excludedFacilityId,
                                            const QStringList &allowedFacilityTypes);

// The selection after the parent's choice changed, a search completed or the field was
// first shown:
// 1. no parent id: no selection;
// 2. the parent's id is the one the operator cleared: stays cleared (until the parent
//    passes another id);
// 3. a result row with that id: that row (so a chip made of the passed name shows the
//    backend's row once it comes back);
// 4. the selection already is that facility: unchanged;
// 5. a parent name: a record of the id, the name and the first allowed type;
// 6. otherwise unchanged.
struct SelectionInputs {
    std::optional<QString> parentFacilityId;
    std::optional<QString> parentFacilityName;
    QStringList allowedFacilityTypes;
    std::optional<QString> clearedFacilityId;
};
std::optional<DispatchDestinationRecord> syncedSelection(const std::optional<DispatchDestinationRecord> &current,
                                                         const QList<DispatchDestinationRecord> &results,
                                                         const SelectionInputs &inputs);

// The texts of a result tile and of the chip.
QString tileName(const DispatchDestinationRecord &row);       // facility_name or "Facility"
QString tileLegalName(const DispatchDestinationRecord &row);  // legal_name when not empty and not the name
QString chipName(const DispatchDestinationRecord &row);       // facility_name or "Destination"
QString chipDetail(const DispatchDestinationRecord &row);     // type label, " · " county when known
QString typeLabelOf(const DispatchDestinationRecord &row);

// The dropdown box's text and whether it is the muted prompt: the hint or "Search and
// select" without a parent id; else the selection's name, the parent's name, or
// "Tap to choose a facility".
struct DropdownText {
    QString text;
    bool prompt = false;
};
DropdownText dropdownText(const std::optional<QString> &parentFacilityId,
                          const std::optional<QString> &parentFacilityName,
                          const std::optional<DispatchDestinationRecord> &selection, const std::optional<QString> &hint);

} // namespace DispatchDestinationRules
