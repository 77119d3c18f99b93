// The readiness rules without widgets: the six checks and their percentage, the panel
// texts and colours, dates, prefills and the small dialogs' input checks.
#include "services/readiness/readiness_rules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using namespace ReadinessRules;

// The day is fixed so that the calibration cases give the same result whenever they run. The dates
// in the table are chosen around it: 1 March is expired, while 2 March and 9 March are valid.
const QDate kRulesToday(2026, 3, 2);

// Builds one row per value, holding nothing but the active flag. The values are QVariant so that a
// case can also pass the word "true" or the number 1, neither of which may count as active.
QList<QVariantMap> rulesBagTypes(std::initializer_list<QVariant> activeValues)
{
    QList<QVariantMap> rows;
    for (const QVariant &value : activeValues)
        rows.append({{QStringLiteral("active_at_facility"), value}});
    return rows;
}

// One row of the score table. name also becomes part of the test's name, and percent is the exact
// text shown for the score.
struct ChecksCase {
    const char *name;
    ReadinessInputs inputs;
    int passed;
    const char *percent;
};

// GoogleTest prints a parameter through this operator. Without it a failure would show the raw
// bytes of the struct.
std::ostream &operator<<(std::ostream &out, const ChecksCase &c)
{
    return out << c.name;
}

// Needs no members: it ties the parameter type to the TEST_P below.
class ReadinessChecksTable : public ::testing::TestWithParam<ChecksCase>
{
};

// Checks the count, the fraction and its text together, since each is worked out from the one
// before.
TEST_P(ReadinessChecksTable, ScoresThePassedChecks)
{
    const ChecksCase &c = GetParam();
    const ReadinessChecks checks = evaluate(c.inputs, kRulesToday);
    EXPECT_EQ(checks.passed(), c.passed);
    EXPECT_DOUBLE_EQ(checks.score(), c.passed / 6.0);
    // The percentage is cut off and not rounded: four of six is 66.67 and reads 66%, and one of
    // six is 16.67 and reads 16%.
    EXPECT_EQ(percentText(checks.score()), QLatin1String(c.percent));
}

// Shortens the table rows. The arguments are positional, with two booleans side by side: first the
// label printer, then the quality policy.
ReadinessInputs rulesInputs(const char *scale, const char *calibration, bool printer, bool policy, int storage,
                            QList<QVariantMap> bags)
{
    ReadinessInputs inputs;
    inputs.scaleIdentifier = QLatin1String(scale);
    inputs.calibrationText = QLatin1String(calibration);
    inputs.qrLabelPrinterReady = printer;
    inputs.hasQualityPolicy = policy;
    inputs.storageLocationCount = storage;
    inputs.bagTypes = std::move(bags);
    return inputs;
}

