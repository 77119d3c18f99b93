// The processing runs screen and the quality releases queue on the fake backend: the runs'
// counts, filters and layouts, the mill dispatch prompt, where the lists lead; the quality
// queue's header, search, failures and the final quality sheet; both reloaded by a pull.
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

// ---- The runs screen ----

TEST_F(FloorRunsScreenTest, FailedLoadShowsTheErrorWithRetry)
{
    // The failure has to be queued before the screen is built, because the first read starts with
    // it. It is used up by that read, which lets the retry below succeed.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "floor database offline"}}),
                       QStringLiteral("/rest/v1/aggregate_lots"));
    ProcessingRunsScreen *screen = showRuns(1280);
    ASSERT_TRUE(screen->findChild<QWidget *>("runsError")->isVisible());
    const QString text = screen->findChild<QWidget *>("runsError")->findChildren<QLabel *>().last()->text();
    bool shown = false;
    // The panel holds several labels, so the message may be in whichever of them. The text of the
    // last label only helps to read a failed check.
    for (QLabel *label : screen->findChild<QWidget *>("runsError")->findChildren<QLabel *>())
        shown = shown || label->text() == QStringLiteral("Unable to connect to Kavendu servers."); // "offline" reads as a lost connection
    EXPECT_TRUE(shown) << text.toStdString();
    // A failed load must not be mistaken for a floor without runs.
    EXPECT_EQ(screen->findChild<QWidget *>("runsEmpty"), nullptr);

    // The run is added after the failed load, so its card can appear only if Retry really reads
    // the backend again.
    addRun("L-1", "pulping", 300);
    QPushButton *retry = nullptr;
    for (QPushButton *b : screen->findChild<QWidget *>("runsError")->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Retry"))
            retry = b;
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shownCards().size() == 1; }, 5000));
}

TEST_F(FloorRunsScreenTest, WideScreenCountsDealsAndFilters)
{
    // The weights are 100.5, 201 and so on up to 703.5 kg, which add up to 2814 kg.
    for (int i = 1; i <= 7; ++i) {
        // The remainder spreads the stages: runs 1, 4 and 7 are at washing, 2 and 5 at drying, 3
        // and 6 at pulping. The counts checked below follow from this.
        const char *stages[] = {"pulping", "washing", "drying"};
        addRun(qPrintable(QStringLiteral("L-%1").arg(i)), stages[i % 3], 100.5 * i);
    }
    // A lot not yet accepted is no run: it must stay out of the cards and the active count and
    // show up only in the pending notice.
    addRow("aggregate_lots", floorLot("L-PEND", "pending_processing_acceptance"));
    ProcessingRunsScreen *screen = showRuns(1448);
    ASSERT_TRUE(screen->isWideLayout());
    ASSERT_EQ(screen->gridColumns(), 3);
    ASSERT_EQ(screen->shownCards().size(), 7);
    // Newest first from the backend; dealt round-robin: runs 1, 4, 7 / 2, 5 / 3, 6.
    const auto codes = [&](int column) {
        QStringList out;
        for (ProcessingRunCard *card : screen->cardsInColumn(column))
            out.append(card->lot().value("aggregate_lot_id").toString());
        return out;
    };
    const QList<ProcessingRunCard *> all = screen->shownCards();
    // The expected ids are taken from the shown order itself, so this checks how cards are dealt
    // to columns without relying on the order of the backend's rows. Column 0 takes positions 0, 3
    // and 6.
    EXPECT_EQ(codes(0), (QStringList{all[0]->lot().value("aggregate_lot_id").toString(),
                                     all[3]->lot().value("aggregate_lot_id").toString(),
                                     all[6]->lot().value("aggregate_lot_id").toString()}));
    // Seven cards over three columns leave two each for the second and third.
    EXPECT_EQ(codes(1).size(), 2);
    EXPECT_EQ(codes(2).size(), 2);

    const auto tile = [&](const char *name) {
        return screen->findChild<QWidget *>(QLatin1String(name))->findChild<QLabel *>("runsTileValue")->text();
    };
    EXPECT_EQ(tile("runsTileActive"), QStringLiteral("7"));
    EXPECT_EQ(tile("runsTileVolume"), QStringLiteral("2.81 MT")); // 100.5 × 28
    // Washing is the middle figure with three runs. Pulping and drying both have two, so this
    // check does not tell their places apart.
    EXPECT_EQ(tile("runsTilePipeline"), QStringLiteral("2 / 3 / 2"));
    EXPECT_EQ(screen->findChild<QLabel *>("runsPendingText")->text(),
              QStringLiteral("1 Lot(s) Awaiting Milling Floor Acceptance"));
    // Each card's stages chip counts the runs its history holds.
    for (ProcessingRunCard *card : all) {
        // The expected chip is worked out from the button: a run whose next stage is washing has
        // one recorded stage, pulping, hence 1 of 3. Any button other than the first two is taken
        // as drying, with two recorded.
        const QString button = card->actionButton()->text();
        const QString chip = button == QLatin1String("Next: Pulping")   ? QStringLiteral("0 of 3 stages complete")
                             : button == QLatin1String("Next: Washing") ? QStringLiteral("1 of 3 stages complete")
                                                                        : QStringLiteral("2 of 3 stages complete");
        EXPECT_TRUE(card->chipTexts().contains(chip)) << button.toStdString() << ": " << card->chipTexts().join(QStringLiteral(", ")).toStdString();
    }
    QTest::qWait(50);
    saveSnapshot(window.get(), QStringLiteral("processing_runs_1448"));

    // Leaves runs 1, 4 and 7.
    screen->setStageFilter(QStringLiteral("washing"));
    EXPECT_EQ(screen->shownCards().size(), 3);
    // The query is set while the washing filter is still on, so the reset below has two things to
    // undo.
    screen->setQuery(QStringLiteral("  zzz "));
    EXPECT_TRUE(screen->shownCards().isEmpty());
    EXPECT_EQ(screen->findChild<QLabel *>("runsEmptyTitle")->text(), QStringLiteral("No matching processing runs found"));
    auto *reset = screen->findChild<QPushButton *>("runsEmptyButton");
    EXPECT_EQ(reset->text(), QStringLiteral("Reset Filters"));
    reset->click();
    // The one button has to clear both the stage and the search. If either stayed, fewer than
    // seven cards would come back.
    EXPECT_EQ(screen->stageFilter(), QStringLiteral("all"));
    EXPECT_TRUE(screen->query().isEmpty());
    EXPECT_EQ(screen->shownCards().size(), 7);
}

