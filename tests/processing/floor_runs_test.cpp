// The processing runs' rules and the stage recording sheet on the fake backend: counts,
// short ids and search of the runs; the sheet by window width (a bottom sheet at 799 px, a
// dialog at 800), its weight checks, photo uploads and the correction.
#include "floor_runs_fixture.h"

#include "support/pull_gesture.h"

#include "navigation/navigator.h"
#include "screens/processing/final_quality_sheet.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processing_runs_screen.h"
#include "screens/processing/processing_step_sheet.h"
#include "screens/processing/quality_releases_screen.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_runs_view.h"
#include "services/processing/quality_releases_view.h"
#include "support/modal_look_checks.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/processing/header_pill.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

namespace Runs = ProcessingRunsView;

// Builds the smallest lot map that the run rules read. A weight or next stage left out leaves its
// key out too, so the rules meet a missing field and not an empty one.
QVariantMap runsLot(const char *id, const char *next, QVariant weight = {}, const char *state = "processing_wip")
{
    QVariantMap lot{{"aggregate_lot_id", id}, {"lot_code", QStringLiteral("LOT-") + id}, {"processing_state", state}};
    // An invalid QVariant is the default and means no weight at all. A weight of 0.0, as for lot
    // "e", is valid and still gets its key, so the two cases stay apart.
    if (weight.isValid())
        lot.insert("total_weight_kg", weight);
    // A null next stage drops the whole progress map, which is how a lot whose journey did not
    // load looks to the rules.
    if (next)
        lot.insert("processing_progress", QVariantMap{{"next_stage", next}, {"history", QVariantList{}}});
    return lot;
}

TEST(ProcessingRunsRules, CountsWeightsAndShortIds)
{
    // Five lots, each with its own part: "Pulping" in mixed case checks that stage names are
    // compared without case, "c" has no progress, "d" still waits for acceptance, and "e" carries
    // a zero weight.
    const QList<QVariantMap> lots = {runsLot("a", "Pulping", 400.5), runsLot("b", "washing", 599.46),
                                     runsLot("c", nullptr), // progress failed to load
                                     runsLot("d", "drying", {}, "pending_processing_acceptance"),
                                     runsLot("e", "milling", 0.0)};
    // Only "d" drops out, by its state. The order of the others is kept, so the list is a, b, c, e
    // and runs[2] below is the lot without progress.
    const QList<QVariantMap> runs = Runs::activeRuns(lots, false);
    ASSERT_EQ(runs.size(), 4);
    const Runs::StageCounts counts = Runs::stageCounts(runs);
    EXPECT_EQ(counts.total, 4);
    // The lots at pulping, washing and drying in turn. Drying is 0 although "d" names it, because
    // a lot awaiting acceptance is not an active run.
    EXPECT_EQ(Runs::pipelineValue(counts, false), QStringLiteral("1 / 1 / 0"));
    // With the flag set only the milling count is shown, here lot "e".
    EXPECT_EQ(Runs::pipelineValue(counts, true), QStringLiteral("1"));
    // 400.5 + 599.46 = 999.96, which rounds to 1000.0 but stays in KG: the unit is chosen from the
    // unrounded sum.
    EXPECT_EQ(Runs::inFlightText(counts.inFlightKg), QStringLiteral("1000.0 KG")); // 999.96 kg
    // This takes the full list, not the filtered runs, since the active runs have already lost the
    // lots it looks for.
    EXPECT_EQ(Runs::pendingAcceptance(lots).size(), 1);
    // The lot without progress: only "all" passes it, no stages chip, "Continue processing".
    EXPECT_TRUE(Runs::passesStage(runs[2], QStringLiteral("all")));
    EXPECT_FALSE(Runs::passesStage(runs[2], QStringLiteral("pulping")));
    EXPECT_FALSE(Runs::stagesChip(runs[2], QStringLiteral("wet_mill")).has_value());
    EXPECT_EQ(Runs::actionText(runs[2], false), QStringLiteral("Continue processing"));
    EXPECT_TRUE(Runs::passesStage(runs[0], QStringLiteral("pulping")));

    struct MassCase { double kg; const char *text; };
    // The switch to tonnes comes at exactly 1000 kg. Above it the figure is divided by 1000 and
    // given two decimals, so 23456.7 reads 23.46 MT.
    for (const MassCase &c : {MassCase{999.96, "1000.0 KG"}, MassCase{1000, "1.00 MT"}, MassCase{23456.7, "23.46 MT"},
                              MassCase{0, "0.0 KG"}})
        EXPECT_EQ(Runs::inFlightText(ProcessingFigures::weight(c.kg)), QString::fromLatin1(c.text)) << c.kg;
    // One lot takes the singular, and zero takes the plural like larger counts.
    EXPECT_EQ(Runs::activeRunsCaption(1), QStringLiteral("Batch in progress"));
    EXPECT_EQ(Runs::activeRunsCaption(0), QStringLiteral("Batches in progress"));

    struct IdCase { QVariant id; const char *shortId; };
    // A short id is the first eight characters of the id's text in upper case. A shorter id is
    // kept whole, a null one gives an empty text, and a number is turned into text first, so
    // 1234567890 gives 12345678.
    for (const IdCase &c : {IdCase{"3f9a1c", "3F9A1C"}, IdCase{"3f9a1c2d-77", "3F9A1C2D"}, IdCase{"abcdefgh", "ABCDEFGH"},
                            IdCase{QVariant(), ""}, IdCase{1234567890, "12345678"}})
        EXPECT_EQ(Runs::shortId(c.id), QString::fromLatin1(c.shortId)) << c.id.toString().toStdString();
}

