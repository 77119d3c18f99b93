// The staff roster: member cards, readiness, the invitations badge, the invitation dialog,
// duties and the end of a member's access.
#include "staff_floor_host.h"

#include "navigation/page_catalogue.h"
#include "navigation/page_registry.h"
#include "screens/exporter/exporter_responsive_layout.h"
#include "screens/facility_admin/facility_staff_detail_screen.h"
#include "screens/facility_admin/facility_staff_screen.h"
#include "widgets/word_capitalization.h"

#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Each test drives a roster screen over a fake backend whose handlers read the fields `staff`,
// `invitations` and `inviteRefusal` at the time of each call. A test therefore shapes an answer by
// changing a field or replacing a handler before open(), reload() or the click that triggers the
// read; a change made later shows only after another read.
class FacilityStaffScreenTest : public StaffFloorHostFixture
{
protected:
    void SetUp() override
    {
        StaffFloorHostFixture::SetUp();
        // The rows differ in what a card can take its title from: a name with spaces around it, a
        // phone alone, and a null display name beside a phone that is no number. The second also
        // lacks a role. Tests use the positions, so index 0 is +254712000001 and index 1 is
        // +254733000002.
        staff = arr(R"([
            {"member_name": "  mary wambui ", "member_phone": "+254712000001", "member_role": "quality_inspector"},
            {"member_phone": "+254733000002"},
            {"display_name": null, "member_phone": "office desk", "member_role": "receiver"}
        ])");
        // Two of the four rows count as pending, whatever the case of the word, which gives the
        // badge its 2.
        invitations = arr(R"([{"status": "pending"}, {"status": "Pending"}, {"status": "accepted"}, {"invited_name": "no status"}])");
        m_backend.onRpc(QStringLiteral("list_current_facility_staff_directory"),
                        [this](const QJsonObject &) { return FakeReply::json(200, staff); });
        // The backend's staffing readiness of these three members: two of them hold the
        // processing duty and one the quality approval.
        answer(QStringLiteral("processor_staffing_readiness"),
               obj(R"({"ready": true, "processing_operators": 2, "quality_approvers": 1})"));
        m_backend.onRpc(QStringLiteral("list_facility_staff_invitations"),
                        [this](const QJsonObject &) { return FakeReply::json(200, invitations); });
        // Stands in for the server's side of an invitation. A non-empty `inviteRefusal` is checked
        // first, so a refused call adds no row; an accepted one appends a pending row that the
        // next read of the invitation list returns.
        m_backend.onRpc(QStringLiteral("invite_facility_staff"), [this](const QJsonObject &params) {
            if (!inviteRefusal.isEmpty())
                return FacilityAdminTest::refusal(inviteRefusal, QStringLiteral("Ask the worker for another number"));
            QJsonObject row{{"status", "pending"}, {"invited_phone", params.value(QStringLiteral("p_phone"))}};
            invitations.append(row);
            return FakeReply::json(200, row);
        });
        // The table gets its key but no rows, so a test that never calls addDepartment() opens the
        // duty dialog with nothing to choose.
        m_backend.table(QStringLiteral("facility_departments")).setKey({QStringLiteral("department_id")});
        m_backend.onRpc(QStringLiteral("assign_processor_department_duty"), [](const QJsonObject &) { return FakeReply::empty(); });
        m_backend.onRpc(QStringLiteral("revoke_facility_staff_member"), [](const QJsonObject &) { return FakeReply::empty(); });
    }
    // Returns the screen once its first loads are over, so that tests can look at widgets straight
    // away. The wait uses EXPECT because a fatal ASSERT cannot be used in a function that returns
    // a value; after a timeout the failure is recorded and the test goes on.
    FacilityStaffScreen *open(bool embedded = false)
    {
        FacilityStaffScreen *screen = host_<FacilityStaffScreen>(1000, 820, embedded);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
        settle();
        return screen;
    }
    // Adds an active department of the admin's facility. The tests call it before open(), so the
    // row is there for whatever reads the table afterwards.
    void addDepartment(const char *id, const char *code, const char *name)
    {
        QJsonObject row{{"department_id", id}, {"department_code", code}, {"department_name", name}, {"facility_id", kAdminFacility},
                        {"active", true}};
        m_backend.table(QStringLiteral("facility_departments")).setKey({QStringLiteral("department_id")});
        m_backend.table(QStringLiteral("facility_departments")).insert(row);
    }
    // Triggers `action` of the member card at `index`.
    void memberAction(int index, const char *action)
    {
        QList<QFrame *> cards;
        // findChildren() also returns hidden cards, which would shift the positions. Only visible
        // ones are counted, so `index` follows the cards on show.
        for (QFrame *card : host->findChildren<QFrame *>(QStringLiteral("staffMemberCard")))
            if (card->isVisible())
                cards.append(card);
        // A failed ASSERT here leaves this helper only, not the test that called it. The callers
        // each assert waitForModal() next, which stops them if no dialog came up.
        ASSERT_LT(index, cards.size());
        // The action is found by its object name below the card and triggered directly, so no menu
        // has to be opened first.
        QAction *found = cards.at(index)->findChild<QAction *>(QString::fromLatin1(action));
        ASSERT_NE(found, nullptr);
        found->trigger();
        settle();
    }
    // Reads through the found field without a null check, so the dialog must be open and the field
    // visible; the same holds for sendEnabled().
    QString inviteFieldText(const char *name) { return visible<QLineEdit>(QString::fromLatin1(name))->text(); }
    void typeInto(const char *name, const QString &text)
    {
        auto *edit = visible<QLineEdit>(QString::fromLatin1(name));
        ASSERT_NE(edit, nullptr);
        // Clearing first matters for the phone field, which opens with "+254" in it: typing "0712
        // 345 678" would otherwise be added behind that prefix.
        edit->clear();
        // Real key events are sent instead of setText(), because the capitals in the name field
        // come from handling typed keys.
        QTest::keyClicks(edit, text);
        settle();
    }
    bool sendEnabled() { return visible<QAbstractButton>(QStringLiteral("staffInviteSend"))->isEnabled(); }

    QJsonArray staff;
    QJsonArray invitations;
    // Empty means that invitations are accepted. Any other text becomes the message of the
    // refusal.
    QString inviteRefusal;
};

