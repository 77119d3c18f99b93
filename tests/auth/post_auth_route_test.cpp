/*
 * Checks which page evaluatePostAuthRoute picks after sign-in. Its inputs are the role enrolments
 * cached as JSON in the preferences, under a key ending in the session phone, and an invitation
 * count from a callback the caller supplies. The last two tests cover a page that has gone away
 * and the loading of an operator's store.
 */
#include "auth_fixture.h"

#include "support/operator_store.h"

namespace {

// The rows are pairs of role and status. A negative invitations value makes the callback throw.
struct RouteCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> rows;
    int invitations;
    const char *expected;
};

class PostAuthRouteTest : public LocalAuthTest, public ::testing::WithParamInterface<RouteCase>
{
};

TEST_P(PostAuthRouteTest, ChoosesOneRoute)
{
    const RouteCase &c = GetParam();
    state().sessionPhone = QStringLiteral("+254700000000");
    state().isAuthenticated = true;
    // The enrolments as the last online load cached them.
    QStringList members;
    // The pair farmer, verified becomes "farmer":{"role":"farmer","status":"verified"}. Nothing is
    // escaped, so the case values must not contain quotes or backslashes.
    for (const auto &[role, status] : c.rows)
        members.append(QStringLiteral("\"%1\":{\"role\":\"%1\",\"status\":\"%2\"}").arg(QString::fromUtf8(role), QString::fromUtf8(status)));
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_+254700000000"),
                            QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}'));
    const int invitations = c.invitations;
    int listed = 0;
    // The counter is captured by reference, which works because runTask finishes the coroutine
    // before the test goes on.
    const QString route = runTask(state().evaluatePostAuthRoute([invitations, &listed]() -> QCoro::Task<int> {
        ++listed;
        if (invitations < 0)
            throw std::runtime_error("listing failed");
        co_return invitations;
    }));
    EXPECT_EQ(route, QString::fromUtf8(c.expected)) << c.name;
    // The invitations are asked for exactly once in every case, even when the listing fails.
    EXPECT_EQ(listed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PostAuthRouteTest,
    ::testing::Values(
        RouteCase{"invitation first", {{"farmer", "verified"}}, 1, "/facility-invitations"},
        RouteCase{"no enrolment", {}, 0, "/role_selection"},
        RouteCase{"failed listing counts as none", {}, -1, "/role_selection"},
        RouteCase{"draft aggregator beside verified farmer", {{"aggregator", "draft"}, {"farmer", "verified"}}, 0,
                  "/aggregator/register"},
        RouteCase{"only a draft farmer", {{"farmer", "draft"}}, 0, "/kyc_onboarding"},
        RouteCase{"empty-status aggregator", {{"aggregator", ""}}, 0, "/aggregator/register"},
        RouteCase{"in-progress exporter", {{"exporter", "in_progress"}}, 0, "/exporter/register"},
        RouteCase{"two workspaces and a draft", {{"farmer", "verified"}, {"exporter", "verified"}, {"agrovet", "draft"}},
                  0, "/role_picker"},
        RouteCase{"one verified farmer", {{"farmer", "verified"}}, 0, "/dashboard"},
        RouteCase{"one verified exporter", {{"exporter", "approved"}}, 0, "/dashboard"}),
    [](const auto &info) {
        // Test names may not contain spaces or hyphens, so "invitation first" becomes
        // invitation_first. The cast matters because std::isalnum is undefined for negative char
        // values.
        std::string name;
        for (const char ch : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(LocalAuthTest, RouterStopsWhenThePageIsGone)
{
    state().sessionPhone = QStringLiteral("+254700000000");
    // The second callback tells whether the page is still there. Once it says no, the empty route
    // leaves the caller nothing to open.
    const QString route = runTask(state().evaluatePostAuthRoute([]() -> QCoro::Task<int> { co_return 0; },
                                                                [] { return false; }));
    EXPECT_TRUE(route.isEmpty());
}

// The session, the enrolment key and the stored shop share one phone. By the time the dashboard
// route is returned, the shop's id and the agrovet role must already be in the state.
TEST_F(LocalAuthTest, AgrovetWorkspaceLoadsTheStoreBeforeTheDashboard)
{
    state().sessionPhone = QStringLiteral("+254700000000");
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_+254700000000"),
                            QStringLiteral("{\"agrovet\":{\"role\":\"agrovet\",\"status\":\"verified\"}}"));
    runTask(store().saveAgrovetStore(
        deviceOperatorStore(QStringLiteral("store_route"), QStringLiteral("Route Agrovet"), QStringLiteral("+254700000000"))));
    EXPECT_EQ(runTask(state().evaluatePostAuthRoute([]() -> QCoro::Task<int> { co_return 0; })),
              QStringLiteral("/dashboard"));
    const bool storeLoaded = state().operatorStoreId == QLatin1String("store_route");
    EXPECT_TRUE(storeLoaded);
    EXPECT_EQ(state().currentRole, UserRole::agrovet);
}

} // namespace
