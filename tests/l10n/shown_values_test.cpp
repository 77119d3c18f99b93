// The medium dates and times, stored-time reading, the missing mark and counted nouns, in
// both languages.
#include "l10n/app_localizations.h"
#include "l10n/counted_nouns.h"
#include "l10n/shown_dates.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QVariant>

#include <gtest/gtest.h>

namespace {

// Built on the first call and kept until the program ends, so the tests can pass its address to
// the L10n functions without caring about its lifetime.
const AppLocalizations &english()
{
    static const AppLocalizations l10n(QStringLiteral("en_KE"));
    return l10n;
}

// The Swahili counterpart, with the same lifetime.
const AppLocalizations &swahili()
{
    static const AppLocalizations l10n(QStringLiteral("sw_KE"));
    return l10n;
}

// --- medium dates and times ------------------------------------------------------------

struct MediumDateCase
{
    int year, month, day;
    // Expected texts, read as UTF-8 by the test.
    const char *english;
    const char *swahili;
};

class MediumDates : public ::testing::TestWithParam<MediumDateCase>
{
};

TEST_P(MediumDates, DayShortMonthAndYearInBothLanguages)
{
    const MediumDateCase c = GetParam();
    // A plain date without time or zone, so the result cannot shift by a day on machines in other
    // zones.
    const QDate day(c.year, c.month, c.day);
    EXPECT_EQ(L10n::formatMediumDate(&english(), day), QString::fromUtf8(c.english));
    EXPECT_EQ(L10n::formatMediumDate(&swahili(), day), QString::fromUtf8(c.swahili));
}

// March and December tell the languages apart (Mar and Mac, Dec and Des), while January and
// February are short for the same letters in both. 29 February 2024 is a real leap day. In a
// common year the QDate would be invalid and the missing mark would be shown.
INSTANTIATE_TEST_SUITE_P(Days, MediumDates,
                         ::testing::Values(MediumDateCase{2026, 3, 9, "9 Mar 2026", "9 Mac 2026"},
                                           MediumDateCase{2025, 12, 31, "31 Dec 2025", "31 Des 2025"},
                                           MediumDateCase{2026, 1, 1, "1 Jan 2026", "1 Jan 2026"},
                                           MediumDateCase{2024, 2, 29, "29 Feb 2024", "29 Feb 2024"}));

TEST(MediumDates, MomentsReadInLocalTimeWithA24HourClock)
{
    // Built in the machine's own zone, so the expected 08:05 holds wherever the tests run.
    const QDateTime morning(QDate(2026, 3, 9), QTime(8, 5), QTimeZone::systemTimeZone());
    EXPECT_EQ(L10n::formatDateTime(&english(), morning), QStringLiteral("9 Mar 2026, 08:05"));
    EXPECT_EQ(L10n::formatDateTime(&swahili(), morning), QStringLiteral("9 Mac 2026, 08:05"));
    // Ten hours after 08:05 is 18:05. An afternoon time is needed here, since 08:05 alone would
    // look the same on a 12-hour clock.
    EXPECT_EQ(L10n::formatTime(&english(), morning.addSecs(10 * 3600)), QStringLiteral("18:05"));
    // A UTC moment is shown at the local wall clock.
    const QDateTime utc = morning.toUTC();
    // toUTC() keeps the moment and changes only how it is expressed, so the text has to equal the
    // one for morning.
    EXPECT_EQ(L10n::formatDateTime(&english(), utc), QStringLiteral("9 Mar 2026, 08:05"));
}

TEST(MediumDates, NothingValidShowsTheMissingMark)
{
    // The mark is one em dash. The other checks compare with missingValue(), so this line alone
    // fixes the character in this test.
    EXPECT_EQ(L10n::missingValue(), QStringLiteral("\u2014"));
    EXPECT_EQ(L10n::formatMediumDate(&english(), QDate()), L10n::missingValue());
    EXPECT_EQ(L10n::formatDateTime(&swahili(), QDateTime()), L10n::missingValue());
    EXPECT_EQ(L10n::formatTime(&english(), QDateTime()), L10n::missingValue());
}

TEST(MediumDates, AStoredTimeInAScreensOwnPatternNeverShowsTheStoredText)
{
    const QDateTime morning(QDate(2026, 3, 2), QTime(7, 30), QTimeZone::systemTimeZone());
    // Stored in UTC: on a machine at UTC+3 this is 2026-03-02T04:30:00Z. The patterns below have
    // to bring back 07:30, which proves the conversion to local time.
    const QString iso = morning.toUTC().toString(Qt::ISODate);
    struct Case {
        QVariant stored;
        const char *pattern;
        QString shown;
    };
    // The first two rows show one stored moment in two patterns, and the third a date without a
    // time. The last three hold unreadable text, blanks and an empty variant; each has to give the
    // mark and not the stored text.
    const Case cases[] = {
        {iso, "MMM d \u00B7 HH:mm", QStringLiteral("Mar 2 \u00B7 07:30")},
        {iso, "dd MMM yyyy, HH:mm", QStringLiteral("02 Mar 2026, 07:30")},
        {QStringLiteral("2026-03-02"), "dd MMM yyyy", QStringLiteral("02 Mar 2026")},
        {QStringLiteral("not a time"), "MMM d \u00B7 HH:mm", L10n::missingValue()},
        {QStringLiteral("   "), "dd MMM yyyy, HH:mm", L10n::missingValue()},
        {QVariant(), "dd MMM yyyy, HH:mm", L10n::missingValue()},
    };
    for (const Case &c : cases) {
        // Adds the stored value to a failure message, as the loop would otherwise not show which
        // row failed.
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(L10n::storedDateTime(c.stored, QString::fromUtf8(c.pattern)), c.shown);
    }
}

// --- stored times ---------------------------------------------------------------------

struct StoredCase
{
    const char *stored;
    const char *date;     // storedDate in English
    const char *dateTime; // storedDateTime in English
};

class StoredTimes : public ::testing::TestWithParam<StoredCase>
{
};

TEST_P(StoredTimes, ReadTheBackendsFormsAndShowTheMarkForTheRest)
{
    const StoredCase c = GetParam();
    // The functions take a QVariant, so the text is wrapped in one, in the form of a QString.
    const QVariant value(QString::fromUtf8(c.stored));
    EXPECT_EQ(L10n::storedDate(value), QString::fromUtf8(c.date)) << c.stored;
    EXPECT_EQ(L10n::storedDateTime(value), QString::fromUtf8(c.dateTime)) << c.stored;
}

// A stored date without a time shows no clock even through storedDateTime(): "2026-05-01" gives "1
// May 2026", not midnight. Blanks around it are ignored. Month 13 and 30 February give the mark
// and are not rolled over to a later date, and a date with slashes or a bare year is not read at
// all.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredTimes,
    ::testing::Values(StoredCase{"2026-05-01", "1 May 2026", "1 May 2026"},
                      StoredCase{" 2026-05-01 ", "1 May 2026", "1 May 2026"},
                      StoredCase{"", "\u2014", "\u2014"}, StoredCase{"not a time", "\u2014", "\u2014"},
                      StoredCase{"2026-13-01", "\u2014", "\u2014"}, StoredCase{"2026-02-30T08:00:00Z", "\u2014", "\u2014"},
                      StoredCase{"09/03/2026", "\u2014", "\u2014"}, StoredCase{"2026", "\u2014", "\u2014"}));

