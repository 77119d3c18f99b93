// The facility manager's staff operations against the fake backend.
#include "facility_admin_fixture.h"
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_auth.h"
#include "services/facility_admin/facility_admin_rules.h"
#include "utils/state_error.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// The normalised form of the number the manager types as " 0712 345 678 ": blanks removed and the
// leading 0 replaced by +254. The fake backend's filter and the worker's sign-in both use it, so
// the three have to agree.
const QString kInvitedWorkerPhone = QStringLiteral("+254712345678");

// Adds to the shared fixture a backend that remembers invitations and a way to take the operator's
// verification away. Tests that need a single reply script it themselves instead of calling
// keepInvitations(). GoogleTest builds a new fixture object for each test, so no invitation
// outlives the test that made it.
class StaffOperationsTest : public FacilityAdminFixture
{
protected:
    // A backend that keeps the facility's invitations: the manager creates and lists them,
    // the invited worker lists those addressed to the worker's session phone and answers.
    void keepInvitations()
    {
        // The handlers capture the fixture and work on the same array, which is how a row created
        // here turns up in both lists and can be answered later. The reply is an array holding the
        // one new row, the form inviteFacilityStaff() accepts.
        m_backend.onRpc(QStringLiteral("invite_facility_staff"), [this](const QJsonObject &params) {
            QJsonObject row;
            // The number is taken before the row is appended, so the first invitation is "inv-1".
            // Rows are never removed from the array, which keeps the ids distinct.
            row.insert(QStringLiteral("invitation_id"), QStringLiteral("inv-%1").arg(invitations.size() + 1));
            row.insert(QStringLiteral("invited_name"), params.value(QStringLiteral("p_name")));
            row.insert(QStringLiteral("invited_phone"), params.value(QStringLiteral("p_phone")));
            row.insert(QStringLiteral("proposed_facility_role"), params.value(QStringLiteral("p_role")));
            row.insert(QStringLiteral("status"), QStringLiteral("pending"));
            row.insert(QStringLiteral("expires_at"), QStringLiteral("2026-12-22T10:00:00Z"));
            invitations.append(row);
            return FakeReply::json(200, QJsonArray{row});
        });
        m_backend.onRpc(QStringLiteral("list_facility_staff_invitations"),
                        [this](const QJsonObject &) { return FakeReply::json(200, invitations); });
        // Compares with the constant phone, so the reply does not depend on who is signed in. An
        // answered invitation drops out because its status is no longer "pending".
        m_backend.onRpc(QStringLiteral("list_my_facility_staff_invitations"), [this](const QJsonObject &) {
            QJsonArray mine;
            for (const QJsonValue &v : invitations)
                if (v.toObject().value(QStringLiteral("invited_phone")).toString() == kInvitedWorkerPhone
                    && v.toObject().value(QStringLiteral("status")).toString() == QLatin1String("pending"))
                    mine.append(v);
            return FakeReply::json(200, mine);
        });
        m_backend.onRpc(QStringLiteral("accept_facility_staff_invitation"), [this](const QJsonObject &params) {
            for (qsizetype i = 0; i < invitations.size(); ++i) {
                QJsonObject row = invitations.at(i).toObject();
                if (row.value(QStringLiteral("invitation_id")) == params.value(QStringLiteral("p_invitation"))) {
                    row.insert(QStringLiteral("status"), params.value(QStringLiteral("p_accept")).toBool()
                                                             ? QStringLiteral("accepted")
                                                             : QStringLiteral("declined"));
                    // toObject() gave a copy of the row, so the changed status has to be written
                    // back; without this, both lists would go on showing the invitation as
                    // pending.
                    invitations.replace(i, row);
                    return FakeReply::json(200, row);
                }
            }
            // Reached when no row has the id asked for; the caller then gets a refusal instead of
            // an empty success.
            return FacilityAdminTest::refusal(QStringLiteral("invitation not found"));
        });
    }
    // With no enrollments the operator no longer passes the verification that the guarded
    // operations ask for. Call it before the operation under test, since it changes the state in
    // place.
    void makeUnverified()
    {
        state->enrollmentsByRole.clear();
    }

    // The rows as the backend would hold them, in order of creation. An answer changes a row's
    // status and leaves its place as it was.
    QJsonArray invitations;
};

