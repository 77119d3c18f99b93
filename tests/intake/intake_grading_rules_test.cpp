// Product forms, intake grades, the measurement policy check, bags, weights and custody
// decisions: pure rules shared by every intake path.
#include "l10n/app_localizations.h"
#include "services/coffee_product_form.h"
#include "services/intake/bag_calculation.h"
#include "services/intake/coffee_intake_grading.h"
#include "services/intake/coop_intake_form.h"
#include "services/intake/offline_settlement_policy_guard.h"

#include <QtCore/QVariantList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Turns a table entry into the optional text the rules take. A null pointer becomes no value at
// all, which the tables keep apart from blank text such as "   ", so both inputs can be tried from
// one array of C strings.
std::optional<QString> gradingText(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// Builds one measurement rule in the shape the policy check reads. A bound left out adds no key to
// the map, so an unbounded rule holds its requirement alone.
QVariantMap gradingRule(const char *requirement, QVariant min = {}, QVariant max = {})
{
    QVariantMap rule{{QStringLiteral("requirement"), QString::fromLatin1(requirement)}};
    // The test is isValid() and not isNull() on purpose. QVariant::fromValue(nullptr) is valid
    // though null, so it is stored as a "min" key holding null, and the water_activity cases need
    // exactly that key to be present.
    if (min.isValid())
        rule.insert(QStringLiteral("min"), min);
    if (max.isValid())
        rule.insert(QStringLiteral("max"), max);
    return rule;
}

} // namespace

