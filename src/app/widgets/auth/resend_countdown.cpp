/*
 * Counts a wait down from 59 to 0 on a one-second timer and reports each value through changed(),
 * the first one from start() itself. cancel() ends it silently and leaves seconds() as it was.
 */
#include "widgets/auth/resend_countdown.h"

#include "platform/clock.h"

ResendCountdown::ResendCountdown(QObject *parent)
    : QObject(parent)
{
}

ResendCountdown::~ResendCountdown() = default;

void ResendCountdown::start()
{
    cancel();
    m_seconds = kSeconds;
    Q_EMIT changed(m_seconds);
    m_timer = TimerFactory::current().createTimer();
    connect(m_timer.get(), &Timer::timeout, this, &ResendCountdown::tick);
    m_timer->start(std::chrono::seconds(1));
}

void ResendCountdown::cancel()
{
    if (m_timer) {
        m_timer->stop();
        // The timer may be the sender of the tick that cancels it: delete it later.
        m_timer.release()->deleteLater();
    }
}

bool ResendCountdown::isRunning() const
{
    return m_timer && m_timer->isActive();
}

void ResendCountdown::tick()
{
    // At 1 the timer is dropped before 0 is reported, so listeners of that last change already
    // find isRunning() false.
    if (m_seconds > 1) {
        --m_seconds;
    } else {
        cancel();
        m_seconds = 0;
    }
    Q_EMIT changed(m_seconds);
}
