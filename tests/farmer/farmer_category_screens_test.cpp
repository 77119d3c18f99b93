// The four farmer category screens on both sides of their width thresholds: the farm
// activities grid follows the screen's own width (640 and 960), the compliance grid and the
// tiles that choose between a page and the workstation follow the window (800). The screens
// sit on a navigator over a "/home" page so that routes and pops can be seen. Snapshots
// (KAVENDU_SNAPSHOTS=1) of each screen at both sides.
#include "farmer_fixture.h"
#include "navigation/navigator.h"
#include "screens/category_screens/category_tiles.h"
#include "screens/category_screens/farmer_category_screens.h"
#include "services/app_state.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/shell/category_feature_tile.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <functional>
#include <set>

namespace {

// Which screen a test opens, and for the two screens that take an embedded flag, whether it is
// set. The harvest-and-trade and land screens have a single form, so they appear once.
enum class CategoryKind { farmActivities, farmActivitiesEmbedded, harvestTrade, landMapping, compliance, complianceEmbedded };

// Maps a kind to a new screen on the given state, with parent as its Qt owner. The route factory
// in open() calls this each time the page is pushed, so a second push gives a fresh screen.
QWidget *makeCategoryScreen(CategoryKind kind, AppState &state, QWidget *parent)
{
    switch (kind) {
    case CategoryKind::farmActivities:
        return new FarmActivitiesCategoryScreen(state, false, parent);
    case CategoryKind::farmActivitiesEmbedded:
        return new FarmActivitiesCategoryScreen(state, true, parent);
    case CategoryKind::harvestTrade:
        return new HarvestTradeCategoryScreen(state, parent);
    case CategoryKind::landMapping:
        return new LandMappingCategoryScreen(state, parent);
    case CategoryKind::compliance:
        return new ComplianceCategoryScreen(state, false, parent);
    case CategoryKind::complianceEmbedded:
        return new ComplianceCategoryScreen(state, true, parent);
    }
    // Reached only for a value outside the enum, since each enumerator returns above. Without it
    // the function would end with no return value for such a kind.
    return nullptr;
}

// The number of tiles in the first row of a grid, read from where the tiles were put.
int categoryTilesInFirstRow(CategoryTileGrid *grid)
{
    // An empty grid counts as 0, which also keeps first() below from being called on an empty
    // list.
    const QList<CategoryActionTile *> tiles = grid->tiles();
    if (tiles.isEmpty())
        return 0;
    // Tiles of one row share their y exactly, so the first tile's y stands for the whole first
    // row: with y values 0, 0, 0, 300, 300 the answer is 3. The grid must have been laid out
    // before this is called, because unplaced tiles share one position too.
    const int top = tiles.first()->y();
    int n = 0;
    for (CategoryActionTile *t : tiles)
        if (t->y() == top)
            ++n;
    return n;
}

// Holds the window, the navigator and the ways to find and click tiles. A test calls open() first,
// then looks tiles up by title, taps them, and reads the result from the navigator's route or from
// fields of the state.
class FarmerCategoryScreensTest : public FarmerFixture
{
protected:
    void SetUp() override
    {
        // The base comes first: it creates the state and sets the clock that the lines below use.
        FarmerFixture::SetUp();
        state->currentRole = UserRole::farmer;
        state->kycStatus = QStringLiteral("Pending Audit");
        state->plotList = {verifiedPlot()};
        // Three synced activities, each an hour older than the one before. Being synced they add
        // nothing to the unsynced count, so the sync tile test can steer that count through the
        // plot alone.
        for (int i = 0; i < 3; ++i) {
            ActivityEntry e;
            e.id = QStringLiteral("act-%1").arg(i);
            e.type = QStringLiteral("Pruning");
            e.title = QStringLiteral("Pruning on Upper field");
            e.timestamp = clock().now().addSecs(-qint64(i) * 3600);
            e.isSynced = true;
            state->activityList.append(e);
        }
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        // Without margins the navigator gets the full window width. Any margin here would shift
        // the width thresholds that the tests hit to the pixel.
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(host.get());
        layout->addWidget(navigator);
        // The targets the tiles may open are plain empty pages; a test only needs the route name
        // to see where a tap led.
        for (const char *name : {"/home", "/harvest_ledger", "/kyc_onboarding", "/harvest_batches"}) {
            const QString route = QString::fromLatin1(name);
            // The route name is captured by value because the factory runs later, when the loop
            // variable is gone.
            navigator->registerRoute(route, [route](const QVariant &, QWidget *parent) {
                auto *page = new QWidget(parent);
                page->setObjectName(QStringLiteral("routePage") + route);
                return page;
            });
        }
        // A page at the bottom of the stack lets a test tell a pop back to "/home" from a tap that
        // left "/category" open.
        navigator->pushNamed(QStringLiteral("/home"));
    }
    void TearDown() override
    {
        // The screens were built on a reference to the state, which the base destroys, so the
        // widgets have to go first. The navigator is a child of the host and goes with it; its raw
        // pointer must not be used after this.
        host.reset();
        FarmerFixture::TearDown();
    }

