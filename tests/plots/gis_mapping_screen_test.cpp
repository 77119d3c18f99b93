// The GIS boundary mapper on scripted GPS fixes and the fake clock: drawing and closing,
// the two shape tests, the save dialog, walking, the tab-root lock, and snapshots.
#include "plots_fixture.h"

#include "screens/farmer/gis_plot_mapping_screen.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/fake_clock.h"
#include "support/ui_driver.h"
#include "widgets/app_snack_bar.h"
#include "widgets/map/tile_map_view.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Drives a real GisPlotMappingScreen by clicking its named buttons and its map, while GPS fixes
// come from geo() and time moves by clock(). SetUp gives each test a fresh store and a signed-in
// detached state, and open() builds the screen on that state, so plots a test needs at start-up go
// into plotList first. After open(), drawAt() and tap() turn map pixels into boundary corners.
// Results are read back from the screen, from the plot list and from toasts found by their exact
// text.
class GisMappingScreenTest : public PlotsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before tempPath and runTask are used, and the store has
        // finished init before the state is given a pointer to it.
        PlotsFixture::SetUp();
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        runTask(store->init());
        state = AppState::createDetached();
        // The state only borrows the store; the fixture owns it, so the store has to outlive the
        // state.
        state->localStore = store.get();
        state->sessionPhone = QStringLiteral("+254712345678");
        state->isAuthenticated = true;
    }
    void TearDown() override
    {
        // Users go before what they use: the screen was built on the state, and the state points
        // at the store. Resetting them here also ends all three before the base fixture is taken
        // down.
        screen.reset();
        state.reset();
        store.reset();
        PlotsFixture::TearDown();
    }
    GisPlotMappingScreen &open(bool tabRoot, bool active)
    {
        // Assigning the pointer destroys any earlier screen, so a reference returned by a previous
        // call is dead after a second one.
        screen = std::make_unique<GisPlotMappingScreen>(*state, tabRoot, active);
        // The tap points in the tests are pixels, so they need a known size. 900 is also on the
        // wide side of the 800 pixel limit that the import sheet test uses.
        screen->resize(900, 720);
        screen->show();
        QCoreApplication::processEvents();
        return *screen;
    }
    void tap(QPoint at)
    {
        // The position is relative to the map widget, not to the screen or its window.
        QTest::mouseClick(screen->map(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    void drawAt(std::initializer_list<QPoint> corners)
    {
        // Pressing Draw only when drawing is off lets the helper be called in either mode. A
        // failed assertion here leaves this helper but not the calling test, which is why a test
        // may check the number of points afterwards.
        if (!screen->isDrawing())
            ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisDrawButton")));
        for (const QPoint &p : corners)
            tap(p);
    }
    // The notice on the screen's window with this text, or null.
    ToastWidget *notice(const QString &text)
    {
        // A toast that is hidden but not yet deleted is skipped, so a notice that has already gone
        // does not count as shown.
        for (ToastWidget *t : screen->window()->findChildren<ToastWidget *>()) {
            if (t->isVisible() && t->fullMessage() == text)
                return t;
        }
        return nullptr;
    }
    // The id is fixed, so a test that needs two plots must give the second one its own id.
    static PlotItem savedPlot(const QString &name)
    {
        PlotItem p;
        p.id = QStringLiteral("PLOT-1");
        p.name = name;
        p.tenureType = QStringLiteral("Owner");
        p.points = {{-1.2875, 36.8185}, {-1.2875, 36.8200}, {-1.2888, 36.8200}, {-1.2888, 36.8185}};
        p.area = 2.5;
        return p;
    }

    // Members are destroyed in reverse order, so this order also keeps the store alive longest if
    // TearDown has not reset them.
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<GisPlotMappingScreen> screen;
};

} // namespace

// The first edge, (200,150) to (400,350), and the third, (400,150) to (200,350), cross at
// (300,250). Closing must refuse that without losing the corners or the drawing mode.
TEST_F(GisMappingScreenTest, BowTieCannotBeClosedAndStaysEditable)
{
    open(true, true);
    drawAt({{200, 150}, {400, 350}, {400, 150}, {200, 350}});
    // Makes sure all four taps became corners, so the refusal below is about the shape and not
    // about too few points.
    ASSERT_EQ(screen->points().size(), 4);
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    ToastWidget *warning = notice(QStringLiteral("Warning: Polygon has crossing segments! Adjust vertices before closing."));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->property("tone").toInt(), int(AppSnackBar::Tone::error));
    EXPECT_FALSE(screen->isClosed());
    EXPECT_NE(Ui::find(screen.get(), QStringLiteral("gisUndoButton")), nullptr);
    saveSnapshot(screen.get(), QStringLiteral("gis_mapping_bow_tie"));
    // Still editable: undo the last corner and the triangle closes.
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisUndoButton")));
    // Undo took away (200,350). Three corners that are not on one line cannot cross, so the same
    // button now succeeds.
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    EXPECT_TRUE(screen->isClosed());
    // Closed: taps add nothing and Undo is gone; Clear All leaves drawing mode.
    tap({300, 300});
    EXPECT_EQ(screen->points().size(), 3);
    EXPECT_EQ(Ui::find(screen.get(), QStringLiteral("gisUndoButton")), nullptr);
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisClearButton")));
    EXPECT_FALSE(screen->isDrawing());
    EXPECT_TRUE(screen->points().isEmpty());
}

