// Case tables of the floor's progress rules (journey, checkpoint stage and output, stage
// and loss labels) and of the final quality form (checks, tolerance on whole grams, the
// lines sent and the label records made from the reply).
#include "processing_fixture.h"

#include "domain/processing_checkpoint.h"
#include "services/processing/facility_processing_floor.h"
#include "services/processing/final_quality_form.h"

namespace {

// Runs tables of progress maps and form entries through the checkpoint rules, the floor's labels
// and the final quality form, mostly without a backend. floorRun makes one history entry and takes
// variants so that a weight can be a number, a text or null. floorForm puts such an entry into a
// progress map, from which the form derives its checkpoint stage and output, and floorLine
// supplies the lines typed into it. The form tests then follow one path: fill in texts, check
// them, turn the lines into what is sent, and join those with the reply's rows.
QVariantMap floorRun(const QVariant &stage, const QVariant &output)
{
    return {{QStringLiteral("stage"), stage}, {QStringLiteral("output_weight_kg"), output}};
}

// A valid variant that holds a null pointer, which is how Qt 6 represents a JSON null. A default
// QVariant would be invalid instead, which is a different type.
const QVariant kFloorNull = QVariant::fromValue(nullptr);

// An unset facilityType means that no type is known; an empty journey means that there is no stage
// to record.
struct FloorJourneyCase {
    const char *name;
    std::optional<QString> facilityType;
    QVariantMap progress;
    QStringList journey;
};

// A dry mill gives milling even under the dispatch profile, and that profile gives no stages even
// when some are allowed. Otherwise a non-empty list of allowed stages is taken in its own order,
// with elements turned into text, so 7 becomes "7". In these cases an empty list, a text or a map
// falls through to the profile: dry_mill_to_green gives milling, and no profile or an unknown one
// gives the wet journey.
TEST(FloorCheckpointRulesTest, JourneyFollowsFacilityThenProfileThenAllowedStages)
{
    // Also given to the first two cases, where it must lose: a result of pulping, washing and
    // drying there would mean that the allowed stages were read too early.
    const QVariantList wet = {QStringLiteral("pulping"), QStringLiteral("washing"), QStringLiteral("drying")};
    const QStringList wetJourney = {"pulping", "washing", "drying"};
    const QList<FloorJourneyCase> cases = {
        {"dry mill mills whatever the profile", QStringLiteral("dry_mill"),
         {{"profile_code", "parchment_mill_dispatch"}, {"allowed_stages", wet}}, {"milling"}},
        {"parchment dispatch has nothing to record", QStringLiteral("collection_hub"),
         {{"profile_code", "parchment_mill_dispatch"}, {"allowed_stages", wet}}, {}},
        {"allowed stages in their order", QStringLiteral("wet_mill"),
         {{"allowed_stages", QVariantList{"washing", "drying", 7}}}, {"washing", "drying", "7"}},
        {"empty allowed stages, green profile", QStringLiteral("wet_mill"),
         {{"allowed_stages", QVariantList{}}, {"profile_code", "dry_mill_to_green"}}, {"milling"}},
        {"empty allowed stages, no profile", QStringLiteral("wet_mill"), {{"allowed_stages", QVariantList{}}}, wetJourney},
        {"allowed stages as text are ignored", QStringLiteral("wet_mill"), {{"allowed_stages", "milling"}}, wetJourney},
        {"allowed stages as a map are ignored", QStringLiteral("wet_mill"),
         {{"allowed_stages", QVariantMap{{"a", "milling"}}}}, wetJourney},
        {"no facility type is not a dry mill", std::nullopt, {{"profile_code", "dry_mill_to_green"}}, {"milling"}},
        {"unknown profile", std::nullopt, {{"profile_code", "honey"}}, wetJourney},
    };
    for (const FloorJourneyCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessingCheckpoint::journeyStages(c.progress, c.facilityType), c.journey);
    }
}

// The stage and the output have separate expectations, because one can be fixed by the backend
// while the other comes from the history, or is not known at all.
struct FloorCheckpointCase {
    const char *name;
    QVariantMap progress;
    std::optional<QString> stage;
    std::optional<double> output;
};

