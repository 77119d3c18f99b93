#pragma once

#include "platform/clock.h"
#include "utils/core_export.h"

#include <QtCore/QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// Tells a waiting coroutine that one of the things it waits for happened.
class KAVENDU_CORE_EXPORT TimeLimitNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void settled();
};

namespace TimeLimit {

namespace detail {
template <typename T>
struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    TimeLimitNotifier notifier;
};

template <typename T>
QCoro::Task<> runRacer(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state)
{
    try {
        T result = co_await std::move(task);
        state->value.emplace(std::move(result));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    Q_EMIT state->notifier.settled();
}
} // namespace detail

// Awaits `task` for at most `limit` on the installed timer factory. Gives the task's value,
// rethrows what it threw, or gives nothing when the limit passed first; a task that ends
// after the limit finishes on its own and its result is dropped.
template <typename T>
QCoro::Task<std::optional<T>> await(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto state = std::make_shared<detail::RaceState<T>>();
    std::unique_ptr<Timer> timer = TimerFactory::current().createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &Timer::timeout, &state->notifier, &TimeLimitNotifier::settled);
    detail::runRacer<T>(std::move(task), state);
    if (!state->done) {
        timer->start(limit);
        co_await qCoro(&state->notifier, &TimeLimitNotifier::settled);
    }
    timer->stop();
    if (state->error)
        std::rethrow_exception(state->error);
    if (!state->done)
        co_return std::nullopt;
    std::optional<T> result = std::move(state->value);
    co_return result;
}

} // namespace TimeLimit
