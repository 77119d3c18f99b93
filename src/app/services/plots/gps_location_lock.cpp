/*
 * Turns the position stream into one steady anchor and hands it to whoever asks for an accurate
 * fix. Readings enter through onLocationFix, which clusters the recent ones, lets
 * shouldMoveLocationAnchor judge the result unless walking is on, and then stores the anchor,
 * announces it and answers the waiting request. getAccurateLocationFix starts the stream if needed
 * and either reuses a fresh anchor or waits on the shared request. checkAccess stands apart and
 * touches none of this state.
 */
#include "services/plots/gps_location_lock.h"

#include "platform/clock.h"
#include "services/plots/gps_accuracy_service.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcGpsLock, "kavendu.gps")

namespace {

constexpr char kGpsLockTimeoutText[] = "Could not obtain a stable GPS lock within 25 seconds.";

} // namespace

GpsLockTimeoutError::GpsLockTimeoutError()
    : std::runtime_error(kGpsLockTimeoutText)
{
}

QString GpsLockTimeoutError::errorMessage() const
{
    return QString::fromLatin1(kGpsLockTimeoutText);
}

// Waits until the shared request is answered (a named function: coroutine frames keep no
// file-local types).
QCoro::Task<PositionFix> gpsLockAwaitAnswer(std::shared_ptr<GpsPendingFix> pending)
{
    // The answer is looked at first because the signal may have fired already, and waiting for it
    // then would last until the time limit. The coroutine's own shared pointer keeps the notifier
    // alive during the wait.
    if (!pending->answer)
        co_await qCoro(&pending->notifier, &TimeLimitNotifier::settled);
    PositionFix fix = *pending->answer;
    co_return fix;
}

GpsLocationLock::GpsLocationLock(QObject *parent)
    : QObject(parent)
{
}

GpsLocationLock::~GpsLocationLock() = default;

void GpsLocationLock::startContinuousLocationLock()
{
    // Repeated calls are harmless, and after a failed start the pointer is still null, so the next
    // call tries again.
    if (m_lockSubscription)
        return;
    Geolocation *geo = Geolocation::current();
    if (!geo)
        return;
    PositionStreamSettings settings;
    settings.accuracy = LocationAccuracy::high;
    settings.distanceFilterMeters = 0;
    m_lockSubscription = geo->positionStream(settings);
    if (!m_lockSubscription)
        return;
    connect(m_lockSubscription.get(), &PositionStream::positionReceived, this, &GpsLocationLock::onLocationFix);
    connect(m_lockSubscription.get(), &PositionStream::errorOccurred, this, [](const QString &error) {
        qCWarning(lcGpsLock).noquote() << QStringLiteral("[GisPlotMappingScreen] GPS location lock stream error: ") + error;
    });
}

void GpsLocationLock::onLocationFix(const PositionFix &fix)
{
    if (!GpsAccuracyService::isUsableFix(fix, GpsAccuracyService::usableAccuracyMeters))
        return;
    m_lockWindow.append(fix);
    while (m_lockWindow.size() > lockWindowSize)
        m_lockWindow.removeFirst();

    // These three values must match the cluster call that was used, because stabilizedPosition
    // applies them again. Four fixes of 4 m and two of 15 m, all close together, fail the strict
    // test with 4 of 5 but pass the relaxed one with 6 of 3.
    int minimum = 5;
    double radius = 8;
    double accuracy = 5;
    QList<PositionFix> cluster = GpsAccuracyService::mostConsistentCluster(m_lockWindow, 5, 8);
    if (cluster.size() < 5) {
        minimum = 3;
        radius = 25;
        accuracy = 20;
        cluster = GpsAccuracyService::mostConsistentCluster(m_lockWindow, 20, 25);
    }
    if (cluster.size() < minimum)
        return;
    // Clustering the cluster again keeps it whole, since its old seed still reaches every member,
    // so the minimum tested above also holds inside this call.
    const PositionFix stabilised = GpsAccuracyService::stabilizedPosition(cluster, minimum, radius, accuracy);
    // While walking the second test is not evaluated, so the movement window is not fed.
    if (!m_walking && !shouldMoveLocationAnchor(stabilised, fix))
        return;

    m_stablePosition = stabilised;
    m_stablePositionAt = Clock::current().now();
    if (!m_walking)
        Q_EMIT dotMoved(stabilised);
    // The answer is stored before the signal, because the woken waiter reads it at once.
    if (m_pendingFix && !m_pendingFix->answer) {
        m_pendingFix->answer = stabilised;
        Q_EMIT m_pendingFix->notifier.settled();
    }
}

