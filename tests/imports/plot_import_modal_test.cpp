// The plot import sheet over the scripted file picker and a detached state: a KML of good,
// short and crossing placemarks, pasted text, a cancelled pick, saving, and snapshots.
#include "services/app_state.h"
#include "services/isar_service.h"
#include "support/scripted_file_picker.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "screens/imports/plot_import_modal.h"
#include "widgets/map/tile_map_view.h"
#include "widgets/map/tile_provider.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "platform/build_settings.h"
#include "widgets/toast_widget.h"

#include "platform/platform_registry.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Runs the import sheet on a signed-in state of its own, with a real local store in a temporary
// folder and a file picker whose answers the test scripts. A test picks a file or pastes text,
// which fills the sheet's list of parsed plots; saving then moves the usable ones into the state's
// plot list. The checks read the sheet's labels and parsed plots on one side and the state on the
// other. Scripting the picker has to come before the pick, and a pick with nothing scripted counts
// as cancelled.
class PlotImportModalTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // The registry takes ownership of the picker; the plain pointer stays behind so that tests
        // can script it and read its calls.
        auto picker = std::make_unique<ScriptedFilePicker>();
        m_picker = picker.get();
        PlatformRegistry::install<FilePicker>(std::move(picker));
        store = std::make_unique<IsarService>(tempPath(QStringLiteral("store")));
        // The store is initialised to the end before the state gets its pointer.
        runTask(store->init());
        state = AppState::createDetached();
        state->localStore = store.get();
        state->sessionPhone = QStringLiteral("+254712345678");
        state->isAuthenticated = true;
        modal = std::make_unique<PlotImportModal>(*state);
        modal->resize(700, 900);
        modal->show();
        QCoreApplication::processEvents();
    }
    // Takes things down against the order of their use: the sheet refers to the state, and the
    // state holds a plain pointer to the store. All three go before the base fixture ends. A test
    // may already have destroyed the sheet, in which case the first reset does nothing.
    void TearDown() override
    {
        modal.reset();
        state.reset();
        store.reset();
        PlatformFixture::TearDown();
    }
    // The path is built from this source file's own location, so the sample files are read from
    // the source tree.
    QString corpus(const QString &name) const
    {
        return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("plot_files/") + name);
    }
    QString pickText() const { return modal->findChild<QLabel *>(QStringLiteral("plotImportPickText"))->text(); }
    QString submitText() const { return Ui::find<QPushButton>(modal.get(), QStringLiteral("plotImportSubmit"))->text(); }
    // Runs the pick and the parsing to their end, then handles pending events so that the
    // preview's widgets are up to date for the checks.
    void pick(const QString &path)
    {
        m_picker->scriptFile(path);
        runTask(modal->pickAndParseFile());
        QCoreApplication::processEvents();
    }
    // Searches the whole window, as a toast need not be a child of the sheet itself, and skips
    // hidden ones. Null means that no such message is showing.
    ToastWidget *notice(const QString &text)
    {
        for (ToastWidget *t : modal->window()->findChildren<ToastWidget *>()) {
            if (t->isVisible() && t->fullMessage() == text)
                return t;
        }
        return nullptr;
    }

    ScriptedFilePicker *m_picker = nullptr;
    std::unique_ptr<IsarService> store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<PlotImportModal> modal;
};

} // namespace

