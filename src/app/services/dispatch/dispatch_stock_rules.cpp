/*
 * Works out how much weight and how many bags each lot can still send, from rows already fetched;
 * it makes no requests. For parchment, runs and allocations are first indexed by lot id, and the
 * two indexes are then joined onto the lots. Cooperative lots carry their inputs inside the row
 * and are summed directly. Both paths work on copies and leave out lots with nothing to send.
 */
#include "services/dispatch/dispatch_stock_rules.h"

#include "services/dispatch/dispatch_records.h"

namespace DispatchStockRules {

QHash<QString, Checkpoint> checkpointsByLot(const QList<QVariantMap> &runsNewestFirst)
{
    QHash<QString, Checkpoint> out;
    for (const QVariantMap &run : runsNewestFirst) {
        const QString lotId = DispatchFields::text(run, QStringLiteral("aggregate_lot_id"));
        // The first usable run of a lot wins, which is why the input must be newest first.
        if (lotId.isEmpty() || out.contains(lotId))
            continue;
        const std::optional<double> weight = DispatchFields::number(run, QStringLiteral("output_weight_kg"));
        // A run without a positive output does not claim the lot, so an older one can: a milling
        // run with no weight followed by a drying run of 480 kg gives 480 and "drying".
        if (!weight || *weight <= 0)
            continue;
        out.insert(lotId, Checkpoint{*weight, DispatchFields::text(run, QStringLiteral("stage"))});
    }
    return out;
}

QHash<QString, AllocationTotals> allocationTotalsByLot(const QList<QVariantMap> &allocations)
{
    QHash<QString, AllocationTotals> out;
    for (const QVariantMap &row : allocations) {
        const QString lotId = DispatchFields::text(row, QStringLiteral("aggregate_lot_id"));
        if (lotId.isEmpty())
            continue;
        // The first row of a lot creates its entry and later rows add to it: 10 bags and then 5
        // make 15. Missing or non-numeric amounts count as 0.
        AllocationTotals &totals = out[lotId];
        totals.bags += DispatchFields::whole(row, QStringLiteral("allocated_bags"));
        totals.weightKg += DispatchFields::real(row, QStringLiteral("allocated_weight_kg"));
    }
    return out;
}

QList<QVariantMap> parchmentDispatchableLots(const QList<QVariantMap> &lots,
                                             const QHash<QString, Checkpoint> &checkpoints,
                                             const QHash<QString, AllocationTotals> &allocations)
{
    QList<QVariantMap> out;
    for (QVariantMap lot : lots) {
        const QString lotId = DispatchFields::text(lot, QStringLiteral("aggregate_lot_id"));
        const auto checkpoint = checkpoints.constFind(lotId);
        const bool hasCheckpoint = checkpoint != checkpoints.constEnd() && checkpoint->weightKg > 0;
        const AllocationTotals totals = allocations.value(lotId);
        // The checkpoint replaces the allocated weight and is not added to it: 600 kg allocated
        // with a 480 kg checkpoint leaves 480 available.
        const double available = hasCheckpoint ? checkpoint->weightKg : totals.weightKg;
        lot.insert(QStringLiteral("available_weight_kg"), available);
        if (hasCheckpoint) {
            lot.insert(QStringLiteral("checkpoint_output_weight_kg"), checkpoint->weightKg);
            // The stage of the run that gave the weight: a milling output is not a drying one.
            lot.insert(QStringLiteral("checkpoint_stage"), checkpoint->stage);
        } else {
            // The keys are set to null and not left out, so every returned row has the same
            // fields; DispatchFields::present reports them as absent.
            lot.insert(QStringLiteral("checkpoint_output_weight_kg"), QVariant::fromValue(nullptr));
            lot.insert(QStringLiteral("checkpoint_stage"), QVariant::fromValue(nullptr));
        }
        lot.insert(QStringLiteral("available_bags"), totals.bags);
        if (available > 0)
            out.append(lot);
    }
    return out;
}

QList<QVariantMap> cooperativeDispatchableLots(const QList<QVariantMap> &lots)
{
    QList<QVariantMap> out;
    for (QVariantMap lot : lots) {
        const QList<QVariantMap> inputs = DispatchFields::maps(lot.value(QStringLiteral("aggregate_lot_inputs")));
        double weight = 0;
        qint64 bags = 0;
        for (const QVariantMap &input : inputs) {
            weight += DispatchFields::real(input, QStringLiteral("allocated_weight_kg"));
            bags += DispatchFields::whole(input, QStringLiteral("allocated_bags"));
        }
        // Counts input rows, so a batch allocated in two rows counts twice.
        lot.insert(QStringLiteral("source_batch_count"), qint64(inputs.size()));
        lot.insert(QStringLiteral("available_weight_kg"), weight);
        lot.insert(QStringLiteral("available_bags"), bags);
        // Both must be positive: 120 kg with 0 bags is left out here, while the parchment rule
        // above looks at weight alone.
        if (weight > 0 && bags > 0)
            out.append(lot);
    }
    return out;
}

} // namespace DispatchStockRules
