// The final quality and release sheet offscreen on the fake backend: its form by window
// width (a bottom sheet at 799 px, a dialog at 800), the live reconciliation, what a press
// beside it keeps, the success dialog's QR codes and label sheet, a release closed while
// it runs, and a failed release keeping the form with the messages under its fields.
#include "processing_fixture.h"
#include "services/app_state.h"

#include "screens/processing/final_quality_sheet.h"
#include "support/recording_document_sink.h"
#include "support/visual_checks.h"
#include "widgets/qr_view.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <algorithm>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

// Opens the release sheet in a coroutine, works its widgets by object name as a user would, and
// reads the sheet's answer from a shared optional. Each test starts with openSheet, which replaces
// the window, the task and the answer, so an earlier sheet has to be closed and its answer awaited
// first. Replies for the release call are registered on the fake backend before submit is pressed,
// and such a handler runs while the release is under way, which lets a test press or close things
// mid-call. The weights typed are measured against the 1000 kg drying output that openSheet passes
// in.
class FloorSheetsTest : public ProcessingFixture
{
protected:
    // The sheet was opened on the fixture's state, so the window and the widgets under it go
    // before the fixture's own teardown runs.
    void TearDown() override
    {
        window.reset();
        ProcessingFixture::TearDown();
    }

    // Opens the sheet on a window `width` px wide for a lot dried to 1000 kg; `result` gets
    // what the sheet answers. The coroutine shares it: a sheet still open when the test ends
    // answers after the window goes, when the fixture may be gone too.
    FinalQualitySheet *openSheet(int width)
    {
        // A fresh answer for each sheet: a coroutine left over from an earlier one still writes
        // into its own old object and cannot be mistaken for the new sheet's answer.
        result = std::make_shared<std::optional<bool>>();
        // Replacing the window destroys the previous one together with the modal and sheet that
        // live under it; pointers a test took from the earlier sheet dangle from here on.
        window = std::make_unique<QWidget>();
        window->resize(width, 900);
        window->show();
        // The product form is what the tests read back as "Wet parchment" in the title and, in
        // Kiswahili, as "Kahawa Mbichi ya Ganda".
        const QVariantMap lot = {{"aggregate_lot_id", "L-9"}, {"lot_code", "WM-2026-009"}, {"product_form", "wet_parchment"}};
        // The order matters: fillLine picks a location by its index in the combo box, 0 for the
        // bagged store, which takes a bag count, and 1 for the bulk silo, where the count may stay
        // empty.
        const QList<QVariantMap> locations = {
            {{"location_id", "LOC-BAG"}, {"location_code", "STORE-B1"}, {"storage_method", "bagged"}},
            {{"location_id", "LOC-BULK"}, {"location_code", "SILO-2"}, {"storage_method", "bulk"}}};
        // The sheet reconciles against the last stage's 1000 kg, not the 1250 kg accepted: 0.5% of
        // tolerance is 5 kg, so outputs and rejects may reach 1005 kg together.
        const QVariantMap progress = {
            {"accepted_input_weight_kg", 1250},
            {"history", QVariantList{QVariantMap{{"stage", "drying"}, {"output_weight_kg", 1000}}}}};
        // The lambda captures nothing and takes all it needs as parameters, because parameters are
        // kept in the coroutine's frame while captures would vanish with the temporary lambda at
        // the first suspension.
        task = std::make_unique<QCoro::Task<>>(
            [](QWidget *w, AppState *s, QVariantMap l, QList<QVariantMap> locs, QVariantMap p,
               std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
                *out = co_await FinalQualitySheet::open(w, *s, l, locs, p);
            }(window.get(), state.get(), lot, locations, progress, result));
        // The sheet may appear only after the event loop has turned, hence the wait. ASSERT cannot
        // be used in a function that returns a value, so a failure comes back as null and each
        // caller asserts on the pointer.
        FinalQualitySheet *sheet = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<FinalQualitySheet *>()) != nullptr; }, 3000));
        return sheet;
    }

    // Fills the grade line at `index`, counted from 0 in the order the editors were added. `grade`
    // and `location` are combo box indexes, and an empty `bags` suits the bulk location. The
    // assertion inside ends this helper alone, not the test that called it.
    static void fillLine(FinalQualitySheet *sheet, int index, int grade, const char *weight, int location, const char *bags)
    {
        auto editors = sheet->findChildren<GradeOutputEditor *>();
        ASSERT_GT(editors.size(), index);
        GradeOutputEditor *editor = editors.at(index);
        editor->findChild<QComboBox *>("gradeLineGrade")->setCurrentIndex(grade);
        editor->findChild<QLineEdit *>("gradeLineWeight")->setText(QString::fromLatin1(weight));
        editor->findChild<QComboBox *>("gradeLineLocation")->setCurrentIndex(location);
        editor->findChild<QLineEdit *>("gradeLineBags")->setText(QString::fromLatin1(bags));
        editor->findChild<QCheckBox *>("gradeLineConformance")->setChecked(true);
    }

    // Joins the reported faults one to a line, so that a failing check names them all in a single
    // message.
    void expectClean(QWidget *root) const
    {
        const QStringList faults = VisualChecks::pageFaults(root);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Has no value while the sheet is open; then false when it was closed without a release, or
    // true once a release went through and its labels were dismissed.
    std::shared_ptr<std::optional<bool>> result = std::make_shared<std::optional<bool>>();
    // Parent of the modal, the sheet and the label dialog, which is why the tests search for them
    // from here.
    std::unique_ptr<QWidget> window;
    // Holds the coroutine that waits for the sheet's answer, beyond the return of openSheet.
    std::unique_ptr<QCoro::Task<>> task;
};