// Checks the same recorded-stage count as on the wide screen, but in the single narrow layout and
// with the page's visual checks.
TEST_F(FloorRunsScreenTest, NarrowWetMillCardsCountTheirRecordedStages)
{
    addRun("L-WASH", "washing", 300);
    addRun("L-DRY", "drying", 450);
    ProcessingRunsScreen *screen = showRuns(700);
    ASSERT_FALSE(screen->isWideLayout());
    ASSERT_EQ(screen->shownCards().size(), 2);
    QStringList seen;
    for (ProcessingRunCard *card : screen->shownCards()) {
        // Picks the stage chip out of the card's other chips. If it were missing, the entry would
        // end after the slash and the comparison would show which card lacks it.
        const QString stages = card->chipTexts().filter(QStringLiteral("stages complete")).join(QString());
        seen.append(card->actionButton()->text() + QStringLiteral(" / ") + stages);
    }
    // Sorting makes the comparison independent of the order in which the backend returns the two
    // lots.
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Next: Drying / 2 of 3 stages complete"),
                                 QStringLiteral("Next: Washing / 1 of 3 stages complete")}));
    expectClean(screen);
    saveSnapshot(window.get(), QStringLiteral("processing_runs_700_wet_mill"));
}

TEST_F(FloorRunsScreenTest, DryMillRunsAndTheNarrowLayout)
{
    // Set before the screen is built, since the type of mill decides which lots count as runs and
    // which stages they have.
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // The milling run has an empty history, and a dry mill counts a single stage, which gives the
    // "0 of 1" checked below.
    addRun("3f9a1c2d-77", "milling", 1000, "dry_parchment");
    addRun("L-WET", "milling", 500, "wet_parchment"); // not a run at a dry mill
    ProcessingRunsScreen *screen = showRuns(700);
    ASSERT_FALSE(screen->isWideLayout());
    ASSERT_EQ(screen->shownCards().size(), 1);
    ProcessingRunCard *card = screen->shownCards().first();
    // The short id is the first eight characters in capitals, here also the part before the dash.
    EXPECT_EQ(card->findChild<QLabel *>("runCardShortId")->text(), QStringLiteral("ID: 3F9A1C2D"));
    // The backend's stage name "milling" is shown to the user as hulling.
    EXPECT_EQ(card->actionButton()->text(), QStringLiteral("Next: Hulling"));
    EXPECT_TRUE(card->chipTexts().contains(QStringLiteral("1000.0 kg")));
    EXPECT_TRUE(card->chipTexts().contains(QStringLiteral("0 of 1 stages complete")));
    QStringList chipLabels;
    // The chips offer only the dry mill's own stage, and their counts leave out the wet parchment
    // lot.
    for (QPushButton *chip : screen->findChildren<QPushButton *>("runsStageChip"))
        chipLabels.append(chip->text());
    EXPECT_EQ(chipLabels, (QStringList{QStringLiteral("All (1)"), QStringLiteral("Hulling (1)")}));
    expectClean(screen);
    saveSnapshot(window.get(), QStringLiteral("processing_runs_700_dry_mill"));

    // A recorded stage: the green snack bar and a reload.
    const quint64 reads = this->reads(QStringLiteral("aggregate_lots")).size();
    // An invalid QVariant stands for "no answer yet", which is what the wait below tests.
    QVariant finished;
    QObject::connect(screen, &ProcessingRunsScreen::runFinished, screen, [&finished](const QVariant &r) { finished = r; });
    card->actionButton()->click();
    ProcessingStepSheet *sheet = nullptr;
    // The sheet appears before its fields do, because it first loads the lot's progress. The
    // lambda therefore keeps polling until the weight field exists too; the && makes sure the
    // sheet pointer is set before it is used.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<ProcessingStepSheet *>()) != nullptr
                                          && sheet->findChild<QLineEdit *>("stepOutputWeight"); },
                                5000));
    // The progress reply asks for an output weight, so it is filled in before the stage is
    // completed: 812 kg out of the lot's 1000.
    sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QStringLiteral("812"));
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.isValid(); }, 5000));
    // The default reply keeps the lot in progress, so the screen reports plain success and no
    // dispatch prompt comes in between.
    EXPECT_EQ(finished, QVariant(true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errorText("appSnackBar").isEmpty(); }, 2000));
    EXPECT_EQ(errorText("appSnackBar"), QStringLiteral("Processing stage completed successfully."));
    // The reload runs after the signal, so the number of reads is polled until it passes the
    // earlier count.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quint64(this->reads(QStringLiteral("aggregate_lots")).size()) > reads; }, 3000));
}