    // Opens the screen as the page over "/home" in a window `width` wide.
    QWidget *open(CategoryKind kind, int width)
    {
        // The kind and the state pointer are captured by value, so the route stays usable after
        // open() returns; a test can push "/category" again and get the same kind. Tests that open
        // several kinds in turn rely on a later registration taking the place of the earlier one.
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/category"),
                                 [kind, s](const QVariant &, QWidget *parent) { return makeCategoryScreen(kind, *s, parent); });
        navigator->pushNamed(QStringLiteral("/category"));
        resizeTo(width);
        return screen();
    }
    // Changes the width of the open window and waits until the layout has followed. Tests call it
    // again and again on one screen, so the same widgets have to adapt rather than be built for
    // one width.
    void resizeTo(int width)
    {
        host->resize(width, 900);
        host->show();
        QCoreApplication::processEvents();
        Ui::settle();
    }
    // Finds the screen by type, visible or not, and gives null when there is none. A page that was
    // popped but not yet deleted would still be found.
    FarmerCategoryScreen *screen() const { return host->findChild<FarmerCategoryScreen *>(); }
    // Looks up an action tile by its exact title among the visible ones; null when none matches.
    // The pointer is good only until the screen rebuilds its tiles, so look the tile up again
    // after a state change.
    CategoryActionTile *tile(const QString &title) const
    {
        for (CategoryActionTile *t : host->findChildren<CategoryActionTile *>())
            if (t->spec().title == title && t->isVisible())
                return t;
        return nullptr;
    }
    // The same lookup for the wide summary tiles, which are another widget type and so are not
    // found by tile().
    CategoryFeatureTile *summary(const QString &title) const
    {
        for (CategoryFeatureTile *t : host->findChildren<CategoryFeatureTile *>())
            if (t->isVisible() && t->spec().title == title)
                return t;
        return nullptr;
    }
    // Clicks the middle of a widget and lets the events it caused run. The click may close the
    // page that holds the widget, so it is not touched afterwards. A null widget is recorded as a
    // failure but ends only this helper; the calling test goes on.
    void tap(QWidget *w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    // Hides the member of the same name in FarmerFixture. The base's openHost() and showHostAt()
    // work on their own window, not on this one, so tests here use open() and resizeTo().
    std::unique_ptr<QWidget> host;
    Navigator *navigator = nullptr;
};

// The screen's content column is 16 in from each side, so a window 32 wider than the body.
struct ActivitiesWidthCase {
    // Width left for the grids once the margins are taken off; the test adds 32 to get the
    // window's width.
    int bodyWidth;
    int columns;
    // Width over height, so a smaller number means a taller tile: at 0.88 a tile 200 wide is about
    // 227 high.
    double aspect;
};

// TEST_P needs one class that is both the fixture and the source of the parameter, hence the empty
// body here and in the similar classes below.
class FarmActivitiesWidths : public FarmerCategoryScreensTest, public ::testing::WithParamInterface<ActivitiesWidthCase>
{
};

TEST_P(FarmActivitiesWidths, TheGridFollowsTheBodyWidth)
{
    const ActivitiesWidthCase c = GetParam();
    // For a body of 639 the window is 671, for 640 it is 672. The cast is needed because open()
    // returns a plain QWidget; a null result stays null and is caught by the next line.
    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(CategoryKind::farmActivities, c.bodyWidth + 32));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->grids().size(), 2);
    for (CategoryTileGrid *grid : s->grids()) {
        EXPECT_EQ(grid->columns(), c.columns) << "body " << c.bodyWidth;
        EXPECT_DOUBLE_EQ(grid->aspect(), c.aspect) << "body " << c.bodyWidth;
        // The tiles really sit that many in a row (the land grid has only two tiles), and
        // none reaches past the body.
        EXPECT_EQ(categoryTilesInFirstRow(grid), std::min(c.columns, int(grid->tiles().size()))) << "body " << c.bodyWidth;
        for (CategoryActionTile *t : grid->tiles())
            EXPECT_LE(t->geometry().right(), grid->width()) << t->spec().title.toStdString();
    }
    // Each tile is as high as its width over the aspect.
    CategoryActionTile *first = s->grids().first()->tiles().first();
    // Heights are whole pixels, so the quotient is compared with a little room for rounding.
    EXPECT_NEAR(first->height(), first->width() / c.aspect, 2.0) << "body " << c.bodyWidth;
    saveSnapshot(host.get(), QStringLiteral("farmer_category_activities_%1").arg(c.bodyWidth));
}