// Runs one and the same scenario on both sides of the width limit: a single line, a weight over
// and then within the tolerance, a second line, the frame's size, and closing without a release.
TEST_F(FloorSheetsTest, FormFollowsTheWindowWidthAndTheCardFollowsTheWeights)
{
    // 799 is the last width that gives a bottom sheet and 800 the first that gives a dialog, so a
    // limit off by one pixel fails here.
    for (const int width : {799, 800}) {
        SCOPED_TRACE(width);
        FinalQualitySheet *sheet = openSheet(width);
        ASSERT_NE(sheet, nullptr);
        auto *modal = window->findChild<ResponsiveModal *>();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->form(), width >= 800 ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        // A single line has no remove control.
        EXPECT_FALSE(sheet->findChild<QPushButton *>("gradeLineRemove")->isVisible());

        sheet->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11.2"));
        // 991 kg of output plus the 15 kg rejected below make 1006 kg out of 1000 kg dried: 6 kg
        // or 0.6% too much, just over the tolerance.
        fillLine(sheet, 0, 1, "991", 1, "");
        sheet->findChild<QLineEdit *>("rejectedCoffee")->setText(QStringLiteral("15"));
        auto *card = sheet->findChild<QFrame *>("reconciliationCard");
        EXPECT_TRUE(card->property("toleranceExceeded").toBool());
        // 989 + 15 = 1004 kg is 0.4% over and passes. The card has to change on the text alone, as
        // submit is not pressed in this test.
        sheet->findChild<QLineEdit *>("gradeLineWeight")->setText(QStringLiteral("989"));
        EXPECT_FALSE(card->property("toleranceExceeded").toBool());
        EXPECT_EQ(sheet->findChild<QLabel *>("reconciliationNote")->text(),
                  QStringLiteral("Loss is calculated automatically when you save. A variance within 0.5% needs no reason."));

        // With two lines the remove control comes into view; the lookup below finds the first
        // line's, the same one that was hidden before.
        sheet->findChild<QPushButton *>("finalQualityAddLine")->click();
        EXPECT_EQ(sheet->findChildren<GradeOutputEditor *>().size(), 2);
        EXPECT_TRUE(sheet->findChild<QPushButton *>("gradeLineRemove")->isVisible());
        // Every editor of the wide card sets its fields two by two.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The editors are looked up afresh at each poll, since the two-column state depends on
            // a width that the layout may settle only after several events.
            const QList<GradeOutputEditor *> editors = sheet->findChildren<GradeOutputEditor *>();
            return std::all_of(editors.begin(), editors.end(), [](GradeOutputEditor *e) { return e->isTwoColumn(); });
        }, 5000));
        // Repeats the check editor by editor after the wait, so that a failure prints the width of
        // the one that stayed in a single column.
        for (GradeOutputEditor *editor : sheet->findChildren<GradeOutputEditor *>())
            EXPECT_TRUE(editor->isTwoColumn()) << editor->width();
        // The frame: a dialog at most 680 wide and 90 % high with the modal's header, or a
        // sheet opened at 90 %; the submit button stays whole in view under the form.
        if (width >= 800) {
            // The window is 900 px high, so 90% is 810 px: an upper limit for the dialog, but the
            // exact height of the bottom sheet further down.
            EXPECT_LE(modal->card()->width(), 680);
            EXPECT_LE(modal->card()->height(), int(900 * 0.9));
            auto *close = modal->findChild<QToolButton *>(QStringLiteral("modalCloseButton"));
            ASSERT_NE(close, nullptr);
            EXPECT_EQ(close->toolTip(), QStringLiteral("Close"));
            EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(), QStringLiteral("WM-2026-009  • Wet parchment"));
            EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("modalSubtitle"))->text(),
                      QStringLiteral("Final Quality & Release Inspection"));
        } else {
            EXPECT_EQ(modal->card()->height(), int(900 * 0.9));
        }
        auto *submit = sheet->findChild<QPushButton *>(QStringLiteral("finalQualitySubmit"));
        ASSERT_NE(submit, nullptr);
        EXPECT_TRUE(submit->isVisible());
        // The button's corner is mapped into the card's coordinates and its whole rectangle must
        // lie inside; isVisible alone would also hold for a button cut off at the card's edge.
        EXPECT_TRUE(modal->card()->rect().contains(QRect(submit->mapTo(modal->card(), QPoint(0, 0)), submit->size())));
        expectClean(sheet);
        saveSnapshot(window.get(), QStringLiteral("final_quality_sheet_%1").arg(width));
        // The sheet must answer before the next round, because openSheet replaces both the window
        // and the answer this wait looks at.
        modal->dismiss();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
        EXPECT_FALSE(**result); // closed without a release
    }
}