// Covers the path from the last wet-mill stage to mill dispatch inside the workstation: completing
// the stage opens a prompt, and accepting it switches the view held in the shared state.
TEST_F(FloorRunsScreenTest, DryParchmentAtAWetMillPromptsForMillDispatch)
{
    addRun("L-WM", "drying", 640);
    ProcessingRunsScreen *screen = showRuns(1280, true);
    ASSERT_EQ(screen->shownCards().size(), 1);
    // Takes the place of the reply from SetUp. The state in this answer is what makes the screen
    // open the prompt in place of the usual success message.
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"processing_state", "parchment_ready_for_dispatch"}});
    });
    bool prompted = false;
    QObject::connect(screen, &ProcessingRunsScreen::dryParchmentPromptOpened, screen, [&prompted] { prompted = true; });
    // Clicking opens the sheet asynchronously, so the connection to the prompt signal is made
    // beforehand.
    screen->shownCards().first()->actionButton()->click();
    ProcessingStepSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<ProcessingStepSheet *>()) != nullptr
                                          && sheet->findChild<QLineEdit *>("stepOutputWeight"); },
                                5000));
    sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QStringLiteral("600"));
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompted; }, 5000));
    // The signal and the button are awaited separately, as the signal alone does not show that the
    // prompt's widgets are already in the window.
    auto *open = Ui::waitFor<QPushButton>(window.get(), QStringLiteral("dryParchmentOpen"));
    ASSERT_NE(open, nullptr);
    open->click();
    // Inside the workstation the view switches to mill dispatch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return state->aggregatorDesktopView == AggregatorDesktopView::processingMillDispatch; },
                                3000));
}

