#pragma once

#include "platform/geolocation.h"
#include "platform/time_limit.h"
#include "utils/classifiable_error.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// No stable fix came within the request limit.
class GpsLockTimeoutError : public std::runtime_error, public ClassifiableError
{
public:
    GpsLockTimeoutError();
    ErrorKind errorKind() const override { return ErrorKind::timeout; }
    QString errorMessage() const override;
};

// The one outstanding request for an accurate fix, shared by every waiter.
struct GpsPendingFix {
    std::optional<PositionFix> answer;
    TimeLimitNotifier notifier;
};

// Whether the location may be read: services on and the permission granted.
enum class GpsLocationAccess { granted, servicesOff, denied };

// The mapping screen's continuous location lock: one position stream, a window of the
// newest usable fixes turned into a stabilised fix (strict cluster, relaxed fallback),
// an anchor that moves only when the device has really moved, and requests for one
// accurate fix that end after 25 s. Everything runs on the UI event loop; the request
// limit runs on the timer factory.
class GpsLocationLock : public QObject
{
    Q_OBJECT
public:
    static constexpr int lockWindowSize = 12;
    static constexpr int movementWindowSize = 8;
    static constexpr std::chrono::milliseconds anchorReuse{10000};
    static constexpr std::chrono::milliseconds requestLimit{25000};

    explicit GpsLocationLock(QObject *parent = nullptr);
    ~GpsLocationLock() override;

    // Subscribes the position stream (high accuracy, no distance filter) once; nothing
    // without an installed geolocation layer.
    void startContinuousLocationLock();
    bool isSubscribed() const { return m_lockSubscription != nullptr; }

    // One fix of the lock stream.
    void onLocationFix(const PositionFix &fix);
    // Whether a new stabilised fix moves the anchor (feeds the movement window).
    bool shouldMoveLocationAnchor(const PositionFix &stabilised, const PositionFix &raw);
    // Two fixes of the list lie 5 m or more apart.
    static bool hasTravelledAcrossCluster(const QList<PositionFix> &fixes);

    // A stabilised fix: the anchor when accepted at most 10 s ago, else the next accepted
    // one; throws GpsLockTimeoutError after 25 s.
    QCoro::Task<PositionFix> getAccurateLocationFix();

    // Services and permission, asking for the permission once when it is denied.
    static QCoro::Task<GpsLocationAccess> checkAccess();

    // While walking every stabilised fix is accepted and the dot is left to the walk.
    void setWalking(bool walking) { m_walking = walking; }
    bool isWalking() const { return m_walking; }

    const QList<PositionFix> &lockWindow() const { return m_lockWindow; }
    const QList<PositionFix> &movementWindow() const { return m_movementWindow; }
    const std::optional<PositionFix> &stablePosition() const { return m_stablePosition; }
    QDateTime stablePositionAt() const { return m_stablePositionAt; }
    bool hasPendingRequest() const { return m_pendingFix != nullptr; }

Q_SIGNALS:
    // A stabilised fix became the anchor while walking is off: the dot goes there.
    void dotMoved(const PositionFix &anchor);

private:
    std::unique_ptr<PositionStream> m_lockSubscription;
    QList<PositionFix> m_lockWindow;
    QList<PositionFix> m_movementWindow;
    std::optional<PositionFix> m_stablePosition;
    QDateTime m_stablePositionAt;
    std::shared_ptr<GpsPendingFix> m_pendingFix;
    bool m_walking = false;
};