// The lot's form reads in the active language on both forms; the units stand inside their
// fields after what is typed.
TEST_F(FloorSheetsTest, TheSourceFormIsTranslatedAndTheUnitsAreSuffixes)
{
    // The language is set on the shared AppState instance, which outlives this test, so the former
    // value is kept here and put back at the end.
    const QString language = AppState::instance().language;
    AppState::instance().language = QStringLiteral("Kiswahili");
    FinalQualitySheet *sheet = openSheet(799);
    ASSERT_NE(sheet, nullptr);
    // All matching labels are gathered and compared as a list, so a missing line fails and a
    // second one does too.
    QStringList lines;
    for (QLabel *label : sheet->findChildren<QLabel *>())
        if (label->text().startsWith(QLatin1String("Source form: ")))
            lines.append(label->text());
    EXPECT_EQ(lines, QStringList{QStringLiteral("Source form: Kahawa Mbichi ya Ganda")});
    // Returns the unit shown inside a field. "?" stands for a field that was not found and an
    // empty string for one without a unit, so the two cannot be confused. The empty placeholder
    // shows that the unit is not merely a hint that typing would cover.
    const auto suffix = [sheet](const char *field) {
        auto *edit = sheet->findChild<QLineEdit *>(QLatin1String(field));
        EXPECT_NE(edit, nullptr) << field;
        if (!edit)
            return QStringLiteral("?");
        EXPECT_TRUE(edit->placeholderText().isEmpty()) << field;
        auto *label = edit->findChild<QLabel *>(QStringLiteral("fieldSuffix"));
        return label ? label->text() : QString();
    };
    EXPECT_EQ(suffix("finalMoisture"), QStringLiteral("%"));
    EXPECT_EQ(suffix("gradeLineWeight"), QStringLiteral("kg"));
    EXPECT_EQ(suffix("gradeLineBags"), QStringLiteral("bags"));
    // The rejected weight has no unit label in its field, unlike the grade weight.
    EXPECT_EQ(suffix("rejectedCoffee"), QString());
    window->findChild<ResponsiveModal *>()->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));

    // At 800 px the form of the lot is read from the dialog's title instead of from a line in the
    // sheet.
    sheet = openSheet(800);
    ASSERT_NE(sheet, nullptr);
    auto *modal = window->findChild<ResponsiveModal *>();
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("modalTitle"))->text(),
              QStringLiteral("WM-2026-009  • Kahawa Mbichi ya Ganda"));
    modal->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
    AppState::instance().language = language;
}

