/*
 * Chooses between two fixed sidebar labels, checking the type exists before comparing it.
 */
#include "utils/aggregator_primary_facility_type.h"

QString AggregatorPrimaryFacilityType::receiveProduceWalkInNavLabel(const std::optional<QString> &type)
{
    return type && *type == QLatin1String("dry_mill") ? QStringLiteral("Parchment reception") : QStringLiteral("Walk-in Intake");
}
