/*
 * Opens the pending verification screen for the enrolment of the current role and checks which
 * look it takes: under review, needs revision or not submitted. A table of cases feeds one
 * parameterised test, which compares title, headline, officer note and timeline stages. A second
 * test reuses the same fixture and runs the status check for one enrolment status after another,
 * expecting either the dashboard or a notice. Both steer the screen through the current role and
 * that role's row in the shared state.
 */
#include "support/visual_checks.h"
#include "kyc_fixture.h"

#include "navigation/navigator.h"
#include "screens/kyc/pending_verification_screen.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

struct LookCase {
    // Also becomes part of the test name and the snapshot file name, so it must be unique in the
    // table and hold only letters, digits or underscores.
    const char *name;
    UserRole role;
    // No value means the role has no enrolment row at all, which differs from a row with some
    // status.
    std::optional<const char *> status;
    // Null leaves the rejection reason out of the row; it is not stored as an empty text.
    const char *note;
    const char *title;
    const char *headline;
    bool noteShown;
    bool firstStageDone;
    bool secondStageDone;
};

class PendingVerificationTest : public KycFixture, public ::testing::WithParamInterface<LookCase>
{
protected:
    void SetUp() override
    {
        KycFixture::SetUp();
        navigator = new Navigator;
        navigator->resize(700, 900);
        for (const char *route : {"/dashboard", "/role_switch", "/agrovet/register", "/aggregator/register", "/exporter/register"}) {
            const QString name = QString::fromLatin1(route);
            // The name is captured by value, because the builder runs long after the loop variable
            // is gone. Each stub page carries its route as object name.
            navigator->registerRoute(name, [name](const QVariant &, QWidget *parent) {
                auto *page = new QWidget(parent);
                page->setObjectName(name);
                return page;
            });
        }
        navigator->registerRoute(QStringLiteral("/pending-verification"), [this](const QVariant &, QWidget *parent) {
            return new PendingVerificationScreen(*state, parent);
        });
        navigator->show();
    }
    void TearDown() override
    {
        delete navigator;
        KycFixture::TearDown();
    }
    // The timeline items all share one object name, so the right one is found by its stage
    // property. Returns null when no visible item has that title.
    QWidget *stage(const QString &title) const
    {
        for (QWidget *w : navigator->findChildren<QWidget *>(QStringLiteral("pendingTimelineItem")))
            if (w->isVisible() && w->property("stage").toString() == title)
                return w;
        return nullptr;
    }
    Navigator *navigator = nullptr;
};

TEST_P(PendingVerificationTest, ShowsTheReviewOrRevisionLook)
{
    const LookCase c = GetParam();
    state->currentRole = c.role;
    // The row must be in place before the route is pushed, since the screen is built from it. A
    // note can only go along with a row, so one given without a status would be ignored.
    if (c.status) {
        QVariantMap row{{QStringLiteral("status"), QString::fromUtf8(*c.status)}};
        if (c.note)
            row.insert(QStringLiteral("rejection_reason"), QString::fromUtf8(c.note));
        state->enrollmentsByRole.insert(c.role.name(), row);
    }
    navigator->pushNamed(QStringLiteral("/pending-verification"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->findChild<QLabel *>(QStringLiteral("pendingHeadline")) != nullptr; }, 5000)) << c.name;
    EXPECT_EQ(navigator->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(navigator->findChild<QLabel *>(QStringLiteral("pendingHeadline"))->text(), QString::fromUtf8(c.headline));
    // Compares presence with the expected flag, so it covers both directions: a note that must
    // appear, and a rejection without a reason that must not leave an empty box.
    EXPECT_EQ(navigator->findChild<QWidget *>(QStringLiteral("pendingOfficerNote")) != nullptr, c.noteShown);
    ASSERT_TRUE(stage(QStringLiteral("Registration Form Submitted")));
    EXPECT_EQ(stage(QStringLiteral("Registration Form Submitted"))->property("completed").toBool(), c.firstStageDone);
    EXPECT_EQ(stage(QStringLiteral("Business & Permit Review"))->property("completed").toBool(), c.secondStageDone);
    // None of these cases is an active enrolment, so the last stage stays open in each of them.
    EXPECT_FALSE(stage(QStringLiteral("Store Location & Operational Audit"))->property("completed").toBool());
    // Icons are drawn, not glyphs a font may lack; no text is cut.
    const QStringList faults = VisualChecks::pageFaults(navigator);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    for (const int width : {420, 900}) {
        navigator->resize(width, 900);
        QTest::qWait(20);
        saveSnapshot(navigator, QStringLiteral("pending_verification_%1_%2").arg(QString::fromUtf8(c.name)).arg(width));
    }

    // Its two actions and no others: the status check and the role switch.
    EXPECT_TRUE(navigator->findChild<QPushButton *>(QStringLiteral("pendingCheckStatusButton"))->isVisible());
    EXPECT_TRUE(navigator->findChild<QPushButton *>(QStringLiteral("pendingSwitchRoleButton"))->isVisible());
    // Holds for the revision and draft looks too, although their headlines ask the applicant for
    // something.
    EXPECT_EQ(navigator->findChild<QPushButton *>(QStringLiteral("pendingEditApplicationButton")), nullptr);
}