// Goes through one screen's states in order: loaded, pulled down, failed, retried. Each step
// relies on the widgets and handlers the one before it left behind.
TEST_F(FacilityStaffScreenTest, MembersReadinessAndThePendingBadge)
{
    FacilityStaffScreen *screen = open();
    // The first title has lost its outer spaces. The second and third fall back to the phone
    // field, even where that holds "office desk".
    EXPECT_EQ(textsOf(QStringLiteral("staffMemberTitle")),
              (QStringList{QStringLiteral("mary wambui"), QStringLiteral("+254733000002"), QStringLiteral("office desk")}));
    // The third avatar is "M" although "office desk" has no such letter, so the avatar is not
    // simply cut from the title shown.
    EXPECT_EQ(textsOf(QStringLiteral("staffAvatar")), (QStringList{QStringLiteral("M"), QStringLiteral("2"), QStringLiteral("M")}));
    // Only the member with both a name and a phone has a phone line.
    EXPECT_EQ(textsOf(QStringLiteral("staffMemberPhone")), QStringList{QStringLiteral("+254712000001")});
    // Underscores turn into spaces and the letters into capitals. A missing role still yields an
    // entry, an empty one, which keeps the three texts in step with the three cards.
    EXPECT_EQ(textsOf(QStringLiteral("staffMemberRole")),
              (QStringList{QStringLiteral("QUALITY INSPECTOR"), QString(), QStringLiteral("RECEIVER")}));
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessTitle")), QStringLiteral("Processing staffing ready"));
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessCounts")), QStringLiteral("Processing operators: 2 · Quality approvers: 1"));
    // Both spellings of pending count; the accepted one and the one without a status do not.
    EXPECT_EQ(screen->pendingInvitationBadge(), 2);
    EXPECT_EQ(textOf(QStringLiteral("staffInvitationsBadge")), QStringLiteral("2"));
    EXPECT_NE(visible(QStringLiteral("staffInviteButton")), nullptr);
    look(QStringLiteral("facility_staff_roster"));

    // Pulled down, the roster reloads.
    const qsizetype directoryReads = rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size();
    visible<ExporterListView>(QStringLiteral("exporterListView"))->pullToRefresh();
    // The new read is awaited before loadsSettled(), which could still be true from the opening
    // load and would end the wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() > directoryReads; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));

    // A failed roster read is a failure, not an empty roster: it says what failed and offers
    // "Retry", with no invitation prompt. A failed readiness read leaves the thin bar in the
    // card's place; a failed invitation read shows no badge.
    m_backend.onRpc(QStringLiteral("list_current_facility_staff_directory"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("directory down")); });
    m_backend.onRpc(QStringLiteral("processor_staffing_readiness"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("readiness down")); });
    // The memberships table is refused along with the directory call, so no member rows can come
    // from that path either.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("memberships down")), QStringLiteral("/rest/v1/trace_facility_memberships"), 2);
    // The invitation list is answered here with a single accepted row. Nothing is pending, and at
    // a count of zero the badge is not shown at all.
    invitations = arr(R"([{"status": "accepted"}])");
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
    settle();
    EXPECT_EQ(visible(QStringLiteral("staffNoMembers")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("staffMemberCard")), nullptr);
    // The text on screen is a general one; the backend's own words, "directory down", do not
    // appear in it.
    EXPECT_EQ(textOf(QStringLiteral("staffMembersFailedText")), QStringLiteral("Failed to load facility members: The server could not send these records right now."));
    EXPECT_NE(visible(QStringLiteral("staffReadinessProgress")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("staffReadinessCard")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("staffReadinessFailed")), nullptr);
    EXPECT_EQ(visible(QStringLiteral("staffInvitationsBadge")), nullptr);
    look(QStringLiteral("facility_staff_roster_failed_loads"));
    // The narrow width serves the next picture only. The width is set back afterwards so that the
    // retry runs in the same layout as the start.
    host->resize(560, 820);
    look(QStringLiteral("facility_staff_roster_failed_loads_narrow"));
    host->resize(1000, 820);

    // "Retry" reads again; answered, the roster and the readiness card come back.
    m_backend.onRpc(QStringLiteral("list_current_facility_staff_directory"),
                    [this](const QJsonObject &) { return FakeReply::json(200, staff); });
    // Both answers are replaced before the click, since "Retry" sends its reads from there. The
    // readiness title checked below shows that it reads the readiness again too, not just the
    // roster.
    answer(QStringLiteral("processor_staffing_readiness"), obj(R"({"ready": false, "processing_operators": 1})"));
    visible<QPushButton>(QStringLiteral("staffMembersFailedRetry"))->click();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
    settle();
    EXPECT_EQ(textsOf(QStringLiteral("staffMemberTitle")).size(), 3);
    EXPECT_EQ(visible(QStringLiteral("staffMembersFailed")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessTitle")), QStringLiteral("Staffing action needed"));
}

// Four processing operators over the three members listed cannot be confirmed from the
// roster: the card is not the green "ready" one and says why.
TEST_F(FacilityStaffScreenTest, ReadinessCountsAboveTheListedMembersAreNotCalledReady)
{
    // Replaces the fixture's counts before the screen opens. The backend says ready, but 4
    // operators against 3 listed members outweighs that flag, and the counts line still shows the
    // 4 as received.
    answer(QStringLiteral("processor_staffing_readiness"),
           obj(R"({"ready": true, "processing_operators": 4, "quality_approvers": 1})"));
    open();
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessTitle")), QStringLiteral("Staffing cannot be confirmed"));
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessCounts")), QStringLiteral("Processing operators: 4 · Quality approvers: 1"));
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessNote")),
              QStringLiteral("The readiness check counts 4 processing operators, but 3 members are listed. Reload to check "
                             "again."));
    look(QStringLiteral("facility_staff_roster_counts_beyond_members_1000"));
    // Only the pictures differ from here on: the same loaded screen is shown at phone width, with
    // no new read asked for by the test.
    host->resize(390, 820);
    look(QStringLiteral("facility_staff_roster_counts_beyond_members_390"));
}