// A fixed stage does not tie the output to runs of that stage: with drying fixed and a single
// milling run of 300 in the history, the result is drying with 300.
TEST(FloorCheckpointRulesTest, StageAndOutputFallBackEachOnItsOwn)
{
    // The history runs from oldest to newest, so the later entry counts: 500 followed by null
    // gives no output, not 500. A washing run is passed over, which leaves drying with 640
    // although washing with 700 comes after it. Text is treated differently by source: a fixed
    // output of "512.5" is ignored, while "480.25" in a history run is read as a number.
    const QList<FloorCheckpointCase> cases = {
        {"backend fixes both", {{"checkpoint_stage", "milling"}, {"checkpoint_output_weight_kg", 512.5}}, "milling", 512.5},
        {"empty fixed stage: latest drying run before a washing run",
         {{"checkpoint_stage", ""},
          {"history", QVariantList{floorRun("drying", 640), floorRun("washing", 700)}}}, "drying", 640.0},
        {"latest drying run without weight hides the older one",
         {{"history", QVariantList{floorRun("drying", 500), floorRun("drying", kFloorNull)}}}, "drying", std::nullopt},
        {"fixed output as numeric text is ignored",
         {{"checkpoint_output_weight_kg", "512.5"}, {"history", QVariantList{floorRun("milling", 400)}}}, "milling", 400.0},
        {"numeric text weight in the history",
         {{"history", QVariantList{floorRun("drying", "480.25")}}}, "drying", 480.25},
        {"unreadable text weight", {{"history", QVariantList{floorRun("drying", "heavy")}}}, "drying", std::nullopt},
        {"fixed stage with a weight from the history",
         {{"checkpoint_stage", "drying"}, {"history", QVariantList{floorRun("milling", 300)}}}, "drying", 300.0},
        {"elements that are not maps are skipped",
         {{"history", QVariantList{kFloorNull, "drying", floorRun("milling", 90)}}}, "milling", 90.0},
        {"no history", {}, std::nullopt, std::nullopt},
        {"history that is not a list", {{"history", "drying"}}, std::nullopt, std::nullopt},
    };
    for (const FloorCheckpointCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are optionals, so a stage that is not known must come back unset; an empty
        // text would not match.
        EXPECT_EQ(ProcessingCheckpoint::stage(c.progress), c.stage);
        // Exact comparison of doubles works here because the fractions used, .5 and .25, have
        // exact binary forms.
        EXPECT_EQ(ProcessingCheckpoint::outputKg(c.progress), c.output);
    }
}

TEST(FloorCheckpointRulesTest, StageAndLossLabels)
{
    // The flag changes the wording for milling alone in these checks; drying reads the same with
    // it.
    EXPECT_EQ(FacilityProcessingFloor::stageDisplayLabel("milling", true), QStringLiteral("Hulling"));
    EXPECT_EQ(FacilityProcessingFloor::stageDisplayLabel("milling", false), QStringLiteral("Milling"));
    EXPECT_EQ(FacilityProcessingFloor::stageDisplayLabel("drying", true), QStringLiteral("Drying"));
    // An empty stage has no first letter to raise and must give an empty label.
    EXPECT_EQ(FacilityProcessingFloor::stageDisplayLabel("", true), QString());
    // A stage without special wording keeps its text and spaces; just the first letter is raised.
    EXPECT_EQ(FacilityProcessingFloor::stageDisplayLabel("sun drying", false), QStringLiteral("Sun drying"));
    EXPECT_EQ(ProcessingCheckpoint::lossLabel(QStringLiteral("milling")), QStringLiteral("Hulling loss"));
    EXPECT_EQ(ProcessingCheckpoint::lossLabel(QStringLiteral("drying")), QStringLiteral("Drying loss"));
    // Without a stage the loss is labelled as a drying loss.
    EXPECT_EQ(ProcessingCheckpoint::lossLabel(std::nullopt), QStringLiteral("Drying loss"));
    // The same stage is worded differently by the two functions: its loss is a hulling loss, but
    // its output stays milling output.
    EXPECT_EQ(ProcessingCheckpoint::outputLabel(QStringLiteral("milling")), QStringLiteral("Milling output"));
}

