#include "admin_fixture.h"

#include "services/alerts/role_alerts_cache.h"

namespace {

class AdminSessionTest : public AdminFixture
{
};

} // namespace

// The counts keep their last refreshed values for the life of the process; the alert
// cache goes with the account.
TEST_F(AdminSessionTest, SigningOutKeepsTheCountsAndRemovesTheAlertCache)
{
    runTask(state->refreshAdminQueueCounts());
    ASSERT_EQ(state->totalPendingAdminApprovals(), 10);
    Preferences &prefs = PlatformRegistry::get<Preferences>();
    const QString key = QString::fromLatin1(RoleAlertsCache::kPreferencesKey);
    prefs.setValue(key, QStringLiteral("{\"scopeKey\":\"+254700900100:farmer::\",\"items\":[]}"));

    const QMap<QString, int> counts = state->adminQueueCounts;
    runTask(state->signOutFromDevice());
    EXPECT_FALSE(prefs.contains(key));
    EXPECT_EQ(state->adminQueueCounts, counts);
}

TEST_F(AdminSessionTest, LockingKeepsTheCounts)
{
    runTask(state->refreshAdminQueueCounts());
    ASSERT_EQ(state->totalPendingAdminApprovals(), 10);
    runTask(state->lockApp(false));
    EXPECT_EQ(state->totalPendingAdminApprovals(), 10);
}

TEST_F(AdminSessionTest, InvalidatingTheAlertsRaisesBothRevisionsAndNotifiesOnce)
{
    const int alerts = state->alertRevision;
    const int workspace = state->workspaceRevision;
    int notified = 0;
    state->addListener([&notified] { ++notified; });
    state->invalidateRoleAlerts();
    EXPECT_EQ(state->alertRevision, alerts + 1);
    EXPECT_EQ(state->workspaceRevision, workspace + 1);
    EXPECT_EQ(notified, 1);
}

// A count beyond every integer was cast to one; the answer is refused and the counts held
// before stay.
TEST_F(AdminSessionTest, CountsOutsideTheIntegersLeaveTheHeldCounts)
{
    runTask(state->refreshAdminQueueCounts());
    ASSERT_EQ(state->totalPendingAdminApprovals(), 10);
    for (const double count : {1e300, -1e300, 9.3e18, 2.2e9}) {
        m_backend.onRpc(QStringLiteral("list_admin_queue_counts"), [count](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"aggregators", count}, {"agrovets", 1}});
        });
        const QMap<QString, int> held = runTask(state->refreshAdminQueueCounts());
        EXPECT_EQ(held.value(QStringLiteral("aggregators")), 2) << count;
        EXPECT_EQ(state->totalPendingAdminApprovals(), 10) << count;
    }
    // JSON has no NaN; a NaN reaching the reader is no count either.
    m_backend.onRpc(QStringLiteral("list_admin_queue_counts"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"aggregators", 7}, {"agrovets", 1.9}});
    });
    EXPECT_EQ(runTask(state->refreshAdminQueueCounts()).value(QStringLiteral("aggregators")), 7);
    EXPECT_EQ(state->totalPendingAdminApprovals(), 8);
}