// The chip sets the number of recorded runs against the length of the journey: three stages when
// no facility type is given, one for a dry mill. Progress of the wrong shape gives no chip, not a
// count of zero.
TEST(ProcessingRunsRules, StagesChipCountsTheRecordedRuns)
{
    // The history is a QVariant and not a list, so that a case can pass in a value of the wrong
    // type.
    const auto withHistory = [](const QVariant &history, const char *next = "washing") {
        return QVariantMap{{"processing_progress", QVariantMap{{"history", history}, {"next_stage", next}}}};
    };
    const QVariantMap run{{"stage", "pulping"}};
    const struct {
        const char *name;
        QVariantMap lot;
        std::optional<QString> facilityType;
        std::optional<QString> chip;
    } cases[] = {
        {"no run recorded", withHistory(QVariantList{}), std::nullopt, QStringLiteral("0 of 3 stages complete")},
        {"two runs recorded", withHistory(QVariantList{run, run}, "drying"), std::nullopt,
         QStringLiteral("2 of 3 stages complete")},
        // The count is the history's length, whatever the next stage says.
        {"history ahead of the next stage", withHistory(QVariantList{run, run}, "pulping"), std::nullopt,
         QStringLiteral("2 of 3 stages complete")},
        {"dry mill journey", withHistory(QVariantList{QVariantMap{{"stage", "milling"}}}, "milling"),
         QStringLiteral("dry_mill"), QStringLiteral("1 of 1 stages complete")},
        {"history that is not a list", withHistory(QStringLiteral("pulping")), std::nullopt, std::nullopt},
        {"progress that is not a map", QVariantMap{{"processing_progress", QStringLiteral("x")}}, std::nullopt,
         std::nullopt},
        {"no progress", QVariantMap{}, std::nullopt, std::nullopt},
    };
    // Both sides are optionals, so "no chip" and an empty text would count as different results.
    for (const auto &c : cases)
        EXPECT_EQ(Runs::stagesChip(c.lot, c.facilityType), c.chip) << c.name;
}

TEST(ProcessingRunsRules, CardTextsSearchAndEmptyStates)
{
    // 250.25 has an exact binary form, so it is a true tie between 250.2 and 250.3. The chip below
    // must round it up to 250.3.
    QVariantMap lot = runsLot("3f9a1c2d-77", "milling", 250.25);
    lot.insert("grade", "AB");
    lot.insert("coffee_variety", "SL28");
    lot.insert("product_form", "dry_parchment");
    lot.insert("created_at", "2026-03-05T10:00:00Z");
    // toMap() returns a copy. The changed progress has to be inserted into the lot again, or the
    // lot would keep its old history.
    QVariantMap progress = lot.value("processing_progress").toMap();
    progress.insert("history", QVariantList{QVariantMap{{"stage", "milling"}}});
    lot.insert("processing_progress", progress);
    EXPECT_EQ(Runs::weightChip(lot), QStringLiteral("250.3 kg"));
    // A lot without a weight shows a dash and not 0, so that an unknown weight is not taken for a
    // measured one.
    EXPECT_EQ(Runs::weightChip(QVariantMap{}), QStringLiteral("— kg"));
    EXPECT_EQ(Runs::stagesChip(lot, QStringLiteral("dry_mill")), QStringLiteral("1 of 1 stages complete"));
    // The stage key stays "milling" in both calls. Only the flag decides whether it is worded as
    // hulling or as milling.
    EXPECT_EQ(Runs::actionText(lot, true), QStringLiteral("Next: Hulling"));
    EXPECT_EQ(Runs::actionText(lot, false), QStringLiteral("Next: Milling"));
    // Ten in the morning UTC falls on the same date in nearly all time zones, so the expected day
    // hardly depends on where the test runs.
    EXPECT_EQ(Runs::createdLine(lot), QStringLiteral("Lot created 5 Mar 2026"));
    // A date that cannot be parsed gives no line at all; the raw text is not shown in its place.
    EXPECT_FALSE(Runs::createdLine(QVariantMap{{"created_at", "yesterday"}}).has_value());
    // The next stage is still "milling" here, so the text expected below shows that the dispatch
    // profile wins over the stage.
    progress.insert("profile_code", "parchment_mill_dispatch");
    lot.insert("processing_progress", progress);
    EXPECT_EQ(Runs::actionText(lot, false), QStringLiteral("Ready for mill dispatch"));

    // The queries reach the grade, variety, id, product form and lot code in turn. The padded "
    // AB " shows that a query is trimmed, and the mixed cases show that letter case is ignored.
    for (const char *query : {"ab", "  AB ", "sl28", "3f9a", "dry_parch", "lot-3f"})
        EXPECT_TRUE(Runs::matches(lot, QString::fromLatin1(query))) << query;
    EXPECT_FALSE(Runs::matches(lot, QStringLiteral("washed")));

    using K = Runs::EmptyState::Kind;
    // The first flag wins over the second: both are set here and the result is still the filtered
    // state, so a search without hits is not reported as an empty floor.
    EXPECT_EQ(Runs::emptyState(true, true, 3).kind, K::filtered);
    EXPECT_EQ(Runs::emptyState(false, true, 3).kind, K::dryMill);
    // With neither flag set the number decides: 3 leads to the dispatch button, 0 to the plain
    // heading that no runs are in progress.
    EXPECT_EQ(Runs::emptyState(false, false, 3).button, QStringLiteral("Open Mill Dispatch"));
    EXPECT_EQ(Runs::emptyState(false, false, 0).heading, QStringLiteral("No active processing runs in progress"));
    // The flag adds the word "Parchment". The "(s)" is fixed text, so counts of 2, 1 and 0 keep
    // the same form.
    EXPECT_EQ(Runs::pendingBannerText(2, true), QStringLiteral("2 Parchment Lot(s) Awaiting Milling Floor Acceptance"));
    EXPECT_EQ(Runs::pendingBannerText(1, false), QStringLiteral("1 Lot(s) Awaiting Milling Floor Acceptance"));
    EXPECT_EQ(Runs::pendingBannerText(0, false), QStringLiteral("0 Lot(s) Awaiting Milling Floor Acceptance"));
}

