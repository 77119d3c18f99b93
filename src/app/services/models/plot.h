#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

// One boundary vertex, stored inside its Plot.
struct MapPoint
{
    std::optional<double> latitude;
    std::optional<double> longitude;

    friend bool operator==(const MapPoint &, const MapPoint &) = default;
};

// The local copy of one mapped plot, keyed by plotId and owned by userPhone.
struct Plot
{
    qint64 id = kAutoIncrementId;
    Required<double> area;
    QList<MapPoint> boundaryPoints;
    Required<QString> name;
    Required<QString> plotId;
    std::optional<QString> rejectionReason;
    std::optional<QDateTime> submittedAt;
    Required<QString> tenureType;
    QString userPhone;
    std::optional<QString> verificationStatus;
    std::optional<QDateTime> verifiedAt;
};