// Most rows start from a complete set and spoil one check. " AB " has four characters but two
// after trimming and fails, while "SCL" in the last row passes. That row scores scale, calibration
// and storage, and shows that a calibration text with a time of day is read too. "four" lacks the
// printer and an active bag type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadinessChecksTable,
    ::testing::Values(
        // A fresh state: only the printer flag, which starts true.
        ChecksCase{"fresh", ReadinessInputs{}, 1, "16%"},
        ChecksCase{"all six", rulesInputs("SCALE-01", "2026-03-02", true, true, 1, rulesBagTypes({true})), 6, "100%"},
        ChecksCase{"five", rulesInputs("SCALE-01", "2026-03-02", true, true, 1, rulesBagTypes({false})), 5, "83%"},
        ChecksCase{"four", rulesInputs("SCALE-01", "2026-03-09", false, true, 1, rulesBagTypes({})), 4, "66%"},
        ChecksCase{"two-character scale", rulesInputs(" AB ", "2026-03-02", true, true, 1, rulesBagTypes({true})), 5, "83%"},
        ChecksCase{"calibration yesterday", rulesInputs("SCALE-01", "2026-03-01", true, true, 1, rulesBagTypes({true})), 5, "83%"},
        ChecksCase{"unreadable calibration", rulesInputs("SCALE-01", "next week", true, true, 1, rulesBagTypes({true})), 5, "83%"},
        ChecksCase{"bag flag not the boolean", rulesInputs("", "", false, false, 0, rulesBagTypes({QStringLiteral("true"), 1})), 0, "0%"},
        ChecksCase{"three", rulesInputs("SCL", "2026-03-02T23:00:00", false, false, 2, rulesBagTypes({})), 3, "50%"}),
    [](const ::testing::TestParamInfo<ChecksCase> &info) {
        // GoogleTest allows no spaces or hyphens in a test name, so "two-character scale" becomes
        // "two_character_scale". The names must still differ from each other after this.
        std::string name = info.param.name;
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Covers the way from a day to its text and back, and from a day to the UTC instant at which the
// calibration ends.
TEST(ReadinessRulesTest, DatesAndTheCalibrationInstant)
{
    EXPECT_EQ(dateText(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
    // The year is padded to four digits, which keeps the text sortable and readable as an ISO
    // date.
    EXPECT_EQ(dateText(QDate(987, 1, 9)), QStringLiteral("0987-01-09"));
    EXPECT_EQ(parseDateText(QStringLiteral(" 2026-03-05 ")), QDate(2026, 3, 5));
    EXPECT_FALSE(parseDateText(QString()).has_value());
    EXPECT_FALSE(parseDateText(QStringLiteral("2026-13-40")).has_value());
    // The day ends at 23:59:59.999 in the given zone. Three hours ahead of UTC, that is 20:59 on
    // the same day. Five hours behind, in the next check, it is 04:59 on the following day, so the
    // date in the text may differ from the chosen one.
    EXPECT_EQ(calibrationExpiryUtcText(QDate(2026, 3, 5), QTimeZone(3 * 3600)),
              QStringLiteral("2026-03-05T20:59:59.999Z"));
    EXPECT_EQ(calibrationExpiryUtcText(QDate(2026, 3, 5), QTimeZone(-5 * 3600)),
              QStringLiteral("2026-03-06T04:59:59.999Z"));
    // A missing value and an unreadable one both give no day, not an invalid date that callers
    // would have to test for.
    EXPECT_FALSE(calibrationDayOfRecord(QVariant()).has_value());
    EXPECT_FALSE(calibrationDayOfRecord(QStringLiteral("soon")).has_value());
    EXPECT_TRUE(calibrationValid(QStringLiteral("2026-03-02"), kRulesToday)) << "today itself is valid";
}

TEST(ReadinessRulesTest, EquipmentAndPolicyPanelTexts)
{
    // An identifier that is too short counts as no scale at all, so the expiry date is not shown
    // either.
    EXPECT_EQ(scaleSubtitle(QStringLiteral("AB"), QStringLiteral("2026-09-01"), false), QStringLiteral("No scale registered"));
    EXPECT_EQ(scaleSubtitle(QStringLiteral("SCALE-01"), QString(), true), QStringLiteral("ID: SCALE-01 • Expires "));
    EXPECT_EQ(scalePill(true, true).text, QStringLiteral("Valid"));
    EXPECT_EQ(scalePill(true, false).text, QStringLiteral("Expired"));
    // A missing scale outranks the calibration: the pill reads "Not Set" even though the second
    // argument says valid.
    EXPECT_EQ(scalePill(false, true).text, QStringLiteral("Not Set"));
    EXPECT_EQ(scalePill(false, true).status, Status::missing);
    // The auto-print text comes before the printer's own state, as it appears here with the
    // printer flag false.
    EXPECT_EQ(printerSubtitle(false, true), QStringLiteral("Intake receipts auto-print when devices are configured"));
    EXPECT_EQ(printerSubtitle(true, false), QStringLiteral("Label printer marked ready"));
    EXPECT_EQ(printerSubtitle(false, false), QStringLiteral("Label printer offline"));
    EXPECT_EQ(printerPill(false).status, Status::setUp);

    // EUR is not a code the panel can show, so KES takes its place, while ETB passes through. The
    // subtitle below still names the stored EUR.
    EXPECT_EQ(shownCurrencyCode(QStringLiteral("EUR")), QStringLiteral("KES"));
    EXPECT_EQ(shownCurrencyCode(QStringLiteral("ETB")), QStringLiteral("ETB"));
    EXPECT_TRUE(currencySubtitle(QStringLiteral("EUR")).endsWith(QStringLiteral("display as EUR")));

    // Whole numbers appear without decimals and fractions keep theirs: 8 gives "8%" and 12.5 gives
    // "12.5%".
    const QVariantMap policy{{QStringLiteral("min_moisture_percent"), 8},
                             {QStringLiteral("max_moisture_percent"), 12.5},
                             {QStringLiteral("max_foreign_matter_percent"), 2}};
    EXPECT_EQ(qualityPolicySubtitle(policy), QStringLiteral("Moisture: 8%–12.5% • Trash: ≤2%"));
    EXPECT_EQ(qualityPolicySubtitle(std::nullopt), QStringLiteral("No active facility intake policy"));

    // The daily cycle is stored as the word "true" here. That is not the boolean, so the cycle
    // reads "Continuous".
    const QVariantMap lotting{{QStringLiteral("enabled"), true}, {QStringLiteral("target_lot_weight_kg"), 1500.5},
                              {QStringLiteral("daily_cycle"), QStringLiteral("true")}};
    EXPECT_EQ(autoLottingSubtitle(lotting), QStringLiteral("Target: 1500.5 kg • Cycle: Continuous"));
    // Only the enabled flag differs from the map above. Once it is off, target and cycle disappear
    // from the text.
    QVariantMap off = lotting;
    off.insert(QStringLiteral("enabled"), false);
    EXPECT_EQ(autoLottingSubtitle(off), QStringLiteral("Manual lotting"));
    EXPECT_EQ(autoLottingPill(off).text, QStringLiteral("Disabled"));

    // A name of nothing but spaces counts as no name.
    EXPECT_EQ(heroFacilityName(QStringLiteral("  ")), QStringLiteral("Operational Facility"));
    EXPECT_EQ(heroEyebrow(true), QStringLiteral("DRY MILL FACILITY READINESS"));
    EXPECT_EQ(businessNameOrDefault(std::nullopt, true), QStringLiteral("Commercial Dry Mill"));
    EXPECT_EQ(businessNameOrDefault(QVariantMap{{QStringLiteral("business_name"), QStringLiteral("Mathira Hub")}}, false),
              QStringLiteral("Mathira Hub"));
}

TEST(ReadinessRulesTest, ListPanelPluralsAndRows)
{
    // Builds a form row as the form readiness load returns it. An empty policy argument becomes an
    // invalid QVariant, which stands for no policy.
    auto form = [](QVariant enabled, QVariant policy) {
        return QVariantMap{{QStringLiteral("product_form"), QStringLiteral("wet_parchment")},
                           {QStringLiteral("enabled"), enabled},
                           {QStringLiteral("policy"), policy}};
    };
    const QVariantMap withPolicy{{QStringLiteral("version"), 3}};
    EXPECT_EQ(coffeeFormsSubtitle({form(false, {}), form(false, {})}),
              QStringLiteral("Enable forms and activate their intake policies before receiving Coffee."));
    EXPECT_EQ(coffeeFormsSubtitle({form(true, {}), form(false, {})}), QStringLiteral("1 form enabled for reception"));
    EXPECT_EQ(coffeeFormsSubtitle({form(true, {}), form(true, {}), form(true, {})}), QStringLiteral("3 forms enabled for reception"));
    // The enabled flag is looked at first, then the policy. A disabled form therefore reads
    // "Disabled" even when it has an active policy, as the third check shows.
    EXPECT_EQ(coffeeFormRowSubtitle(form(true, withPolicy)), QStringLiteral("Policy v3 active"));
    EXPECT_EQ(coffeeFormRowSubtitle(form(true, {})), QStringLiteral("A policy is required before reception"));
    EXPECT_EQ(coffeeFormRowSubtitle(form(false, withPolicy)), QStringLiteral("Disabled for reception"));
    // Activation is offered for a form that is enabled and has no policy. The word "true" does not
    // count as enabled, so the last row offers nothing.
    EXPECT_TRUE(coffeeFormOffersActivation(form(true, {})));
    EXPECT_FALSE(coffeeFormOffersActivation(form(true, withPolicy)));
    EXPECT_FALSE(coffeeFormOffersActivation(form(QStringLiteral("true"), {})));

    EXPECT_EQ(legacyReviewSubtitle(0), QStringLiteral("No received Coffee batches require a form correction."));
    EXPECT_EQ(legacyReviewSubtitle(1), QStringLiteral("1 batch require evidence-backed form correction."));
    EXPECT_EQ(legacyReviewSubtitle(2), QStringLiteral("2 batches require evidence-backed form correction."));
    // An empty row still gives a full line, with a placeholder for each missing part.
    EXPECT_EQ(legacyBatchTitle({}), QStringLiteral("Unknown batch"));
    EXPECT_EQ(legacyBatchSubtitle({}), QStringLiteral("Unknown plot • — kg"));

    EXPECT_EQ(bagTypesSubtitle(rulesBagTypes({false})), QStringLiteral("No active bag type configured"));
    EXPECT_EQ(bagTypesSubtitle(rulesBagTypes({true, false})), QStringLiteral("1 active type configured"));
    EXPECT_EQ(bagTypesSubtitle(rulesBagTypes({true, true})), QStringLiteral("2 active types configured"));
    // The load is rounded to the nearest kilogram, so 12.6 reads 13.
    EXPECT_EQ(bagTypeLoadText({{QStringLiteral("standard_weight_kg"), 12.6}}), QStringLiteral("13 kg standard load"));
    EXPECT_EQ(bagTypeLoadText({}), QStringLiteral("0 kg standard load"));
    EXPECT_EQ(bagTypeTitle({}), QStringLiteral("Standard bag"));
}

TEST(ReadinessRulesTest, StorageFillAndColour)
{
    // An invalid QVariant in the first two fields means that the key is left out of the row.
    struct Case {
        QVariant occupancy;
        QVariant capacity;
        double fill;
        QRgb colour;
        const char *text;
    };
    // Without a capacity 50000 kg is assumed, so 4300 fills 0.086. A stored capacity of 0 gives a
    // fill of 0 instead of a division by zero. 6000 of 5000 is held at 1.0, though the text keeps
    // the real numbers. 4250 of 5000 is exactly 0.85 and already red, so the limit belongs to red.
    const QList<Case> cases{
        {4300, QVariant(), 0.086, kReadyGreen, "4300 / 50000 kg"},
        {4300, 5000, 0.86, kMissingRed, "4300 / 5000 kg"},
        {4300, 0, 0.0, kReadyGreen, "4300 / 0 kg"},
        {6000, 5000, 1.0, kMissingRed, "6000 / 5000 kg"},
        {QVariant(), 5000, 0.0, kReadyGreen, "0 / 5000 kg"},
        {4250, 5000, 0.85, kMissingRed, "4250 / 5000 kg"},
    };
    for (const Case &c : cases) {
        QVariantMap row;
        // Valid values alone are inserted, so the cases test a missing key and not a key with an
        // empty value.
        if (c.occupancy.isValid())
            row.insert(QStringLiteral("current_occupancy_kg"), c.occupancy);
        if (c.capacity.isValid())
            row.insert(QStringLiteral("capacity_kg"), c.capacity);
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(storageFill(row), c.fill, 1e-9);
        EXPECT_EQ(storageFillColour(storageFill(row)), c.colour);
        EXPECT_EQ(storageOccupancyText(row), QLatin1String(c.text));
    }
    EXPECT_EQ(storageLocationTitle({}), QStringLiteral("Unknown Bin"));
}

TEST(ReadinessRulesTest, UsableStorageIdsAndBagTypeSwitch)
{
    // Expected to keep a and c. b is switched off, the third row has an empty id, and c has no
    // active flag at all, which counts as usable.
    const QList<QVariantMap> locations{
        {{QStringLiteral("location_id"), QStringLiteral("a")}, {QStringLiteral("active"), true}},
        {{QStringLiteral("location_id"), QStringLiteral("b")}, {QStringLiteral("active"), false}},
        {{QStringLiteral("location_id"), QString()}},
        {{QStringLiteral("location_id"), QStringLiteral("c")}},
    };
    EXPECT_EQ(usableStorageIds(locations), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));

    // The id x occurs twice on purpose: the switch has to reach every row with that id and leave y
    // alone, which gives two active rows.
    const QList<QVariantMap> bags{{{QStringLiteral("bag_type_id"), QStringLiteral("x")}, {QStringLiteral("active_at_facility"), false}},
                                  {{QStringLiteral("bag_type_id"), QStringLiteral("y")}, {QStringLiteral("active_at_facility"), false}},
                                  {{QStringLiteral("bag_type_id"), QStringLiteral("x")}, {QStringLiteral("active_at_facility"), false}}};
    const QList<QVariantMap> switched = withBagTypeActive(bags, QStringLiteral("x"), true);
    EXPECT_EQ(activeBagTypeCount(switched), 2);
    EXPECT_FALSE(isTrue(switched.at(1).value(QStringLiteral("active_at_facility"))));
}

TEST(ReadinessRulesTest, DialogPrefillsAndInputChecks)
{
    // With no policy stored the dialog opens with these texts. They are what the input fields
    // show, so they are compared as strings.
    const QualityPolicyPrefill defaults = qualityPolicyPrefill(std::nullopt);
    EXPECT_EQ(defaults.minimum, QStringLiteral("8"));
    EXPECT_EQ(defaults.maximum, QStringLiteral("12.5"));
    EXPECT_EQ(defaults.foreignMatter, QStringLiteral("2"));
    EXPECT_EQ(defaults.variance, QStringLiteral("5"));
    // A stored value replaces its own default, and 12 is written without a decimal part.
    EXPECT_EQ(qualityPolicyPrefill(QVariantMap{{QStringLiteral("max_moisture_percent"), 12}}).maximum, QStringLiteral("12"));

    const AutoLottingPrefill none = autoLottingPrefill({});
    EXPECT_TRUE(none.enabled);
    EXPECT_TRUE(none.dailyCycle);
    EXPECT_EQ(none.target, QStringLiteral("1000"));
    // Here the daily cycle stays on for the word "no", while the panel subtitle treats the word
    // "true" as not daily. The prefill asks whether the value is the boolean false, and the
    // subtitle whether it is the boolean true.
    const AutoLottingPrefill off = autoLottingPrefill(
        {{QStringLiteral("enabled"), false}, {QStringLiteral("daily_cycle"), QStringLiteral("no")}, {QStringLiteral("target_lot_weight_kg"), 750}});
    EXPECT_FALSE(off.enabled);
    EXPECT_TRUE(off.dailyCycle) << "only the boolean false turns it off";
    EXPECT_EQ(off.target, QStringLiteral("750"));

    EXPECT_EQ(parseDecimal(QStringLiteral("  9.5 ")), 9.5);
    // The comma is refused, so "1,5" is not read as one and a half. "nan" needs its own check
    // because Qt's number parsing accepts it, and comparisons with it are always false.
    for (const char *bad : {"", "abc", "1,5", "nan"})
        EXPECT_FALSE(parseDecimal(QLatin1String(bad)).has_value()) << bad;

    // The name is measured after trimming, so " ab " counts as two characters and is too short. A
    // weight of zero is refused in the next check.
    EXPECT_FALSE(newBagTypeWeight(QStringLiteral(" ab "), QStringLiteral("60")).has_value());
    EXPECT_FALSE(newBagTypeWeight(QStringLiteral("Jute"), QStringLiteral("0")).has_value());
    EXPECT_EQ(newBagTypeWeight(QStringLiteral("Jute"), QStringLiteral("60.5")), 60.5);
    EXPECT_FALSE(bagWeights(QStringLiteral("60"), QStringLiteral("-1")).has_value());
    EXPECT_FALSE(bagWeights(QStringLiteral("60"), QStringLiteral("x")).has_value());
    EXPECT_FALSE(bagWeights(QStringLiteral("-60"), QString()).has_value());
    // A blank tare is accepted and means no tare, whereas text that is not a number refuses the
    // whole input. "0.0" below is a real tare of zero. The difference matters because the bag type
    // operation sends null for the one and 0 for the other.
    EXPECT_FALSE(bagWeights(QStringLiteral("60"), QStringLiteral("  ")).value().tare.has_value());
    EXPECT_EQ(bagWeights(QStringLiteral("60"), QStringLiteral("0.0")).value().tare, 0.0);
    // One character is too short for a location code, and two are enough.
    EXPECT_FALSE(newLocationCapacity(QStringLiteral("A"), QStringLiteral("100")).has_value());
    EXPECT_FALSE(newLocationCapacity(QStringLiteral("A1"), QStringLiteral("-3")).has_value());
    EXPECT_EQ(newLocationCapacity(QStringLiteral("A1"), QStringLiteral("100")), 100.0);

    // A missing number is shown as 0.0, and a whole one gets its decimal place.
    EXPECT_EQ(oneDecimal(QVariant()), QStringLiteral("0.0"));
    EXPECT_EQ(oneDecimal(60), QStringLiteral("60.0"));
    EXPECT_EQ(bagTypeDialogTitle({}), QStringLiteral("Configure bag type"));
    EXPECT_EQ(bagTypeDialogTitle({{QStringLiteral("display_name"), QStringLiteral("Jute")}}), QStringLiteral("Configure Jute"));

    EXPECT_EQ(initialStorageMethod({{QStringLiteral("storage_method"), QStringLiteral("bulk")}}), QStringLiteral("bulk"));
    EXPECT_EQ(initialStorageMethod({}), QStringLiteral("bagged_packaged"));
    // A purpose that is not one of the known choices falls back to "standard", so the dialog opens
    // with a valid selection.
    EXPECT_EQ(initialStoragePurpose({{QStringLiteral("storage_purpose"), QStringLiteral("other")}}), QStringLiteral("standard"));
    // A quarantine bin never takes a default grade.
    EXPECT_FALSE(gradeToSave(QStringLiteral("quarantine"), QStringLiteral("AA")).has_value());
    EXPECT_EQ(gradeToSave(QStringLiteral("standard"), QStringLiteral("AA")), QStringLiteral("AA"));
    // No grade chosen means nothing to save, even for a standard location.
    EXPECT_FALSE(gradeToSave(QStringLiteral("standard"), std::nullopt).has_value());
}

} // namespace
