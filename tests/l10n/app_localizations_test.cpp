/*
 * Checks how a locale name turns into a text table and a formatting locale, how a key becomes
 * text, and how dates and money are written. Most tests build an AppLocalizations straight from a
 * locale name and compare its output with literal text. The calls made through L10n are also given
 * null localizations or a null state, where a plain fallback has to come back. Tests that need an
 * AppState run on PlatformFixture. One of them changes the shared AppState::instance() and has to
 * put its language back before it ends.
 */
#include "l10n/app_localizations.h"
#include "l10n/l10n.h"
#include "l10n/money_format.h"
#include "l10n/translation_tables.h"
#include "services/app_state.h"
#include "services/operating_currency.h"
#include "support/test_environment.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// --- table choice and the delegate ---------------------------------------------------

struct LocaleCase
{
    const char *locale;
    // Expected table: true means the Swahili one. It is kept apart from supported because a locale
    // such as fr_FR is unsupported and still gets the English table.
    bool swahili;
    bool supported;
};

class TableChoice : public ::testing::TestWithParam<LocaleCase>
{
};

TEST_P(TableChoice, FollowsTheLanguageCodeOnly)
{
    const LocaleCase c = GetParam();
    const AppLocalizations l10n(QString::fromLatin1(c.locale));
    EXPECT_EQ(l10n.isSwahili(), c.swahili);
    // Compares addresses, so localizedStrings() has to hand out the one shared table. A copy with
    // equal contents would fail.
    EXPECT_EQ(&l10n.localizedStrings(), c.swahili ? &TranslationTables::swahili() : &TranslationTables::english());
    // The region of the locale name is dropped for formatting: sw_TZ formats as sw_KE, and fr_FR
    // or an empty name as en_KE.
    EXPECT_EQ(l10n.formattingLocale(), c.swahili ? QStringLiteral("sw_KE") : QStringLiteral("en_KE"));
    EXPECT_EQ(AppLocalizationsDelegate::isSupported(QString::fromLatin1(c.locale)), c.supported);
}

// Both "_" and "-" end the language code, so sw_KE and sw-KE choose the same table. The code is
// compared with its case: "SW" is neither Swahili nor supported. The last four rows show that an
// unsupported name still gives a usable object with English texts.
INSTANTIATE_TEST_SUITE_P(Locales, TableChoice,
                         ::testing::Values(LocaleCase{"sw_KE", true, true}, LocaleCase{"sw", true, true},
                                           LocaleCase{"sw_TZ", true, true}, LocaleCase{"sw-KE", true, true},
                                           LocaleCase{"en_KE", false, true}, LocaleCase{"en", false, true},
                                           LocaleCase{"fr_FR", false, false}, LocaleCase{"", false, false},
                                           LocaleCase{"SW", false, false}, LocaleCase{"iw", false, false}));

TEST(AppLocalizationsDelegate, LoadsAFreshObjectAndNeverReloads)
{
    EXPECT_EQ(AppLocalizationsDelegate::load(QStringLiteral("sw")).localeName(), QStringLiteral("sw"));
    EXPECT_FALSE(AppLocalizationsDelegate::shouldReload());
    // "in" is the retired code for Indonesian. languageCode() cuts off the region and returns the
    // current code, so "in_ID" gives "id".
    EXPECT_EQ(AppLocalizations::languageCode(QStringLiteral("in_ID")), QStringLiteral("id"));
}

// --- translation ---------------------------------------------------------------------

TEST(Translate, LooksUpTheTableThenEnglishThenTheKey)
{
    // "both" has a different text in each table, so the result tells which table was asked first.
    // "only_english" is left out here to force the second step, and "Sync Center" is in neither
    // table, which leaves the key itself.
    const QHash<QString, QString> own = {{QStringLiteral("both"), QStringLiteral("mwenyewe")}};
    const QHash<QString, QString> english = {{QStringLiteral("both"), QStringLiteral("own")},
                                             {QStringLiteral("only_english"), QStringLiteral("English text")}};
    EXPECT_EQ(AppLocalizations::translateIn(own, english, QStringLiteral("both"), {}), QStringLiteral("mwenyewe"));
    EXPECT_EQ(AppLocalizations::translateIn(own, english, QStringLiteral("only_english"), {}),
              QStringLiteral("English text"));
    EXPECT_EQ(AppLocalizations::translateIn(own, english, QStringLiteral("Sync Center"), {}),
              QStringLiteral("Sync Center"));
}

