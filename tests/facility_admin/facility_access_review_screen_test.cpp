// The access review page: readiness, members, tag notes and recording the review.
#include "facility_admin_fixture.h"

#include "screens/facility_admin/facility_access_review_screen.h"
#include "support/visual_checks.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Places the review page directly in a plain window, without a Navigator. SetUp registers a staff
// list of two and matching readiness counts; a test that needs other answers registers its own
// before the read it wants to affect.
class FacilityAccessReviewScreenTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        // Runs first so that the backend is ready to take the answers registered next.
        FacilityAdminFixture::SetUp();
        answer(QStringLiteral("list_current_facility_staff_directory"),
               arr(R"([{"member_phone": "+254700000001", "member_name": "Grace Njeri", "member_role": "quality_inspector"},
                       {"member_phone": "+254700000002", "member_role": "receiver"}])"));
        // The readiness of these two members: one holds the processing duty, one the
        // quality approval.
        answer(QStringLiteral("processor_staffing_readiness"), obj(R"({"ready": true, "processing_operators": 1, "quality_approvers": 1})"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 1100);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    void TearDown() override
    {
        // The page refers to the state, so it is destroyed with its window before the base resets
        // that state.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // Opens the page and waits for a valid staffing verdict, so it suits only tests whose
    // readiness answer fits the member list. The window owns the returned screen.
    FacilityAccessReviewScreen *open()
    {
        auto *screen = new FacilityAccessReviewScreen(*state, window.get());
        window->layout()->addWidget(screen);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->staffLoaded(); }, 5000));
        // The staff list and the readiness come from separate procedures, and the verdict needs
        // both: counts of 1 and 1 fit two members. With counts above the members the title differs
        // and this wait would time out.
        EXPECT_TRUE(QTest::qWaitFor([this] { return textOf("accessReviewReadinessTitle") == QStringLiteral("Staffing Compliance Valid"); }, 5000));
        settle();
        return screen;
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Returns the text of the last label with that name, or an empty string if there is none.
    // Children are found in the order they were added, so after a rebuild the newer label wins
    // over an older one still in the tree.
    QString textOf(const char *name)
    {
        QString text;
        for (QLabel *label : window->findChildren<QLabel *>(QString::fromLatin1(name)))
            text = label->text();
        return text;
    }
    QPlainTextEdit *notes() { return window->findChild<QPlainTextEdit *>(QStringLiteral("accessReviewNotes")); }
    std::unique_ptr<QWidget> window;
};

TEST_F(FacilityAccessReviewScreenTest, ReadinessMembersAndTagNotes)
{
    FacilityAccessReviewScreen *screen = open();
    EXPECT_EQ(textOf("accessReviewReadinessCounts"), QStringLiteral("Processing Operators: 1 · Quality Approvers: 1"));
    // The explanatory note is left out entirely when the counts fit the members.
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("accessReviewReadinessNote")), nullptr);
    QStringList names;
    for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("accessReviewMemberName")))
        names.append(label->text());
    // A member without a name is listed by phone.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Grace Njeri"), QStringLiteral("+254700000002")}));

    // Toggling a tag rewrites the notes field: the chosen tags are joined by commas after a fixed
    // opening and closed with a full stop.
    screen->toggleQuickTag(QStringLiteral("Roles Up-to-Date"));
    screen->toggleQuickTag(QStringLiteral("All Staff Verified"));
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Audit summary: Roles Up-to-Date, All Staff Verified."));
    settle();
    saveSnapshot(window.get(), QStringLiteral("facility_access_review"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();

    // A failed readiness read is no verdict on the staffing: the page says it could not load
    // it (never "attention needed" with counts of nought) and reads again on Retry.
    m_backend.onRpc(QStringLiteral("processor_staffing_readiness"),
                    [](const QJsonObject &) { return FakeReply::json(503, QJsonObject{{"message", "down"}, {"code", "XX000"}}); });
    screen->reload();
    // This wait must also end after a failed read, so readinessLoaded() means that the read has
    // finished and not that it succeeded.
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->staffLoaded() && screen->readinessLoaded(); }, 5000));
    settle();
    // The title must be absent from the tree, not just hidden, so that no earlier verdict stays
    // beside the failure text.
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("accessReviewReadinessTitle")), nullptr);
    EXPECT_TRUE(textOf("accessReviewReadinessFailedText").startsWith(QLatin1String("Could not load staffing readiness: ")))
        << textOf("accessReviewReadinessFailedText").toStdString();
    // The tags survive the reload.
    EXPECT_EQ(screen->selectedTags().size(), 2);
    m_backend.onRpc(QStringLiteral("processor_staffing_readiness"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonObject{{"ready", true}, {"processing_operators", 1}, {"quality_approvers", 1}});
    });
    // The working answer was registered just above, so this click leads to a read that succeeds
    // and brings the verdict back.
    window->findChild<QPushButton *>(QStringLiteral("accessReviewReadinessFailedRetry"))->click();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->readinessLoaded() && screen->staffLoaded(); }, 5000));
    settle();
    EXPECT_EQ(textOf("accessReviewReadinessTitle"), QStringLiteral("Staffing Compliance Valid"));
}

