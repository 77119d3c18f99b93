// Every named route, every tab and every workstation view of every role (an aggregator at
// each kind of facility, approved for processing or not) opens a screen of this build,
// through the application's own page catalogue and gates: none of them falls to the "not
// available" page, and neither does a page the screens open by its class.
#include "navigation/navigator.h"
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "navigation/unavailable_page.h"
#include "page_walk_host.h"
#include "screens/exporter/exporter_page_opening.h"
#include "screens/shell/role_tabs.h"
#include "screens/shell/shell_gates.h"
#include "screens/shell/shell_page_host.h"
#include "screens/shell/workstation_views.h"
#include "services/app_state.h"
#include "services/exporter/exporter_desktop_navigation.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct WalkRole
{
    const char *name;
    UserRole role;
    const char *facilityType;
    bool processorApproved;
};

const WalkRole kWalkRoles[] = {
    {"farmer", UserRole::farmer, "", false},
    {"agrovet", UserRole::agrovet, "", false},
    {"exporter", UserRole::exporter, "", false},
    {"aggregator", UserRole::aggregator, "", true},
    {"aggregatorUnapproved", UserRole::aggregator, "", false},
    {"wetMill", UserRole::aggregator, "wet_mill", true},
    {"wetMillUnapproved", UserRole::aggregator, "wet_mill", false},
    {"dryMill", UserRole::aggregator, "dry_mill", true},
    {"marketingWarehouse", UserRole::aggregator, "marketing_warehouse", true},
    {"marketingWarehouseUnapproved", UserRole::aggregator, "marketing_warehouse", false},
};

// What of `page` is the "not available" page: the page itself, a page inside it, or the
// exporter screens' notice, by the page class they stand for ("" for none).
std::string unavailableIn(QWidget *page)
{
    QStringList found;
    if (!page)
        return "<no page>";
    QList<QWidget *> all = page->findChildren<QWidget *>();
    all.prepend(page);
    for (QWidget *w : all) {
        if (auto *unavailable = qobject_cast<UnavailablePage *>(w))
            found << unavailable->pageName();
        else if (w->objectName() == QLatin1String("exporterUnavailablePage"))
            found << w->property("pageClass").toString();
        else if (auto *host = qobject_cast<ShellPageHost *>(w); host && host->shown() == ShellPageHost::Shown::unavailable)
            found << host->page().pageClass;
    }
    found.removeDuplicates();
    return found.join(QStringLiteral(", ")).toStdString();
}

class EveryPageOpensTest : public PlatformFixture, public ::testing::WithParamInterface<WalkRole>
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // The application's own catalogue, as the program registers it.
        PageRegistry::clear();
        PageCatalogue::registerAll();
        // Gates that would open dialogs are recorded instead.
        auto &h = ShellGates::handlers();
        h.snackBar = [](QWidget *, const QString &, std::chrono::milliseconds) {};
        h.aggregatorGate = [](QWidget *, AppState &) {};
        h.agrovetGate = [](QWidget *, AppState &) {};
        h.kycGate = [](QWidget *, AppState &, const QString &) {};
        const WalkRole &walk = GetParam();
        signInForPageWalk(walk.role, QString::fromLatin1(walk.facilityType), walk.processorApproved, false);
        walkHost.open();
        host = walkHost.window.get();
        navigator = walkHost.navigator;
    }
    void TearDown() override
    {
        walkHost.close();
        ShellGates::resetHandlers();
        signOutAfterPageWalk();
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }
    static void settle() { PageWalkHost::settle(); }
    // A shell page in its host, as a tab or a workstation pane shows it.
    std::string unavailableOfShellPage(const ShellPage &page)
    {
        auto *shown = new ShellPageHost(AppState::instance(), page, host);
        shown->resize(host->size());
        shown->show();
        settle();
        const std::string found = unavailableIn(shown);
        delete shown;
        settle();
        return found;
    }
    std::string unavailableOfClass(const QString &pageClass, const QVariantMap &values = {})
    {
        QWidget *page = ExporterPageOpening::buildPageOfClass(pageClass, values, host);
        page->show();
        settle();
        const std::string found = unavailableIn(page);
        delete page;
        settle();
        return found;
    }

    PageWalkHost walkHost;
    QWidget *host = nullptr;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_P(EveryPageOpensTest, EveryNamedRouteOpensABuiltScreen)
{
    for (const RouteTable::RouteEntry &route : RouteTable::entries()) {
        SCOPED_TRACE(route.name.toStdString());
        EXPECT_TRUE(RouteTable::isPageAvailable(route.name));
        const QVariant argument = route.argument == RouteTable::ArgumentRule::requiredConsignmentId
                                      ? QVariant(QStringLiteral("CONS-1"))
                                      : QVariant();
        ASSERT_TRUE(navigator->pushNamed(route.name, argument, {}));
        settle();
        EXPECT_EQ(unavailableIn(navigator->currentWidget()), "");
        if (navigator->count() > 1)
            navigator->pop();
        settle();
    }
}

