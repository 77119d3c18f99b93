// Product forms and intake grades, as the receipt and the intake screens read them.
#include "l10n/l10n.h"
#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"

#include <gtest/gtest.h>

namespace {

// Pins down how product-form values and intake grade codes turn into flags, labels and catalogue
// entries. Forms are matched as stored text, while grades are expected in a normalised code that,
// behind the prefix "intake_grade_", is also the key of their label. English grade wording exists
// twice, in the localisation tables and in the built-in default labels, and one test holds the two
// together. The tests share nothing but the two localisation tables fetched here.
const AppLocalizations *english() { return L10n::forLocale(QStringLiteral("en_KE")); }
const AppLocalizations *swahili() { return L10n::forLocale(QStringLiteral("sw_KE")); }

// Matching neither trims nor folds case, so "Coffee_Cherry" and " wet_parchment" are not forms at
// all. The two checks part ways at "legacy_unknown": it is a coffee form, yet not ready for
// intake.
TEST(CoffeeProductFormTest, FormsMatchExactly)
{
    struct Case { QVariant value; bool coffee; bool ready; };
    const Case cases[] = {
        {QStringLiteral("coffee_cherry"), true, true},
        {QStringLiteral("dry_parchment"), true, true},
        {QStringLiteral("green_coffee_beans"), true, true},
        {QStringLiteral("legacy_unknown"), true, false},
        {QStringLiteral("Coffee_Cherry"), false, false},
        {QStringLiteral(" wet_parchment"), false, false},
        {QVariant(), false, false},
        {QVariant(7), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isCoffeeProductForm(c.value), c.coffee) << c.value.toString().toStdString();
        // The readiness check takes optional text, not a variant, so an invalid variant is passed
        // as nullopt. The number 7 goes in as the text "7" and has to be turned down there too.
        const std::optional<QString> form = c.value.isValid() ? std::optional<QString>(c.value.toString()) : std::nullopt;
        EXPECT_EQ(isCoffeeFormReadyForIntake(form), c.ready) << c.value.toString().toStdString();
    }
}

// Without a localisation table, an absent form and an unknown one such as "robusta" give the same
// label, while "legacy_unknown" keeps a wording of its own.
TEST(CoffeeProductFormTest, EnglishAndTranslatedLabels)
{
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("coffee_cherry")), QStringLiteral("Fresh cherry"));
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("green_coffee_beans")), QStringLiteral("Green coffee beans"));
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("legacy_unknown")), QStringLiteral("Legacy form pending review"));
    EXPECT_EQ(coffeeProductFormLabel(std::nullopt), QStringLiteral("Form not recorded"));
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("robusta")), QStringLiteral("Form not recorded"));

    EXPECT_EQ(localizedCoffeeProductFormLabel(english(), QStringLiteral("wet_parchment")), QStringLiteral("Wet parchment"));
    // None and unknown forms read as the legacy form, unlike the English twin.
    EXPECT_EQ(localizedCoffeeProductFormLabel(english(), QVariant()), QStringLiteral("Legacy form pending review"));
    // Comparing with the table entry keeps the Swahili wording out of this test. The key is not
    // simply a prefix put before the form: "coffee_cherry" is filed under "coffee_form_cherry".
    EXPECT_EQ(localizedCoffeeProductFormLabel(swahili(), QStringLiteral("coffee_cherry")),
              L10n::tr(swahili(), QStringLiteral("coffee_form_cherry")));
    // If the Swahili table fell back to English, both sides of the check above would still be
    // equal; this one would then fail.
    EXPECT_NE(localizedCoffeeProductFormLabel(swahili(), QStringLiteral("coffee_cherry")), QStringLiteral("Fresh cherry"));
}

// Old codes are trimmed and mapped to current ones, so "  cherry_a " becomes CH_A. A code without
// a mapping passes through as it is: "premium" stays in lower case and still gets the key
// "intake_grade_premium". Blank and absent codes give an empty key, not the bare prefix.
TEST(CoffeeIntakeGradeTest, NormalisesLegacyCodes)
{
    struct Case { std::optional<QString> code; QString normalized; QString key; };
    const Case cases[] = {
        {QStringLiteral("  cherry_a "), QStringLiteral("CH_A"), QStringLiteral("intake_grade_CH_A")},
        {QStringLiteral("Commercial"), QStringLiteral("GC_CONDITIONAL"), QStringLiteral("intake_grade_GC_CONDITIONAL")},
        {QStringLiteral("wet_standard"), QStringLiteral("WP_B"), QStringLiteral("intake_grade_WP_B")},
        {QStringLiteral("premium"), QStringLiteral("premium"), QStringLiteral("intake_grade_premium")},
        {QStringLiteral("DP_C"), QStringLiteral("DP_C"), QStringLiteral("intake_grade_DP_C")},
        {QStringLiteral("   "), QString(), QString()},
        {std::nullopt, QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CoffeeIntakeGradeCodes::normalizeCode(c.code), c.normalized);
        EXPECT_EQ(intakeGradeLocalizationKey(c.code), c.key);
    }
    // The total equals the catalogue sizes expected further down, 5 + 4 + 5 + 5, so a new grade
    // means changing this number as well as the size for its form.
    EXPECT_EQ(CoffeeIntakeGradeCodes::currentCodes().size(), 19);
}