TEST(StoredTimes, MomentsWithAndWithoutZoneOrFractions)
{
    const QDateTime utcEight(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);
    // Taken from formatDateTime() and not written out, because the local text for 08:00 UTC
    // depends on the machine's zone.
    const QString expected = L10n::formatDateTime(&english(), utcEight);
    // Four spellings of one moment: 11:00 at +03:00 is 08:00 UTC.
    for (const char *stored : {"2026-03-09T08:00:00Z", "2026-03-09T08:00:00.000Z", "2026-03-09T11:00:00+03:00",
                               "2026-03-09T11:00:00.123456+03:00"}) {
        const std::optional<L10n::StoredTime> read = L10n::readStoredTime(QString::fromLatin1(stored));
        // Both the result and its moment can be absent, so both are checked before moment is
        // dereferenced below.
        ASSERT_TRUE(read && read->moment) << stored;
        // Compared in whole seconds, so the .123456 of the last spelling makes no difference.
        EXPECT_EQ(read->moment->toSecsSinceEpoch(), utcEight.toSecsSinceEpoch()) << stored;
        EXPECT_EQ(L10n::storedDateTime(QString::fromLatin1(stored)), expected) << stored;
    }
    // A local "date time" of a store reads as local time.
    const std::optional<L10n::StoredTime> spaced = L10n::readStoredTime(QStringLiteral("2026-03-09 08:00:00"));
    // This form names no zone, so the clock time must come back as 8:00 whatever zone the machine
    // is in.
    ASSERT_TRUE(spaced && spaced->moment);
    EXPECT_EQ(spaced->moment->time(), QTime(8, 0));
    // A date-time value and a date value held in variants.
    EXPECT_EQ(L10n::storedDate(QVariant(QDate(2026, 7, 4))), QStringLiteral("4 Jul 2026"));
    // A QDateTime made without a zone is local time, so the day stays 4 July.
    EXPECT_EQ(L10n::storedDate(QVariant(QDateTime(QDate(2026, 7, 4), QTime(12, 0)))), QStringLiteral("4 Jul 2026"));
    EXPECT_EQ(L10n::storedDate(QVariant()), L10n::missingValue());
    // A number is not taken as a count of seconds or days; it gives the mark like an empty
    // variant.
    EXPECT_EQ(L10n::storedDate(QVariant(42)), L10n::missingValue());
}

