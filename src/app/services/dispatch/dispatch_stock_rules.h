#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// What may leave on a truck: the derived weights and bags of the lot rows the dispatch
// screens offer. Pure functions over the rows the backend returned.
namespace DispatchStockRules {

// The positive output weight of the newest processing run of a lot and that run's stage.
struct Checkpoint {
    double weightKg = 0;
    QString stage;
};

// Walks runs newest first (the order read) and keeps, per lot, the first run whose
// output_weight_kg is a number above 0. Runs without a lot id or a positive weight are
// passed over, so an older positive run counts when the newest has none.
QHash<QString, Checkpoint> checkpointsByLot(const QList<QVariantMap> &runsNewestFirst);

// Sums of the allocations per lot (missing values count 0).
struct AllocationTotals {
    qint64 bags = 0;
    double weightKg = 0;
};
QHash<QString, AllocationTotals> allocationTotalsByLot(const QList<QVariantMap> &allocations);

// The parchment lots with available_weight_kg, available_bags, checkpoint_output_weight_kg
// and checkpoint_stage set (the stage of the run that gave the weight), without the lots
// whose available weight comes to 0, in the procedure's order.
QList<QVariantMap> parchmentDispatchableLots(const QList<QVariantMap> &lots,
                                             const QHash<QString, Checkpoint> &checkpoints,
                                             const QHash<QString, AllocationTotals> &allocations);

// The cooperative truck lots with source_batch_count, available_weight_kg and
// available_bags from their embedded aggregate_lot_inputs, keeping only lots with both a
// positive weight and a positive bag count.
QList<QVariantMap> cooperativeDispatchableLots(const QList<QVariantMap> &lots);

} // namespace DispatchStockRules