TEST_F(PlotImportModalTest, ImportsTheUsablePlacemarksOfAKmlUnderTheirNamesAndOneTenure)
{
    auto *submit = modal->findChild<QPushButton *>(QStringLiteral("plotImportSubmit"));
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isVisible()) << "no footer before anything is parsed";
    pick(corpus(QStringLiteral("farm.kml")));
    EXPECT_EQ(m_picker->calls().first().extensions, PlotImportModal::fileExtensions());
    EXPECT_EQ(Ui::find<QLabel>(modal.get(), QStringLiteral("plotImportCount"))->text(), "4 Plot(s) Found");
    EXPECT_EQ(pickText(), "farm.kml");
    EXPECT_EQ(submitText(), "Import 3 Plot(s) to GIS");
    // The cards follow the placemarks of the file, bad ones included, so index 1 is the placemark
    // with too few points.
    const QList<QLabel *> statuses = modal->findChildren<QLabel *>(QStringLiteral("plotImportCardStatus"));
    ASSERT_EQ(statuses.size(), 4);
    EXPECT_EQ(statuses[0]->text(), "Valid Polygon (4 vertices)");
    EXPECT_EQ(statuses[1]->text(), "Polygon requires at least 3 distinct coordinate points (Found 2).");
    EXPECT_EQ(statuses[2]->text(), "Valid Polygon (4 vertices)") << "the bow-tie is imported";
    const QList<QLabel *> warnings = modal->findChildren<QLabel *>(QStringLiteral("plotImportSelfIntersecting"));
    ASSERT_EQ(warnings.size(), 1) << "with its warning";
    EXPECT_EQ(warnings.first()->text(), "Self-Intersecting Warning");
    saveSnapshot(modal.get(), QStringLiteral("plot_import_kml_700"));

    QList<QLineEdit *> names = modal->findChildren<QLineEdit *>(QStringLiteral("plotImportName"));
    ASSERT_EQ(names.size(), 4);
    // The name fields are matched to the cards by index, so the fourth field belongs to the fourth
    // placemark although only three are imported.
    names[0]->setText(QStringLiteral("  Upper Terrace "));
    names[3]->setText(QStringLiteral("   "));
    Ui::find<QComboBox>(modal.get(), QStringLiteral("plotImportTenure"))->setCurrentText(QStringLiteral("Leasehold"));
    runTask(modal->saveImportedPlots());
    // The second placemark is left out, which moves the later ones up: the fourth becomes index 2
    // here but keeps the number 4 in its parsed name, as numbering goes by place in the file.
    ASSERT_EQ(state->plotList.size(), 3);
    EXPECT_EQ(state->plotList[0].name, "Upper Terrace");
    EXPECT_EQ(state->plotList[1].name, "Bow");
    EXPECT_EQ(state->plotList[2].name, "Imported Plot #4") << "a blank name saves the parsed one";
    for (const PlotItem &plot : state->plotList)
        EXPECT_EQ(plot.tenureType, "Leasehold");
    EXPECT_DOUBLE_EQ(state->plotList[0].area, 1.24);
    EXPECT_NE(notice(QStringLiteral("Successfully imported 3 plot record(s) into GIS Mapping!")), nullptr);
}

TEST_F(PlotImportModalTest, ThePreviewMapsUseTheirOwnStreetTilesAndPackageName)
{
    // Built in: a street map from one host (no rotating sub-domain), zoom, x and y in order.
    const QByteArray tested = qgetenv("KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE");
    // The variable overrides the built-in address, so it is taken away for this one reading and
    // put back straight after.
    qunsetenv("KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE");
    const QString builtIn = BuildSettings::tileImportPreviewTemplate();
    qputenv("KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE", tested);
    const QUrl address(builtIn);
    EXPECT_EQ(address.scheme(), QStringLiteral("https")) << builtIn.toStdString();
    EXPECT_FALSE(address.host().contains(QLatin1Char('{'))) << builtIn.toStdString();
    EXPECT_NE(builtIn, BuildSettings::tileSatelliteTemplate());
    EXPECT_FALSE(builtIn.contains(QStringLiteral("lyrs=s"))) << "not the satellite layer";
    EXPECT_LT(builtIn.indexOf(QStringLiteral("{z}")), builtIn.indexOf(QStringLiteral("{x}")));
    EXPECT_LT(builtIn.indexOf(QStringLiteral("{x}")), builtIn.indexOf(QStringLiteral("{y}")));
    // Together with the two comparisons above this proves that all three placeholders are present:
    // a missing one has index -1, and z at 0 or later must come before x, and x before y.
    EXPECT_GE(builtIn.indexOf(QStringLiteral("{z}")), 0);

    qputenv("KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE", "https://tiles.example/{z}/{x}/{y}.png");
    pick(corpus(QStringLiteral("farm.kml")));
    // Put back before the first ASSERT, so a failure below cannot leave the changed address to
    // later tests. The maps have their template by now, as they were built during the pick.
    qputenv("KAVENDU_TILE_IMPORT_PREVIEW_TEMPLATE", tested);
    const QList<TileMapView *> maps = modal->findChildren<TileMapView *>(QStringLiteral("plotImportMap"));
    ASSERT_FALSE(maps.isEmpty());
    for (TileMapView *map : maps) {
        EXPECT_EQ(map->tileTemplate(), QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
        auto *provider = qobject_cast<NetworkTileProvider *>(map->tileProvider());
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->userAgentPackage(), QByteArray("com.duvevor.kavendu"));
        // The preview has a provider apart from the shared one, so its package name is not imposed
        // on other maps.
        EXPECT_NE(provider, &NetworkTileProvider::shared());
    }
}

