#include "services/intake/intake_local_batches.h"

#include "services/app_state.h"

namespace {

IntakeLocalBatch localBatchFromEntry(const QVariantMap &entry)
{
    IntakeLocalBatch batch;
    batch.id = entry.value(QStringLiteral("id")).toString();
    batch.commodity = entry.value(QStringLiteral("commodity")).toString();
    batch.variety = entry.value(QStringLiteral("variety")).toString();
    const QVariant status = entry.value(QStringLiteral("batchStatus"));
    if (status.isValid() && !status.isNull())
        batch.batchStatus = status.toString();
    batch.sealed = entry.value(QStringLiteral("isSealed")).toBool();
    batch.moisturePercent = entry.value(QStringLiteral("moisture")).toDouble();
    batch.timestamp = entry.value(QStringLiteral("timestamp")).toDateTime();
    return batch;
}

} // namespace

QString IntakeLocalBatch::effectiveStatus() const
{
    if (batchStatus)
        return *batchStatus;
    return sealed ? QStringLiteral("sealed") : QStringLiteral("active");
}

namespace IntakeLocalBatches {

QList<IntakeLocalBatch> all(const AppState &state)
{
    QList<IntakeLocalBatch> batches;
    batches.reserve(state.harvestBatches.size());
    for (const QVariant &entry : state.harvestBatches)
        batches.append(localBatchFromEntry(entry.toMap()));
    return batches;
}

std::optional<IntakeLocalBatch> find(const AppState &state, const QString &batchId)
{
    for (const QVariant &entry : state.harvestBatches) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("id")).toString() == batchId)
            return localBatchFromEntry(map);
    }
    return std::nullopt;
}

} // namespace IntakeLocalBatches