// Two pairs one pixel apart, 639/640 and 959/960, so that a threshold moved by one, or a "greater
// than" put for "at least", fails a case.
INSTANTIATE_TEST_SUITE_P(Bodies, FarmActivitiesWidths,
                         ::testing::Values(ActivitiesWidthCase{639, 2, 0.88}, ActivitiesWidthCase{640, 3, 1.0},
                                           ActivitiesWidthCase{959, 3, 1.0}, ActivitiesWidthCase{960, 4, 1.05}),
                         [](const ::testing::TestParamInfo<ActivitiesWidthCase> &info) {
                             // Gives names such as "body639". GoogleTest allows only letters,
                             // digits and underscores here, and each name must differ from the
                             // others.
                             return "body" + std::to_string(info.param.bodyWidth);
                         });

TEST_F(FarmerCategoryScreensTest, TheActivitiesGridChangesWhenTheWindowCrossesBothThresholdsBackAndForth)
{
    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(CategoryKind::farmActivities, 639 + 32));
    ASSERT_NE(s, nullptr);
    // Starting from two columns at 671, the first step jumps over both thresholds at once. 672 and
    // 671 then straddle the body width 640, and 991, one below the 992 already tried, gives a body
    // of 959 and three columns. The last step goes far past the widest body.
    const std::vector<std::pair<int, int>> steps{{992, 4}, {672, 3}, {671, 2}, {991, 3}, {1400, 4}};
    for (const auto &[window, columns] : steps) {
        resizeTo(window);
        EXPECT_EQ(s->grids().first()->columns(), columns) << "window " << window;
        EXPECT_EQ(categoryTilesInFirstRow(s->grids().first()), columns) << "window " << window;
    }
    // Past 1080 + 32 the body stops growing and stays centred.
    QWidget *body = s->grids().first()->parentWidget();
    EXPECT_LE(body->width(), 1080);
    // The left gap is compared with what remains on the right. With a body of 1080 in a screen of
    // 1400 both are 160.
    const QPoint left = body->mapTo(s, QPoint(0, 0));
    EXPECT_NEAR(left.x(), s->width() - (left.x() + body->width()), 20) << "centred";
}

// One tap on the harvest tile and its expected outcome: either a page opens and the view stays, or
// the view moves and the route stays. The test checks both halves, so a tile doing both at once
// fails.
struct PageOrViewCase {
    const char *name;
    bool embedded;
    int window;
    const char *route;        // the page the tap opens; empty: none
    FarmerDesktopView view;   // the workstation view when no page opens
};

class LogHarvestTile : public FarmerCategoryScreensTest, public ::testing::WithParamInterface<PageOrViewCase>
{
};

TEST_P(LogHarvestTile, OpensTheLedgerPageOnANarrowWindowOrMovesTheWorkstation)
{
    const PageOrViewCase c = GetParam();
    open(c.embedded ? CategoryKind::farmActivitiesEmbedded : CategoryKind::farmActivities, c.window);
    EXPECT_EQ(screen()->hasAppBar(), !c.embedded);
    // Set after opening and just before the tap, so that a different view afterwards can only come
    // from the tap.
    state->farmerDesktopView = FarmerDesktopView::overview;
    tap(tile(QStringLiteral("Log Harvest Batch")));
    // Tests the first character of the text: an empty route means that no page may open.
    if (*c.route) {
        EXPECT_EQ(navigator->currentRoute(), QLatin1String(c.route));
        EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::overview);
    } else {
        EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/category"));
        EXPECT_EQ(state->farmerDesktopView, c.view);
    }
}

