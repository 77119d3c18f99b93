/*
 * Checks how a signed-in role, its approval, its facility type and the chosen view decide the
 * page, header and navigation of the desktop workstation. The mapping tests call the
 * WorkstationViews tables directly and need no widgets. The others sign in, prepare the state and
 * the registered pages, and then show the shell at a chosen width, since the width decides whether
 * a workstation exists. They change the view through the shared state, a click or ShellNavigation,
 * let queued work run with settle() where the result depends on it, and read the header and pane
 * back by object name. The last test builds its own host and navigator, because it checks the
 * route stack.
 */
#include "navigation/navigator.h"
#include "navigation/unavailable_page.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/shell_navigation.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "shell/shell_fixture.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/nav_bars.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace {

using AV = AggregatorDesktopView;

// One row of the mapping table: the first group of fields is the input to aggregatorPage(), the
// last two are what the returned page must carry.
struct AggregatorViewCase
{
    // Becomes part of the generated test name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char *name;
    AV view;
    const char *facilityType;
    bool approved;
    // An empty initializer gives an invalid QVariant, meaning no arguments. The type matters as
    // well as the value, as the rows passing the number 2 and the text "2" show.
    QVariant arguments;
    const char *pageClass;
    // Keys the page carries beyond these are not compared, so an empty map checks the page class
    // alone.
    QVariantMap expectedValues; // checked key by key
};

class AggregatorViewMappingTest : public ::testing::TestWithParam<AggregatorViewCase>
{
};

// Runs once per row and needs neither a shell nor an application state, because aggregatorPage()
// receives facility type and approval as parameters.
TEST_P(AggregatorViewMappingTest, ViewToPage)
{
    const AggregatorViewCase &c = GetParam();
    const ShellPage page = WorkstationViews::aggregatorPage(c.view, c.arguments, QString::fromLatin1(c.facilityType),
                                                            c.approved);
    EXPECT_EQ(page.pageClass, QString::fromLatin1(c.pageClass));
    // value() returns an invalid QVariant for an absent key, so a page that drops an expected
    // "embedded" = true fails here. The key is streamed because the loop would otherwise not tell
    // which entry differed.
    for (auto it = c.expectedValues.cbegin(); it != c.expectedValues.cend(); ++it)
        EXPECT_EQ(page.values.value(it.key()), it.value()) << it.key().toStdString();
}

// Rows come in contrasting groups, so keep both sides when editing. Unapproved wet mill runs give
// the hub, approved ones the runs screen. Incoming at a dry mill with the number 2 opens tab 2,
// while the text "2" falls back to tab 0. Lot id 42 arrives as a number and leaves as the text
// "42", and open_detail holds for the boolean true but not for the text "true".
INSTANTIATE_TEST_SUITE_P(
    Views, AggregatorViewMappingTest,
    ::testing::Values(
        AggregatorViewCase{"wetMillRunsUnapproved", AV::processingRuns, "wet_mill", false, {}, "ProcessingHubScreen", {}},
        AggregatorViewCase{"wetMillRunsApproved", AV::processingRuns, "wet_mill", true, {}, "ProcessingRunsScreen",
                           {{"embedded", true}}},
        AggregatorViewCase{"dryMillDispatchUnapproved", AV::processingDispatch, "dry_mill", false, {},
                           "GradeDispatchScreen", {{"flow", "facility"}, {"initial_lot_ids", QStringList()}}},
        AggregatorViewCase{"warehouseIncoming", AV::processingIncoming, "marketing_warehouse", false, {},
                           "HubIncomingGreenScreen", {}},
        AggregatorViewCase{"wetMillIncomingApproved", AV::processingIncoming, "wet_mill", true, {},
                           "IncomingHandoffsScreen", {}},
        AggregatorViewCase{"dryMillIncomingTab2", AV::processingIncoming, "dry_mill", false, 2,
                           "DryMillIncomingParchmentScreen", {{"tab", 2}}},
        AggregatorViewCase{"dryMillIncomingTextTab", AV::processingIncoming, "dry_mill", false, QStringLiteral("2"),
                           "DryMillIncomingParchmentScreen", {{"tab", 0}}},
        AggregatorViewCase{"dryMillDashboard", AV::dashboard, "dry_mill", false, {}, "ProcessingRunsScreen", {}},
        AggregatorViewCase{"hubDashboard", AV::dashboard, "collection_hub", false, {}, "AggregatorIntakeScreen",
                           {{"embedded", true}}},
        AggregatorViewCase{"dryMillLots", AV::aggregateLots, "dry_mill", false, {}, "DryMillIncomingParchmentScreen",
                           {{"tab", 1}}},
        AggregatorViewCase{"dryMillFinance", AV::financeWorkspace, "dry_mill", false, {}, "ProcessingRunsScreen", {}},
        AggregatorViewCase{"hubFinance", AV::financeWorkspace, "collection_hub", false, {}, "FinanceWorkspaceScreen", {}},
        AggregatorViewCase{"receiveAtDryMill", AV::receiveProduce, "dry_mill", false, {}, "ReceiveProduceScreen",
                           {{"mode", "scan"}}},
        AggregatorViewCase{"receiveWalkin", AV::receiveProduceWalkin, "wet_mill", false, {}, "ReceiveProduceScreen",
                           {{"mode", "walkin"}}},
        AggregatorViewCase{"receiveScan", AV::receiveProduceScan, "wet_mill", false, {}, "ReceiveProduceScreen",
                           {{"mode", "scan"}}},
        AggregatorViewCase{"outturnLot42", AV::outturnStatements, "dry_mill", false,
                           QVariantMap{{"aggregate_lot_id", 42}, {"open_detail", true}}, "OutturnStatementsScreen",
                           {{"aggregate_lot_id", "42"}, {"open_detail", true}}},
        AggregatorViewCase{"outturnTextDetail", AV::outturnStatements, "dry_mill", false,
                           QVariantMap{{"aggregate_lot_id", "L-7"}, {"open_detail", "true"}}, "OutturnStatementsScreen",
                           {{"aggregate_lot_id", "L-7"}, {"open_detail", false}}},
        AggregatorViewCase{"settings", AV::facilitySettings, "wet_mill", true, {}, "MoreScreen", {}}),
    [](const ::testing::TestParamInfo<AggregatorViewCase> &info) { return std::string(info.param.name); });