// Shows that closing and saving apply different shape tests: edges that overlap along a line get
// past the first and are stopped by the second.
TEST_F(GisMappingScreenTest, EdgesOverlappingAlongOneLineCloseThenAreRefusedAtSave)
{
    open(true, true);
    // Four corners on one row: the last edges run back over the first ones.
    drawAt({{150, 250}, {350, 250}, {250, 250}, {450, 250}});
    auto *save = Ui::find<QPushButton>(screen.get(), QStringLiteral("gisPanelSave"));
    EXPECT_EQ(save, nullptr); // the collapsed panel has no Save yet
    // On the row y = 250 the first edge covers x 150 to 350 and the third 250 to 450, so they
    // share 250 to 350, and the closing edge from 450 to 150 lies over all of them. No two edges
    // cross at an angle, and closing goes through.
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    ASSERT_TRUE(screen->isClosed());
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisPanelSave")));
    ToastWidget *refusal = notice(QStringLiteral(
        "Invalid Boundary: The polygon has self-intersecting edges. Please draw a simple closed polygon."));
    ASSERT_NE(refusal, nullptr);
    // This refusal has the warning tone, while the refused close of a bow tie has the error tone.
    EXPECT_EQ(refusal->property("tone").toInt(), int(AppSnackBar::Tone::warning));
    // The shape is tested before the dialog is opened, so the user is not asked for a name that
    // could not be saved.
    EXPECT_EQ(Ui::find(screen->window(), QStringLiteral("savePlotDialog")), nullptr);
    // A refused save leaves the closed shape and its corners in place.
    EXPECT_TRUE(screen->isClosed());
    EXPECT_EQ(screen->points().size(), 4);
}

