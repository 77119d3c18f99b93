#pragma once

#include "platform/geolocation.h"

#include <QtCore/QList>

#include <stdexcept>

// Judging position fixes and turning a cluster of recent ones into one steady fix. Every
// distance is the Vincenty distance rounded to the metre (GeodesicDistance).
class GpsAccuracyService
{
public:
    static constexpr double usableAccuracyMeters = 20;
    static constexpr double accurateFixMeters = 5;

    // Accuracy finite, above 0 and not above `maximumAccuracyMeters`; coordinates finite.
    static bool isUsableFix(const PositionFix &fix, double maximumAccuracyMeters);
    // Usable with 5 m.
    static bool isAccurateFix(const PositionFix &fix);

    // Rounded Vincenty distance between two fixes' points (0 when not finite).
    static double distanceMeters(const PositionFix &a, const PositionFix &b);

    // The largest set of usable fixes within `clusterRadiusMeters` of one seed; on equal
    // sizes the smaller sum of accuracies, then the earlier seed. In input order.
    static QList<PositionFix> mostConsistentCluster(const QList<PositionFix> &fixes, double maximumAccuracyMeters = 5,
                                                    double clusterRadiusMeters = 8);

    // Weighted by 1 / accuracy (an accuracy of 0 or less weighs 1). Throws
    // std::invalid_argument("Position list cannot be empty") for no fixes.
    static PositionFix averageCoordinates(const QList<PositionFix> &fixes);

    // The mean distance from `centre`, weighted by 1 / accuracy; 0 for no fixes.
    static double weightedMeanDistanceMeters(const QList<PositionFix> &fixes, const PositionFix &centre);

    // One fix at the weighted centre of the most consistent cluster, stamped now, with an
    // accuracy never better than the cluster's best fix and worse by the spread. Throws
    // std::invalid_argument when the fixes do not support one.
    static PositionFix stabilizedPosition(const QList<PositionFix> &fixes, int minimumFixes, double clusterRadiusMeters,
                                          double maximumAccuracyMeters);
};
