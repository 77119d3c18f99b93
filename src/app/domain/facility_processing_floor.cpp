/*
 * Tests a reply's status against one exact text, letter case included, without trimming it first.
 */
#include "domain/facility_processing_floor.h"

bool FacilityProcessingFloor::isMillDispatchRelease(const QVariantMap &reply)
{
    const QVariant status = reply.value(QStringLiteral("status"));
    if (!status.isValid() || status.isNull())
        return false;
    return status.toString() == QLatin1String("parchment_ready_for_dispatch");
}