TEST_F(StaffOperationsTest, InvitationTypedLocallyIsAcceptedByTheInvitedWorker)
{
    keepInvitations();
    const QVariantMap created =
        runTask(state->inviteFacilityStaff(QStringLiteral("  Mary Wambui "), QStringLiteral(" 0712 345 678 "), QStringLiteral("receiver")));
    // The handler echoes the phone it was sent, so this shows that the number was normalised
    // before it left the app. The next check compares the whole parameter object and shows the
    // name trimmed as well.
    EXPECT_EQ(created.value(QStringLiteral("invited_phone")).toString(), kInvitedWorkerPhone);
    EXPECT_EQ(rpcCalls(QStringLiteral("invite_facility_staff")).last(),
              obj(R"({"p_phone": "+254712345678", "p_name": "Mary Wambui", "p_role": "receiver"})"));
    // A successful invitation invalidates the alerts once; the failure test below expects none.
    EXPECT_EQ(alertInvalidations(), 1);
    EXPECT_EQ(FacilityAdminRules::pendingInvitationCount(runTask(state->loadFacilityStaffInvitations())), 1);

    // The worker signs in with that phone and finds and accepts the invitation.
    runTask(client().auth().signInWithOtp(kInvitedWorkerPhone));
    // Second step of the sign-in: the call before asks for a code, and this one hands back the
    // code the fake backend holds for it.
    runTask(client().auth().verifyOtp(QStringLiteral("sms"), kInvitedWorkerPhone, m_backend.otpCode()));
    // The worker gets a separate AppState while the manager's stays in use, so the two sides meet
    // only through the rows the backend keeps.
    std::unique_ptr<AppState> worker = makeState(kInvitedWorkerPhone);
    const QList<QVariantMap> mine = runTask(worker->loadMyFacilityStaffInvitations());
    // Asserted, not just expected, because first() below must not be called on an empty list.
    ASSERT_EQ(mine.size(), 1);
    const QVariantMap answer =
        runTask(worker->acceptFacilityStaffInvitation(true, mine.first().value(QStringLiteral("invitation_id")).toString()));
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("accepted"));

    // The facility's list shows it accepted, and nothing is pending any more.
    const QList<QVariantMap> listed = runTask(state->loadFacilityStaffInvitations());
    // Still one row, because accepting replaced the pending row instead of adding another.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(FacilityAdminRules::invitationStatusBadge(listed.first()), QStringLiteral("ACCEPTED"));
    EXPECT_FALSE(FacilityAdminRules::invitationRevocable(listed.first()));
    EXPECT_EQ(FacilityAdminRules::pendingInvitationCount(listed), 0);
}

TEST_F(StaffOperationsTest, InvitationFailuresAreLoggedAndPassedOn)
{
    // A list whose first element is a map is accepted; an empty list is not.
    answer(QStringLiteral("invite_facility_staff"), arr(R"([])"));
    // Started before the first call and kept for the whole test, so it gathers the log lines of
    // both failures.
    LogCapture log;
    // Caught by hand because the message is checked too. ADD_FAILURE covers the case where nothing
    // is thrown, which would otherwise pass unnoticed.
    try {
        runTask(state->inviteFacilityStaff(QStringLiteral("A"), QStringLiteral("+254700000009"), QStringLiteral("auditor")));
        ADD_FAILURE() << "an empty reply must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The facility staff invitation service returned an invalid response."));
    }
    // The alerts stay as they were, since no invitation was created.
    EXPECT_EQ(alertInvalidations(), 0);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[FacilityStaff] inviteFacilityStaff RPC failed: ")));

    // The second kind of failure: the backend itself refuses, with a message and a hint. The
    // caller gets the PostgrestException and not a StateError, and the log shows both parts on
    // indented lines of their own.
    m_backend.onRpc(QStringLiteral("invite_facility_staff"), [](const QJsonObject &) {
        return FacilityAdminTest::refusal(QStringLiteral("already a member"), QStringLiteral("revoke first"));
    });
    EXPECT_THROW(runTask(state->inviteFacilityStaff(QStringLiteral("A"), QStringLiteral("0700000009"), QStringLiteral("auditor"))),
                 PostgrestException);
    EXPECT_TRUE(log.text().contains(QStringLiteral("   message: already a member")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("   hint: revoke first")));
    EXPECT_EQ(alertInvalidations(), 0);
}