TEST(QualityReleasesRules, HeaderAndSearch)
{
    // The third weight is a text, as a decimal may arrive from the server. The two lots in other
    // states weigh 9000 each, so letting one through would plainly show in the total.
    const QList<QVariantMap> lots = {
        {{"processing_state", "awaiting_quality_release"}, {"total_weight_kg", 400}, {"lot_code", "DM-1"},
         {"product_form", "dry_parchment"}},
        {{"processing_state", "awaiting_quality_release"}, {"total_weight_kg", 500}, {"variety", "Batian"}},
        {{"processing_state", "awaiting_quality_release"}, {"total_weight_kg", "350"}, {"commodity", "Coffee"}},
        {{"processing_state", "held"}, {"total_weight_kg", 9000}},
        {{"processing_state", "processing_wip"}, {"total_weight_kg", 9000}}};
    // Selection goes by the state alone, and the order is kept, so waiting[0] to waiting[2] are
    // the first three lots above.
    const QList<QVariantMap> waiting = QualityReleasesView::waiting(lots);
    ASSERT_EQ(waiting.size(), 3);
    // 400 + 500 + 350 = 1250 kg, so the text weight is counted and the total passes into tonnes.
    EXPECT_EQ(QualityReleasesView::countPill(3, QualityReleasesView::totalKg(waiting), false),
              QStringLiteral("3 Lots Awaiting Release (1.25 MT)"));
    EXPECT_EQ(QualityReleasesView::countPill(1, ProcessingFigures::weight(999.9), false),
              QStringLiteral("1 Lots Awaiting Release (999.9 kg)"));
    // The flag selects the short wording. The weight sits exactly on the limit and already reads
    // in tonnes, while 999.9 above stays in kg.
    EXPECT_EQ(QualityReleasesView::countPill(1, ProcessingFigures::weight(1000), true), QStringLiteral("1 Lots (1.00 MT)"));
    EXPECT_TRUE(QualityReleasesView::matches(waiting[0], QStringLiteral("dry_parchment")));
    // The search looks at the stored code with its underscore, not at a readable label made from
    // it, so the label's spelling finds nothing.
    EXPECT_FALSE(QualityReleasesView::matches(waiting[0], QStringLiteral("Dry Parchment")));
    EXPECT_TRUE(QualityReleasesView::matches(waiting[1], QStringLiteral("bati")));
    EXPECT_TRUE(QualityReleasesView::matches(waiting[2], QStringLiteral("coffee")));
    // Without a weight the subtitle falls back to a fixed phrase. The next check reads the text
    // "350" as a number and gives it one decimal.
    EXPECT_EQ(QualityReleasesView::cardSubtitle(QVariantMap{}), QStringLiteral("Ready for final inspection"));
    EXPECT_EQ(QualityReleasesView::cardSubtitle(waiting[2]), QStringLiteral("350.0 kg source lot"));
}

// ---- The stage sheet on the fake backend ----

// What a corrected output that is not a decimal number reads as: the classification's
// words, never the parser's own text.
const QString kUnreadableCorrection = QStringLiteral("An unexpected issue occurred while processing your request.");

// A journey step whose weight is optional: the sheet keeps the weight field hidden behind the wet
// parchment switch until the user asks for it.
const QJsonObject kWetPulping{{"next_stage", "pulping"},
                              {"required_output_weight", false},
                              {"accepted_input_weight_kg", 1250},
                              {"product_form", "cherry"},
                              {"history", QJsonArray{}}};
// A step that must be weighed. The accepted weight is a text and differs from the suggested 975,
// so a sheet that mixed up the two would show the wrong figure.
const QJsonObject kDryMilling{{"next_stage", "milling"},
                              {"required_output_weight", true},
                              {"accepted_input_weight_kg", "980.5"},
                              {"suggested_input_weight_kg", 975},
                              {"product_form", "dry_parchment"},
                              {"profile_code", "dry_mill_to_green"},
                              {"history", QJsonArray{}}};