TEST_F(GisMappingScreenTest, SaveDialogRefusesEmptyAndDuplicateNamesThenSavesOnePlot)
{
    // Seeded before the screen opens, so the duplicate check has a name to meet and a saved plot
    // must appear at index 1.
    state->plotList = {savedPlot(QStringLiteral("North Hill"))};
    open(true, true);
    drawAt({{200, 150}, {420, 150}, {420, 380}, {200, 380}});
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    auto *panelSave = Ui::find<QPushButton>(screen.get(), QStringLiteral("gisPanelSave"));
    ASSERT_NE(panelSave, nullptr);
    EXPECT_TRUE(panelSave->isEnabled());
    saveSnapshot(screen.get(), QStringLiteral("gis_mapping_closed_panel"));
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisPanelSave")));
    QWidget *dialog = Ui::waitFor(screen->window(), QStringLiteral("savePlotDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *tenure = Ui::find<QComboBox>(dialog, QStringLiteral("savePlotTenure"));
    ASSERT_NE(tenure, nullptr);
    // Owner is the tenure before any choice. The test later picks Leased, so the saved value shows
    // that the choice was read and not the default.
    EXPECT_EQ(tenure->currentText(), QStringLiteral("Owner"));
    EXPECT_EQ(Ui::find<QLabel>(dialog, QStringLiteral("savePlotVertices"))->text(), QStringLiteral("4 Points"));
    saveSnapshot(screen->window(), QStringLiteral("gis_mapping_save_dialog"));

    // findChild also returns hidden children, so the label is found whether or not it shows yet.
    // The same label is read after each refused submit.
    auto *error = dialog->findChild<QLabel *>(QStringLiteral("savePlotNameError"));
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(Ui::click(dialog, QStringLiteral("savePlotSubmit")));
    EXPECT_EQ(error->text(), QStringLiteral("Please enter plot name"));
    // Differs from the seeded "North Hill" in case and by a trailing space. The refusal below
    // shows that the comparison ignores both.
    ASSERT_TRUE(Ui::type(dialog, QStringLiteral("savePlotName"), QStringLiteral("north HILL ")));
    // A typed name is not lost to a stray press beside the dialog.
    ResponsiveModal::of(dialog)->pressBarrier();
    QCoreApplication::processEvents();
    // processEvents alone may leave widgets waiting in deleteLater. Sending the deferred deletes
    // makes a dialog that did close really disappear, so finding it afterwards proves it stayed
    // open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comparing the pointer shows that it is the same dialog with its typed text, not a new one
    // opened in its place.
    ASSERT_EQ(Ui::find(screen->window(), QStringLiteral("savePlotDialog")), dialog);
    ASSERT_TRUE(Ui::click(dialog, QStringLiteral("savePlotSubmit")));
    EXPECT_EQ(error->text(), QStringLiteral("A plot with this name already exists"));
    EXPECT_EQ(state->plotList.size(), 1);

    auto *name = Ui::find<QLineEdit>(dialog, QStringLiteral("savePlotName"));
    // Clears the refused name so that the field holds nothing but the new one.
    name->clear();
    ASSERT_TRUE(Ui::type(dialog, QStringLiteral("savePlotName"), QStringLiteral("River Side")));
    tenure->setCurrentText(QStringLiteral("Leased"));
    auto *submit = Ui::find<QPushButton>(dialog, QStringLiteral("savePlotSubmit"));
    submit->click();
    submit->click(); // a second press while the first save runs adds nothing
    // The save finishes later, so the event loop is run for up to three seconds until the success
    // notice shows. Reading the plot list before that could miss the new plot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice(QStringLiteral("Plot submitted successfully! Verification is pending.")); }, 3000));
    // One seeded plot plus one saved; a second save from the double press would make three.
    ASSERT_EQ(state->plotList.size(), 2);
    EXPECT_EQ(state->plotList.at(1).name, QStringLiteral("River Side"));
    EXPECT_EQ(state->plotList.at(1).tenureType, QStringLiteral("Leased"));
    EXPECT_EQ(state->plotList.at(1).points.size(), 4);
    // The corners are pixels turned into coordinates by the map's camera, so the area depends on
    // the zoom and is only held to be positive.
    EXPECT_GT(state->plotList.at(1).area, 0);
    // A tab root stays open, back in browsing mode.
    EXPECT_FALSE(screen->isDrawing());
    EXPECT_TRUE(screen->points().isEmpty());
}

TEST_F(GisMappingScreenTest, WalkRecordsOnlyFixesOfFiveMetresOrBetter)
{
    open(true, true);
    // Centres the map at 12 m, the middle of the track from 0 to 24 m, at a close zoom so that the
    // walk is in view for the snapshot.
    screen->map()->setCamera({kPlotsLat + 12 * kPlotsMetre, kPlotsLng}, 19);
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisDrawButton")));
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisWalkButton")));
    ASSERT_TRUE(screen->isWalking());
    EXPECT_TRUE(screen->points().isEmpty()); // no dot yet: the walk starts empty
    geo().pushFix(plotsFix(0, 3));
    geo().pushFix(plotsFix(6, 8));   // worse than 5 m: dropped
    geo().pushFix(plotsFix(12, 5));  // exactly 5 m: kept
    geo().pushFix(plotsFix(18, 5.1));
    geo().pushFix(plotsFix(24, 2));
    QCoreApplication::processEvents();
    // The fixes at 0, 12 and 24 m are kept, with accuracies of 3, 5 and 2 m. Those at 6 m (8) and
    // 18 m (5.1) are dropped.
    ASSERT_EQ(screen->points().size(), 3);
    // The second corner must be the fix at 12 m; had the 8 m fix been let in, it would be the one
    // at 6 m.
    EXPECT_NEAR(screen->points().at(1).latitude, kPlotsLat + 12 * kPlotsMetre, 1e-9);
    // The accuracy shown is that of the last fix, not a mean or the worst of the walk.
    EXPECT_DOUBLE_EQ(screen->locationAccuracy(), 2);
    // Map taps add nothing while walking; closing stops the walk.
    tap({300, 300});
    EXPECT_EQ(screen->points().size(), 3);
    saveSnapshot(screen.get(), QStringLiteral("gis_mapping_walking"));
    ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisCloseShapeButton")));
    EXPECT_FALSE(screen->isWalking());
}

// A tab root built while its tab is hidden must not open a location stream; the lock starts when
// the page values first make it active.
TEST_F(GisMappingScreenTest, InactiveTabRootAsksForNoLocationUntilItsTabOpens)
{
    open(true, false);
    // One more pass of events gives a start-up lock that was merely queued the chance to run and
    // be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->initialLockRuns(), 0);
    EXPECT_EQ(geo().streamsOpened, 0);
    screen->applyPageValues({{QStringLiteral("embedded"), true}, {QStringLiteral("active"), true}});
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->initialLockRuns(), 1);
    EXPECT_EQ(geo().streamsOpened, 1);
    // Sending the same values again, as a page update can, must not start a second lock.
    screen->applyPageValues({{QStringLiteral("embedded"), true}, {QStringLiteral("active"), true}});
    EXPECT_EQ(screen->initialLockRuns(), 1);
    // No fix within 25 s and no dot: the error is shown once.
    clock().advance(25s);
    settle();
    EXPECT_FALSE(screen->isLocating());
    // Any visible toast is accepted here, whatever its text.
    bool shown = false;
    for (ToastWidget *t : screen->window()->findChildren<ToastWidget *>())
        shown = shown || t->isVisible();
    EXPECT_TRUE(shown);
}

TEST_F(GisMappingScreenTest, StartUpLockSetsTheDotAndSavedPlotsShowWithTheirSheet)
{
    state->plotList = {savedPlot(QStringLiteral("North Hill"))};
    // A copy without points stands for a plot that has a record but no boundary; it needs its own
    // id beside the first.
    PlotItem empty = savedPlot(QStringLiteral("Restored"));
    empty.id = QStringLiteral("PLOT-2");
    empty.points.clear();
    state->plotList.append(empty);
    // Opened as a page and already active, so the lock starts without a call to applyPageValues.
    open(false, true);
    EXPECT_EQ(Ui::find(screen.get(), QStringLiteral("gisBackButton")), nullptr); // no page behind it
    // Three fixes, at 0, 1 and 2 m with 3 m accuracy, are enough for a first anchor.
    for (int i = 0; i < 3; ++i)
        geo().pushFix(plotsFix(i, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLocating(); }, 2000));
    ASSERT_TRUE(screen->userLocation());
    EXPECT_DOUBLE_EQ(screen->map()->zoom(), 16);
    // Only the plot with points has a label.
    EXPECT_EQ(screen->map()->layers().labels.size(), 1);
    saveSnapshot(screen.get(), QStringLiteral("gis_mapping_browsing"));
    // Called directly, since a plot without points has no label on the map to press.
    screen->showPlotInfo(state->plotList.at(1));
    QWidget *sheet = Ui::waitFor(screen->window(), QStringLiteral("plotInfoSheet"));
    ASSERT_NE(sheet, nullptr);
    // With no points there is no centre to work out, so the sheet shows a dash.
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("plotInfoCenter"))->text(), QStringLiteral("\u2014"));
    // The helper sets no verification status, so this is what the sheet shows for a plot left at
    // its defaults.
    EXPECT_EQ(Ui::find<QLabel>(sheet, QStringLiteral("plotInfoBadge"))->text(), QStringLiteral("Verification Pending"));
}