// Separates an untouched form, which a press beside it closes, from one with an entry, which only
// the close button gives up. Both ways of closing answer false.
TEST_F(FloorSheetsTest, APressBesideTheSheetKeepsWhatWasTyped)
{
    // Nothing typed yet: a press beside the dialog closes it without a result.
    FinalQualitySheet *sheet = openSheet(1280);
    ASSERT_NE(sheet, nullptr);
    window->findChild<ResponsiveModal *>()->pressBarrier();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
    EXPECT_FALSE(**result);

    // Each kind of entry keeps the form open against a press beside it or Escape; the
    // close button still closes it.
    const std::function<void(FinalQualitySheet *)> entries[] = {
        [](FinalQualitySheet *s) { s->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11")); },
        [](FinalQualitySheet *s) { s->findChild<QLineEdit *>("gradeLineWeight")->setText(QStringLiteral("400")); },
        [](FinalQualitySheet *s) { s->findChild<QComboBox *>("gradeLineGrade")->setCurrentIndex(2); },
        [](FinalQualitySheet *s) { s->findChild<QLineEdit *>("rejectedCoffee")->setText(QStringLiteral("4")); },
    };
    // One entry per fresh sheet, so that each field shows on its own that it marks the form as
    // changed; typed together, one field could hide that another is not watched.
    for (const auto &enter : entries) {
        sheet = openSheet(1280);
        ASSERT_NE(sheet, nullptr);
        auto *modal = window->findChild<ResponsiveModal *>();
        // Becomes null by itself if the modal is deleted, so the check after the wait can tell a
        // closed modal without touching a dangling pointer.
        QPointer<ResponsiveModal> open(modal);
        enter(sheet);
        modal->pressBarrier();
        QTest::keyClick(modal, Qt::Key_Escape);
        // A fixed wait: it shows that the sheet does not close.
        QTest::qWait(150);
        EXPECT_FALSE(result->has_value());
        ASSERT_TRUE(open && open->isVisible());
        // The explicit close works with an entry in the form as well, and still answers false.
        modal->findChild<QToolButton *>(QStringLiteral("modalCloseButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
        EXPECT_FALSE(**result);
    }
}

// Follows a release from two typed lines to the printed labels. What happens during the call is
// stored in flags by the backend handler and checked once the labels are shown.
TEST_F(FloorSheetsTest, ReleaseShowsLabelsAndPrintsThem)
{
    FinalQualitySheet *sheet = openSheet(1280);
    ASSERT_NE(sheet, nullptr);
    auto *modal = window->findChild<ResponsiveModal *>();
    bool stayedOpen = false;
    bool disabledWhileSaving = false;
    // Runs while the sheet waits for its reply, the one moment at which the saving state can be
    // observed. It captures locals by reference, so the call has to finish before the test
    // function returns.
    m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"), [&](const QJsonObject &) {
        // A tap outside while the release runs leaves the typed form where it is.
        modal->pressBarrier();
        stayedOpen = window->findChild<FinalQualitySheet *>() != nullptr;
        disabledWhileSaving = !sheet->findChild<QPushButton *>("finalQualitySubmit")->isEnabled();
        // One row for each line, in the order typed. The rows hold no grade, so the grade on a
        // label has to come from the form, while code and status come from here.
        return FakeReply::json(200, QJsonArray{QJsonObject{{"output_lot_code", "GO-AA-001"}, {"quality_status", "released"}},
                                               QJsonObject{{"output_lot_code", "GO-PB-002"}, {"quality_status", "on_hold"}}});
    });
    sheet->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11"));
    fillLine(sheet, 0, 1, "600", 1, "");
    sheet->findChild<QPushButton *>("finalQualityAddLine")->click();
    // 600 + 380 = 980 kg leaves 20 kg of the 1000 unaccounted for. A shortfall does not block the
    // release; the excess over the drying output does, as a later test shows. This line goes to
    // the bagged store and so gives its 6 bags.
    fillLine(sheet, 1, 3, "380", 0, "6");
    QWidget *success = nullptr;
    // Connected before submit, since the signal is emitted during the release and would otherwise
    // be missed.
    QObject::connect(sheet, &FinalQualitySheet::successShown, sheet, [&success](QWidget *d) { success = d; });
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return success != nullptr; }, 5000));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(disabledWhileSaving);

    const auto qrs = success->findChildren<QrView *>("gradeLabelQr");
    ASSERT_EQ(qrs.size(), 2);
    EXPECT_EQ(qrs[0]->text(), QStringLiteral("GO-AA-001"));
    EXPECT_EQ(qrs[0]->size(), QSize(144, 144));
    // Not a dry mill: no outturn statement.
    EXPECT_EQ(success->findChild<QPushButton *>("gradeLabelsOutturn"), nullptr);
    // Headed by its icon and title; its own buttons close it, no close cross.
    ResponsiveModal *labels = ResponsiveModal::of(success);
    ASSERT_NE(labels, nullptr);
    EXPECT_TRUE(labels->hasHeader());
    EXPECT_EQ(labels->options().title, QStringLiteral("Grade labels created"));
    EXPECT_EQ(labels->findChild<QToolButton *>(QStringLiteral("modalCloseButton")), nullptr);
    // Each entry names its grade and its quality status as the release stored it.
    QStringList entries;
    // Grade index 1 typed above reads as AA and index 3 as PB, each beside the status returned in
    // the same position.
    for (QLabel *label : success->findChildren<QLabel *>())
        if (label->text().startsWith(QLatin1String("Grade ")))
            entries.append(label->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Grade AA • released"), QStringLiteral("Grade PB • on_hold")}));
    QTest::qWait(50);
    saveSnapshot(window.get(), QStringLiteral("final_quality_labels_1280"));

    // The recording sink is installed once and may already hold documents from other tests, so the
    // print is recognised by one more than before, not by a total of one.
    const int sharedBefore = RecordingDocumentSink::installed().shared().size();
    success->findChild<QPushButton *>("gradeLabelsPrint")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RecordingDocumentSink::installed().shared().size() == sharedBefore + 1; }, 5000));
    EXPECT_EQ(RecordingDocumentSink::installed().shared().last().fileName,
              QStringLiteral("Kavendu_Grade_Labels_WM-2026-009.pdf"));
    // Done closes the labels, after which the sheet answers true to whoever opened it.
    success->findChild<QPushButton *>("gradeLabelsDone")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
    EXPECT_TRUE(**result);
}

