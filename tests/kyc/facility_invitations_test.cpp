/*
 * Checks the facility invitation calls of the app state, and then the screen built on them,
 * against a fake backend. SetUp signs the farmer in by one-time code and registers two procedure
 * handlers that share the fixture's members: listing returns pending, and answering records its
 * parameters, then refuses or removes the row and sends reply. The handlers read these members
 * when a request arrives, so a test steers the backend by changing them before it acts. The screen
 * fixture adds a Navigator with two routes, and its tests click real buttons and wait for the
 * listing or route that follows.
 */
#include "kyc_fixture.h"

#include "navigation/navigator.h"
#include "platform/backend/backend_errors.h"
#include "platform/backend/supabase_auth.h"
#include "screens/kyc/facility_invitation_acceptance_screen.h"
#include "support/log_capture.h"
#include "support/ui_driver.h"
#include "utils/state_error.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

// A null facility or expires leaves its key out of the row altogether, which is not the same as
// sending an empty text.
QJsonObject invitation(const char *id, const char *facility, const char *role, const char *expires = "2026-12-31T00:00:00Z")
{
    QJsonObject row;
    row.insert(QStringLiteral("invitation_id"), QString::fromUtf8(id));
    if (facility)
        row.insert(QStringLiteral("facility_name"), QString::fromUtf8(facility));
    row.insert(QStringLiteral("proposed_facility_role"), QString::fromUtf8(role));
    if (expires)
        row.insert(QStringLiteral("expires_at"), QString::fromUtf8(expires));
    return row;
}

class FacilityInvitationTest : public KycFixture
{
protected:
    void SetUp() override
    {
        KycFixture::SetUp();
        // The code can be read from the fake only after it has been requested, so these two steps
        // keep their order.
        runTask(client().auth().signInWithOtp(kFarmerPhone));
        runTask(client().auth().verifyOtp(QStringLiteral("sms"), kFarmerPhone, m_backend.otpCode()));
        // One complete row and one without a facility name or expiry, so that the screen tests
        // also meet the fallback texts.
        pending = QJsonArray{invitation("inv-1", "Othaya Wet Mill", "intake_clerk"), invitation("inv-2", nullptr, "quality_grader", nullptr)};
        m_backend.onRpc(QStringLiteral("list_my_facility_staff_invitations"),
                        [this](const QJsonObject &) { return FakeReply::json(200, pending); });
        m_backend.onRpc(QStringLiteral("accept_facility_staff_invitation"), [this](const QJsonObject &params) {
            // Recorded before the refusal check, so refused answers are counted too.
            answers.append(params);
            if (!refusal.isEmpty())
                return FakeReply::json(400, refusal);
            // The answered row is dropped whether p_accept is true or false, and the next listing
            // is one shorter. An unknown id leaves the list as it was.
            QJsonArray left;
            for (const QJsonValue &v : pending)
                if (v.toObject().value(QStringLiteral("invitation_id")) != params.value(QStringLiteral("p_invitation")))
                    left.append(v);
            pending = left;
            return reply;
        });
        // The status is "accepted" for a decline as well; a test reading it learns that the map
        // was passed through, not which way the answer went.
        reply = FakeReply::json(200, QJsonObject{{"status", "accepted"}});
    }

    QJsonArray pending;
    QList<QJsonObject> answers;
    // Empty means the answer goes through; anything else is sent as the body of a 400.
    QJsonObject refusal;
    FakeReply reply;
};

TEST_F(FacilityInvitationTest, ListsAndAnswersWithTheProcedureParameters)
{
    const QList<QVariantMap> rows = runTask(state->loadMyFacilityStaffInvitations());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first().value(QStringLiteral("facility_name")).toString(), QStringLiteral("Othaya Wet Mill"));

    const QVariantMap answer = runTask(state->acceptFacilityStaffInvitation(false, QStringLiteral("inv-1")));
    EXPECT_EQ(answer.value(QStringLiteral("status")).toString(), QStringLiteral("accepted"));
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().value(QStringLiteral("p_invitation")).toString(), QStringLiteral("inv-1"));
    // Compared as a JSON value because toBool() would also give false for a parameter that was
    // never sent.
    EXPECT_EQ(answers.first().value(QStringLiteral("p_accept")), QJsonValue(false));
}