// The guide keeps the sheet form at both widths, unlike the import modal, which becomes a dialog
// on a wide window.
TEST_F(GisMappingScreenTest, MappingGuideIsASheetAtThreeQuartersDraggedBetweenHalfAndNineTenths)
{
    open(true, true);
    for (const int width : {420, 900}) {
        screen->resize(width, 720);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisHelpButton")));
        QWidget *guide = Ui::waitFor(screen->window(), QStringLiteral("mappingGuide"));
        ASSERT_NE(guide, nullptr);
        EXPECT_NE(Ui::find(guide, QStringLiteral("mappingGuideItem_8")), nullptr);
        auto *modal = ResponsiveModal::of(guide);
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->form(), ResponsiveModal::Form::sheet) << width;
        // 540 pixels of a window 720 high.
        EXPECT_EQ(modal->card()->height(), int(720 * 0.75)) << width;
        // QRect::bottom() is the top plus the height minus one, so 719 is the last row of the
        // window and the sheet rests on its lower edge.
        EXPECT_EQ(modal->card()->geometry().bottom(), 719) << width;
        // "Got it!" stays in view while the items scroll.
        auto *done = Ui::find<QPushButton>(modal, QStringLiteral("mappingGuideDone"));
        ASSERT_NE(done, nullptr);
        // Moves the button's rectangle into the card's coordinates; the check below then fails if
        // even a part of the button lies outside the card.
        const QRect doneRect(done->mapTo(modal->card(), QPoint(0, 0)), done->size());
        EXPECT_TRUE(modal->card()->rect().contains(doneRect)) << width;
        saveSnapshot(screen->window(), width >= 800 ? QStringLiteral("gis_mapping_guide")
                                                    : QStringLiteral("gis_mapping_guide_%1").arg(width));
        // A negative distance drags upwards. 540 plus 200 would be 740, so the height stops at the
        // limit of 648.
        modal->releaseDrag(-200);
        EXPECT_EQ(modal->card()->height(), int(720 * 0.9)) << width << ": dragged up to its highest";
        // 288 pixels down from 648 gives 360, exactly the lower limit of half the window.
        modal->releaseDrag(int(720 * 0.4));
        EXPECT_EQ(modal->card()->height(), int(720 * 0.5)) << width << ": dragged down to its lowest";
        done->click();
        QCoreApplication::processEvents();
        // The closed modal must be deleted before the next width, or the lookups in that round
        // could find the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen->window()->findChild<ResponsiveModal *>(), nullptr);
    }
}