// Under a bottom sheet too the labels come as a dialog, at most 480 wide and 600 high, with
// the dry mill's three buttons whole inside it.
TEST_F(FloorSheetsTest, TheLabelsDialogKeepsItsSizeOnANarrowWindowAtADryMill)
{
    // Set before the sheet opens; it is what adds the outturn button as the third one in the
    // labels dialog.
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    FinalQualitySheet *sheet = openSheet(799);
    ASSERT_NE(sheet, nullptr);
    QJsonArray rows;
    // Five rows come back although one line is typed, and five QR codes are expected: the labels
    // follow the reply, not the form. That many also bring the dialog up to its full 600 px
    // height.
    for (int i = 1; i <= 5; ++i)
        rows.append(QJsonObject{{"output_lot_code", QStringLiteral("GO-%1").arg(i)}, {"quality_status", "on_hold"}});
    m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"),
                    [rows](const QJsonObject &) { return FakeReply::json(200, rows); });
    sheet->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11"));
    fillLine(sheet, 0, 1, "998", 1, "");
    QWidget *success = nullptr;
    QObject::connect(sheet, &FinalQualitySheet::successShown, sheet, [&success](QWidget *d) { success = d; });
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return success != nullptr; }, 5000));
    ResponsiveModal *labels = ResponsiveModal::of(success);
    ASSERT_NE(labels, nullptr);
    EXPECT_EQ(labels->form(), ResponsiveModal::Form::dialog);
    // The card has no height until it is laid out, and measuring before that would let the upper
    // limit on the width pass for nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return labels->card()->height() > 0; }, 2000));
    QTest::qWait(50);
    EXPECT_LE(labels->card()->width(), 480);
    EXPECT_EQ(labels->card()->height(), 600);
    EXPECT_EQ(success->findChildren<QrView *>("gradeLabelQr").size(), 5);
    for (const char *name : {"gradeLabelsPrint", "gradeLabelsOutturn", "gradeLabelsDone"}) {
        auto *button = success->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(labels->card()->rect().contains(QRect(button->mapTo(labels->card(), QPoint(0, 0)), button->size())))
            << name;
        // A button squeezed below its size hint could lie inside the card and yet have its text
        // cut.
        EXPECT_GE(button->width(), button->sizeHint().width()) << name;
    }
    saveSnapshot(window.get(), QStringLiteral("final_quality_labels_799_dry_mill"));
    success->findChild<QPushButton *>("gradeLabelsDone")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 3000));
    EXPECT_TRUE(**result);
}

