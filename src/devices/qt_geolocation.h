#pragma once

#include "platform/geolocation.h"

#include <functional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

// The fix a QtPositioning update gives.
PositionFix positionFixFrom(const QGeoPositionInfo &info);

// QtPositioning. Qt 6.4 has no location permission API on Linux, so the permission counts
// as granted whenever a positioning source exists; with no source the services are off.
class QtGeolocation : public Geolocation
{
public:
    using SourceFactory = std::function<QGeoPositionInfoSource *(QObject *parent)>;
    // The system's default positioning source.
    static SourceFactory defaultSourceFactory();

    explicit QtGeolocation(SourceFactory factory = defaultSourceFactory());

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    std::unique_ptr<PositionStream> positionStream(const PositionStreamSettings &settings) override;

private:
    bool hasSource() const;

    SourceFactory m_factory;
};