// Adds nothing to the fixture but a suite name of its own. GoogleTest does not allow TEST and
// TEST_F to share one suite name, and the rules above use plain TEST.
class FloorFacilityTypeTest : public ProcessingFixture
{
};

TEST_F(FloorFacilityTypeTest, ActiveFacilityTypeElseCollectionHub)
{
    EXPECT_EQ(FacilityProcessingFloor::facilityTypeForProgress(*state), QStringLiteral("wet_mill"));
    // The fixture starts as a wet mill; an empty type must then fall back to the collection hub.
    state->activePrimaryFacilityType.clear();
    EXPECT_EQ(FacilityProcessingFloor::facilityTypeForProgress(*state), QStringLiteral("collection_hub"));
}

// ---- Final quality form ----

const QList<QVariantMap> kFloorLocations = {
    {{"location_id", "LOC-BAG"}, {"location_code", "B-01"}, {"storage_method", "bagged"}},
    {{"location_id", "LOC-BULK"}, {"location_code", "SILO-2"}, {"storage_method", "bulk"}},
};

// Builds a form whose checkpoint comes from a single history run, as no fixed stage or output is
// set. The accepted input is given as text, so processingInput() has to read "1200" as a number;
// it does not depend on checkpointKg.
FinalQualityForm floorForm(double checkpointKg, const QString &stage = QStringLiteral("drying"))
{
    const QVariantMap progress = {{"accepted_input_weight_kg", "1200"},
                                  {"history", QVariantList{floorRun(stage, checkpointKg)}}};
    return FinalQualityForm({{"aggregate_lot_id", "LOT-9"}, {"lot_code", "WM-009"}}, kFloorLocations, progress);
}

// Takes the fields as typed, blanks included, so that parsing is left to the form. Conformance is
// confirmed from the start, so a case about another field does not stop at that check.
GradeOutputLine floorLine(const char *grade, const char *weight, const char *location, const char *bags)
{
    GradeOutputLine line;
    line.grade = QString::fromLatin1(grade);
    line.weightText = QString::fromLatin1(weight);
    line.storageLocationId = QString::fromLatin1(location);
    line.bagsText = QString::fromLatin1(bags);
    line.conformanceConfirmed = true;
    return line;
}

// An unset problem means that the form passes every check; the texts are put into the form
// unparsed.
struct FloorProblemCase {
    const char *name;
    const char *moisture;
    const char *rejected;
    QList<GradeOutputLine> lines;
    std::optional<QString> problem;
};

