/*
 * Checks that the dispatch routes and the workstation views lead to the right screen classes, and
 * that a screen knows how it was opened. A route is looked up in the route table, a workstation
 * view yields a page class with its values, and both are built through the page registry. Screens
 * opened by route must report that they are not embedded, those from a view that they are. The
 * registry is static and shared, so each fixture empties it before registering its pages and again
 * afterwards.
 */
#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/aggregator/dispatch_history_screen.h"
#include "screens/aggregator/truck_dispatch/coop_dispatch_screen.h"
#include "screens/aggregator/truck_dispatch/parchment_dispatch_screen.h"
#include "screens/shell/workstation_views.h"
#include "support/test_environment.h"

#include <QtCore/QCoreApplication>

namespace {

class DispatchPagesTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        // Clearing before registering means that the pages found in a test come from the one
        // catalogue function called here, not from an earlier test.
        PageRegistry::clear();
        PageCatalogue::registerDispatchPages();
    }
    void TearDown() override
    {
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }
};

} // namespace

// The route and the workstation view open the screen in place of the unavailable page.
TEST_F(DispatchPagesTest, TheRouteAndTheWorkstationViewOpenTheHistory)
{
    const RouteTable::RouteEntry *entry = RouteTable::find(QStringLiteral("/aggregator/dispatch-history"));
    // Fatal, since the entry is dereferenced below.
    ASSERT_TRUE(entry);
    EXPECT_TRUE(RouteTable::isPageAvailable(QStringLiteral("/aggregator/dispatch-history")));
    QWidget host;
    auto *routed = qobject_cast<DispatchHistoryScreen *>(
        PageRegistry::build(entry->page, RouteTable::buildArguments(*entry, {}).values, &host));
    ASSERT_TRUE(routed);
    EXPECT_FALSE(routed->embedded());

    const ShellPage view = WorkstationViews::aggregatorPage(AggregatorDesktopView::dispatchHistory, {},
                                                            QStringLiteral("collection_hub"), true);
    auto *embedded = qobject_cast<DispatchHistoryScreen *>(PageRegistry::build(view.pageClass, view.values, &host));
    ASSERT_TRUE(embedded);
    EXPECT_TRUE(embedded->embedded());
    // Lets work that the screens queued run while they and the host still exist; the host goes
    // away at the end of the test body.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

namespace {

// Registers the truck dispatch pages alone; the history page belongs to the other catalogue
// function and fixture.
class TruckDispatchPagesTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        PageRegistry::clear();
        PageCatalogue::registerTruckDispatchPages();
    }
    void TearDown() override
    {
        PageRegistry::clear();
        PlatformFixture::TearDown();
    }
};

} // namespace

// The cooperative dispatch and both mill-dispatch routes open their screens, with an app bar;
// the workstation views embed them.
TEST_F(TruckDispatchPagesTest, RoutesAndWorkstationViewsOpenTheScreens)
{
    QWidget host;
    // Two of the three routes share one screen class: mill dispatch and parchment dispatch both
    // build a ParchmentDispatchScreen, which is why the branch below only singles out the
    // cooperative route.
    for (const char *route : {"/coop_dispatch", "/aggregator/mill-dispatch", "/aggregator/parchment-dispatch"}) {
        const RouteTable::RouteEntry *entry = RouteTable::find(QLatin1String(route));
        // A failing assert ends the whole test, leaving later routes and the views unchecked; the
        // streamed route tells which one stopped it.
        ASSERT_TRUE(entry) << route;
        EXPECT_TRUE(RouteTable::isPageAvailable(QLatin1String(route))) << route;
        QWidget *page = PageRegistry::build(entry->page, RouteTable::buildArguments(*entry, {}).values, &host);
        if (QLatin1String(route) == QLatin1String("/coop_dispatch")) {
            auto *coop = qobject_cast<CoopDispatchScreen *>(page);
            ASSERT_TRUE(coop) << route;
            EXPECT_FALSE(coop->embedded());
        } else {
            auto *mill = qobject_cast<ParchmentDispatchScreen *>(page);
            ASSERT_TRUE(mill) << route;
            EXPECT_FALSE(mill->embedded());
        }
    }
    const ShellPage farmer = WorkstationViews::farmerPage(FarmerDesktopView::coopDispatch, {});
    auto *coop = qobject_cast<CoopDispatchScreen *>(PageRegistry::build(farmer.pageClass, farmer.values, &host));
    ASSERT_TRUE(coop);
    // The same class as on the route above, but the view's values switch it to embedded.
    EXPECT_TRUE(coop->embedded());
    const ShellPage mill = WorkstationViews::aggregatorPage(AggregatorDesktopView::processingMillDispatch, {},
                                                            QStringLiteral("wet_mill"), true);
    auto *parchment = qobject_cast<ParchmentDispatchScreen *>(PageRegistry::build(mill.pageClass, mill.values, &host));
    ASSERT_TRUE(parchment);
    EXPECT_TRUE(parchment->embedded());
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}
