/*
 * Stateless rules that turn handoff replies, stage names and the active facility into facts and
 * texts for the processing floor, each worked out from its arguments alone.
 */
#include "services/processing/facility_processing_floor.h"

#include "services/app_state.h"

bool FacilityProcessingFloor::isMillDispatchRelease(const QVariantMap &reply)
{
    const QVariant status = reply.value(QStringLiteral("status"));
    if (!status.isValid() || status.isNull())
        return false;
    return status.toString() == QLatin1String("parchment_ready_for_dispatch");
}

QString FacilityProcessingFloor::stageDisplayLabel(const QString &stage, bool isDryMill)
{
    // Only the exact text "milling" is renamed; elsewhere it falls through and reads "Milling".
    if (isDryMill && stage == QLatin1String("milling"))
        return QStringLiteral("Hulling");
    if (stage.isEmpty())
        return QString();
    return stage.left(1).toUpper() + stage.mid(1);
}

QString FacilityProcessingFloor::facilityTypeForProgress(const AppState &state)
{
    if (state.activePrimaryFacilityType.isEmpty())
        return QStringLiteral("collection_hub");
    return state.activePrimaryFacilityType;
}
