/*
 * Checks how AppState follows the backend's session and its answers, using a fake backend in place
 * of a server. A typical test signs in to the backend, initialises the state, marks the app as
 * unlocked, then triggers one action and reads the public fields of the state. RPC stubs and table
 * rows registered on the fake backend decide what the server says. The backend session and the
 * app's own unlocked flag are separate things here, and several tests depend on setting one
 * without the other.
 */
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/platform_registry.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include "support/backend_fixture.h"

#include <QtCore/QCoreApplication>

namespace {

// The normalised form, with the leading plus. A stored record without the plus must be brought to
// this text before it counts as the same phone.
const QString kPhone = QStringLiteral("+254712345678");

class BackendSessionTest : public BackendFixture
{
protected:
    // The base fixture is set up before the state is created, and TearDown runs in the opposite
    // order, so the state never outlives the platform set up for it.
    void SetUp() override
    {
        BackendFixture::SetUp();
        state = AppState::createDetached();
    }
    void TearDown() override
    {
        state.reset();
        BackendFixture::TearDown();
    }
    // Creates a real session in the auth client through the one-time code flow. The code is read
    // from the fake backend only after signInWithOtp has finished, because that argument is
    // evaluated in the second statement. AppState is not touched here.
    void signInToBackend()
    {
        SupabaseAuth &auth = Backend::client()->auth();
        runTask(auth.signInWithOtp(kPhone));
        runTask(auth.verifyOtp(QStringLiteral("sms"), kPhone, backend.otpCode()));
    }
    // Sets the fields directly instead of running the app's sign-in. Tests call it after
    // ensureInitialized, since a start leaves isAuthenticated false even when a stored record is
    // accepted.
    void unlock()
    {
        state->isAuthenticated = true;
        state->sessionPhone = kPhone;
    }
    // The cast is unchecked, so the registry must hold a MemorySecureStore. That type gives the
    // tests values(), with which they inspect the stored keys.
    MemorySecureStore &secure() { return static_cast<MemorySecureStore &>(PlatformRegistry::get<SecureStore>()); }

    FakeBackend &backend = m_backend;
    std::unique_ptr<AppState> state;
};

// Signing out of this device is not counted as an expected sign-out: the backend's event
// locks once more, and the sign-in screen then asks for the full sign-in.
TEST_F(BackendSessionTest, SignOutFromDeviceEndsTheBackendSessionAsUnexpected)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();

    runTask(state->signOutFromDevice());
    // Lets events still queued after the task be delivered, so that the checks below see the state
    // after the backend's sign-out event has been handled.
    QCoreApplication::processEvents();

    EXPECT_TRUE(state->sessionRecoveryRequired);
    EXPECT_EQ(state->expectedSignOuts, 0);
    EXPECT_FALSE(state->isAuthenticated);
    // Either outcome passes: no session at all, or a leftover session object that no longer
    // reports itself as valid.
    EXPECT_FALSE(Backend::client()->auth().currentSession().has_value()
                 && Backend::client()->auth().currentSession()->isValid());
}

// Without signInToBackend there is no session whose end could raise an event. A count left above
// zero would make a later, truly unexpected sign-out look expected.
TEST_F(BackendSessionTest, SignOutWithoutBackendSessionExpectsNoEvent)
{
    runTask(state->ensureInitialized());
    unlock();
    runTask(state->signOutFromDevice());
    EXPECT_EQ(state->expectedSignOuts, 0) << "no session, no event: nothing may stay expected";
}

TEST_F(BackendSessionTest, UnexpectedBackendSignOutLocksAndAsksForRecovery)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();

    // Goes straight to the auth client and past AppState, so the state can learn of the sign-out
    // only from the backend's event.
    runTask(Backend::client()->auth().signOut());
    QCoreApplication::processEvents();

    EXPECT_TRUE(state->sessionRecoveryRequired);
    EXPECT_FALSE(state->isAuthenticated);
}

// The stored phone lacks the plus but matches the backend session once normalised. The start then
// takes over phone and name, removes the phone from the store and writes the authenticated flag as
// false: the user is known but the app remains locked.
TEST_F(BackendSessionTest, StartWithMatchingBackendSessionNormalisesPhoneAndDeletesRecord)
{
    signInToBackend();
    runTask(secure().write(QStringLiteral("session_phone"), QStringLiteral("254712345678")));
    runTask(secure().write(QStringLiteral("session_name"), QStringLiteral("Wanjiru")));
    runTask(state->ensureInitialized());
    EXPECT_EQ(state->sessionPhone, kPhone);
    EXPECT_EQ(state->sessionName, QStringLiteral("Wanjiru"));
    EXPECT_FALSE(state->isAuthenticated);
    EXPECT_FALSE(secure().values().contains(QStringLiteral("session_phone")));
    EXPECT_EQ(secure().values().value(QStringLiteral("session_authenticated")), QStringLiteral("false"));
}

// The record belongs to a different phone than the backend session, so it must not fill the
// session. It is deleted all the same.
TEST_F(BackendSessionTest, StartWithAnotherPhoneLeavesSessionEmptyAndDeletesRecord)
{
    signInToBackend();
    runTask(secure().write(QStringLiteral("session_phone"), QStringLiteral("+254700000009")));
    runTask(secure().write(QStringLiteral("session_name"), QStringLiteral("Other")));
    runTask(state->ensureInitialized());
    EXPECT_TRUE(state->sessionPhone.isEmpty());
    EXPECT_FALSE(secure().values().contains(QStringLiteral("session_phone")));
}

