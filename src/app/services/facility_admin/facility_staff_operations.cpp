// The facility manager's staff operations: directory, readiness, invitations, access
// review, departments, duties, competencies and the end of a member's access.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/auth/auth_support.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "services/facility_admin/facility_staff_errors.h"
#include "services/phone_text.h"
#include "utils/json_rows.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Only declares the category, which facility_staff_errors.cpp defines. Defining it here as well
// would clash at link time.
Q_DECLARE_LOGGING_CATEGORY(lcFacilityStaff)

AppState &AppStateFacilityAdmin::facilityAdminCore()
{
    // The cast has no runtime check: it relies on this object being the base part of an AppState.
    return static_cast<AppState &>(*this);
}

const AppState &AppStateFacilityAdmin::facilityAdminCore() const
{
    return static_cast<const AppState &>(*this);
}

namespace {

// Separates an empty list, which is a valid answer, from a reply that is no list at all, which
// throws the caller's message.
QList<QVariantMap> staffListReply(const QJsonValue &reply, const QString &message)
{
    if (!reply.isArray())
        throw StateError(message);
    return JsonRows::objectMaps(reply.toArray());
}

// Used where an operation cannot go on without a facility; loadFacilityMemberDuties answers with
// an empty list instead.
const QString kNoActiveFacility = QStringLiteral("No active facility is assigned.");

} // namespace

// Asks the backend which facility the session belongs to; nothing is cached here, so each call is
// a round trip. " F-7 " gives "F-7", while null, a non-string or blank text gives no facility. A
// failed call throws, so an empty result means that the backend answered without one.
QCoro::Task<std::optional<QString>> AppStateFacilityAdmin::lookupCurrentFacilityId()
{
    AppState &s = facilityAdminCore();
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
    std::optional<QString> id;
    if (reply.isString() && !reply.toString().trimmed().isEmpty())
        id = reply.toString().trimmed();
    co_return id;
}

// Nothing is replaced by a default here: a failed call or a reply that rpcMap rejects reaches the
// caller as an exception.
QCoro::Task<QVariantMap> AppStateFacilityAdmin::loadProcessorStaffingReadiness()
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Processor staffing readiness"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("processor_staffing_readiness"));
    co_return AppState::rpcMap(reply, QStringLiteral("The processor staffing readiness service returned an invalid response."));
}

// Tries three sources, from the richest to the plainest: the directory procedure, the full
// membership rows, then two columns of the same rows. A failure in the first step, the online
// check included, or a reply that is not an array leads to the second. Rows from different sources
// carry different keys, so readers must allow for missing ones.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityStaff()
{
    AppState &s = facilityAdminCore();
    bool directoryFailed = false;
    try {
        s.requireOnlineAggregator(QStringLiteral("Facility staff directory"));
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_current_facility_staff_directory"));
        // An empty array is a complete answer and is returned as such; only a reply of another
        // type moves on to the table.
        if (reply.isArray()) {
            QList<QVariantMap> rows = JsonRows::objectMaps(reply.toArray());
            co_return rows;
        }
        directoryFailed = true;
    } catch (...) {
        directoryFailed = true;
    }
    Q_UNUSED(directoryFailed);
    // The table reads name the facility themselves, unlike the procedure, so its id is needed from
    // here on. A failed lookup ends the load.
    const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
    if (!facilityId)
        throw StateError(kNoActiveFacility);
    SupabaseClient &client = AuthSupport::client();
    // Keeps the failure for the warning below. The narrower query has to wait until the handler
    // has ended, because co_await is not allowed inside one.
    std::exception_ptr wideFailure;
    try {
        PostgrestQuery query = client.from(QStringLiteral("trace_facility_memberships"));
        query.select(QStringLiteral("*"))
            .eq(QStringLiteral("facility_id"), *facilityId)
            .eq(QStringLiteral("active"), true)
            .order(QStringLiteral("member_phone"), false, PostgrestQuery::Nulls::last);
        const QJsonArray rows = co_await query.rows();
        QList<QVariantMap> out = JsonRows::objectMaps(rows);
        co_return out;
    } catch (...) {
        wideFailure = std::current_exception();
    }
    qCWarning(lcFacilityStaff).noquote() << QStringLiteral("⚠️ [FacilityStaff] loadFacilityStaff select * failed: ")
            + FacilityStaffErrors::responseErrorText(wideFailure);
    // Applies the same filters and order but asks for phone and role only, so these rows have none
    // of the name fields that staffDisplayName looks for. This is the last source, and its failure
    // reaches the caller.
    PostgrestQuery narrow = client.from(QStringLiteral("trace_facility_memberships"));
    narrow.select(QStringLiteral("member_phone,member_role"))
        .eq(QStringLiteral("facility_id"), *facilityId)
        .eq(QStringLiteral("active"), true)
        .order(QStringLiteral("member_phone"), false, PostgrestQuery::Nulls::last);
    const QJsonArray narrowRows = co_await narrow.rows();
    co_return JsonRows::objectMaps(narrowRows);
}

