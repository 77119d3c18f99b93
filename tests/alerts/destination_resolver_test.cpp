/*
 * Checks which alert destinations each of the four roles may open. One resolver is built on a
 * detached state, and the test changes the state's current role and probes the same tabs and
 * routes for each. The lists that come back are compared whole, so a destination wrongly opened
 * fails just as one wrongly closed does.
 */
#include "alerts_fixture.h"

#include "screens/alerts/alert_destination_resolver.h"
#include "services/app_state.h"
#include "support/test_environment.h"

#include <memory>

namespace {

class DestinationResolverTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        state = AppState::createDetached();
    }
    void TearDown() override
    {
        // The state goes while the platform set up by the base fixture is still there.
        state.reset();
        PlatformFixture::TearDown();
    }
    std::unique_ptr<AppState> state;
};

} // namespace

TEST_F(DestinationResolverTest, EachRoleOpensOnlyItsOwnTabsAndRoutes)
{
    struct Case {
        UserRole role;
        QList<int> tabs; // the tabs of 0..5 that open
        QStringList routes;
    };
    // The last two, /settings and the empty name, appear in no role's list: they must stay closed
    // to all four.
    const QStringList probes = {QStringLiteral("/kyc_onboarding"),        QStringLiteral("/harvest_batches"),
                                QStringLiteral("/agrovet/credits"),       QStringLiteral("/exporter/register"),
                                QStringLiteral("/aggregator/disputes"),   QStringLiteral("/aggregator/processing-hub"),
                                QStringLiteral("/settings"),              QString()};
    const Case cases[] = {
        {UserRole::farmer, {2, 3, 4}, {QStringLiteral("/kyc_onboarding"), QStringLiteral("/harvest_batches")}},
        {UserRole::aggregator, {0, 4}, {QStringLiteral("/aggregator/disputes"), QStringLiteral("/aggregator/processing-hub")}},
        {UserRole::agrovet, {2, 3, 4}, {QStringLiteral("/agrovet/credits")}},
        {UserRole::exporter, {0, 1, 2, 3, 4}, {QStringLiteral("/exporter/register")}},
    };
    // Built once, before a role is set, so the resolver has to read the current role at each call
    // and not keep the one it saw first.
    AlertDestinationResolver resolver(*state);
    for (const Case &c : cases) {
        state->currentRole = c.role;
        SCOPED_TRACE(c.role.name().toStdString());
        QList<int> tabs;
        // Runs one step past the tabs at both ends: -1 and 5 must be refused for each role, and
        // the exporter, with the widest range, still stops at 4.
        for (int i = -1; i <= 5; ++i)
            if (resolver.canNavigate(TabDestination{i}))
                tabs.append(i);
        EXPECT_EQ(tabs, c.tabs);
        QStringList routes;
        for (const QString &route : probes)
            if (resolver.canNavigate(NamedRouteDestination{route, QVariant()}))
                routes.append(route);
        EXPECT_EQ(routes, c.routes);
        EXPECT_FALSE(resolver.canNavigate(NoActionDestination{}));
    }
}
