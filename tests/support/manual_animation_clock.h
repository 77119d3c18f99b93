#pragma once

#include <QtCore/QAnimationDriver>

// While it lives, the animations of this thread run on a clock that moves only when the test
// says so: a test that checks an animation in the middle does not depend on how fast a busy
// machine (or an instrumented build) gets from one line to the next.
class ManualAnimationClock : public QAnimationDriver
{
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    ManualAnimationClock(const ManualAnimationClock &) = delete;
    ManualAnimationClock &operator=(const ManualAnimationClock &) = delete;

    // Moves the clock on and lets the running animations follow.
    void advanceBy(qint64 ms)
    {
        m_elapsed += ms;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};