// Runs the same dry mill lot on both sides of the 800 px limit. What belongs to the journey must
// match in both rounds; only the form, the close button and the dialog's height check depend on
// the width.
TEST_F(FloorRunsTest, SheetFormFollowsTheWindowWidthAndTheDryMillReadsHulling)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    progressByLot.insert("L-DM", kDryMilling);
    for (const int width : {799, 800}) {
        SCOPED_TRACE(width);
        // The optional separates "still open" (no value) from "closed without an answer" (an
        // invalid QVariant). The sheet reports into this local, so each round waits for it to be
        // filled before it goes out of scope.
        std::optional<QVariant> result;
        ProcessingStepSheet *sheet = openSheet(width, "L-DM", &result);
        ASSERT_NE(sheet, nullptr);
        auto *modal = window->findChild<ResponsiveModal *>();
        EXPECT_EQ(modal->form(), width >= 800 ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        EXPECT_EQ(sheet->isDialog(), width >= 800);
        // The server's stage is "milling". The dry mill set in the state turns it into "Hulling"
        // in the title and on the single journey chip.
        EXPECT_EQ(sheet->findChild<QLabel *>("stepTitle")->text(), QStringLiteral("Complete Hulling"));
        const QList<QWidget *> chips = sheet->findChildren<QWidget *>("journeyChip");
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(chips[0]->findChild<QLabel *>("journeyChipText")->text(), QStringLiteral("Hulling"));
        EXPECT_TRUE(chips[0]->property("current").toBool());
        EXPECT_TRUE(sheet->findChild<QWidget *>("stepWeightBox")->isVisible());
        // The text "980.5" is parsed and shown with two decimals, and it is the accepted weight,
        // not the suggested one.
        EXPECT_EQ(sheet->findChild<QWidget *>("stepAcceptedInput")->findChild<QLabel *>("stepInfoValue")->text(),
                  QStringLiteral("980.50 kg"));
        // The journey's form and profile codes as they come.
        EXPECT_EQ(sheet->findChild<QLabel *>("stepLotProfile")->text(), QStringLiteral("dry_parchment · dry_mill_to_green"));
        // Several captions share this object name, so the loop looks for one with the right text.
        // The field keeps the word "Milling" although the title says "Hulling".
        bool labelled = false;
        for (QLabel *caption : sheet->findChildren<QLabel *>("stepFieldCaption"))
            labelled = labelled || caption->text() == QLatin1String("Milling output (kg)");
        EXPECT_TRUE(labelled);
        // Only the dialog has a close button, which is why the header comparison below runs only
        // in the wide round.
        EXPECT_EQ(sheet->findChild<QToolButton *>("stepClose") != nullptr, width >= 800);
        if (width >= 800) {
            EXPECT_EQ(ModalLookChecks::headerDifferences(sheet->findChild<QLabel *>("stepLotCode"),
                                                         sheet->findChild<QToolButton *>("stepClose")),
                      QStringList());
        }
        auto *weight = sheet->findChild<QLineEdit *>("stepOutputWeight");
        weight->setText(QStringLiteral("812.4"));
        // visibleRegion() leaves out what parents clip or other widgets cover, so it equals the
        // full rectangle only once layout has settled and the field is wholly in view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return weight->visibleRegion().boundingRect() == weight->rect(); }, 5000)) << modal->card()->height();
        // The form fills its card down to the weight field, not a strip in the card's middle.
        EXPECT_EQ(weight->visibleRegion().boundingRect(), weight->rect()) << modal->card()->height();
        if (width >= 800) {
            // The dialog is as tall as its form (which fits under the cap), not far taller.
            auto *scroll = sheet->findChild<QScrollArea *>("stepScroll");
            auto *content = sheet->findChild<QWidget *>("stepContent");
            ASSERT_TRUE(scroll && content);
            // The viewport may exceed the height the form asks for by at most 12 px. A larger gap
            // would mean that the dialog had been stretched past its content.
            EXPECT_LE(scroll->viewport()->height() - content->sizeHint().height(), 12)
                << scroll->viewport()->height() << " " << content->sizeHint().height();
        }
        expectClean(sheet);
        saveSnapshot(window.get(), QStringLiteral("stage_sheet_%1").arg(width));
        modal->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
        EXPECT_FALSE(result->isValid());
    }
}

TEST_F(FloorRunsTest, APressBesideTheDialogKeepsATypedWeight)
{
    // With an optional weight the sheet opens with nothing filled in, which the first part of this
    // test relies on.
    progressByLot.insert("L-W", kWetPulping);
    // Nothing entered: a press beside the dialog closes it without a value.
    std::optional<QVariant> result;
    ASSERT_NE(openSheet(1280, "L-W", &result), nullptr);
    window->findChild<ResponsiveModal *>()->pressBarrier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
    EXPECT_FALSE(result->isValid());

    // A weight or a note typed: the press and Escape leave the sheet open; its close
    // button still closes it.
    for (const char *field : {"stepOutputWeight", "stepNotes"}) {
        SCOPED_TRACE(field);
        // Without the reset, the value left by the previous round would satisfy the wait at the
        // end of this one at once.
        result.reset();
        ProcessingStepSheet *sheet = openSheet(1280, "L-W", &result);
        ASSERT_NE(sheet, nullptr);
        // This lot shows its weight field only while the switch is on, so the switch comes before
        // any typing.
        sheet->findChild<QCheckBox *>("stepWetParchmentSwitch")->setChecked(true);
        // The cast tells the two fields apart: the notes are a QPlainTextEdit, so it gives null
        // for them and the other branch fills them in.
        if (auto *weight = qobject_cast<QLineEdit *>(sheet->findChild<QWidget *>(QLatin1String(field))))
            weight->setText(QStringLiteral("640"));
        else
            sheet->findChild<QPlainTextEdit *>(QLatin1String(field))->setPlainText(QStringLiteral("wet day"));
        // A QPointer turns null when its modal is deleted, so a sheet that closed by mistake fails
        // the check below and is not read through a dangling pointer.
        QPointer<ResponsiveModal> modal(window->findChild<ResponsiveModal *>());
        modal->pressBarrier();
        QTest::keyClick(modal, Qt::Key_Escape);
        // A fixed wait: it shows that the sheet does not close.
        QTest::qWait(150);
        EXPECT_FALSE(result.has_value());
        ASSERT_TRUE(modal && modal->isVisible());
        sheet->findChild<QToolButton *>("stepClose")->click();
        // The old sheet must have finished closing before the next round searches the window for a
        // modal again.
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
    }
}

