// Fixed tables looked up by a text key: only a whole key, letter for letter, finds its row.
#include "utils/key_table.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

namespace {

struct Row {
    const char *key;
    int value;
};

constexpr Row kRows[] = {{"wet_mill", 1}, {"dry_mill", 2}, {"", 3}};

TEST(KeyTable, FindsTheRowOfAWholeKey)
{
    const struct {
        QString key;
        int expected; // 0: no row
    } cases[] = {
        {QStringLiteral("wet_mill"), 1}, {QStringLiteral("dry_mill"), 2}, {QString(), 3},
        {QStringLiteral("Wet_mill"), 0}, {QStringLiteral("dry"), 0},      {QStringLiteral("dry_mill "), 0},
    };
    for (const auto &c : cases) {
        const Row *row = KeyTable::find(kRows, c.key);
        EXPECT_EQ(row ? row->value : 0, c.expected) << c.key.toStdString();
    }
}

} // namespace