TEST_F(StaffOperationsTest, GuardedOperationsSendNothingForAnUnverifiedOperator)
{
    // The enrollments go first and the request list is emptied after that, so whatever was sent
    // earlier cannot count against the check that nothing went out.
    makeUnverified();
    m_backend.clearRequests();
    // The guard's message is the operation's label followed by this text, for example "Void
    // dispatch requires a verified, online collection-hub operator." The label in a case is
    // therefore part of what is tested, not just a name for the failure output.
    const QString suffix = QStringLiteral(" requires a verified, online collection-hub operator.");
    const struct {
        const char *label;
        // Each call runs its task to the end inside the function, so the guard's error surfaces in
        // the loop's try block.
        std::function<void()> call;
    } cases[] = {
        {"Processor staffing readiness", [this] { runTask(state->loadProcessorStaffingReadiness()); }},
        {"Facility staff access review", [this] { runTask(state->completeFacilityStaffAccessReview(std::nullopt)); }},
        {"Facility staff invitation",
         [this] { runTask(state->inviteFacilityStaff(QStringLiteral("A"), QStringLiteral("0712"), QStringLiteral("receiver"))); }},
        {"Processor staff assignment",
         [this] { runTask(state->assignProcessorDepartmentDuty(QStringLiteral("d"), QStringLiteral("quality_approver"), QStringLiteral("p"))); }},
        {"Facility staff access removal", [this] { runTask(state->revokeFacilityStaffMember(QStringLiteral("p"), QStringLiteral("left"))); }},
        {"Void dispatch", [this] { runTask(state->voidFacilityDispatch(QStringLiteral("wrong"), QStringLiteral("WB-1"))); }},
        {"Dispute queue", [this] { runTask(state->loadFacilityDisputes()); }},
    };
    for (const auto &c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.label << " ran without the guard";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.label) + suffix);
        }
    }
    // Checked once after all seven calls: none of them may have reached the backend before its
    // guard refused.
    EXPECT_TRUE(m_backend.requests().isEmpty());

    // The directory still falls back to the membership table.
    m_backend.table(QStringLiteral("trace_facility_memberships"))
        .insert(obj(R"({"facility_id": "FAC-HUB-7", "active": true, "member_phone": "+254700000001", "member_name": "Otieno"})"));
    // Unlike the guarded calls, this one does not throw for an unverified operator. It leaves the
    // directory procedure out, as the last check shows, and reads the active memberships of the
    // operator's facility.
    const QList<QVariantMap> rows = runTask(state->loadFacilityStaff());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rpcCalls(QStringLiteral("list_current_facility_staff_directory")).isEmpty());
}

TEST_F(StaffOperationsTest, DirectoryFallbackOrderAndReducedSelect)
{
    // Three active members of the facility, one inactive and one of another facility, so a missing
    // filter would show in the row count. The lower phone is inserted before the higher one, so
    // insertion order cannot pass for the expected descending order.
    FakeTable &memberships = m_backend.table(QStringLiteral("trace_facility_memberships"));
    memberships.insert(obj(R"({"facility_id": "FAC-HUB-7", "active": true, "member_phone": "+254711111111", "member_role": "receiver", "full_name": "B"})"));
    memberships.insert(obj(R"({"facility_id": "FAC-HUB-7", "active": true, "member_phone": "+254799999999", "member_role": "dispatcher", "full_name": "A"})"));
    memberships.insert(obj(R"({"facility_id": "FAC-HUB-7", "active": true, "member_phone": null, "member_role": "auditor"})"));
    memberships.insert(obj(R"({"facility_id": "FAC-HUB-7", "active": false, "member_phone": "+254722222222"})"));
    memberships.insert(obj(R"({"facility_id": "FAC-OTHER", "active": true, "member_phone": "+254733333333"})"));

    // The directory procedure answers something that is not a list: the table decides.
    answer(QStringLiteral("list_current_facility_staff_directory"), obj(R"({"rows": []})"));
    QList<QVariantMap> rows = runTask(state->loadFacilityStaff());
    QStringList phones;
    for (const QVariantMap &row : rows)
        phones.append(row.value(QStringLiteral("member_phone")).toString());
    // Phones run downwards with the null one last: +2547999… comes before +2547111…, and the null
    // reads as an empty string. The order also decides which member rows.first() is in the next
    // check.
    EXPECT_EQ(phones, (QStringList{QStringLiteral("+254799999999"), QStringLiteral("+254711111111"), QString()}));
    EXPECT_EQ(FacilityAdminRules::staffDisplayName(rows.first()), QStringLiteral("A"));

    // The full select fails: the reduced one gives phones and roles only, and is logged.
    LogCapture log;
    // Fails a single request to the table. The directory still answers with an object, so loading
    // falls back to the table, meets this refusal on the full select and tries again with fewer
    // columns.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("column missing")), QStringLiteral("/rest/v1/trace_facility_memberships"));
    rows = runTask(state->loadFacilityStaff());
    ASSERT_EQ(rows.size(), 3);
    // The last read is the retry; the one before it was the full select that failed.
    const auto narrowRead = reads(QStringLiteral("trace_facility_memberships")).last();
    // Names and other columns are given up so that the list can still be shown. The order stays in
    // the request, so the rows come in the same sequence as with the full select.
    EXPECT_TRUE(narrowRead.contains({QStringLiteral("select"), QStringLiteral("member_phone,member_role")}));
    EXPECT_TRUE(narrowRead.contains({QStringLiteral("order"), QStringLiteral("member_phone.desc.nullslast")}));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[FacilityStaff] loadFacilityStaff select * failed: ")));

    // A list from the directory is taken as it is.
    answer(QStringLiteral("list_current_facility_staff_directory"), arr(R"([{"member_phone": "+254700000005"}])"));
    // One row although the table still holds three active members: the directory's list is neither
    // merged with the table nor checked against it.
    EXPECT_EQ(runTask(state->loadFacilityStaff()).size(), 1);

    // Without a facility the fallback fails with the facility message.
    answerFacility(QString());
    // The number 7 is not a list, which forces the fallback. With the list from the step before
    // still in place, the directory's answer would be taken and the missing facility would not
    // matter.
    answer(QStringLiteral("list_current_facility_staff_directory"), QJsonValue(7));
    try {
        runTask(state->loadFacilityStaff());
        ADD_FAILURE() << "no facility";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No active facility is assigned."));
    }
}

