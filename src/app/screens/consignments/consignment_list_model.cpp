#include "screens/consignments/consignment_list_model.h"

#include "services/exporter/exporter_values.h"

int ConsignmentListModel::Counts::of(ConsignmentFilter filter) const
{
    switch (filter) {
    case ConsignmentFilter::all: return total;
    case ConsignmentFilter::draft: return draft;
    case ConsignmentFilter::ready: return ready;
    case ConsignmentFilter::approved: return approved;
    case ConsignmentFilter::shipped: return shipped;
    case ConsignmentFilter::delivered: return delivered;
    case ConsignmentFilter::returned: return returned;
    }
    return 0;
}

ConsignmentListModel::ConsignmentListModel(QObject *parent) : QAbstractListModel(parent) {}

int ConsignmentListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConsignmentListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ConsignmentRecord &record = m_records.at(m_rows.at(index.row()));
    if (role == RecordRole)
        return record;
    if (role == Qt::DisplayRole)
        return ExporterValues::textOr(record.value(QStringLiteral("consignment_number")), QStringLiteral("Consignment"));
    return {};
}

ConsignmentRecord ConsignmentListModel::recordAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_records.at(m_rows.at(row)) : ConsignmentRecord();
}

void ConsignmentListModel::setRecords(const QList<ConsignmentRecord> &records)
{
    beginResetModel();
    m_records = records;
    refilter();
    endResetModel();
}

void ConsignmentListModel::setFilter(ConsignmentFilter filter)
{
    beginResetModel();
    m_filter = filter;
    refilter();
    endResetModel();
}

void ConsignmentListModel::refilter()
{
    m_rows.clear();
    for (int i = 0; i < m_records.size(); ++i)
        if (ConsignmentFilters::keeps(m_filter, m_records.at(i)))
            m_rows.append(i);
}

ConsignmentListModel::Counts ConsignmentListModel::counts() const
{
    Counts counts;
    counts.total = int(m_records.size());
    for (const ConsignmentRecord &record : m_records) {
        const QVariant status = record.value(QStringLiteral("status"));
        if (status.isNull() || !status.isValid())
            continue;
        const QString text = ExporterValues::plainText(status);
        if (text == QLatin1String(ConsignmentStatus::draft))
            ++counts.draft;
        else if (text == QLatin1String(ConsignmentStatus::readyForApproval))
            ++counts.ready;
        else if (text == QLatin1String(ConsignmentStatus::approvedForDispatch))
            ++counts.approved;
        else if (text == QLatin1String(ConsignmentStatus::shipped))
            ++counts.shipped;
        else if (text == QLatin1String(ConsignmentStatus::delivered))
            ++counts.delivered;
        else if (text == QLatin1String(ConsignmentStatus::reviewReturned))
            ++counts.returned;
    }
    return counts;
}

bool ConsignmentListModel::applyConsignmentUpdate(const QVariantMap &result)
{
    const QVariant id = result.value(QStringLiteral("exporter_consignment_id"));
    const QVariant status = result.value(QStringLiteral("status"));
    if (!id.isValid() || id.isNull() || !status.isValid() || status.isNull())
        return false;
    const QString idText = ExporterValues::plainText(id);
    const QString statusText = ExporterValues::plainText(status);
    beginResetModel();
    for (ConsignmentRecord &record : m_records)
        if (ExporterValues::plainText(record.value(QStringLiteral("exporter_consignment_id"))) == idText)
            record.insert(QStringLiteral("status"), statusText);
    refilter();
    endResetModel();
    return true;
}