// Follows the same path at 700 px and outside the workstation, to check the form the prompt takes
// there and that it can be put off.
TEST_F(FloorRunsScreenTest, DryParchmentPromptIsADialogOnANarrowWindow)
{
    addRun("L-WM", "drying", 640);
    ProcessingRunsScreen *screen = showRuns(700);
    ASSERT_EQ(screen->shownCards().size(), 1);
    m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"processing_state", "parchment_ready_for_dispatch"}});
    });
    bool prompted = false;
    QObject::connect(screen, &ProcessingRunsScreen::dryParchmentPromptOpened, screen, [&prompted] { prompted = true; });
    screen->shownCards().first()->actionButton()->click();
    ProcessingStepSheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<ProcessingStepSheet *>()) != nullptr
                                          && sheet->findChild<QLineEdit *>("stepOutputWeight"); },
                                5000));
    sheet->findChild<QLineEdit *>("stepOutputWeight")->setText(QStringLiteral("600"));
    sheet->findChild<QPushButton *>("stepComplete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompted; }, 5000));
    auto *later = Ui::waitFor<QPushButton>(window.get(), QStringLiteral("dryParchmentLater"));
    ASSERT_NE(later, nullptr);
    // Found from the button upwards, so the form checked is that of the prompt itself and not of
    // the stage sheet, which may still be closing.
    ResponsiveModal *prompt = ResponsiveModal::of(later);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->form(), ResponsiveModal::Form::dialog);
    later->click();
    // The prompt counts as closed once its button is no longer in the window. Closing may take a
    // few turns of the event loop, hence the polling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->findChild<QPushButton *>("dryParchmentLater") == nullptr; }, 3000));
}

// ---- The quality releases queue ----

TEST_F(QualityReleasesScreenTest, HeaderCountsSearchAndTheEmptyStates)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // The three weights add up to 1250 kg, shown as 1.25 MT in the header.
    addWaiting("Q-1", 400);
    addWaiting("Q-2", 500);
    addWaiting("Q-3", 350);
    // A held lot is not waiting for release, so it must change neither the rows nor the header's
    // count and weight.
    addRow("aggregate_lots", floorLot("Q-HELD", "held", "dry_parchment"));
    QualityReleasesScreen *screen = showQueue(1400);
    ASSERT_TRUE(screen->isWideLayout());
    EXPECT_EQ(screen->shownRows().size(), 3);
    // The content is the 1400 px window less 48 px at the sides, and it is this narrower width
    // that the columns have to fit.
    EXPECT_EQ(screen->gridColumns(), 3); // 1352 px of content
    EXPECT_EQ(screen->findChild<HeaderPill *>("qualityCountPill")->label(), QStringLiteral("3 Lots Awaiting Release (1.25 MT)"));
    EXPECT_EQ(screen->findChild<QLabel *>("qualityTitle")->text(), QStringLiteral("Grading & Export Quality Release"));
    EXPECT_NE(screen->findChild<QPushButton *>("qualityOutturnStatements"), nullptr);
    expectClean(screen);
    saveSnapshot(window.get(), QStringLiteral("quality_releases_1400"));

    screen->setQuery(QStringLiteral("  nothing-like-it "));
    EXPECT_TRUE(screen->shownRows().isEmpty());
    // The spaces around the query are gone in the message, which shows that the search text is
    // trimmed before it is used.
    EXPECT_EQ(screen->findChild<QLabel *>("qualityEmptyTitle")->text(), QStringLiteral("No lots match \"nothing-like-it\""));
    // The header describes the whole queue, so a search that finds nothing leaves its count and
    // weight alone.
    EXPECT_EQ(screen->findChild<HeaderPill *>("qualityCountPill")->label(), QStringLiteral("3 Lots Awaiting Release (1.25 MT)"));
    screen->findChild<QPushButton *>("qualityClearSearch")->click();
    EXPECT_EQ(screen->shownRows().size(), 3);
}