TEST_F(FloorRunsTest, RequiredWeightRefusesAnythingButAPositiveNumber)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    progressByLot.insert("L-DM", kDryMilling);
    std::optional<QVariant> result;
    ProcessingStepSheet *sheet = openSheet(1280, "L-DM", &result);
    ASSERT_NE(sheet, nullptr);
    // "inf" is on the list because Qt's number parsing accepts it as infinity, so a plain "greater
    // than zero" test would let it through. "12,5" shows that a comma is not read as a decimal
    // point.
    for (const char *typed : {"0", "-2", "", "   ", "abc", "12,5", "inf"}) {
        SCOPED_TRACE(typed);
        sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QString::fromLatin1(typed));
        // Calling complete() directly lets the test run each attempt to its end before it reads
        // the error. The accepted attempt further down goes through the button.
        runTask(sheet->complete());
        EXPECT_EQ(errorText("processingStepError"), QStringLiteral("Enter a measured output weight greater than zero."));
    }
    // The seven refusals above happen in the sheet itself, before any request is made.
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_primary_processing_stage")).isEmpty());

    // The blanks around the number are dropped, and 812.4 is sent as a number.
    sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QStringLiteral(" 812.4 "));
    // The second entry of the list is sent as "estimated". Left alone, the basis is "scale", as
    // the optional weight test shows.
    sheet->findChild<QComboBox *>("stepMeasurementBasis")->setCurrentIndex(1);
    sheet->findChild<QPlainTextEdit *>("stepNotes")->setPlainText(QStringLiteral("   "));
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"processing_state", "awaiting_quality_release"}});
    });
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    // A plain recorded stage closes the sheet with true. A lot that becomes ready for dispatch
    // closes it with the state's name instead, so the caller can tell the two apart.
    EXPECT_EQ(*result, QVariant(true));
    const QList<QJsonObject> calls = rpcCalls(QStringLiteral("complete_primary_processing_stage"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value("p_lot").toString(), QStringLiteral("L-DM"));
    EXPECT_DOUBLE_EQ(calls[0].value("p_output_weight_kg").toDouble(), 812.4);
    EXPECT_EQ(calls[0].value("p_measurement_basis").toString(), QStringLiteral("estimated"));
    // toString() gives an empty text for a null or missing value as well, so this asks only that
    // notes made of blanks carry no text.
    EXPECT_EQ(calls[0].value("p_notes").toString(), QString());
}

TEST_F(FloorRunsTest, OptionalWetParchmentWeightIsSentOnlyWithTheSwitchOn)
{
    progressByLot.insert("L-W", kWetPulping);
    std::optional<QVariant> result;
    ProcessingStepSheet *sheet = openSheet(1280, "L-W", &result);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>("stepTitle")->text(), QStringLiteral("Complete Pulping"));
    // Three chips, for pulping, washing and drying, where the dry mill sheet has one.
    EXPECT_EQ(sheet->findChildren<QWidget *>("journeyChip").size(), 3);
    auto *weightBox = sheet->findChild<QWidget *>("stepWeightBox");
    EXPECT_FALSE(weightBox->isVisible());
    auto *toggle = sheet->findChild<QCheckBox *>("stepWetParchmentSwitch");
    toggle->setChecked(true);
    EXPECT_TRUE(weightBox->isVisible());
    // The weight is typed while the field is visible, so the sheet really holds a number to leave
    // out once the switch goes off.
    sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QStringLiteral("640"));
    // Turned off again, the typed weight is not sent.
    toggle->setChecked(false);
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"processing_state", "parchment_ready_for_dispatch"}});
    });
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QVariant(QStringLiteral("parchment_ready_for_dispatch")));
    const QJsonObject sent = rpcCalls(QStringLiteral("complete_primary_processing_stage")).value(0);
    // The key is sent with an explicit null. Had no call been made, value(0) would give an empty
    // object whose missing key is undefined and not null, so this check would fail then too.
    EXPECT_TRUE(sent.value("p_output_weight_kg").isNull());
    // The basis is sent even when no weight goes with it.
    EXPECT_EQ(sent.value("p_measurement_basis").toString(), QStringLiteral("scale"));
}

