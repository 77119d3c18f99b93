/*
 * Keeps the consignment list behind a row model: setRecords() swaps the list and refilters inside
 * one reset, and a status update edits a copy that then takes the same path.
 */
#include "screens/consignments/consignment_rows_model.h"

ConsignmentRecord ConsignmentRowsModel::recordAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_records.at(m_rows.at(row)) : ConsignmentRecord();
}

void ConsignmentRowsModel::setRecords(const QList<ConsignmentRecord> &records)
{
    beginResetModel();
    m_records = records;
    refilter();
    endResetModel();
}

bool ConsignmentRowsModel::applyConsignmentUpdate(const QVariantMap &result)
{
    QList<ConsignmentRecord> records = m_records;
    if (!ConsignmentRecords::applyStatusUpdate(records, result))
        return false;
    setRecords(records);
    return true;
}
