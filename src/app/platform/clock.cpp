/*
 * Provides the current clock and timer factory, each taken from PlatformRegistry or else from a
 * static system fallback, and builds sleepFor() on them. The registry is asked on every call, so a
 * replacement installed later is picked up by the next lookup.
 */
#include "platform/clock.h"

#include "platform/platform_registry.h"

#include <QtCore/QTimer>

#include <qcoro/qcorosignal.h>

namespace {

class SystemTimer final : public Timer
{
public:
    SystemTimer()
    {
        m_timer.setTimerType(Qt::CoarseTimer);
        // Forwards QTimer's signal, so users depend on the Timer interface alone.
        connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }
    std::chrono::milliseconds interval() const override { return m_timer.intervalAsDuration(); }

private:
    QTimer m_timer;
};

} // namespace

Clock &Clock::current()
{
    if (Clock *clock = PlatformRegistry::find<Clock>())
        return *clock;
    static SystemClock fallback;
    return fallback;
}

TimerFactory &TimerFactory::current()
{
    if (TimerFactory *factory = PlatformRegistry::find<TimerFactory>())
        return *factory;
    static SystemTimerFactory fallback;
    return fallback;
}

std::unique_ptr<Timer> SystemTimerFactory::createTimer()
{
    return std::make_unique<SystemTimer>();
}

QCoro::Task<> sleepFor(std::chrono::milliseconds duration)
{
    // The timer is owned by the coroutine frame and so survives the suspension; it is destroyed
    // once the wait ends.
    std::unique_ptr<Timer> timer = TimerFactory::current().createTimer();
    // Single shot is set before starting, as one timeout is all the wait needs.
    timer->setSingleShot(true);
    timer->start(duration);
    co_await qCoro(timer.get(), &Timer::timeout);
}