// Goes through three situations on one screen: the list fails and is retried, the progress of a
// lot fails when it is inspected, and the sheet opens and is closed without a release.
TEST_F(QualityReleasesScreenTest, FailuresAreShownAndTheSheetOpensForTheLot)
{
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "floor database offline"}}),
                       QStringLiteral("/rest/v1/aggregate_lots"));
    QualityReleasesScreen *screen = showQueue(1280);
    bool shown = false;
    for (QLabel *label : screen->findChild<QWidget *>("qualityError")->findChildren<QLabel *>())
        shown = shown || label->text() == QStringLiteral("Unable to connect to Kavendu servers."); // "offline" reads as a lost connection
    EXPECT_TRUE(shown);

    // Added only now, so the single row awaited below has to come from the retry.
    addWaiting("Q-1", 1000);
    // Without a Retry button nothing is clicked, and the wait after the loop then fails.
    for (QPushButton *b : screen->findChild<QWidget *>("qualityError")->findChildren<QPushButton *>())
        if (b->text() == QLatin1String("Retry"))
            b->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->shownRows().size() == 1; }, 5000));

    // The lot's progress cannot be read: the inspector sees why.
    failRpc("get_primary_processing_lot_progress", 400);
    // Starts as true so that the false checked below must have come from the signal.
    bool released = true;
    bool finished = false;
    // The connection lasts for both inspections in this test, which is why finished has to be
    // reset before the second.
    QObject::connect(screen, &QualityReleasesScreen::finalQualityFinished, screen, [&](bool r) {
        released = r;
        finished = true;
    });
    screen->findChild<QPushButton *>("qualityInspect")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_FALSE(released);
    EXPECT_EQ(errorText("qualityPrepareError"), QStringLiteral("Could not update server records right now."))
        << errorText("qualityPrepareError").toStdString();
    // With no progress to show, the sheet must not open at all; the reason is shown on the queue
    // instead.
    EXPECT_EQ(window->findChild<FinalQualitySheet *>(), nullptr);

    // With its progress the sheet opens; closed without a release, the list is not reloaded.
    progressByLot.insert("Q-1", QJsonObject{{"history", QJsonArray{QJsonObject{{"stage", "drying"}, {"output_weight_kg", 1000}}}}});
    // Registered again to replace the failing answer. Unlike the handler in SetUp, this one sends
    // an empty object, not null, for a lot without progress.
    m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"), [this](const QJsonObject &p) {
        return FakeReply::json(200, progressByLot.value(p.value("p_lot").toString()));
    });
    // Counted after the retry has finished, so further reads could come only from the inspection.
    const qsizetype before = reads(QStringLiteral("aggregate_lots")).size();
    finished = false;
    screen->findChild<QPushButton *>("qualityInspect")->click();
    FinalQualitySheet *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<FinalQualitySheet *>()) != nullptr; }, 5000));
    EXPECT_EQ(sheet->form().lotId(), QStringLiteral("Q-1"));
    // Closes the sheet as a user would by leaving it, and the screen still has to report the end
    // of the inspection, with no release.
    window->findChild<ResponsiveModal *>()->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 3000));
    EXPECT_FALSE(released);
    EXPECT_EQ(reads(QStringLiteral("aggregate_lots")).size(), before);
}

