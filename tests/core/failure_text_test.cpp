// The text a caught failure carries: an exception's what(), nothing for anything else.
#include "utils/failure_text.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(FailureText, IsAnExceptionsWhatAndNothingElse)
{
    const struct {
        std::exception_ptr error;
        std::optional<QString> expected;
    } cases[] = {
        {std::make_exception_ptr(StateError(QStringLiteral("Bad state: closed"))), QStringLiteral("Bad state: closed")},
        {std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {std::make_exception_ptr(QStringLiteral("plain text")), std::nullopt},
        {std::make_exception_ptr(7), std::nullopt},
        {std::exception_ptr(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FailureText::of(c.error), c.expected) << c.expected.value_or(QStringLiteral("-")).toStdString();
}

} // namespace
