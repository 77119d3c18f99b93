#pragma once

// Distances between two points on the WGS84 ellipsoid.
namespace GeodesicDistance {

// Vincenty's inverse formula in metres, rounded to the nearest whole metre. A result that
// is not a finite number (a coordinate that is not, or nearly antipodal points for which
// the iteration does not settle) counts as 0.
double vincentyMeters(double latitude1, double longitude1, double latitude2, double longitude2);

} // namespace GeodesicDistance
