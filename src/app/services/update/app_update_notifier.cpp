/*
 * Keeps the outcome of the latest update check as a phase with its result or error text, and
 * signals each change. check() goes from loading to data or error; start() then subscribes to the
 * feed, whose results enter through the same setData().
 */
#include "services/update/app_update_notifier.h"

#include "services/app_state.h"
#include "services/update/app_update_service.h"

AppUpdateNotifier::AppUpdateNotifier(std::unique_ptr<AppUpdateService> service, QObject *parent)
    : QObject(parent), m_service(service ? std::move(service) : std::make_unique<AppUpdateService>())
{
}

AppUpdateNotifier::~AppUpdateNotifier() = default;

void AppUpdateNotifier::setData(const UpdateCheckResult &result)
{
    m_phase = Phase::data;
    m_result = result;
    m_error.clear();
    Q_EMIT stateChanged();
}

QCoro::Task<> AppUpdateNotifier::check()
{
    m_phase = Phase::loading;
    m_result.reset();
    m_error.clear();
    Q_EMIT stateChanged();
    try {
        // An offline start or a failed query comes back as a result with status error, so the
        // phase is then data; the error phase is for what this call throws.
        QCoro::Task<UpdateCheckResult> task = m_service->checkForUpdates();
        const UpdateCheckResult result = co_await task;
        // Overlapping checks: the last result to arrive is the state.
        setData(result);
    } catch (...) {
        m_phase = Phase::error;
        m_result.reset();
        m_error = AppState::describe(std::current_exception());
        Q_EMIT stateChanged();
    }
}

QCoro::Task<> AppUpdateNotifier::start()
{
    QCoro::Task<> first = check();
    co_await first;
    // Reached after a failed first check too, since check() turns the failure into state.
    m_service->subscribeToRealtimeUpdates([this](const UpdateCheckResult &result) {
        setData(result);
    });
}

AppUpdateNotifier &appUpdateStateProvider()
{
    static AppUpdateNotifier *notifier = [] {
        // Not deleted here, so the returned reference outlives its callers.
        auto *made = new AppUpdateNotifier();
        QCoro::connect(made->start(), made, [] {});
        return made;
    }();
    return *notifier;
}