// 799 and 800 are the two sides of the threshold for the standalone page. The embedded screen
// moves the workstation at 799 as well, so for it the flag outweighs the width.
INSTANTIATE_TEST_SUITE_P(
    Windows, LogHarvestTile,
    ::testing::Values(PageOrViewCase{"page799", false, 799, "/harvest_ledger", FarmerDesktopView::overview},
                      PageOrViewCase{"page800", false, 800, "", FarmerDesktopView::harvestLedger},
                      PageOrViewCase{"embedded799", true, 799, "", FarmerDesktopView::harvestLedger},
                      PageOrViewCase{"embedded1280", true, 1280, "", FarmerDesktopView::harvestLedger}),
    [](const ::testing::TestParamInfo<PageOrViewCase> &info) { return std::string(info.param.name); });

TEST_F(FarmerCategoryScreensTest, TheActivityHistoryTagCountsItsRecordsInTheCountsForm)
{
    const struct {
        int activities;
        const char *tag;
    } cases[] = {{0, "0 Records"}, {1, "1 Record"}, {3, "3 Records"}};
    // The full list is kept aside because each turn replaces the state's list with its first 0, 1
    // or 3 entries; cutting the already cut list would leave nothing after the first turn.
    const QList<ActivityEntry> all = state->activityList;
    ASSERT_EQ(all.size(), 3);
    for (const auto &c : cases) {
        state->activityList = all.mid(0, c.activities);
        open(CategoryKind::farmActivities, 799);
        CategoryFeatureTile *history = summary(QStringLiteral("Full Activity History & Ledger"));
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->spec().tagText, QString::fromLatin1(c.tag));
        navigator->pop();
        // A widget handed to deleteLater() goes away only when its deferred delete event is
        // delivered, and a plain processEvents() does not ensure that outside a running event
        // loop. Sending these events here makes sure that the next turn's screen() and summary()
        // cannot meet the old page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(screen(), nullptr);
    }
}

TEST_F(FarmerCategoryScreensTest, TheActivityHistoryTileShowsTheLedgerTabOnANarrowWindowAndTheViewOnAWideOne)
{
    open(CategoryKind::farmActivities, 799);
    // Put on another tab than the expected one, so that the 1 read after the tap shows a real
    // change.
    state->tabIndex = 0;
    CategoryFeatureTile *history = summary(QStringLiteral("Full Activity History & Ledger"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->spec().tagText, QStringLiteral("3 Records"));
    tap(history);
    EXPECT_EQ(state->tabIndex, 1);
    // On the narrow window the tap also closes the category page: the stack holds "/home" alone,
    // not the ledger on top of it.
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/home")}) << "back to the tab shell";

    // Uses the factory that open() registered above, so this is a new farm activities screen. The
    // window is still 799 wide when it is pushed and grows to 800 afterwards, so the tap has to go
    // by the present width.
    navigator->pushNamed(QStringLiteral("/category"));
    resizeTo(800);
    state->farmerDesktopView = FarmerDesktopView::overview;
    state->tabIndex = 0;
    tap(summary(QStringLiteral("Full Activity History & Ledger")));
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::activityLedger);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/category")) << "the page stays open";
}

// Here the number is the window's own width, with nothing added for margins, because this grid's
// threshold is read from the window.
struct ComplianceWidthCase {
    int window;
    int columns;
    double aspect;
    const char *kycRoute; // empty: the workstation's KYC profile view
};

class ComplianceWidths : public FarmerCategoryScreensTest, public ::testing::WithParamInterface<ComplianceWidthCase>
{
};

TEST_P(ComplianceWidths, TheGridAndTheKycProfileFollowTheWindow)
{
    const ComplianceWidthCase c = GetParam();
    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(CategoryKind::compliance, c.window));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->grids().size(), 1);
    CategoryTileGrid *grid = s->grids().first();
    EXPECT_EQ(grid->columns(), c.columns);
    EXPECT_DOUBLE_EQ(grid->aspect(), c.aspect);
    EXPECT_EQ(categoryTilesInFirstRow(grid), c.columns);
    for (CategoryActionTile *t : grid->tiles())
        EXPECT_LE(t->geometry().right(), grid->width()) << t->spec().title.toStdString();
    saveSnapshot(host.get(), QStringLiteral("farmer_category_compliance_%1").arg(c.window));

    // The view is reset after the layout checks, so that the comparison below sees the effect of
    // the tap alone.
    state->farmerDesktopView = FarmerDesktopView::overview;
    tap(tile(QStringLiteral("KYC Identity Profile")));
    if (*c.kycRoute) {
        EXPECT_EQ(navigator->currentRoute(), QLatin1String(c.kycRoute));
        EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::overview);
    } else {
        EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/category"));
        EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::kycProfile);
    }
}