// The two stage flags follow the look: an unsent draft ticks none, an application that needs
// revision ticks only the first, and one under review ticks both.
INSTANTIATE_TEST_SUITE_P(
    Looks, PendingVerificationTest,
    ::testing::Values(LookCase{"exporterSubmitted", UserRole::exporter, "submitted", nullptr, "Commercial Account Verification",
                               "Verification Under Review", false, true, true},
                      LookCase{"agrovetRejected", UserRole::agrovet, "rejected", "Permit photo unreadable", "Agrovet Store Verification",
                               "Application Needs Revision", true, true, false},
                      // The status word in another case, with blanks, is still a rejection: its note is shown.
                      LookCase{"rejectedOtherCase", UserRole::aggregator, " Rejected", "Boundary photo missing",
                               "Aggregator Facility Verification", "Application Needs Revision", true, true, false},
                      LookCase{"changesRequested", UserRole::exporter, "changes_requested", "Add the export licence",
                               "Commercial Account Verification", "Application Needs Revision", true, true, false},
                      LookCase{"rejectedWithoutNote", UserRole::agrovet, "rejected", nullptr, "Agrovet Store Verification",
                               "Application Needs Revision", false, true, false},
                      // Without a row the application counts as under review.
                      LookCase{"noRow", UserRole::agrovet, std::nullopt, nullptr, "Agrovet Store Verification",
                               "Verification Under Review", false, true, true},
                      // A row still in draft was never sent: nothing is ticked.
                      LookCase{"draft", UserRole::aggregator, "draft", nullptr, "Aggregator Facility Verification",
                               "Application Not Submitted", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct CheckCase {
    const char *name;
    // Null removes the row for that round, so that no status from an earlier round is left behind.
    const char *status;
    bool toDashboard;
    const char *notice;
};

// Takes over the set-up under a suite name of its own, since one suite cannot mix TEST_F and
// TEST_P. No parameter is supplied here, so the test must not call GetParam().
class PendingVerificationCheckTest : public PendingVerificationTest {};

TEST_F(PendingVerificationCheckTest, ACheckThatFindsActiveOpensTheDashboardOtherwiseItSaysUnderReview)
{
    // Only "active" leads to the dashboard; "approved" still counts as under review. "REJECTED"
    // shows that the case of the word does not matter. The dashboard case has no notice, and its
    // null is never read.
    const CheckCase cases[] = {{"approved", "approved", false, "Status checked: Application is still under review."},
                               {"active", "active", true, nullptr},
                               {"rejected", "REJECTED", false, "Status checked: Application still needs revision."},
                               {"draft", "draft", false, "Status checked: No application has been submitted yet."},
                               {"noRow", nullptr, false, "Status checked: Application is still under review."}};
    for (const CheckCase &c : cases) {
        // Gives each round a screen of its own, also after the round that ended on the dashboard.
        // The row is changed after that, so the check has to go by the status at the time it runs,
        // not the one at opening.
        navigator->resetTo(QStringLiteral("/pending-verification"));
        state->currentRole = UserRole::agrovet;
        if (c.status)
            state->enrollmentsByRole.insert(QStringLiteral("agrovet"), {{QStringLiteral("status"), QString::fromUtf8(c.status)}});
        else
            state->enrollmentsByRole.remove(QStringLiteral("agrovet"));
        auto *screen = navigator->findChild<PendingVerificationScreen *>();
        ASSERT_TRUE(screen);
        runTask(screen->checkVerificationStatus());
        // Waits for whichever outcome the case expects; the exact route and wording are compared
        // afterwards, so a failure shows the actual values.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.toDashboard ? navigator->currentRoute() == QLatin1String("/dashboard") : currentNotice(navigator->window()) != nullptr; }, 5000)) << c.name;
        if (c.toDashboard) {
            EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/dashboard")) << c.name;
        } else {
            EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/pending-verification")) << c.name;
            ToastWidget *toast = currentNotice(navigator->window());
            ASSERT_TRUE(toast) << c.name;
            EXPECT_EQ(toast->fullMessage(), QString::fromUtf8(c.notice)) << c.name;
        }
    }
}

} // namespace