TEST_F(PlotImportModalTest, PastedTextEmptyBoxAndCancelledPick)
{
    Ui::find<QTabWidget>(modal.get(), QStringLiteral("plotImportTabs"))->setCurrentIndex(1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Ui::click(modal.get(), QStringLiteral("plotImportParse")));
    // An empty box gives one entry that carries the error, not an empty list, so the count on the
    // button still has to ignore it.
    EXPECT_EQ(modal->parsedPlots().size(), 1);
    EXPECT_EQ(modal->parsedPlots().first().error, "Text area is empty. Please enter or paste coordinate pairs.");
    EXPECT_EQ(submitText(), "Import 0 Plot(s) to GIS");
    runTask(modal->saveImportedPlots());
    EXPECT_NE(notice(QStringLiteral("No valid plot polygons available to import.")), nullptr);
    EXPECT_TRUE(state->plotList.isEmpty());

    // Three corners without a repeated first point are enough for a polygon. The letter S makes
    // the latitude negative, so "S 1.2890" reads as -1.289.
    Ui::find<QPlainTextEdit>(modal.get(), QStringLiteral("plotImportPasteBox"))
        ->setPlainText(QStringLiteral("S 1.2890, E 36.8200\nS 1.2890, E 36.8300\nS 1.2990, E 36.8300"));
    ASSERT_TRUE(Ui::click(modal.get(), QStringLiteral("plotImportParse")));
    ASSERT_EQ(modal->parsedPlots().size(), 1);
    EXPECT_DOUBLE_EQ(modal->parsedPlots().first().points.first().latitude, -1.289);
    EXPECT_EQ(pickText(), "Pasted Coordinate Record");
    EXPECT_EQ(submitText(), "Import 1 Plot(s) to GIS");
    saveSnapshot(modal.get(), QStringLiteral("plot_import_pasted_700"));

    // A cancelled pick empties the preview and keeps the source name.
    runTask(modal->pickAndParseFile());
    EXPECT_TRUE(modal->parsedPlots().isEmpty());
    EXPECT_FALSE(modal->isProcessing());
    EXPECT_EQ(pickText(), "Pasted Coordinate Record");
}

TEST_F(PlotImportModalTest, AFileThatCannotBeReadGivesOneRedEntry)
{
    QTemporaryDir folder;
    QFile kmz(folder.filePath(QStringLiteral("farm.kmz")));
    kmz.open(QIODevice::WriteOnly);
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end.
    kmz.write(QByteArray("PK\x03\x04\xff\xfe\x00\x81", 8));
    kmz.close();
    pick(kmz.fileName());
    // A file that fails to read still gives an entry, so the reason appears in the preview like
    // any other parsing error.
    ASSERT_EQ(modal->parsedPlots().size(), 1);
    EXPECT_EQ(modal->parsedPlots().first().name, "File Read Error");
    EXPECT_TRUE(modal->parsedPlots().first().error->startsWith("Could not read file: "));
    EXPECT_EQ(submitText(), "Import 0 Plot(s) to GIS");
}

