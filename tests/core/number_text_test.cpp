// Numbers typed into a field: the whole trimmed text is one number or there is none.
#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NumberText, ReadsTheWholeTrimmedTextOrNothing)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        QString text;
        std::optional<double> real;
        std::optional<double> finite;
        std::optional<qint64> whole;
    } cases[] = {
        {QStringLiteral(" 12 "), 12.0, 12.0, 12},
        {QStringLiteral("-3"), -3.0, -3.0, -3},
        {QStringLiteral("2.5"), 2.5, 2.5, std::nullopt},
        {QStringLiteral("1e3"), 1000.0, 1000.0, std::nullopt},
        {QStringLiteral("2,5"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("12 kg"), std::nullopt, std::nullopt, std::nullopt},
        {QStringLiteral("inf"), infinity, std::nullopt, std::nullopt},
        {QStringLiteral("   "), std::nullopt, std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NumberText::real(c.text), c.real) << c.text.toStdString();
        EXPECT_EQ(NumberText::finiteReal(c.text), c.finite) << c.text.toStdString();
        EXPECT_EQ(NumberText::whole(c.text), c.whole) << c.text.toStdString();
    }
}

} // namespace
