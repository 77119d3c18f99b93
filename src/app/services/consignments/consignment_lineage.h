#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// The traced lineage of one consignment as the backend gives it: `plots` (a list of
// LineagePlotRow), `product`, `quantities` and `complete`. The client copies it and
// never writes it back.
using ConsignmentLineage = QVariantMap;
// One source plot of a lineage: `plot_id`, `verification_status`, `attributed_weight_kg`,
// `risk_score`, `verified_at`, `source_batches`, `evidence_references`, `geometry`.
using LineagePlotRow = QVariantMap;
// The stored due-diligence snapshot: `lineage_snapshot`, `lineage_sha256`, `generated_at`,
// `approved_at` (null until a manager approves) and `completeness_status`.
using DdsSnapshot = QVariantMap;

namespace DdsSnapshots {

// Approved exactly when `approved_at` is set; complete exactly when
// `completeness_status` is "complete".
bool isApproved(const DdsSnapshot &snapshot);
bool isComplete(const DdsSnapshot &snapshot);

// The snapshot the DDS screen shows when the stored one cannot be read back after a
// generation: the result's `status` and `lineage` (which must be a record), never
// approved, without a lineage hash, generated `now` (UTC, milliseconds, trailing "Z").
// None when the result lacks either.
std::optional<DdsSnapshot> fromGenerateResult(const QVariantMap &result, const QDateTime &now);

} // namespace DdsSnapshots