// farmerPage() picks by the shape of its arguments: nothing or a plain string leads to store
// selection, while a map with a "store" entry leads to that store's catalog.
TEST(FarmerViewMappingTest, StoreArgumentsAndCategories)
{
    ShellPage page = WorkstationViews::farmerPage(FarmerDesktopView::agrovetStore, {});
    EXPECT_EQ(page.pageClass, QStringLiteral("AgrovetSelectionScreen"));
    EXPECT_EQ(page.values.value(QStringLiteral("initialCategory")).toString(), QStringLiteral("All"));
    EXPECT_EQ(WorkstationViews::farmerInfo(FarmerDesktopView::agrovetStore).label, QStringLiteral("Agrovet Input Catalog"));

    // A bare string is taken as the category itself and replaces the default "All".
    page = WorkstationViews::farmerPage(FarmerDesktopView::agrovetDirectory, QStringLiteral("Protective Wear"));
    EXPECT_EQ(page.values.value(QStringLiteral("initialCategory")).toString(), QStringLiteral("Protective Wear"));

    // The map names a store but no category, so the category must come out as "All" while the
    // partnership id passes through unchanged.
    const QVariantMap store{{QStringLiteral("store_id"), QStringLiteral("S1")}};
    page = WorkstationViews::farmerPage(FarmerDesktopView::agrovetStore,
                                        QVariantMap{{QStringLiteral("store"), store},
                                                    {QStringLiteral("partnershipId"), QStringLiteral("P9")},
                                                    {QStringLiteral("eligibleCategories"),
                                                     QVariantList{QStringLiteral("Seeds")}}});
    EXPECT_EQ(page.pageClass, QStringLiteral("AgrovetStoreCatalogScreen"));
    EXPECT_EQ(page.values.value(QStringLiteral("category")).toString(), QStringLiteral("All"));
    EXPECT_EQ(page.values.value(QStringLiteral("partnershipId")).toString(), QStringLiteral("P9"));
    // The categories go in as a QVariantList and are read as a QStringList, so the page value must
    // convert to a list of strings without losing entries.
    EXPECT_EQ(page.values.value(QStringLiteral("eligibleCategories")).toStringList(), QStringList{QStringLiteral("Seeds")});
    EXPECT_TRUE(page.values.value(QStringLiteral("embedded")).toBool());

    // Every view has a section and a label, and the sections are the tree's.
    const QStringList sections{"FARM OPERATIONS", "TRADE & INPUT CREDIT", "TRACEABILITY & SAFETY", "SETTINGS & PROFILE"};
    // Calling farmerPage() without arguments makes sure that a view added to allFarmerViews() has
    // a page class even when it is opened with nothing to show. A new section heading must also be
    // added to the list above.
    for (FarmerDesktopView view : WorkstationViews::allFarmerViews()) {
        EXPECT_TRUE(sections.contains(WorkstationViews::farmerInfo(view).section));
        EXPECT_FALSE(WorkstationViews::farmerInfo(view).label.isEmpty());
        EXPECT_FALSE(WorkstationViews::farmerPage(view, {}).pageClass.isEmpty());
    }
}