TEST_F(FacilityStaffScreenTest, AnEmptyRosterInvitesAWorker)
{
    // An empty answer is a successful read, unlike the refused one in the first test, so it leads
    // to the prompt and not to the failure panel. It is set before open() because the handler
    // reads `staff` when called.
    staff = QJsonArray();
    open();
    EXPECT_EQ(textOf(QStringLiteral("staffNoMembers")), QStringLiteral("No active facility members yet. Invite a worker to get started."));
    EXPECT_EQ(visible(QStringLiteral("staffMembersFailed")), nullptr);
}

TEST_F(FacilityStaffScreenTest, EmbeddedRosterHasAHeaderCardAndNoTopBar)
{
    // The answer has no counts at all; the card is expected to show each missing one as 0.
    answer(QStringLiteral("processor_staffing_readiness"), obj(R"({"ready": false})"));
    FacilityStaffScreen *screen = open(true);
    EXPECT_TRUE(screen->isEmbedded());
    EXPECT_EQ(visible(QStringLiteral("topBarBackButton")), nullptr);
    EXPECT_NE(visible(QStringLiteral("facilityStaffHeader")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessTitle")), QStringLiteral("Staffing action needed"));
    EXPECT_EQ(textOf(QStringLiteral("staffReadinessCounts")), QStringLiteral("Processing operators: 0 · Quality approvers: 0"));
    look(QStringLiteral("facility_staff_roster_embedded"));
}

// Follows one invitation through the rules for sending, a refusal, a second attempt with the same
// entries and a reopened form. The order matters: the accepted call uses what was typed before the
// refusal.
TEST_F(FacilityStaffScreenTest, InviteDialogStoresTheCanonicalPhoneAndKeepsEntriesOnRefusal)
{
    open();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteButton")));
    ASSERT_TRUE(waitForModal());
    settle();
    EXPECT_EQ(inviteFieldText("staffInviteName"), QString());
    EXPECT_EQ(inviteFieldText("staffInvitePhone"), QStringLiteral("+254"));
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffInviteRole"))->currentText(), QStringLiteral("Reception / Receiver"));
    EXPECT_FALSE(sendEnabled());
    look(QStringLiteral("facility_staff_invite_dialog"));

    typeInto("staffInviteName", QStringLiteral("J"));
    // The phone already holds nine digits here, 254712345, so the one-letter name is all that
    // keeps the button disabled.
    typeInto("staffInvitePhone", QStringLiteral("+254 712 345"));
    EXPECT_FALSE(sendEnabled()) << "one character is no name";
    // The name field starts each typed word with a capital.
    typeInto("staffInviteName", QStringLiteral("joseph kariuki"));
    EXPECT_EQ(inviteFieldText("staffInviteName"), QStringLiteral("Joseph Kariuki"));
    EXPECT_TRUE(sendEnabled()) << "+254 and six digits make nine";
    // One digit less gives 25471234, eight digits, and the button goes back to disabled although
    // the name is still valid.
    typeInto("staffInvitePhone", QStringLiteral("+254 712 34"));
    EXPECT_FALSE(sendEnabled());

    // A refusal shows in the banner and in the snack bar; the entries stay.
    typeInto("staffInvitePhone", QStringLiteral("0712 345 678"));
    auto *role = visible<QComboBox>(QStringLiteral("staffInviteRole"));
    // Index 2 is "Storekeeper", which is sent as "storekeeper". Choosing something other than the
    // default shows that the refusal does not reset the role.
    role->setCurrentIndex(2);
    inviteRefusal = QStringLiteral("This number already has a pending invitation");
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteSend")));
    // The shown message is the refusal's text followed by its second part, the hint, in brackets.
    const QString shown = QStringLiteral("This number already has a pending invitation (Ask the worker for another number)");
    ASSERT_TRUE(waitForNotice(shown));
    EXPECT_EQ(textOf(QStringLiteral("staffInviteErrorText")), shown);
    EXPECT_EQ(inviteFieldText("staffInviteName"), QStringLiteral("Joseph Kariuki"));
    EXPECT_EQ(inviteFieldText("staffInvitePhone"), QStringLiteral("0712 345 678"));
    EXPECT_EQ(role->currentText(), QStringLiteral("Storekeeper"));
    look(QStringLiteral("facility_staff_invite_refused"));

    // Sent again: stored under the session phone's form; the roster reloads.
    inviteRefusal.clear();
    // Taken before sending, so that the wait below needs a read made after the invitation and is
    // not met by the one from open().
    const qsizetype listsBefore = rpcCalls(QStringLiteral("list_facility_staff_invitations")).size();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteSend")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Invitation created successfully.")));
    ASSERT_TRUE(waitForNoModal());
    // The phone was typed as "0712 345 678". The leading 0 has given way to +254 and the spaces
    // are gone, while the name is sent with the capitals the field put in.
    EXPECT_EQ(rpcCalls(QStringLiteral("invite_facility_staff")).last(),
              obj(R"({"p_phone": "+254712345678", "p_name": "Joseph Kariuki", "p_role": "storekeeper"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_facility_staff_invitations")).size() > listsBefore; }, 5000));
    // One invalidation after two sends, not one for each.
    EXPECT_EQ(alertInvalidations(), 1);

    // Opened again, the form starts afresh.
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteButton")));
    ASSERT_TRUE(waitForModal());
    settle();
    EXPECT_EQ(inviteFieldText("staffInviteName"), QString());
    EXPECT_EQ(inviteFieldText("staffInvitePhone"), QStringLiteral("+254"));
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffInviteRole"))->currentText(), QStringLiteral("Reception / Receiver"));
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteCancel")));
    EXPECT_TRUE(waitForNoModal());
    // The two calls are the refused one and the accepted one; opening the form again and
    // cancelling it added none.
    EXPECT_EQ(rpcCalls(QStringLiteral("invite_facility_staff")).size(), 2);
}

