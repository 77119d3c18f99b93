// The processing floor of a dry mill, from a lot accepted into processing to its labelled
// grade outputs: the manager opens the processing runs through their gated route, records
// the hulling of the lot in the stage sheet, finds it in the quality releases queue,
// releases its grade lines in final quality and prints the labels, whose PDF reaches the
// document sink. The fake backend keeps the lot's state and progress between the calls,
// as the hosted procedures do.
#include "processing/processing_fixture.h"
#include "services/app_state.h"

#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/processing/final_quality_sheet.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processing_runs_screen.h"
#include "screens/processing/processing_step_sheet.h"
#include "screens/processing/quality_releases_screen.h"
#include "screens/shell/shell_page_host.h"
#include "support/recording_document_sink.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// The fixture joins an in-process backend to the real pages of the floor. SetUp seeds one lot and
// gives the two completion calls handlers that move it on, so what a page loads next depends on
// what an earlier page submitted. The lot's position lives in two places, the aggregate_lots row
// and the progress object, and a handler that finishes a stage has to keep them in agreement.
class ProcessingFloorWalkthrough : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines below already use its state and backend.
        ProcessingFixture::SetUp();
        // These four values describe the manager of an approved dry mill. The test relies on them
        // when it expects the gated route to show its page.
        state->activePrimaryFacilityType = QStringLiteral("dry_mill");
        state->hasFacilityStaffWorkspaceAccess = true;
        state->isFacilityManager = true;
        state->processorApplicationStatus = QStringLiteral("approved");

        // What the acceptance left behind: the dry parchment lot in work, hulling next.
        m_backend.table(QStringLiteral("aggregate_lots")).setKey({QStringLiteral("aggregate_lot_id")});
        // The lot starts in processing_wip. Its id L-DM1 is what the calls must carry, while the
        // lot_code set below it turns up in the name of the labels file.
        QJsonObject lot = floorLot("L-DM1", "processing_wip", "dry_parchment");
        lot.insert("lot_code", "DM-2026-041");
        lot.insert("total_weight_kg", 980);
        lot.insert("coffee_variety", "SL28");
        addRow(QStringLiteral("aggregate_lots"), lot);
        // The starting answer to the progress call. The stage named milling here is the one the
        // run card offers as "Next: Hulling".
        progress = QJsonObject{{"next_stage", "milling"},        {"required_output_weight", true},
                               {"accepted_input_weight_kg", 980}, {"product_form", "dry_parchment"},
                               {"processing_state", "processing_wip"}, {"history", QJsonArray{}}};
        // The handler reads the member at the time of the call, so a reload after the stage is
        // completed gets the changed progress.
        m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"),
                        [this](const QJsonObject &) { return FakeReply::json(200, progress); });
        // Completing the stage writes a one-entry history with the submitted weight and moves the
        // lot on. With 812 submitted, the history holds a milling run of 812 kg, next_stage is
        // gone, and both the progress and the table row say awaiting_quality_release.
        m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [this](const QJsonObject &p) {
            const double output = p.value("p_output_weight_kg").toDouble();
            progress.insert("history", QJsonArray{QJsonObject{{"stage", "milling"}, {"processing_run_id", "RUN-H1"},
                                                              {"output_weight_kg", output}}});
            progress.remove("next_stage");
            progress.insert("processing_state", "awaiting_quality_release");
            setLotState("awaiting_quality_release");
            return FakeReply::json(200, QJsonObject{{"processing_state", "awaiting_quality_release"}});
        });
        // Each submitted line becomes one created output, numbered from 1 across all grades, so
        // the second line's code ends in -2 whatever its grade. A line whose release flag is false
        // or absent comes back on_hold, yet the lot itself still becomes released.
        m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"), [this](const QJsonObject &p) {
            QJsonArray created;
            int n = 0;
            for (const QJsonValue &line : p.value("p_outputs").toArray()) {
                const QJsonObject o = line.toObject();
                created.append(QJsonObject{{"output_lot_code", QStringLiteral("GO-%1-%2").arg(o.value("grade").toString()).arg(++n)},
                                           {"grade", o.value("grade")},
                                           {"weight_kg", o.value("weight_kg")},
                                           {"quality_status", o.value("release").toBool() ? "released" : "on_hold"}});
            }
            setLotState("released");
            return FakeReply::json(200, created);
        });
        // One bagged and one bulk location, so that the two grade lines can each be stored in a
        // different way.
        m_backend.table(QStringLiteral("facility_storage_location_occupancy"))
            .insert(QJsonObject{{"location_id", "LOC-B1"}, {"location_code", "GREEN-B1"}, {"storage_method", "bagged"},
                                {"active", true}, {"facility_id", kProcessingFacility}});
        m_backend.table(QStringLiteral("facility_storage_location_occupancy"))
            .insert(QJsonObject{{"location_id", "LOC-S2"}, {"location_code", "SILO-2"}, {"storage_method", "bulk"},
                                {"active", true}, {"facility_id", kProcessingFacility}});

    }
    void TearDown() override
    {
        // The pages hold references to the state, so they go before the base class tears down. The
        // factory and the page builders set by installPages capture a raw pointer to the same
        // state, which is why they are replaced here too.
        navigator.reset();
        RouteTable::setGatedPageFactory({});
        PageCatalogue::registerProcessingFloorPages();
        ProcessingFixture::TearDown();
    }

    // The floor's pages of this walkthrough are built for the state signed in here (after
    // the application's own registrations, which the route table runs once).
    void installPages()
    {
        // The builders capture the plain pointer, not the fixture, so they are valid only while
        // this state lives.
        AppState *s = state.get();
        PageRegistry::add(QStringLiteral("ProcessingRunsScreen"), [s](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new ProcessingRunsScreen(*s, values.value(QStringLiteral("embedded")).toBool(), parent);
        });
        PageRegistry::add(QStringLiteral("QualityReleasesScreen"), [s](const QVariantMap &values, QWidget *parent) -> QWidget * {
            return new QualityReleasesScreen(*s, values.value(QStringLiteral("embedded")).toBool(), parent);
        });
        // The gated route is built through a host that is given the state and decides what to
        // show. The test asks that host whether it shows the page.
        RouteTable::setGatedPageFactory([s](const RouteTable::RouteEntry &entry, const QVariantMap &values, QWidget *parent) {
            return static_cast<QWidget *>(ShellPageHost::forRoute(*s, entry, values, parent));
        });
    }

    // Rewrites the state in the stored row, taken by reference so that the change is not made to a
    // copy. Other lots are left alone.
    void setLotState(const char *processingState)
    {
        for (QJsonObject &row : m_backend.table(QStringLiteral("aggregate_lots")).rows())
            if (row.value("aggregate_lot_id") == QLatin1String("L-DM1"))
                row.insert("processing_state", processingState);
    }

    // Shared by the progress and stage handlers.
    QJsonObject progress;
    std::unique_ptr<Navigator> navigator;
};

} // namespace

