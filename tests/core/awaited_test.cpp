// Awaiting a call whose failure the caller handles: what it throws comes back as a pointer,
// its result where asked for, whether the call is a task or made inside the wait.
#include "support/test_environment.h"
#include "utils/awaited.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

QCoro::Task<int> answer(bool fail)
{
    if (fail)
        throw std::runtime_error("refused");
    co_return 42;
}

std::string messageOf(const std::exception_ptr &thrown)
{
    if (!thrown)
        return {};
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception &e) {
        return e.what();
    }
}

TEST(Awaited, AFailureComesBackAsItsPointerAndAResultWhereAskedFor)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the call throws" : "the call runs through");
        const std::string expected = fail ? "refused" : "";
        int result = 0;
        std::exception_ptr asTask, withResult, asCall;
        int steps = 0;
        runTask([&]() -> QCoro::Task<> {
            asTask = co_await Awaited::failureOf(answer(fail));
            withResult = co_await Awaited::failureOf(answer(fail), result);
            asCall = co_await Awaited::failureOf([&]() -> QCoro::Task<> {
                ++steps;
                co_await answer(fail);
                ++steps;
            });
        }());
        EXPECT_EQ(messageOf(asTask), expected);
        EXPECT_EQ(messageOf(withResult), expected);
        EXPECT_EQ(messageOf(asCall), expected);
        EXPECT_EQ(result, fail ? 0 : 42);
        EXPECT_EQ(steps, fail ? 1 : 2) << "a call that throws stops where it threw";
    }
}

TEST(Awaited, TheFirstFailureInTheGivenOrderIsReported)
{
    const auto refused = [](const char *why) { return std::make_exception_ptr(std::runtime_error(why)); };
    EXPECT_EQ(messageOf(Awaited::firstFailure({})), "");
    EXPECT_EQ(messageOf(Awaited::firstFailure({nullptr, nullptr})), "");
    EXPECT_EQ(messageOf(Awaited::firstFailure({nullptr, refused("second"), refused("third")})), "second");
    EXPECT_EQ(messageOf(Awaited::firstFailure({refused("first"), nullptr, refused("third")})), "first");
}

} // namespace