TEST(FinalQualityFormTest, ChecksInOrderWithTheLinePrefix)
{
    const GradeOutputLine good = floorLine("AA", "400", "LOC-BAG", "8");
    // The variants are copies of a passing line with one field spoiled, so the message expected
    // can have just one cause.
    GradeOutputLine noGrade = good;
    noGrade.grade.reset();
    GradeOutputLine unconfirmed = good;
    unconfirmed.conformanceConfirmed = false;
    // The weights of 10 and 400 stay far below the checkpoint of 1000, which keeps the tolerance
    // check out of these results.
    const QList<FloorProblemCase> cases = {
        {"moisture 8 passes", "8", "0", {good}, std::nullopt},
        {"moisture 12.5 passes", "12.5", "0", {good}, std::nullopt},
        {"moisture with blanks passes", "  10 ", "0", {good}, std::nullopt},
        {"moisture 7.9", "7.9", "0", {good}, "Final moisture must be between 8% and 12.5%."},
        {"moisture 12.6", "12.6", "0", {good}, "Final moisture must be between 8% and 12.5%."},
        {"moisture word", "damp", "0", {good}, "Enter a valid numerical moisture reading."},
        {"moisture blank", "  ", "0", {good}, "Final moisture % is required."},
        {"no lines", "10", "0", {}, "At least one grade output line is required."},
        {"one line uses Grade output", "10", "0", {noGrade}, "Grade output: Please select a final grade."},
        {"second line named by position", "10", "0", {good, noGrade}, "Line 2: Please select a final grade."},
        {"first problem of all", "10", "0", {floorLine("AA", "0", "LOC-BAG", "8"), noGrade},
         "Line 1: Please enter a valid weight in kg."},
        {"no location", "10", "0", {floorLine("AA", "10", "", "8")}, "Grade output: Please select a storage location."},
        {"bagged with 0 bags", "10", "0", {floorLine("AA", "10", "LOC-BAG", "0")},
         "Grade output: Please enter bags/packages count."},
        {"bagged with 2.5 bags", "10", "0", {floorLine("AA", "10", "LOC-BAG", "2.5")},
         "Grade output: Please enter bags/packages count."},
        {"unknown location counts as bagged", "10", "0", {floorLine("AA", "10", "LOC-GONE", "")},
         "Grade output: Please enter bags/packages count."},
        {"bulk without bags passes", "10", "0", {floorLine("AA", "10", "LOC-BULK", "")}, std::nullopt},
        {"conformance unconfirmed", "10", "0", {unconfirmed}, "Grade output: Please confirm the 95% grade conformance rule."},
        {"blank rejected counts as 0", "10", " ", {good}, std::nullopt},
        // The rejected weight is not checked: unreadable counts as 0.
        {"unreadable rejected counts as 0", "10", "1O", {good}, std::nullopt},
    };
    for (const FloorProblemCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so no text or line carries over from the case before.
        FinalQualityForm form = floorForm(1000);
        form.moistureText = QString::fromLatin1(c.moisture);
        form.rejectedText = QString::fromLatin1(c.rejected);
        form.lines = c.lines;
        EXPECT_EQ(form.firstProblem(), c.problem);
    }
}

// The message at a field is milder than firstProblem(): a moisture of 3 is a number and gets no
// field message, although the full check refuses values below 8.
TEST(FinalQualityFormTest, FieldMessagesFollowEachFieldsValue)
{
    FinalQualityForm form = floorForm(1000);
    const struct {
        const char *moisture;
        std::optional<QString> message;
    } moistures[] = {{"", QStringLiteral("Enter measured moisture")},
                     {"damp", QStringLiteral("Enter measured moisture")},
                     {"3", std::nullopt}, // out of range, but a number
                     {" 11.5 ", std::nullopt}};
    for (const auto &m : moistures) {
        form.moistureText = QString::fromLatin1(m.moisture);
        EXPECT_EQ(form.moistureFieldError(), m.message) << m.moisture;
    }

    // The default line has no location, and it still gets the bag message: a location that cannot
    // be found is treated as bagged, and only a bulk location lifts the need for bags.
    const struct {
        const char *name;
        GradeOutputLine line;
        bool grade, weight, location, bags; // which fields carry a message
    } lines[] = {
        {"empty line", GradeOutputLine{}, true, true, true, true},
        {"complete bagged line", floorLine("AA", "400", "LOC-BAG", "8"), false, false, false, false},
        {"zero weight, no bags", floorLine("AA", "0", "LOC-BAG", ""), false, true, false, true},
        {"bulk line needs no bags", floorLine("PB", "12.5", "LOC-BULK", ""), false, false, false, false},
        {"half a bag", floorLine("PB", "12.5", "LOC-BAG", "2.5"), false, false, false, true},
    };
    for (const auto &c : lines) {
        SCOPED_TRACE(c.name);
        // The line is passed in and need not belong to form.lines. The form is still needed for
        // its locations, which tell a bulk line from a bagged one.
        const GradeLineFieldErrors errors = form.lineFieldErrors(c.line);
        EXPECT_EQ(errors.grade, c.grade ? std::optional<QString>(QStringLiteral("Select a final grade")) : std::nullopt);
        EXPECT_EQ(errors.weight, c.weight ? std::optional<QString>(QStringLiteral("Enter valid weight (kg)")) : std::nullopt);
        EXPECT_EQ(errors.location,
                  c.location ? std::optional<QString>(QStringLiteral("Select a storage location")) : std::nullopt);
        EXPECT_EQ(errors.bags, c.bags ? std::optional<QString>(QStringLiteral("Enter bag count")) : std::nullopt);
    }
}

