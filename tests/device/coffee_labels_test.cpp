// The grade and product form labels the waybill prints.
#include "services/coffee_product_form.h"
#include "services/intake/coffee_intake_grading.h"

#include <gtest/gtest.h>

namespace {

// Pins down how grade codes and product forms are recognised and worded. Grade codes are
// forgiving: blanks are trimmed and aliases are mapped to a code before a key or a label is made
// from them. Product forms are matched letter for letter, and being a known form is a separate
// question from being ready for intake.
TEST(CoffeeLabels, GradeCodesAreNormalisedAndLabelled)
{
    const QList<std::pair<QString, QString>> normalised = {
        {QStringLiteral("  cherry_a "), QStringLiteral("CH_A")}, {QStringLiteral("Commercial"), QStringLiteral("GC_CONDITIONAL")},
        {QString(), QString()},                                 {QStringLiteral("premium"), QStringLiteral("premium")},
        {QStringLiteral("DP_C"), QStringLiteral("DP_C")},
    };
    // An unknown code such as "premium" comes back unchanged, and an empty one stays empty.
    for (const auto &[code, expected] : normalised)
        EXPECT_EQ(CoffeeIntakeGradeCodes::normalizeCode(code), expected) << code.toStdString();

    // The alias is resolved first: wet_standard becomes WP_B, and the key is built from that.
    EXPECT_EQ(intakeGradeLocalizationKey(QStringLiteral("wet_standard")), QStringLiteral("intake_grade_WP_B"));
    EXPECT_EQ(intakeGradeLocalizationKey(QStringLiteral("  ")), QString());
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("green_standard")), QStringLiteral("Green coffee standard"));
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("CH_A")), QStringLiteral("Cherry A"));
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("CH_FLOATERS")), QStringLiteral("Floaters (parallel dry)"));
    // An unknown code shows its key as the label, while a missing code shows a dash.
    EXPECT_EQ(englishIntakeGradeLabel(QStringLiteral("XX_9")), QStringLiteral("intake_grade_XX_9"));
    EXPECT_EQ(englishIntakeGradeLabel(QString()), QStringLiteral("—"));
}

TEST(CoffeeLabels, ProductFormsMatchExactly)
{
    EXPECT_TRUE(isCoffeeProductForm(QStringLiteral("legacy_unknown")));
    EXPECT_FALSE(isCoffeeProductForm(QStringLiteral("Dry_parchment")));
    EXPECT_FALSE(isCoffeeProductForm(QStringLiteral(" dry_parchment")));
    EXPECT_FALSE(isCoffeeProductForm(QVariant()));
    EXPECT_TRUE(isCoffeeFormReadyForIntake(QStringLiteral("dry_parchment")));
    // Known as a form, as checked above, yet not accepted for intake.
    EXPECT_FALSE(isCoffeeFormReadyForIntake(QStringLiteral("legacy_unknown")));
    EXPECT_FALSE(isCoffeeFormReadyForIntake(QString()));
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("green_coffee_beans")), QStringLiteral("Green coffee beans"));
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("legacy_unknown")), QStringLiteral("Legacy form pending review"));
    EXPECT_EQ(coffeeProductFormLabel(QString()), QStringLiteral("Form not recorded"));
    // An unknown form and a missing one share the same label.
    EXPECT_EQ(coffeeProductFormLabel(QStringLiteral("grain")), QStringLiteral("Form not recorded"));
}

} // namespace
