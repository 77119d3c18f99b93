#pragma once

#include <QtCore/QString>

#include <optional>

// Labels that follow the operator's primary facility type.
class AggregatorPrimaryFacilityType
{
public:
    // The sidebar's walk-in reception entry: "Parchment reception" at a dry mill (the type
    // exactly "dry_mill"), "Walk-in Intake" for any other type or none.
    static QString receiveProduceWalkInNavLabel(const std::optional<QString> &type);
};
