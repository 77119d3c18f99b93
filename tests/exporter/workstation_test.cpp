// The exporter's workspace frame: phone tabs below 800 px, the workstation pane beside
// the rail or the sidebar from 800, its breadcrumb bar and back (inner pages first, then
// the view history), one navigator per view.
#include "exporter/exporter_fixture.h"
#include "services/app_state.h"

#include "navigation/page_catalogue.h"
#include "screens/alerts/header_alert_button.h"
#include "screens/exporter/exporter_desktop_workstation.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/shell/desktop_workstation.h"
#include "screens/shell/main_tab_wrapper_screen.h"
#include "screens/shell/shell_navigation.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/workstation_views.h"
#include "services/alerts/role_alerts_controller.h"
#include "widgets/exporter/exporter_desktop_pane_scope.h"
#include "widgets/exporter/header_alert_slot.h"

#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace {

// A stand-in root page that remembers whether it knew itself inside the pane.
QWidget *workstationStubPage(const QString &pageClass, QWidget *parent)
{
    // The label notes what it found out while being built, since that is when a real page decides
    // on its app bar. The bar is made just to see whether one is offered and is deleted again; in
    // the pane it is null, which delete accepts.
    auto *label = new QLabel(pageClass, parent);
    label->setObjectName(QStringLiteral("page:") + pageClass);
    label->setProperty("inPane", ExporterDesktopPaneScope::isWorkstationPane(parent));
    ExporterAppBar *bar = ExporterResponsiveLayout::workstationAppBar(parent, pageClass);
    label->setProperty("hasAppBar", bar != nullptr);
    delete bar;
    return label;
}

// Runs the real shell and the real workstation pane over stub pages, so the tests follow
// navigation without the screens' own content. A test calls showShell() once its state and replies
// are set, and then reads the pane, the back button and the view history kept in state.
class ExporterWorkstationTest : public ExporterFixture
{
protected:
    void SetUp() override
    {
        ExporterFixture::SetUp();
        // The registry is static and outlives a single test, so it is emptied before the pane and
        // the stubs are added and again in TearDown().
        PageRegistry::clear();
        AppState *s = state.get();
        PageRegistry::add(QString::fromLatin1(WorkstationViews::kExporterWorkstationPage),
                          [s](const QVariantMap &, QWidget *parent) -> QWidget * {
                              // The callback is handed to the constructor before the pane exists,
                              // so it gets a shared holder that is filled in right afterwards. The
                              // QPointer inside turns null if the pane is destroyed, so the
                              // callback does not keep a dangling address.
                              auto context = std::make_shared<QPointer<QWidget>>();
                              auto *pane = new ExporterDesktopWorkstation(
                                  *s, [s, context](ExporterDesktopView view) {
                                      ShellNavigation::openExporterDesktopView(context->data(), *s, view);
                                  },
                                  parent);
                              *context = pane;
                              return pane;
                          });
        for (const char *pageClass : {"ExporterHomeScreen", "ExporterIncomingScreen", "ExporterInventoryScreen",
                                      "ExporterQuarantineScreen", "ExporterStagingLotsScreen", "MoreScreen", "InnerPage"}) {
            // The name is copied into the lambda, which runs long after this loop has moved on to
            // the next class.
            const QString name = QString::fromLatin1(pageClass);
            PageRegistry::add(name, [name](const QVariantMap &, QWidget *parent) { return workstationStubPage(name, parent); });
        }
    }
    void TearDown() override
    {
        // The slot factory is static as well and may hold references to a test's local variables
        // or its state, so it is emptied first. The host goes next, while the state that its
        // widgets refer to still exists, and the fixture's own cleanup comes last.
        HeaderAlertSlot::factory() = {};
        host.reset();
        PageRegistry::clear();
        ExporterFixture::TearDown();
    }

