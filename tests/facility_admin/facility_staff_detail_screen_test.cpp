// The staff member page: the member card, duties, competencies and the competency form
// with its evidence file.
#include "staff_floor_host.h"

#include "screens/facility_admin/facility_staff_detail_screen.h"
#include "support/fake_clock.h"
#include "support/scripted_file_picker.h"
#include "widgets/date_picker_dialog.h"

#include <QtCore/QFile>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Hosts the page for one member on a backend whose training records and refusals the tests can
// change. Data has to be in place before open(), because the page reads it on opening. The form
// tests then open the dialog, fill it in and wait for competencyFinished before looking at what
// was sent.
class FacilityStaffDetailScreenTest : public StaffFloorHostFixture
{
protected:
    void SetUp() override
    {
        StaffFloorHostFixture::SetUp();
        // The form's default completion date and the stamp in the evidence path both come from
        // this clock, so they can be compared exactly.
        clock().setNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
        competencies = arr(R"([
            {"competency_type": "food_hygiene", "completed_at": "2026-02-01", "expires_at": "2027-02-01", "status": "valid"},
            {"competency_type": "quality_moisture_grading", "completed_at": "2024-01-05", "expires_at": "2025-01-05", "status": "expired"}
        ])");
        // Reads `competencies` when the call arrives, so a test can empty the list before it opens
        // the page.
        m_backend.onRpc(QStringLiteral("list_facility_member_competencies"),
                        [this](const QJsonObject &) { return FakeReply::json(200, competencies); });
        m_backend.onRpc(QStringLiteral("record_facility_member_competency"), [this](const QJsonObject &) {
            if (refuseRecord)
                return FacilityAdminTest::refusal(QStringLiteral("Evidence is required for this competency"));
            return FakeReply::empty();
        });
        m_backend.table(QStringLiteral("facility_department_memberships"));
        // Lets a read of the memberships bring the department's row along, which is where the
        // department name on a duty comes from.
        m_backend.relateManyToOne(QStringLiteral("facility_department_memberships"), QStringLiteral("facility_departments"),
                                  QStringLiteral("department_id"));
    }
    FacilityStaffDetailScreen *open(const QVariantMap &member)
    {
        auto *screen = host_<FacilityStaffDetailScreen>(900, 820, member);
        // Waits for the loads to settle, not for a certain widget, because a failed or empty load
        // settles as well.
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
        settle();
        return screen;
    }
    // Call it before open(): the page reads the duties when it opens.
    void addDuty(const char *json) { m_backend.table(QStringLiteral("facility_department_memberships")).insert(obj(json)); }
    // Picks `day` in the date picker that is open now.
    void pickDate(const QDate &day)
    {
        // A failed ASSERT in here ends only this helper. The calling test carries on and then
        // fails on the button's text.
        ASSERT_TRUE(QTest::qWaitFor([this] { return visible<DatePickerDialog>(QStringLiteral("datePickerDialog")) != nullptr; }, 3000));
        visible<DatePickerDialog>(QStringLiteral("datePickerDialog"))->calendar()->setSelectedDate(day);
        ASSERT_TRUE(clickVisible(QStringLiteral("datePickerOk")));
        // The picker hands its date back once its modal has closed, from the event loop.
        ASSERT_TRUE(QTest::qWaitFor([this] { return visible<DatePickerDialog>(QStringLiteral("datePickerDialog")) == nullptr; }, 3000));
        settle();
    }
    // For a button that is already on show, as it reads the text straight from the widget it
    // finds.
    QString buttonText(const char *name) { return visible<QAbstractButton>(QString::fromLatin1(name))->text(); }

    QJsonArray competencies;
    bool refuseRecord = false;
};

// The spaces around the name are deliberate, since the page's title has to show it trimmed. The
// phone links the member to the duty row added in the test below.
const QVariantMap kDetailMember{{QStringLiteral("member_name"), QStringLiteral(" Mary Wambui ")},
                                {QStringLiteral("member_phone"), QStringLiteral("+254712000001")},
                                {QStringLiteral("member_role"), QStringLiteral("quality_inspector")}};

