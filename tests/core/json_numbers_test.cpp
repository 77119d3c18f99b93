#include "utils/json_numbers.h"

#include <QtCore/QJsonValue>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using JsonNumbers::Rounding;

TEST(JsonNumbers, OnlyValuesThatFitBecomeWholeNumbers)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const struct {
        double value;
        Rounding rounding;
        std::optional<qint64> expected;
    } cases[] = {
        {1.9, Rounding::truncate, 1},
        {1.1, Rounding::up, 2},
        {-1.9, Rounding::truncate, -1},
        {-0.5, Rounding::up, 0},
        {1e15, Rounding::truncate, 1000000000000000},
        // 2^63 is the first double past the largest whole number; -2^63 is the smallest one.
        {9223372036854775807.0, Rounding::truncate, std::nullopt},
        {-9223372036854775808.0, Rounding::truncate, kMin},
        {9223372036854774784.0, Rounding::truncate, 9223372036854774784},
        {1e19, Rounding::truncate, std::nullopt},
        {-1e19, Rounding::truncate, std::nullopt},
        {1e300, Rounding::up, std::nullopt},
        {std::numeric_limits<double>::infinity(), Rounding::truncate, std::nullopt},
        {-std::numeric_limits<double>::infinity(), Rounding::truncate, std::nullopt},
        {std::nan(""), Rounding::truncate, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(JsonNumbers::toWhole(c.value, kMin, kMax, c.rounding), c.expected) << c.value;
        EXPECT_EQ(JsonNumbers::wholeNumber(QJsonValue(c.value), kMin, kMax, c.rounding), c.expected) << c.value;
    }
    EXPECT_EQ(JsonNumbers::toWhole(61, 0, 60), std::nullopt) << "outside the caller's range";
    EXPECT_EQ(JsonNumbers::toWhole(-1, 0, 60), std::nullopt);
    EXPECT_EQ(JsonNumbers::wholeNumber(QJsonValue(QStringLiteral("12"))), std::nullopt) << "a text is no JSON number";
    EXPECT_EQ(JsonNumbers::wholeNumber(QVariant(QStringLiteral("12"))), std::optional<qint64>(12)) << "a stored numeric text";
    EXPECT_EQ(JsonNumbers::wholeNumber(QVariant(1e300)), std::nullopt);
    EXPECT_EQ(JsonNumbers::wholeNumber(QVariant(quint64(1) << 63)), std::nullopt);
    EXPECT_EQ(JsonNumbers::wholeNumber(QVariant()), std::nullopt);
}

TEST(JsonNumbers, OnlyIntegerTypesAreHeldIntegers)
{
    const struct {
        QVariant value;
        std::optional<qint64> expected;
    } cases[] = {
        {QVariant(int(-7)), -7},
        {QVariant(uint(7)), 7},
        {QVariant(qint64(1) << 40), qint64(1) << 40},
        {QVariant(quint64(42)), 42},
        {QVariant(3.0), std::nullopt},
        {QVariant(float(3)), std::nullopt},
        {QVariant(QStringLiteral("12")), std::nullopt},
        {QVariant(true), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonNumbers::heldInteger(c.value), c.expected) << c.value.typeName();
}

TEST(JsonNumbers, OnlyNumberTypesHoldANumber)
{
    const struct {
        QVariant value;
        bool expected;
    } cases[] = {
        {QVariant(2.5), true},
        {QVariant(float(2.5)), true},
        {QVariant(int(-7)), true},
        {QVariant(uint(7)), true},
        {QVariant(qint64(1) << 40), true},
        {QVariant(quint64(42)), true},
        {QVariant::fromValue(short(3)), false},
        {QVariant(QStringLiteral("12")), false},
        {QVariant(true), false},
        {QVariant(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonNumbers::holdsNumber(c.value), c.expected) << c.value.typeName();
}

TEST(JsonNumbers, RealOfReadsAHeldNumberOrAFiniteText)
{
    const struct {
        QVariant value;
        std::optional<double> expected;
    } cases[] = {
        {QVariant(2.5), 2.5},
        {QVariant(int(-7)), -7.0},
        {QVariant(QStringLiteral(" 12.5 ")), 12.5},
        {QVariant(QStringLiteral("12,5")), std::nullopt},
        {QVariant(QStringLiteral("inf")), std::nullopt},
        {QVariant(QString()), std::nullopt},
        {QVariant::fromValue(nullptr), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JsonNumbers::realOf(c.value), c.expected) << c.value.typeName() << ' ' << c.value.toString().toStdString();
}

} // namespace