// "Upload / Paste Coordinates" opens the import sheet over the screen: a bottom sheet with a
// grab handle at most nine tenths of the window high on a narrow window, a dialog on a wide
// one; its close button closes it and leaves the screen as it was.
TEST_F(GisMappingScreenTest, UploadOpensTheImportSheetOverTheScreen)
{
    open(true, true);
    for (const int width : {420, 900}) {
        screen->resize(width, 720);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Ui::click(screen.get(), QStringLiteral("gisUploadAction")));
        QWidget *sheet = Ui::waitFor(screen->window(), QStringLiteral("plotImportModal"));
        ASSERT_NE(sheet, nullptr);
        auto *modal = ResponsiveModal::of(sheet);
        ASSERT_NE(modal, nullptr) << width;
        // 420 lies below the 800 pixel limit and 900 above it, so each form is met once.
        EXPECT_EQ(modal->form(), width >= 800 ? ResponsiveModal::Form::dialog : ResponsiveModal::Form::sheet);
        // An upper bound, not an exact height: the card may be lower than 648 when its content is
        // short.
        EXPECT_LE(modal->card()->height(), int(720 * 0.9)) << width;
        // Only the sheet form is held to a grab handle and to the window's lower edge.
        if (width < 800) {
            EXPECT_NE(Ui::find(modal, QStringLiteral("modalDragHandle")), nullptr);
            EXPECT_EQ(modal->card()->geometry().bottom(), 719);
        }
        saveSnapshot(screen->window(), QStringLiteral("gis_mapping_import_sheet_%1").arg(width));
        // A parsed record's card grows the sheet up to its cap; its import button stays on the card.
        Ui::find<QTabWidget>(sheet, QStringLiteral("plotImportTabs"))->setCurrentIndex(1);
        // Three lines of latitude and longitude make one triangle, which is why the import button
        // below counts one plot.
        Ui::find<QPlainTextEdit>(sheet, QStringLiteral("plotImportPasteBox"))
            ->setPlainText(QStringLiteral("-1.2890, 36.8200\n-1.2895, 36.8210\n-1.2905, 36.8190"));
        ASSERT_TRUE(Ui::click(sheet, QStringLiteral("plotImportParse")));
        // Growing the card can take several passes, since handling one layout request may post
        // another.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        auto *submit = Ui::find<QPushButton>(sheet, QStringLiteral("plotImportSubmit"));
        ASSERT_NE(submit, nullptr);
        EXPECT_EQ(submit->text(), QStringLiteral("Import 1 Plot(s) to GIS"));
        // Measured again, because the record's card has been added since the first check and the
        // cap must still hold.
        EXPECT_LE(modal->card()->height(), int(720 * 0.9)) << width;
        EXPECT_TRUE(modal->card()->rect().contains(QRect(submit->mapTo(modal->card(), QPoint(0, 0)), submit->size()))) << width;
        saveSnapshot(screen->window(), QStringLiteral("gis_mapping_import_sheet_parsed_%1").arg(width));
        ASSERT_TRUE(Ui::click(sheet, QStringLiteral("plotImportClose")));
        QCoreApplication::processEvents();
        // Ends the closed modal now, so the check below and the next width do not meet a leftover.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(screen->window()->findChild<ResponsiveModal *>(), nullptr) << width;
        EXPECT_TRUE(screen->isVisible());
    }
}
