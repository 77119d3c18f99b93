/*
 * Reads approval and completeness from a DDS snapshot map, and builds a stand-alone snapshot from
 * a generation result in the same field names, so both tests work on it too.
 */
#include "services/consignments/consignment_lineage.h"

namespace DdsSnapshots {

// A missing key and a stored null both mean not approved.
bool isApproved(const DdsSnapshot &snapshot)
{
    const QVariant approvedAt = snapshot.value(QStringLiteral("approved_at"));
    return approvedAt.isValid() && !approvedAt.isNull();
}

bool isComplete(const DdsSnapshot &snapshot)
{
    return snapshot.value(QStringLiteral("completeness_status")).toString() == QLatin1String("complete");
}

// A status of "complete" with a lineage map gives a snapshot that isComplete accepts and
// isApproved rejects.
std::optional<DdsSnapshot> fromGenerateResult(const QVariantMap &result, const QDateTime &now)
{
    const QVariant status = result.value(QStringLiteral("status"));
    const QVariant lineage = result.value(QStringLiteral("lineage"));
    if (!status.isValid() || status.isNull() || lineage.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    DdsSnapshot snapshot;
    snapshot.insert(QStringLiteral("completeness_status"), status.toString());
    snapshot.insert(QStringLiteral("lineage_snapshot"), lineage);
    snapshot.insert(QStringLiteral("approved_at"), QVariant::fromValue(nullptr));
    snapshot.insert(QStringLiteral("generated_at"), now.toUTC().toString(Qt::ISODateWithMs));
    return snapshot;
}

} // namespace DdsSnapshots