// Form codes are compared as they stand, with no trimming or case folding, unlike grade codes,
// which are normalised first. A changed letter case or a leading blank is enough to make a code
// unknown.
TEST(CoffeeProductFormRules, FormPredicatesMatchTheCodeExactly)
{
    struct Case { QVariant value; bool coffee; };
    const QList<Case> cases = {
        {QStringLiteral("coffee_cherry"), true},
        {QStringLiteral("wet_parchment"), true},
        {QStringLiteral("dry_parchment"), true},
        {QStringLiteral("green_coffee_beans"), true},
        {QStringLiteral("legacy_unknown"), true},
        {QStringLiteral("Coffee_Cherry"), false},
        {QStringLiteral(" dry_parchment"), false},
        {QStringLiteral("maize"), false},
        {QVariant(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isCoffeeProductForm(c.value), c.coffee) << c.value.toString().toStdString();

    // "legacy_unknown" counts as a coffee form above but is not ready for intake, so the two
    // predicates can't replace one another. No value and a code in the wrong letter case are
    // refused as well.
    EXPECT_FALSE(isCoffeeFormReadyForIntake(QStringLiteral("legacy_unknown")));
    EXPECT_FALSE(isCoffeeFormReadyForIntake(std::nullopt));
    EXPECT_FALSE(isCoffeeFormReadyForIntake(QStringLiteral("DRY_PARCHMENT")));
    EXPECT_TRUE(isCoffeeFormReadyForIntake(QStringLiteral("dry_parchment")));

    // An unknown code and no code at all share the text "Form not recorded", while
    // "legacy_unknown" has a label of its own.
    struct Label { const char *form; const char *label; };
    const Label labels[] = {
        {"coffee_cherry", "Fresh cherry"},           {"wet_parchment", "Wet parchment"},
        {"dry_parchment", "Dry parchment"},          {"green_coffee_beans", "Green coffee beans"},
        {"legacy_unknown", "Legacy form pending review"}, {"maize", "Form not recorded"},
        {nullptr, "Form not recorded"},
    };
    for (const Label &l : labels)
        EXPECT_EQ(coffeeProductFormLabel(gradingText(l.form)), QString::fromLatin1(l.label));
    // The translated twin shows "legacy_unknown"'s text for none instead of "Form not recorded".
    const AppLocalizations english(QStringLiteral("en"));
    // An invalid QVariant stands for no form here. It and the unknown "maize" both get the legacy
    // text, so callers can't tell these cases apart by the translated label.
    EXPECT_EQ(localizedCoffeeProductFormLabel(&english, QVariant()), QStringLiteral("Legacy form pending review"));
    EXPECT_EQ(localizedCoffeeProductFormLabel(&english, QStringLiteral("maize")), QStringLiteral("Legacy form pending review"));
    EXPECT_EQ(localizedCoffeeProductFormLabel(&english, QStringLiteral("coffee_cherry")), QStringLiteral("Fresh cherry"));
    EXPECT_EQ(localizedCoffeeProductFormLabel(&english, QStringLiteral("green_coffee_beans")),
              QStringLiteral("Green coffee beans"));
}

// One table drives three functions, because the localisation key and the English label are both
// built on the normalised code. For example "  cherry_a " is trimmed and mapped to CH_A, giving
// the key intake_grade_CH_A and the label "Cherry A".
TEST(CoffeeIntakeGradeRules, CodesNormaliseKeysAndLabels)
{
    struct Case { const char *code; const char *normalised; const char *key; const char *english; };
    // Old names are matched with their letter case: "Premium" becomes GC_PREMIUM, while "premium"
    // passes through unchanged and, having no label, shows its own key. A blank or absent code
    // gives an empty code, an empty key and a dash as label.
    const Case cases[] = {
        {"  cherry_a ", "CH_A", "intake_grade_CH_A", "Cherry A"},
        {"cherry_b", "CH_B", "intake_grade_CH_B", "Cherry B"},
        {"wet_standard", "WP_B", "intake_grade_WP_B", "Wet parchment B"},
        {"dry_standard", "DP_B", "intake_grade_DP_B", "Dry parchment B"},
        {"green_standard", "GC_STANDARD", "intake_grade_GC_STANDARD", "Green coffee standard"},
        {"Premium", "GC_PREMIUM", "intake_grade_GC_PREMIUM", "Green coffee premium"},
        {"Standard", "GC_STANDARD", "intake_grade_GC_STANDARD", "Green coffee standard"},
        {"Commercial", "GC_CONDITIONAL", "intake_grade_GC_CONDITIONAL", "Green coffee conditional"},
        {"premium", "premium", "intake_grade_premium", "intake_grade_premium"},
        {"DP_C", "DP_C", "intake_grade_DP_C", "Dry parchment C"},
        {"CH_FLOATERS", "CH_FLOATERS", "intake_grade_CH_FLOATERS", "Floaters (parallel dry)"},
        {"   ", "", "", "—"},
        {nullptr, "", "", "—"},
    };
    for (const Case &c : cases) {
        const auto code = gradingText(c.code);
        // The trace names the input in a failure message. The null entry needs a text of its own,
        // since a null char pointer must not be streamed as a string.
        SCOPED_TRACE(c.code ? c.code : "(none)");
        EXPECT_EQ(CoffeeIntakeGradeCodes::normalizeCode(code), QString::fromUtf8(c.normalised));
        EXPECT_EQ(intakeGradeLocalizationKey(code), QString::fromUtf8(c.key));
        // Decoded as UTF-8 because the expected dash is not ASCII; reading it as Latin-1 would
        // give several wrong characters.
        EXPECT_EQ(englishIntakeGradeLabel(code), QString::fromUtf8(c.english));
    }
    // The total equals the sum of the per-form catalogue sizes checked further down, 5 + 4 + 5 + 5
    // = 19, so a new grade changes both places.
    EXPECT_EQ(CoffeeIntakeGradeCodes::currentCodes().size(), 19);
    // A key with no default text comes back unchanged, which is why unknown grades above show
    // their key as label.
    EXPECT_EQ(defaultEnglishLabelForKey(QStringLiteral("some_other_key")), QStringLiteral("some_other_key"));
}

// The label is looked up in order: the translation for the code, then the facility's own label
// with its outer blanks removed, then the bare key. A facility label therefore can't rename a
// grade that has a translation.
TEST(CoffeeIntakeGradeRules, TranslatedLabelPrefersTheTableThenTheFacilityLabel)
{
    const AppLocalizations english(QStringLiteral("en"));
    const AppLocalizations *const en = &english;
    EXPECT_EQ(localizedIntakeGradeLabel(en, QStringLiteral("CH_A"), QStringLiteral("Our best")),
              QStringLiteral("Cherry A"));
    EXPECT_EQ(localizedIntakeGradeLabel(en, QStringLiteral("HOUSE_1"), QStringLiteral("  House grade  ")),
              QStringLiteral("House grade"));
    EXPECT_EQ(localizedIntakeGradeLabel(en, QStringLiteral("HOUSE_1")), QStringLiteral("intake_grade_HOUSE_1"));
    // With an empty code there is no key to fall back on, so the dash is shown unless a facility
    // label is given, as in the next check.
    EXPECT_EQ(localizedIntakeGradeLabel(en, QString()), QStringLiteral("—"));
    EXPECT_EQ(localizedIntakeGradeLabel(en, QString(), QStringLiteral(" Label ")), QStringLiteral("Label"));
    // Every current code has an English translation equal to its default label.
    for (const QString &code : CoffeeIntakeGradeCodes::currentCodes())
        EXPECT_EQ(localizedIntakeGradeLabel(en, code), englishIntakeGradeLabel(code)) << code.toStdString();
}

// Covers how the grade list of a policy is read and what the built-in catalogue holds for each
// form.
TEST(CoffeeIntakeGradeRules, PolicyGradeCodesAndCatalogueCounts)
{
    // Entries may be maps with a "code" or bare strings. A blank code and a map without one are
    // skipped, and "cherry_b" normalises to CH_B, which is already in the list, so five entries
    // yield two codes in their first-seen order.
    const QVariantList grades = {
        QVariantMap{{QStringLiteral("code"), QStringLiteral("CH_A")}},
        QStringLiteral("CH_B"),
        QVariantMap{{QStringLiteral("code"), QStringLiteral("  ")}},
        QVariantMap{{QStringLiteral("label"), QStringLiteral("Only a label")}},
        QVariantMap{{QStringLiteral("code"), QStringLiteral("cherry_b")}},
    };
    EXPECT_EQ(coffeePolicyGradeCodes(grades), (QStringList{QStringLiteral("CH_A"), QStringLiteral("CH_B")}));
    // A single grade map that is not wrapped in a list counts as no list, and so does an invalid
    // value; both give an empty result instead of an error.
    EXPECT_TRUE(coffeePolicyGradeCodes(QVariantMap{{QStringLiteral("code"), QStringLiteral("CH_A")}}).isEmpty());
    EXPECT_TRUE(coffeePolicyGradeCodes(QVariant()).isEmpty());

    // The null texts of "legacy_unknown" mark an empty catalogue, so the loop must skip first(),
    // which may not be called on an empty list.
    struct Count { const char *form; int count; const char *first; const char *firstDisposition; };
    const Count counts[] = {
        {"coffee_cherry", 5, "CH_A", "accepted"},
        {"wet_parchment", 4, "WP_A", "accepted"},
        {"dry_parchment", 5, "DP_A", "accepted"},
        {"green_coffee_beans", 5, "GC_PREMIUM", "accepted"},
        {"legacy_unknown", 0, nullptr, nullptr},
    };
    for (const Count &c : counts) {
        const auto &catalogue = coffeeIntakeGradeCatalogue(QString::fromLatin1(c.form));
        EXPECT_EQ(catalogue.size(), c.count) << c.form;
        if (c.first) {
            EXPECT_EQ(catalogue.first().code, QString::fromLatin1(c.first));
            EXPECT_EQ(catalogue.first().disposition, QString::fromLatin1(c.firstDisposition));
        }
        // The accepted flag repeats what the disposition text says, and the two must agree; a
        // grade that is "conditional", such as DP_C below, has to carry false.
        for (const auto &grade : catalogue)
            EXPECT_EQ(grade.accepted, grade.disposition == QLatin1String("accepted")) << grade.code.toStdString();
    }
    const auto &dry = coffeeIntakeGradeCatalogue(QStringLiteral("dry_parchment"));
    EXPECT_EQ(dry.at(2).code, QStringLiteral("DP_C"));
    EXPECT_EQ(dry.at(2).disposition, QStringLiteral("conditional"));
    EXPECT_EQ(dry.at(2).localizationKey, QStringLiteral("intake_grade_DP_C"));
}

// The default measurements are reached in two ways, as an ordered key list and as a map of rules,
// and the option codes and labels are looked up separately by name.
TEST(CoffeeMeasurementPolicy, DefaultCatalogueAndOptionLabels)
{
    const QVariantMap catalogue = defaultMeasurementsForForm();
    // The order is part of the expectation here. It is not alphabetical, so it can't be taken from
    // the catalogue map, which sorts by key.
    EXPECT_EQ(defaultMeasurementKeys(),
              (QStringList{QStringLiteral("process_condition"), QStringLiteral("fermentation_state"),
                           QStringLiteral("cleanliness"), QStringLiteral("odour"),
                           QStringLiteral("visible_contamination"), QStringLiteral("handling_condition")}));
    ASSERT_EQ(catalogue.size(), 6);
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it)
        EXPECT_EQ(it.value().toMap().value(QStringLiteral("requirement")).toString(), QStringLiteral("required"));
    // This measure has a requirement and no further rule data, which agrees with the empty option
    // list expected for it below.
    EXPECT_EQ(catalogue.value(QStringLiteral("visible_contamination")).toMap().keys(),
              QStringList{QStringLiteral("requirement")});

    EXPECT_EQ(coffeePolicyOptionCodes(QStringLiteral("odour")),
              (QStringList{QStringLiteral("normal"), QStringLiteral("off_odour")}));
    EXPECT_EQ(coffeePolicyOptionCodes(QStringLiteral("fermentation_state")),
              (QStringList{QStringLiteral("under_fermented"), QStringLiteral("optimal"), QStringLiteral("over_fermented")}));
    // A measure without options and a measure that does not exist both return an empty list, so
    // emptiness does not prove that a name is unknown.
    EXPECT_TRUE(coffeePolicyOptionCodes(QStringLiteral("visible_contamination")).isEmpty());
    EXPECT_TRUE(coffeePolicyOptionCodes(QStringLiteral("no_such_measure")).isEmpty());

    EXPECT_EQ(coffeePolicyOptionLabel(QStringLiteral("light_residue")), QStringLiteral("Light residue"));
    EXPECT_EQ(coffeePolicyOptionLabel(QStringLiteral("under_fermented")), QStringLiteral("Under-fermented"));
    EXPECT_EQ(coffeePolicyOptionLabel(QStringLiteral("off_odour")), QStringLiteral("Off-odour"));
    // A code with no label of its own is shown with its underscores turned into blanks and its
    // letter case kept, so facility-made codes stay readable.
    EXPECT_EQ(coffeePolicyOptionLabel(QStringLiteral("Very_Dusty_bags")), QStringLiteral("Very Dusty bags"));
}

// Only one problem is returned for a submission, so the order of the checks decides which message
// the operator sees. Several cases break two rules at once to fix that order.
TEST(CoffeeMeasurementPolicy, SubmissionChecksInOrder)
{
    const QStringList allowed = {QStringLiteral("DP_B"), QStringLiteral("DP_A")};
    // Each rule covers one branch: a bounded required value, an optional one without bounds, a
    // prohibited one, one whose bound is present but null, and an entry that is not a map. That
    // last entry must not disturb the submissions expected to pass.
    const QVariantMap rules = {
        {QStringLiteral("moisture_percent"), gradingRule("required", 0, 100)},
        {QStringLiteral("odour"), gradingRule("optional")},
        {QStringLiteral("screen_size"), gradingRule("prohibited")},
        {QStringLiteral("water_activity"), gradingRule("optional", QVariant::fromValue(nullptr))},
        {QStringLiteral("zz_ignored"), QStringLiteral("not a map")},
    };
    const QString policyMissing = QStringLiteral("Enable this Coffee form and activate its reception policy in Facility setup.");
    const QString gradeMissing = QStringLiteral("Select an intake grade defined by the active Coffee form policy.");

    // An absent problem means the submission is accepted; an absent rules map means no policy is
    // active, which differs from a policy with no rules.
    struct Case { const char *name; std::optional<QString> grade; QStringList allowed; std::optional<QVariantMap> rules;
                  QVariantMap submitted; std::optional<QString> problem; };
    // The first case lacks both policy and grade and must report the policy. "dry_standard" passes
    // because it normalises to DP_B, which is allowed. Submitting "colour" without moisture
    // reports the unknown key before the missing one. Both bounds are inclusive, so 0 and 100 pass
    // while -0.1 and 100.5 fail. A prohibited key is refused by its mere presence, even with no
    // value.
    const QList<Case> cases = {
        {"no policy comes first", std::nullopt, allowed, std::nullopt, {}, policyMissing},
        {"no grade", std::nullopt, allowed, rules, {}, gradeMissing},
        {"legacy grade passes", QStringLiteral("dry_standard"), allowed, rules,
         {{QStringLiteral("moisture_percent"), 11.0}}, std::nullopt},
        {"empty allowed list", QStringLiteral("DP_B"), {}, rules, {{QStringLiteral("moisture_percent"), 11.0}}, gradeMissing},
        {"unknown key before missing key", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("colour"), 1}},
         QStringLiteral("Measurement \"colour\" is not defined by the active Coffee form policy.")},
        {"required missing", QStringLiteral("DP_B"), allowed, rules, {},
         QStringLiteral("Required measurement \"moisture_percent\" is missing.")},
        {"max inclusive", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("moisture_percent"), 100}}, std::nullopt},
        {"min inclusive", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("moisture_percent"), 0}}, std::nullopt},
        {"above max", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("moisture_percent"), 100.5}},
         QStringLiteral("Measurement \"moisture_percent\" is above the active policy maximum.")},
        {"below min", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("moisture_percent"), -0.1}},
         QStringLiteral("Measurement \"moisture_percent\" is below the active policy minimum.")},
        {"text that is a number", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), QStringLiteral("12.5")}}, std::nullopt},
        {"text that is not a number", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), QStringLiteral("wet")}},
         QStringLiteral("Measurement \"moisture_percent\" must be numeric.")},
        {"none value", QStringLiteral("DP_B"), allowed, rules, {{QStringLiteral("moisture_percent"), QVariant()}},
         QStringLiteral("Measurement \"moisture_percent\" cannot be empty.")},
        {"unbounded accepts empty text and flags", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), 10}, {QStringLiteral("odour"), QString()}}, std::nullopt},
        {"prohibited present even as none", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), 10}, {QStringLiteral("screen_size"), QVariant()}},
         QStringLiteral("Measurement \"screen_size\" is not recorded for this Coffee form.")},
        {"a null bound still asks for a number", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), 10}, {QStringLiteral("water_activity"), QStringLiteral("high")}},
         QStringLiteral("Measurement \"water_activity\" must be numeric.")},
        {"a null bound sets no bound", QStringLiteral("DP_B"), allowed, rules,
         {{QStringLiteral("moisture_percent"), 10}, {QStringLiteral("water_activity"), 5000}}, std::nullopt},
    };
    // Whole optionals are compared, so a case fails on a wrong message as well as on a problem
    // that is missing or unexpected.
    for (const Case &c : cases)
        EXPECT_EQ(validateCoffeeFormMeasurementSubmission(c.grade, c.allowed, c.rules, c.submitted), c.problem) << c.name;
}