    // Builds a shell at the given width. Assigning host destroys the previous window with its
    // shell, so a test may call this repeatedly, but pointers taken from the earlier shell are
    // then stale. The host owns the shell; the member is a borrowed pointer.
    MainTabWrapperScreen *showShell(int width)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 760);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new MainTabWrapperScreen(*state, host.get());
        layout->addWidget(shell);
        host->show();
        settle();
        return shell;
    }
    // Looked up on each call and not stored, since the pane is absent in phone mode and is
    // replaced with the shell.
    ExporterDesktopWorkstation *pane() const { return host->findChild<ExporterDesktopWorkstation *>(); }
    QToolButton *back() const { return host->findChild<QToolButton *>(QStringLiteral("exporterWorkstationBack")); }
    // Pushes one more page onto the navigator of the current view. The ASSERT leaves just this
    // helper when it fails, not the calling test, which carries on with its own checks.
    void pushInner()
    {
        ASSERT_TRUE(ExporterPageOpening::pushPageOfClass(pane()->paneNavigator()->currentWidget(), QStringLiteral("InnerPage")));
        settle();
    }

    MainTabWrapperScreen *shell = nullptr;
};

TEST_F(ExporterWorkstationTest, TabsBelow800AndTheWorkstationFrom800)
{
    struct WidthCase
    {
        int width;
        MainTabWrapperScreen::Mode mode;
    };
    // 799 and 800 sit on either side of the switch from tabs to the pane. 1050 shows the
    // workstation mode, which shares the pane with the rail, so both take the same branch below.
    for (const WidthCase c : {WidthCase{799, MainTabWrapperScreen::Mode::phone}, WidthCase{800, MainTabWrapperScreen::Mode::rail},
                              WidthCase{1050, MainTabWrapperScreen::Mode::workstation}}) {
        SCOPED_TRACE(c.width);
        showShell(c.width);
        EXPECT_EQ(shell->mode(), c.mode);
        if (c.mode == MainTabWrapperScreen::Mode::phone) {
            EXPECT_EQ(pane(), nullptr);
            ASSERT_EQ(shell->tabHosts().size(), 5);
            EXPECT_EQ(shell->tabHosts().at(1)->page().pageClass, QStringLiteral("ExporterIncomingScreen"));
            auto *home = named<QLabel>(QStringLiteral("page:ExporterHomeScreen"));
            ASSERT_NE(home, nullptr);
            // A tab root is no pane: it keeps its own app bar.
            EXPECT_FALSE(home->property("inPane").toBool());
            EXPECT_TRUE(home->property("hasAppBar").toBool());
        } else {
            ASSERT_NE(pane(), nullptr);
            // The pane brings its own bar: the shared header is not there.
            EXPECT_EQ(named(QStringLiteral("workstationHeader")), nullptr);
            EXPECT_NE(named(QStringLiteral("logoutButton")), nullptr);
            EXPECT_NE(pane()->findChild<QWidget *>(QStringLiteral("headerAlertSlot")), nullptr);
            auto *root = named<QLabel>(QStringLiteral("page:ExporterHomeScreen"));
            ASSERT_NE(root, nullptr);
            EXPECT_TRUE(root->property("inPane").toBool());
            EXPECT_FALSE(root->property("hasAppBar").toBool());
            EXPECT_EQ(pane()->breadcrumbSection(), QStringLiteral("EXPORT WORKSPACE"));
            EXPECT_EQ(pane()->breadcrumbTitle(), QStringLiteral("Overview"));
        }
        saveSnapshot(host.get(), QStringLiteral("exporter_shell_") + QString::number(c.width));
    }
}

TEST_F(ExporterWorkstationTest, BackTakesInnerPagesFirstThenTheViewHistory)
{
    showShell(1280);
    ASSERT_NE(back(), nullptr);
    EXPECT_FALSE(back()->isVisible()) << "a single-entry trail and no inner page";
    pushInner();
    EXPECT_TRUE(pane()->innerCanGoBack());
    EXPECT_TRUE(back()->isVisible());
    back()->click();
    settle();
    EXPECT_FALSE(back()->isVisible()) << "the inner page is gone again";
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::dashboard);

    // Opening a view adds it to the history, which now holds dashboard and incoming. The inner
    // page pushed next gives the back button two things to undo, and the test checks their order.
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::incoming);
    settle();
    EXPECT_EQ(pane()->breadcrumbTitle(), QStringLiteral("Receive coffee"));
    EXPECT_EQ(pane()->breadcrumbSection(), QStringLiteral("WAREHOUSE INTAKE & QC"));
    pushInner();
    // Two pages: the view's root and the inner page on top of it.
    ASSERT_EQ(pane()->paneNavigator()->count(), 2);
    back()->click();
    settle();
    EXPECT_EQ(pane()->paneNavigator()->count(), 1);
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::incoming) << "the view history is left alone";
    EXPECT_EQ(state->exporterDesktopHistory.size(), 2);
    // With the inner page gone, the same button now steps back through the views, from incoming to
    // dashboard, and the tab index follows to 0.
    back()->click();
    settle();
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::dashboard);
    EXPECT_EQ(state->tabIndex, 0);
    EXPECT_FALSE(back()->isVisible());
    back()->click(); // a single entry and no inner page: nothing happens
    EXPECT_EQ(state->exporterDesktopHistory, QList<ExporterDesktopView>{ExporterDesktopView::dashboard});
}