TEST_F(FacilityStaffDetailScreenTest, MemberDutiesAndCompetencies)
{
    m_backend.table(QStringLiteral("facility_departments")).setKey({QStringLiteral("department_id")});
    // The duty names its department only by id, so without this row there would be no name for the
    // department line.
    m_backend.table(QStringLiteral("facility_departments"))
        .insert(obj(R"({"department_id": "dep-b", "department_name": "Processing floor", "department_code": "B", "facility_id": "FAC-HUB-7"})"));
    // With no duty_title the heading falls back to the duty's code, and quality_approver is shown
    // as QUALITY APPROVER.
    addDuty(R"({"member_phone": "+254712000001", "department_id": "dep-b", "duty": "quality_approver", "duty_title": null})");
    open(kDetailMember);
    EXPECT_EQ(textOf(QStringLiteral("staffDetailTitle")), QStringLiteral("Mary Wambui"));
    EXPECT_EQ(textOf(QStringLiteral("staffDetailPhone")), QStringLiteral("+254712000001"));
    EXPECT_EQ(textOf(QStringLiteral("staffDetailRole")), QStringLiteral("QUALITY INSPECTOR"));
    EXPECT_EQ(textsOf(QStringLiteral("staffDutyTitle")), QStringList{QStringLiteral("QUALITY APPROVER")});
    EXPECT_EQ(textsOf(QStringLiteral("staffDutyDepartmentLine")), QStringList{QStringLiteral("Department: Processing floor")});
    // Training titles swap underscores for spaces but stay in lower case, unlike the role and the
    // duty above.
    EXPECT_EQ(textsOf(QStringLiteral("staffCompetencyTitle")),
              (QStringList{QStringLiteral("food hygiene"), QStringLiteral("quality moisture grading")}));
    // value(0) gives an empty string for an empty list, so a page without records fails the
    // comparison instead of aborting.
    EXPECT_EQ(textsOf(QStringLiteral("staffCompetencyDates")).value(0), QStringLiteral("Completed 2026-02-01 · Expires 2027-02-01"));
    EXPECT_EQ(textsOf(QStringLiteral("staffCompetencyStatus")), (QStringList{QStringLiteral("VALID"), QStringLiteral("EXPIRED")}));
    EXPECT_NE(visible(QStringLiteral("staffCompetencyExpiredMark")), nullptr);
    look(QStringLiteral("facility_staff_detail"));
}

// Each missing value has its own outcome: no name gives "Member" with the letter M, no phone means
// no phone line, and the two empty lists each show a sentence of their own.
TEST_F(FacilityStaffDetailScreenTest, EmptySectionsForAMemberWithoutPhoneOrName)
{
    competencies = QJsonArray();
    open(QVariantMap{{QStringLiteral("member_role"), QStringLiteral("auditor")}});
    EXPECT_EQ(textOf(QStringLiteral("staffDetailTitle")), QStringLiteral("Member"));
    EXPECT_EQ(visible(QStringLiteral("staffDetailPhone")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("staffAvatar")), QStringLiteral("M"));
    EXPECT_EQ(textOf(QStringLiteral("staffNoDutiesText")),
              QStringLiteral("No department duties assigned yet. Tap \"Assign department duty\" on the staff list screen."));
    EXPECT_EQ(textOf(QStringLiteral("staffNoCompetenciesText")),
              QStringLiteral("No competency records yet. Processing and Quality duties require their matching competency."));
    look(QStringLiteral("facility_staff_detail_empty"));
}