// The weights run through the whole test: 980 kg accepted, 812 kg after hulling, then 600 kg and
// 200 kg graded and 10 kg rejected. The steps depend on each other, as the quality queue has no
// row for the lot until hulling is completed.
TEST_F(ProcessingFloorWalkthrough, HullingThenFinalQualityThenTheLabelsPdf)
{
    RecordingDocumentSink &sink = RecordingDocumentSink::installed();
    // The sink may already hold documents, so the test counts from here instead of expecting
    // exactly one.
    const qsizetype sharedBefore = sink.shared().size();
    navigator = std::make_unique<Navigator>();
    navigator->resize(1280, 900);
    RouteTable::registerAll(*navigator);
    installPages();
    navigator->show();
    QWidget *root = navigator.get();

    // The gated route lets the manager of an approved dry mill in.
    navigator->resetTo(QStringLiteral("/aggregator/processing-runs"));
    auto *runs = Ui::waitFor<ProcessingRunsScreen>(root, QStringLiteral("ProcessingRunsScreen"));
    // The host is checked before the runs page, so a closed gate is reported with the route or the
    // application status and not just as a missing page.
    auto *host = qobject_cast<ShellPageHost *>(navigator->currentWidget());
    ASSERT_NE(host, nullptr) << navigator->currentRoute().toStdString();
    ASSERT_EQ(host->shown(), ShellPageHost::Shown::page) << state->processorApplicationStatus.toStdString();
    ASSERT_NE(runs, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs->shownCards().size() == 1; }, 5000));
    ProcessingRunCard *card = runs->shownCards().first();
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Next: Hulling"));

    // Hulling: the stage sheet, its output weighed on the scale.
    card->actionButton()->click();
    auto *output = Ui::waitFor<QLineEdit>(root, QStringLiteral("stepOutputWeight"));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(Ui::find<QLabel>(root, QStringLiteral("stepTitle"))->text(), QStringLiteral("Complete Hulling"));
    ASSERT_TRUE(Ui::type(root, QStringLiteral("stepOutputWeight"), QStringLiteral("812")));
    ASSERT_TRUE(Ui::click(root, QStringLiteral("stepComplete")));
    // Both conditions matter: the lot has left the list and the sheet has closed, so the next page
    // opens with nothing in front of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs->shownCards().isEmpty() && !Ui::find(root, QStringLiteral("stepContent")); },
                                5000));
    // With no recorded call, value(0) gives an empty object and the checks below fail without a
    // crash.
    const QJsonObject stage = rpcCalls(QStringLiteral("complete_primary_processing_stage")).value(0);
    EXPECT_EQ(stage.value("p_lot").toString(), QStringLiteral("L-DM1"));
    EXPECT_DOUBLE_EQ(stage.value("p_output_weight_kg").toDouble(), 812);
    EXPECT_EQ(stage.value("p_measurement_basis").toString(), QStringLiteral("scale"));
    EXPECT_EQ(runs->findChild<QLabel *>(QStringLiteral("runsEmptyTitle"))->text(), QStringLiteral("No lots in hulling"));

    // The lot waits for final quality.
    navigator->pushNamed(QStringLiteral("/aggregator/quality-releases"));
    auto *quality = Ui::waitFor<QualityReleasesScreen>(root, QStringLiteral("QualityReleasesScreen"));
    ASSERT_NE(quality, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quality->shownRows().size() == 1; }, 5000));
    ASSERT_TRUE(Ui::click(root, QStringLiteral("qualityInspect")));
    auto *sheet = Ui::waitFor<FinalQualitySheet>(root, QStringLiteral("finalQualitySheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form().lotId(), QStringLiteral("L-DM1"));

    // Two grade lines against the 812 kg milled: AA bagged and released, PB in the silo, on hold.
    sheet->findChild<QLineEdit *>(QStringLiteral("finalMoisture"))->setText(QStringLiteral("11.5"));
    // Fills one grade line, looking the editors up afresh because a line added later has its own
    // editor. ASSERT_GT needs a lambda that returns void, and its return leaves only the lambda.
    const auto fill = [&](int index, int grade, const char *weight, int location, const char *bags, bool release) {
        const QList<GradeOutputEditor *> editors = sheet->findChildren<GradeOutputEditor *>();
        ASSERT_GT(editors.size(), index);
        GradeOutputEditor *editor = editors.at(index);
        editor->findChild<QComboBox *>(QStringLiteral("gradeLineGrade"))->setCurrentIndex(grade);
        editor->findChild<QLineEdit *>(QStringLiteral("gradeLineWeight"))->setText(QString::fromLatin1(weight));
        editor->findChild<QComboBox *>(QStringLiteral("gradeLineLocation"))->setCurrentIndex(location);
        editor->findChild<QLineEdit *>(QStringLiteral("gradeLineBags"))->setText(QString::fromLatin1(bags));
        editor->findChild<QCheckBox *>(QStringLiteral("gradeLineConformance"))->setChecked(true);
        // The box is only ever ticked here; false leaves it as the form made it.
        if (release)
            editor->findChild<QCheckBox *>(QStringLiteral("gradeLineRelease"))->setChecked(true);
    };
    fill(0, 1, "600", 1, "10", true); // the locations come by code, descending: SILO-2, GREEN-B1
    sheet->findChild<QPushButton *>(QStringLiteral("finalQualityAddLine"))->click();
    // Index 1 exists only after the add button was clicked. Location 0 is the bulk SILO-2, so no
    // bag count is given.
    fill(1, 3, "200", 0, "", false);
    // 600 + 200 + 10 makes 810 kg, 2 kg under the milled 812, and the form is still expected to
    // submit.
    sheet->findChild<QLineEdit *>(QStringLiteral("rejectedCoffee"))->setText(QStringLiteral("10"));
    QWidget *success = nullptr;
    // Connected before the click, so the dialog is caught even if it is shown at once.
    QObject::connect(sheet, &FinalQualitySheet::successShown, sheet, [&success](QWidget *d) { success = d; });
    sheet->findChild<QPushButton *>(QStringLiteral("finalQualitySubmit"))->click();
    // Reads the form's error text for the failure message, or gives an empty string when no error
    // is on screen.
    const auto refusal = [&] {
        QWidget *error = Ui::find(root, QStringLiteral("finalQualityError"));
        return error ? error->findChild<QLabel *>()->text().toStdString() : std::string();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return success != nullptr; }, 5000)) << refusal();
    const QJsonObject release = rpcCalls(QStringLiteral("complete_final_quality_and_release")).value(0);
    EXPECT_EQ(release.value("p_lot").toString(), QStringLiteral("L-DM1"));
    EXPECT_EQ(release.value("p_outputs").toArray().size(), 2);
    // At a dry mill the success dialog also leads to the lot's outturn statement.
    EXPECT_NE(success->findChild<QPushButton *>(QStringLiteral("gradeLabelsOutturn")), nullptr);

    success->findChild<QPushButton *>(QStringLiteral("gradeLabelsPrint"))->click();
    // The count must be exactly one higher: a single print shares a single document.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.shared().size() == sharedBefore + 1; }, 5000));
    EXPECT_EQ(sink.shared().last().fileName, QStringLiteral("Kavendu_Grade_Labels_DM-2026-041.pdf"));
    EXPECT_TRUE(sink.shared().last().bytes.startsWith("%PDF"));
    saveSnapshot(navigator.get(), QStringLiteral("walkthrough_processing_floor_labels"));
    // The layout check needs the dialog still open, so it comes before the Done button.
    const QStringList faults = VisualChecks::pageFaults(success);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    // Closing the labels reloads the queue, which the released lot has left.
    success->findChild<QPushButton *>(QStringLiteral("gradeLabelsDone"))->click();
    // The title is tested for null before its visibility, as the wait may run before the empty
    // view exists.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quality->shownRows().isEmpty()
                                          && quality->findChild<QLabel *>(QStringLiteral("qualityEmptyTitle"))
                                          && quality->findChild<QLabel *>(QStringLiteral("qualityEmptyTitle"))->isVisible(); },
                                5000));
}