TEST_F(FloorRunsTest, RetryUploadsEveryPhotoAgain)
{
    progressByLot.insert("L-W", kWetPulping);
    std::optional<QVariant> result;
    ProcessingStepSheet *sheet = openSheet(1280, "L-W", &result);
    ASSERT_NE(sheet, nullptr);
    // The picker's answer must be in place before the button is pressed. The upper-case ".JPG"
    // checks that the type is worked out without regard to case.
    ScriptedFilePicker::installed().scriptImages({photo("floor/a.JPG"), photo("floor/b.png")});
    sheet->findChild<QPushButton *>("stepAddPhotos")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->evidence().size() == 2; }, 3000));
    EXPECT_EQ(sheet->findChild<QPushButton *>("stepAddPhotos")->text(), QStringLiteral("2 photo(s) attached"));

    // The second photo's registration fails: the stage is not recorded.
    int registrations = 0;
    // Only the second registration fails: "a" is stored, "b" is refused, and the third and fourth
    // calls, made by the retry, succeed.
    m_backend.onRpc(QStringLiteral("register_trace_evidence"), [&registrations](const QJsonObject &) {
        return ++registrations == 2 ? FakeReply::json(500, QJsonObject{{"message", "storage registry down"}})
                                    : FakeReply::json(200, QJsonValue());
    });
    // The disabled button and its "Saving..." text exist only while a request runs, so they are
    // read inside the backend's handler and checked after the sheet has closed.
    bool disabledWhileSaving = false;
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [&](const QJsonObject &) {
        disabledWhileSaving = !sheet->findChild<QPushButton *>("stepComplete")->isEnabled()
            && sheet->findChild<QPushButton *>("stepComplete")->text() == QLatin1String("Saving...");
        return FakeReply::json(200, QJsonObject{{"processing_state", "processing_wip"}});
    });
    runTask(sheet->complete());
    // The server's own words stay off the screen.
    EXPECT_EQ(errorText("processingStepError"), QStringLiteral("Could not update server records right now."));
    EXPECT_FALSE(sheet->isSaving());
    // The photos are registered before the stage is completed, so one failed photo keeps the stage
    // from being recorded without its evidence.
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_primary_processing_stage")).isEmpty());
    // Both photos stay attached, including the one already stored, so the user need not pick them
    // again.
    EXPECT_EQ(sheet->evidence().size(), 2);

    // The new attempt, a moment later, stores every photo again under new names.
    clock().advance(std::chrono::milliseconds(1500));
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_TRUE(disabledWhileSaving);
    const QList<QJsonObject> registered = rpcCalls(QStringLiteral("register_trace_evidence"));
    ASSERT_EQ(registered.size(), 4); // a, b (failed), then a and b again
    for (int i = 0; i < 4; ++i) {
        // Even positions are "a.JPG" and odd ones "b.png". The type is the lower-case extension
        // after "image/", hence image/jpg and not image/jpeg.
        EXPECT_EQ(registered[i].value("p_mime_type").toString(), i % 2 ? QStringLiteral("image/png")
                                                                       : QStringLiteral("image/jpg"));
        EXPECT_EQ(registered[i].value("p_object_type").toString(), QStringLiteral("processing"));
        EXPECT_EQ(registered[i].value("p_object_id").toString(), QStringLiteral("L-W"));
    }
    // Two attempts, but one completion: the failed attempt never got that far.
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_primary_processing_stage")).size(), 1);
}