// The same one-pixel step changes the columns, the aspect and the target of the KYC tile together.
INSTANTIATE_TEST_SUITE_P(Windows, ComplianceWidths,
                         ::testing::Values(ComplianceWidthCase{799, 2, 0.88, "/kyc_onboarding"},
                                           ComplianceWidthCase{800, 3, 1.05, ""}),
                         [](const ::testing::TestParamInfo<ComplianceWidthCase> &info) {
                             return "window" + std::to_string(info.param.window);
                         });

TEST_F(FarmerCategoryScreensTest, TheComplianceGridFollowsTheWindowBothWaysAndTheSyncTileTurnsGreenInPlace)
{
    // A plot still waiting for its verification counts as an unsynced item.
    state->plotList = {verifiedPlot(QStringLiteral("PLOT-1"), QStringLiteral("Upper field"), 1.23, QStringLiteral("PENDING_VERIFICATION"))};
    // Guards the setup: if the pending plot were not counted, the first colour check below would
    // fail for a reason that has nothing to do with the tile.
    ASSERT_GT(state->totalUnsyncedCount(), 0);
    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(CategoryKind::complianceEmbedded, 799));
    EXPECT_FALSE(s->hasAppBar());
    // Opened at 799, the screen goes up, back down and up again. The last step leaves the window
    // at 1280, which is why three columns are expected after the rebuild at the end.
    for (const auto &[window, columns] : std::vector<std::pair<int, int>>{{800, 3}, {799, 2}, {1280, 3}}) {
        resizeTo(window);
        EXPECT_EQ(s->grids().first()->columns(), columns) << "window " << window;
    }
    ASSERT_NE(tile(QStringLiteral("Cloud Data Sync")), nullptr);
    EXPECT_EQ(tile(QStringLiteral("Cloud Data Sync"))->spec().accent, QColor(0xD97706));

    state->plotList = {verifiedPlot()};
    ASSERT_EQ(state->totalUnsyncedCount(), 0);
    // The list was assigned directly, so the test itself announces the change; the open screen
    // then updates without being pushed again.
    state->notifyListeners();
    QCoreApplication::processEvents();
    // Looked up afresh, since the tiles from before the notification may have been replaced. The
    // screen pointer s is kept, as the page itself stays.
    ASSERT_NE(tile(QStringLiteral("Cloud Data Sync")), nullptr);
    EXPECT_EQ(tile(QStringLiteral("Cloud Data Sync"))->spec().accent, QColor(0x15803D));
    EXPECT_EQ(s->grids().first()->columns(), 3) << "the rebuilt grid keeps the window's layout";
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/category"));
}

// The harvest-and-trade and land screens keep two columns on every window.
class FixedTwoColumnScreens : public FarmerCategoryScreensTest, public ::testing::WithParamInterface<std::pair<CategoryKind, int>>
{
};

// Two columns and the aspect 0.88 are expected at 799 and at 1280 alike, in contrast to the
// compliance grid, which changes between these widths.
TEST_P(FixedTwoColumnScreens, KeepTwoColumnsOnEitherSideOf800)
{
    const auto [kind, window] = GetParam();
    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(kind, window));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->hasAppBar());
    ASSERT_EQ(s->grids().size(), 1);
    EXPECT_EQ(s->grids().first()->columns(), 2);
    EXPECT_EQ(categoryTilesInFirstRow(s->grids().first()), 2);
    EXPECT_DOUBLE_EQ(s->grids().first()->aspect(), 0.88);
    const QString name = kind == CategoryKind::harvestTrade ? QStringLiteral("harvest_trade") : QStringLiteral("land");
    saveSnapshot(host.get(), QStringLiteral("farmer_category_%1_%2").arg(name).arg(window));
}