TEST(CoffeeIntakeGradeTest, Labels)
{
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("green_standard")), QStringLiteral("Green coffee standard"));
    // An unknown grade shows its whole key, so it stays visible on the screen; the dash is kept
    // for a missing grade.
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("XX_9")), QStringLiteral("intake_grade_XX_9"));
    EXPECT_EQ(englishIntakeGradeLabel(QString()), QStringLiteral("—"));
    EXPECT_EQ(defaultEnglishLabelForKey(QStringLiteral("intake_grade_CH_FLOATERS")), QStringLiteral("Floaters (parallel dry)"));
    // A key without the grade prefix comes back unchanged.
    EXPECT_EQ(defaultEnglishLabelForKey(QStringLiteral("grade")), QStringLiteral("grade"));

    // The tables win for known codes; a facility's own label for unknown ones.
    EXPECT_EQ(localizedIntakeGradeLabel(swahili(), QStringLiteral("CH_A"), QStringLiteral("Our best")),
              L10n::tr(swahili(), QStringLiteral("intake_grade_CH_A")));
    EXPECT_EQ(localizedIntakeGradeLabel(english(), QStringLiteral("CH_A"), QStringLiteral("Our best")), QStringLiteral("Cherry A"));
    // The facility's label is trimmed before use.
    EXPECT_EQ(localizedIntakeGradeLabel(english(), QStringLiteral("XX_9"), QStringLiteral("  Estate lot  ")),
              QStringLiteral("Estate lot"));
    EXPECT_EQ(localizedIntakeGradeLabel(english(), QStringLiteral("XX_9")), QStringLiteral("intake_grade_XX_9"));
    EXPECT_EQ(localizedIntakeGradeLabel(english(), QString()), QStringLiteral("—"));
    // A custom label stands in for a missing code too; the dash needs both to be missing.
    EXPECT_EQ(localizedIntakeGradeLabel(english(), QString(), QStringLiteral(" Mixed ")), QStringLiteral("Mixed"));
}

// Fails when a wording is changed in one of the two places alone, and names the key. An empty code
// list would pass unnoticed here, which the count of 19 above rules out.
TEST(CoffeeIntakeGradeTest, EnglishTableAgreesWithDefaultLabels)
{
    for (const QString &code : CoffeeIntakeGradeCodes::currentCodes()) {
        const QString key = QStringLiteral("intake_grade_") + code;
        EXPECT_EQ(L10n::tr(english(), key), defaultEnglishLabelForKey(key)) << key.toStdString();
    }
}

TEST(CoffeeIntakeGradeTest, PolicyGradeCodes)
{
    const QVariantList grades{
        QVariantMap{{QStringLiteral("code"), QStringLiteral("CH_A")}},
        QStringLiteral("CH_B"),
        QVariantMap{{QStringLiteral("code"), QStringLiteral("  ")}},
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Only a label")}},
        QVariantMap{{QStringLiteral("code"), QStringLiteral("cherry_b")}},
    };
    // A blank code and a map with just a label add nothing. "cherry_b" must not come out in its
    // old spelling, and CH_B appears once although two entries name it.
    EXPECT_EQ(coffeePolicyGradeCodes(grades), (QStringList{QStringLiteral("CH_A"), QStringLiteral("CH_B")}));
    // A lone map is not treated as a list of one, even when it holds a valid code.
    EXPECT_TRUE(coffeePolicyGradeCodes(QVariantMap{{QStringLiteral("code"), QStringLiteral("CH_A")}}).isEmpty());
    EXPECT_TRUE(coffeePolicyGradeCodes(QVariant()).isEmpty());
}

TEST(CoffeeIntakeGradeTest, CatalogueCountsAndDispositions)
{
    EXPECT_EQ(coffeeIntakeGradeCatalogue(QStringLiteral("coffee_cherry")).size(), 5);
    EXPECT_EQ(coffeeIntakeGradeCatalogue(QStringLiteral("wet_parchment")).size(), 4);
    EXPECT_EQ(coffeeIntakeGradeCatalogue(QStringLiteral("dry_parchment")).size(), 5);
    EXPECT_EQ(coffeeIntakeGradeCatalogue(QStringLiteral("green_coffee_beans")).size(), 5);
    // The legacy form has no grades to offer, in line with its not being ready for intake.
    EXPECT_TRUE(coffeeIntakeGradeCatalogue(QStringLiteral("legacy_unknown")).isEmpty());
    // Picking by index makes the catalogue's order part of the test: DP_C has to stay third.
    const CoffeeIntakeGradeDefinition dpC = coffeeIntakeGradeCatalogue(QStringLiteral("dry_parchment")).at(2);
    EXPECT_EQ(dpC, (CoffeeIntakeGradeDefinition{QStringLiteral("DP_C"), QStringLiteral("intake_grade_DP_C"),
                                                QStringLiteral("conditional"), false}));
    EXPECT_TRUE(coffeeIntakeGradeCatalogue(QStringLiteral("coffee_cherry")).at(2).accepted); // floaters
}

} // namespace
