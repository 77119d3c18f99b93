#pragma once

#include <QtCore/QObject>

#include <memory>

class Timer;

// The 59-second wait before a one-time code may be sent again, ticking once a second on
// the installed timer factory. 0 means resending is allowed.
class ResendCountdown : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSeconds = 59;

    explicit ResendCountdown(QObject *parent = nullptr);
    ~ResendCountdown() override;

    // Restarts at 59 with a single timer, whether or not one runs.
    void start();
    void cancel();
    int seconds() const { return m_seconds; }
    bool isRunning() const;

Q_SIGNALS:
    void changed(int seconds);

private:
    void tick();

    std::unique_ptr<Timer> m_timer;
    int m_seconds = 0;
};