// Lookups shared by the tests that show a shell. Both go through shell->workstation(), so call
// them only while the window is wide enough for it to exist; at 700 px it is null.
class WorkstationTest : public ShellFixture
{
protected:
    QLabel *label(const char *name) const
    {
        return shell->workstation()->findChild<QLabel *>(QString::fromLatin1(name));
    }
    // Gives null when no descendant has the name, which the exporter tests use to show that the
    // header was not built.
    QWidget *named(const char *name) const { return shell->workstation()->findChild<QWidget *>(QString::fromLatin1(name)); }
};

// Follows one farmer session through three views: overview, a harvest view left again by the back
// button, and the sync center opened from the chip.
TEST_F(WorkstationTest, HeaderBackButtonAndPendingChip)
{
    signIn(UserRole::farmer, "verified");
    registerPages({QStringLiteral("DashboardSummaryScreen"), QStringLiteral("SyncCenterScreen")});
    showShell(1280);
    EXPECT_EQ(named("workstationHeader")->height(), 48);
    EXPECT_EQ(label("workstationTitle")->text(), QStringLiteral("Farmer Workspace"));
    EXPECT_EQ(label("workstationSection")->text(), QStringLiteral("FARM OPERATIONS"));
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Overview"));
    // Overview is the home view, so there is nothing to go back to, and with no pending count set
    // the chip stays hidden too.
    EXPECT_FALSE(named("workstationBack")->isVisible());
    EXPECT_FALSE(named("pendingSyncChip")->isVisible());
    EXPECT_EQ(shell->workstation()->pane()->content()->objectName(), QStringLiteral("page:DashboardSummaryScreen"));

    // No page is registered for this view, so the header must change its label while the pane
    // falls back to the unavailable page.
    state->setFarmerDesktopView(FarmerDesktopView::harvestLedger);
    settle();
    EXPECT_TRUE(named("workstationBack")->isVisible());
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Log Harvest Batch"));
    // An unbuilt view shows the same page as an unbuilt route.
    EXPECT_EQ(shell->workstation()->pane()->shown(), ShellPageHost::Shown::unavailable);
    EXPECT_NE(qobject_cast<UnavailablePage *>(shell->workstation()->pane()->content()), nullptr);
    static_cast<QToolButton *>(named("workstationBack"))->click();
    settle();
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::overview);
    EXPECT_FALSE(named("workstationBack")->isVisible());

    // There is no settle() before the chip is checked, so its visibility and text must be up to
    // date by the time notifyListeners() returns.
    setPending(12);
    state->notifyListeners();
    auto *chip = static_cast<QPushButton *>(named("pendingSyncChip"));
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), QStringLiteral("12 Pending Sync"));
    chip->click();
    settle();
    EXPECT_EQ(state->farmerDesktopView, FarmerDesktopView::syncCenter);
    EXPECT_EQ(shell->workstation()->pane()->content()->objectName(), QStringLiteral("page:SyncCenterScreen"));
}

// The two aggregator rows differ only in facility type, so the title cannot be derived from the
// role alone.
TEST_F(WorkstationTest, TitlesAndBellPerRole)
{
    const struct
    {
        UserRole role;
        const char *type;
        const char *title;
    } cases[] = {{UserRole::aggregator, "wet_mill", "Aggregator Operations"},
                 {UserRole::aggregator, "dry_mill", "Dry Mill Operations"},
                 {UserRole::agrovet, "", "Agrovet Workspace"}};
    for (const auto &c : cases) {
        signIn(c.role, "approved");
        // Set after signing in and before the shell is shown, so that the header is built with the
        // facility type of this row.
        state->activePrimaryFacilityType = QString::fromLatin1(c.type);
        showShell(1100);
        EXPECT_EQ(label("workstationTitle")->text(), QString::fromLatin1(c.title));
    }
    // The loop ends signed in as an agrovet. The bell is checked against the aggregator's view, so
    // that role has to be signed in and shown again.
    signIn(UserRole::aggregator, "approved");
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    showShell(1100);
    static_cast<QToolButton *>(named("alertBell"))->click();
    settle();
    EXPECT_EQ(state->aggregatorDesktopView, AV::alerts);
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Operational Alerts"));
}