TEST_F(ExporterWorkstationTest, AViewChangeDiscardsThePagesOfTheOldView)
{
    showShell(1050);
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::incoming);
    settle();
    pushInner();
    // A QPointer is held because it becomes null when the navigator is deleted, which lets the
    // test observe the deletion without touching freed memory.
    QPointer<Navigator> incomingNavigator = pane()->paneNavigator();
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::inventory);
    settle();
    EXPECT_FALSE(pane()->innerCanGoBack());
    EXPECT_NE(pane()->paneNavigator(), incomingNavigator.data());
    EXPECT_TRUE(incomingNavigator.isNull()) << "the old view's navigator is gone";
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::incoming);
    settle();
    // Returning to incoming starts from its root page alone; the inner page pushed there earlier
    // does not come back.
    EXPECT_EQ(pane()->paneNavigator()->count(), 1);
    EXPECT_NE(named(QStringLiteral("page:ExporterIncomingScreen")), nullptr);
    // A view opened a second time is appended again and not merged with its earlier entry, so four
    // openings in a row, counting the initial dashboard, give four entries.
    EXPECT_EQ(state->exporterDesktopHistory,
              (QList<ExporterDesktopView>{ExporterDesktopView::dashboard, ExporterDesktopView::incoming,
                                          ExporterDesktopView::inventory, ExporterDesktopView::incoming}));
}

TEST_F(ExporterWorkstationTest, TheViewGateKeepsAnUnapprovedExporterOnTheOverview)
{
    // Set before the shell is built. The inventory view is then refused with one message and the
    // view stays on the dashboard, while settings remains open to the same exporter.
    setExporterStatus("under_review");
    showShell(1280);
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::inventory);
    settle();
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::dashboard);
    EXPECT_EQ(gateSnacks, QStringList{QStringLiteral("Submit and receive approval for your exporter profile before using "
                                                     "warehouse operations.")});
    ShellNavigation::openExporterDesktopView(shell, *state, ExporterDesktopView::settings);
    settle();
    EXPECT_EQ(pane()->breadcrumbTitle(), QStringLiteral("Account & settings"));
    EXPECT_NE(named(QStringLiteral("page:MoreScreen")), nullptr);
}

TEST_F(ExporterWorkstationTest, TheAlertButtonOpensTheAlertsInsideThePane)
{
    QList<std::function<void()>> presses;
    // A plain button stands in for the bell, and the callback it would run is kept so that the
    // test can press it directly. The list must outlive the factory's use, as it is captured by
    // reference.
    HeaderAlertSlot::factory() = [&presses](QWidget *parent, std::function<void()> onPress) -> QWidget * {
        presses.append(onPress);
        return new QToolButton(parent);
    };
    showShell(1280);
    ASSERT_FALSE(presses.isEmpty());
    presses.first()();
    settle();
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::alerts);
    EXPECT_EQ(pane()->breadcrumbTitle(), QStringLiteral("Operational alerts"));
    // RoleAlertsScreen is the alerts area's: until it lands the pane says so.
    auto *notice = named(QStringLiteral("exporterUnavailablePage"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->property("pageClass").toString(), QStringLiteral("RoleAlertsScreen"));
}