// --- counted nouns --------------------------------------------------------------------

struct CountCase
{
    L10n::Noun noun;
    qint64 count;
    const char *english;
    // In Swahili the noun comes first and the number last: "mifuko 3".
    const char *swahili;
};

class CountedNouns : public ::testing::TestWithParam<CountCase>
{
};

TEST_P(CountedNouns, TakeTheCountsFormInBothLanguages)
{
    const CountCase c = GetParam();
    EXPECT_EQ(L10n::countOf(&english(), c.count, c.noun), QString::fromUtf8(c.english));
    EXPECT_EQ(L10n::countOf(&swahili(), c.count, c.noun), QString::fromUtf8(c.swahili));
}

// Capitals go on each word, not just the first: "2 Evidence Files". The place of the number does
// not change, so Swahili still ends with it.
TEST(CountedNouns, TitledCountsCapitaliseEachWordOfTheNoun)
{
    EXPECT_EQ(L10n::titledCountOf(&english(), 1, L10n::Noun::plot), QStringLiteral("1 Plot"));
    EXPECT_EQ(L10n::titledCountOf(&english(), 4, L10n::Noun::plot), QStringLiteral("4 Plots"));
    EXPECT_EQ(L10n::titledCountOf(&english(), 2, L10n::Noun::evidenceFile), QStringLiteral("2 Evidence Files"));
    EXPECT_EQ(L10n::titledCountOf(&swahili(), 3, L10n::Noun::plot), QStringLiteral("Mashamba 3"));
}

// Only a count of exactly 1 takes the singular. Zero and -1 take the plural: "0 bags", "-1
// batches". For a noun of several words the Swahili number follows the whole phrase, as in "faili
// ya ushahidi 1".
INSTANTIATE_TEST_SUITE_P(
    Counts, CountedNouns,
    ::testing::Values(CountCase{L10n::Noun::bag, 1, "1 bag", "mfuko 1"}, CountCase{L10n::Noun::bag, 3, "3 bags", "mifuko 3"},
                      CountCase{L10n::Noun::bag, 0, "0 bags", "mifuko 0"},
                      CountCase{L10n::Noun::lot, 1, "1 lot", "loti 1"}, CountCase{L10n::Noun::order, 1, "1 order", "oda 1"},
                      CountCase{L10n::Noun::record, 1, "1 record", "rekodi 1"},
                      CountCase{L10n::Noun::gap, 1, "1 gap", "pengo 1"}, CountCase{L10n::Noun::gap, 2, "2 gaps", "mapengo 2"},
                      CountCase{L10n::Noun::plot, 1, "1 plot", "shamba 1"},
                      CountCase{L10n::Noun::plot, 12, "12 plots", "mashamba 12"},
                      CountCase{L10n::Noun::batch, -1, "-1 batches", "makundi -1"},
                      CountCase{L10n::Noun::evidenceFile, 1, "1 evidence file", "faili ya ushahidi 1"}));

