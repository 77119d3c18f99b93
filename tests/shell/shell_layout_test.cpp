/*
 * Signs in a role, shapes the app state, shows the shell at a chosen width and then checks the
 * navigation, the tab pages and the gates that answer a tap. The usual order is signIn(), then
 * direct writes to state, then showShell(). Fields written while a shell is already up are mostly
 * followed by notifyListeners() so that it catches up. Gate outcomes are read from gates.events,
 * which keeps growing until a test clears it. The parameterised suites run one body over a table
 * of roles, facility types or statuses, and the last one also saves snapshots.
 */
#include "navigation/unavailable_page.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/sidebar_tree.h"
#include "shell/shell_fixture.h"
#include "support/visual_checks.h"
#include "widgets/app_icon.h"
#include "widgets/shell/nav_bars.h"
#include "widgets/shell/sidebar_identity.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

// Collects the captions in button order, so a single list comparison checks the number, the
// wording and the order of the tabs at once.
QStringList labels(const QList<QToolButton *> &buttons)
{
    QStringList out;
    for (QToolButton *button : buttons)
        out.append(button->text());
    return out;
}

// TEST_F takes its suite name from a class, so this empty one names the suite while the set-up
// comes from ShellFixture.
class ShellLayoutTest : public ShellFixture
{
};

// The widths sit on both sides of each limit, 799 and 800, then 1049 and 1050, so moving a
// breakpoint by one pixel makes a row fail.
TEST_F(ShellLayoutTest, WidthChoosesTabsRailOrTree)
{
    signIn(UserRole::farmer, "verified");
    const struct
    {
        int width;
        MainTabWrapperScreen::Mode mode;
        // Expected sidebar width in pixels. Zero means the phone layout, and it also selects the
        // branch below that inspects the tab bar instead of the sidebar.
        int sidebar;
    } cases[] = {{799, MainTabWrapperScreen::Mode::phone, 0},
                 {800, MainTabWrapperScreen::Mode::rail, 76},
                 {1049, MainTabWrapperScreen::Mode::rail, 76},
                 {1050, MainTabWrapperScreen::Mode::workstation, 260}};
    for (const auto &c : cases) {
        showShell(c.width);
        EXPECT_EQ(shell->mode(), c.mode) << c.width;
        // Each of these three comparisons works both ways: the widget must exist in its own mode
        // and be null in the others. At 1049, for example, rail() must be set while tabBar() and
        // tree() are null.
        EXPECT_EQ(shell->tabBar() != nullptr, c.mode == MainTabWrapperScreen::Mode::phone) << c.width;
        EXPECT_EQ(shell->rail() != nullptr, c.mode == MainTabWrapperScreen::Mode::rail) << c.width;
        EXPECT_EQ(shell->tree() != nullptr, c.mode == MainTabWrapperScreen::Mode::workstation) << c.width;
        if (c.sidebar) {
            EXPECT_EQ(shell->sidebar()->width(), c.sidebar) << c.width;
            EXPECT_NE(shell->workstation(), nullptr);
            // The rail and the wide sidebar both carry the identity block. What differs is its
            // expanded state: false at 76 pixels and true at 260.
            auto *identity = shell->sidebar()->findChild<DesktopSidebarIdentity *>();
            // An ASSERT, because the next line dereferences the pointer. It leaves the whole test,
            // so the remaining widths are not tried after a failure here.
            ASSERT_NE(identity, nullptr);
            EXPECT_EQ(identity->isExpanded(), c.mode == MainTabWrapperScreen::Mode::workstation);
        } else {
            ASSERT_NE(shell->tabBar(), nullptr);
            // The button count and the page count have to agree, because one index addresses both
            // the tab button and its page in the stack.
            EXPECT_EQ(shell->tabBar()->buttons().size(), 5);
            EXPECT_EQ(shell->tabStack()->count(), 5);
        }
    }
    // Resizing the same shell across the breakpoints changes the layout in place.
    host->resize(799, 700);
    settle();
    // The loop ended at 1050, so this step drops from the workstation straight to the phone
    // layout, passing over the rail range. The next resize makes the same jump upwards.
    EXPECT_EQ(shell->mode(), MainTabWrapperScreen::Mode::phone);
    host->resize(1050, 700);
    settle();
    EXPECT_EQ(shell->mode(), MainTabWrapperScreen::Mode::workstation);
}