TEST_F(BackendSessionTest, DeniedWorkspaceCheckTakesBackStaffRoles)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();
    // Captured by reference, so changing it later changes the reply of the same stub. The
    // permissions stub goes on naming facility_manager in the second round, which means the roles
    // can only disappear because access was denied.
    bool granted = true;
    backend.onRpc(QStringLiteral("has_active_facility_staff_workspace_access"),
                  [&](const QJsonObject &) { return FakeReply::json(200, granted); });
    backend.onRpc(QStringLiteral("current_facility_staff_processing_permissions"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{QStringLiteral("facility_roles"), QJsonArray{QStringLiteral("facility_manager")}},
                                                {QStringLiteral("department_duties"), QJsonArray{QStringLiteral("processing_operator")}}});
    });
    backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                  [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fac-1")); });
    // The row is found through the id returned by the RPC above, so both must say fac-1. Its
    // currency is in lower case to show that the state stores it normalised: ugx becomes UGX.
    backend.table(QStringLiteral("trace_facilities"))
        .insert({{QStringLiteral("facility_id"), QStringLiteral("fac-1")},
                 {QStringLiteral("facility_type"), QStringLiteral("dry_mill")},
                 {QStringLiteral("operating_currency_code"), QStringLiteral("ugx")}});

    runTask(state->refreshFacilityWorkspaceAccessFromServer());
    EXPECT_TRUE(state->hasFacilityStaffWorkspaceAccess);
    EXPECT_TRUE(state->isFacilityManager);
    EXPECT_TRUE(state->departmentDuties.contains(QStringLiteral("processing_operator")));
    EXPECT_EQ(state->activePrimaryFacilityId, QStringLiteral("fac-1"));
    EXPECT_EQ(state->activePrimaryFacilityType, QStringLiteral("dry_mill"));
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("UGX"));
    EXPECT_EQ(state->workspaceAccessCheckedPhone, kPhone);
    EXPECT_TRUE(state->workspaceAccessCheckedAt.isValid());

    granted = false;
    runTask(state->refreshFacilityWorkspaceAccessFromServer());
    EXPECT_FALSE(state->hasFacilityStaffWorkspaceAccess);
    EXPECT_FALSE(state->isFacilityManager) << "a denied check takes back the manager flag";
    EXPECT_TRUE(state->facilityRoles.isEmpty());
    EXPECT_TRUE(state->departmentDuties.isEmpty());
}

TEST_F(BackendSessionTest, BlankActiveFacilityClearsTypeAndCurrency)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();
    state->currentRole = UserRole::aggregator;
    state->activePrimaryFacilityId = QStringLiteral("fac-1");
    state->activePrimaryFacilityType = QStringLiteral("wet_mill");
    state->operatingCurrency = QStringLiteral("UGX");
    // Three spaces are a successful reply without a usable id. It must count as no facility, which
    // also clears the type and puts the currency back from UGX to KES.
    backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                  [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("   ")); });

    runTask(state->refreshActivePrimaryFacilityId());
    EXPECT_TRUE(state->activePrimaryFacilityId.isEmpty());
    EXPECT_TRUE(state->activePrimaryFacilityType.isEmpty());
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("KES"));
    EXPECT_EQ(runTask(state->loadCurrentPrimaryFacilityId()), std::nullopt);
}

TEST_F(BackendSessionTest, ServerRefusedRoleSwitchKeepsTheOldRole)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();
    // Both roles are verified locally, so the refusal has to come from the server's reply.
    state->enrollmentsByRole.insert(QStringLiteral("farmer"), {{QStringLiteral("status"), QStringLiteral("verified")}});
    state->enrollmentsByRole.insert(QStringLiteral("exporter"), {{QStringLiteral("status"), QStringLiteral("verified")}});
    state->refreshAssignedRolesFromEnrollments();
    QJsonObject sent;
    // Keeps the parameters of the call, which proves that the request was sent and named the new
    // role before it was refused.
    backend.onRpc(QStringLiteral("select_current_role"), [&](const QJsonObject &params) {
        sent = params;
        return FakeReply::json(400, QJsonObject{{QStringLiteral("code"), QStringLiteral("P0001")},
                                                {QStringLiteral("message"), QStringLiteral("role not allowed")}});
    });

    EXPECT_FALSE(runTask(state->setCurrentRole(UserRole::exporter)));
    EXPECT_EQ(sent.value(QStringLiteral("p_role")).toString(), QStringLiteral("exporter"));
    EXPECT_EQ(state->currentRole, UserRole::farmer);
    // A refused switch must not count as a workspace change, so the revision stays at its starting
    // value.
    EXPECT_EQ(state->workspaceRevision, 0);
}

TEST_F(BackendSessionTest, ComplianceContextListFallsBackToOfficerCheck)
{
    signInToBackend();
    runTask(state->ensureInitialized());
    unlock();
    // An empty list holds no context, so the yes or no answer of the officer check decides. That
    // answer carries no scope, and the tier therefore reads none although the user is an officer.
    backend.onRpc(QStringLiteral("get_my_compliance_context"),
                  [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{}); });
    backend.onRpc(QStringLiteral("trace_is_compliance_officer"),
                  [](const QJsonObject &) { return FakeReply::json(200, true); });
    runTask(state->refreshComplianceOfficerStatus());
    EXPECT_TRUE(state->isComplianceOfficer);
    EXPECT_EQ(state->complianceScopeTier, QStringLiteral("none"));
}

} // namespace