struct FloorToleranceCase {
    const char *name;
    double checkpoint;
    const char *stage;
    QStringList weights;
    const char *rejected;
    bool exceeded;
};

// The limit for 1000 kg is 1005 kg, so 989 + 15 = 1004 passes and 991 + 15 = 1006 does not. For
// 200.2 kg the limit is 200200 + 1001 = 201201 g; 0.1 + 0.2 + 200.501 + 0.4 kg hits it exactly,
// and one more gram exceeds it. Summed as doubles in kg, 0.1 + 0.2 already lies slightly above
// 0.3, so such an exact hit could tip over.
TEST(FinalQualityFormTest, ToleranceOnWholeGrams)
{
    const QList<FloorToleranceCase> cases = {
        {"989 + 15 of 1000 passes", 1000, "drying", {"989"}, "15", false},
        {"991 + 15 of 1000 exceeds", 1000, "drying", {"991"}, "15", true},
        {"exactly 0.5 % passes", 1000, "drying", {"1000.1", "4.9"}, "0", false},
        {"exactly 0.5 % of a fractional checkpoint", 200.2, "milling", {"0.1", "0.2", "200.501"}, "0.4", false},
        {"a gram above 0.5 % of it", 200.2, "milling", {"0.1", "0.2", "200.502"}, "0.4", true},
        {"one gram over exceeds", 1000, "drying", {"1005.001"}, "0", true},
        {"no checkpoint output refuses any weight", 0, "drying", {"0.001"}, "0", true},
    };
    for (const FloorToleranceCase &c : cases) {
        SCOPED_TRACE(c.name);
        FinalQualityForm form = floorForm(c.checkpoint, QString::fromLatin1(c.stage));
        // Lines that a new form may hold would add to the sum, so the case starts from none.
        form.lines.clear();
        // The pointer from toLatin1() is valid until the end of the statement; floorLine copies
        // the text into a QString before that.
        for (const QString &w : c.weights)
            form.lines.append(floorLine("AB", w.toLatin1().constData(), "LOC-BULK", ""));
        form.rejectedText = QString::fromLatin1(c.rejected);
        EXPECT_EQ(form.toleranceExceeded(), c.exceeded);
    }
}

TEST(FinalQualityFormTest, ToleranceMessageNamesTheCheckpointOutput)
{
    FinalQualityForm form = floorForm(1000);
    form.moistureText = QStringLiteral("11");
    // 991 + 15 = 1006 kg is above the limit of 1005, while the moisture and the line itself pass,
    // so the tolerance message is the first one reached.
    form.lines = {floorLine("AA", "991", "LOC-BULK", "")};
    form.rejectedText = QStringLiteral("15");
    EXPECT_EQ(form.firstProblem(),
              QStringLiteral("Grade outputs and rejected coffee exceed the drying output by more than the allowed "
                             "0.5% tolerance."));
    form.lines = {floorLine("AA", "989", "LOC-BULK", "")};
    EXPECT_EQ(form.firstProblem(), std::nullopt);
    // 1000 - (989 + 15) = -4: the loss may be negative, because the tolerance lets the outputs
    // exceed the checkpoint a little.
    EXPECT_DOUBLE_EQ(form.sortingLoss(), -4.0);
    EXPECT_DOUBLE_EQ(form.processingInput(), 1200.0);

    // The stage name in the message comes from the checkpoint run. Here the limit is 502.5 kg,
    // which the 600 kg line exceeds by itself.
    FinalQualityForm milled = floorForm(500, QStringLiteral("milling"));
    milled.moistureText = QStringLiteral("11");
    milled.lines = {floorLine("AA", "600", "LOC-BULK", "")};
    EXPECT_EQ(milled.firstProblem(),
              QStringLiteral("Grade outputs and rejected coffee exceed the milling output by more than the allowed "
                             "0.5% tolerance."));
}