// Makes no online check of its own; being offline shows up as whatever the backend call throws.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityStaffInvitations()
{
    AppState &s = facilityAdminCore();
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_facility_staff_invitations"));
    co_return staffListReply(reply, QStringLiteral("The facility staff invitation list returned an invalid response."));
}

// Duties are treated as optional detail: a failed lookup or query is logged and gives an empty
// list. An operator without a facility gets the same result without a log line, so an empty list
// does not prove that the member has no duties.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityMemberDuties(QString memberPhone)
{
    QList<QVariantMap> out;
    try {
        const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
        if (!facilityId)
            co_return out;
        SupabaseClient &client = AuthSupport::client();
        PostgrestQuery query = client.from(QStringLiteral("facility_department_memberships"));
        // The !inner join makes the facility filter act on the membership rows themselves. With a
        // plain embed, PostgREST would still return the member's rows from other facilities, only
        // with the department left null.
        query.select(QStringLiteral("*, facility_departments!inner(department_name, department_code, facility_id)"))
            .eq(QStringLiteral("facility_departments.facility_id"), *facilityId)
            .eq(QStringLiteral("member_phone"), memberPhone);
        const QJsonArray rows = co_await query.rows();
        out = JsonRows::objectMaps(rows);
    } catch (...) {
        qCWarning(lcFacilityStaff).noquote() << QStringLiteral("⚠️ [FacilityStaff] loadFacilityMemberDuties error: ")
                + FacilityStaffErrors::responseErrorText(std::current_exception());
        out.clear();
    }
    co_return out;
}

// Unlike the duties above, a failure here is not hidden: errors of the call and replies that are
// not a list both throw.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadFacilityMemberCompetencies(QString memberPhone)
{
    AppState &s = facilityAdminCore();
    QJsonObject params;
    params.insert(QStringLiteral("p_phone"), memberPhone);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_facility_member_competencies"), params);
    co_return staffListReply(reply, QStringLiteral("The facility competency list returned an invalid response."));
}

// Lists only departments marked active. A missing facility throws, so an empty list means that the
// facility has no active department.
QCoro::Task<QList<QVariantMap>> AppStateFacilityAdmin::loadProcessorDepartments()
{
    const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
    if (!facilityId)
        throw StateError(kNoActiveFacility);
    SupabaseClient &client = AuthSupport::client();
    PostgrestQuery query = client.from(QStringLiteral("facility_departments"));
    query.select(QStringLiteral("*"))
        .eq(QStringLiteral("facility_id"), *facilityId)
        .eq(QStringLiteral("active"), true)
        .order(QStringLiteral("department_code"), false, PostgrestQuery::Nulls::last);
    const QJsonArray rows = co_await query.rows();
    co_return JsonRows::objectMaps(rows);
}

