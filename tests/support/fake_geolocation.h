#pragma once

#include "devices/qt_geolocation.h"
#include "platform/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include <chrono>
#include <memory>
#include <utility>

// Position fixes scripted by the test and delivered on the fake clock: each scripted fix is
// due a given time after a stream starts; pushFix() delivers at once to every open stream.
// Service and permission states are plain fields.
class ScriptedGeolocation final : public Geolocation
{
public:
    bool servicesEnabled = true;
    LocationPermission permission = LocationPermission::whileInUse;
    // What a permission request turns a denied permission into.
    LocationPermission permissionAfterRequest = LocationPermission::whileInUse;
    int permissionRequests = 0;
    int streamsOpened = 0;

    void scheduleFix(std::chrono::milliseconds afterStart, const PositionFix &fix);
    void pushFix(const PositionFix &fix);
    void pushError(const QString &error);
    int openStreams() const;

    QCoro::Task<bool> isLocationServiceEnabled() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    std::unique_ptr<PositionStream> positionStream(const PositionStreamSettings &settings) override;

    // A fix at a point with an accuracy (and optionally a speed); it is stamped with the fake
    // time when it is delivered.
    static PositionFix fixAt(double latitude, double longitude, double accuracy, double speed = PositionFix::unknown);

private:
    QList<std::pair<std::chrono::milliseconds, PositionFix>> m_script;
    QList<QPointer<PositionStream>> m_streams;
};

// QtPositioning's NMEA source replaying a recorded log at its own pace on the fake clock:
// the sentences of one fix (one UTC time) are handed to the source together, each fix as
// far after the previous one as the log says. The source turns HDOP into metres with the
// user equivalent range error given here (Qt reports 2 x HDOP x UERE, a 95 % radius).
class NmeaReplayGeolocation final : public QtGeolocation
{
public:
    NmeaReplayGeolocation(QByteArray nmea, double userEquivalentRangeError);
};
