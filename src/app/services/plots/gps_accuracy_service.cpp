/*
 * Filters position fixes by accuracy, finds the largest group that agrees on a place and merges it
 * into one fix. In stabilizedPosition the data runs from the filter through mostConsistentCluster
 * to averageCoordinates, and weightedMeanDistanceMeters then measures the spread that worsens the
 * reported accuracy. The methods are static and keep no state, so a result depends on the
 * arguments and, for its timestamp, on the clock.
 */
#include "services/plots/gps_accuracy_service.h"

#include "platform/clock.h"
#include "services/plots/geodesic_distance.h"

#include <cmath>

namespace {

double gpsWeight(const PositionFix &fix)
{
    // An accuracy is an error in metres, so smaller is better: 2 m weighs 0.5 and 5 m weighs 0.2,
    // which gives the first about 71% of an average of the two.
    return fix.accuracy > 0 ? 1.0 / fix.accuracy : 1.0;
}

} // namespace

bool GpsAccuracyService::isUsableFix(const PositionFix &fix, double maximumAccuracyMeters)
{
    return std::isfinite(fix.accuracy) && fix.accuracy > 0 && fix.accuracy <= maximumAccuracyMeters
        && std::isfinite(fix.latitude) && std::isfinite(fix.longitude);
}

bool GpsAccuracyService::isAccurateFix(const PositionFix &fix)
{
    return isUsableFix(fix, accurateFixMeters);
}

double GpsAccuracyService::distanceMeters(const PositionFix &a, const PositionFix &b)
{
    return GeodesicDistance::vincentyMeters(a.latitude, a.longitude, b.latitude, b.longitude);
}

QList<PositionFix> GpsAccuracyService::mostConsistentCluster(const QList<PositionFix> &fixes,
                                                             double maximumAccuracyMeters, double clusterRadiusMeters)
{
    QList<PositionFix> kept;
    for (const PositionFix &fix : fixes) {
        if (isUsableFix(fix, maximumAccuracyMeters))
            kept.append(fix);
    }
    QList<PositionFix> best;
    double bestSum = 0;
    // Each usable fix is tried as the centre, which takes a distance for every pair in both
    // directions, so the input should stay short. Members are near the seed but not always near
    // one another: with a radius of 8 two of them can lie about 16 m apart.
    for (const PositionFix &seed : std::as_const(kept)) {
        QList<PositionFix> cluster;
        double sum = 0;
        for (const PositionFix &fix : std::as_const(kept)) {
            // The distance is already a whole number of metres, so a radius of 8 admits anything
            // below 8.5 m.
            if (distanceMeters(seed, fix) <= clusterRadiusMeters) {
                cluster.append(fix);
                sum += fix.accuracy;
            }
        }
        // Both comparisons are strict, so a later seed that ties on size and sum does not replace
        // an earlier one.
        if (cluster.size() > best.size() || (cluster.size() == best.size() && sum < bestSum)) {
            best = cluster;
            bestSum = sum;
        }
    }
    return best;
}

PositionFix GpsAccuracyService::averageCoordinates(const QList<PositionFix> &fixes)
{
    if (fixes.isEmpty())
        throw std::invalid_argument("Position list cannot be empty");
    double weights = 0;
    double latitude = 0;
    double longitude = 0;
    for (const PositionFix &fix : fixes) {
        const double w = gpsWeight(fix);
        weights += w;
        latitude += fix.latitude * w;
        longitude += fix.longitude * w;
    }
    // Only the coordinates are filled in; the other fields keep the defaults of PositionFix.
    PositionFix centre;
    centre.latitude = latitude / weights;
    centre.longitude = longitude / weights;
    return centre;
}

double GpsAccuracyService::weightedMeanDistanceMeters(const QList<PositionFix> &fixes, const PositionFix &centre)
{
    double weights = 0;
    double sum = 0;
    for (const PositionFix &fix : fixes) {
        const double w = gpsWeight(fix);
        weights += w;
        sum += distanceMeters(fix, centre) * w;
    }
    return weights > 0 ? sum / weights : 0;
}

PositionFix GpsAccuracyService::stabilizedPosition(const QList<PositionFix> &fixes, int minimumFixes,
                                                   double clusterRadiusMeters, double maximumAccuracyMeters)
{
    QList<PositionFix> kept;
    for (const PositionFix &fix : fixes) {
        if (isUsableFix(fix, maximumAccuracyMeters))
            kept.append(fix);
    }
    if (kept.size() < minimumFixes)
        throw std::invalid_argument("At least " + std::to_string(minimumFixes) + " accurate GPS readings are required.");
    const QList<PositionFix> cluster = mostConsistentCluster(kept, maximumAccuracyMeters, clusterRadiusMeters);
    if (cluster.size() < minimumFixes)
        throw std::invalid_argument("GPS readings did not form a stable "
                                    + QString::number(clusterRadiusMeters, 'f', 0).toStdString()
                                    + "m location cluster.");

    const PositionFix centre = averageCoordinates(cluster);
    // The cluster has a first element here even when minimumFixes is 0, because averageCoordinates
    // has already thrown for an empty list. Altitude, heading and speed are taken from this single
    // most accurate fix, not averaged.
    const PositionFix *bestFix = &cluster.first();
    for (const PositionFix &fix : cluster) {
        if (fix.accuracy < bestFix->accuracy)
            bestFix = &fix;
    }
    const double spread = weightedMeanDistanceMeters(cluster, centre);
    const double best = bestFix->accuracy;

    PositionFix result;
    result.latitude = centre.latitude;
    result.longitude = centre.longitude;
    result.timestamp = Clock::current().now();
    // Error and spread combine as a root of squares: a best accuracy of 3 m with a spread of 4 m
    // gives 5 m. The max keeps floating-point rounding from reporting slightly better than the
    // best fix.
    result.accuracy = std::max(best, std::sqrt(best * best + spread * spread));
    result.altitude = bestFix->altitude;
    result.altitudeAccuracy = bestFix->altitudeAccuracy;
    result.heading = bestFix->heading;
    result.headingAccuracy = bestFix->headingAccuracy;
    result.speed = bestFix->speed;
    result.speedAccuracy = bestFix->speedAccuracy;
    result.floor = std::nullopt;
    result.isMocked = false;
    return result;
}
