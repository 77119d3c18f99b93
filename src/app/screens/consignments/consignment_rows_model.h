#pragma once

#include "services/consignments/consignment_records.h"
#include "utils/row_list_model.h"

// A model over a retained list of consignments whose rows are the indices into m_records of
// the records the subclass keeps (its filter or its queue), in list order.
class ConsignmentRowsModel : public RowListModel<int>
{
    Q_OBJECT
public:
    explicit ConsignmentRowsModel(QObject *parent = nullptr) : RowListModel(parent) {}

    void setRecords(const QList<ConsignmentRecord> &records);
    const QList<ConsignmentRecord> &records() const { return m_records; }
    // The record shown at `row`; an empty one outside the rows.
    ConsignmentRecord recordAt(int row) const;

    // A fulfilment's result: every record with its `exporter_consignment_id` takes its
    // `status`. False (nothing changed) when either is missing.
    bool applyConsignmentUpdate(const QVariantMap &result);

protected:
    // Rebuilds m_rows (and whatever the subclass counts) from m_records; called inside a
    // model reset.
    virtual void refilter() = 0;

    QList<ConsignmentRecord> m_records;
};