// Absent notes are sent as an explicit null, so p_notes is part of every call. Notes that are
// present but empty go out as an empty text, not as null.
QCoro::Task<> AppStateFacilityAdmin::completeFacilityStaffAccessReview(std::optional<QString> notes)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Facility staff access review"));
    QJsonObject params;
    if (notes)
        params.insert(QStringLiteral("p_notes"), *notes);
    else
        params.insert(QStringLiteral("p_notes"), QJsonValue(QJsonValue::Null));
    co_await s.backendRpc(QStringLiteral("complete_facility_staff_access_review"), params);
}

// The alerts are invalidated after the procedure has succeeded; a refused revocation leaves them
// alone.
QCoro::Task<> AppStateFacilityAdmin::revokeFacilityStaffInvitation(QString invitationId)
{
    AppState &s = facilityAdminCore();
    QJsonObject params;
    params.insert(QStringLiteral("p_invitation"), invitationId);
    co_await s.backendRpc(QStringLiteral("revoke_facility_staff_invitation"), params);
    s.invalidateRoleAlerts();
}

// Returns the backend's map for the new invitation. A failure is logged with the operation's name
// and then rethrown for the screen to word.
QCoro::Task<QVariantMap> AppStateFacilityAdmin::inviteFacilityStaff(QString name, QString phone, QString role)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Facility staff invitation"));
    // The invited worker signs in with the canonical phone; an invitation stored as typed
    // ("0712 345 678") would never be found for that session.
    const QString canonicalPhone = FacilityAdminRules::invitationPhone(phone);
    std::exception_ptr failure;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_phone"), canonicalPhone);
        params.insert(QStringLiteral("p_name"), name.trimmed());
        params.insert(QStringLiteral("p_role"), role);
        const QJsonValue reply = co_await s.backendRpc(QStringLiteral("invite_facility_staff"), params);
        // Checked inside the try, so an unusable reply is logged like a refusal and the alerts are
        // not invalidated.
        QVariantMap result = AppState::rpcMap(reply, QStringLiteral("The facility staff invitation service returned an invalid response."));
        s.invalidateRoleAlerts();
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only through the handler, since the success path returns inside the try; failure is
    // therefore set when it is rethrown.
    FacilityStaffErrors::logRpcFailure(QStringLiteral("inviteFacilityStaff"), failure);
    std::rethrow_exception(failure);
}

// The three arguments are all QStrings in the order department, duty, phone, so a swapped pair
// compiles. The phone is only trimmed here, not brought to the canonical form as for an
// invitation, so it should be passed as the membership stores it.
QCoro::Task<> AppStateFacilityAdmin::assignProcessorDepartmentDuty(QString departmentId, QString duty, QString memberPhone)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Processor staff assignment"));
    std::exception_ptr failure;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_department"), departmentId);
        params.insert(QStringLiteral("p_phone"), memberPhone.trimmed());
        params.insert(QStringLiteral("p_duty"), duty);
        co_await s.backendRpc(QStringLiteral("assign_processor_department_duty"), params);
        // Without this return a successful call would run on to the rethrow below with a null
        // failure.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    FacilityStaffErrors::logRpcFailure(QStringLiteral("assignProcessorDepartmentDuty"), failure);
    std::rethrow_exception(failure);
}

// Phone and reason are trimmed before sending. Failures go to the caller without a log entry of
// their own.
QCoro::Task<> AppStateFacilityAdmin::revokeFacilityStaffMember(QString memberPhone, QString reason)
{
    AppState &s = facilityAdminCore();
    s.requireOnlineAggregator(QStringLiteral("Facility staff access removal"));
    QJsonObject params;
    params.insert(QStringLiteral("p_phone"), memberPhone.trimmed());
    params.insert(QStringLiteral("p_reason"), reason.trimmed());
    co_await s.backendRpc(QStringLiteral("revoke_facility_staff_member"), params);
}