// Presses the area beside the dialog twice: once with the form untouched, where it closes, and
// once with a name typed, where it must stay with the entry kept.
TEST_F(FacilityStaffScreenTest, APressBesideTheInviteDialogClosesItOnlyWhileNothingIsTyped)
{
    open();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteButton")));
    ASSERT_TRUE(waitForModal());
    settle();
    {
        // A QPointer turns null when the modal is deleted, so it can be tested after the press,
        // where a plain pointer might dangle.
        QPointer<ResponsiveModal> modal(ResponsiveModal::of(visible<QLineEdit>(QStringLiteral("staffInviteName"))));
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        EXPECT_TRUE(waitForNoModal());
    }
    settle();
    EXPECT_TRUE(rpcCalls(QStringLiteral("invite_facility_staff")).isEmpty());
    // Hidden notices may remain as children of the host, so each one's visibility is checked and
    // not whether any exist.
    for (ToastWidget *notice : host->findChildren<ToastWidget *>())
        EXPECT_FALSE(notice->isVisible()) << notice->fullMessage().toStdString();

    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteButton")));
    ASSERT_TRUE(waitForModal());
    settle();
    typeInto("staffInviteName", QStringLiteral("Joseph"));
    {
        QPointer<ResponsiveModal> modal(ResponsiveModal::of(visible<QLineEdit>(QStringLiteral("staffInviteName"))));
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        QTest::qWait(150); // a short wait shows that it stays
        // Both parts are needed: the pointer shows that the modal was not deleted, and isVisible()
        // that it was not merely hidden.
        ASSERT_TRUE(modal && modal->isVisible());
    }
    EXPECT_EQ(inviteFieldText("staffInviteName"), QStringLiteral("Joseph"));
    // "Cancel" closes the dialog even with text typed; only the press beside it is held back.
    ASSERT_TRUE(clickVisible(QStringLiteral("staffInviteCancel")));
    EXPECT_TRUE(waitForNoModal());
    EXPECT_TRUE(rpcCalls(QStringLiteral("invite_facility_staff")).isEmpty());
}

