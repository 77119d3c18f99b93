/*
 * Turns lot maps into card rows, attaches batches to them and filters the rows by stage. A full
 * load rebuilds the rows inside a model reset, while a change of batches alone refills the batch
 * lists and signals dataChanged, so the rows keep their places. Both paths go through fillBatches,
 * which writes into m_rows and so needs the rows in place first. Expansion is stored by lot id,
 * not by row, so it outlives a reload.
 */
#include "screens/aggregator/lots/lot_card_model.h"

void LotCardModel::setLots(const QList<QVariantMap> &lots, const QList<BatchItem> &batches)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(lots.size());
    for (const QVariantMap &lot : lots) {
        LotCardRow row;
        row.lot = lot;
        row.lotId = LotDesk::text(lot.value(QStringLiteral("aggregate_lot_id")));
        row.title = LotDesk::text(lot.value(QStringLiteral("lot_code")));
        if (row.title.isEmpty())
            row.title = QStringLiteral("Unnamed lot");
        row.chipText = LotDesk::statusLabel(lot).toUpper();
        row.chipColours = LotDesk::statusColours(lot);
        row.detail = LotDesk::detailLine(lot);
        const QVariant automatic = lot.value(QStringLiteral("auto_created"));
        // The type is checked first because toBool() would also accept a number 1 or the string
        // "true"; here just a real bool counts.
        row.automatic = automatic.typeId() == QMetaType::Bool && automatic.toBool();
        row.capacity = LotDesk::capacity(lot);
        m_rows.append(std::move(row));
    }
    fillBatches(batches);
    endResetModel();
}

void LotCardModel::setBatches(const QList<BatchItem> &batches)
{
    fillBatches(batches);
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
}

void LotCardModel::fillBatches(const QList<BatchItem> &batches)
{
    // One pass over the batches: each lot's rows in the batch list's order.
    QHash<QString, int> rowOfLot;
    QHash<QString, QList<int>> rowsOfBatch;
    for (int i = 0; i < m_rows.size(); ++i) {
        // setBatches runs this on rows that are already filled, so the old lists go first.
        m_rows[i].batches.clear();
        if (!m_rows[i].lotId.isEmpty())
            rowOfLot.insert(m_rows[i].lotId, i);
        for (const QString &id : LotDesk::allocatedBatchIds(m_rows[i].lot))
            rowsOfBatch[id].append(i);
    }
    for (const BatchItem &batch : batches) {
        // A copy of the hash entry, so the append below leaves the hash as it was. With targets
        // [2], a batch whose own lot is row 2 stays [2]; if its own lot is row 5, it becomes [2,
        // 5].
        QList<int> targets = rowsOfBatch.value(batch.batchId);
        if (batch.aggregateLotId) {
            const auto it = rowOfLot.constFind(*batch.aggregateLotId);
            if (it != rowOfLot.constEnd() && !targets.contains(*it))
                targets.append(*it);
        }
        for (int row : targets)
            m_rows[row].batches.append(batch);
    }
    // An allocation whose batch the list does not hold is still one of the lot's batches:
    // the card counts and lists what its allocated weight is summed from.
    for (LotCardRow &row : m_rows) {
        QSet<QString> listed;
        for (const BatchItem &batch : std::as_const(row.batches))
            listed.insert(batch.batchId);
        for (const QVariantMap &allocation : LotDesk::allocationRows(row.lot)) {
            const BatchItem batch = LotDesk::allocatedBatch(allocation);
            // Ids are recorded as they are added, so two allocations of the same absent batch give
            // one entry.
            if (!batch.batchId.isEmpty() && !listed.contains(batch.batchId)) {
                row.batches.append(batch);
                listed.insert(batch.batchId);
            }
        }
    }
}

const LotCardRow *LotCardModel::rowOf(const QModelIndex &index) const
{
    // Uses just the row number, so a proxy index has to be mapped to this model first. The
    // returned pointer does not outlast the next setLots.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return nullptr;
    return &m_rows.at(index.row());
}

void LotCardModel::toggleExpanded(const QModelIndex &index)
{
    const LotCardRow *row = rowOf(index);
    if (!row)
        return;
    // remove() tells whether the id was there, so a failed removal means collapsed.
    if (!m_expanded.remove(row->lotId))
        m_expanded.insert(row->lotId);
    Q_EMIT dataChanged(index, index, {ExpandedRole, Qt::SizeHintRole});
}

int LotCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LotCardModel::data(const QModelIndex &index, int role) const
{
    const LotCardRow *row = rowOf(index);
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole: return row->title;
    case LotRole: return row->lot;
    case ExpandedRole: return m_expanded.contains(row->lotId);
    default: return {};
    }
}

void LotStageFilterModel::setStage(const QString &key)
{
    if (key == m_stage)
        return;
    m_stage = key;
    invalidateFilter();
}

bool LotStageFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const auto *model = static_cast<const LotCardModel *>(sourceModel());
    // The cast is unchecked: the source must be a LotCardModel.
    if (!model || sourceRow >= model->rows().size())
        return false;
    return LotDesk::matchesStage(model->rows().at(sourceRow).lot, m_stage);
}
