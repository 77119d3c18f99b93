/*
 * Exercises the enrolment side of the application state: how the map of enrolment rows turns into
 * workspace, draft and resume roles, and how that map is loaded, cached, cleared and changed. The
 * first group of tests runs offline, filling the map by hand or from the preference store. The
 * second signs in to a fake backend whose tables and RPC handlers stand for the server, so the
 * requests made can be counted. Both groups look at the results through the shared state object,
 * the stored preferences and the listener notifications. In most places the session phone has to
 * be set before a load, because a load without one does nothing.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include <QtCore/QJsonArray>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The cache key in the spelling an online load writes. Tests that need another spelling of the
// same number build the key in place.
const QString kCacheKey = QStringLiteral("user_role_enrollments_+254700000000");

QVariantMap row(const QString &role, const QString &status)
{
    return {{QStringLiteral("role"), role}, {QStringLiteral("status"), status}};
}

class RolePredicatesTest : public LocalAuthTest
{
protected:
    // Replaces the whole map, so one case cannot leak into the next. The role text is used
    // unchanged as the map key, which is how the capitalised "Aggregator" case reaches the
    // predicates as it is.
    void enrol(const std::vector<std::pair<const char *, const char *>> &rows)
    {
        state().enrollmentsByRole.clear();
        for (const auto &[role, status] : rows)
            state().enrollmentsByRole.insert(QString::fromUtf8(role), row(QString::fromUtf8(role), QString::fromUtf8(status)));
        // Writing to the map directly bypasses the loading code, so the roles derived from it have
        // to be refreshed by hand before a predicate is asked.
        state().refreshAssignedRolesFromEnrollments();
    }
};

TEST_F(RolePredicatesTest, WorkspaceDraftAndResumeRoles)
{
    // One map of enrolments with the answers expected from it. An empty resume value means that no
    // role is waiting for its onboarding to be finished.
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> rows;
        QList<UserRole> workspace;
        QList<UserRole> drafts;
        std::optional<UserRole> resume;
    };
    // A draft counts as a workspace while it stands alone: the lone draft farmer gives workspace
    // {farmer} and no drafts. Beside a verified role it moves to the drafts, so verified farmer
    // plus " Draft " aggregator gives {farmer} and {aggregator}; the spaces and the capital in the
    // status do not matter. An empty status opens no workspace but still asks for a resume. Role
    // text is compared exactly, so "Aggregator" matches nothing.
    const std::vector<Case> cases{
        {"in progress aggregator", {{"aggregator", "in_progress"}}, {UserRole::aggregator}, {}, UserRole::aggregator},
        {"empty-status aggregator", {{"aggregator", ""}}, {}, {}, UserRole::aggregator},
        {"draft farmer", {{"farmer", "draft"}}, {UserRole::farmer}, {}, UserRole::farmer},
        {"verified farmer, draft aggregator",
         {{"aggregator", " Draft "}, {"farmer", "verified"}},
         {UserRole::farmer},
         {UserRole::aggregator},
         UserRole::aggregator},
        {"two verified and a draft",
         {{"farmer", "verified"}, {"exporter", "approved"}, {"agrovet", "draft"}},
         {UserRole::farmer, UserRole::exporter},
         {UserRole::agrovet},
         UserRole::agrovet},
        {"capitalised role text", {{"Aggregator", "verified"}}, {}, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        enrol(c.rows);
        EXPECT_EQ(state().workspaceRoles(), c.workspace) << c.name;
        EXPECT_EQ(state().incompleteDraftRoles(), c.drafts) << c.name;
        EXPECT_EQ(state().roleNeedingOnboardingResume(), c.resume) << c.name;
        // Only workspace roles count here: a verified farmer with a draft aggregator has one and
        // is not multi-role, while farmer plus exporter makes two.
        EXPECT_EQ(state().isMultiRole(), c.workspace.size() > 1) << c.name;
    }
}

// A check counts as recent only if it is at most 30 seconds old and was made for the session's
// phone; the steps below break one condition at a time.
TEST_F(RolePredicatesTest, RecentWorkspaceCheckWindow)
{
    // The session phone is in its local spelling while the check is recorded under kPhone, so the
    // true result below needs the two to be treated as one number.
    state().sessionPhone = QStringLiteral("0700000000");
    EXPECT_FALSE(state().hasRecentFacilityWorkspaceAccessCheck());
    state().workspaceAccessCheckedAt = clock().now();
    state().workspaceAccessCheckedPhone = kPhone;
    clock().advance(30s);
    EXPECT_TRUE(state().hasRecentFacilityWorkspaceAccessCheck()) << "30 s exactly still counts";
    // The age is now 30.001 s, the first step past the inclusive limit.
    clock().advance(1ms);
    EXPECT_FALSE(state().hasRecentFacilityWorkspaceAccessCheck());
    // The time is renewed first, so the phone is the only thing left that can make the answer
    // false.
    state().workspaceAccessCheckedAt = clock().now();
    state().workspaceAccessCheckedPhone = QStringLiteral("+254711111111");
    EXPECT_FALSE(state().hasRecentFacilityWorkspaceAccessCheck()) << "another phone's check";
}

TEST_F(RolePredicatesTest, OfflineLoadServesTheCacheInItsOrder)
{
    int notified = 0;
    state().addListener([&notified] { ++notified; });
    runTask(state().loadUserEnrollments());
    EXPECT_EQ(notified, 0) << "no signed-in phone: nothing happens";

    state().sessionPhone = kPhone;
    // Exporter stands before aggregator on purpose: going through a container that sorts its keys,
    // as QJsonObject does, would swap them. The member "x" holds a number instead of an object and
    // must be skipped.
    const QString cached = QStringLiteral("{\"exporter\":{\"role\":\"exporter\",\"status\":\"verified\"},"
                                          "\"aggregator\":{\"role\":\"aggregator\",\"status\":\"draft\"},\"x\":3}");
    // Stored without the plus sign, so the load has to try more than one spelling of the session
    // phone to find it.
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_254700000000"), cached);
    runTask(state().loadUserEnrollments(false));
    EXPECT_EQ(state().enrollmentsByRole.keys(), (QStringList{QStringLiteral("exporter"), QStringLiteral("aggregator")}))
        << "the order of the cache, non-object members dropped";
    // The text is compared whole, so even the skipped "x" member must still be in the store.
    EXPECT_EQ(m_auth.prefs().string(QStringLiteral("user_role_enrollments_254700000000")), cached)
        << "offline: the cache is not rewritten";
    // The load without a phone added nothing to the count; the load from the cache added one.
    EXPECT_EQ(notified, 1);

    // Valid JSON, but an array where an object keyed by role is expected. The two roles from the
    // previous load must survive it.
    m_auth.prefs().setValue(kCacheKey, QStringLiteral("[1,2]"));
    runTask(state().loadUserEnrollments(false));
    EXPECT_EQ(state().enrollmentsByRole.size(), 2) << "an unreadable cache leaves the map as it was";
}

// A device that cannot ask the backend again keeps the facility type and currency it knows:
// only the backend sets them, and losing them makes a marketing warehouse a facility of no
// type (processor registration offered where it does not apply).
TEST_F(RolePredicatesTest, AReloadThatCannotReachTheBackendKeepsTheFacilityTypeAndCurrency)
{
    state().sessionPhone = kPhone;
    state().activePrimaryFacilityType = QStringLiteral("marketing_warehouse");
    state().operatingCurrency = QStringLiteral("UGX");
    // Starts as true so that the false at the end can only come from the load, which drops the
    // access while keeping the type and the currency.
    state().hasFacilityStaffWorkspaceAccess = true;
    runTask(state().loadUserEnrollments(true));
    EXPECT_EQ(state().activePrimaryFacilityType, QStringLiteral("marketing_warehouse"));
    EXPECT_EQ(state().operatingCurrency, QStringLiteral("UGX"));
    EXPECT_FALSE(state().hasFacilityStaffWorkspaceAccess) << "the access itself is checked again";
}

TEST_F(RolePredicatesTest, ClearingTheCacheRemovesEverySpelling)
{
    state().sessionPhone = kPhone;
    // The variations are built from the local spelling, and each gets its own cache entry. The
    // clearing call below is given a different spelling and still has to find them all.
    for (const QString &spelling : AppState::getPhoneVariations(QStringLiteral("0700000000")))
        m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_") + spelling, QStringLiteral("{}"));
    // A different number's entry, which must be the only one left afterwards.
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_+254711111111"), QStringLiteral("{}"));
    enrol({{"farmer", "verified"}});
    runTask(state().clearEnrollmentCacheForPhone(QStringLiteral("254700000000")));
    QStringList left;
    // The store may hold other preferences as well, so only keys with the enrolment prefix are
    // compared.
    for (const QString &key : m_auth.prefs().keys()) {
        if (key.startsWith(QLatin1String("user_role_enrollments_")))
            left.append(key);
    }
    EXPECT_EQ(left, QStringList{QStringLiteral("user_role_enrollments_+254711111111")});
    EXPECT_TRUE(state().enrollmentsByRole.isEmpty()) << "the signed-in phone's map goes too";
}

// Offline, a change that would need the backend returns false, while moving to a role already in
// the map still works because it needs no request.
TEST_F(RolePredicatesTest, OfflineChangesRefuseWithoutCalls)
{
    state().sessionPhone = kPhone;
    enrol({{"farmer", "verified"}});
    EXPECT_FALSE(runTask(state().abandonDraftRole(UserRole::farmer)));
    // An assigned role takes the short way: it becomes the current role and the call reports
    // success without enrolling again.
    EXPECT_TRUE(runTask(state().startRoleEnrollment(UserRole::farmer))) << "already assigned: focused";
    EXPECT_EQ(state().currentRole, UserRole::farmer);
    EXPECT_TRUE(state().isRoleAuthorized());
    // Exporter is not in the map, so there is nothing to focus.
    EXPECT_FALSE(runTask(state().focusEnrollmentRole(UserRole::exporter)));
}

// Starts each test with a backend session and a session phone for the same number. Both are
// needed: the first identifies the account in queries, the second lets a load start at all.
class BackendEnrollmentTest : public BackendAuthTest
{
protected:
    void SetUp() override
    {
        BackendAuthTest::SetUp();
        signInToBackend(kPhone);
        state().sessionPhone = kPhone;
    }
    // Ties the row to "user-1", the account id the load filters by. The argument is copied because
    // it is const, and an account_id already in it would be replaced.
    void addEnrolment(const QJsonObject &fields)
    {
        QJsonObject r = fields;
        r.insert(QStringLiteral("account_id"), QStringLiteral("user-1"));
        m_backend.table(QStringLiteral("user_role_enrollments")).insert(r);
    }
};

TEST_F(BackendEnrollmentTest, OnlineLoadMergesRowsAndRewritesTheCache)
{
    // Two rows for one role merge in table order: {pending, step 1} followed by {verified} gives
    // {verified, step 1}, since the second row has no step to overwrite the first. The third row
    // has an empty role and is dropped.
    addEnrolment({{"role", "farmer"}, {"status", "pending"}, {"onboarding_step", 1}});
    addEnrolment({{"role", "farmer"}, {"status", "verified"}});
    addEnrolment({{"role", ""}, {"status", "verified"}});
    // An entry under another spelling of the number. The load must leave one entry, under
    // kCacheKey, and remove this one.
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_0700000000"), QStringLiteral("{}"));

    runTask(state().loadUserEnrollments(false));

    // Asserted rather than expected, because the next line dereferences the farmer entry.
    ASSERT_EQ(state().enrollmentsByRole.keys(), QStringList{QStringLiteral("farmer")});
    const QVariantMap farmer = *state().enrollmentFor(UserRole::farmer);
    EXPECT_EQ(farmer.value("status").toString(), QStringLiteral("verified")) << "the later row wins field by field";
    EXPECT_EQ(farmer.value("onboarding_step").toInt(), 1);
    const QString cached = m_auth.prefs().string(kCacheKey).value_or(QString());
    EXPECT_TRUE(cached.contains(QStringLiteral("\"verified\""))) << cached.toStdString();
    EXPECT_FALSE(m_auth.prefs().contains(QStringLiteral("user_role_enrollments_0700000000")));
    // value(0) yields a default request when none was made, so a missing query shows up as a
    // failed expectation instead of an out-of-range access.
    const FakeRequest query = m_backend.requestsTo(QStringLiteral("/rest/v1/user_role_enrollments")).value(0);
    EXPECT_TRUE(query.query.contains("account_id=eq.user-1")) << query.query.toStdString();
}

TEST_F(BackendEnrollmentTest, TheLoadEndsWithTheFarmersPolicyCreditAndCachesNoFacilityType)
{
    addEnrolment({{"role", "farmer"}, {"status", "verified"}});
    addEnrolment({{"role", "aggregator"}, {"status", "verified"}});
    // The facility type lives in this table, not in the enrolment row; the load looks it up and
    // adds it to the aggregator's entry in memory.
    m_backend.table(QStringLiteral("aggregator_facilities"))
        .insert(QJsonObject{{"operator_phone", kPhone}, {"business_name", "Othaya"}, {"primary_facility_type", "wet_mill"}});
    m_backend.onRpc(QStringLiteral("get_farmer_policy_credit_summaries"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{}); });

    runTask(state().loadUserEnrollments(false));

    EXPECT_EQ(state().enrollmentFor(UserRole::aggregator)->value("primary_facility_type").toString(), QStringLiteral("wet_mill"));
    const QString cached = m_auth.prefs().string(kCacheKey).value_or(QString());
    EXPECT_FALSE(cached.contains(QStringLiteral("primary_facility_type"))) << "the cache is written before the application is read";
    // A lower bound, so the test does not depend on how many refreshes one load causes.
    EXPECT_GE(requestCount(QStringLiteral("/rest/v1/rpc/get_farmer_policy_credit_summaries")), 1)
        << "a farmer's load ends by refreshing the policy credit";
}

TEST_F(BackendEnrollmentTest, ConcurrentWorkspaceLoadsShareOneQuery)
{
    addEnrolment({{"role", "farmer"}, {"status", "verified"}});
    // Records the loading count at each notification, which shows when listeners were told as well
    // as how often.
    QList<int> notifiedCounts;
    state().addListener([this, &notifiedCounts] { notifiedCounts.append(state().facilityWorkspaceLoadingCount()); });
    // A QCoro task starts running when it is called and returns at its first suspension. Both
    // loads are therefore under way before runTask is reached, and the second finds the first
    // still pending.
    QCoro::Task<> first = state().loadUserEnrollments(true, true);
    QCoro::Task<> second = state().loadUserEnrollments(true, true);
    EXPECT_EQ(state().facilityWorkspaceLoadingCount(), 2) << "both callers show the loading state";
    // The rise from 0 to 1 notifies; the rise from 1 to 2 does not, because the loading state is
    // already showing.
    EXPECT_EQ(notifiedCounts, QList<int>{1}) << "notified when it first rose";
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/user_role_enrollments")), 1);
    EXPECT_EQ(state().facilityWorkspaceLoadingCount(), 0);
    ASSERT_FALSE(notifiedCounts.isEmpty());
    EXPECT_EQ(notifiedCounts.last(), 0) << "notified after the last fall";
    EXPECT_TRUE(notifiedCounts.contains(1));
    // The shared load is let go once it has finished, so it is not left behind for a later caller
    // to join.
    EXPECT_FALSE(state().pendingWorkspaceEnrollmentLoad);
}

TEST_F(BackendEnrollmentTest, StartingAndAbandoningRoles)
{
    addEnrolment({{"role", "farmer"}, {"status", "verified"}});
    // Acts as the server would: the new draft row goes into the table, where the reload after the
    // call can find it. The reply itself carries no data.
    m_backend.onRpc(QStringLiteral("bootstrap_current_role"), [this](const QJsonObject &p) {
        addEnrolment({{"role", p.value("p_role").toString()}, {"status", "draft"}});
        return FakeReply::json(200, QJsonValue());
    });
    // Deletes every row with the given role, so that the reload no longer sees the draft.
    m_backend.onRpc(QStringLiteral("abandon_draft_role"), [this](const QJsonObject &p) {
        m_backend.table(QStringLiteral("user_role_enrollments")).rows().removeIf([&p](const QJsonObject &r) {
            return r.value("role") == p.value("p_role");
        });
        return FakeReply::json(200, QJsonValue());
    });

    EXPECT_TRUE(runTask(state().startRoleEnrollment(UserRole::aggregator)));
    EXPECT_EQ(state().currentRole, UserRole::aggregator);
    EXPECT_TRUE(state().isRoleAuthorized());
    EXPECT_EQ(state().incompleteDraftRoles(), QList<UserRole>{UserRole::aggregator});

    // Forgets the first bootstrap call, so the count of 0 below covers the second start alone.
    m_backend.clearRequests();
    EXPECT_TRUE(runTask(state().startRoleEnrollment(UserRole::aggregator)));
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/rpc/bootstrap_current_role")), 0) << "already assigned";

    // The farmer role is verified, not a draft, and is refused before any request goes out.
    EXPECT_FALSE(runTask(state().abandonDraftRole(UserRole::farmer)));
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/rpc/abandon_draft_role")), 0);
    EXPECT_TRUE(runTask(state().abandonDraftRole(UserRole::aggregator)));
    EXPECT_TRUE(state().incompleteDraftRoles().isEmpty());

    // Exporter is not assigned yet, so starting it has to go through the bootstrap RPC, which
    // matches this path prefix and receives the 500.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "no"}}), QStringLiteral("/rest/v1/rpc/"));
    EXPECT_FALSE(runTask(state().startRoleEnrollment(UserRole::exporter)));
}

} // namespace
