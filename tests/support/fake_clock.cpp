/*
 * Keeps a manual time and fires timers against it. Each FakeTimer registers itself with the clock,
 * start() sets its due time from the clock's now, and advance() steps from one due time to the
 * next until the target.
 */
#include "support/fake_clock.h"

#include <QtCore/QCoreApplication>

FakeClock::FakeClock()
    : m_now(QDateTime(QDate(2026, 3, 2), QTime(8, 0)))
{
}

FakeClock::~FakeClock()
{
    // A timer may outlive the clock; once detached it neither unregisters nor becomes active.
    for (FakeTimer *timer : std::as_const(m_timers))
        timer->detach();
}

void FakeClock::registerTimer(FakeTimer *timer) { m_timers.append(timer); }

void FakeClock::unregisterTimer(FakeTimer *timer) { m_timers.removeAll(timer); }

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    // The list is searched afresh each round, because a handler may start, stop or destroy timers.
    for (;;) {
        FakeTimer *next = nullptr;
        for (FakeTimer *timer : std::as_const(m_timers)) {
            if (timer->isActive() && timer->dueAt() <= target && (!next || timer->dueAt() < next->dueAt()))
                next = timer;
        }
        if (!next)
            break;
        // Keeps time from running backwards when setNow() has jumped past a due time.
        m_now = std::max(m_now, next->dueAt());
        next->fire();
        // Let coroutines resumed by the timeout run before time moves on.
        QCoreApplication::processEvents();
    }
    m_now = target;
    QCoreApplication::processEvents();
}

FakeTimer::FakeTimer(FakeClock &clock)
    : m_clock(&clock)
{
    m_clock->registerTimer(this);
}

FakeTimer::~FakeTimer()
{
    if (m_clock)
        m_clock->unregisterTimer(this);
}

void FakeTimer::start(std::chrono::milliseconds interval)
{
    m_interval = interval;
    if (!m_clock)
        return;
    m_dueAt = m_clock->now().addMSecs(interval.count());
    m_active = true;
}

void FakeTimer::fire()
{
    // Updated before the signal, so a handler can restart the timer. A repeating timer counts from
    // its last due time: at 100 ms, advancing 250 fires at 100 and 200. The 1 ms minimum keeps a
    // zero interval from looping forever.
    if (m_singleShot)
        m_active = false;
    else
        m_dueAt = m_dueAt.addMSecs(std::max<qint64>(m_interval.count(), 1));
    Q_EMIT timeout();
}