// The navigation expected for one role. The facility type is a separate field because the role
// alone does not settle the list: both aggregator rows share a role, yet one starts with Intake
// and the other with Receive.
struct TabCase
{
    // Becomes the suffix of the generated test name, so it must be unique within the table and use
    // only characters that googletest accepts there.
    const char *name;
    UserRole role;
    const char *facilityType;
    QStringList labels;
    int badgeTab; // -1: none
};

// ShellFixture supplies the state and the shell, and WithParamInterface supplies GetParam().
// TEST_P needs both in one class.
class RoleTabsTest : public ShellFixture, public ::testing::WithParamInterface<TabCase>
{
};

// One expected list serves the phone tab bar at 700 and the rail at 900, so both must offer the
// same tabs in the same order.
TEST_P(RoleTabsTest, TabsRailAndBadgePerRole)
{
    const TabCase &c = GetParam();
    signIn(c.role, "verified");
    // Set before the first showShell(), because an aggregator's tab list depends on the facility
    // type.
    state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
    // Twelve pending writes must read as 9+, so this count exercises the shortened form of the
    // badge and not a plain number.
    setPending(12);
    for (const int width : {700, 900}) {
        showShell(width);
        // The split at 800 matches the phone breakpoint. At 700 only tabBar() is non-null and at
        // 900 only rail() is, so the choice must follow the width.
        const QList<QToolButton *> buttons = width < 800 ? shell->tabBar()->buttons() : shell->rail()->buttons();
        EXPECT_EQ(labels(buttons), c.labels) << width;
        // Checking each button, and not just the one at badgeTab, also catches a stray badge
        // elsewhere. For the exporter, -1 equals no index, so all five buttons must have an empty
        // badge.
        for (int i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons.at(i)->property("badge").toString(), i == c.badgeTab ? QStringLiteral("9+") : QString())
                << width << " tab " << i;
    }
    // Without pending writes there is no badge anywhere and no footer pill.
    setPending(0);
    // The shell from the 900 round is still up, which is why rail() can be used below. The
    // notification has to bring its badges up to date without another showShell().
    state->notifyListeners();
    for (QToolButton *button : shell->rail()->buttons())
        EXPECT_TRUE(button->property("badge").toString().isEmpty());
    // With nothing pending the pill stays in the sidebar and is merely hidden, so the lookup by
    // object name still finds it.
    EXPECT_FALSE(shell->sidebar()->findChild<QWidget *>(QStringLiteral("footerPendingPill"))->isVisible());
}