// The evidence is uploaded first, then the record is written with its path. If the record fails,
// the uploaded file is removed again, so a refused competency does not leave an orphan in storage.
// A failed upload ends the call before the record is attempted.
QCoro::Task<> AppStateFacilityAdmin::recordFacilityMemberCompetency(FacilityMemberCompetencyInput input)
{
    AppState &s = facilityAdminCore();
    // Looked up even when no file was chosen, so a failed lookup stops the record too. Without a
    // file an empty answer is accepted, because the facility is needed only for the storage path.
    const std::optional<QString> facilityId = co_await lookupCurrentFacilityId();
    // A chosen file must be stored with the record; dropping it silently while the form
    // says "Evidence attached" would record a competency without its evidence.
    if (input.evidencePath && !facilityId)
        throw StateError(kNoActiveFacility);
    SupabaseClient &client = AuthSupport::client();
    std::optional<QString> storedPath;
    if (input.evidencePath && facilityId) {
        // Opened before the upload, so an unreadable file stops the operation with nothing stored
        // and nothing recorded. The whole file is then read into memory.
        QFile file(*input.evidencePath);
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("The evidence file could not be read."));
        const QByteArray bytes = file.readAll();
        // Milliseconds scaled to microseconds, so the last three digits are always zero:
        // 1700000000123 becomes 1700000000123000. Two files of the same name for one member get
        // different paths only when their milliseconds differ.
        const qint64 micros = Clock::current().now().toMSecsSinceEpoch() * 1000;
        // Only the file's name enters the path, not the local folders: "my cert.pdf" ends up as
        // "my_cert.pdf" after the timestamp.
        const QString path = FacilityAdminRules::competencyEvidencePath(*facilityId, input.memberPhone, micros,
                                                                       QFileInfo(*input.evidencePath).fileName());
        StorageUploadOptions options;
        // With upsert off, storage refuses a path that already exists instead of replacing
        // evidence stored earlier.
        options.upsert = false;
        options.cacheControl = QStringLiteral("3600");
        StorageBucket bucket = client.storage().from(QStringLiteral("facility-staff-evidence"));
        co_await bucket.upload(path, bytes, options);
        // Set only after the upload has succeeded, so the removal below touches only a file that
        // this call stored.
        storedPath = path;
    }
    std::exception_ptr failure;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_phone"), input.memberPhone);
        params.insert(QStringLiteral("p_type"), input.competencyType);
        // Dates travel as plain ISO days such as "2026-03-05", without a time or zone that could
        // shift the day.
        params.insert(QStringLiteral("p_completed"), input.completed.toString(Qt::ISODate));
        // Both dates unchanged, also an expiry that lies before the completion date.
        if (input.expires)
            params.insert(QStringLiteral("p_expires"), input.expires->toString(Qt::ISODate));
        else
            params.insert(QStringLiteral("p_expires"), QJsonValue(QJsonValue::Null));
        // Without a file the parameter is an explicit null rather than left out, as for a missing
        // expiry.
        if (storedPath)
            params.insert(QStringLiteral("p_evidence"), *storedPath);
        else
            params.insert(QStringLiteral("p_evidence"), QJsonValue(QJsonValue::Null));
        params.insert(QStringLiteral("p_notes"), input.notes.trimmed());
        co_await s.backendRpc(QStringLiteral("record_facility_member_competency"), params);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The removal waits until the handler above has ended, because it needs co_await. It has its
    // own try: if it fails, the file stays in storage and a warning is logged, but that error must
    // not replace the one that made the record fail.
    if (storedPath) {
        try {
            StorageBucket bucket = client.storage().from(QStringLiteral("facility-staff-evidence"));
            const QStringList paths{*storedPath};
            co_await bucket.remove(paths);
        } catch (...) {
            qCWarning(lcFacilityStaff).noquote() << QStringLiteral("⚠️ [FacilityStaff] evidence removal failed: ")
                    + FacilityStaffErrors::responseErrorText(std::current_exception());
        }
    }
    // The caller gets the failure of the record, whether or not the removal worked.
    std::rethrow_exception(failure);
}