// Registers no pages, since the header is what matters here: its section and label must be right
// whatever the pane can show.
TEST_F(WorkstationTest, DryMillHeaderNamesTheShownViewWithTheViewTables)
{
    signIn(UserRole::aggregator, "approved");
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    showShell(1280);
    // The starting dashboard is shown as the hulling runs: the header names that view.
    EXPECT_EQ(label("workstationSection")->text(), QStringLiteral("FACILITY OPERATIONS"));
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Processing Runs"));
    // The label follows the view and not the page class. For a dry mill, aggregateLots opens
    // DryMillIncomingParchmentScreen, yet the header still reads "Aggregate Lots".
    const struct
    {
        AV view;
        const char *section;
        const char *label;
    } cases[] = {{AV::aggregateLots, "FACILITY OPERATIONS", "Aggregate Lots"},
                 {AV::receiveProduceScan, "FACILITY OPERATIONS", "Scan QR Ticket"},
                 {AV::processingDispatch, "FACILITY OPERATIONS", "Processed Dispatch"},
                 {AV::syncCenter, "SYSTEM", "Sync Center"},
                 {AV::dryMillClients, "COMMERCIAL & CLIENTS", "Client Accounts"}};
    // One shell serves all rows, so each pass also checks that the header replaces the text left
    // by the previous view.
    for (const auto &c : cases) {
        state->setAggregatorDesktopView(c.view);
        settle();
        EXPECT_EQ(label("workstationSection")->text(), QString::fromLatin1(c.section));
        EXPECT_EQ(label("workstationViewLabel")->text(), QString::fromLatin1(c.label));
    }
}

// Signing in as an approved aggregator is not enough for the processing runs. The page depends on
// processorApplicationStatus, which is separate from the role's own approval.
TEST_F(WorkstationTest, RefusedProcessingViewShowsTheHubUnderTheChosenLabel)
{
    signIn(UserRole::aggregator, "approved");
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    registerPages({QStringLiteral("ProcessingHubScreen"), QStringLiteral("ProcessingRunsScreen")});
    showShell(1280);
    // A view reached without the tree's gate (a link inside a screen) still shows the hub.
    state->setAggregatorDesktopView(AV::processingRuns);
    settle();
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Processing Runs"));
    QWidget *hub = shell->workstation()->pane()->content();
    EXPECT_EQ(hub->objectName(), QStringLiteral("page:ProcessingHubScreen"));
    // Two views on the same screen keep it.
    state->setAggregatorDesktopView(AV::processingQuality);
    settle();
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Quality & QA Release"));
    // The status is written before the view changes, so the page for processingRuns is chosen with
    // the approval in place. The same view that gave ProcessingHubScreen above now gives
    // ProcessingRunsScreen.
    state->processorApplicationStatus = QStringLiteral("approved");
    state->setAggregatorDesktopView(AV::processingRuns);
    settle();
    EXPECT_EQ(shell->workstation()->pane()->content()->objectName(), QStringLiteral("page:ProcessingRunsScreen"));
}

TEST_F(WorkstationTest, RailSelectionMovesTheWorkstationView)
{
    signIn(UserRole::agrovet, "verified");
    registerPages({QStringLiteral("CreditRequestsScreen")});
    showShell(900);
    // Indexes count from zero, so this is the third rail button. Reordering the agrovet rail means
    // changing this index or the expected view below.
    shell->rail()->buttons().at(2)->click();
    settle();
    EXPECT_EQ(state->agrovetDesktopView, AgrovetDesktopView::creditRequests);
    EXPECT_EQ(label("workstationViewLabel")->text(), QStringLiteral("Farmer Credit Requests"));
    // The desktop panes carry no activity gate.
    EXPECT_EQ(shell->workstation()->pane()->shown(), ShellPageHost::Shown::page);
}

// Covers three outcomes of openExporterDesktopView(): consignments refused while the role is only
// submitted, alerts opened in that same status, and consignments opened once the role is approved.
TEST_F(WorkstationTest, ExporterWorkstationAndItsViewGate)
{
    signIn(UserRole::exporter, "submitted");
    registerPages({QStringLiteral("ExporterDesktopWorkstation")});
    showShell(1280);
    EXPECT_EQ(named("workstationHeader"), nullptr);
    EXPECT_EQ(shell->workstation()->pane()->page().pageClass, QStringLiteral("ExporterDesktopWorkstation"));
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::consignments);
    // A refused request leaves the view where it was instead of moving it to a fallback.
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::dashboard);
    // The whole list is compared, so the refusal must show exactly one snack, lasting 4000 ms. It
    // is read before the next request can add another.
    EXPECT_EQ(snackDurations, QList<int>{4000});
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::alerts);
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::alerts);
    enrol(UserRole::exporter, "approved");
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::consignments);
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::consignments);
}