// Three processing operators over the two members audited here cannot be confirmed: the card
// does not read valid and says why.
TEST_F(FacilityAccessReviewScreenTest, CountsAboveTheAuditedMembersAreNotCalledValid)
{
    // Replaces the answer from SetUp. Three operators against two listed members contradict each
    // other even though the reply says ready is true. open() is not used here, because it waits
    // for the valid title.
    answer(QStringLiteral("processor_staffing_readiness"), obj(R"({"ready": true, "processing_operators": 3, "quality_approvers": 1})"));
    for (const int width : {390, 1280}) {
        // Resized before the screen is built, so the page is laid out for this width from the
        // start, once narrow and once wide.
        window->resize(width, 1100);
        auto *screen = new FacilityAccessReviewScreen(*state, window.get());
        window->layout()->addWidget(screen);
        ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->staffLoaded() && screen->readinessLoaded(); }, 5000));
        // The title is waited for separately, since the loaded flags may turn true before the card
        // has been built.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !textOf("accessReviewReadinessTitle").isEmpty(); }, 5000));
        settle();
        EXPECT_EQ(textOf("accessReviewReadinessTitle"), QStringLiteral("Staffing Cannot Be Confirmed")) << width;
        EXPECT_EQ(textOf("accessReviewReadinessCounts"), QStringLiteral("Processing Operators: 3 · Quality Approvers: 1"));
        EXPECT_EQ(textOf("accessReviewReadinessNote"),
                  QStringLiteral("The readiness check counts 3 processing operators, but 2 members are listed. Reload to "
                                 "check again."));
        // The page fits its window: no text or chip runs past the right edge, narrow either.
        for (QWidget *part : window->findChildren<QWidget *>()) {
            if (!part->isVisible() || (!qobject_cast<QLabel *>(part) && !qobject_cast<QPushButton *>(part)))
                continue;
            // Maps the right edge of the part into window coordinates, whatever its nesting. At a
            // width of 390, a label 100 wide starting at 280 ends at 380 and passes; one starting
            // at 300 ends at 400 and fails.
            const int right = part->mapTo(window.get(), QPoint(part->width(), 0)).x();
            EXPECT_LE(right, window->width()) << width << " px: " << part->objectName().toStdString();
        }
        saveSnapshot(window.get(), QStringLiteral("facility_access_review_counts_beyond_members_%1").arg(width));
        // Deleted before the next width, since the lookups search the whole window and would
        // otherwise find the labels of both screens.
        delete screen;
        settle();
    }
}

TEST_F(FacilityAccessReviewScreenTest, RecordingFailsIntoTheBannerThenSucceeds)
{
    FacilityAccessReviewScreen *screen = open();
    // Looked up once and used for all three attempts, so the page has to keep this same button
    // through failures and edits.
    auto *confirm = window->findChild<QPushButton *>(QStringLiteral("accessReviewConfirm"));
    // The database's own refusal is said in the application's words, never its own.
    m_backend.onRpc(QStringLiteral("complete_facility_staff_access_review"), [](const QJsonObject &) {
        return FakeReply::json(403, QJsonObject{{"code", "42501"},
                                                {"message", "permission denied for table facility_staff_access_reviews"}});
    });
    confirm->click();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return !screen->isSubmitting(); }, 5000));
    settle();
    EXPECT_EQ(textOf("accessReviewErrorText"), QStringLiteral("Your account does not have access to these records."));

    // A function's own refusal reads in its words, with its hint.
    m_backend.onRpc(QStringLiteral("complete_facility_staff_access_review"), [](const QJsonObject &) {
        // Unlike the reply before it, this one carries code P0001, whose message is shown as
        // written, with the hint added in brackets.
        return FacilityAdminTest::refusal(QStringLiteral("review window closed"), QStringLiteral("try next month"));
    });
    // Notes of nothing but spaces are sent as null, not as an empty or blank string.
    notes()->setPlainText(QStringLiteral("   "));
    confirm->click();
    // Read before events run again, so the click itself must mark the page as submitting and
    // disable the button.
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(confirm->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([screen] { return !screen->isSubmitting(); }, 5000));
    settle();
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_facility_staff_access_review")).last(), obj(R"({"p_notes": null})"));
    EXPECT_EQ(textOf("accessReviewErrorText"), QStringLiteral("review window closed (try next month)"));
    EXPECT_TRUE(window->findChild<QFrame *>(QStringLiteral("accessReviewErrorBanner"))->isVisible());
    saveSnapshot(window.get(), QStringLiteral("facility_access_review_failed"));
    // Typing clears the banner.
    notes()->setPlainText(QStringLiteral("Checked all badges"));
    // The banner stays in the tree and is only hidden, which is why visibility is checked here and
    // not absence.
    EXPECT_FALSE(window->findChild<QFrame *>(QStringLiteral("accessReviewErrorBanner"))->isVisible());

    m_backend.onRpc(QStringLiteral("complete_facility_staff_access_review"), [](const QJsonObject &) { return FakeReply::empty(); });
    confirm->click();
    // The third call: the first met the permission refusal, the second went out with blank notes.
    // Waiting for the count makes sure last() below is this attempt.
    ASSERT_TRUE(QTest::qWaitFor([this] { return rpcCalls(QStringLiteral("complete_facility_staff_access_review")).size() == 3; }, 5000));
    EXPECT_EQ(rpcCalls(QStringLiteral("complete_facility_staff_access_review")).last(), obj(R"({"p_notes": "Checked all badges"})"));
    // Looks through all the toasts for one that is both visible and worded this way, as another
    // notice may exist at the same time.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible() && notice->fullMessage() == QStringLiteral("Facility staff access review completed & recorded."))
                return true;
        return false;
    }, 5000));
}

} // namespace
