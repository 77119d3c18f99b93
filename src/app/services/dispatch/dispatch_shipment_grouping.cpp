/*
 * Gathers dispatch rows into shipments for display. Each row is reduced to a key, rows with equal
 * keys share a group, and the group then derives its title from the manifest number or from its
 * single row. The label function works on one row and does not depend on the grouping.
 */
#include "services/dispatch/dispatch_shipment_grouping.h"

#include <QtCore/QHash>

QString DispatchShipmentGroup::displayTitle() const
{
    // The number is copied from the row as it stands and may be empty text, so having a value is
    // not enough.
    if (masterManifestNumber && !masterManifestNumber->isEmpty())
        return *masterManifestNumber;
    if (dispatches.size() == 1) {
        const std::optional<QString> waybill =
            DispatchFields::optionalText(dispatches.first(), QStringLiteral("waybill_number"));
        return waybill ? *waybill : QStringLiteral("Waybill");
    }
    return QStringLiteral("Shipment");
}

QString dispatchShipmentGroupKey(const DispatchRecord &row)
{
    // The two prefixes keep a shipment id from ever matching a dispatch id or waybill number with
    // the same text.
    const QString shipment = DispatchFields::text(row, QStringLiteral("shipment_id"));
    if (!shipment.isEmpty())
        return QStringLiteral("shipment:") + shipment;
    // A dispatch id of empty text still counts as present.
    if (const std::optional<QString> id = DispatchFields::optionalText(row, QStringLiteral("dispatch_id")))
        return QStringLiteral("single:") + *id;
    if (const std::optional<QString> waybill = DispatchFields::optionalText(row, QStringLiteral("waybill_number")))
        return QStringLiteral("single:") + *waybill;
    // The address tells rows apart only while they live in the same list; a copy of the row gets
    // another key, so this key must not be stored.
    return QStringLiteral("single:@") + QString::number(reinterpret_cast<quintptr>(&row), 16);
}

QList<DispatchShipmentGroup> groupDispatchesByShipment(const QList<DispatchRecord> &rows)
{
    QList<DispatchShipmentGroup> groups;
    // Holds positions, not pointers, because appending to groups may move its elements. Rows keyed
    // A, B, A give two groups: A with the first and third row, then B with the second.
    QHash<QString, qsizetype> groupOfKey;
    for (const DispatchRecord &row : rows) {
        const QString key = dispatchShipmentGroupKey(row);
        auto it = groupOfKey.constFind(key);
        if (it == groupOfKey.constEnd()) {
            DispatchShipmentGroup group;
            group.masterManifestNumber = DispatchFields::optionalText(row, QStringLiteral("master_manifest_number"));
            groups.append(group);
            it = groupOfKey.insert(key, groups.size() - 1);
        }
        groups[*it].dispatches.append(row);
    }
    return groups;
}

std::optional<QString> formatTruckManifestLabel(const DispatchRecord &row)
{
    const std::optional<double> sequence = DispatchFields::number(row, QStringLiteral("sub_manifest_sequence"));
    // Tested after the fraction is dropped, so 0.9 counts as 0 and gives no label.
    if (!sequence || static_cast<qint64>(*sequence) < 1)
        return std::nullopt;
    const qint64 truck = static_cast<qint64>(*sequence);
    const std::optional<double> count = DispatchFields::number(row, QStringLiteral("shipment_truck_count"));
    if (!count || static_cast<qint64>(*count) < 1)
        return QStringLiteral("Truck ") + QString::number(truck);
    return QStringLiteral("Truck ") + QString::number(truck) + QStringLiteral(" of ")
           + QString::number(static_cast<qint64>(*count));
}
