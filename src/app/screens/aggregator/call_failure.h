#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

// What a call threw: null when it ran through. It stands in for the exception itself.
struct CallFailure {
    std::exception_ptr error;
    operator std::exception_ptr() const { return error; }
};

// Awaits `call()` and hands back what it threw. A screen awaits this, checks that it still
// exists, and then shows the failure or the result.
template <class Call>
QCoro::Task<CallFailure> failureOf(Call call)
{
    CallFailure outcome;
    try {
        co_await call();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}