TEST_F(WorkstationTest, TheExporterPaneIsHandedOverForEveryView)
{
    // The exporter workstation brings its own bar, sign-out and views: the shell builds no
    // header of its own and asks for the exporter page whichever view is chosen.
    signIn(UserRole::exporter, "submitted");
    // Leaves out ExporterDesktopWorkstation on purpose. page() still reports the page that was
    // asked for, while shown() reports that the pane had to use the unavailable page.
    registerPages({QStringLiteral("MoreScreen")});
    showShell(1280);
    EXPECT_EQ(named("workstationHeader"), nullptr);
    EXPECT_EQ(shell->workstation()->pane()->page().pageClass, QStringLiteral("ExporterDesktopWorkstation"));
    EXPECT_EQ(shell->workstation()->pane()->shown(), ShellPageHost::Shown::unavailable)
        << "a build without the exporter pages says so instead of showing a stand-in";

    // Settings opens for a submitted exporter, and the pane keeps asking for the same page class,
    // because the exporter page handles its views itself.
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::settings);
    settle();
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::settings);
    EXPECT_EQ(named("workstationHeader"), nullptr);
    EXPECT_EQ(shell->workstation()->pane()->page().pageClass, QStringLiteral("ExporterDesktopWorkstation"));
}

// The button lives inside the workstation, so its absence in a narrow window follows from
// workstation() becoming null once the width drops from 900 to 700.
TEST_F(WorkstationTest, NarrowWindowShowsNoSignOutButton)
{
    signIn(UserRole::farmer, "verified");
    showShell(900);
    // findChild() matches the type as well as the name, so a null result also covers a widget of
    // that name that is not a tool button.
    auto *logout = shell->workstation()->findChild<QToolButton *>(QStringLiteral("logoutButton"));
    ASSERT_NE(logout, nullptr);
    EXPECT_TRUE(logout->isVisible());
    host->resize(700, 700);
    settle();
    EXPECT_EQ(shell->workstation(), nullptr);
}

// Locking from the workstation must leave the start route as the only entry, with no way back to
// the dashboard.
TEST_F(WorkstationTest, LockFromTheWorkstationEndsAloneOnTheStartRoute)
{
    signIn(UserRole::farmer, "verified");
    // Replaces showShell() here, because the shell has to sit on a Navigator route for the stack
    // to be observable. The fixture's shell pointer is not set by these steps, so label() and
    // named() do not apply.
    host = std::make_unique<QWidget>();
    host->resize(1280, 760);
    auto *layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator(host.get());
    layout->addWidget(navigator);
    navigator->registerRoute(QStringLiteral("/"), [](const QVariant &, QWidget *parent) -> QWidget * {
        return new QLabel(QStringLiteral("start"), parent);
    });
    // The route builder keeps this raw pointer and the screen keeps a reference to the same
    // object, so the state must outlive both.
    AppState *raw = state.get();
    navigator->registerRoute(QStringLiteral("/dashboard"), [raw](const QVariant &, QWidget *parent) -> QWidget * {
        return new MainTabWrapperScreen(*raw, parent);
    });
    // The stack becomes "/" and then "/dashboard", so the later check for "/" alone proves that
    // the dashboard entry was removed.
    navigator->resetTo(QStringLiteral("/"));
    navigator->pushNamed(QStringLiteral("/dashboard"));
    host->show();
    settle();
    auto *screen = host->findChild<MainTabWrapperScreen *>();
    ASSERT_NE(screen, nullptr);
    screen->workstation()->findChild<QToolButton *>(QStringLiteral("logoutButton"))->click();
    settle();
    // Searches the visible modals only, so a hidden one that still exists under the host cannot
    // supply the button.
    QPushButton *lock = nullptr;
    for (ResponsiveModal *modal : host->findChildren<ResponsiveModal *>())
        if (modal->isVisible())
            lock = modal->findChild<QPushButton *>(QStringLiteral("logoutLock"));
    ASSERT_NE(lock, nullptr);
    lock->click();
    // Signing out finishes over several event loop turns, so the stack is polled. The limit is 200
    // passes of up to 10 ms of events each, about 2 s, and running out is reported by the
    // expectation after the loop.
    for (int i = 0; i < 200 && navigator->routeStack() != QStringList{QStringLiteral("/")}; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() does not deliver deferred deletions, so without this call screens
        // released through deleteLater() would stay alive during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/")});
    EXPECT_FALSE(navigator->canPop());
}

} // namespace
