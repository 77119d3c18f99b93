/*
 * Solves the inverse geodesic problem by iteration, from degrees to metres. The latitudes are
 * first reduced for the flattening, then the longitude difference on an auxiliary sphere is
 * refined until it settles, and a series turns the resulting arc into a length on the ellipsoid. A
 * result of 0 stands for coincident points as well as for failure, so a caller cannot tell them
 * apart.
 */
#include "services/plots/geodesic_distance.h"

#include <cmath>
#include <numbers>

namespace GeodesicDistance {

namespace {
constexpr double kVincentyA = 6378137.0;
constexpr double kVincentyF = 1.0 / 298.257223563;
constexpr double kVincentyB = kVincentyA * (1.0 - kVincentyF);
constexpr double kVincentyRad = std::numbers::pi / 180.0;
} // namespace

double vincentyMeters(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double L = (longitude2 - longitude1) * kVincentyRad;
    const double U1 = std::atan((1 - kVincentyF) * std::tan(latitude1 * kVincentyRad));
    const double U2 = std::atan((1 - kVincentyF) * std::tan(latitude2 * kVincentyRad));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    double lambda = L;
    double sinSigma = 0, cosSigma = 0, sigma = 0, cosSqAlpha = 0, cos2SigmaM = 0;
    bool settled = false;
    // A NaN coordinate never meets the settling test, because comparisons with NaN are false, so
    // it uses up the 200 passes and ends as unsettled.
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);
        sinSigma = std::sqrt((cosU2 * sinLambda) * (cosU2 * sinLambda)
                             + (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda) * (cosU1 * sinU2 - sinU1 * cosU2 * cosLambda));
        // Leaving here also keeps the division by sinSigma below from being 0 / 0.
        if (sinSigma == 0)
            return 0; // the same point
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cosSqAlpha = 1 - sinAlpha * sinAlpha;
        // With both points on the equator sinAlpha is 1 or -1, so cosSqAlpha is 0 and the quotient
        // would be 0 / 0.
        cos2SigmaM = cosSqAlpha != 0 ? cosSigma - 2 * sinU1 * sinU2 / cosSqAlpha : 0; // equatorial line
        const double C = kVincentyF / 16 * cosSqAlpha * (4 + kVincentyF * (4 - 3 * cosSqAlpha));
        const double previous = lambda;
        lambda = L + (1 - C) * kVincentyF * sinAlpha
            * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
        // The limit is in radians: 1e-12 is about 6 micrometres on the ground, far finer than the
        // whole metre returned.
        if (std::fabs(lambda - previous) <= 1e-12) {
            settled = true;
            break;
        }
    }
    if (!settled)
        return 0;

    const double uSq = cosSqAlpha * (kVincentyA * kVincentyA - kVincentyB * kVincentyB) / (kVincentyB * kVincentyB);
    const double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    const double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    const double deltaSigma = B * sinSigma
        * (cos2SigmaM
           + B / 4
               * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                  - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    const double s = kVincentyB * A * (sigma - deltaSigma);
    if (!std::isfinite(s))
        return 0;
    return std::round(s);
}

} // namespace GeodesicDistance