TEST(Translate, UsesTheRealTablesForBothLanguages)
{
    const AppLocalizations en(QStringLiteral("en_KE"));
    const AppLocalizations sw(QStringLiteral("sw_KE"));
    EXPECT_EQ(en.translate(QStringLiteral("nav_home")), QStringLiteral("Home"));
    EXPECT_EQ(sw.translate(QStringLiteral("nav_home")), QStringLiteral("Nyumbani"));
    EXPECT_EQ(sw.translate(QStringLiteral("btn_continue_offline")), QStringLiteral("Endelea Bila Intaneti"));
    // Phrases that are keys of neither table show unchanged in both languages.
    for (const AppLocalizations *l10n : {&en, &sw})
        EXPECT_EQ(l10n->translate(QStringLiteral("Good morning,")), QStringLiteral("Good morning,"));
}

TEST(Translate, ReplacesPlaceholdersInBothLanguages)
{
    const TranslationParams role = {{QStringLiteral("role"), QStringLiteral("Farmer")}};
    const QString key = QStringLiteral("role_abandon_confirm_body");
    for (const char *locale : {"en_KE", "sw_KE"}) {
        const AppLocalizations l10n{QString::fromLatin1(locale)};
        const QString raw = l10n.localizedStrings().value(key);
        // Without this check a text that had lost its placeholder would pass the comparisons
        // below, since replacing nothing leaves both sides equal. ASSERT ends the whole test, so a
        // failure for en_KE means sw_KE is not tried.
        ASSERT_TRUE(raw.contains(QStringLiteral("{role}"))) << locale;
        const QString text = l10n.translate(key, role);
        EXPECT_FALSE(text.contains(QLatin1Char('{'))) << locale;
        // QString::replace changes the string it is called on, so it works on a temporary copy of
        // raw.
        EXPECT_EQ(text, QString(raw).replace(QStringLiteral("{role}"), QStringLiteral("Farmer"))) << locale;
    }
}

TEST(Translate, PlaceholderEdgeCases)
{
    const AppLocalizations en(QStringLiteral("en_KE"));
    // A key of neither table still gets its placeholder replaced.
    EXPECT_EQ(en.translate(QStringLiteral("{count} bags"), {{QStringLiteral("count"), QStringLiteral("3")}}),
              QStringLiteral("3 bags"));
    // Every occurrence is replaced; unknown names change nothing.
    EXPECT_EQ(en.translate(QStringLiteral("{a}-{a}"), {{QStringLiteral("a"), QStringLiteral("x")},
                                                      {QStringLiteral("zzz"), QStringLiteral("y")}}),
              QStringLiteral("x-x"));
    // Entries apply in order: a later one sees what an earlier one put in, not the reverse.
    EXPECT_EQ(en.translate(QStringLiteral("{a}"), {{QStringLiteral("a"), QStringLiteral("{b}")},
                                                  {QStringLiteral("b"), QStringLiteral("B")}}),
              QStringLiteral("B"));
    // The reverse order: "b" runs first and finds no {b} in "{a}", then "a" puts {b} in and no
    // entry is left to replace it. TranslationParams therefore has to keep its entries as listed.
    // A container sorted by name would run "a" first here too and give "B".
    EXPECT_EQ(en.translate(QStringLiteral("{a}"), {{QStringLiteral("b"), QStringLiteral("B")},
                                                  {QStringLiteral("a"), QStringLiteral("{b}")}}),
              QStringLiteral("{b}"));
    // Without params the braces stay as they are.
    EXPECT_EQ(en.translate(QStringLiteral("alerts_source_failed")), QStringLiteral("Could not load {source}"));
}

// With a null pointer tr() neither looks up the key nor fills placeholders: "{x}" stays "{x}"
// although a value for x is passed.
TEST(L10nTr, WithoutLocalizationsTheKeyComesBackUnreplaced)
{
    EXPECT_EQ(L10n::tr(nullptr, QStringLiteral("nav_home")), QStringLiteral("nav_home"));
    EXPECT_EQ(L10n::tr(nullptr, QStringLiteral("{x}"), {{QStringLiteral("x"), QStringLiteral("1")}}),
              QStringLiteral("{x}"));
}

// --- locale of the language setting --------------------------------------------------

struct LanguageCase
{
    const char *language;
    const char *locale;
};

// PlatformFixture is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would add a second ::testing::Test base.
class CurrentLocale : public PlatformFixture, public ::testing::WithParamInterface<LanguageCase>
{
};