bool GpsLocationLock::shouldMoveLocationAnchor(const PositionFix &stabilised, const PositionFix &raw)
{
    if (!m_stablePosition)
        return true;
    // The threshold is 1.5 times the worse accuracy, held between 12 and 25 m: 5 m gives 12, 10 m
    // gives 15 and 20 m gives 25.
    const double threshold = std::max(12.0, std::min(25.0, 1.5 * std::max(m_stablePosition->accuracy, stabilised.accuracy)));
    // A return to the anchor's neighbourhood discards the evidence of movement, so stray jumps do
    // not add up over time.
    if (GpsAccuracyService::distanceMeters(*m_stablePosition, stabilised) < threshold) {
        m_movementWindow.clear();
        return false;
    }
    m_movementWindow.append(raw);
    while (m_movementWindow.size() > movementWindowSize)
        m_movementWindow.removeFirst();
    const QList<PositionFix> cluster = GpsAccuracyService::mostConsistentCluster(m_movementWindow, 20, 25);
    if (cluster.size() < 3)
        return false;
    int moving = 0;
    for (const PositionFix &f : cluster) {
        if (std::isfinite(f.speed) && f.speed >= 0.7)
            ++moving;
    }
    // Distance alone does not move the anchor: two members must report walking speed, or the
    // cluster itself must be stretched out. Clearing the window makes the next move gather fresh
    // evidence.
    if (moving >= 2 || hasTravelledAcrossCluster(cluster)) {
        m_movementWindow.clear();
        return true;
    }
    return false;
}

bool GpsLocationLock::hasTravelledAcrossCluster(const QList<PositionFix> &fixes)
{
    for (qsizetype i = 0; i < fixes.size(); ++i) {
        for (qsizetype j = i + 1; j < fixes.size(); ++j) {
            if (GpsAccuracyService::distanceMeters(fixes.at(i), fixes.at(j)) >= 5)
                return true;
        }
    }
    return false;
}

QCoro::Task<PositionFix> GpsLocationLock::getAccurateLocationFix()
{
    startContinuousLocationLock();
    if (m_stablePosition && m_stablePositionAt.isValid()
        && m_stablePositionAt.msecsTo(Clock::current().now()) <= anchorReuse.count()) {
        PositionFix anchor = *m_stablePosition;
        co_return anchor;
    }
    std::shared_ptr<GpsPendingFix> pending = m_pendingFix;
    if (!pending) {
        pending = std::make_shared<GpsPendingFix>();
        m_pendingFix = pending;
    }
    // The lock can be destroyed during the wait, so members may be touched afterwards only through
    // this guard.
    QPointer<GpsLocationLock> guard(this);
    std::optional<PositionFix> result = co_await TimeLimit::await(gpsLockAwaitAnswer(pending), requestLimit);
    // Another waiter may have cleared the request and a newer one may have taken its place; the
    // comparison keeps that newer one.
    if (guard && m_pendingFix == pending)
        m_pendingFix.reset();
    if (!result)
        throw GpsLockTimeoutError();
    PositionFix fix = *result;
    co_return fix;
}

QCoro::Task<GpsLocationAccess> GpsLocationLock::checkAccess()
{
    Geolocation *geo = Geolocation::current();
    if (!geo)
        co_return GpsLocationAccess::servicesOff;
    const bool enabled = co_await geo->isLocationServiceEnabled();
    if (!enabled)
        co_return GpsLocationAccess::servicesOff;
    // Services are checked before this, so a user whose location is switched off is not asked for
    // a permission.
    LocationPermission permission = co_await geo->checkPermission();
    if (permission == LocationPermission::deniedForever)
        co_return GpsLocationAccess::denied;
    if (permission == LocationPermission::denied) {
        permission = co_await geo->requestPermission();
        if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever)
            co_return GpsLocationAccess::denied;
    }
    co_return GpsLocationAccess::granted;
}
