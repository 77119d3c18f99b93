// Fixed vocabularies: a text is one of the words only letter for letter.
#include "utils/word_match.h"

#include <gtest/gtest.h>

namespace {

TEST(WordMatch, MatchesOnlyAWholeWordOfTheList)
{
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {QStringLiteral("approved"), true}, {QStringLiteral("active"), true},  {QStringLiteral("Approved"), false},
        {QStringLiteral("approve"), false}, {QStringLiteral(" active"), false}, {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WordMatch::isOneOf(c.text, {"approved", "verified", "active"}), c.expected) << c.text.toStdString();
    EXPECT_FALSE(WordMatch::isOneOf(QStringLiteral("approved"), {}));
}

} // namespace
