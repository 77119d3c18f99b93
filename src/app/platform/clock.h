#pragma once

#include "utils/core_export.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

// One source of time for the whole application, so tests can move time forward.
class KAVENDU_CORE_EXPORT Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;  // local time
    QDateTime nowUtc() const { return now().toUTC(); }
    qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }

    // The installed clock (the system clock unless a test installed another).
    static Clock &current();
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A timer made by the timer factory. Its timeout follows the installed clock.
class KAVENDU_CORE_EXPORT Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual std::chrono::milliseconds interval() const = 0;

Q_SIGNALS:
    void timeout();
};

class KAVENDU_CORE_EXPORT TimerFactory
{
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    static TimerFactory &current();
};

// Real timers on QTimer.
class SystemTimerFactory final : public TimerFactory
{
public:
    std::unique_ptr<Timer> createTimer() override;
};

// Suspends the calling coroutine for the given time on the installed clock.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration);