// A long read shows its progress and no button of its own: the sheet's close button is the
// way out, and closing the sheet stops the read.
TEST_F(PlotImportModalTest, ALongReadShowsItsProgressAndClosingTheSheetStopsIt)
{
    QTemporaryDir folder;
    QFile kml(folder.filePath(QStringLiteral("estate.kml")));
    ASSERT_TRUE(kml.open(QIODevice::WriteOnly));
    kml.write("<kml><Placemark><name>Estate</name><coordinates>");
    QByteArray tuples;
    // Each tuple takes 22 bytes, as both fractions stay at six digits; i = 1 gives
    // "36.100001,-1.100007,0 ". That is 8.8 MB, and writing it twice makes a file of about 17.6
    // MB, large enough for the read to be caught under way.
    for (int i = 0; i < 400'000; ++i)
        tuples += "36." + QByteArray::number(100000 + i) + ",-1." + QByteArray::number(100000 + (i * 7) % 900000) + ",0 ";
    for (int copy = 0; copy < 2; ++copy)
        kml.write(tuples);
    kml.write("</coordinates></Placemark></kml>");
    kml.close();

    m_picker->scriptFile(kml.fileName());
    // A QCoro task starts at once and returns at its first suspension, so the read is in progress
    // here. The task is kept, because its end is awaited further down.
    QCoro::Task<> reading = modal->pickAndParseFile();
    EXPECT_TRUE(modal->findChild<QProgressBar *>(QStringLiteral("plotImportReadProgress"))->isVisible());
    EXPECT_TRUE(modal->isProcessing());
    // Hidden buttons may bear this text; only a visible one would be wrong.
    for (QPushButton *button : modal->findChildren<QPushButton *>())
        EXPECT_FALSE(button->isVisible() && button->text() == QLatin1String("Cancel"));
    auto *close = Ui::find<QPushButton>(modal.get(), QStringLiteral("plotImportClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isEnabled());
    for (const int width : {380, 900}) {
        modal->resize(width, 900);
        QCoreApplication::processEvents();
        // The sheet takes the width it is given (its format chips wrap) and its header stays
        // one compact block at the top while the page has height to spare.
        EXPECT_EQ(modal->width(), width);
        QLabel *title = nullptr, *subtitle = nullptr;
        for (QLabel *label : modal->findChildren<QLabel *>()) {
            if (label->text() == QLatin1String("Upload Plot Records"))
                title = label;
            else if (label->text() == QLatin1String("Import boundary coordinates & GIS files"))
                subtitle = label;
        }
        // Both labels are found by their text, so this guards the pointers used in the next check.
        ASSERT_TRUE(title && subtitle);
        // Both positions are mapped into the sheet before they are subtracted, as the labels may
        // have different parents. The result is the gap from the title's bottom edge to the
        // subtitle's top edge.
        EXPECT_LT(subtitle->mapTo(modal.get(), QPoint(0, 0)).y() - title->mapTo(modal.get(), QPoint(0, title->height())).y(), 12)
            << "at " << width;
        saveSnapshot(modal.get(), QStringLiteral("plot_import_reading_%1").arg(width));
    }
    // The sheet's end stops the read at its next check.
    modal.reset();
    // The coroutine outlives the sheet, so it is run to its end here: it must finish without the
    // object it was started on.
    runTask(std::move(reading));

    // Opened over a screen, the sheet's close button closes it while the read runs.
    QWidget host;
    // A host this narrow is expected to get the bottom-sheet form, which is checked below.
    host.resize(420, 800);
    host.show();
    ResponsiveModal *sheet = PlotImportModal::open(&host, *state);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->form(), ResponsiveModal::Form::sheet);
    auto *body = sheet->findChild<PlotImportModal *>();
    ASSERT_NE(body, nullptr);
    m_picker->scriptFile(kml.fileName());
    QCoro::Task<> again = body->pickAndParseFile();
    EXPECT_TRUE(body->isProcessing());
    ASSERT_TRUE(Ui::click(sheet, QStringLiteral("plotImportClose")));
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions pending when no event loop is running, so they are
    // delivered by hand. After this `sheet` and `body` may point to destroyed objects and are not
    // used again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.findChild<ResponsiveModal *>(), nullptr);
    runTask(std::move(again));
}

// Each tab asks for room only while it is shown: the file picker, shorter than the paste
// form, leaves no blank the height of the paste form above the preview.
TEST_F(PlotImportModalTest, TheTabsAreAsTallAsTheTabShown)
{
    // The file is parsed first so that there is a preview below the tabs, competing for the
    // height.
    pick(corpus(QStringLiteral("farm.kml")));
    auto *tabs = Ui::find<QTabWidget>(modal.get(), QStringLiteral("plotImportTabs"));
    ASSERT_NE(tabs, nullptr);
    // The parsed file's preview asks for its layout in posted events; the file tab's height
    // is read once they have run.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    const int fileHeight = tabs->height();
    tabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const int pasteHeight = tabs->height();
    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    // The paste tab has to be more than 40 px taller, so that a difference of a few pixels cannot
    // pass for tabs that fit their content.
    EXPECT_LT(fileHeight + 40, pasteHeight);
    EXPECT_EQ(tabs->height(), fileHeight) << "back on the file tab";
    auto *pick = Ui::find<QWidget>(modal.get(), QStringLiteral("plotImportPickArea"));
    // The distance from the bottom of the pick area to the bottom of the tabs, both mapped into
    // the sheet. If the file tab were kept at the paste form's height, the blank would show up
    // here.
    const int below = tabs->mapTo(modal.get(), QPoint(0, tabs->height())).y() - pick->mapTo(modal.get(), QPoint(0, pick->height())).y();
    EXPECT_LT(below, 90) << "the format chips and the margins, no more";
}