TEST_F(FacilityInvitationTest, AnAnswerThatIsNotAMapIsRefusedAfterTheRoleReload)
{
    // Valid JSON with status 200, so the error can come only from the shape of the answer.
    reply = FakeReply::json(200, QJsonValue(42));
    try {
        runTask(state->acceptFacilityStaffInvitation(true, QStringLiteral("inv-1")));
        FAIL() << "no error";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The facility invitation service returned an invalid response."));
    }
}

TEST_F(FacilityInvitationTest, WithoutASessionOfThePhoneTheListIsEmpty)
{
    // The client stays signed in with the farmer's number while the session now names another one.
    state->sessionPhone = QStringLiteral("+254799999999");
    EXPECT_TRUE(runTask(state->loadMyFacilityStaffInvitations()).isEmpty());
    // The fake would have answered with two rows, so the empty list has to come from a check made
    // before any request.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/list_my_facility_staff_invitations")).isEmpty());
}

TEST_F(FacilityInvitationTest, ResponseErrorTextNamesTheHintOnlyWhenThereIsOne)
{
    EXPECT_EQ(FacilityInvitationAcceptanceScreen::responseErrorText(
                  PostgrestException(QStringLiteral("P0001"), QStringLiteral("Invitation expired"), {}, QStringLiteral("ask again"), 400)),
              QStringLiteral("Invitation expired (ask again)"));
    // A null hint adds no brackets. The refusal in the screen test covers a hint that is present
    // but empty.
    EXPECT_EQ(FacilityInvitationAcceptanceScreen::responseErrorText(
                  PostgrestException(QStringLiteral("P0001"), QStringLiteral("Invitation expired"), {}, QString(), 400)),
              QStringLiteral("Invitation expired"));
}

class FacilityInvitationScreenTest : public FacilityInvitationTest
{
protected:
    void SetUp() override
    {
        // The sign-in and the handlers must be in place before a screen starts listing.
        FacilityInvitationTest::SetUp();
        navigator = new Navigator;
        navigator->resize(800, 700);
        navigator->registerRoute(QStringLiteral("/dashboard"), [](const QVariant &, QWidget *parent) {
            auto *page = new QWidget(parent);
            page->setObjectName(QStringLiteral("dashboardPage"));
            return page;
        });
        navigator->registerRoute(QStringLiteral("/facility-invitations"), [this](const QVariant &, QWidget *parent) {
            return new FacilityInvitationAcceptanceScreen(*state, parent);
        });
        // Children of a hidden window are not visible, and cards() would then find none.
        navigator->show();
    }
    void TearDown() override
    {
        // The screen holds on to *state, so the widgets go before the base fixture is torn down.
        delete navigator;
        FacilityInvitationTest::TearDown();
    }
    FacilityInvitationAcceptanceScreen *screen() const
    {
        return navigator->findChild<FacilityInvitationAcceptanceScreen *>();
    }
    // Gives false when no screen has finished listing within 5 s. A screen that does not exist yet
    // counts as still waiting.
    bool waitListed()
    {
        const bool done = QTest::qWaitFor([this] { return screen() && !screen()->isListing(); }, 5000);
        Ui::settle(); // newly added cards are shown by a queued call
        return done;
    }
    // Needs an open screen, as the pointer is not checked here. Hidden cards are still children,
    // so they are filtered out.
    QList<QWidget *> cards() const
    {
        QList<QWidget *> out;
        for (QWidget *w : screen()->findChildren<QWidget *>(QStringLiteral("invitationCard")))
            if (w->isVisible())
                out.append(w);
        return out;
    }
    Navigator *navigator = nullptr;
};

