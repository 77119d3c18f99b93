/*
 * Turns a route's processing gate and the user's state into one of three outcomes, and supplies
 * the words shown when the outcome is not open. A route name is first resolved to its gate, which
 * the decision then tests for approval and for the access kind. The texts are chosen separately,
 * from the access string or the application status, and nothing here changes state.
 */
#include "screens/shell/processing_access.h"

#include "navigation/route_table.h"
#include "services/app_state.h"

namespace ProcessingAccess {

namespace {

// Staff membership splits the check. Without it the access kind hardly matters: a "manager" gate
// not open to non-staff is refused even if isFacilityManager is set, and "millDispatch" alone
// still gets its own test.
bool isAllowed(const AppState &state, const RouteTable::Gate &gate)
{
    const QString &access = gate.access;
    if (!state.hasFacilityStaffWorkspaceAccess) {
        if (gate.openToNonStaff)
            return true;
        return access == QLatin1String("millDispatch") && state.canAccessMillDispatch();
    }
    if (access == QLatin1String("manager"))
        return state.isFacilityManager;
    if (access == QLatin1String("processing"))
        return state.canAccessIncomingProcessingHandoffs();
    if (access == QLatin1String("quality"))
        return state.canAccessQualityReleases();
    if (access == QLatin1String("millDispatch"))
        return state.canAccessMillDispatch();
    if (access == QLatin1String("gradeDispatch"))
        return state.canAccessGradeDispatch();
    // An access string that matches none of the kinds above is refused, so a new kind needs its
    // own branch here.
    return false;
}

} // namespace

Outcome decide(const AppState &state, const RouteTable::Gate &gate)
{
    // Open here means only that no processing gate objects; other gate kinds are not judged.
    if (gate.kind != RouteTable::GateKind::processing)
        return Outcome::open;
    // Tested before access, so a user who lacks both approval and the duty gets approvalLock, not
    // denied.
    if (gate.approvalRequired && !state.isProcessorApproved())
        return Outcome::approvalLock;
    return isAllowed(state, gate) ? Outcome::open : Outcome::denied;
}

const RouteTable::Gate *gateOfRoute(const QString &route)
{
    // An unknown route and a route with another gate kind both give null. Otherwise the pointer
    // refers into the table entry and is not the caller's to delete.
    const RouteTable::RouteEntry *entry = RouteTable::find(route);
    if (!entry || entry->gate.kind != RouteTable::GateKind::processing)
        return nullptr;
    return &entry->gate;
}

QString accessPhrase(const QString &access)
{
    if (access == QLatin1String("manager"))
        return QStringLiteral("a Facility Manager assignment");
    if (access == QLatin1String("processing"))
        return QStringLiteral("an active Processing Operator duty");
    if (access == QLatin1String("quality"))
        return QStringLiteral("an active Quality Approver duty");
    if (access == QLatin1String("millDispatch"))
        return QStringLiteral("Facility Manager, Processing Operator, or Dispatcher access");
    // Also the answer for "gradeDispatch", which has no branch of its own, and for unknown
    // strings.
    return QStringLiteral("Facility Manager, Processing Operator, or Quality Approver access");
}

LockTexts approvalLockTexts(const QString &status)
{
    if (status == QLatin1String("submitted") || status == QLatin1String("under_review"))
        return {QStringLiteral("hourglass"), QStringLiteral("Processor approval pending"),
                QStringLiteral("This facility has submitted a processor registration that is currently awaiting "
                               "review. Processing operations will unlock once approved."),
                QStringLiteral("View Application Status")};
    if (status == QLatin1String("rejected") || status == QLatin1String("expired")
        || status == QLatin1String("changes_requested")) {
        // The status is put into the sentence as words, so "changes_requested" reads "changes
        // requested".
        QString words = status;
        words.replace(QLatin1Char('_'), QLatin1Char(' '));
        return {QStringLiteral("lock"), QStringLiteral("Processor registration requires update"),
                QStringLiteral("This facility's processor registration is ") + words
                    + QStringLiteral(". Please update your registration or compliance documents to restore operational "
                                     "access."),
                QStringLiteral("Review Application")};
    }
    // Reached for an empty status and for values not matched above.
    return {QStringLiteral("lock"), QStringLiteral("Processor registration required"),
            QStringLiteral("Processing operations are locked until this facility completes processor registration and "
                           "obtains approval."),
            QStringLiteral("Start Registration")};
}

} // namespace ProcessingAccess
