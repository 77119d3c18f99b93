#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class AppState;
class RealtimeChannel;
class Timer;

// Plot verification monitoring of AppState: the backend decides each plot's verification
// status; the realtime channel "public:plots_verification" and a 30 s poll bring those
// decisions to the signed-in farmer's plots, each change stored and logged as an
// "EUDR Audit" activity. AppState derives from this class.
class AppStatePlotVerification
{
public:
    static constexpr std::chrono::milliseconds statusPollInterval{30000};

    // The realtime channel while subscribed, else null; the poll timer while running.
    RealtimeChannel *plotVerificationChannel = nullptr;
    std::unique_ptr<Timer> statusPollTimer;

    // Subscribes the channel and starts the poll timer, replacing earlier ones. Once
    // started, a role change that drops the channel is mended as soon as the farmer's
    // plots are loaded again.
    void startPlotVerificationMonitoring();
    // Cancels the poll timer (the lock and dispose).
    void stopPlotVerificationPolling();
    // Unsubscribes and forgets the channel.
    void unsubscribePlotVerificationChannel();

    void startStatusPollingTimer();
    // One poll: nothing without an active backend or without plots (offline it is tried,
    // fails and is logged); never fails towards the caller.
    QCoro::Task<> checkPlotVerificationStatuses();
    void subscribeToPlotVerificationRealtime();
    // True when a plot in the list changed to the new status.
    bool updatePlotVerificationStatusLocal(const QString &plotId, const QString &newStatus, bool notify = true);

protected:
    AppStatePlotVerification() = default;
    ~AppStatePlotVerification();

private:
    AppState &verificationCore();
    void resumeVerificationChannelIfNeeded();

    bool m_verificationMonitoring = false;
    quint64 m_verificationListener = 0;
};
