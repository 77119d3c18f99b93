/*
 * Tests the form that receives parchment from a dispatch, from waybill to submitted lines. Loading
 * a waybill fills text inputs for its lot lines, an optional prefill adds grade and silo, and the
 * checks then read those texts each time they are called. So the tests load a waybill first,
 * overwrite single inputs and ask again for errors, banner or output. Small builders supply a
 * two-line waybill and a reception policy, which individual tests copy and spoil. The last test
 * covers the operation id, which must survive edits but change with a new waybill.
 */
#include "services/app_state.h"
#include "services/dry_mill/parchment_reception_form.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The default for bags is an invalid QVariant, which stands for a waybill that gives no bag count.
// That differs from a count of zero, which is valid and would be stored.
QVariantMap receptionLine(const char *lotId, const QVariant &weight, const QVariant &bags = {})
{
    QVariantMap line{{QStringLiteral("origin_aggregate_lot_id"), QString::fromLatin1(lotId)},
                     {QStringLiteral("lot_code"), QStringLiteral("LOT-") + QString::fromLatin1(lotId)},
                     {QStringLiteral("expected_weight_kg"), weight}};
    // Leaves the key out altogether when no count was given, so the form has to supply its own
    // value; the first test expects "0" for such a line.
    if (bags.isValid())
        line.insert(QStringLiteral("expected_bags"), bags);
    return line;
}

// The line weights add up to the dispatched total, 2000 + 2500 = 4500, so a freshly loaded form
// starts with no variance and no sum error. Lot A has a bag count and lot B has none; tests rely
// on both facts.
QVariantMap twoLineWaybill()
{
    return {{QStringLiteral("dispatch_id"), QStringLiteral("D-1")},
            {QStringLiteral("expected_weight_kg"), 4500},
            {QStringLiteral("lines"), QVariantList{receptionLine("A", 2000, 40), receptionLine("B", 2500)}}};
}

// A policy with one grade and the six measurements, moisture between 9 and 13.
QVariantMap dryParchmentPolicy(const QStringList &grades = {QStringLiteral("P1")})
{
    // One entry is made per grade. The number of grades matters: prefill picks the grade when
    // there is one and leaves it open when there are two.
    QVariantList intake;
    for (const QString &g : grades)
        intake.append(QVariantMap{{QStringLiteral("code"), g}});
    const QVariantMap optional{{QStringLiteral("requirement"), QStringLiteral("optional")}};
    // A copy, so the limits added below apply to moisture alone and the shared optional rule stays
    // without bounds.
    QVariantMap moisture = optional;
    moisture.insert(QStringLiteral("min"), 9);
    moisture.insert(QStringLiteral("max"), 13);
    return {{QStringLiteral("intake_grades"), intake},
            {QStringLiteral("measurements"),
             QVariantMap{{QStringLiteral("moisture_percent"), moisture},
                         {QStringLiteral("foreign_matter_percent"), optional},
                         {QStringLiteral("insect_damage_percent"), optional},
                         {QStringLiteral("visible_defects_percent"), optional},
                         {QStringLiteral("colour_condition"), optional},
                         {QStringLiteral("mould_odour_flag"), optional}}}};
}

} // namespace

