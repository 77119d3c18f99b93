/*
 * Copies batches from the list in AppState into small independent records, either the whole list
 * or the first match for an id. The records are snapshots, so later changes to the list do not
 * reach them.
 */
#include "services/intake/intake_local_batches.h"

#include "services/app_state.h"

namespace {

IntakeLocalBatch localBatchFromItem(const BatchItem &item)
{
    IntakeLocalBatch batch;
    batch.id = item.batchId;
    batch.commodity = item.commodity;
    batch.variety = item.variety;
    batch.batchStatus = item.batchStatus;
    batch.sealed = item.isSealed;
    batch.moisturePercent = item.moisture;
    batch.timestamp = item.timestamp;
    return batch;
}

} // namespace

QString IntakeLocalBatch::effectiveStatus() const
{
    // A status that is present wins even when it is empty or disagrees with the sealed flag.
    if (batchStatus)
        return *batchStatus;
    return sealed ? QStringLiteral("sealed") : QStringLiteral("active");
}

namespace IntakeLocalBatches {

QList<IntakeLocalBatch> all(const AppState &state)
{
    QList<IntakeLocalBatch> batches;
    batches.reserve(state.batchList.size());
    for (const BatchItem &item : state.batchList)
        batches.append(localBatchFromItem(item));
    return batches;
}

std::optional<IntakeLocalBatch> find(const AppState &state, const QString &batchId)
{
    for (const BatchItem &item : state.batchList) {
        // The id must match exactly, including case and blanks, so callers trim beforehand.
        if (item.batchId == batchId)
            return localBatchFromItem(item);
    }
    return std::nullopt;
}

} // namespace IntakeLocalBatches