TEST_F(FloorRunsTest, CompletionViewAndTheManagersCorrection)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // Two milling runs with different weights, so the tests below can tell which one the
    // correction picks: the later, RUN-2 with 712.5.
    const QJsonObject milled{{"processing_state", "awaiting_quality_release"},
                             {"history", QJsonArray{QJsonObject{{"stage", "milling"}, {"processing_run_id", "RUN-1"},
                                                                {"output_weight_kg", 700}},
                                                    QJsonObject{{"stage", "milling"}, {"processing_run_id", "RUN-2"},
                                                                {"output_weight_kg", 712.5}}}}};
    progressByLot.insert("L-DM", milled);
    std::optional<QVariant> result;
    // Not a manager: no correction.
    ProcessingStepSheet *sheet = openSheet(1280, "L-DM", &result);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLabel *>("stepCompletionMessage")->text(),
              QStringLiteral("Milling is complete. Continue to Final Quality & Release to record export grade outputs."));
    EXPECT_EQ(sheet->findChild<QPushButton *>("stepCorrect"), nullptr);
    window->findChild<ResponsiveModal *>()->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));

    // The role is set before the sheet is opened again, so the button does not depend on an open
    // sheet noticing the change.
    state->isFacilityManager = true;
    result.reset();
    sheet = openSheet(1280, "L-DM", &result);
    ASSERT_NE(sheet, nullptr);
    auto *correct = sheet->findChild<QPushButton *>("stepCorrect");
    ASSERT_NE(correct, nullptr);
    EXPECT_EQ(correct->text(), QStringLiteral("Correct hulling measurement"));
    QWidget *dialog = nullptr;
    // Connected before the click so the signal cannot be missed. It hands over the dialog, which
    // the test then searches for its fields.
    QObject::connect(sheet, &ProcessingStepSheet::correctionShown, sheet, [&dialog](QWidget *d) { dialog = d; });
    correct->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog != nullptr; }, 3000));
    EXPECT_EQ(dialog->findChild<QLabel *>("correctionOriginal")->text(), QStringLiteral("Original milling output: 712.5 kg"));
    auto *output = dialog->findChild<QLineEdit *>("correctionOutput");
    // The field starts with the recorded weight, so a manager changes the figure and does not type
    // it from scratch.
    EXPECT_EQ(output->text(), QStringLiteral("712.5"));
    auto *save = dialog->findChild<QPushButton *>("correctionSave");
    // An edited figure survives a press beside the dialog (a fixed wait shows it stays).
    QPointer<ResponsiveModal> correction(ResponsiveModal::of(dialog));
    ASSERT_NE(correction, nullptr);
    // One key press makes the field differ from the figure it was filled with, which is what now
    // guards the dialog against a stray press.
    QTest::keyClicks(output, QStringLiteral("5"));
    correction->pressBarrier();
    QTest::qWait(150);
    ASSERT_TRUE(correction && correction->isVisible());
    // A text that is not a decimal number is refused here; nothing is sent.
    for (const char *typed : {"x", "12,5", ""}) {
        output->setText(QString::fromLatin1(typed));
        save->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return errorText("processingStepError") == kUnreadableCorrection; }, 5000))
            << typed << ": " << errorText("processingStepError").toStdString();
    }
    EXPECT_TRUE(rpcCalls(QStringLiteral("correct_primary_processing_measurement")).isEmpty());

    // Zero and negative numbers go to the backend unchanged, which judges them; its refusal
    // keeps the sheet and the dialog open.
    bool saveDisabled = false;
    // A refusal with code P0001, which PostgreSQL gives to errors raised on purpose by a function,
    // has its message shown word for word. The plain 500 in the photo test is replaced by a
    // general text.
    m_backend.onRpc(QStringLiteral("correct_primary_processing_measurement"), [&](const QJsonObject &p) {
        saveDisabled = !save->isEnabled();
        if (p.value("p_corrected_output").toDouble() <= 0)
            return FakeReply::json(400, QJsonObject{{"message", "Corrected output must be above zero"}, {"code", "P0001"}});
        return FakeReply::json(200, QJsonObject{{"processing_run_id", "RUN-2"}});
    });
    for (const char *typed : {"0", "-4"}) {
        output->setText(QString::fromLatin1(typed));
        save->click();
        // The save button comes back after a refusal, so another figure can be tried in the same
        // dialog.
        ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
        EXPECT_EQ(errorText("processingStepError"), QStringLiteral("Corrected output must be above zero"));
    }
    // Two calls, one for each number, confirm that the three unreadable texts were never sent and
    // that the sheet does not judge the sign itself.
    const QList<QJsonObject> refused = rpcCalls(QStringLiteral("correct_primary_processing_measurement"));
    ASSERT_EQ(refused.size(), 2);
    EXPECT_DOUBLE_EQ(refused[0].value("p_corrected_output").toDouble(), 0);
    EXPECT_DOUBLE_EQ(refused[1].value("p_corrected_output").toDouble(), -4);
    EXPECT_FALSE(result.has_value());
    output->setText(QStringLiteral("705.25"));
    dialog->findChild<QPlainTextEdit *>("correctionReason")->setPlainText(QStringLiteral("  Scale recalibrated  "));
    save->click();
    // An accepted correction also closes the stage sheet beneath the dialog, and it is the sheet
    // that returns true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QVariant(true));
    EXPECT_TRUE(saveDisabled);
    // The third call, after the two refused ones. It names the later run and carries the reason
    // without its outer blanks.
    const QJsonObject sent = rpcCalls(QStringLiteral("correct_primary_processing_measurement")).value(2);
    EXPECT_EQ(sent.value("p_run").toString(), QStringLiteral("RUN-2"));
    EXPECT_DOUBLE_EQ(sent.value("p_corrected_output").toDouble(), 705.25);
    EXPECT_EQ(sent.value("p_reason").toString(), QStringLiteral("Scale recalibrated"));
}

TEST_F(FloorRunsTest, MillDispatchReleaseAndAFailedProgressLoad)
{
    // The dispatch profile with a lot still in progress: there is no stage to weigh, so the sheet
    // offers the release button.
    progressByLot.insert("L-P", QJsonObject{{"processing_state", "processing_wip"},
                                            {"profile_code", "parchment_mill_dispatch"},
                                            {"history", QJsonArray{}}});
    std::optional<QVariant> result;
    ProcessingStepSheet *sheet = openSheet(1280, "L-P", &result);
    ASSERT_NE(sheet, nullptr);
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"processing_state", "parchment_ready_for_dispatch"}});
    });
    sheet->findChild<QPushButton *>("stepReleaseForMillDispatch")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(*result, QVariant(QStringLiteral("parchment_ready_for_dispatch")));
    // The release uses the same server call as a completed stage, with a null weight, the default
    // basis and no notes.
    const QJsonObject sent = rpcCalls(QStringLiteral("complete_primary_processing_stage")).value(0);
    EXPECT_TRUE(sent.value("p_output_weight_kg").isNull());
    EXPECT_EQ(sent.value("p_measurement_basis").toString(), QStringLiteral("scale"));
    EXPECT_EQ(sent.value("p_notes").toString(), QString());

    for (const int width : {799, 800}) {
        result.reset();
        // No journey is set for this lot, so the sheet opens in its failed state. That it opens at
        // all matters: the user gets a message and a way out.
        sheet = openSheet(width, "L-NONE", &result); // the progress service answers null
        ASSERT_NE(sheet, nullptr);
        auto *text = sheet->findChild<QLabel *>("stepLoadFailedText");
        ASSERT_NE(text, nullptr);
        // The advice follows the form: only the bottom sheet speaks of pulling to refresh.
        EXPECT_EQ(text->text(), width >= 800 ? QStringLiteral("Could not load the processing journey. Try again.")
                                             : QStringLiteral("Could not load the processing journey. Pull to refresh "
                                                              "and try again."));
        // The dialog's failed state has its own close button. The narrow round closes through the
        // modal instead.
        if (width >= 800) {
            sheet->findChild<QPushButton *>("stepLoadFailedClose")->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
            EXPECT_FALSE(result->isValid());
        } else {
            window->findChild<ResponsiveModal *>()->dismiss();
            ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
        }
    }
}

