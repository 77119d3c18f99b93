// Where a signed-in account lands: pending staff invitations first, then an unfinished
// registration of the only workspace role, then the farmer KYC wizard, then the role
// picker or the workspace.
#include "services/app_state.h"

#include "services/auth/auth_support.h"

#include <qcoro/qcorotask.h>

namespace {

// Uses the caller's counter when one is given, otherwise the length of the invitation list. Both
// are awaited inside the try, so errors thrown while waiting end as 0 too.
QCoro::Task<int> countInvitationsSafely(AppStateAuth::InvitationCounter counter, AppState *state)
{
    // A listing that fails counts as no invitation: the router must not stay on its
    // waiting page.
    try {
        if (counter)
            co_return co_await counter();
        const QList<QVariantMap> invitations = co_await state->loadMyFacilityStaffInvitations();
        co_return static_cast<int>(invitations.size());
    } catch (const std::exception &error) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] Facility invitation listing failed: ")
                + QString::fromUtf8(error.what());
    } catch (...) {
        qCWarning(lcSignIn).noquote() << "[AuthRole] Facility invitation listing failed";
    }
    co_return 0;
}

// After a failure here the route is chosen from whatever roles the state holds at that point.
QCoro::Task<> hydrateSafely(AppState *state)
{
    try {
        co_await state->hydrateAuthorizedRoleForRouting();
    } catch (const std::exception &error) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRole] Role hydration for routing failed: ")
                + QString::fromUtf8(error.what());
    }
}

QCoro::Task<> refreshComplianceSafely(AppState *state)
{
    try {
        co_await state->refreshComplianceOfficerStatus();
    } catch (...) {
        // The compliance refresh reports its own failures.
    }
}

} // namespace

QString AppStateAuth::registrationRouteFor(UserRole role)
{
    switch (role) {
    case UserRole::farmer: return QStringLiteral("/kyc_onboarding");
    case UserRole::aggregator: return QStringLiteral("/aggregator/register");
    case UserRole::agrovet: return QStringLiteral("/agrovet/register");
    case UserRole::exporter: return QStringLiteral("/exporter/register");
    }
    // Reached only by a value outside the four cases; it gets the farmer route.
    return QStringLiteral("/kyc_onboarding");
}

// Decides from the current state alone and waits for nothing, so the roles must be loaded
// beforehand. The first matching rule wins: with 2 invitations the answer is the invitations page
// even if a registration is unfinished.
QString AppStateAuth::postAuthRouteFor(int invitationCount) const
{
    const AppState &s = core();
    if (invitationCount > 0)
        return QStringLiteral("/facility-invitations");
    if (s.assignedRoles.isEmpty())
        return QStringLiteral("/role_selection");
    const std::optional<UserRole> resume = roleNeedingOnboardingResume();
    // An unfinished role takes over the landing only while there is at most one workspace role.
    // With two, say farmer and an unfinished exporter, the account goes on to the checks below.
    if (resume && workspaceRoles().size() <= 1)
        return registrationRouteFor(*resume);
    if (s.currentRole == UserRole::farmer && isFarmerKycReadinessRestricted())
        return QStringLiteral("/kyc_onboarding");
    if (s.roleAuthorized)
        return isMultiRole() ? QStringLiteral("/role_picker") : QStringLiteral("/dashboard");
    return QStringLiteral("/role_selection");
}

// Gathers what postAuthRouteFor needs and then asks it. An empty string means the caller's
// stillWanted turned false meanwhile; it is not a route and must not be navigated to.
QCoro::Task<QString> AppStateAuth::evaluatePostAuthRoute(InvitationCounter countInvitations,
                                                         std::function<bool()> stillWanted)
{
    AppState &s = core();
    AppState *state = &s;
    // A missing stillWanted counts as always wanted. The captured reference stays valid across the
    // awaits because the parameter lives in the coroutine frame.
    auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };

    // The three gatherings run together; each handles its own failure.
    QCoro::Task<int> invitations = countInvitationsSafely(countInvitations, state);
    QCoro::Task<> hydration = hydrateSafely(state);
    QCoro::Task<> compliance = refreshComplianceSafely(state);
    // The tasks were already started when they were created, so the wait is about as long as the
    // slowest of them and not the sum.
    const int invitationCount = co_await std::move(invitations);
    co_await std::move(hydration);
    co_await std::move(compliance);
    if (!wanted())
        co_return QString();

    if (invitationCount <= 0 && !s.assignedRoles.isEmpty()) {
        const std::optional<UserRole> resume = roleNeedingOnboardingResume();
        const bool resumes = resume && workspaceRoles().size() <= 1;
        // The conditions around this load repeat the first rules of postAuthRouteFor, so the store
        // is not loaded for an account that will land on another page. A change to the order there
        // has to be made here too.
        if (!resumes && s.currentRole == UserRole::agrovet && isWorkspaceEligible(UserRole::agrovet)) {
            co_await s.loadOperatorStore();
            // Asked again because loading the store is another wait during which the caller may
            // have moved on.
            if (!wanted())
                co_return QString();
        }
    }
    co_return postAuthRouteFor(invitationCount);
}
