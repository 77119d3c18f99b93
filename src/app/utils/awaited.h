#pragma once

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <initializer_list>
#include <utility>

// Awaiting a call whose failure the caller handles itself. What the call throws comes back
// as an exception pointer (null when it ran through) instead of as a throw, and its result,
// where the caller wants it, goes into `result`. A caller that may have been closed during
// the wait checks that it is still there before it looks at either.
namespace Awaited {

// What a call threw. A task cannot hand back an exception pointer as its value (it keeps
// its own failure as one), so the pointer travels in this box and is taken out of it where
// it is assigned.
struct Failure
{
    std::exception_ptr thrown;
    operator std::exception_ptr() const { return thrown; }
};

template <typename T>
QCoro::Task<Failure> failureOf(QCoro::Task<T> call)
{
    Failure failure;
    try {
        co_await std::move(call);
    } catch (...) {
        failure.thrown = std::current_exception();
    }
    co_return failure;
}

template <typename T, typename Result>
QCoro::Task<Failure> failureOf(QCoro::Task<T> call, Result &result)
{
    Failure failure;
    try {
        result = co_await std::move(call);
    } catch (...) {
        failure.thrown = std::current_exception();
    }
    co_return failure;
}

// The same for a call made inside the wait: `call()` gives the task to await (a lambda that
// awaits several steps, for one).
template <std::invocable Call>
QCoro::Task<Failure> failureOf(Call call)
{
    Failure failure;
    try {
        co_await call();
    } catch (...) {
        failure.thrown = std::current_exception();
    }
    co_return failure;
}

// Of calls awaited side by side, the first failure in the order given (null when every one
// ran through).
inline std::exception_ptr firstFailure(std::initializer_list<std::exception_ptr> failures)
{
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            return failure;
    }
    return {};
}

} // namespace Awaited