// The answer follows what the user did, not what the server did: the release is accepted with a
// 200, but the sheet was closed first, so the opener gets false and no labels.
TEST_F(FloorSheetsTest, ClosingWhileTheReleaseRunsShowsNoLabels)
{
    FinalQualitySheet *sheet = openSheet(1280);
    ASSERT_NE(sheet, nullptr);
    auto *modal = window->findChild<ResponsiveModal *>();
    bool closedDuringCall = false;
    m_backend.onRpc(QStringLiteral("complete_final_quality_and_release"), [&](const QJsonObject &) {
        // The close button is not held while the release runs.
        auto *close = modal->findChild<QToolButton *>(QStringLiteral("modalCloseButton"));
        // Read before the click, which begins to close the modal that owns the button.
        closedDuringCall = close->isEnabled();
        close->click();
        return FakeReply::json(200, QJsonArray{QJsonObject{{"output_lot_code", "GO-AA-001"}, {"quality_status", "released"}}});
    });
    sheet->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11"));
    fillLine(sheet, 0, 1, "600", 1, "");
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result->has_value(); }, 5000));
    EXPECT_TRUE(closedDuringCall);
    EXPECT_FALSE(**result);
    // The call went through; a fixed wait shows that no label dialog follows it.
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_final_quality_and_release")).size(), 1);
    QTest::qWait(200);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("gradeLabelsDialog")), nullptr);
}

// Submits three times on one sheet: empty, over the tolerance, and valid but refused by the
// server. The first two are stopped in the form, and after the last the entries are still there
// for another try.
TEST_F(FloorSheetsTest, RefusedOrFailedReleaseKeepsTheForm)
{
    FinalQualitySheet *sheet = openSheet(1280);
    ASSERT_NE(sheet, nullptr);
    // Checked empty, the form shows each field's message under it, and a changed field
    // drops its own.
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    // Gives an empty string for a hidden label as well as for a missing one, so an empty result
    // means that the user sees no message.
    const auto fieldMessage = [&](const char *name) {
        auto *label = sheet->findChild<QLabel *>(QLatin1String(name));
        return label && label->isVisible() ? label->text() : QString();
    };
    // The five messages stand together after a single press: the check goes through the whole form
    // and does not stop at the first empty field. The rejected weight is not among them.
    EXPECT_EQ(fieldMessage("finalMoistureError"), QStringLiteral("Enter measured moisture"));
    EXPECT_EQ(fieldMessage("gradeLineGradeError"), QStringLiteral("Select a final grade"));
    EXPECT_EQ(fieldMessage("gradeLineWeightError"), QStringLiteral("Enter valid weight (kg)"));
    EXPECT_EQ(fieldMessage("gradeLineLocationError"), QStringLiteral("Select a storage location"));
    EXPECT_EQ(fieldMessage("gradeLineBagsError"), QStringLiteral("Enter bag count"));
    QTest::qWait(50);
    saveSnapshot(window.get(), QStringLiteral("final_quality_sheet_checked_1280"));

    sheet->findChild<QLineEdit *>("finalMoisture")->setText(QStringLiteral("11"));
    fillLine(sheet, 0, 1, "991", 1, "");
    sheet->findChild<QLineEdit *>("rejectedCoffee")->setText(QStringLiteral("15"));
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    // Searches the whole window for the error box that is visible and turns line breaks into
    // spaces, so the comparison does not depend on where the sentence is wrapped.
    auto errorText = [this] {
        for (QWidget *w : window->findChildren<QWidget *>("finalQualityError"))
            if (w->isVisible())
                for (QLabel *label : w->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        return label->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errorText().isEmpty(); }, 3000));
    EXPECT_EQ(errorText(), QStringLiteral("Grade outputs and rejected coffee exceed the drying output by more than the "
                                          "allowed 0.5% tolerance."));
    // 991 + 15 = 1006 kg is over the 1005 kg allowed, and the form refuses it before any request
    // is sent.
    EXPECT_TRUE(rpcCalls(QStringLiteral("complete_final_quality_and_release")).isEmpty());

    failRpc("complete_final_quality_and_release", 400);
    // 980 + 15 = 995 kg is within the tolerance, so this submit gets past the form's checks and
    // reaches the failing call.
    sheet->findChild<QLineEdit *>("gradeLineWeight")->setText(QStringLiteral("980"));
    sheet->findChild<QPushButton *>("finalQualitySubmit")->click();
    // A failure of the server reads as the classification's sentence, never as the server's own words.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errorText() == QStringLiteral("Could not update server records right now."); }, 5000));
    // Saving has ended, so the form can be submitted again.
    EXPECT_FALSE(sheet->isSaving());
    EXPECT_EQ(sheet->findChild<QLineEdit *>("gradeLineWeight")->text(), QStringLiteral("980"));
    // The messages from the empty submit went away when their fields were filled, and a server
    // failure does not bring them back.
    EXPECT_TRUE(fieldMessage("finalMoistureError").isEmpty());
    EXPECT_TRUE(fieldMessage("gradeLineWeightError").isEmpty());
    EXPECT_FALSE(result->has_value());
}

} // namespace
