/*
 * Sorts the retained consignment records into the two shipping queues and gives the card texts of
 * the selected one. refilter() walks m_records, counts both queues and keeps the indexes of the
 * matching records in m_rows; rowData() turns such an index back into its record. Since rows are
 * indexes, they hold only for the m_records they were made from, and refilter() must run again
 * when that list changes.
 */
#include "screens/consignments/shipment_queue_model.h"

#include "services/exporter/exporter_values.h"

namespace {

struct ShipmentDetailField
{
    const char *key;
    const char *label;
    const char *icon;
};

// The order here is the order of the lines on the card.
constexpr ShipmentDetailField kShipmentDetailFields[] = {{"container_number", "Container", "inventory_box"},
                                                         {"carrier_name", "Carrier", "local_shipping"},
                                                         {"destination_port", "Port", "place"}};

} // namespace

ShipmentQueueModel::ShipmentQueueModel(QObject *parent) : ConsignmentRowsModel(parent) {}

QVariant ShipmentQueueModel::rowData(const int &recordIndex, int role) const
{
    const ConsignmentRecord &record = m_records.at(recordIndex);
    // Read from the selected queue, not the record: refilter() lets only records of that queue
    // become rows.
    const bool inTransit = m_queue == ShipmentQueue::inTransit;
    switch (role) {
    case RecordRole: return record;
    case IdRole: return ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id")));
    case InTransitRole: return inTransit;
    case BuyerRole: return ConsignmentCardTexts::buyer(record);
    case Qt::DisplayRole:
    case NumberRole: return ConsignmentCardTexts::number(record);
    case GradeRole: return ConsignmentCardTexts::grade(record);
    case QuantityTextRole: return ConsignmentCardTexts::quantity(record);
    case DetailsRole: {
        QVariantList rows;
        for (const ShipmentDetailField &field : kShipmentDetailFields) {
            // A missing field becomes an empty text and gives no row, so a record with carrier and
            // port alone yields two lines.
            const QString value = ExporterValues::textOr(record.value(QLatin1String(field.key)), QString());
            if (!value.isEmpty())
                rows.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(field.label)},
                                        {QStringLiteral("value"), value},
                                        {QStringLiteral("icon"), QString::fromLatin1(field.icon)}});
        }
        return rows;
    }
    case BadgeLabelRole: return inTransit ? QStringLiteral("In transit") : QStringLiteral("Approved");
    case ActionLabelRole: return inTransit ? QStringLiteral("Confirm delivery") : QStringLiteral("Record shipment");
    case Qt::AccessibleTextRole:
        // Built from the other roles, so it matches the painted texts: "Buyer, Consignment,
        // Approved, Record shipment" when buyer and number are missing.
        return QStringList{rowData(recordIndex, BuyerRole).toString(), rowData(recordIndex, NumberRole).toString(),
                           rowData(recordIndex, BadgeLabelRole).toString(), rowData(recordIndex, ActionLabelRole).toString()}
            .join(QStringLiteral(", "));
    default: return {};
    }
}

void ShipmentQueueModel::setQueue(ShipmentQueue queue)
{
    // Choosing the same queue again must not reset the model, as a reset costs the views their
    // current item.
    if (queue == m_queue)
        return;
    beginResetModel();
    m_queue = queue;
    refilter();
    endResetModel();
}

void ShipmentQueueModel::refilter()
{
    // Emits no signal itself, so it has to run inside a model reset, as in setQueue().
    m_rows.clear();
    m_counts = {};
    for (int i = 0; i < m_records.size(); ++i) {
        const std::optional<ShipmentQueue> queue = ShipmentQueues::of(m_records.at(i));
        if (!queue)
            continue;
        // Counted before the queue is compared, so the queue not selected has its number too.
        ++(*queue == ShipmentQueue::ready ? m_counts.ready : m_counts.inTransit);
        if (*queue == m_queue)
            m_rows.append(i);
    }
}
