#pragma once

#include "utils/classifiable_error.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

// One position fix as the platform delivers it. A measure the source does not report is
// NaN (so it never passes a finiteness test).
struct KAVENDU_CORE_EXPORT PositionFix {
    static constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

    double latitude = unknown;  // decimal degrees, WGS84
    double longitude = unknown;
    QDateTime timestamp;
    double accuracy = unknown;  // horizontal: radius in metres around the true position
    double altitude = unknown;  // metres
    double altitudeAccuracy = unknown; // vertical accuracy in metres
    double heading = unknown;   // degrees from true north
    double headingAccuracy = unknown;
    double speed = unknown;     // metres per second over ground
    double speedAccuracy = unknown;
    std::optional<int> floor;
    bool isMocked = false;

    bool hasCoordinates() const;
    // Geodesic distance in metres to another fix; NaN when either lacks coordinates.
    double distanceTo(const PositionFix &other) const;
};

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };
enum class LocationAccuracy { lowest, low, medium, high, best };

struct PositionStreamSettings {
    LocationAccuracy accuracy = LocationAccuracy::high;
    // A fix nearer than this to the last delivered one is not delivered; 0 delivers all.
    double distanceFilterMeters = 0;
};

// The device's location services are switched off (or no positioning source exists).
class KAVENDU_CORE_EXPORT LocationServiceDisabledError : public std::runtime_error, public ClassifiableError
{
public:
    LocationServiceDisabledError();
    ErrorKind errorKind() const override { return ErrorKind::locationServiceDisabled; }
    QString errorMessage() const override;
};

// One subscription to the position stream; destroying it ends the subscription.
class KAVENDU_CORE_EXPORT PositionStream : public QObject
{
    Q_OBJECT
public:
    explicit PositionStream(const PositionStreamSettings &settings, QObject *parent = nullptr);
    const PositionStreamSettings &settings() const { return m_settings; }

Q_SIGNALS:
    void positionReceived(const PositionFix &fix);
    // A failure of the source; the stream stays subscribed.
    void errorOccurred(const QString &error);

protected:
    // Delivers `fix` unless the distance filter holds it back.
    void offer(const PositionFix &fix);

private:
    PositionStreamSettings m_settings;
    std::optional<PositionFix> m_lastDelivered;
};

// The geolocation platform: whether location services are on, the location permission and
// position streams.
class KAVENDU_CORE_EXPORT Geolocation
{
public:
    virtual ~Geolocation() = default;

    virtual QCoro::Task<bool> isLocationServiceEnabled() = 0;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    virtual std::unique_ptr<PositionStream> positionStream(const PositionStreamSettings &settings) = 0;

    // The installed layer; nullptr when none is installed.
    static Geolocation *current();
};
