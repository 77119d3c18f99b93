// The facility invitations page: counters, filters, the empty card, revoking and retrying.
#include "facility_admin_fixture.h"

#include "screens/facility_admin/facility_invitations_screen.h"
#include "support/pull_gesture.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Runs the page against a scripted backend whose data lives in the fixture. The list call answers
// from `rows` and the revoke call rewrites `rows`, so a reload after a revoke shows the changed
// status. Tests start with open(), act through clickNamed() and read the page back by object name.
// Most helpers count only widgets that are visible, because a widget a filter has hidden can still
// be in the tree.
class FacilityInvitationsScreenTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        FacilityAdminFixture::SetUp();
        // The rows differ where the page has to choose: i1 is "pending", i2 is "Pending" without
        // an expiry, i3 is accepted with a bare date, and i4 has no name, role, status or expiry.
        rows = arr(R"([
            {"invitation_id": "i1", "invited_name": "Mary Wambui", "invited_phone": "+254712345678", "proposed_facility_role": "quality_inspector", "status": "pending", "expires_at": "2026-12-22T10:00:00Z"},
            {"invitation_id": "i2", "invited_name": "Joseph Kariuki", "invited_phone": "+254722000111", "proposed_facility_role": "receiver", "status": "Pending"},
            {"invitation_id": "i3", "invited_name": "Ann Chebet", "invited_phone": "+254733000222", "proposed_facility_role": "dispatcher", "status": "accepted", "expires_at": "2026-12-01"},
            {"invitation_id": "i4", "invited_phone": "+254744000333"}
        ])");
        // The handler looks at `failList` and `rows` when the call arrives, so a test can change
        // either between two loads without registering the handler again.
        m_backend.onRpc(QStringLiteral("list_facility_staff_invitations"), [this](const QJsonObject &) {
            if (failList)
                return FacilityAdminTest::refusal(QStringLiteral("invitations offline"));
            return FakeReply::json(200, rows);
        });
        m_backend.onRpc(QStringLiteral("revoke_facility_staff_invitation"), [this](const QJsonObject &params) {
            if (failRevoke)
                return FacilityAdminTest::refusal(QStringLiteral("already accepted"));
            // Iterating a QJsonArray yields copies, so a changed row has to go into a new array
            // that then replaces `rows`. An id that matches nothing leaves the rows as they were
            // and still gets the empty success reply.
            QJsonArray kept;
            for (const QJsonValue &v : rows) {
                QJsonObject row = v.toObject();
                if (row.value(QStringLiteral("invitation_id")) == params.value(QStringLiteral("p_invitation")))
                    row.insert(QStringLiteral("status"), QStringLiteral("revoked"));
                kept.append(row);
            }
            rows = kept;
            return FakeReply::empty();
        });
        // The window is shown before a screen is added, since isVisible() is false for any child
        // of a hidden window and the helpers below depend on it.
        window = std::make_unique<QWidget>();
        window->resize(1000, 900);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    void TearDown() override
    {
        // The screen holds a reference to `state` and is a child of the window, so it has to go
        // before the base fixture is torn down. The events still queued then run while the backend
        // exists.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // Returns as soon as the phase leaves loading, which a failed load does too, so callers check
    // the phase themselves. The window owns the screen.
    FacilityInvitationsScreen *open()
    {
        auto *screen = new FacilityInvitationsScreen(*state, window.get());
        window->layout()->addWidget(screen);
        EXPECT_TRUE(QTest::qWaitFor([screen] { return screen->phase() != FacilityInvitationsScreen::Phase::loading; }, 5000));
        settle();
        return screen;
    }
    // Events handled in one pass can post further ones, such as layout requests after cards are
    // rebuilt. Several passes let the page come to rest before it is measured or drawn.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Takes the first label of that name, shown or hidden. A missing label reads as an empty
    // string, so the comparison fails instead of the test crashing on a null pointer.
    QString textOf(const char *name)
    {
        auto *label = window->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    // The names come back in the order findChildren() meets them, and the tests compare that order
    // as well as the content.
    QStringList visibleNames()
    {
        QStringList names;
        for (QLabel *label : window->findChildren<QLabel *>(QStringLiteral("invitationName")))
            if (label->isVisible())
                names.append(label->text());
        return names;
    }
    int badgesReading(const QString &text)
    {
        int count = 0;
        // The comparison and the && bind tighter than the ?:, so one is added only for a badge
        // that is both visible and reads exactly `text`.
        for (QLabel *badge : window->findChildren<QLabel *>(QStringLiteral("invitationStatus")))
            count += badge->isVisible() && badge->text() == text ? 1 : 0;
        return count;
    }
    QString captionOf(const char *name)
    {
        auto *button = window->findChild<QPushButton *>(QString::fromLatin1(name));
        return button ? button->text() : QString();
    }
    // Counts the cards on show that offer a revoke, which is how the tests see which statuses can
    // be revoked.
    int visibleRevokeButtons()
    {
        int count = 0;
        for (QPushButton *button : window->findChildren<QPushButton *>(QStringLiteral("invitationRevoke")))
            count += button->isVisible() ? 1 : 0;
        return count;
    }
    // Null means no dialog is open, so tests poll this until it is not null after a click that
    // should open one.
    ResponsiveModal *shownModal()
    {
        for (ResponsiveModal *modal : window->findChildren<ResponsiveModal *>())
            if (modal->isVisible())
                return modal;
        return nullptr;
    }
    QString shownNotice()
    {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    // Looks through every visible toast, because an earlier notice may still be on screen when the
    // next one appears.
    bool noticeShown(const QString &text)
    {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible() && notice->fullMessage() == text)
                return true;
        return false;
    }
    // With several buttons of one name the first visible one is pressed, so "invitationRevoke"
    // means the first card on show.
    void clickNamed(const char *name)
    {
        for (QPushButton *button : window->findChildren<QPushButton *>(QString::fromLatin1(name)))
            if (button->isVisible()) {
                // Leaves the loop straight after the click: the click may rebuild the cards, and
                // the remaining pointers in the list could then be dangling.
                button->click();
                return;
            }
        // Records a failure without stopping the test, so the expectations that follow still run
        // and report.
        ADD_FAILURE() << "no visible " << name;
    }

    // What the backend currently holds. A successful revoke changes it for the rest of the test.
    QJsonArray rows;
    // Off at the start so that open() reaches loaded; a test sets it afterwards to make the next
    // load fail.
    bool failList = false;
    bool failRevoke = false;
    std::unique_ptr<QWidget> window;
};

// Walks one page through the full list, the Pending filter, the empty Revoked filter and a reload,
// with the layout checked at a wide and a narrow window.
TEST_F(FacilityInvitationsScreenTest, CountersFiltersAndCards)
{
    FacilityInvitationsScreen *screen = open();
    ASSERT_EQ(screen->phase(), FacilityInvitationsScreen::Phase::loaded);
    // The total counts every row whatever its status, including the one without any.
    EXPECT_EQ(textOf("invitationsTotalValue"), QStringLiteral("4"));
    // Every card that reads PENDING is counted in the tile and the chip, and listed by the
    // Pending filter: both spellings and the invitation without a status.
    EXPECT_EQ(textOf("invitationsPendingValue"), QStringLiteral("3"));
    // The three are i1, i2 and i4; i3 is the accepted one.
    EXPECT_EQ(badgesReading(QStringLiteral("PENDING")), 3);
    EXPECT_EQ(captionOf("invitationsFilterPending"), QStringLiteral("Pending (3)"));
    EXPECT_EQ(textOf("invitationsAcceptedValue"), QStringLiteral("1"));
    // The cards keep the backend's order. The last row has no invited_name, so its card falls back
    // to "Worker".
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Mary Wambui"), QStringLiteral("Joseph Kariuki"), QStringLiteral("Ann Chebet"),
                                           QStringLiteral("Worker")}));
    // Both pending spellings and the invitation without a status can be revoked.
    EXPECT_EQ(visibleRevokeButtons(), 3);
    saveSnapshot(window.get(), QStringLiteral("facility_invitations_all"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
    // The same cards are checked again at 420 pixels. The settle() after the resize matters, since
    // the snapshot and the fault check would otherwise see the old layout.
    window->resize(420, 900);
    settle();
    saveSnapshot(window.get(), QStringLiteral("facility_invitations_all_narrow"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
    window->resize(1000, 900);
    settle();

    clickNamed("invitationsFilterPending");
    settle();
    // Only Ann Chebet's accepted invitation drops out, and the others keep their order.
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Mary Wambui"), QStringLiteral("Joseph Kariuki"), QStringLiteral("Worker")}));
    EXPECT_EQ(badgesReading(QStringLiteral("PENDING")), 3);
    // No revoke has been sent in this test, so no row has the status "revoked" and the filter has
    // to show its empty card.
    clickNamed("invitationsFilterRevoked");
    settle();
    EXPECT_TRUE(visibleNames().isEmpty());
    EXPECT_EQ(textOf("invitationsEmptyTitle"), QStringLiteral("No revoked invitations found"));
    // The empty card's title reads whole at both widths.
    for (const auto &[width, name] : {std::pair{1000, "facility_invitations_revoked_empty"},
                                      std::pair{420, "facility_invitations_revoked_empty_narrow"}}) {
        window->resize(width, 900);
        settle();
        clickNamed("invitationsFilterRevoked"); // drawn again at this width
        settle();
        saveSnapshot(window.get(), QString::fromLatin1(name));
        EXPECT_TRUE(VisualChecks::clippedTexts(window.get()).isEmpty())
            << width << ": " << VisualChecks::clippedTexts(window.get()).join(QStringLiteral("; ")).toStdString();
        // The chosen chip is scrolled into view in the sideways strip.
        QPushButton *chosen = nullptr;
        // More than one chip can carry this name, so the loop passes over hidden ones and keeps
        // the last visible one.
        for (QPushButton *chip : window->findChildren<QPushButton *>(QStringLiteral("invitationsFilterRevoked")))
            chosen = chip->isVisible() ? chip : chosen;
        ASSERT_NE(chosen, nullptr);
        // A chip scrolled out of its strip still answers true to isVisible(). The visible region
        // is clipped by the parents, so it matches the chip's full size only when no edge is cut
        // off.
        EXPECT_EQ(chosen->visibleRegion().boundingRect().size(), chosen->size()) << width;
    }
    window->resize(1000, 900);
    settle();
    // The filter survives a reload.
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->phase() == FacilityInvitationsScreen::Phase::loaded; }, 5000));
    EXPECT_EQ(screen->filter(), FacilityAdminRules::InvitationFilter::revoked);
}

