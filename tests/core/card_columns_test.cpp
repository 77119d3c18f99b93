// Cards in columns: the width picks the column count, and cards are dealt round the columns.
#include "utils/card_columns.h"

#include <gtest/gtest.h>

namespace {

TEST(CardColumns, WidthPicksTheColumnCountAtEachBreak)
{
    const struct {
        int width;
        int columns;
    } cases[] = {{1400, 3}, {1350, 3}, {1349, 2}, {750, 2}, {749, 1}, {0, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(CardColumns::forWidth(c.width, 1350, 750), c.columns) << c.width;
}

TEST(CardColumns, DealsCardsRoundTheColumns)
{
    const struct {
        int count;
        int columns;
        int column;
        QList<int> shown;
    } cases[] = {
        {7, 3, 0, {0, 3, 6}}, {7, 3, 2, {2, 5}}, {2, 3, 2, {}}, {4, 1, 0, {0, 1, 2, 3}},
        {4, 0, 0, {}},        {4, 2, 2, {}},     {4, 2, -1, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CardColumns::dealt(c.count, c.columns, c.column), c.shown) << c.count << '/' << c.columns << '/' << c.column;
}

} // namespace