// A failed read of the training records is not an empty list: the page says so and reads
// again on Retry.
TEST_F(FacilityStaffDetailScreenTest, AFailedCompetencyReadSaysSoAndReadsAgain)
{
    // The handler holds this local by reference, so flipping it later changes the next answer. It
    // replaces the handler from SetUp().
    bool failing = true;
    m_backend.onRpc(QStringLiteral("list_facility_member_competencies"), [this, &failing](const QJsonObject &) {
        return failing ? FakeReply::json(503, QJsonObject{{"message", "service unavailable"}, {"code", "XX000"}})
                       : FakeReply::json(200, competencies);
    });
    FacilityStaffDetailScreen *screen = open(kDetailMember);
    EXPECT_EQ(visible(QStringLiteral("staffNoCompetenciesText")), nullptr);
    EXPECT_TRUE(textOf(QStringLiteral("staffCompetenciesText")).startsWith(QLatin1String("Could not load training records: ")))
        << textOf(QStringLiteral("staffCompetenciesText")).toStdString();
    // The backend's own wording must not reach the page; only the fixed opening and a general
    // reason may.
    EXPECT_FALSE(textOf(QStringLiteral("staffCompetenciesText")).contains(QLatin1String("unavailable")));
    look(QStringLiteral("facility_staff_detail_failed"));
    failing = false;
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetenciesRetry")));
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->loadsSettled(); }, 5000));
    // Settling alone proves little, as the failed load had settled too. The title appears only
    // when records have arrived.
    ASSERT_TRUE(QTest::qWaitFor([this] { return visible(QStringLiteral("staffCompetencyTitle")) != nullptr; }, 5000));
    EXPECT_EQ(visible(QStringLiteral("staffCompetenciesText")), nullptr);
}

// Saves the form exactly as it opens, which pins its defaults: the first type, today's date, no
// expiry, no file and no notes.
TEST_F(FacilityStaffDetailScreenTest, SavingUntouchedRecordsTodaysProcessingSop)
{
    FacilityStaffDetailScreen *screen = open(kDetailMember);
    ASSERT_TRUE(clickVisible(QStringLiteral("staffAddCompetency")));
    ASSERT_TRUE(waitForModal());
    settle();
    EXPECT_EQ(visible<QComboBox>(QStringLiteral("staffCompetencyType"))->currentText(), QStringLiteral("Processing SOP"));
    EXPECT_EQ(buttonText("staffCompetencyCompleted"), QStringLiteral("Completed: 2026-12-15"));
    EXPECT_EQ(buttonText("staffCompetencyExpiry"), QStringLiteral("Expiry: none"));
    look(QStringLiteral("facility_staff_competency_form"));
    bool recorded = false;
    // Connected before Save is clicked so the signal cannot be missed. A refused save would leave
    // the flag false and the wait would run out.
    QObject::connect(screen, &FacilityStaffDetailScreen::competencyFinished, screen, [&recorded](bool ok) { recorded = ok; });
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencySave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded; }, 5000));
    // The fields left empty are sent, not omitted: the expiry and evidence as null, the notes as
    // empty text.
    EXPECT_EQ(rpcCalls(QStringLiteral("record_facility_member_competency")).last(),
              obj(R"({"p_phone": "+254712000001", "p_type": "processing_sop", "p_completed": "2026-12-15", "p_expires": null,
                      "p_evidence": null, "p_notes": ""})"));
    // With no file attached there is nothing to upload, so the storage service must not be called
    // at all.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/storage/")).isEmpty());
}

