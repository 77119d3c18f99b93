#pragma once

#include "services/consignments/consignment_records.h"
#include "screens/consignments/consignment_rows_model.h"

// The consignments of the record-shipment workstation: the retained list, the selected
// queue and the two queue counts. The rows are the records of the selected queue, in list
// order; each row gives the texts its card shows. Records of any other status are counted
// nowhere and never listed.
class ShipmentQueueModel : public ConsignmentRowsModel
{
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1,
        IdRole,           // `exporter_consignment_id` as text
        InTransitRole,    // true on the in-transit queue
        BuyerRole,        // the buyer, else "Buyer"
        NumberRole,       // the consignment number, else "Consignment"
        GradeRole,        // the grade, else an em dash
        QuantityTextRole, // the contracted quantity and " kg"
        DetailsRole,      // the present logistics fields: a list of {label, value, icon}
        BadgeLabelRole,   // "Approved" or "In transit"
        ActionLabelRole,  // "Record shipment" or "Confirm delivery"
    };

    struct Counts
    {
        int ready = 0;
        int inTransit = 0;
        int of(ShipmentQueue queue) const { return queue == ShipmentQueue::ready ? ready : inTransit; }
    };

    explicit ShipmentQueueModel(QObject *parent = nullptr);

    void setQueue(ShipmentQueue queue);
    ShipmentQueue queue() const { return m_queue; }
    Counts counts() const { return m_counts; }

protected:
    // A row is the index into m_records of the record it shows.
    QVariant rowData(const int &recordIndex, int role) const override;

private:
    void refilter() override;

    ShipmentQueue m_queue = ShipmentQueue::ready;
    Counts m_counts;
};
