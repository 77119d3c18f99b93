/*
 * Measures and filters position fixes. A PositionStream passes each fix through offer, which uses
 * distanceTo to hold back those too near the last delivered one, and emits the rest.
 */
#include "platform/geolocation.h"

#include "platform/platform_registry.h"


#include <cmath>

bool PositionFix::hasCoordinates() const
{
    return std::isfinite(latitude) && std::isfinite(longitude);
}

double PositionFix::distanceTo(const PositionFix &other) const
{
    if (!hasCoordinates() || !other.hasCoordinates())
        return unknown;
    // The haversine distance on the mean Earth sphere, as QtPositioning measures it.
    constexpr double earthMeanRadiusMetres = 6371.0072 * 1000;
    constexpr double toRadians = 3.14159265358979323846 / 180;
    const double halfLatitude = std::sin((other.latitude - latitude) * toRadians / 2);
    const double halfLongitude = std::sin((other.longitude - longitude) * toRadians / 2);
    const double y = halfLatitude * halfLatitude
        + std::cos(latitude * toRadians) * std::cos(other.latitude * toRadians) * halfLongitude * halfLongitude;
    // For latitudes 0 and 1 on one meridian, y is the squared sine of half a degree, the angle
    // comes back as one degree, and the result is about 111,195 m.
    return 2 * std::asin(std::sqrt(y)) * earthMeanRadiusMetres;
}

LocationServiceDisabledError::LocationServiceDisabledError()
    : std::runtime_error(errorTypeName(ErrorKind::locationServiceDisabled).toStdString()
                         + ": The location services on the device are disabled.")
{
}

// The bare sentence, whereas what() puts the error type's name before it.
QString LocationServiceDisabledError::errorMessage() const
{
    return QStringLiteral("The location services on the device are disabled.");
}

PositionStream::PositionStream(const PositionStreamSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void PositionStream::offer(const PositionFix &fix)
{
    // Distance is measured from the last delivered fix, not the last one seen, so slow movement
    // adds up: with a filter of 10, fixes 4 m and 8 m away are held back and one at 10 m is
    // delivered.
    if (fix.hasCoordinates() && m_lastDelivered && m_settings.distanceFilterMeters > 0) {
        const double moved = fix.distanceTo(*m_lastDelivered);
        if (std::isfinite(moved) && moved < m_settings.distanceFilterMeters)
            return;
    }
    // A fix without coordinates is still emitted, but must not become the reference point, or the
    // next distance would be NaN and the filter would let that fix through.
    if (fix.hasCoordinates())
        m_lastDelivered = fix;
    Q_EMIT positionReceived(fix);
}

Geolocation *Geolocation::current()
{
    return PlatformRegistry::find<Geolocation>();
}