// On a wide window the two-column tiles grew to fill the body (530 x 600 at 1280) and
// pushed the other actions out of sight: a tile is never larger than a farm activities tile
// in the same window, and every action tile shows without scrolling in a 1280 x 800 window.
TEST_P(FixedTwoColumnScreens, TilesStayTheSizeOfTheActivityTilesAndEveryActionShows)
{
    const auto [kind, window] = GetParam();
    // The reference window is tall enough that its page shows no scroll bar: its tiles are
    // measured at the full width, as the screen under test (which fits its view) uses it.
    QWidget reference;
    reference.resize(window, 2400);
    auto *referenceLayout = new QVBoxLayout(&reference);
    referenceLayout->setContentsMargins(0, 0, 0, 0);
    // The reference is built on the same state and width as the screen under test, so the two tile
    // sizes can be compared directly.
    referenceLayout->addWidget(new FarmActivitiesCategoryScreen(*state, false, &reference));
    reference.show();
    Ui::settle();
    const CategoryActionTile *activity = reference.findChild<CategoryActionTile *>();
    ASSERT_NE(activity, nullptr);
    // The size is copied from the first activity tile after the layout has settled; it is the
    // upper limit for each tile checked below.
    const QSize largest = activity->size();

    FarmerCategoryScreen *s = static_cast<FarmerCategoryScreen *>(open(kind, window));
    ASSERT_NE(s, nullptr);
    // open() makes the window 900 high. It is lowered to 800 here because the promise that
    // everything shows without scrolling is made for that height.
    host->resize(window, 800);
    Ui::settle();
    auto *scroll = s->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    for (CategoryActionTile *t : s->grids().first()->tiles()) {
        SCOPED_TRACE(t->spec().title.toStdString());
        EXPECT_LE(t->width(), largest.width());
        EXPECT_LE(t->height(), largest.height());
        // Checks that a capped tile shrinks in both directions: limiting the width alone would
        // pass the size checks above but change the shape.
        EXPECT_NEAR(double(t->width()) / t->height(), 0.88, 0.01);
        // At 799 the actions may reach below the visible part, so only the wide cases demand that
        // each tile lies wholly inside the viewport.
        if (window >= 1280) {
            // The tile's position is converted to the viewport's coordinates, so its rectangle can
            // be held against the visible area whatever widgets lie between them.
            const QRect onViewport(t->mapTo(scroll->viewport(), QPoint(0, 0)), t->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(onViewport)) << onViewport.top() << ".." << onViewport.bottom();
        }
    }
    EXPECT_EQ(categoryTilesInFirstRow(s->grids().first()), 2);
    const QStringList faults = VisualChecks::pageFaults(host.get()) + VisualChecks::needlessScrollBars(host.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("; ")).toStdString();
}

// Each of the four pairs runs through both tests above, with names such as "harvest799" and
// "land1280".
INSTANTIATE_TEST_SUITE_P(Windows, FixedTwoColumnScreens,
                         ::testing::Values(std::pair{CategoryKind::harvestTrade, 799}, std::pair{CategoryKind::harvestTrade, 1280},
                                           std::pair{CategoryKind::landMapping, 799}, std::pair{CategoryKind::landMapping, 1280}),
                         [](const ::testing::TestParamInfo<std::pair<CategoryKind, int>> &info) {
                             return std::string(info.param.first == CategoryKind::harvestTrade ? "harvest" : "land")
                                 + std::to_string(info.param.second);
                         });

} // namespace

