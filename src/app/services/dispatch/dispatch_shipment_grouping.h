#pragma once

#include "services/dispatch/dispatch_records.h"

#include <optional>

// The trucks of one multi-truck grade shipment share a shipment_id and a master manifest
// number; screens that list inbound dispatches show them together. Pure functions.

// One shipment as shown to users: the trucks of one shipment, or one dispatch alone.
struct DispatchShipmentGroup {
    // From the group's first row (text conversion); none when absent.
    std::optional<QString> masterManifestNumber;
    // The group's rows in input order.
    QList<DispatchRecord> dispatches;

    // The master manifest number when not empty; else, for a group of one, its waybill
    // number ("Waybill" without one); else "Shipment".
    QString displayTitle() const;
};

// "shipment:<shipment_id>" for a row with a non-empty shipment id; else "single:" and the
// dispatch id, else the waybill number, else a mark of that row object (its address), so
// such a row always stands alone.
QString dispatchShipmentGroupKey(const DispatchRecord &row);

// One group per key in the order the keys are first seen; a shipment's trucks come
// together under the position of the first of them.
QList<DispatchShipmentGroup> groupDispatchesByShipment(const QList<DispatchRecord> &rows);

// "Truck 2 of 3", "Truck 2" without a truck count, none without a sequence of at least 1.
// Sequence and count are read as numbers with the fraction dropped (2.0 counts as 2).
std::optional<QString> formatTruckManifestLabel(const DispatchRecord &row);
