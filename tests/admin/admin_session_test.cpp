#include "admin_fixture.h"

#include "services/alerts/role_alerts_cache.h"

namespace {

class AdminSessionTest : public AdminFixture
{
};

} // namespace

TEST_F(AdminSessionTest, SigningOutZeroesTheCountsAndRemovesTheAlertCache)
{
    runTask(state->refreshAdminQueueCounts());
    ASSERT_EQ(state->totalPendingAdminApprovals(), 10);
    Preferences &prefs = PlatformRegistry::get<Preferences>();
    const QString key = QString::fromLatin1(RoleAlertsCache::kPreferencesKey);
    prefs.setValue(key, QStringLiteral("{\"scopeKey\":\"+254700900100:farmer::\",\"items\":[]}"));

    runTask(state->signOutFromDevice());
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_EQ(state->totalPendingAdminApprovals(), 0);
    for (const QString &queue : AppStateAdmin::adminQueueKeys())
        EXPECT_EQ(state->adminQueueCounts.value(queue, -1), 0) << queue.toStdString();
}

TEST_F(AdminSessionTest, LockingZeroesTheCounts)
{
    runTask(state->refreshAdminQueueCounts());
    ASSERT_GT(state->totalPendingAdminApprovals(), 0);
    runTask(state->lockApp(false));
    EXPECT_EQ(state->totalPendingAdminApprovals(), 0);
}

TEST_F(AdminSessionTest, InvalidatingTheAlertsRaisesBothRevisionsThroughTheHook)
{
    const int alerts = state->roleAlertRevision;
    const int workspace = state->workspaceRevision;
    int notified = 0;
    state->addListener([&notified] { ++notified; });
    ASSERT_TRUE(bool(state->hooks.invalidateRoleAlerts));
    state->hooks.invalidateRoleAlerts();
    EXPECT_EQ(state->roleAlertRevision, alerts + 1);
    EXPECT_EQ(state->workspaceRevision, workspace + 1);
    EXPECT_EQ(notified, 1);
}