TEST_F(StaffOperationsTest, DutiesThroughTheInnerEmbedAndDepartmentsByCode)
{
    // The key and the relation let the fake backend join a duty to its department through
    // department_id, which the embedded select relies on.
    m_backend.table(QStringLiteral("facility_departments")).setKey({QStringLiteral("department_id")});
    m_backend.relateManyToOne(QStringLiteral("facility_department_memberships"), QStringLiteral("facility_departments"),
                              QStringLiteral("department_id"));
    FakeTable &departments = m_backend.table(QStringLiteral("facility_departments"));
    // Two departments qualify; "Old" is inactive and "Elsewhere" belongs to another facility, so
    // each of the two filters has a row to reject.
    departments.insert(obj(R"({"department_id": "d1", "department_name": "Reception", "department_code": "A-REC", "facility_id": "FAC-HUB-7", "active": true})"));
    departments.insert(obj(R"({"department_id": "d2", "department_name": "Quality", "department_code": "Q-LAB", "facility_id": "FAC-HUB-7", "active": true})"));
    departments.insert(obj(R"({"department_id": "d3", "department_name": "Old", "department_code": "Z-OLD", "facility_id": "FAC-HUB-7", "active": false})"));
    departments.insert(obj(R"({"department_id": "d9", "department_name": "Elsewhere", "department_code": "X", "facility_id": "FAC-OTHER", "active": true})"));
    FakeTable &duties = m_backend.table(QStringLiteral("facility_department_memberships"));
    // A duty row holds no facility of its own. The first two share a phone and differ in whose
    // department they point to; the third is for another member.
    duties.insert(obj(R"({"department_id": "d2", "member_phone": "+254700000001", "duty": "quality_approver"})"));
    duties.insert(obj(R"({"department_id": "d9", "member_phone": "+254700000001", "duty": "processing_operator"})"));
    duties.insert(obj(R"({"department_id": "d1", "member_phone": "+254700000002", "duty": "reception_operator"})"));

    const QList<QVariantMap> mine = runTask(state->loadFacilityMemberDuties(QStringLiteral("+254700000001")));
    // The duty in d9 must go because its department belongs to another facility. An inner embed
    // drops such a row altogether, where an outer one would keep it with no department.
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine.first().value(QStringLiteral("duty")).toString(), QStringLiteral("quality_approver"));
    EXPECT_EQ(mine.first().value(QStringLiteral("facility_departments")).toMap().value(QStringLiteral("department_name")).toString(),
              QStringLiteral("Quality"));

    const QList<QVariantMap> active = runTask(state->loadProcessorDepartments());
    QStringList codes;
    for (const QVariantMap &row : active)
        codes.append(row.value(QStringLiteral("department_code")).toString());
    // Codes run downwards, so "Q-LAB" comes before "A-REC", the reverse of the order they were
    // inserted in.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("Q-LAB"), QStringLiteral("A-REC")}));

    // No facility: no duties (never a failure), departments fail.
    answerFacility(QString());
    // The duties are an extra on the member's page, so a missing facility gives an empty list,
    // while the same condition makes loadProcessorDepartments() throw.
    EXPECT_TRUE(runTask(state->loadFacilityMemberDuties(QStringLiteral("+254700000001"))).isEmpty());
    EXPECT_THROW(runTask(state->loadProcessorDepartments()), StateError);
    // A failing facility lookup reaches the departments' caller as its own error.
    m_backend.onRpc(QStringLiteral("trace_current_primary_facility_id"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("lookup broke")); });
    // A lookup that fails is kept apart from one that finds no facility: the caller sees the
    // backend's own "lookup broke" and not the message about an unassigned facility.
    try {
        runTask(state->loadProcessorDepartments());
        ADD_FAILURE() << "the lookup failure must reach the caller";
    } catch (const PostgrestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("lookup broke"));
    }
    // The lookup is still broken here. The duties swallow the same error that the departments
    // passed on, and the log line is the only trace left of it.
    LogCapture log;
    EXPECT_TRUE(runTask(state->loadFacilityMemberDuties(QStringLiteral("+254700000001"))).isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("[FacilityStaff] loadFacilityMemberDuties error: ")));
}