TEST_F(FacilityStaffDetailScreenTest, EvidenceIsStoredAndALaterCompletionKeepsTheChosenExpiry)
{
    // The name has spaces and brackets so that the cleaning of the stored file name can be seen
    // further down.
    const QString file = tempPath(QStringLiteral("first aid (2026).pdf"));
    {
        // The inner block closes the file when it ends, so the bytes are on disk before the form
        // picks it up.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 certificate");
    }
    FacilityStaffDetailScreen *screen = open(kDetailMember);
    ASSERT_TRUE(clickVisible(QStringLiteral("staffAddCompetency")));
    ASSERT_TRUE(waitForModal());
    settle();
    // Chosen by position; the check that "first_aid" is sent would catch a change in the order of
    // the list.
    visible<QComboBox>(QStringLiteral("staffCompetencyType"))->setCurrentIndex(5);
    // Completed 1 March, expiring 10 March; then the completion moves to 20 March.
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyCompleted")));
    pickDate(QDate(2026, 3, 1));
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyExpiry")));
    pickDate(QDate(2026, 3, 10));
    EXPECT_EQ(buttonText("staffCompetencyExpiry"), QStringLiteral("Expires: 2026-03-10"));
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyCompleted")));
    pickDate(QDate(2026, 3, 20));
    EXPECT_EQ(buttonText("staffCompetencyCompleted"), QStringLiteral("Completed: 2026-03-20"));
    // The expiry stays as chosen, though it now lies before the completion date.
    EXPECT_EQ(buttonText("staffCompetencyExpiry"), QStringLiteral("Expires: 2026-03-10"));

    // A cancelled picker leaves the form without evidence; a picked file attaches it.
    ScriptedFilePicker::installed().scriptFile(QString());
    // The scripted answers are used in order: the first click on Attach gets the empty path, which
    // stands for a cancel, and the second gets the file.
    ScriptedFilePicker::installed().scriptFile(file);
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyAttach")));
    EXPECT_EQ(buttonText("staffCompetencyAttach"), QStringLiteral("Attach evidence (optional)"));
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyAttach")));
    EXPECT_EQ(buttonText("staffCompetencyAttach"), QStringLiteral("Evidence attached"));
    visible<QPlainTextEdit>(QStringLiteral("staffCompetencyNotes"))->setPlainText(QStringLiteral("  St John course "));
    look(QStringLiteral("facility_staff_competency_filled"));

    // Two flags are needed because a refusal also finishes. One says that the signal came, the
    // other what it reported.
    bool finished = false;
    bool recorded = false;
    QObject::connect(screen, &FacilityStaffDetailScreen::competencyFinished, screen, [&](bool ok) {
        finished = true;
        recorded = ok;
    });
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencySave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_TRUE(recorded);
    const QJsonObject sent = rpcCalls(QStringLiteral("record_facility_member_competency")).last();
    // The clock has not moved since the save, so the stamp can be worked out again here:
    // milliseconds times 1000 gives microseconds.
    const QString micros = QString::number(clock().now().toMSecsSinceEpoch() * 1000);
    // The path is built from the facility, the phone, the stamp and the cleaned name. Each space
    // or bracket becomes one underscore, so "first aid (2026).pdf" turns into
    // "first_aid__2026_.pdf" while the dot stays.
    const QString path = QStringLiteral("FAC-HUB-7/+254712000001/") + micros + QStringLiteral("-first_aid__2026_.pdf");
    EXPECT_EQ(sent.value(QStringLiteral("p_evidence")).toString(), path);
    EXPECT_EQ(sent.value(QStringLiteral("p_type")).toString(), QStringLiteral("first_aid"));
    EXPECT_EQ(sent.value(QStringLiteral("p_completed")).toString(), QStringLiteral("2026-03-20"));
    EXPECT_EQ(sent.value(QStringLiteral("p_expires")).toString(), QStringLiteral("2026-03-10")) << "sent unchanged";
    EXPECT_EQ(sent.value(QStringLiteral("p_notes")).toString(), QStringLiteral("St John course"));
    // The stored object's key is the bucket name followed by the path that was sent, and its
    // content is the file's bytes unchanged.
    EXPECT_EQ(m_backend.objects().value(QStringLiteral("facility-staff-evidence/") + path), QByteArray("%PDF-1.4 certificate"));

    // A refused record shows the refusal and leaves no evidence behind.
    refuseRecord = true;
    // Removes the file of the first save, so anything in the store at the end would have to come
    // from the refused one.
    m_backend.objects().clear();
    // Moves the stamp on, so the second upload gets a path different from the first.
    clock().advance(std::chrono::seconds(3));
    ScriptedFilePicker::installed().scriptFile(file);
    ASSERT_TRUE(clickVisible(QStringLiteral("staffAddCompetency")));
    ASSERT_TRUE(waitForModal());
    settle();
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencyAttach")));
    // Still true from the first save; without the reset the wait below would return at once.
    // `recorded` is also still true, so only a signal that reports failure can turn it false.
    finished = false;
    ASSERT_TRUE(clickVisible(QStringLiteral("staffCompetencySave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    EXPECT_FALSE(recorded);
    EXPECT_TRUE(waitForNotice(QStringLiteral("Evidence is required for this competency")));
    EXPECT_TRUE(m_backend.objects().isEmpty());
}

} // namespace