// "B-PROC" ranks above "A-RECV" by code, and "dep-b" above "dep-a" by id. By name "Reception"
// would come last, so the expected choice shows that names do not decide it.
TEST_F(FacilityStaffScreenTest, DutyAssignmentPreselectsTheHighestDepartment)
{
    addDepartment("dep-a", "A-RECV", "Reception");
    addDepartment("dep-b", "B-PROC", "Processing floor");
    open();
    memberAction(0, "staffAssignDutyAction");
    ASSERT_TRUE(waitForModal());
    settle();
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffDutyDepartment"))->currentText(), QStringLiteral("Processing floor"));
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffDutyDuty"))->currentText(), QStringLiteral("Processing Operator"));
    look(QStringLiteral("facility_staff_assign_duty"));
    // Index 2 is sent as "quality_approver". Moving away from the preselected duty proves that the
    // call carries the choice made and not the default.
    visible<QComboBox>(QStringLiteral("staffDutyDuty"))->setCurrentIndex(2);
    ASSERT_TRUE(clickVisible(QStringLiteral("staffDutyAssign")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Duty assigned.")));
    // The department travels as its id, "dep-b", not as the code or the name shown in the list.
    EXPECT_EQ(rpcCalls(QStringLiteral("assign_processor_department_duty")).last(),
              obj(R"({"p_department": "dep-b", "p_phone": "+254712000001", "p_duty": "quality_approver"})"));

    // Offline: the guard's message, and nothing is sent.
    ASSERT_TRUE(QTest::qWaitFor([this] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() == 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return visible<QFrame>(QStringLiteral("staffMemberCard")) != nullptr; }, 5000));
    // open()'s result was not kept above, so the roster is taken from the navigator, where it is
    // the current page again after the dialog.
    FacilityStaffScreen *screen = qobject_cast<FacilityStaffScreen *>(navigator->currentWidget());
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
    settle();
    // Switched off only after the reload that follows the first assignment has finished, so that
    // going offline affects the second assignment alone.
    state->isOnline = false;
    // The dialog still opens offline. The guard acts when "Assign" is pressed, and the call count
    // stays at the 1 made while online.
    memberAction(1, "staffAssignDutyAction");
    ASSERT_TRUE(waitForModal());
    settle();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffDutyAssign")));
    EXPECT_TRUE(waitForNotice(QStringLiteral("Processor staff assignment requires a verified, online collection-hub operator.")));
    EXPECT_EQ(rpcCalls(QStringLiteral("assign_processor_department_duty")).size(), 1);
}

TEST_F(FacilityStaffScreenTest, WithoutDepartmentsAssignStaysDisabled)
{
    open();
    memberAction(0, "staffAssignDutyAction");
    ASSERT_TRUE(waitForModal());
    settle();
    // The duty dialog opens without departments too; it is the assign button that prevents sending
    // a duty without one.
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffDutyDepartment"))->count(), 0);
    EXPECT_FALSE(visible<QAbstractButton>(QStringLiteral("staffDutyAssign"))->isEnabled());
    ASSERT_TRUE(clickVisible(QStringLiteral("staffDutyCancel")));
    EXPECT_TRUE(waitForNoModal());
    EXPECT_TRUE(rpcCalls(QStringLiteral("assign_processor_department_duty")).isEmpty());
}

// Ends the access of the member who has neither name nor role, which shows that the phone is
// enough to identify the row.
TEST_F(FacilityStaffScreenTest, EndAccessSendsAnEmptyReasonAndReloads)
{
    FacilityStaffScreen *screen = open();
    const qsizetype directoryReads = rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size();
    memberAction(1, "staffEndAccessAction");
    ASSERT_TRUE(waitForModal());
    settle();
    look(QStringLiteral("facility_staff_end_access"));
    ASSERT_TRUE(clickVisible(QStringLiteral("staffEndAccessConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !rpcCalls(QStringLiteral("revoke_facility_staff_member")).isEmpty(); }, 5000));
    // No reason was typed, and the parameter is sent as an empty string instead of being left out.
    EXPECT_EQ(rpcCalls(QStringLiteral("revoke_facility_staff_member")).last(), obj(R"({"p_phone": "+254733000002", "p_reason": ""})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() > directoryReads; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
}

// Counts directory reads to tell which pages reload the roster on return. The counts build on each
// other: the detail page adds to the opening read, and `afterDetail` is then the base for the two
// pages that follow.
TEST_F(FacilityStaffScreenTest, MemberPageAndInvitationListReloadTheRosterWhenLeft)
{
    FacilityStaffScreen *screen = open();
    const qsizetype directoryReads = rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size();
    QFrame *card = visible<QFrame>(QStringLiteral("staffMemberCard"));
    ASSERT_NE(card, nullptr);
    // Without a position the click would land in the middle of the card; this one goes near its
    // upper left.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 20));
    settle();
    ASSERT_EQ(navigator->routeStack().size(), 2);
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("FacilityStaffDetailScreen"));
    navigator->pop();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() > directoryReads; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));

    // The access review left without recording reloads nothing.
    const qsizetype afterDetail = rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffAccessReviewButton")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/aggregator/facility-access-review"));
    // The review page reads the directory itself once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() == afterDetail + 1; }, 5000));
    navigator->pop();
    settle();
    QTest::qWait(50); // a reload would have been asked by now
    // Still one above `afterDetail`, which is the review page's own read. A reload of the roster
    // on return would have made it two.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size(), afterDetail + 1);

    ASSERT_TRUE(clickVisible(QStringLiteral("staffInvitationsButton")));
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/aggregator/facility-invitations"));
    navigator->pop();
    settle();
    // The count is now `afterDetail` + 2: one read by the review page and one after leaving the
    // invitation list, which reloads the roster even though nothing was changed there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_current_facility_staff_directory")).size() == afterDetail + 2; }, 5000));
}

TEST(FacilityStaffPagesTest, RosterAndMonitorReplaceTheirStandIns)
{
    // Emptied first, so that what contains() finds below was put there by registerAll() and not by
    // an earlier test.
    PageRegistry::clear();
    PageCatalogue::registerAll();
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("FacilityStaffScreen")));
    EXPECT_TRUE(PageRegistry::contains(QStringLiteral("OperationsMonitorScreen")));
    // Left filled: later tests in this executable build pages from the whole catalogue.
}

} // namespace