// Where the two list screens lead: routes pushed on the narrow layout outside the
// workstation, workstation views everywhere else.
TEST_F(FloorRunsScreenTest, PendingHandoffsAndOutturnStatementsLeadToTheirViewOrRoute)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // The only lot is still pending, so the floor has no runs. The screen shows the pending notice
    // and the empty state together.
    addRow("aggregate_lots", floorLot("L-PEND", "pending_processing_acceptance", "dry_parchment"));
    ProcessingRunsScreen *runs = showRuns(1280, true);
    EXPECT_EQ(runs->findChild<QLabel *>("runsPendingText")->text(),
              QStringLiteral("1 Parchment Lot(s) Awaiting Milling Floor Acceptance"));
    runs->findChild<QPushButton *>("runsReviewPending")->click();
    // Checked right after the click without waiting: the view and its argument are set in the
    // shared state during the click itself. The argument is the tab to open.
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::processingIncoming);
    EXPECT_EQ(state->aggregatorDesktopViewArguments, QVariant(2));
    // With no runs, the empty text names the dry mill's stage as the user knows it.
    EXPECT_EQ(runs->findChild<QLabel *>("runsEmptyTitle")->text(), QStringLiteral("No lots in hulling"));

    // On a narrow window outside the workstation the inward console is pushed with its tab.
    auto *navigator = new Navigator;
    QStringList pushed;
    QVariant pushedArgument;
    // The factories run when a route is shown and write to locals of this test through references.
    // The route name is captured by value, because the loop variable changes between the two
    // registrations and ends with the loop.
    for (const char *route : {"/aggregator/processing-runs", "/aggregator/incoming-parchment"})
        navigator->registerRoute(QString::fromLatin1(route), [&, route](const QVariant &argument, QWidget *parent) -> QWidget * {
            pushed.append(QString::fromLatin1(route));
            pushedArgument = argument;
            if (qstrcmp(route, "/aggregator/processing-runs") == 0)
                return new ProcessingRunsScreen(*state, false, parent);
            // A plain label is enough for the console, as only the push and its argument are
            // checked.
            return new QLabel(QStringLiteral("inward console"), parent);
        });
    // Replaces the first window and destroys the screen in it, so runs must not be used after this
    // line.
    showWindow(700);
    window->layout()->addWidget(navigator);
    navigator->resetTo(QStringLiteral("/aggregator/processing-runs"));
    // The navigator made the screen through the factory above, so showRuns and its waiting were
    // bypassed and the test has to wait for the notice itself.
    auto *narrow = qobject_cast<ProcessingRunsScreen *>(navigator->currentWidget());
    ASSERT_NE(narrow, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return narrow->findChild<QPushButton *>("runsReviewPending") != nullptr; }, 5000));
    EXPECT_FALSE(narrow->isWideLayout());
    // Taken after the first load has shown the notice, so that load does not pass for the reload
    // on return.
    const qsizetype readsBefore = reads(QStringLiteral("aggregate_lots")).size();
    narrow->findChild<QPushButton *>("runsReviewPending")->click();
    EXPECT_EQ(pushed.last(), QStringLiteral("/aggregator/incoming-parchment"));
    // Here the tab travels in a map under "tab", while inside the workstation the bare number 2
    // was passed.
    EXPECT_EQ(pushedArgument.toMap().value("tab"), QVariant(2));
    // Coming back reloads the runs.
    navigator->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads(QStringLiteral("aggregate_lots")).size() > readsBefore; }, 3000));
}

TEST_F(FloorRunsScreenTest, HoverOnlyOnMultiColumnCards)
{
    // The lot has neither a lot code nor progress, which the fallback title and button text at the
    // end rely on.
    QVariantMap lot{{"aggregate_lot_id", "L-H"}, {"processing_state", "processing_wip"}};
    // The two cards differ only in the second argument, so it alone accounts for the different
    // reaction to the same event.
    ProcessingRunCard hovering(lot, true, false, QStringLiteral("wet_mill"));
    ProcessingRunCard still(lot, false, false, QStringLiteral("wet_mill"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    // Events are sent straight to the cards, so no window has to be shown and the position of the
    // real mouse does not matter.
    QCoreApplication::sendEvent(&hovering, &enter);
    QCoreApplication::sendEvent(&still, &enter);
    EXPECT_TRUE(hovering.isHovered());
    EXPECT_FALSE(still.isHovered());
    QCoreApplication::sendEvent(&hovering, &leave);
    EXPECT_FALSE(hovering.isHovered());
    // Without a lot code the title falls back to a fixed text, and without a known next stage the
    // button offers no stage by name.
    EXPECT_EQ(hovering.findChild<QLabel *>("runCardTitle")->text(), QStringLiteral("Unknown Lot"));
    EXPECT_EQ(hovering.actionButton()->text(), QStringLiteral("Continue processing"));
}

// Checks the shortened header of a middling width, then that the statements button switches the
// view inside the workstation.
TEST_F(QualityReleasesScreenTest, OutturnStatementsSwitchTheWorkstationView)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    // Just under a tonne, so the header gives the weight in kilograms, where the 1250 kg queue was
    // shown in MT.
    addWaiting("Q-1", 999.9);
    QualityReleasesScreen *screen = showQueue(900, true);
    // 852 px of content: the narrowed header.
    EXPECT_EQ(screen->findChild<HeaderPill *>("qualityCountPill")->label(), QStringLiteral("1 Lots (999.9 kg)"));
    // The moisture pill is not created at this width, rather than created and hidden.
    EXPECT_EQ(screen->findChild<HeaderPill *>("qualityMoisturePill"), nullptr);
    screen->findChild<QPushButton *>("qualityOutturnStatements")->click();
    EXPECT_EQ(state->aggregatorDesktopView, AggregatorDesktopView::outturnStatements);
    // The view is opened without an argument, so an earlier one must not linger in the state.
    EXPECT_FALSE(state->aggregatorDesktopViewArguments.isValid());
}

} // namespace