TEST_F(StaffOperationsTest, ReviewRevokeAndAssignmentParameters)
{
    // These four procedures reply without a body, and the calls must treat that as success.
    for (const char *procedure : {"complete_facility_staff_access_review", "revoke_facility_staff_invitation",
                                  "assign_processor_department_duty", "revoke_facility_staff_member"})
        m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) { return FakeReply::empty(); });
    runTask(state->completeFacilityStaffAccessReview(std::nullopt));
    runTask(state->completeFacilityStaffAccessReview(QStringLiteral("Audit summary: Duties Confirmed.")));
    const QList<QJsonObject> reviews = rpcCalls(QStringLiteral("complete_facility_staff_access_review"));
    ASSERT_EQ(reviews.size(), 2);
    // Review notes left out are sent as an explicit null. The whole object is compared, so leaving
    // the key out would fail here.
    EXPECT_EQ(reviews.at(0), obj(R"({"p_notes": null})"));
    EXPECT_EQ(reviews.at(1), obj(R"({"p_notes": "Audit summary: Duties Confirmed."})"));

    runTask(state->revokeFacilityStaffInvitation(QStringLiteral("inv-4")));
    EXPECT_EQ(rpcCalls(QStringLiteral("revoke_facility_staff_invitation")).last(), obj(R"({"p_invitation": "inv-4"})"));
    // The count stands at one after two reviews and one revocation: withdrawing an invitation
    // refreshes the alerts, and completing a review does not.
    EXPECT_EQ(alertInvalidations(), 1);

    // The blanks around the phone are removed before sending; department and duty are codes and go
    // out as given. The removal below trims the reason in the same way as the phone.
    runTask(state->assignProcessorDepartmentDuty(QStringLiteral("d2"), QStringLiteral("quality_approver"), QStringLiteral(" +254700000001 ")));
    EXPECT_EQ(rpcCalls(QStringLiteral("assign_processor_department_duty")).last(),
              obj(R"({"p_department": "d2", "p_phone": "+254700000001", "p_duty": "quality_approver"})"));
    runTask(state->revokeFacilityStaffMember(QStringLiteral(" +254700000001"), QStringLiteral(" left the mill ")));
    EXPECT_EQ(rpcCalls(QStringLiteral("revoke_facility_staff_member")).last(),
              obj(R"({"p_phone": "+254700000001", "p_reason": "left the mill"})"));

    // The procedure answers with a list holding one row, and the caller gets that row as a map.
    answer(QStringLiteral("processor_staffing_readiness"), arr(R"([{"ready": true, "processing_operators": 2}])"));
    EXPECT_TRUE(runTask(state->loadProcessorStaffingReadiness()).value(QStringLiteral("ready")).toBool());
    // An answer of the wrong form is an error for competencies; they have no second source, unlike
    // the staff directory, which turns to the membership table.
    answer(QStringLiteral("list_facility_member_competencies"), obj(R"({"not": "a list"})"));
    EXPECT_THROW(runTask(state->loadFacilityMemberCompetencies(QStringLiteral("+254700000001"))), StateError);
}