// The net weight is divided into full bags and a remainder, and a remainder that counts adds one
// physical bag. So 100 kg in 60 kg bags is one full bag plus 40 kg, two bags in all.
TEST(BagAndWeightRules, NetWeightSplitsIntoBags)
{
    struct Case { double net; double capacity; int full; double partial; int physical; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A tiny remainder is dropped so that scale noise does not add a bag: 120.004 leaves 0.004 kg
    // and stays at two bags, while 120.006 leaves 0.006 kg and makes three. Zero, negative, NaN or
    // infinite input on either side gives no bags and no remainder.
    const Case cases[] = {
        {100, 60, 1, 40.0, 2},  {120, 60, 2, 0.0, 2},    {120.004, 60, 2, 0.0, 2}, {120.006, 60, 2, 0.006, 3},
        {0, 60, 0, 0.0, 0},     {-5, 60, 0, 0.0, 0},     {100, 0, 0, 0.0, 0},      {100, -60, 0, 0.0, 0},
        {nan, 60, 0, 0.0, 0},   {inf, 60, 0, 0.0, 0},    {100, inf, 0, 0.0, 0},    {59.9, 60, 0, 59.9, 1},
    };
    for (const Case &c : cases) {
        const BagCalculation calc = BagCalculation::fromNetWeight(c.net, c.capacity);
        SCOPED_TRACE(testing::Message() << c.net << " kg in " << c.capacity << " kg bags");
        EXPECT_EQ(calc.fullBagCount, c.full);
        // A tolerance is needed because a remainder such as 120.006 - 120 is not exactly 0.006 in
        // binary floating point.
        EXPECT_NEAR(calc.partialBagWeightKg, c.partial, 1e-9);
        EXPECT_EQ(calc.calculatedPhysicalBags(), c.physical);
    }
}

// The values are gross, tare and declared weight in that order. The variance is net minus
// declared, and its size as a share of the declared weight decides whether a reason is needed.
TEST(BagAndWeightRules, VarianceAndValidity)
{
    // Net is 110 - 5 = 105 against 100 declared, a variance of exactly 5%. That still needs no
    // reason, because the limit has to be exceeded; one kilogram more gives 6% and does.
    const WeightCapture exact{110, 5, 100};
    EXPECT_DOUBLE_EQ(exact.varianceKg(), 5);
    EXPECT_DOUBLE_EQ(exact.variancePercent(), 5);
    EXPECT_FALSE(exact.needsVarianceReason());
    const WeightCapture over{111, 5, 100};
    EXPECT_DOUBLE_EQ(over.variancePercent(), 6);
    EXPECT_TRUE(over.needsVarianceReason());
    // Net is 94, so the variance is -6 kg. A shortfall needs a reason just as a surplus does, so
    // the limit applies to the size and not the sign.
    const WeightCapture under{99, 5, 100};
    EXPECT_DOUBLE_EQ(under.varianceKg(), -6);
    EXPECT_TRUE(under.needsVarianceReason());
    // Without a declared weight there is nothing to divide by, so the percentage is 0 and no
    // reason is asked for, however large the net weight is.
    const WeightCapture undeclared{500, 5, 0};
    EXPECT_DOUBLE_EQ(undeclared.variancePercent(), 0);
    EXPECT_FALSE(undeclared.needsVarianceReason());

    // Validity needs a tare of zero or more and a gross weight above it, so a net of exactly zero
    // is refused. The declared weight plays no part, as the last check passes with 0.
    EXPECT_FALSE((WeightCapture{100, 100, 0}).isValid());
    EXPECT_FALSE((WeightCapture{100, -1, 0}).isValid());
    EXPECT_FALSE((WeightCapture{0, 0, 0}).isValid());
    EXPECT_TRUE((WeightCapture{100, 0, 0}).isValid());
}

// Bag types come from loosely typed rows, so the reader accepts alternative keys and number types,
// fills gaps with defaults and leaves it to isUsable() to turn away incomplete rows.
TEST(BagAndWeightRules, BagTypeRows)
{
    // The numeric id becomes the text "7", a missing name becomes "Standard bag", and a missing
    // tare stays absent instead of turning into 0.
    const BagTypeOption byId = BagTypeOption::fromMap({{QStringLiteral("id"), 7}, {QStringLiteral("standard_weight_kg"), 60}});
    EXPECT_EQ(byId.id, QStringLiteral("7"));
    EXPECT_EQ(byId.displayName, QStringLiteral("Standard bag"));
    EXPECT_DOUBLE_EQ(byId.standardWeightKg, 60);
    EXPECT_FALSE(byId.tareWeightKg.has_value());
    EXPECT_TRUE(byId.isUsable());

    // When both keys are present "bag_type_id" wins over "id"; "id" is only the fallback used by
    // the row above.
    const BagTypeOption preferred = BagTypeOption::fromMap({{QStringLiteral("bag_type_id"), QStringLiteral("JUTE")},
                                                            {QStringLiteral("id"), QStringLiteral("row-1")},
                                                            {QStringLiteral("display_name"), QStringLiteral("Jute 60")},
                                                            {QStringLiteral("standard_weight_kg"), 60.0},
                                                            {QStringLiteral("tare_weight_kg"), 0.8}});
    EXPECT_EQ(preferred.id, QStringLiteral("JUTE"));
    EXPECT_EQ(preferred.displayName, QStringLiteral("Jute 60"));
    EXPECT_EQ(preferred.tareWeightKg, std::optional<double>(0.8));

    // A missing standard weight reads as 0 and makes the option unusable, since bags can't be
    // counted with a capacity of zero. A row with a weight but no id is unusable too.
    const BagTypeOption weightless = BagTypeOption::fromMap({{QStringLiteral("bag_type_id"), QStringLiteral("X")}});
    EXPECT_DOUBLE_EQ(weightless.standardWeightKg, 0);
    EXPECT_FALSE(weightless.isUsable());
    EXPECT_FALSE(BagTypeOption::fromMap({{QStringLiteral("standard_weight_kg"), 60}}).isUsable());
    // A weight that is present but not numeric throws instead of reading as 0, so a caller that
    // reads rows must be ready for BagTypeRowError.
    EXPECT_THROW(BagTypeOption::fromMap({{QStringLiteral("id"), 1}, {QStringLiteral("standard_weight_kg"), QStringLiteral("sixty")}}),
                 BagTypeRowError);
}

// The guard returns the first problem it finds, or none when the decision may go ahead. Weights
// come before the other checks, whatever the decision.
TEST(CustodyDecisionRules, GuardChecksInOrder)
{
    const WeightCapture valid{100, 0, 0};
    // 120 kg net against 100 kg declared is a 20% variance, well above the 5% limit, so these
    // weights need an explanation even when the lot is accepted.
    const WeightCapture variance{120, 0, 100};
    const QualityInspection good{12, 1};
    const QString weights = QStringLiteral("Enter valid gross and tare weights.");
    const QString readings = QStringLiteral("Enter valid moisture and foreign-matter readings.");
    const QString varianceText = QStringLiteral("Explain a weight variance above 5%.");
    const QString reasonText = QStringLiteral("A reason is required for this decision.");
    struct Case { const char *name; AggregatorDecision decision; QualityInspection quality; const char *reason;
                  bool readingsRequired; WeightCapture weights; std::optional<QString> problem; };
    // The second case has bad weights, moisture of 200 and no reason for a hold, yet reports the
    // weights. Reasons are measured after trimming and need three characters: " ok " counts as two
    // and fails, "wet" passes. When readings are not required, even 400 and -3 are ignored.
    const QList<Case> cases = {
        {"accept without reason", AggregatorDecision::accept, good, "", true, valid, std::nullopt},
        {"invalid weights first", AggregatorDecision::hold, QualityInspection{200, 0}, "", true, WeightCapture{5, 5, 0}, weights},
        {"moisture 100 passes", AggregatorDecision::accept, QualityInspection{100, 0}, "", true, valid, std::nullopt},
        {"moisture above 100", AggregatorDecision::accept, QualityInspection{100.1, 0}, "", true, valid, readings},
        {"negative foreign matter", AggregatorDecision::accept, QualityInspection{10, -1}, "", true, valid, readings},
        {"readings not required", AggregatorDecision::accept, QualityInspection{400, -3}, "", false, valid, std::nullopt},
        {"variance even on accept", AggregatorDecision::accept, good, "ok", true, variance, varianceText},
        {"variance explained", AggregatorDecision::accept, good, "wet", true, variance, std::nullopt},
        {"hold two characters", AggregatorDecision::hold, good, " ok ", true, valid, reasonText},
        {"hold three characters", AggregatorDecision::hold, good, "wet", true, valid, std::nullopt},
        {"reject without reason", AggregatorDecision::reject, good, "", true, valid, reasonText},
        {"review without reason", AggregatorDecision::requiresReview, good, "  ", true, valid, reasonText},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AggregatorDecisionGuard::validate(c.decision, c.quality, QString::fromLatin1(c.reason), c.readingsRequired,
                                                    c.weights),
                  c.problem)
            << c.name;
    // NaN compares false with both ends of a range, so a check written as "below 0 or above 100"
    // would let it through. This fixes that it is refused like any other bad reading.
    EXPECT_EQ(AggregatorDecisionGuard::validate(AggregatorDecision::accept,
                                                QualityInspection{std::numeric_limits<double>::quiet_NaN(), 0}, {}, true, valid),
              readings);
}

// Backend codes and shown texts differ only in the underscore of "requires_review", so the
// displayed text must not be sent in place of the code.
TEST(CustodyDecisionRules, CodesAndSettlement)
{
    const QStringList codes = {QStringLiteral("accept"), QStringLiteral("hold"), QStringLiteral("reject"),
                               QStringLiteral("requires_review")};
    // The list shows each code with blanks for its underscores, letter case kept.
    const QStringList shown = {QStringLiteral("accept"), QStringLiteral("hold"), QStringLiteral("reject"),
                               QStringLiteral("requires review")};
    // An assertion and not an expectation, because the loop below indexes four entries and at()
    // may not be called past the end.
    ASSERT_EQ(AggregatorDecisions::all().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(AggregatorDecisions::backendCode(AggregatorDecisions::all().at(i)), codes.at(i));
        EXPECT_EQ(AggregatorDecisions::displayText(AggregatorDecisions::all().at(i)), shown.at(i));
    }
    // The flag alone picks the outcome: true allows the final payment, false limits the intake to
    // a provisional receipt.
    EXPECT_EQ(OfflineSettlementPolicyGuard::decide(true), OfflineSettlementDecision::finalPaymentAllowed);
    EXPECT_EQ(OfflineSettlementPolicyGuard::decide(false), OfflineSettlementDecision::provisionalReceiptOnly);
}

// The scaling step's bag lines write every count with "bag(s)", as the page shows them.
TEST(CoopIntakeBagLines, CountsReadBagsWithTheirParenthesis)
{
    struct Case {
        const char *gross;
        double standardKg;
        int declared;
        const char *calculation;
        const char *declaration;
        const char *scale;
    };
    // With no tare entered the net equals the gross, so 100 kg in 60 kg sacks gives one full bag
    // and 40.0 kg over. An exact fit such as 50 in 50 leaves out the partial part. In the last
    // case 30 kg gives one bag against two declared, which switches the scale line to the longer
    // text asking for a physical count.
    const Case cases[] = {
        {"100", 60, 2, "1 full bag(s) + 40.0 kg partial bag = 2 physical bag(s)",
         "Sack (60 kg standard) · 2 declared physical bag(s)", "Scale calculation also gives 2 physical bag(s)."},
        {"50", 50, 1, "1 full bag(s) = 1 physical bag(s)", "Sack (50 kg standard) · 1 declared physical bag(s)",
         "Scale calculation also gives 1 physical bag(s)."},
        {"30", 50, 2, "0 full bag(s) + 30.0 kg partial bag = 1 physical bag(s)",
         "Sack (50 kg standard) · 2 declared physical bag(s)",
         "Scale calculation: 1 bag(s), versus 2 sealed by the farmer. Count the physical bags and record an override if "
         "needed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calculation);
        CoopIntakeForm form;
        form.grossWeight = QString::fromLatin1(c.gross);
        // The calculation works from the selected bag type, while the declaration line reads the
        // farmer fields set below. Both get the same standard weight here, so the two bag counts
        // can be compared directly.
        form.selectedBagType = BagTypeOption{QStringLiteral("BAG"), QStringLiteral("Sack"), c.standardKg, std::nullopt};
        form.farmerBagTypeName = QStringLiteral("Sack");
        form.farmerStandardWeightKg = c.standardKg;
        form.farmerDeclaredBags = c.declared;
        EXPECT_EQ(form.bagCalculationText(), QString::fromUtf8(c.calculation));
        EXPECT_EQ(form.farmerBagDeclarationLine(), QString::fromUtf8(c.declaration));
        // The scale line comes back as a pair, and only its text is checked here.
        EXPECT_EQ(form.scaleCalculationLine().first, QString::fromUtf8(c.scale));
    }
}