// Pulling is the user's way to refresh, so it must cause a new read of the lots even though
// nothing on the screen has changed.
TEST_F(FloorRunsScreenTest, TheRunsReloadWhenPulledDown)
{
    addRun("R-1", "drying", 400);
    showRuns(1280);
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("runsContent"));
    ASSERT_NE(list, nullptr);
    // showRuns has already waited for the first load, so a higher count afterwards comes from the
    // pull.
    const qsizetype before = reads(QStringLiteral("aggregate_lots")).size();
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads(QStringLiteral("aggregate_lots")).size() > before; }, 5000));
}

// Makes the same check for the quality queue, whose scrolling area has a name of its own.
TEST_F(QualityReleasesScreenTest, TheQueueReloadsWhenPulledDown)
{
    addWaiting("Q-1", 400);
    showQueue(1280);
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("qualityContent"));
    ASSERT_NE(list, nullptr);
    const qsizetype before = reads(QStringLiteral("aggregate_lots")).size();
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads(QStringLiteral("aggregate_lots")).size() > before; }, 5000));
}

// The narrow layouts reload by pulling the list down; their app bars carry the title and
// no refresh button of their own, and the quality header shows no count.
TEST_F(QualityReleasesScreenTest, NarrowAppBarsHoldOnlyTheTitle)
{
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    addWaiting("Q-1", 400);
    QualityReleasesScreen *queue = showQueue(700);
    ASSERT_FALSE(queue->isWideLayout());
    auto *queueBar = queue->findChild<QFrame *>(QStringLiteral("qualityAppBar"));
    ASSERT_NE(queueBar, nullptr);
    EXPECT_TRUE(queueBar->isVisible());
    QStringList queueTexts;
    for (QLabel *label : queueBar->findChildren<QLabel *>())
        queueTexts.append(label->text());
    EXPECT_TRUE(queueTexts.contains(QStringLiteral("Grading & Quality Release"))) << queueTexts.join(", ").toStdString();
    // No tool button of any name is allowed in the bar, so a refresh button under a new name would
    // be caught as well.
    EXPECT_TRUE(queueBar->findChildren<QToolButton *>().isEmpty());
    // Both must be absent from the whole screen, not merely hidden, since a hidden widget would
    // still be found.
    EXPECT_EQ(queue->findChild<HeaderPill *>(QStringLiteral("qualityCountPill")), nullptr);
    EXPECT_EQ(queue->findChild<QToolButton *>(QStringLiteral("qualityRefresh")), nullptr);
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("qualityContent"));
    ASSERT_NE(list, nullptr);
    const qsizetype before = reads(QStringLiteral("aggregate_lots")).size();
    // With no refresh button, this gesture has to reload the list by itself in the narrow layout.
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads(QStringLiteral("aggregate_lots")).size() > before; }, 5000));

    // Added to the same window by hand, because showRuns would replace the window and destroy the
    // queue along with it.
    auto *runs = new ProcessingRunsScreen(*state, false, window.get());
    window->layout()->addWidget(runs);
    // Hidden so that the runs screen does not have to share the window's height with the queue.
    queue->hide();
    // Only the narrow layout is accepted here, so a failed load or the wide layout ends the test
    // at this line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs->findChild<QWidget *>("runsNarrow") != nullptr; }, 5000));
    auto *runsBar = runs->findChild<QFrame *>(QStringLiteral("runsAppBar"));
    ASSERT_NE(runsBar, nullptr);
    EXPECT_TRUE(runsBar->isVisible());
    EXPECT_TRUE(runsBar->findChildren<QToolButton *>().isEmpty());
}
