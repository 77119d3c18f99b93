#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/aggregator/dispatch_history_screen.h"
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
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}
