#pragma once

#include <QtCore/QDate>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// A competency (training or credential) of one staff member as the competency form
// collects it. `evidencePath` is a local file picked through the FilePicker, or none.
struct FacilityMemberCompetencyInput {
    QDate completed;
    std::optional<QString> evidencePath;
    std::optional<QDate> expires;
    QString notes;
    QString memberPhone;
    QString competencyType;
};

// The facility administration half of AppState: the staff directory, invitations, access
// review, duties and competencies of staff members, the operations monitor's queries and
// the facility's disputes. AppState derives from this class, so every operation is called
// as AppState::<name>. Rows are string-keyed maps exactly as the backend returns them.
//
// Guarded operations first call AppState::requireOnlineAggregator with their label; its
// StateError and every backend failure reach the caller unless said otherwise.
class AppStateFacilityAdmin
{
public:
    // ---- Current facility ----
    // The facility id named by trace_current_primary_facility_id; none when the reply is
    // null, empty or not a text. Unlike loadCurrentPrimaryFacilityId, a failing call (or
    // no backend) reaches the caller.
    QCoro::Task<std::optional<QString>> lookupCurrentFacilityId();

    // ---- Staff ----
    // Guard "Processor staffing readiness"; { ready, processing_operators, quality_approvers }.
    QCoro::Task<QVariantMap> loadProcessorStaffingReadiness();
    // Guard "Facility staff directory" and list_current_facility_staff_directory; when
    // either fails, the facility's active rows of trace_facility_memberships (member_phone
    // descending), and when that select fails, the same with member_phone and member_role
    // only. No facility: StateError "No active facility is assigned."
    QCoro::Task<QList<QVariantMap>> loadFacilityStaff();
    QCoro::Task<QList<QVariantMap>> loadFacilityStaffInvitations();
    // Never fails: no facility or any failure (logged) gives an empty list.
    QCoro::Task<QList<QVariantMap>> loadFacilityMemberDuties(QString memberPhone);
    QCoro::Task<QList<QVariantMap>> loadFacilityMemberCompetencies(QString memberPhone);
    // The facility's active departments, department_code descending.
    QCoro::Task<QList<QVariantMap>> loadProcessorDepartments();
    // Guard "Facility staff access review"; p_notes null when none.
    QCoro::Task<> completeFacilityStaffAccessReview(std::optional<QString> notes);
    QCoro::Task<> revokeFacilityStaffInvitation(QString invitationId);
    // Guard "Facility staff invitation". The phone is sent in the canonical form of the
    // session phone ("0712 345 678" becomes "+254712345678"), so the invited worker's
    // sign-in finds the invitation. A failure after the guard is logged as the
    // "[FacilityStaff] inviteFacilityStaff RPC failed: " block and passed on.
    QCoro::Task<QVariantMap> inviteFacilityStaff(QString name, QString phone, QString role);
    // Guard "Processor staff assignment"; a failure is logged and passed on.
    QCoro::Task<> assignProcessorDepartmentDuty(QString departmentId, QString duty, QString memberPhone);
    // Guard "Facility staff access removal".
    QCoro::Task<> revokeFacilityStaffMember(QString memberPhone, QString reason);
    // The evidence file (when given) goes to bucket "facility-staff-evidence" under a new
    // name (never over another file) and is removed again when the record fails. With a
    // file and no facility: StateError "No active facility is assigned." and nothing is
    // recorded. An expiry before the completion date is sent as none.
    QCoro::Task<> recordFacilityMemberCompetency(FacilityMemberCompetencyInput input);

    // ---- Operations monitor ----
    // Guard "Void dispatch"; waybill and reason trimmed. After the void the user's data is
    // restored from the backend; the answer must be a map (or a list starting with one).
    QCoro::Task<QVariantMap> voidFacilityDispatch(QString reason, QString waybill);
    // Guard "Active dispatch lookup". In-transit dispatches of the facility, newest first,
    // each with batch_count, aggregate_lot_count and aggregate_lot_codes; at most five
    // backend calls whatever their number.
    QCoro::Task<QList<QVariantMap>> loadActiveFacilityDispatches();
    // Guard "Inventory summary".
    QCoro::Task<QList<QVariantMap>> loadFacilityInventorySummary();

    // ---- Disputes ----
    // Guard "Dispute queue"; list_scoped_open_facility_disputes (25), else the open and
    // under-review rows of traceability_disputes, newest first, at most 25.
    QCoro::Task<QList<QVariantMap>> loadFacilityDisputes();
    // Guard "Dispute resolution"; then the role alerts are invalidated.
    QCoro::Task<> resolveTraceabilityDispute(bool accept, QString disputeId, QString resolution);
    // Guard "Exporter receipt disputes".
    QCoro::Task<QList<QVariantMap>> loadSourceExporterQuarantines();
    QCoro::Task<QVariantMap> submitExporterReceiptDispute(QString reason, QString receiptId);

protected:
    AppStateFacilityAdmin() = default;
    ~AppStateFacilityAdmin() = default;

private:
    AppState &facilityAdminCore();
    const AppState &facilityAdminCore() const;
};