// badgeTab is a position and not a tab name. Index 3 is Sync Center for the farmer, the collection
// hub and the agrovet, but Dispatch for the dry mill, whose list has no Sync Center. The
// exporter's list has none either and shows no badge.
INSTANTIATE_TEST_SUITE_P(
    Roles, RoleTabsTest,
    ::testing::Values(
        TabCase{"farmer", UserRole::farmer, "", {"Home", "Activities", "GIS Plots", "Sync Center", "More"}, 3},
        TabCase{"aggregator", UserRole::aggregator, "collection_hub",
                {"Intake", "Batches", "Scanner", "Sync Center", "More"}, 3},
        TabCase{"dryMill", UserRole::aggregator, "dry_mill", {"Receive", "Hulling", "Quality", "Dispatch", "More"}, 3},
        TabCase{"agrovet", UserRole::agrovet, "", {"Store", "Catalog", "Credits", "Sync Center", "More"}, 3},
        TabCase{"exporter", UserRole::exporter, "", {"Home", "Incoming", "Inventory", "Quarantine", "More"}, -1}),
    [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

// The dry mill's five tab screens, with no processing gate in front of any of them.
TEST(DryMillTabs, OpenTheirScreensUngated)
{
    // RoleRouter is asked directly, with no signed-in state and no shell, so this pins the list
    // itself: page class, values and gate fields at each position.
    const QList<ShellPage> tabs = RoleRouter::dryMillScreens();
    const struct {
        const char *pageClass;
        // Compared as a whole map, so an unexpected extra key fails just as a wrong value does.
        // The More screen must carry no values.
        QVariantMap values;
    } expected[] = {
        {"ReceiveProduceScreen", {{"embedded", false}, {"mode", "scan"}}},
        {"ProcessingRunsScreen", {{"embedded", false}}},
        {"QualityReleasesScreen", {{"embedded", false}}},
        {"GradeDispatchScreen", {{"embedded", false}, {"flow", "facility"}, {"initial_lot_ids", QStringList()}}},
        {"MoreScreen", {}},
    };
    // Guards the loop below, whose bound is a fixed 5, against indexing past a shorter list.
    ASSERT_EQ(tabs.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs.at(i).pageClass, QString::fromLatin1(expected[i].pageClass)) << i;
        EXPECT_EQ(tabs.at(i).values, expected[i].values) << i;
        EXPECT_TRUE(tabs.at(i).processingGateRoute.isEmpty()) << expected[i].pageClass;
        EXPECT_TRUE(tabs.at(i).agrovetGateFeature.isEmpty()) << expected[i].pageClass;
    }
}

// Shows the same footer twice, first wide at 1280 and then as the rail at 900, to pin which parts
// lose their text and which keep it in a tooltip.
TEST_F(ShellLayoutTest, FooterPillAndRoleSwitch)
{
    signIn(UserRole::aggregator, "verified");
    setPending(7);
    showShell(1280);
    auto *pill = shell->sidebar()->findChild<QWidget *>(QStringLiteral("footerPendingPill"));
    ASSERT_NE(pill, nullptr);
    EXPECT_TRUE(pill->isVisible());
    // The longer wording lives in the tooltip and has to be the same in both layouts. The visible
    // label beside the pill has a shorter text and exists only in the wide one.
    EXPECT_EQ(pill->toolTip(), QStringLiteral("7 pending items to sync"));
    EXPECT_EQ(shell->sidebar()->findChild<QLabel *>(QStringLiteral("footerPendingText"))->text(),
              QStringLiteral("7 pending sync"));
    auto *switchRole = shell->sidebar()->findChild<QPushButton *>(QStringLiteral("switchRoleButton"));
    EXPECT_EQ(switchRole->toolTip(), QStringLiteral("Switch Workspace Role"));
    EXPECT_TRUE(switchRole->text().startsWith(QStringLiteral("Switch Role")));
    // From here on the widgets are looked up again, since the pill and the button found above
    // belong to the footer shown at 1280.
    showShell(900);
    EXPECT_TRUE(shell->sidebar()->findChild<QPushButton *>(QStringLiteral("switchRoleButton"))->text().isEmpty());
    // On the rail the label must be absent altogether: a label that was merely hidden would still
    // be found by this lookup.
    EXPECT_EQ(shell->sidebar()->findChild<QLabel *>(QStringLiteral("footerPendingText")), nullptr);
    // The rail's pill is its icon alone: no text beside it, the count in its tooltip.
    auto *railPill = shell->sidebar()->findChild<QWidget *>(QStringLiteral("footerPendingPill"));
    ASSERT_NE(railPill, nullptr);
    EXPECT_EQ(railPill->findChildren<QLabel *>().size(), 1);
    EXPECT_TRUE(railPill->findChildren<QLabel *>().first()->text().isEmpty());
    EXPECT_EQ(railPill->toolTip(), QStringLiteral("7 pending items to sync"));
}

// ---- Tab selection gates ----

struct GateCase
{
    const char *name;
    UserRole role;
    // Enrolment status handed to signIn(). The rows treat both approved and verified as passing,
    // while draft, submitted and under_review leave some tabs closed.
    const char *status;
    const char *facilityType;
    // Position in the role's own tab list, so 2 means Scanner at a collection hub but Quality at a
    // dry mill. It is also the tab index expected once the tab opens.
    int index;
    // The exact entry expected in gates.events: either a bare word such as agrovet, or a prefix
    // and a text, as in kyc:My Plots or snack: followed by the message.
    const char *gate; // "" when the tab opens
};

class TabGateTest : public ShellFixture, public ::testing::WithParamInterface<GateCase>
{
};

// Taps one tab in both the phone and the rail layout and checks two effects together: what the
// gate recorded, and whether the selected index moved.
TEST_P(TabGateTest, GatesWhereTheTabIsChosen)
{
    const GateCase &c = GetParam();
    signIn(c.role, c.status);
    state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
    for (const int width : {700, 900}) {
        // Events and the selected index both outlive a round. Without these two resets the 900
        // round would see the event from 700 as a second entry, or would start on the tab that the
        // first round had opened.
        gates.events.clear();
        state->setTabIndex(0);
        showShell(width);
        const QList<QToolButton *> buttons = width < 800 ? shell->tabBar()->buttons() : shell->rail()->buttons();
        // The workstation or its label may be absent, in which case the text falls back to an
        // empty string instead of a null pointer being followed.
        const QString viewBefore = shell->workstation()
            ? shell->workstation()->findChild<QLabel *>(QStringLiteral("workstationViewLabel"))
                  ? shell->workstation()->findChild<QLabel *>(QStringLiteral("workstationViewLabel"))->text()
                  : QString()
            : QString();
        // The button is clicked, rather than the index written to state, because the gate being
        // tested answers the tap.
        buttons.at(c.index)->click();
        settle();
        const QString gate = QString::fromUtf8(c.gate);
        if (gate.isEmpty()) {
            EXPECT_TRUE(gates.events.isEmpty()) << width << " " << gates.events.join(',').toStdString();
            // In the agrovetReviewStore row the index is 0 already, so that row shows only that no
            // gate fires. In farmerVerifiedPlots, by contrast, it has to move from 0 to 2.
            EXPECT_EQ(state->tabIndex, c.index) << width;
        } else {
            EXPECT_EQ(gates.events, QStringList{gate}) << width;
            // A stopped tap leaves the selection where the round began, which is tab 0 after the
            // reset above.
            EXPECT_EQ(state->tabIndex, 0) << width;
            // The index alone is not enough where a workstation is shown: its view label must also
            // keep its text, so a stopped tap cannot switch the view behind an unchanged index.
            if (auto *label = shell->workstation()
                    ? shell->workstation()->findChild<QLabel *>(QStringLiteral("workstationViewLabel"))
                    : nullptr) {
                EXPECT_EQ(label->text(), viewBefore) << width;
            }
        }
    }
}

// Closed and open tabs are paired under one status: a draft farmer is stopped at tabs 2 and 3 but
// may open Activities. The recorded text need not be the caption either, as the GIS Plots tab
// reports My Plots.
INSTANTIATE_TEST_SUITE_P(
    Gates, TabGateTest,
    ::testing::Values(
        GateCase{"aggregatorUnverifiedBatches", UserRole::aggregator, "submitted", "collection_hub", 1, "aggregator"},
        GateCase{"aggregatorUnverifiedMore", UserRole::aggregator, "submitted", "collection_hub", 4, ""},
        GateCase{"aggregatorVerifiedScanner", UserRole::aggregator, "approved", "collection_hub", 2, ""},
        GateCase{"dryMillUnverifiedQuality", UserRole::aggregator, "draft", "dry_mill", 2, "aggregator"},
        GateCase{"agrovetReviewCredits", UserRole::agrovet, "under_review", "", 2, "agrovet"},
        GateCase{"agrovetReviewStore", UserRole::agrovet, "under_review", "", 0, ""},
        GateCase{"agrovetReviewMore", UserRole::agrovet, "under_review", "", 4, ""},
        GateCase{"exporterReviewQuarantine", UserRole::exporter, "submitted", "", 3,
                 "snack:Submit and receive approval for your exporter profile before using warehouse operations."},
        GateCase{"exporterVerifiedIncoming", UserRole::exporter, "approved", "", 1, ""},
        GateCase{"farmerDraftPlots", UserRole::farmer, "draft", "", 2, "kyc:My Plots"},
        GateCase{"farmerDraftSync", UserRole::farmer, "draft", "", 3, "kyc:Sync Center"},
        GateCase{"farmerDraftActivities", UserRole::farmer, "draft", "", 1, ""},
        GateCase{"farmerVerifiedPlots", UserRole::farmer, "verified", "", 2, ""}),
    [](const ::testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

TEST_F(ShellLayoutTest, ExporterSnackBarLastsFourSeconds)
{
    signIn(UserRole::exporter, "submitted");
    showShell(700);
    shell->tabBar()->buttons().at(2)->click();
    settle();
    // Durations are in milliseconds. Comparing the whole list also requires that a single tap
    // raises exactly one snack bar.
    EXPECT_EQ(snackDurations, QList<int>{4000});
}

// ---- Selection, clamping, kept screens and back ----

TEST_F(ShellLayoutTest, TabIndexOutsideTheListIsClampedForDisplayOnly)
{
    // The farmer has five tabs, so the valid range is 0 to 4: 7 shows tab 4, -2 shows tab 0, and 3
    // is shown as it is. The state must still hold the original number afterwards, so displaying a
    // tab never writes the clamped value back.
    signIn(UserRole::farmer, "verified");
    for (const auto &[index, shown] : {std::pair{7, 4}, std::pair{-2, 0}, std::pair{3, 3}}) {
        state->tabIndex = index;
        showShell(700);
        EXPECT_EQ(shell->tabStack()->currentIndex(), shown) << index;
        EXPECT_TRUE(shell->tabBar()->buttons().at(shown)->isChecked()) << index;
        EXPECT_EQ(state->tabIndex, index);
    }
}

TEST_F(ShellLayoutTest, TabScreensAreKeptAcrossSelectionsOnlyTheScannerIsRebuilt)
{
    signIn(UserRole::aggregator, "approved");
    registerPages({QStringLiteral("AggregatorIntakeScreen"), QStringLiteral("BatchManagementScreen"),
                   QStringLiteral("QrScannerScreen"), QStringLiteral("SyncCenterScreen")});
    showShell(700);
    // The list of hosts is fetched once and used after the tab change too. The hosts stay in place
    // while the content inside them may be replaced.
    const QList<ShellPageHost *> hosts = shell->tabHosts();
    ASSERT_EQ(hosts.size(), 5);
    // Remembered as a pointer, because the later comparison has to prove that this is the same
    // widget and not an equal new one.
    QWidget *batches = hosts.at(1)->content();
    // The page reads active as false while its tab is not the selected one, and the check after
    // the click expects true.
    EXPECT_FALSE(hosts.at(2)->content()->property("values").toMap().value(QStringLiteral("active")).toBool());
    EXPECT_TRUE(hosts.at(3)->content()->property("values").toMap().value(QStringLiteral("embedded")).toBool());
    EXPECT_FALSE(hosts.at(0)->content()->property("values").toMap().value(QStringLiteral("embedded")).toBool());
    shell->tabBar()->buttons().at(2)->click();
    settle();
    EXPECT_EQ(shell->tabStack()->currentIndex(), 2);
    // Content is asked for again here, since the scanner widget seen before the click may have
    // been replaced.
    EXPECT_TRUE(hosts.at(2)->content()->property("values").toMap().value(QStringLiteral("active")).toBool());
    EXPECT_EQ(hosts.at(1)->content(), batches);
    // The More tab shows the unavailable page until the More screen is registered.
    EXPECT_EQ(hosts.at(4)->shown(), ShellPageHost::Shown::unavailable);
    EXPECT_NE(qobject_cast<UnavailablePage *>(hosts.at(4)->content()), nullptr);
}

TEST_F(ShellLayoutTest, BackGoesToTheFirstTabThenCloses)
{
    signIn(UserRole::farmer, "verified");
    showShell(700);
    // The spy is attached before the first back step, so that the count of zero after it really
    // shows that returning to tab 0 does not also ask to close.
    QSignalSpy closing(shell, &MainTabWrapperScreen::closeRequested);
    state->setTabIndex(3);
    shell->handleSystemBack();
    EXPECT_EQ(state->tabIndex, 0);
    EXPECT_EQ(closing.count(), 0);
    shell->handleSystemBack();
    EXPECT_EQ(closing.count(), 1);
    // Back to tab 0 passes no gate, even where the KYC gate would stop a tap.
    enrol(UserRole::farmer, "draft");
    // Writing the field directly puts a draft farmer on tab 2, where a tap would have been
    // stopped. Going back from there must still work and record no gate event.
    state->tabIndex = 2;
    shell->handleSystemBack();
    EXPECT_EQ(state->tabIndex, 0);
    EXPECT_TRUE(gates.events.isEmpty());
}

TEST_F(ShellLayoutTest, RoleChangeRebuildsWithTheOtherList)
{
    signIn(UserRole::farmer, "verified");
    // The second enrolment is in place before the shell is shown, so that the later switch changes
    // just the role and the facility type.
    enrol(UserRole::aggregator, "approved");
    showShell(700);
    EXPECT_EQ(shell->tabBar()->buttons().at(0)->text(), QStringLiteral("Home"));
    // Both fields are written before the one notification, so the shell goes from the farmer's
    // list straight to the dry mill's and is not told of the state in between.
    state->currentRole = UserRole::aggregator;
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    state->notifyListeners();
    settle();
    EXPECT_EQ(shell->tabBar()->buttons().at(0)->text(), QStringLiteral("Receive"));
    // The role stays aggregator this time. The facility type alone must be enough to replace the
    // list, turning the first tab from Receive into Intake.
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    state->notifyListeners();
    settle();
    EXPECT_EQ(shell->tabBar()->buttons().at(0)->text(), QStringLiteral("Intake"));
}

// ---- Dry-mill phone tabs open their screens, whatever the approval and duties ----
// (only the aggregator gate of the tab selection stands before them)

struct DryMillTabCase
{
    const char *name;
    // Status of the processor application. It is separate from the enrolment status, which the
    // test sets to approved for every row.
    const char *status;
    bool staff;
    QSet<QString> duties;
};

class DryMillTabPagesTest : public ShellFixture, public ::testing::WithParamInterface<DryMillTabCase>
{
};

// Approval, staff access and duties vary from row to row while the expected pages stay the same,
// which shows that none of the combinations puts a gate before the tabs.
TEST_P(DryMillTabPagesTest, NoProcessingGateBeforeTheTabs)
{
    const DryMillTabCase &c = GetParam();
    signIn(UserRole::aggregator, "approved");
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    state->processorApplicationStatus = QString::fromLatin1(c.status);
    state->hasFacilityStaffWorkspaceAccess = c.staff;
    state->departmentDuties = c.duties;
    // Registered before showShell(), because a tab whose screen is not registered shows the
    // unavailable page and would fail the check for a real page.
    registerPages({QStringLiteral("ReceiveProduceScreen"), QStringLiteral("ProcessingRunsScreen"),
                   QStringLiteral("QualityReleasesScreen"), QStringLiteral("GradeDispatchScreen")});
    showShell(700);
    const QList<ShellPageHost *> hosts = shell->tabHosts();
    EXPECT_EQ(hosts.at(0)->content()->property("values").toMap().value(QStringLiteral("mode")).toString(),
              QStringLiteral("scan"));
    const QStringList pages{QStringLiteral("ReceiveProduceScreen"), QStringLiteral("ProcessingRunsScreen"),
                            QStringLiteral("QualityReleasesScreen"), QStringLiteral("GradeDispatchScreen")};
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(hosts.at(i)->shown(), ShellPageHost::Shown::page) << pages.at(i).toStdString();
        // The object name carries the page class, so this proves that the right screen sits in
        // each position and not just that some page is shown.
        EXPECT_EQ(hosts.at(i)->content()->objectName(), QStringLiteral("page:") + pages.at(i));
    }
}

// Neighbouring rows isolate one factor: the first two differ only in status, the second and third
// only in the duty. The owner row has neither staff access nor duties.
INSTANTIATE_TEST_SUITE_P(
    DryMill, DryMillTabPagesTest,
    ::testing::Values(DryMillTabCase{"pendingApproval", "under_review", true, {QStringLiteral("quality_approver")}},
                      DryMillTabCase{"approvedQualityApprover", "approved", true, {QStringLiteral("quality_approver")}},
                      DryMillTabCase{"approvedOperator", "approved", true, {QStringLiteral("processing_operator")}},
                      DryMillTabCase{"approvedOwner", "approved", false, {}}),
    [](const ::testing::TestParamInfo<DryMillTabCase> &info) { return std::string(info.param.name); });

TEST_F(ShellLayoutTest, AgrovetTabsSitBehindTheActivityGate)
{
    signIn(UserRole::agrovet, "submitted");
    // With the screen registered, the lock is the only thing that can keep it from showing, and
    // the same host can change to the page once approval comes.
    registerPages({QStringLiteral("CatalogManagementScreen")});
    showShell(700);
    ShellPageHost *catalog = shell->tabHosts().at(1);
    // An ASSERT, because the labels and the button looked up below belong to the lock page.
    ASSERT_EQ(catalog->shown(), ShellPageHost::Shown::agrovetLock);
    EXPECT_EQ(catalog->content()->findChild<QLabel *>(QStringLiteral("agrovetLockPageHeading"))->text(),
              QStringLiteral("Catalog management is locked"));
    EXPECT_EQ(catalog->content()->findChild<QLabel *>(QStringLiteral("agrovetLockPageText"))->text(),
              QStringLiteral("A cooperative administrator must approve your Agrovet registration before you can use this "
                             "feature."));
    EXPECT_EQ(catalog->content()->findChild<QLabel *>(QStringLiteral("agrovetLockPageCaption"))->text(),
              QStringLiteral("Catalog management"));
    EXPECT_EQ(catalog->content()->findChild<QPushButton *>(QStringLiteral("agrovetLockAction"))->text(),
              QStringLiteral("View registration status"));
    // The button on the lock page leads to the same agrovet gate event that a stopped tap on a tab
    // records.
    catalog->content()->findChild<QPushButton *>(QStringLiteral("agrovetLockAction"))->click();
    EXPECT_EQ(gates.events, QStringList{QStringLiteral("agrovet")});
    enrol(UserRole::agrovet, "verified");
    state->notifyListeners();
    // There is no settle() after the notification, so the host must replace the lock with the page
    // while the notification itself is being handled.
    EXPECT_EQ(catalog->shown(), ShellPageHost::Shown::page);
}

// ---- Snapshots of each role's shell ----

struct SnapshotRole
{
    // Used in the test name and in the snapshot's file name, which for the farmer at 700 is
    // shell_farmer_700.
    const char *name;
    UserRole role;
    const char *facilityType;
};

class ShellSnapshotTest : public ShellFixture, public ::testing::WithParamInterface<SnapshotRole>
{
};

TEST_P(ShellSnapshotTest, ShellAtThreeWidths)
{
    const SnapshotRole &c = GetParam();
    signIn(c.role, "verified", QStringLiteral("Wanjiru Kamau"));
    state->activePrimaryFacilityType = QString::fromLatin1(c.facilityType);
    state->coopName = QStringLiteral("Othaya Growers Cooperative");
    state->county = QStringLiteral("Nyeri");
    state->coopMemberNo = QStringLiteral("M-114");
    state->operatorStoreName = QStringLiteral("Green Valley Inputs");
    state->operatorStoreLocation = QStringLiteral("Karatina");
    // The manager flag and the approved processor status bring in entries that would otherwise be
    // missing or locked, so they are drawn and checked as well.
    state->isFacilityManager = true;
    state->processorApplicationStatus = QStringLiteral("approved");
    state->processingHubCounts = {4, 2, 150, 3, 1};
    state->operatorCreditRequests = {QVariantMap{{QStringLiteral("status"), QStringLiteral("pending")}}};
    setPending(3);
    for (const int width : {700, 900, 1280}) {
        showShell(width, 780);
        // The expected mode comes from modeForWidth() itself, so this only checks that the shell
        // follows it. The breakpoints are pinned by number in WidthChoosesTabsRailOrTree.
        EXPECT_EQ(shell->mode(), MainTabWrapperScreen::modeForWidth(width));
        // Letters the bundled family draws, icons that exist, no caption with a mnemonic.
        QStringList faults = VisualChecks::glyphsOutsideBundledFonts(host.get());
        faults += VisualChecks::mnemonicCaptions(host.get());
        // Without a sidebar the whole host is searched for clipped text. The cast gives both
        // branches of the conditional the same pointer type.
        faults += VisualChecks::clippedTexts(shell->sidebar() ? static_cast<QWidget *>(shell->sidebar()) : host.get());
        // Text shortened with an ellipsis is accepted here, so those reports are removed before
        // the check, and other kinds of clipping still fail.
        faults.erase(std::remove_if(faults.begin(), faults.end(),
                                    [](const QString &f) { return f.contains(QLatin1String("cut with an ellipsis")); }),
                     faults.end());
        EXPECT_TRUE(faults.isEmpty()) << width << ":\n" << faults.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(AppIcon::unknownRequests().isEmpty()) << AppIcon::unknownRequests().join(QLatin1Char(' ')).toStdString();
        const QString path = saveSnapshot(host.get(), QStringLiteral("shell_%1_%2").arg(QString::fromLatin1(c.name)).arg(width));
        // An empty path means there is no snapshot file to look for, so the existence check is
        // skipped.
        if (!path.isEmpty()) {
            EXPECT_TRUE(QFile::exists(path));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, ShellSnapshotTest,
                         ::testing::Values(SnapshotRole{"farmer", UserRole::farmer, ""},
                                           SnapshotRole{"aggregator", UserRole::aggregator, "wet_mill"},
                                           SnapshotRole{"drymill", UserRole::aggregator, "dry_mill"},
                                           SnapshotRole{"agrovet", UserRole::agrovet, ""},
                                           SnapshotRole{"exporter", UserRole::exporter, ""}),
                         [](const ::testing::TestParamInfo<SnapshotRole> &info) { return std::string(info.param.name); });

} // namespace