TEST_F(ExporterWorkstationTest, TheBarShowsTheRoleAlertsBellWithItsCount)
{
    // The alerts area fills the slot when its pages are registered.
    PageCatalogue::registerAlertsPages();
    EXPECT_TRUE(bool(HeaderAlertSlot::factory()));
    // The factory installed by the registration is replaced by one bound to this test's state,
    // whose controller is read for the count below.
    HeaderAlertSlot::factory() = HeaderAlertButton::slotFactory(*state);
    // Two dispatches waiting for receipt and one quarantined receipt: three actions.
    m_backend.onRpc(QStringLiteral("list_exporter_pending_dispatches"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"dispatch_id", "D-1"}, {"origin_facility_name", "Kiambu Mill"}},
                                               QJsonObject{{"dispatch_id", "D-2"}}});
    });
    m_backend.onRpc(QStringLiteral("list_exporter_quarantined_receipts"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonArray{QJsonObject{{"receipt_id", "R-1"}}});
    });
    // An empty list adds nothing, so the badge expects 2 dispatches + 1 receipt + 0 consignments =
    // 3.
    m_backend.onRpc(QStringLiteral("list_exporter_consignments"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray()); });
    // Declared outside the builder so that the values the page was opened with can be read after
    // the press. The stub is added after the alerts pages are registered, so it is the one built
    // under this class name.
    QVariantMap alertsValues;
    PageRegistry::add(QStringLiteral("RoleAlertsScreen"), [&alertsValues](const QVariantMap &values, QWidget *parent) {
        alertsValues = values;
        return workstationStubPage(QStringLiteral("RoleAlertsScreen"), parent);
    });

    showShell(1280);
    // Found by object name first and then cast, so the null check fails if some other widget fills
    // the slot.
    auto *bell = qobject_cast<HeaderAlertButton *>(pane()->findChild<QWidget *>(QStringLiteral("headerAlertSlot")));
    ASSERT_NE(bell, nullptr);
    EXPECT_TRUE(bell->isVisible());
    EXPECT_EQ(bell->parentWidget()->objectName(), QStringLiteral("exporterWorkstationBar"));
    EXPECT_EQ(bell->colors().icon, HeaderAlertButton::slateColors().icon);
    // The bell asks for the alerts after its first frame and shows their count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bell->badgeText() == QLatin1String("3"); }, 5000))
        << bell->badgeText().toStdString();
    EXPECT_EQ(state->roleAlertsController().badgeCount(), 3);
    EXPECT_FALSE(bell->badgeRect().isEmpty());
    // The badge has to lie within the button's own rectangle, because a widget's painting is
    // clipped to its bounds.
    EXPECT_TRUE(bell->rect().contains(bell->badgeRect()));
    // It sits between the breadcrumb and the logout button, clear of both.
    auto *logout = named(QStringLiteral("logoutButton"));
    ASSERT_NE(logout, nullptr);
    auto *title = named(QStringLiteral("exporterBreadcrumbTitle"));
    ASSERT_NE(title, nullptr);
    // Each rectangle is mapped to the host, since positions relative to different parents could
    // not be compared for overlap.
    const QRect bellRect(bell->mapTo(host.get(), QPoint(0, 0)), bell->size());
    EXPECT_FALSE(bellRect.intersects(QRect(logout->mapTo(host.get(), QPoint(0, 0)), logout->size())));
    EXPECT_FALSE(bellRect.intersects(QRect(title->mapTo(host.get(), QPoint(0, 0)), title->size())));
    saveSnapshot(host.get(), QStringLiteral("exporter_workstation_alert_bell"));

    // Pressing it opens the alerts inside the pane.
    QTest::mouseClick(bell, Qt::LeftButton);
    settle();
    EXPECT_EQ(state->exporterDesktopView, ExporterDesktopView::alerts);
    EXPECT_EQ(pane()->breadcrumbTitle(), QStringLiteral("Operational alerts"));
    EXPECT_NE(named(QStringLiteral("page:RoleAlertsScreen")), nullptr);
    // Built embedded: under the pane's breadcrumb (and its back arrow) the alerts draw no app
    // bar with a second back arrow of their own.
    EXPECT_EQ(alertsValues.value(QStringLiteral("embedded")), QVariant(true));
}

} // namespace