TEST_P(CurrentLocale, MapsTheSettingExactly)
{
    auto state = AppState::createDetached();
    state->language = QString::fromUtf8(GetParam().language);
    EXPECT_EQ(state->currentLocale(), QString::fromLatin1(GetParam().locale));
}

// The setting is matched letter for letter. Only the first three spellings here give Swahili; a
// different case or a leading space falls back to en_KE. Settings and locale names follow
// different rules: "SW" is Swahili as a setting but not as a locale name, and "sw" is the other
// way round.
INSTANTIATE_TEST_SUITE_P(Languages, CurrentLocale,
                         ::testing::Values(LanguageCase{"Kiswahili", "sw_KE"}, LanguageCase{"SW", "sw_KE"},
                                           LanguageCase{"Swahili", "sw_KE"}, LanguageCase{"swahili", "en_KE"},
                                           LanguageCase{"sw", "en_KE"}, LanguageCase{"English", "en_KE"},
                                           LanguageCase{"", "en_KE"}, LanguageCase{" Kiswahili", "en_KE"}));

TEST_F(PlatformFixture, L10nFollowsTheProcessLanguage)
{
    AppState &state = AppState::instance();
    // instance() is shared by the whole process, so the language is remembered here and written
    // back at the end. Otherwise later tests would run in the language set last.
    const QString saved = state.language;
    state.language = QStringLiteral("Kiswahili");
    EXPECT_EQ(L10n::tr(QStringLiteral("nav_more")), QStringLiteral("Ziada"));
    state.language = QStringLiteral("English");
    EXPECT_EQ(L10n::tr(QStringLiteral("nav_more")), QStringLiteral("More"));
    EXPECT_EQ(L10n::current(), L10n::forLocale(QStringLiteral("en_KE")));
    // Reached even when a check above fails, because EXPECT carries on. An ASSERT in this test
    // would return early and skip the restore.
    state.language = saved;
}

// --- long dates ----------------------------------------------------------------------

const char *const kEnglishMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
// Indexed from 0 like the English list, so month m is at m - 1, and both lists must stay in
// calendar order.
const char *const kSwahiliMonths[] = {"Januari", "Februari", "Machi",    "Aprili",  "Mei",     "Juni",
                                      "Julai",   "Agosti",   "Septemba", "Oktoba",  "Novemba", "Desemba"};

TEST(FormatDate, DayFullMonthNameAndYearInBothLocales)
{
    const AppLocalizations en(QStringLiteral("en_KE"));
    const AppLocalizations sw(QStringLiteral("sw"));
    for (int month = 1; month <= 12; ++month) {
        // Gives 8, 15, 22, 1 and then repeats: month 1 is 1 + 7 = 8, month 4 is 1 + 28 % 28 = 1.
        // The day stays within 1 to 28, so it exists in February too, and the one-digit days show
        // that no leading zero is written.
        const int day = 1 + (month * 7) % 28;
        const QDateTime when(QDate(2026, month, day), QTime(9, 30));
        // Both locales write day, month name, year (the "d MMMM y" order of East Africa).
        EXPECT_EQ(en.formatDate(when),
                  QStringLiteral("%1 %2 %3").arg(day).arg(QString::fromLatin1(kEnglishMonths[month - 1])).arg(2026));
        EXPECT_EQ(sw.formatDate(when),
                  QStringLiteral("%1 %2 %3").arg(day).arg(QString::fromLatin1(kSwahiliMonths[month - 1])).arg(2026));
    }
}

TEST(FormatDate, UsesTheDatesOwnCalendarDay)
{
    const AppLocalizations en(QStringLiteral("en_KE"));
    // At UTC+3 this moment is already 02:45 on 1 April. The expected 31 March shows that the date
    // is not converted to another zone first.
    const QDateTime lateUtc(QDate(2026, 3, 31), QTime(23, 45), Qt::UTC);
    EXPECT_EQ(en.formatDate(lateUtc), QStringLiteral("31 %1 2026").arg(QString::fromLatin1(kEnglishMonths[2])));
    // The opposite case: 00:15 at an offset of 10,800 seconds is 21:15 UTC on 31 March, yet 1
    // April has to be shown.
    const QDateTime earlyPlus3(QDate(2026, 4, 1), QTime(0, 15), QTimeZone(3 * 3600));
    EXPECT_EQ(en.formatDate(earlyPlus3), QStringLiteral("1 %1 2026").arg(QString::fromLatin1(kEnglishMonths[3])));
    // An invalid date-time gives an empty string here, not an error text.
    EXPECT_EQ(en.formatDate(QDateTime()), QString());
}

