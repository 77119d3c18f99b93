/*
 * Offers QtPositioning as a geolocation service whose sources all come from one replaceable
 * factory. Service state and permission are both answered by hasSource, which makes a source and
 * discards it. positionStream makes a stream with a source of its own; each update passes through
 * positionFixFrom to the stream's offer, and source errors go out as text. Updates run from the
 * stream's construction to its destruction.
 */
#include "devices/qt_geolocation.h"

#include <QtCore/QTimer>
#include <QtPositioning/QGeoCoordinate>
#include <QtPositioning/QGeoPositionInfo>
#include <QtPositioning/QGeoPositionInfoSource>

namespace {

double geoAttribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute attribute)
{
    // Zero would be a real reading, such as a heading due north, so a missing attribute gets a
    // marker of its own.
    return info.hasAttribute(attribute) ? info.attribute(attribute) : PositionFix::unknown;
}

QString geoSourceErrorText(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return QStringLiteral("QGeoPositionInfoSource: location permission denied.");
    case QGeoPositionInfoSource::ClosedError:
        return QStringLiteral("QGeoPositionInfoSource: the location service was turned off.");
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return QStringLiteral("QGeoPositionInfoSource: no position fix arrived in time.");
    case QGeoPositionInfoSource::UnknownSourceError:
    case QGeoPositionInfoSource::NoError:
        // These leave the switch for the general text below, as would a value not listed here.
        break;
    }
    return QStringLiteral("QGeoPositionInfoSource: the position source failed.");
}

// A stream over one positioning source, which it owns.
class QtPositionStream final : public PositionStream
{
public:
    QtPositionStream(const PositionStreamSettings &settings, const QtGeolocation::SourceFactory &factory)
        : PositionStream(settings)
    {
        // The stream is passed as parent, which is how it comes to own the source. An empty
        // factory counts as having no source.
        m_source = factory ? factory(this) : nullptr;
        if (!m_source) {
            // Reported after the caller had a chance to connect.
            QTimer::singleShot(0, this, [this] {
                Q_EMIT errorOccurred(LocationServiceDisabledError().textForm());
            });
            return;
        }
        // Only high and best ask for satellite positioning; the other accuracies accept every
        // method.
        const bool precise = settings.accuracy == LocationAccuracy::high || settings.accuracy == LocationAccuracy::best;
        m_source->setPreferredPositioningMethods(precise ? QGeoPositionInfoSource::SatellitePositioningMethods
                                                         : QGeoPositionInfoSource::AllPositioningMethods);
        connect(m_source, &QGeoPositionInfoSource::positionUpdated, this,
                [this](const QGeoPositionInfo &info) { offer(positionFixFrom(info)); });
        // An error is only reported here; the source is neither stopped nor replaced.
        connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
                [this](QGeoPositionInfoSource::Error error) { Q_EMIT errorOccurred(geoSourceErrorText(error)); });
        // Started after the connections are made, so no early update or error is missed.
        m_source->startUpdates();
    }
    ~QtPositionStream() override
    {
        // The source is null when none could be made. It is deleted later, as a child, by the
        // QObject destructor.
        if (m_source)
            m_source->stopUpdates();
    }

private:
    QGeoPositionInfoSource *m_source = nullptr;
};

} // namespace

PositionFix positionFixFrom(const QGeoPositionInfo &info)
{
    PositionFix fix;
    // An invalid coordinate gives NaN for latitude and longitude, and a two-dimensional fix gives
    // NaN for altitude.
    const QGeoCoordinate coordinate = info.coordinate();
    fix.latitude = coordinate.latitude();
    fix.longitude = coordinate.longitude();
    fix.altitude = coordinate.altitude();
    fix.timestamp = info.timestamp();
    fix.accuracy = geoAttribute(info, QGeoPositionInfo::HorizontalAccuracy);
    fix.altitudeAccuracy = geoAttribute(info, QGeoPositionInfo::VerticalAccuracy);
    fix.heading = geoAttribute(info, QGeoPositionInfo::Direction);
    fix.headingAccuracy = geoAttribute(info, QGeoPositionInfo::DirectionAccuracy);
    fix.speed = geoAttribute(info, QGeoPositionInfo::GroundSpeed);
    return fix;
}


QtGeolocation::SourceFactory QtGeolocation::defaultSourceFactory()
{
    // createDefaultSource returns null when no positioning plugin can serve, which callers read as
    // services off.
    return [](QObject *parent) { return QGeoPositionInfoSource::createDefaultSource(parent); };
}

QtGeolocation::QtGeolocation(SourceFactory factory) : m_factory(std::move(factory)) {}

bool QtGeolocation::hasSource() const
{
    if (!m_factory)
        return false;
    // Made without a parent, so the unique_ptr is its sole owner and deletes it on return. Nothing
    // is cached: each call asks again and notices a source that has come or gone.
    std::unique_ptr<QGeoPositionInfoSource> probe(m_factory(nullptr));
    return probe != nullptr;
}

QCoro::Task<bool> QtGeolocation::isLocationServiceEnabled()
{
    co_return hasSource();
}

QCoro::Task<LocationPermission> QtGeolocation::checkPermission()
{
    // Only two answers are given: whileInUse with a source, denied without one.
    LocationPermission permission = LocationPermission::denied;
    if (hasSource())
        permission = LocationPermission::whileInUse;
    co_return permission;
}

QCoro::Task<LocationPermission> QtGeolocation::requestPermission()
{
    // There is nothing to ask on this platform: the answer is what checkPermission gives.
    LocationPermission permission = co_await checkPermission();
    co_return permission;
}

std::unique_ptr<PositionStream> QtGeolocation::positionStream(const PositionStreamSettings &settings)
{
    // The factory is used only during the stream's construction, so the stream keeps no reference
    // to m_factory.
    return std::make_unique<QtPositionStream>(settings, m_factory);
}