// Proves the refresh by counting list calls, since the rows are the same before and after.
TEST_F(FacilityInvitationsScreenTest, PullingTheListDownReadsItAgain)
{
    FacilityInvitationsScreen *screen = open();
    ASSERT_EQ(screen->phase(), FacilityInvitationsScreen::Phase::loaded);
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("facilityInvitationsScreenScroll"));
    ASSERT_NE(list, nullptr);
    // Taken after open(), whose own read is already in the count; only a call made after the pull
    // can raise it.
    const qsizetype before = rpcCalls(QStringLiteral("list_facility_staff_invitations")).size();
    PullGesture::pull(list);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_facility_staff_invitations")).size() > before; }, 5000));
}

// One page goes through a cancelled, a refused and a successful revoke, then a failed load. The
// order matters: i1 stays pending through the first two attempts, so each click on the first
// revoke button means the same invitation.
TEST_F(FacilityInvitationsScreenTest, RevokeAfterConfirmationAndAFailedLoad)
{
    FacilityInvitationsScreen *screen = open();
    clickNamed("invitationsFilterPending");
    settle();
    // Cancel sends nothing.
    clickNamed("invitationRevoke");
    // The dialog is waited for before anything inside it is clicked, as clickNamed() finds only
    // visible buttons.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownModal() != nullptr; }, 2000));
    settle();
    saveSnapshot(window.get(), QStringLiteral("facility_invitations_revoke_confirm"));
    clickNamed("revokeInvitationCancel");
    settle();
    EXPECT_TRUE(rpcCalls(QStringLiteral("revoke_facility_staff_invitation")).isEmpty());

    // A refused revoke keeps the list and says why.
    failRevoke = true;
    clickNamed("invitationRevoke");
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownModal() != nullptr; }, 2000));
    settle();
    clickNamed("revokeInvitationConfirm");
    ASSERT_TRUE(QTest::qWaitFor([this] { return noticeShown(QStringLiteral("already accepted")); }, 5000));
    // The single list call is the one from open(), so the refused revoke did not trigger a reload.
    EXPECT_EQ(rpcCalls(QStringLiteral("list_facility_staff_invitations")).size(), 1);

    failRevoke = false;
    clickNamed("invitationRevoke");
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownModal() != nullptr; }, 2000));
    settle();
    clickNamed("revokeInvitationConfirm");
    ASSERT_TRUE(QTest::qWaitFor([this] { return noticeShown(QStringLiteral("Invitation revoked successfully.")); }, 5000));
    // The first card under the Pending filter is i1, so that is the id which has to be sent, and
    // nothing else with it.
    EXPECT_EQ(rpcCalls(QStringLiteral("revoke_facility_staff_invitation")).last(), obj(R"({"p_invitation": "i1"})"));
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->phase() == FacilityInvitationsScreen::Phase::loaded; }, 5000));
    settle();
    // The fake marked i1 as revoked and the page read the list again. With the Pending filter
    // still on, Mary Wambui's card disappears.
    EXPECT_EQ(visibleNames(), (QStringList{QStringLiteral("Joseph Kariuki"), QStringLiteral("Worker")}));
    // Two revokes were confirmed but only one succeeded, so the refused one must not have counted.
    EXPECT_EQ(alertInvalidations(), 1);

    // A failed load offers a retry.
    failList = true;
    screen->reload();
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->phase() == FacilityInvitationsScreen::Phase::failed; }, 5000));
    settle();
    // The backend's lower-case "invitations offline" reads in the classification's words.
    EXPECT_EQ(textOf("invitationsError"), QStringLiteral("Failed to load invitations: Unable to connect to Kavendu servers."));
    saveSnapshot(window.get(), QStringLiteral("facility_invitations_failed"));
    // Cleared before the click, because the retry asks the backend again and would otherwise get
    // the same refusal.
    failList = false;
    clickNamed("invitationsRetry");
    ASSERT_TRUE(QTest::qWaitFor([screen] { return screen->phase() == FacilityInvitationsScreen::Phase::loaded; }, 5000));
}

} // namespace
