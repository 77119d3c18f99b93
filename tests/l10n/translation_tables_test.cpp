/*
 * Checks the English and Swahili text tables against each other and against rules for keys and
 * texts. The row lists are read where duplicates matter, and the hash maps where a text is looked
 * up by key. Two helpers reduce rows and texts to sets, so the order of rows or placeholders plays
 * no part. Nothing is changed, so the tests can run in any order.
 */
#include "l10n/app_localizations.h"
#include "l10n/translation_tables.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

// A set hides repeated keys, so the row counts have to be checked separately.
QSet<QString> keysOf(std::span<const TranslationEntry> rows)
{
    QSet<QString> keys;
    for (const TranslationEntry &row : rows)
        keys.insert(QString::fromUtf8(row.key));
    return keys;
}

// Returns the names without braces, each once however often it occurs. Only letters and
// underscores are matched, so a name with a digit in it would not be seen.
QSet<QString> placeholdersOf(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([A-Za-z_]+)\\}"));
    QSet<QString> names;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

TEST(TranslationTables, BothTablesHoldTheSame397KeysOnce)
{
    const auto english = TranslationTables::englishEntries();
    const auto swahili = TranslationTables::swahiliEntries();
    // Adding or removing a key means changing this number in all four size checks, and the key has
    // to go into both tables.
    EXPECT_EQ(english.size(), 397u);
    EXPECT_EQ(swahili.size(), 397u);
    // No key is listed twice: the hash maps hold as many keys as there are rows.
    EXPECT_EQ(TranslationTables::english().size(), 397);
    EXPECT_EQ(TranslationTables::swahili().size(), 397);
    EXPECT_EQ(keysOf(english), keysOf(swahili));
}

TEST(TranslationTables, EveryTextIsANonEmptySingleLine)
{
    for (const auto *table : {&TranslationTables::english(), &TranslationTables::swahili()}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();
            EXPECT_FALSE(it.value().contains(QLatin1Char('\n'))) << it.key().toStdString();
            // Texts must carry no blanks at either end.
            EXPECT_EQ(it.value(), it.value().trimmed()) << it.key().toStdString();
        }
    }
}

TEST(TranslationTables, SwahiliKeepsEveryPlaceholderOfTheEnglishText)
{
    int withPlaceholders = 0;
    const auto &swahili = TranslationTables::swahili();
    for (const TranslationEntry &row : TranslationTables::englishEntries()) {
        const QString key = QString::fromUtf8(row.key);
        const QSet<QString> english = placeholdersOf(QString::fromUtf8(row.text));
        withPlaceholders += english.isEmpty() ? 0 : 1;
        // The sets must be equal, so a placeholder that occurs only in the Swahili text fails as
        // well as one that was dropped or renamed.
        EXPECT_EQ(english, placeholdersOf(swahili.value(key))) << row.key;
    }
    // role, time, source and count appear in six texts.
    EXPECT_EQ(withPlaceholders, 6);
}

TEST(TranslationTables, KeysAreSnakeCaseOrTheEightPhraseKeys)
{
    static const QRegularExpression identifier(QStringLiteral("^[a-z][a-z0-9_]*$"));
    // Grade keys are the exception that may hold capitals, in two parts after the prefix, as in
    // intake_grade_A_B.
    static const QRegularExpression gradeKey(QStringLiteral("^intake_grade_[A-Z]+_[A-Z]+$"));
    const QStringList phrases = {QStringLiteral("Add Duvevor"), QStringLiteral("Import roster"),
                                 QStringLiteral("Today"),       QStringLiteral("Yesterday"),
                                 QStringLiteral("This Week"),   QStringLiteral("This Month"),
                                 QStringLiteral("This Year"),   QStringLiteral("Older")};
    int phraseKeys = 0;
    for (const QString &key : TranslationTables::english().keys()) {
        if (phrases.contains(key)) {
            ++phraseKeys;
            // The English text of a phrase key is the key itself.
            EXPECT_EQ(TranslationTables::english().value(key), key);
            continue;
        }
        EXPECT_TRUE(identifier.match(key).hasMatch() || gradeKey.match(key).hasMatch()) << key.toStdString();
    }
    // Keys in the map are unique, so the count reaches eight only if every phrase is present.
    EXPECT_EQ(phraseKeys, phrases.size());
}

TEST(TranslationTables, ProductWordAndUnitReadTheSameInBothLanguages)
{
    for (const char *key : {"app_name", "sec"})
        EXPECT_EQ(TranslationTables::english().value(QString::fromLatin1(key)),
                  TranslationTables::swahili().value(QString::fromLatin1(key)))
            << key;
    EXPECT_EQ(TranslationTables::english().value(QStringLiteral("app_name")), QStringLiteral("Kavendu"));
    EXPECT_EQ(TranslationTables::swahili().value(QStringLiteral("sec")), QStringLiteral("s"));
    // A phrase key still needs a real Swahili text; only the English side repeats the key.
    EXPECT_EQ(TranslationTables::swahili().value(QStringLiteral("Older")), QStringLiteral("Za Kale"));
}

TEST(TranslationTables, TheTwoTablesDifferWhereTheTextIsLanguage)
{
    // A Swahili table that merely copied the English one would pass every check above.
    int same = 0;
    for (auto it = TranslationTables::english().cbegin(); it != TranslationTables::english().cend(); ++it)
        same += TranslationTables::swahili().value(it.key()) == it.value() ? 1 : 0;
    // Some texts are rightly equal, such as the two checked in the test above, so a few matches
    // among the 397 are allowed.
    EXPECT_LT(same, 20);
}

} // namespace