TEST(WordCapitalization, TypedWordsStartWithACapital)
{
    struct Case {
        const char *typed;
        const char *shown;
    };
    // The cases cover double and leading spaces, capitals already inside a word, and characters
    // that do not begin a new word: after the apostrophe in "o'neil" and after the digit in "2nd"
    // the letter stays small.
    const Case cases[] = {
        {"oren kasuvi", "Oren Kasuvi"},
        {"jane  wanjiru mwangi", "Jane  Wanjiru Mwangi"},
        {"McDonald o'neil", "McDonald O'neil"},
        {"ANN", "ANN"},
        {"2nd floor", "2nd Floor"},
        {" leading", " Leading"},
    };
    for (const Case &c : cases) {
        QLineEdit edit;
        WordCapitalization::install(&edit);
        // textEdited is emitted for edits by the user and not for setText(), so a capital put in
        // by the program without that signal, or with an extra one, would show in the count.
        QSignalSpy edited(&edit, &QLineEdit::textEdited);
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown)) << c.typed;
        // qstrlen() counts bytes, which equals the number of keys because the cases are plain
        // ASCII. A case with other letters would need its characters counted.
        EXPECT_EQ(edited.count(), int(qstrlen(c.typed))) << "each key is an edit: " << c.typed;
    }
    // A letter typed inside a word, text put in by the program and a Ctrl key stay as they are.
    QLineEdit edit;
    WordCapitalization::install(&edit);
    edit.setText(QStringLiteral("jane doe"));
    // Position 2 lies between "a" and "n", inside a word, so the "x" stays small.
    edit.setCursorPosition(2);
    QTest::keyClicks(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("jaxne doe"));
    // "jaxne " is six characters long, so position 6 is just before "doe". The typed "q" now
    // starts the word and becomes a capital, and the "d" behind it is left alone.
    edit.setCursorPosition(6);
    QTest::keyClicks(&edit, QStringLiteral("q"));
    EXPECT_EQ(edit.text(), QStringLiteral("jaxne Qdoe"));
    // Ctrl+A must still select everything and put no "A" into the text. The selection it makes is
    // what the next key replaces.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), edit.text());
    // Over a selection that starts a word, the typed letter replaces it in capitals.
    QTest::keyClicks(&edit, QStringLiteral("m"));
    EXPECT_EQ(edit.text(), QStringLiteral("M"));
}
