#pragma once

#include <exception>
#include <initializer_list>

// Loads that run together report the first of their failures, in the order given (null when
// every one ran through).
inline std::exception_ptr firstFailure(std::initializer_list<std::exception_ptr> failures)
{
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            return failure;
    }
    return {};
}