TEST_F(FacilityInvitationScreenTest, DecliningTheLastInvitationShowsTheEmptyState)
{
    navigator->pushNamed(QStringLiteral("/facility-invitations"));
    ASSERT_TRUE(waitListed());
    ASSERT_EQ(cards().size(), 2);
    saveSnapshot(navigator, QStringLiteral("facility_invitations"));
    // The expiry as the backend sent it, and nothing after the colon when there is none.
    EXPECT_EQ(cards().first()->findChild<QLabel *>(QStringLiteral("invitationExpiry"))->text(),
              QStringLiteral("Expires: 2026-12-31T00:00:00Z"));
    EXPECT_EQ(cards().last()->findChild<QLabel *>(QStringLiteral("invitationExpiry"))->text(), QStringLiteral("Expires: "));
    // These labels are looked up by text. The missing facility name falls back to "Facility", and
    // quality_grader is shown with a space.
    const QStringList labels = [this] {
        QStringList texts;
        for (QLabel *l : cards().last()->findChildren<QLabel *>())
            texts.append(l->text());
        return texts;
    }();
    EXPECT_TRUE(labels.contains(QStringLiteral("Facility")));
    EXPECT_TRUE(labels.contains(QStringLiteral("Proposed role: quality grader")));

    // The first card is looked up afresh in each round: inv-1 at first, then inv-2 once the
    // backend has dropped inv-1.
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(cards().isEmpty()) << "decline " << i;
        QPushButton *decline = cards().first()->findChild<QPushButton *>(QStringLiteral("invitationDeclineButton"));
        // A decline lists again once the backend has answered; wait for that listing, not
        // for the moment the request reached the fake.
        QSignalSpy relisted(screen(), &FacilityInvitationAcceptanceScreen::listingFinished);
        // The spy is already connected at the click, so even a very quick listing is not missed.
        QTest::mouseClick(decline, Qt::LeftButton);
        ASSERT_TRUE(relisted.wait(5000)) << "decline " << i;
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers.size() == i + 1; }, 5000));
        Ui::settle();
    }
    EXPECT_TRUE(cards().isEmpty());
    auto *text = screen()->findChild<QLabel *>(QStringLiteral("invitationEmptyText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("No active facility invitations."));
    QTest::mouseClick(screen()->findChild<QPushButton *>(QStringLiteral("invitationContinueButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return navigator->currentRoute() == QLatin1String("/dashboard"); }, 2000));
    // A single entry shows that the dashboard replaced the invitations page instead of being
    // pushed on top of it.
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});
}

TEST_F(FacilityInvitationScreenTest, AcceptingOpensTheDashboardAndARefusalKeepsTheCard)
{
    navigator->pushNamed(QStringLiteral("/facility-invitations"));
    ASSERT_TRUE(waitListed());
    refusal = QJsonObject{{"code", "P0001"}, {"message", "Invitation expired"}, {"hint", ""}};
    ASSERT_FALSE(cards().isEmpty());
    QTest::mouseClick(cards().first()->findChild<QPushButton *>(QStringLiteral("invitationAcceptButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return currentNotice(navigator->window()) != nullptr; }, 5000));
    ToastWidget *notice = currentNotice(navigator->window());
    ASSERT_TRUE(notice);
    // The backend's message alone: its hint is empty.
    EXPECT_EQ(notice->fullMessage(), QStringLiteral("Invitation expired"));
    // A refused answer leaves pending untouched, and the screen keeps both cards.
    EXPECT_EQ(cards().size(), 2);

    // With refusal empty the same click now reaches the branch that removes the row and sends
    // reply.
    refusal = {};
    ASSERT_FALSE(cards().isEmpty());
    QTest::mouseClick(cards().first()->findChild<QPushButton *>(QStringLiteral("invitationAcceptButton")), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return navigator->currentRoute() == QLatin1String("/dashboard"); }, 5000));
    EXPECT_EQ(navigator->routeStack(), QStringList{QStringLiteral("/dashboard")});
    // The refused attempt was recorded first, so the answer that went through is the last one.
    EXPECT_EQ(answers.last().value(QStringLiteral("p_accept")), QJsonValue(true));
}

} // namespace