TEST(FinalQualityFormTest, OutputLinesAndLabelRecords)
{
    FinalQualityForm form = floorForm(1000);
    GradeOutputLine bagged = floorLine("AA", " 400.5 ", "LOC-BAG", " 8 ");
    bagged.release = true;
    form.lines = {bagged, floorLine("PB", "100", "LOC-BULK", ""), floorLine("C", "50", "LOC-BULK", "3")};
    // The typed texts become numbers here: " 400.5 " is sent as 400.5 and " 8 " as 8, with the
    // blanks removed.
    const QVariantList sent = form.outputLines();
    ASSERT_EQ(sent.size(), 3);
    const QVariantMap first = sent.at(0).toMap();
    EXPECT_EQ(first.keys(), (QStringList{"bag_count", "grade", "grade_conformance_confirmed", "notes", "release",
                                         "storage_location_id", "weight_kg"}));
    EXPECT_EQ(first.value("grade").toString(), QStringLiteral("AA"));
    EXPECT_DOUBLE_EQ(first.value("weight_kg").toDouble(), 400.5);
    EXPECT_EQ(first.value("bag_count").toLongLong(), 8);
    EXPECT_TRUE(first.value("release").toBool());
    EXPECT_TRUE(first.value("grade_conformance_confirmed").toBool());
    EXPECT_EQ(first.value("notes").toString(), QString());
    // An empty bag text is sent as an explicit null and not as 0; the type check tells the two
    // apart.
    EXPECT_EQ(sent.at(1).toMap().value("bag_count").typeId(), QMetaType::Nullptr);
    // A bulk line may still carry bags, and a count that was entered is kept.
    EXPECT_EQ(sent.at(2).toMap().value("bag_count").toLongLong(), 3);

    // The first row brings a grade of its own, so the pairing has to show which side wins when
    // both have the key.
    const QList<QVariantMap> rows = {{{"output_lot_code", "G-1"}, {"quality_status", "released"}, {"grade", "X"}},
                                     {{"output_lot_code", "G-2"}, {"quality_status", "on_hold"}},
                                     {{"output_lot_code", "G-3"}, {"quality_status", "on_hold"}}};
    // Rows and lines are matched by position, not by lot code or grade. The storage location is
    // looked up from the line's location id: LOC-BAG gives B-01.
    const QList<QVariantMap> paired = form.labelRecords(rows, sent);
    ASSERT_EQ(paired.size(), 3);
    EXPECT_EQ(paired[0].value("output_lot_code").toString(), QStringLiteral("G-1"));
    EXPECT_EQ(paired[0].value("grade").toString(), QStringLiteral("AA")); // the line is written over the row
    EXPECT_EQ(paired[0].value("storage_location").toString(), QStringLiteral("B-01"));
    EXPECT_EQ(paired[1].value("storage_location").toString(), QStringLiteral("SILO-2"));

    // Fewer rows than lines: each row still takes the line at its position.
    const QList<QVariantMap> fewer = form.labelRecords(rows.mid(0, 2), sent);
    ASSERT_EQ(fewer.size(), 2);
    EXPECT_EQ(fewer[0].value("grade").toString(), QStringLiteral("AA"));
    EXPECT_EQ(fewer[0].value("storage_location").toString(), QStringLiteral("B-01"));
    EXPECT_EQ(fewer[1].value("grade").toString(), QStringLiteral("PB"));
    EXPECT_EQ(fewer[1].value("storage_location").toString(), QStringLiteral("SILO-2"));
    // A row past the last line keeps its own values and has no storage location.
    const QList<QVariantMap> more = form.labelRecords(rows, sent.mid(0, 1));
    ASSERT_EQ(more.size(), 3);
    EXPECT_EQ(more[0].value("grade").toString(), QStringLiteral("AA"));
    EXPECT_EQ(more[2].value("output_lot_code").toString(), QStringLiteral("G-3"));
    EXPECT_FALSE(more[2].contains("grade"));
    // The key is present with a null value. For an absent key, value() would return an invalid
    // variant, whose type is not Nullptr.
    EXPECT_EQ(more[2].value("storage_location").typeId(), QMetaType::Nullptr);
}

} // namespace