TEST(FormatDate, WithoutLocalizationsGivesTheIsoDate)
{
    // A year below 1000 checks the padding to four digits: the expected text is "0987-03-05".
    const QDate day(987, 3, 5);
    const QString expected = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    EXPECT_EQ(L10n::formatDate(nullptr, QDateTime(day, QTime(18, 0))), expected);
    EXPECT_EQ(L10n::formatDate(nullptr, QDateTime(QDate(2026, 11, 9), QTime(1, 2))), QStringLiteral("2026-11-09"));
}

// --- money ---------------------------------------------------------------------------

struct MoneyCase
{
    // nullopt stands for no code at all and gives KES, as an empty string does.
    std::optional<QString> code;
    // Decimal places. A negative number counts as 0, so -3 with 5.6 gives "KES 6".
    int places;
    double amount;
    const char *locale;
    const char *expected;
};

class Money : public ::testing::TestWithParam<MoneyCase>
{
};

TEST_P(Money, CodeBlankAndLocaleNumber)
{
    const MoneyCase c = GetParam();
    EXPECT_EQ(formatFacilityMoney(c.code, c.places, c.amount, QString::fromLatin1(c.locale)),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Money,
    ::testing::Values(MoneyCase{QStringLiteral("KES"), 2, 1234.5, "en_KE", "KES 1,234.50"},
                      MoneyCase{QStringLiteral(" kes "), 0, 1500000, "en_KE", "KES 1,500,000"},
                      MoneyCase{QStringLiteral("usd"), 2, 0.0, "en_KE", "USD 0.00"},
                      MoneyCase{QStringLiteral(""), 2, 99.999, "en_KE", "KES 100.00"},
                      MoneyCase{QStringLiteral("KSHS"), 0, 12, "en_KE", "KES 12"},
                      MoneyCase{QStringLiteral("  ugx"), 0, 2.5, "en_KE", "UGX 3"},
                      MoneyCase{std::nullopt, 2, 7.25, "en_KE", "KES 7.25"},
                      MoneyCase{QStringLiteral("KES"), 2, -1234.5, "en_KE", "-KES 1,234.50"},
                      MoneyCase{QStringLiteral("tzs"), 2, 98765.4, "sw_KE", "TZS \u00A098,765.40"},
                      MoneyCase{QStringLiteral("KES"), -3, 5.6, "en_KE", "KES 6"}));

TEST(Money, NormalisesTheCode)
{
    EXPECT_EQ(normalizeCurrencyCode(QStringLiteral(" eur ")), QStringLiteral("EUR"));
    // Two letters are not a currency code, so the result is KES and not a padded or shortened
    // code.
    EXPECT_EQ(normalizeCurrencyCode(QStringLiteral("EU")), QStringLiteral("KES"));
    EXPECT_EQ(normalizeCurrencyCode(std::nullopt), QStringLiteral("KES"));
}

TEST_F(PlatformFixture, FormatCurrencyReadsTheOperatingCurrency)
{
    auto state = AppState::createDetached();
    state->operatingCurrency = QStringLiteral(" ugx ");
    const AppLocalizations sw(QStringLiteral("sw"));
    // The localizations were built from "sw" but the expected text uses sw_KE, so formatCurrency()
    // has to pass on the formatting locale and not the name it was given. The stored " ugx " also
    // has to be normalised on the way.
    EXPECT_EQ(L10n::formatCurrency(&sw, state.get(), 1000, 0), formatFacilityMoney(QStringLiteral("UGX"), 0, 1000, QStringLiteral("sw_KE")));
    EXPECT_TRUE(L10n::formatCurrency(&sw, state.get(), 1000, 0).startsWith(QStringLiteral("UGX ")));
    state->operatingCurrency = QStringLiteral("shilling");
    // Null localizations still give a full amount, and the unusable code "shilling" turns into
    // KES.
    EXPECT_EQ(L10n::formatCurrency(nullptr, state.get(), 12.5, 2), QStringLiteral("KES 12.50"));
    // No state to read: "KES".
    EXPECT_EQ(L10n::formatCurrency(nullptr, nullptr, 3, 0), QStringLiteral("KES 3"));
}

} // namespace