namespace {

// The summaries count in the count's form, in their line and in their badge: "1 mapped
// plot", "2 mapped plots"; "1 sealed batch", "1 Batch"; "1 Record".
TEST_F(FarmerCategoryScreensTest, TheSummariesCountInTheCountsForm)
{
    // Each row gives the kind to open, the summary tile to read, how many records to put in the
    // state, and the texts expected. The line is only the start of the description, so for plots
    // the area after the bracket is left out of the check.
    const struct {
        CategoryKind kind;
        const char *summary;
        int count;
        const char *line;
        const char *badge; // empty: the badge is no count
        bool swahili = false; // the app in Kiswahili: these English lines keep English counts
    } cases[] = {
        {CategoryKind::landMapping, "Land Area & Plot List", 1, "Review 1 mapped plot (", ""},
        {CategoryKind::landMapping, "Land Area & Plot List", 2, "Review 2 mapped plots (", ""},
        {CategoryKind::harvestTrade, "Sealed Harvest Batches History", 1, "Review 1 sealed batch (60 Kg total)", "1 Batch"},
        {CategoryKind::harvestTrade, "Sealed Harvest Batches History", 2, "Review 2 sealed batches (120 Kg total)", "2 Batches"},
        {CategoryKind::farmActivities, "Full Activity History & Ledger", 1, "Review all logged activities (1 total)", "1 Record"},
        {CategoryKind::landMapping, "Land Area & Plot List", 2, "Review 2 mapped plots (", "", true},
        {CategoryKind::harvestTrade, "Sealed Harvest Batches History", 2, "Review 2 sealed batches (120 Kg total)", "2 Batches", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.summary) + " " + std::to_string(c.count) + (c.swahili ? " sw" : ""));
        // The language is set on the shared AppState::instance(), not on the detached state that
        // the screen is given. It has to be in place before open() builds the texts.
        AppState::instance().language = c.swahili ? QStringLiteral("Kiswahili") : QStringLiteral("English");
        // Plots and batches are set anew each turn, so nothing carries over from the row before.
        // The second plot is added only for a land row with a count of 2.
        state->plotList = {verifiedPlot()};
        if (c.kind == CategoryKind::landMapping && c.count == 2)
            state->plotList.append(verifiedPlot(QStringLiteral("PLOT-2"), QStringLiteral("Lower terrace"), 0.8));
        state->batchList.clear();
        if (c.kind == CategoryKind::harvestTrade) {
            for (int i = 0; i < c.count; ++i) {
                BatchItem b;
                b.batchId = QStringLiteral("BATCH-%1").arg(i);
                b.commodity = QStringLiteral("Coffee");
                // Each batch weighs 60, which gives the "60 Kg total" for one and "120 Kg total"
                // for two in the table.
                b.weight = 60.0;
                state->batchList.append(b);
            }
        }
        if (c.kind == CategoryKind::farmActivities)
            state->activityList = state->activityList.mid(0, c.count);
        open(c.kind, 1280);
        CategoryFeatureTile *tile = summary(QString::fromUtf8(c.summary));
        // Put back before the first check that can end the test; otherwise a missing tile would
        // leave the shared state in Kiswahili for the tests that follow.
        AppState::instance().language = QStringLiteral("English");
        ASSERT_NE(tile, nullptr);
        EXPECT_TRUE(tile->spec().description.startsWith(QString::fromUtf8(c.line))) << tile->spec().description.toStdString();
        if (*c.badge)
            EXPECT_EQ(tile->spec().tagText, QString::fromUtf8(c.badge));
        navigator->pop();
        QCoreApplication::processEvents();
    }
}

// A grid whose tiles are capped narrower than its column is as tall as its rows of capped
// tiles: the page that holds it measures what it shows, and scrolls only when that does
// not fit (the grid once reported the height of tiles as wide as the column).
TEST(CategoryTileGridTest, ItsHeightIsThatOfTheTilesAtTheWidthTheyTake)
{
    // Needs no state or backend: a bare page with one grid is enough to compare the height the
    // grid reports with the room its tiles really take.
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *grid = new CategoryTileGrid(&page);
    for (int i = 0; i < 4; ++i) {
        CategoryActionTile::Spec spec;
        spec.title = QStringLiteral("Tile %1").arg(i);
        spec.accent = QColor(0x15803D);
        grid->addTile(new CategoryActionTile(spec));
    }
    // Two columns at 0.88 with tiles at most 200 wide. Half of the 1000 wide page is far more than
    // that, so the cap decides the size.
    grid->setGrid(2, 0.88, 200);
    column->addWidget(grid);
    // Takes up the spare height of the page, so the grid is not stretched beyond what it asks for.
    column->addStretch(1);
    // Four tiles in two columns make two rows: 200 / 0.88 is 227.27, cut to 227, and twice that
    // plus a gap of 14 is 468. Without the cap a tile near 500 wide would be over 560 high and the
    // total above 1100.
    const int rows = 2 * int(200 / 0.88) + 14;
    EXPECT_EQ(grid->heightForWidth(1000), rows);
    // The page has no margins, so its layout must pass the grid's height on unchanged. This is the
    // number a scrolling page would go by.
    EXPECT_EQ(page.heightForWidth(1000), rows);
    page.resize(1000, 1200);
    page.show();
    QCoreApplication::processEvents();
    int bottom = 0;
    for (CategoryActionTile *tile : grid->tiles()) {
        EXPECT_EQ(tile->width(), 200);
        // QRect::bottom() is the last pixel inside the tile, one less than y plus height, so 1 is
        // added to get the height used.
        bottom = qMax(bottom, tile->geometry().bottom() + 1);
    }
    EXPECT_EQ(bottom, rows);
}

} // namespace
