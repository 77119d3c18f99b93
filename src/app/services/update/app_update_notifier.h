#pragma once

#include "services/update/app_release_info.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppUpdateService;

// The update state the application root and the More screen read: loading, a check
// result, or an error.
class AppUpdateNotifier : public QObject
{
    Q_OBJECT
public:
    enum class Phase { loading, data, error };

    // Takes the service; null makes one that reads the build settings.
    explicit AppUpdateNotifier(std::unique_ptr<AppUpdateService> service = {}, QObject *parent = nullptr);
    ~AppUpdateNotifier() override;

    Phase phase() const { return m_phase; }
    bool isLoading() const { return m_phase == Phase::loading; }
    // The result while the state holds data.
    const std::optional<UpdateCheckResult> &result() const { return m_result; }
    QString errorText() const { return m_error; }
    // A result whose status is a soft or critical update.
    bool hasKnownUpdate() const { return m_result && m_result->hasUpdate(); }

    AppUpdateService &service() { return *m_service; }

    // Loading, then the check's result (or the error it threw).
    QCoro::Task<> check();
    // What creation of the provider does: a check, then the feed subscription.
    QCoro::Task<> start();

Q_SIGNALS:
    void stateChanged();

private:
    void setData(const UpdateCheckResult &result);

    std::unique_ptr<AppUpdateService> m_service;
    Phase m_phase = Phase::loading;
    std::optional<UpdateCheckResult> m_result;
    QString m_error;
};

// The process's update state, made (and started) on first use.
AppUpdateNotifier &appUpdateStateProvider();