TEST(ParchmentReceptionForm, StartsFromTheWaybillWithInputsPerLotLine)
{
    ParchmentReceptionForm form;
    QVariantMap waybill = twoLineWaybill();
    // value() returns a copy of the list, so the extended list has to be inserted into the waybill
    // again before the form sees it.
    QVariantList lines = waybill.value(QStringLiteral("lines")).toList();
    lines.append(QStringLiteral("not a line"));
    lines.append(receptionLine("", 10)); // no origin lot: no inputs
    waybill.insert(QStringLiteral("lines"), lines);
    form.initFromDispatch(waybill);

    EXPECT_EQ(form.lineIds(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // Four entries went in. The plain string is dropped, while the line with an empty lot id is
    // still listed but gets no inputs, hence three lines and two ids.
    EXPECT_EQ(form.lines().size(), 3);
    EXPECT_EQ(form.totalReceived, QStringLiteral("4500"));
    EXPECT_EQ(form.inputs(QStringLiteral("A"))->receivedWeight, QStringLiteral("2000"));
    EXPECT_EQ(form.inputs(QStringLiteral("A"))->bags, QStringLiteral("40"));
    EXPECT_EQ(form.inputs(QStringLiteral("B"))->bags, QStringLiteral("0"));
    // The waybill says nothing about quality, so these figures are the form's own starting values.
    EXPECT_EQ(form.inputs(QStringLiteral("B"))->moisture, QStringLiteral("11.5"));
    EXPECT_EQ(form.inputs(QStringLiteral("B"))->foreignMatter, QStringLiteral("0.2"));
    EXPECT_TRUE(form.sealIntact);

    // A waybill without weight or lines leaves the total empty rather than "0". With nothing to
    // compare there is no banner, and the weighbridge check asks for a total.
    ParchmentReceptionForm bare;
    bare.initFromDispatch({{QStringLiteral("dispatch_id"), QStringLiteral("D-2")}});
    EXPECT_TRUE(bare.totalReceived.isEmpty());
    EXPECT_FALSE(bare.varianceBanner());
    // Stops the test here if the list is empty, because first() must not be called on an empty
    // list.
    ASSERT_FALSE(bare.weighbridgeErrors().isEmpty());
    EXPECT_EQ(bare.weighbridgeErrors().first().message, QStringLiteral("Enter valid total weight"));
}

TEST(ParchmentReceptionForm, VarianceBannerAgainstTheDispatchedWeight)
{
    using L = ParchmentVarianceBanner::Level;
    struct Case {
        const char *received;
        L level;
        const char *text;
    };
    // Percentages are taken from the dispatched 4500 kg: 4700 gives 200 / 4500 = 4.44%. The limits
    // belong to the lower level, so exactly 1.50% is still normal and exactly 5.00% still
    // moderate. A shortage is graded by its size, so -2.22% is moderate, and a zero difference is
    // printed with a plus sign.
    const Case cases[] = {
        {"4700", L::moderate, "Variance: +200.0 kg (4.44%) — Within normal transit tolerance."},
        {"4800", L::high, "Variance: +300.0 kg (6.67%) — High discrepancy. An explanation note will be required at step 4."},
        {"4400", L::moderate, "Variance: -100.0 kg (-2.22%) — Within normal transit tolerance."},
        {"4500", L::normal, "Variance: +0.0 kg (0.00%) — Within normal transit tolerance."},
        {"4725", L::moderate, "Variance: +225.0 kg (5.00%) — Within normal transit tolerance."},
        {"4567.5", L::normal, "Variance: +67.5 kg (1.50%) — Within normal transit tolerance."},
    };
    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    for (const Case &c : cases) {
        form.totalReceived = QString::fromLatin1(c.received);
        const auto banner = form.varianceBanner();
        ASSERT_TRUE(banner) << c.received;
        EXPECT_EQ(banner->level, c.level) << c.received;
        // The expected texts contain a long dash, so they must be read as UTF-8; the Latin-1
        // reading used for the weights would garble it.
        EXPECT_EQ(banner->text, QString::fromUtf8(c.text));
    }
    // Text that is not a number removes the banner instead of counting as zero, which would show a
    // 100% loss.
    form.totalReceived = QStringLiteral("heavy");
    EXPECT_FALSE(form.varianceBanner());
}

TEST(ParchmentReceptionForm, LineWeightsMustSumToTheTotal)
{
    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    // The lines still add up to 4500, so only the total moves. A gap of 0.04 kg is tolerated and
    // one of 0.06 kg is not, which places the tolerance between them.
    form.totalReceived = QStringLiteral("4500.04");
    EXPECT_FALSE(form.lineSumError());
    form.totalReceived = QStringLiteral("4500.06");
    EXPECT_EQ(form.lineSumError(), QStringLiteral("Line weights must sum to the total received weight (4500.06 kg)."));
    form.totalReceived = QStringLiteral("4400");
    // The message shows at least one decimal, 4400.0, but keeps the second when it is needed, as
    // in 4500.06.
    EXPECT_EQ(form.lineSumError(), QStringLiteral("Line weights must sum to the total received weight (4400.0 kg)."));
}

TEST(ParchmentReceptionForm, WeighbridgeFieldsRefuseOnlyWhatDoesNotRead)
{
    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    EXPECT_TRUE(form.weighbridgeErrors().isEmpty());
    // A line's weight must read as a number and its bags as a whole number; nothing more.
    form.inputs(QStringLiteral("A"))->receivedWeight = QStringLiteral("-5");
    // Each line now has one unreadable input and one that is odd but readable: -5 kg and -1 bags
    // pass, 2.5 bags and "heavy" do not.
    form.inputs(QStringLiteral("A"))->bags = QStringLiteral("2.5");
    form.inputs(QStringLiteral("B"))->receivedWeight = QStringLiteral("heavy");
    form.inputs(QStringLiteral("B"))->bags = QStringLiteral("-1");
    // The total is held to a stricter rule than the lines: zero reads as a number and is refused
    // all the same.
    form.totalReceived = QStringLiteral("0");
    const auto errors = form.weighbridgeErrors();
    // The total's error comes first, then those of the lines in waybill order. The size is
    // asserted because the indexing below depends on it.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_EQ(errors[0].field, QStringLiteral("total"));
    EXPECT_EQ(errors[0].message, QStringLiteral("Enter valid total weight"));
    EXPECT_EQ(errors[1].lotId, QStringLiteral("A"));
    EXPECT_EQ(errors[1].field, QStringLiteral("bags"));
    EXPECT_EQ(errors[1].message, QStringLiteral("Required"));
    EXPECT_EQ(errors[2].lotId, QStringLiteral("B"));
    EXPECT_EQ(errors[2].field, QStringLiteral("weight"));
    EXPECT_EQ(errors[2].message, QStringLiteral("Required"));
}

TEST(ParchmentReceptionForm, QualityStepChecksPolicyNumbersAndSilo)
{
    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    EXPECT_EQ(form.qualityStepError(std::nullopt),
              QStringLiteral("Enable this Coffee form and activate its reception policy in Facility setup."));

    const QVariantMap policy = dryParchmentPolicy();
    // With a single grade in the policy that grade is filled in, and with several silos the first
    // is taken.
    form.prefill(policy, {{{QStringLiteral("location_code"), QStringLiteral("SILO-1")}}, {{QStringLiteral("location_code"), QStringLiteral("SILO-2")}}});
    EXPECT_EQ(form.inputs(QStringLiteral("A"))->intakeGrade, QStringLiteral("P1"));
    EXPECT_EQ(form.inputs(QStringLiteral("B"))->storageLocation, QStringLiteral("SILO-1"));
    EXPECT_FALSE(form.qualityStepError(policy));

    // A figure that does not read as a number goes with its default and passes.
    form.inputs(QStringLiteral("B"))->insectDamage = QStringLiteral("some");
    form.inputs(QStringLiteral("B"))->moisture = QStringLiteral("wet");
    EXPECT_FALSE(form.qualityStepError(policy));
    const QVariantMap sample = form.qualityMeasurementsForLine(QStringLiteral("B")).values;
    EXPECT_EQ(sample.value(QStringLiteral("insect_damage_percent")).toDouble(), 0.0);
    EXPECT_EQ(sample.value(QStringLiteral("moisture_percent")).toDouble(), 11.5);
    // Puts readable figures back so that the following checks each meet one fault at a time.
    form.inputs(QStringLiteral("B"))->insectDamage = QStringLiteral("0");
    form.inputs(QStringLiteral("B"))->moisture = QStringLiteral("11.5");

    // A measurement is named as the step shows it, never by its stored key.
    QVariantMap noColour = policy;
    // The nested map is a copy as well; the reduced rules must be written back under the same key
    // to take effect.
    QVariantMap rules = noColour.value(QStringLiteral("measurements")).toMap();
    rules.remove(QStringLiteral("colour_condition"));
    noColour.insert(QStringLiteral("measurements"), rules);
    EXPECT_EQ(form.qualityStepError(noColour),
              QStringLiteral("Measurement \"Colour condition\" is not defined by the active Coffee form policy."));

    // 14 lies above the policy maximum of 13. The value 12 set afterwards is within 9 to 13 and
    // clears the way for the storage check.
    form.inputs(QStringLiteral("A"))->moisture = QStringLiteral("14");
    EXPECT_EQ(form.qualityStepError(policy), QStringLiteral("Measurement \"Moisture\" is above the active policy maximum."));
    form.inputs(QStringLiteral("A"))->moisture = QStringLiteral("12");

    // Spaces alone count as no location.
    form.inputs(QStringLiteral("B"))->storageLocation = QStringLiteral("  ");
    EXPECT_EQ(form.qualityStepError(policy), QStringLiteral("Assign a storage location for each lot line."));

    // Two grades: nothing is chosen for the operator.
    ParchmentReceptionForm twoGrades;
    twoGrades.initFromDispatch(twoLineWaybill());
    // No silos are offered here, so the storage location stays empty too.
    twoGrades.prefill(dryParchmentPolicy({QStringLiteral("P1"), QStringLiteral("P2")}), {});
    EXPECT_FALSE(twoGrades.inputs(QStringLiteral("A"))->intakeGrade);
    EXPECT_TRUE(twoGrades.inputs(QStringLiteral("A"))->storageLocation.isEmpty());
}

TEST(ParchmentReceptionForm, ReceivedLinesCarryTheTypedFigures)
{
    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    // No prefill is done in this test, so grade and silo hold only what is set here. The spaces
    // around the silo must be gone in the output.
    form.inputs(QStringLiteral("A"))->storageLocation = QStringLiteral(" SILO-3 ");
    form.inputs(QStringLiteral("A"))->mouldOdour = true;
    form.inputs(QStringLiteral("A"))->colourCondition = QString();
    // The typed texts come out as numbers here, for example "2000" as 2000.0 and "40" as 40.
    const QVariantList lines = form.receivedLines();
    ASSERT_EQ(lines.size(), 2);
    const QVariantMap a = lines[0].toMap();
    EXPECT_EQ(a.value(QStringLiteral("origin_aggregate_lot_id")), QStringLiteral("A"));
    EXPECT_EQ(a.value(QStringLiteral("received_weight_kg")).toDouble(), 2000.0);
    EXPECT_EQ(a.value(QStringLiteral("received_bags")).toInt(), 40);
    EXPECT_EQ(a.value(QStringLiteral("storage_location")), QStringLiteral("SILO-3"));
    // Holds for a null value and for an absent key alike, since value() returns an invalid
    // QVariant when the key is missing.
    EXPECT_TRUE(a.value(QStringLiteral("intake_grade")).isNull());
    const QVariantMap q = a.value(QStringLiteral("quality_measurements")).toMap();
    EXPECT_EQ(q.size(), 6);
    EXPECT_EQ(q.value(QStringLiteral("moisture_percent")).toDouble(), 11.5);
    EXPECT_EQ(q.value(QStringLiteral("foreign_matter_percent")).toDouble(), 0.2);
    // The colour was cleared above, and the output falls back to "normal" rather than sending an
    // empty text.
    EXPECT_EQ(q.value(QStringLiteral("colour_condition")), QStringLiteral("normal"));
    EXPECT_TRUE(q.value(QStringLiteral("mould_odour_flag")).toBool());
}

TEST(ParchmentReceptionForm, OperationIdShapeAndRenewal)
{
    // Sixteen digits, then a number from 0 to 999999 without leading zeros: "0" and "120" fit,
    // "012" does not.
    static const QRegularExpression shape(QStringLiteral("^dm-prc-\\d{16}-(0|[1-9]\\d{0,5})$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = AppState::newDryMillReceptionOperationId();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // Allows up to four repeats among the fifty ids, since the check asks for variety and not for
    // strict uniqueness.
    EXPECT_GT(seen.size(), 45);

    ParchmentReceptionForm form;
    form.initFromDispatch(twoLineWaybill());
    const QString first = form.clientOperationId();
    form.totalReceived = QStringLiteral("4400");
    // Editing keeps the id, so one reception stays recognisable as the same operation until
    // another waybill is loaded.
    EXPECT_EQ(form.clientOperationId(), first);
    form.initFromDispatch({{QStringLiteral("dispatch_id"), QStringLiteral("D-9")}});
    EXPECT_NE(form.clientOperationId(), first);
}