TEST_F(FloorRunsTest, OpenMillDispatchGoesOverTheSheetAndComesBackToIt)
{
    progressByLot.insert("L-R", QJsonObject{{"processing_state", "parchment_ready_for_dispatch"},
                                            {"profile_code", "parchment_mill_dispatch"},
                                            {"history", QJsonArray{}}});
    // A navigator of the test's own with two plain labels as screens, so the route can be followed
    // without building the real dispatch screen.
    Navigator navigator;
    navigator.registerRoute(QStringLiteral("/home"), [](const QVariant &, QWidget *parent) { return new QLabel(parent); });
    navigator.registerRoute(QStringLiteral("/aggregator/mill-dispatch"),
                            [](const QVariant &, QWidget *parent) { return new QLabel(QStringLiteral("mill dispatch"), parent); });
    // The stack needs a first screen, so that pop() has something to return to.
    navigator.resetTo(QStringLiteral("/home"));
    QPointer<QObject> previous = AppState::instance().navigatorKey;
    // The sheet's button finds its navigator through the shared app state, so this must be set
    // before the click.
    AppState::instance().navigatorKey = &navigator;
    std::optional<QVariant> result;
    ProcessingStepSheet *sheet = openSheet(1280, "L-R", &result);
    ASSERT_NE(sheet, nullptr);
    QPointer<ResponsiveModal> modal(window->findChild<ResponsiveModal *>());
    ASSERT_NE(modal, nullptr);
    auto *open = sheet->findChild<QPushButton *>("stepOpenMillDispatch");
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(navigator.routeStack(), (QStringList{QStringLiteral("/home"), QStringLiteral("/aggregator/mill-dispatch")}));
    // The sheet is not closed: it waits under the pushed screen and is back when that is left.
    QTest::qWait(100);
    EXPECT_FALSE(result.has_value());
    ASSERT_TRUE(modal);
    // The modal is hidden but not destroyed. The same object has to reappear after pop(), with no
    // result given in between.
    EXPECT_FALSE(modal->isVisible());
    navigator.pop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return modal && modal->isVisible(); }, 3000));
    EXPECT_FALSE(result.has_value());
    EXPECT_NE(sheet->findChild<QPushButton *>("stepOpenMillDispatch"), nullptr);
    modal->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 3000));
    // The app state is shared and the navigator ends with this test, so the earlier one is put
    // back.
    AppState::instance().navigatorKey = previous;
}

TEST_F(FloorRunsTest, AFailedCorrectionKeepsTheSheetAndTheDialog)
{
    state->isFacilityManager = true;
    // The drying run stands first and the washing run last, so taking simply the last entry would
    // pick RUN-W and fail the checks below.
    progressByLot.insert("L-W", QJsonObject{
                                    {"next_stage", "washing"},
                                    {"history", QJsonArray{QJsonObject{{"stage", "drying"}, {"processing_run_id", "RUN-D"},
                                                                       {"output_weight_kg", 500}},
                                                           QJsonObject{{"stage", "washing"}, {"processing_run_id", "RUN-W"},
                                                                       {"output_weight_kg", 900}}}}});
    std::optional<QVariant> result;
    // Over the bottom sheet of a narrow window the correction is still a dialog.
    ProcessingStepSheet *sheet = openSheet(700, "L-W", &result);
    ASSERT_NE(sheet, nullptr);
    QWidget *dialog = nullptr;
    QObject::connect(sheet, &ProcessingStepSheet::correctionShown, sheet, [&dialog](QWidget *d) { dialog = d; });
    auto *correct = sheet->findChild<QPushButton *>("stepCorrect");
    ASSERT_NE(correct, nullptr);
    // Outside a dry mill the button speaks of the latest measurement and does not name hulling.
    EXPECT_EQ(correct->text(), QStringLiteral("Correct latest measurement"));
    correct->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog != nullptr; }, 3000));
    ASSERT_NE(ResponsiveModal::of(dialog), nullptr);
    // The narrow window turns the stage form into a bottom sheet, but the correction keeps the
    // dialog form at 700 px too.
    EXPECT_EQ(ResponsiveModal::of(dialog)->form(), ResponsiveModal::Form::dialog);
    // The latest checkpoint run is the drying one, not the later washing.
    EXPECT_EQ(dialog->findChild<QLabel *>("correctionOriginal")->text(), QStringLiteral("Original drying output: 500 kg"));
    failRpc("correct_primary_processing_measurement", 400);
    dialog->findChild<QLineEdit *>("correctionOutput")->setText(QStringLiteral("498"));
    dialog->findChild<QPushButton *>("correctionSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorText("processingStepError") == QStringLiteral("Could not update server records right now."); },
                                5000));
    // The run that is sent must be the one whose weight the dialog showed; otherwise the
    // correction would land on another stage's record.
    EXPECT_EQ(rpcCalls(QStringLiteral("correct_primary_processing_measurement")).value(0).value("p_run").toString(),
              QStringLiteral("RUN-D"));
    EXPECT_FALSE(result.has_value());
    // The button works again after the failure, so the manager can retry with the typed figure.
    EXPECT_TRUE(dialog->findChild<QPushButton *>("correctionSave")->isEnabled());
    // The sheet is looked up in the window again, since comparing the old pointer would not show
    // whether it still exists.
    EXPECT_NE(window->findChild<ProcessingStepSheet *>(), nullptr);
}

} // namespace