TEST(CountedNouns, EveryNounHasBothFormsInBothLanguages)
{
    // Walks the enum by number from 0 up to invitation. This needs values without gaps, and a new
    // noun is covered only if it stands before invitation.
    for (int i = 0; i <= int(L10n::Noun::invitation); ++i) {
        const auto noun = L10n::Noun(i);
        for (const AppLocalizations *l10n : {&english(), &swahili()}) {
            const QString one = L10n::countOf(l10n, 1, noun);
            const QString two = L10n::countOf(l10n, 2, noun);
            EXPECT_TRUE(one.contains(QLatin1Char('1')) && two.contains(QLatin1Char('2'))) << i;
            // A brace left in the text would mean that a placeholder was not filled.
            EXPECT_FALSE(one.contains(QLatin1Char('{')) || two.contains(QLatin1Char('{'))) << i;
            EXPECT_FALSE(L10n::nounFor(l10n, noun, 1).isEmpty()) << i;
        }
        // Asked of English only: each noun needs a plural that differs from its singular. Swahili
        // is not held to this.
        EXPECT_NE(L10n::nounFor(&english(), noun, 1), L10n::nounFor(&english(), noun, 2)) << i;
    }
    EXPECT_EQ(L10n::nounFor(&english(), L10n::Noun::delivery, 1), QStringLiteral("delivery"));
    EXPECT_EQ(L10n::nounFor(&swahili(), L10n::Noun::plot, 4), QStringLiteral("mashamba"));
}

} // namespace

// --- key labels --------------------------------------------------------------------------

#include "l10n/key_labels.h"

namespace {

TEST(KeyLabels, KeysReadAsWordsWithTheTradesAbbreviations)
{
    // Underscores, hyphens and runs of blanks each become one space, and those at the ends are
    // dropped, so "___" gives an empty text. The first word gets a capital and the rest are lower
    // case, even when the key is all capitals. Known abbreviations keep their own spelling at any
    // position: "mpesa_b2b" gives "M-Pesa B2B".
    const std::pair<const char *, const char *> cases[] = {
        {"weight_variance", "Weight variance"}, {"on_hold", "On hold"},         {"mpesa_b2b", "M-Pesa B2B"},
        {"credit_offset", "Credit offset"},     {"eudr_dds_ready", "EUDR DDS ready"}, {"RECEIVED_AT_COOP", "Received at coop"},
        {"  dry-mill  to green ", "Dry mill to green"}, {"kyc", "KYC"},          {"", ""},
        {"___", ""},                            {"farmer_id", "Farmer ID"},
    };
    for (const auto &[key, words] : cases)
        EXPECT_EQ(KeyLabels::inWords(QString::fromUtf8(key)), QString::fromUtf8(words)) << key;
}

TEST(KeyLabels, TheTableWinsThenWordsAndNothingShowsTheMark)
{
    // "on_hold" would read "On hold" by the word rule, so the different text here shows that the
    // table is asked first.
    const KeyLabels::Table table = {{"accept", "Accepted"}, {"on_hold", "Held for review"}};
    EXPECT_EQ(KeyLabels::label(table, QStringLiteral("accept")), QStringLiteral("Accepted"));
    // The key is trimmed and its case ignored before the table is searched.
    EXPECT_EQ(KeyLabels::label(table, QStringLiteral(" ON_HOLD ")), QStringLiteral("Held for review"));
    EXPECT_EQ(KeyLabels::label(table, QStringLiteral("weight_variance")), QStringLiteral("Weight variance"));
    // A blank key gives the mark from label(), whereas inWords() returns an empty text for one.
    EXPECT_EQ(KeyLabels::label(table, QStringLiteral("  ")), QStringLiteral("\u2014"));
    // Typed words stand as they were written.
    EXPECT_EQ(KeyLabels::label(table, QStringLiteral(" Seal broken at Mombasa ")), QStringLiteral("Seal broken at Mombasa"));
}

} // namespace
