#pragma once

#include "platform/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPointer>

class FakeTimer;

// A clock that moves only when the test says so; its timers fire as time passes.
class FakeClock final : public Clock
{
public:
    FakeClock();
    ~FakeClock() override;
    QDateTime now() const override { return m_now; }

    void setNow(const QDateTime &now) { m_now = now; }
    // Moves time forward, firing due timers in time order (each at its own due time).
    void advance(std::chrono::milliseconds by);

    void registerTimer(FakeTimer *timer);
    void unregisterTimer(FakeTimer *timer);

private:
    QDateTime m_now;
    QList<FakeTimer *> m_timers;
};

class FakeTimer final : public Timer
{
    Q_OBJECT
public:
    explicit FakeTimer(FakeClock &clock);
    ~FakeTimer() override;

    void start(std::chrono::milliseconds interval) override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }
    std::chrono::milliseconds interval() const override { return m_interval; }

    QDateTime dueAt() const { return m_dueAt; }
    void fire();
    void detach() { m_clock = nullptr; }

private:
    FakeClock *m_clock;
    std::chrono::milliseconds m_interval{0};
    QDateTime m_dueAt;
    bool m_active = false;
    bool m_singleShot = false;
};

class FakeTimerFactory final : public TimerFactory
{
public:
    explicit FakeTimerFactory(FakeClock &clock) : m_clock(clock) {}
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<FakeTimer>(m_clock); }

private:
    FakeClock &m_clock;
};