TEST_F(StaffOperationsTest, CompetencyEvidenceIsStoredWithTheRecordOrNotAtAll)
{
    // The blank and the parentheses are there on purpose, to show how the name is cleaned for
    // storage.
    const QString file = tempPath(QStringLiteral("first aid (2026).pdf"));
    {
        // The inner block closes the file before the upload reads it, so the contents are on disk
        // by then.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 certificate");
    }
    m_backend.onRpc(QStringLiteral("record_facility_member_competency"), [](const QJsonObject &) { return FakeReply::empty(); });
    // One input serves the whole test. Later steps change single fields of it, so what was set
    // earlier still applies further down.
    FacilityMemberCompetencyInput input;
    input.completed = QDate(2026, 3, 2);
    input.expires = QDate(2028, 3, 2);
    input.evidencePath = file;
    input.notes = QStringLiteral("  St John course ");
    input.memberPhone = QStringLiteral("+254700000001");
    input.competencyType = QStringLiteral("first_aid");
    runTask(state->recordFacilityMemberCompetency(input));
    const QJsonObject sent = rpcCalls(QStringLiteral("record_facility_member_competency")).last();
    const QString path = sent.value(QStringLiteral("p_evidence")).toString();
    // The stored name carries the time in microseconds, worked out here as the test clock's
    // milliseconds times 1000. This matches because the clock stands still unless a test advances
    // it.
    const QString micros = QString::number(clock().now().toMSecsSinceEpoch() * 1000);
    // The path is facility, member phone, then time and cleaned file name. The blank and each
    // parenthesis become "_", so "first aid (2026).pdf" turns into "first_aid__2026_.pdf", with
    // two in a row where the blank meets the opening parenthesis.
    EXPECT_EQ(path, QStringLiteral("FAC-HUB-7/+254700000001/") + micros + QStringLiteral("-first_aid__2026_.pdf"));
    // The store's key starts with the bucket, while the record holds the path without it. Code
    // that reads the evidence back has to name the bucket separately.
    EXPECT_EQ(m_backend.objects().value(QStringLiteral("facility-staff-evidence/") + path), QByteArray("%PDF-1.4 certificate"));
    EXPECT_EQ(sent.value(QStringLiteral("p_completed")).toString(), QStringLiteral("2026-03-02"));
    EXPECT_EQ(sent.value(QStringLiteral("p_expires")).toString(), QStringLiteral("2028-03-02"));
    EXPECT_EQ(sent.value(QStringLiteral("p_notes")).toString(), QStringLiteral("St John course"));

    // A refused record removes its evidence again and passes the refusal on.
    m_backend.objects().clear();
    m_backend.onRpc(QStringLiteral("record_facility_member_competency"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("unknown type")); });
    // Moves the time on so that the second upload gets a path of its own, 5,000,000 microseconds
    // after the first.
    clock().advance(std::chrono::seconds(5));
    EXPECT_THROW(runTask(state->recordFacilityMemberCompetency(input)), PostgrestException);
    // The store was emptied before this attempt, so anything found here would be a file left
    // behind by the refused record.
    EXPECT_TRUE(m_backend.objects().isEmpty());

    // A file with no facility: refused before anything is stored or recorded.
    answerFacility(QString());
    // Earlier steps of this test have uploaded and recorded; without clearing their requests, the
    // two checks for silence below could not hold.
    m_backend.clearRequests();
    try {
        runTask(state->recordFacilityMemberCompetency(input));
        ADD_FAILURE() << "a file without a facility must be refused";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("No active facility is assigned."));
    }
    EXPECT_TRUE(rpcCalls(QStringLiteral("record_facility_member_competency")).isEmpty());
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/storage/")).isEmpty());

    // Without a file the record goes out with no evidence; both dates are sent unchanged, an
    // expiry before the completion date too.
    m_backend.onRpc(QStringLiteral("record_facility_member_competency"), [](const QJsonObject &) { return FakeReply::empty(); });
    // The facility is still missing at this point, and the record goes through all the same: the
    // facility is needed for the evidence path, not for the record itself.
    input.evidencePath.reset();
    input.expires = QDate(2026, 1, 1);
    runTask(state->recordFacilityMemberCompetency(input));
    // Compares all six parameters at once, so the absent evidence must go out as null and not be
    // left out.
    EXPECT_EQ(rpcCalls(QStringLiteral("record_facility_member_competency")).last(),
              obj(R"({"p_phone": "+254700000001", "p_type": "first_aid", "p_completed": "2026-03-02", "p_expires": "2026-01-01",
                      "p_evidence": null, "p_notes": "St John course"})"));
}

} // namespace