TEST_P(EveryPageOpensTest, EveryTabAndWorkstationViewOpensABuiltScreen)
{
    const WalkRole &walk = GetParam();
    AppState &state = AppState::instance();
    const bool dryMill = QLatin1String(walk.facilityType) == QLatin1String("dry_mill");
    const QList<ShellPage> tabs = dryMill ? RoleRouter::dryMillScreens() : RoleRouter::screensForRole(walk.role, 0);
    for (int i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "tab " << i << ' ' << tabs.at(i).pageClass.toStdString());
        EXPECT_EQ(unavailableOfShellPage(tabs.at(i)), "");
    }
    if (walk.role == UserRole::farmer) {
        for (FarmerDesktopView view : WorkstationViews::allFarmerViews()) {
            SCOPED_TRACE(WorkstationViews::farmerInfo(view).label.toStdString());
            EXPECT_EQ(unavailableOfShellPage(WorkstationViews::farmerPage(view, {})), "");
        }
    } else if (walk.role == UserRole::agrovet) {
        for (AgrovetDesktopView view : WorkstationViews::allAgrovetViews()) {
            SCOPED_TRACE(WorkstationViews::agrovetInfo(view).label.toStdString());
            EXPECT_EQ(unavailableOfShellPage(WorkstationViews::agrovetPage(view)), "");
        }
    } else if (walk.role == UserRole::aggregator) {
        for (AggregatorDesktopView view : WorkstationViews::allAggregatorViews()) {
            SCOPED_TRACE(WorkstationViews::aggregatorInfo(view).label.toStdString());
            EXPECT_EQ(unavailableOfShellPage(WorkstationViews::aggregatorPage(view, {}, state.activePrimaryFacilityType,
                                                                              walk.processorApproved)),
                      "");
        }
    } else {
        // The exporter's workstation page follows the current view by itself.
        for (ExporterDesktopView view : ExporterDesktopViews::all()) {
            SCOPED_TRACE(ExporterDesktopViews::title(view).toStdString());
            state.setExporterDesktopView(view);
            EXPECT_EQ(unavailableOfShellPage(shellPage(WorkstationViews::kExporterWorkstationPage)), "");
            EXPECT_EQ(unavailableOfClass(ExporterDesktopViews::screenClass(view)), "");
        }
        state.setExporterDesktopView(ExporterDesktopView::dashboard);
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, EveryPageOpensTest, ::testing::ValuesIn(kWalkRoles),
                         [](const ::testing::TestParamInfo<WalkRole> &info) { return std::string(info.param.name); });

// The pages screens open by their class name rather than through a route.
TEST(PagesOpenedByClassTest, AreAllInTheCatalogue)
{
    PageRegistry::clear();
    PageCatalogue::registerAll();
    for (const char *pageClass :
         {"AgrovetStoreCatalogScreen", "ComplianceCategoryScreen", "DuvevoRettlementsScreen", "ExporterConsignmentFulfilmentScreen",
          "ExporterDdsScreen", "ExporterDraftConsignmentScreen", "ExporterStagingLotsScreen", "FarmActivitiesCategoryScreen",
          "GisPlotMappingScreen", "HarvestLedgerScreen", "HarvestTradeCategoryScreen", "InputsFinancingCategoryScreen",
          "KycOnboardingScreen", "QrScannerScreen", "ExporterRecordShipmentScreen", "ExporterConsignmentReadinessScreen",
          "ExporterConsignmentReviewScreen", "CreditRequestDetailScreen"})
        EXPECT_TRUE(PageRegistry::contains(QString::fromLatin1(pageClass))) << pageClass;
    PageRegistry::clear();
}

// The farmer's KYC view stands in the workstation pane under the pane's own back arrow: the
// page the view builds has no top bar (and no back arrow) of its own, while the page the
// route opens keeps both.
TEST(EmbeddedPagesTest, TheFarmerKycViewHasNoBackArrowOfItsOwn)
{
    PageRegistry::clear();
    PageCatalogue::registerAll();
    AppState &state = AppState::instance();
    state.currentRole = UserRole::farmer;
    struct Case {
        const char *name;
        ShellPage page;
        bool topBar;
    };
    const Case cases[] = {
        {"workstation view", WorkstationViews::farmerPage(FarmerDesktopView::kycProfile, {}), false},
        {"route", shellPage("KycOnboardingScreen"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(1280, 800);
        std::unique_ptr<QWidget> page(PageRegistry::build(c.page.pageClass, c.page.values, &host));
        ASSERT_NE(page, nullptr);
        page->resize(host.size());
        host.show();
        QCoreApplication::processEvents();
        QWidget *back = page->findChild<QWidget *>(QStringLiteral("kycTopBackButton"));
        EXPECT_EQ(back != nullptr && back->isVisible(), c.topBar);
    }
    PageRegistry::clear();
}
