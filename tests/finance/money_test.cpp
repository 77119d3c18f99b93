// The fixed-point amount type and the facility money texts.
#include "finance_fixture.h"
#include "l10n/money_format.h"
#include "services/app_state.h"
#include "utils/money.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QVariant>

#include <gtest/gtest.h>

namespace {

// The expected result in units of one ten-thousandth: "12.5" is 125000.
struct MoneyParseCase {
    const char *text;
    std::optional<qint64> units; // none: the text is refused
};

class MoneyParse : public ::testing::TestWithParam<MoneyParseCase>
{
};

TEST_P(MoneyParse, ReadsOneDecimalNumber)
{
    const MoneyParseCase c = GetParam();
    const std::optional<Money> parsed = Money::parse(QString::fromUtf8(c.text));
    // A refused text must give no value at all, not a zero, since "0.00004999" shows that zero is
    // a valid result. The early return keeps the checks below from reading an empty optional.
    if (!c.units) {
        EXPECT_FALSE(parsed.has_value()) << c.text;
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->units(), *c.units) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoneyParse,
    ::testing::Values(MoneyParseCase{"50000", 500000000}, MoneyParseCase{" 12.5 ", 125000},
                      MoneyParseCase{"-2500", -25000000}, MoneyParseCase{"+7", 70000}, MoneyParseCase{".5", 5000},
                      MoneyParseCase{"5.", 50000}, MoneyParseCase{"1e3", 10000000},
                      MoneyParseCase{"2.5E6", 25000000000LL}, MoneyParseCase{"1E-3", 10},
                      // Past the fourth decimal: halves away from zero, on the digits.
                      MoneyParseCase{"0.00005", 1}, MoneyParseCase{"-0.00005", -1}, MoneyParseCase{"0.00004999", 0},
                      MoneyParseCase{"1.23456", 12346}, MoneyParseCase{"1e-99999999", 0},
                      MoneyParseCase{"922337203685477.5807", 9223372036854775807LL},
                      MoneyParseCase{"922337203685478", std::nullopt}, MoneyParseCase{"1e400", std::nullopt},
                      MoneyParseCase{"", std::nullopt}, MoneyParseCase{"   ", std::nullopt},
                      MoneyParseCase{"100,000", std::nullopt}, MoneyParseCase{"abc", std::nullopt},
                      MoneyParseCase{"NaN", std::nullopt}, MoneyParseCase{"Infinity", std::nullopt},
                      MoneyParseCase{"0x10", std::nullopt}, MoneyParseCase{"1e", std::nullopt},
                      MoneyParseCase{"--1", std::nullopt}, MoneyParseCase{"1.2.3", std::nullopt},
                      MoneyParseCase{".", std::nullopt}, MoneyParseCase{"+", std::nullopt}));

struct MoneyWriteCase {
    qint64 units;
    int decimals;
    // Moves the decimal point this many places to the left before rounding: 3 writes thousands and
    // 6 millions.
    int shift;
    const char *expected;
};

class MoneyWrite : public ::testing::TestWithParam<MoneyWriteCase>
{
};

// Shifting and rounding are one step on the exact units. Rounding first and shifting afterwards
// could round the same amount twice.
TEST_P(MoneyWrite, RoundsHalvesAwayFromZero)
{
    const MoneyWriteCase c = GetParam();
    EXPECT_EQ(Money::fromUnits(c.units).toFixed(c.decimals, c.shift), QString::fromLatin1(c.expected));
}

// 9999996000 units are 999,999.6, which shifted by 3 is 999.9996 and rounds up to 1000. 500 units
// are 0.05, a half at one decimal, so they become 0.1. More decimals than the four stored are
// filled with zeros.
INSTANTIATE_TEST_SUITE_P(Cases, MoneyWrite,
                         ::testing::Values(MoneyWriteCase{9999996000, 0, 3, "1000"}, // 999,999.6 in thousands
                                           MoneyWriteCase{12500000000, 1, 6, "1.3"}, // 1,250,000 in millions
                                           MoneyWriteCase{25000000, 0, 3, "3"},      // 2,500 in thousands
                                           MoneyWriteCase{12345000, 2, 0, "1234.50"},
                                           MoneyWriteCase{-4000, 0, 0, "0"},        // never "-0"
                                           MoneyWriteCase{-25000, 0, 0, "-3"},
                                           MoneyWriteCase{500, 1, 0, "0.1"},
                                           MoneyWriteCase{70000, 6, 0, "7.000000"},
                                           MoneyWriteCase{1, 4, 0, "0.0001"}));

// null and booleans give no amount, while a number in quotes is read like a plain one.
TEST(Money, JsonNumbersAreReadFromTheirDecimalText)
{
    const QJsonArray values = FinanceTest::arr(R"([0.1, 0.2, 1e2, 70, 2.675, null, "12.5", true, 0.3])");
    const std::optional<Money> a = Money::fromJson(values.at(0));
    const std::optional<Money> b = Money::fromJson(values.at(1));
    // Both values must exist before they are dereferenced in the sum.
    ASSERT_TRUE(a && b);
    // 0.1 + 0.2 is not 0.3 in binary floating point; here it is.
    EXPECT_EQ(*a + *b, *Money::fromJson(values.at(8)));
    EXPECT_EQ(Money::fromJson(values.at(2))->units(), 1000000);
    EXPECT_EQ(Money::fromJson(values.at(3))->units(), 700000);
    // 2.675 is 2.67499999... as a double; its decimal text rounds to 2.68.
    EXPECT_EQ(Money::fromJson(values.at(4))->toFixed(2), QStringLiteral("2.68"));
    EXPECT_FALSE(Money::fromJson(values.at(5)).has_value());
    // 12.5 in quotes gives the same 125000 units as the bare number would.
    EXPECT_EQ(Money::fromJson(values.at(6))->units(), 125000);
    EXPECT_FALSE(Money::fromJson(values.at(7)).has_value());

    // Row maps carry the JSON numbers as variants.
    const QVariantMap row = FinanceTest::obj(R"({"a": 49999.99, "b": 3, "c": "x", "d": false})").toVariantMap();
    EXPECT_EQ(Money::fromVariant(row.value(QStringLiteral("a")))->units(), 499999900);
    EXPECT_EQ(Money::fromVariant(row.value(QStringLiteral("b")))->units(), 30000);
    EXPECT_FALSE(Money::fromVariant(row.value(QStringLiteral("c"))).has_value());
    EXPECT_FALSE(Money::fromVariant(row.value(QStringLiteral("d"))).has_value());
    EXPECT_FALSE(Money::fromVariant(QVariant()).has_value());
    // A Money already inside a variant comes back as it is, without a detour through text.
    EXPECT_EQ(Money::fromVariant(QVariant::fromValue(Money::fromWhole(9)))->units(), 90000);
}

// Amounts go out as JSON numbers and not as texts, without trailing zeros and without the stray
// digits a double sum can leave behind.
TEST(Money, JsonNumbersGoOutAsTheirShortestText)
{
    QJsonObject out;
    out.insert(QStringLiteral("whole"), Money::fromWhole(80000).toJson());
    out.insert(QStringLiteral("tenth"), Money::parse(QStringLiteral("0.1"))->toJson());
    out.insert(QStringLiteral("cents"), Money::parse(QStringLiteral("49999.99"))->toJson());
    out.insert(QStringLiteral("negative"), Money::parse(QStringLiteral("-12.5"))->toJson());
    const QByteArray text = QJsonDocument(out).toJson(QJsonDocument::Compact);
    // QJsonObject keeps its keys sorted, so the expected text is alphabetical and not in the order
    // of insertion.
    EXPECT_EQ(text, QByteArray(R"({"cents":49999.99,"negative":-12.5,"tenth":0.1,"whole":80000})"));
    EXPECT_EQ(Money::parse(QStringLiteral("1250.50"))->toString(), QStringLiteral("1250.5"));
    // One unit is the smallest amount there is, and its sign survives because nothing is rounded
    // away.
    EXPECT_EQ(Money::fromUnits(-1).toString(), QStringLiteral("-0.0001"));
}

TEST(Money, ArithmeticStaysExact)
{
    const Money price = *Money::parse(QStringLiteral("19.99"));
    const Money quantity = *Money::parse(QStringLiteral("3.5"));
    // The quantity is a Money too, so the product of the units has to be divided by 10000 once:
    // 199900 × 35000 / 10000 = 699650 units, which is 69.965.
    EXPECT_EQ(price.multipliedBy(quantity), *Money::parse(QStringLiteral("69.965")));
    EXPECT_EQ(price * 3, *Money::parse(QStringLiteral("59.97")));
    // A quotient is rounded to the fourth decimal: 1000000 / 3 units is 333333.3 and goes down,
    // and 2000000 / 3 is 666666.7 and goes up. Three of the first parts therefore make 99.9999,
    // not 100.
    EXPECT_EQ(Money::fromWhole(100).dividedBy(3), *Money::parse(QStringLiteral("33.3333")));
    EXPECT_EQ(Money::fromWhole(200).dividedBy(3), *Money::parse(QStringLiteral("66.6667")));
    // The percentage is itself a Money: 70 percent of 1234.5 is 864.15.
    EXPECT_EQ(Money::parse(QStringLiteral("1234.5"))->percentOf(Money::fromWhole(70)), *Money::parse(QStringLiteral("864.15")));
    EXPECT_EQ(Money::parse(QStringLiteral("2.675"))->rounded(2), *Money::parse(QStringLiteral("2.68")));
    // A negative half moves away from zero as well, so the result mirrors the positive one.
    EXPECT_EQ(Money::parse(QStringLiteral("-2.675"))->rounded(2), *Money::parse(QStringLiteral("-2.68")));
    // A default-made Money compares as zero.
    EXPECT_LT(Money::fromWhole(-1), Money());
    EXPECT_EQ(std::min(Money::fromWhole(40000), Money::fromWhole(30000)), Money::fromWhole(30000));
}

TEST(Money, WholeNumbers)
{
    EXPECT_EQ(parseWholeNumber(u" 72 "), 72);
    EXPECT_EQ(parseWholeNumber(u"+5"), 5);
    EXPECT_EQ(parseWholeNumber(u"-3"), -3);
    // The smallest 64-bit number has no positive counterpart, so reading the digits first and
    // negating them afterwards would overflow.
    EXPECT_EQ(parseWholeNumber(u"-9223372036854775808"), std::numeric_limits<qint64>::min());
    // 48.5 and 1e2 are refused here although Money::parse reads both forms. The long number is one
    // above the 64-bit maximum.
    for (const char16_t *refused : {u"48.5", u"1e2", u"", u" ", u"7 days", u"9223372036854775808", u"0x1F"})
        EXPECT_FALSE(parseWholeNumber(refused).has_value()) << QString::fromUtf16(refused).toStdString();
}

// ---- Money texts ----

TEST(FacilityMoney, NormalisesTheCode)
{
    // The length is checked after trimming, so " ugx" passes while "KE" and "EURO" fall back to
    // KES. Only the length counts, not the kind of character: "12$" is kept.
    const struct {
        std::optional<QString> code;
        const char *expected;
    } cases[] = {{std::nullopt, "KES"},           {QStringLiteral(""), "KES"},    {QStringLiteral("   "), "KES"},
                 {QStringLiteral("EURO"), "KES"}, {QStringLiteral("KE"), "KES"},  {QStringLiteral(" ugx"), "UGX"},
                 {QStringLiteral("usd"), "USD"},  {QStringLiteral(" kes "), "KES"}, {QStringLiteral("12$"), "12$"}};
    for (const auto &c : cases) {
        EXPECT_EQ(normalizeCurrencyCode(c.code), QString::fromLatin1(c.expected)) << c.code.value_or("(none)").toStdString();
        // The prefix is the normalised code with one blank, so it has the same fallback.
        EXPECT_EQ(currencyDisplayPrefix(c.code), QString::fromLatin1(c.expected) + QLatin1Char(' '));
    }
    // AppState's reading of the facility record goes through the same rule.
    EXPECT_EQ(AppState::normalizeCurrencyCode(QVariant(QStringLiteral(" tzs "))), QStringLiteral("TZS"));
    // An invalid variant, such as a field the record lacks, falls back like a missing code.
    EXPECT_EQ(AppState::normalizeCurrencyCode(QVariant()), QStringLiteral("KES"));
    EXPECT_EQ(AppState::normalizeCurrencyCode(QVariant(QStringLiteral("EURO"))), QStringLiteral("KES"));
}

struct FullMoneyCase {
    std::optional<QString> code;
    int decimals;
    const char *amount;
    // Null means that the call leaves the locale out, which tests the default argument.
    const char *locale;
    const char *expected;
};

TEST(FacilityMoney, FullAmountsInEnglishAndSwahili)
{
    // The Swahili texts have the blank after the code and then a no-break space, with the same
    // comma and point as in English.
    const FullMoneyCase cases[] = {
        {QStringLiteral("KES"), 2, "1234.5", "en_KE", "KES 1,234.50"},
        {QStringLiteral("KES"), 0, "1234.5", "en_KE", "KES 1,235"},
        {QStringLiteral("ugx"), 0, "1500000", nullptr, "UGX 1,500,000"},
        {QStringLiteral("KES"), 2, "-250", "en_KE", "-KES 250.00"},
        {QStringLiteral("KES"), 2, "2.675", "en_KE", "KES 2.68"},
        {QStringLiteral("KES"), 2, "1234.5", "sw_KE", "KES \u00A01,234.50"},
        {QStringLiteral("tzs"), 0, "98765.4", "sw_KE", "TZS \u00A098,765"},
    };
    for (const FullMoneyCase &c : cases) {
        const Money amount = *Money::parse(QString::fromLatin1(c.amount));
        const QString text = c.locale ? formatFacilityMoney(c.code, c.decimals, amount, QString::fromLatin1(c.locale))
                                      : formatFacilityMoney(c.code, c.decimals, amount);
        // The expected texts are read as UTF-8 because the no-break space takes two bytes there;
        // read as Latin-1 it would turn into two characters.
        EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.amount << " " << (c.locale ? c.locale : "default");
    }
    EXPECT_EQ(formatFacilityMoney(QStringLiteral("KES"), 0, Money::fromWhole(1500), QString()), QStringLiteral("KES 1,500"))
        << "no locale name: en_KE";
    // The binary-number form reads the amount through its decimal text.
    EXPECT_EQ(formatFacilityMoney(QStringLiteral("KES"), 2, 2.675), QStringLiteral("KES 2.68"));
    // Swahili differs from English only by the no-break space after the prefix.
    const Money amount = *Money::parse(QStringLiteral("48250.75"));
    // Not const, because insert below changes this string in place. Position 4 is just behind "KES
    // ".
    QString english = formatFacilityMoney(QStringLiteral("KES"), 2, amount, QStringLiteral("en_KE"));
    const QString swahili = formatFacilityMoney(QStringLiteral("KES"), 2, amount, QStringLiteral("sw_KE"));
    EXPECT_EQ(english.insert(4, QChar(0x00A0)), swahili);
}

TEST(FacilityMoney, CompactAmounts)
{
    // Millions get one decimal, thousands none, and smaller amounts are written out. The step is
    // chosen by the amount before rounding, so 999.5 reads 1000 and not 1K, and 999999.6 reads
    // 1000K and not 1.0M. A negative amount is below every step: -5000 is written in full, with
    // its minus behind the code.
    const struct {
        const char *amount;
        const char *code;
        const char *expected;
    } cases[] = {
        {"1250000", "KES", "KES 1.3M"}, {"2500", "KES", "KES 3K"},      {"1000000", "KES", "KES 1.0M"},
        {"999999.6", "KES", "KES 1000K"}, {"999500", "KES", "KES 1000K"}, {"1000", "KES", "KES 1K"},
        {"1500", "ugx", "UGX 2K"},      {"12400", "KES", "KES 12K"},    {"999.5", "KES", "KES 1000"},
        {"999.4", "KES", "KES 999"},    {"-5000", "KES", "KES -5000"},  {"0", "", "KES 0"},
    };
    // The code goes through the same fallback as elsewhere, so an empty one reads KES.
    for (const auto &c : cases)
        EXPECT_EQ(formatFacilityMoneyCompact(*Money::parse(QString::fromLatin1(c.amount)), QString::fromLatin1(c.code)),
                  QString::fromLatin1(c.expected))
            << c.amount;
    // Rounded on the decimal digits, halves away from zero: printf-style rounding of the
    // binary quotients (halves to even) would give 1.2M and 2K.
    EXPECT_EQ(formatFacilityMoneyCompact(1250000.0, QStringLiteral("KES")), QStringLiteral("KES 1.3M"));
    // The language of the interface plays no part.
    EXPECT_EQ(formatFacilityMoneyCompact(2500.0, std::nullopt), QStringLiteral("KES 3K"));
}

// Every amount a screen shows goes through this one writer: the code and one blank, the
// digits grouped by three, exactly 0 or 2 decimals rounded half away from zero, the minus
// before the code; a code that is not three characters reads KES.
TEST(FacilityMoney, OneWriterGroupsRoundsAndSignsEveryAmount)
{
    struct Case {
        const char *code;
        int decimals;
        const char *amount;
        const char *locale;
        const char *expected;
    };
    // -0.004 rounds to zero at two decimals and loses its sign, while -0.125 is a half and becomes
    // -0.13. 999.5 shows that grouping follows rounding: it becomes 1000 first and then gets its
    // comma.
    const Case cases[] = {
        // Grouping: none below a thousand, then every three digits.
        {"KES", 0, "999", "en_KE", "KES 999"},
        {"KES", 0, "1001", "en_KE", "KES 1,001"},
        {"KES", 0, "3400", "en_KE", "KES 3,400"},
        {"KES", 0, "1234567.6", "en_KE", "KES 1,234,568"},
        {"USD", 2, "12500", "en_KE", "USD 12,500.00"},
        {"KES", 2, "1000000", "en_KE", "KES 1,000,000.00"},
        {"KES", 2, "420.5", "en_KE", "KES 420.50"},
        {"KES", 0, "0", "en_KE", "KES 0"},
        // Halves go away from zero, on the decimal digits (2.675 is below the half in binary).
        {"KES", 0, "2.5", "en_KE", "KES 3"},
        {"KES", 0, "-2.5", "en_KE", "-KES 3"},
        {"KES", 2, "0.125", "en_KE", "KES 0.13"},
        {"KES", 2, "-0.125", "en_KE", "-KES 0.13"},
        {"KES", 2, "2.675", "en_KE", "KES 2.68"},
        {"KES", 0, "999.5", "en_KE", "KES 1,000"},
        // Negative amounts: the minus before the code; nothing left after rounding has no sign.
        {"KES", 0, "-250", "en_KE", "-KES 250"},
        {"KES", 2, "-12500.5", "en_KE", "-KES 12,500.50"},
        {"KES", 2, "-0.004", "en_KE", "KES 0.00"},
        // Swahili: the same digits, with a no-break space after the code and its blank.
        {"KES", 0, "3400", "sw_KE", "KES \u00A03,400"},
        {"KES", 2, "1234567.891", "sw_KE", "KES \u00A01,234,567.89"},
        {"KES", 2, "-250", "sw_KE", "-KES \u00A0250.00"},
        // A code that is not three characters reads KES; a three-character one is upper-cased.
        {"EURO", 0, "5000", "en_KE", "KES 5,000"},
        {"KE", 2, "5000", "en_KE", "KES 5,000.00"},
        {"", 0, "60000", "en_KE", "KES 60,000"},
        {" ugx ", 0, "1500000", "en_KE", "UGX 1,500,000"},
    };
    // The message repeats every input because many rows share the same code and amount and could
    // not be told apart otherwise.
    for (const Case &c : cases) {
        const Money amount = *Money::parse(QString::fromLatin1(c.amount));
        EXPECT_EQ(formatFacilityMoney(QString::fromLatin1(c.code), c.decimals, amount, QString::fromLatin1(c.locale)),
                  QString::fromUtf8(c.expected))
            << c.code << " " << c.decimals << " " << c.amount << " " << c.locale;
    }
    // No code at all reads KES too.
    EXPECT_EQ(formatFacilityMoney(std::nullopt, 0, Money::fromWhole(3400)), QStringLiteral("KES 3,400"));
}

// A number stored as text is shown like a stored number. An invalid variant, an empty text and a
// text that is no number all give a dash, so a missing amount cannot be mistaken for KES 0.00.
TEST(FacilityMoney, StoredAmountsShowTheMissingMarkForNothingOrNoNumber)
{
    EXPECT_EQ(formatStoredMoney(QStringLiteral("KES"), 2, QVariant(QStringLiteral("3400"))), QStringLiteral("KES 3,400.00"));
    EXPECT_EQ(formatStoredMoney(QStringLiteral("KES"), 2, QVariant(420.5)), QStringLiteral("KES 420.50"));
    for (const QVariant &nothing : {QVariant(), QVariant(QStringLiteral("")), QVariant(QStringLiteral("n/a"))})
        EXPECT_EQ(formatStoredMoney(QStringLiteral("KES"), 2, nothing), QStringLiteral("\u2014")) << nothing.toString().toStdString();
}

} // namespace
