// Who may use which part of the processing floor: read from the user's facility roles and
// department duties (filled only for staff with a workspace) and the facility type.
#include "services/app_state.h"

namespace {

// The match is exact and case-sensitive, so the duty names below must be spelled as they are
// stored in departmentDuties.
bool accessHasDuty(const AppState &s, const char *duty)
{
    return s.departmentDuties.contains(QLatin1String(duty));
}

} // namespace

// Opens to whoever passes one of the two checks that follow: it is the union of the handoff and
// the quality release rules.
bool AppStateProcessing::canAccessProcessingHub() const
{
    const AppState &s = processingCore();
    return s.isFacilityManager || accessHasDuty(s, "processing_operator") || accessHasDuty(s, "quality_approver");
}

bool AppStateProcessing::canAccessIncomingProcessingHandoffs() const
{
    const AppState &s = processingCore();
    return s.isFacilityManager || accessHasDuty(s, "processing_operator");
}

bool AppStateProcessing::canAccessQualityReleases() const
{
    const AppState &s = processingCore();
    return s.isFacilityManager || accessHasDuty(s, "quality_approver");
}

bool AppStateProcessing::canAccessGradeDispatch() const
{
    const AppState &s = processingCore();
    // Tested before the roles, so even a facility manager is refused at a primary wet mill.
    if (s.isPrimaryWetMillFacility())
        return false;
    return s.isFacilityManager || accessHasDuty(s, "quality_approver") || accessHasDuty(s, "processing_operator");
}

bool AppStateProcessing::canAccessMillDispatch() const
{
    const AppState &s = processingCore();
    // The mirror of the grade dispatch rule: a primary dry mill refuses before a role is looked
    // at.
    if (s.isPrimaryDryMillFacility())
        return false;
    const bool staffGrant = s.isFacilityManager || accessHasDuty(s, "processing_operator")
        || s.facilityRoles.contains(QStringLiteral("dispatcher"));
    // At a wet mill the staff grant is the whole answer; the aggregator rule at the end is not
    // reached.
    if (s.isPrimaryWetMillFacility())
        return staffGrant;
    if (staffGrant)
        return true;
    // A user with a staff workspace has to pass by role or duty above. This last way in is for a
    // verified aggregator without such a workspace.
    return s.currentRole == UserRole::aggregator && s.aggregatorAccessState() == AggregatorAccessState::verified
        && !s.hasFacilityStaffWorkspaceAccess;
}

bool AppStateProcessing::isProcessorApproved() const
{
    // Any other status, including the "not_started" that resetProcessingHubSession writes, counts
    // as not approved.
    return processingCore().processorApplicationStatus == QLatin1String("approved");
}
