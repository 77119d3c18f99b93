// The dispute queue page: its load states, the resolve dialog and the retry after a failure.
#include "facility_admin_fixture.h"

#include "screens/facility_admin/dispute_queue_screen.h"
#include "support/pull_gesture.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/toast_widget.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using FacilityAdminTest::arr;
using FacilityAdminTest::obj;

// Runs the dispute queue page against a fake backend: loading, failing, retrying, refreshing by a
// pull, and resolving a dispute in a dialog. The list comes from an RPC, and the page turns to the
// traceability_disputes table when that RPC is refused, so a test sets up one source or both.
// open() returns before the first load is answered; tests then wait on phase() or rows(). Dialog
// and notices are found inside the same window as the page.
class DisputeQueueScreenTest : public FacilityAdminFixture
{
protected:
    void SetUp() override
    {
        FacilityAdminFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    void TearDown() override
    {
        // The page goes while *state, which it was given, still exists; pending events then run
        // before the base tears down.
        window.reset();
        QCoreApplication::processEvents();
        FacilityAdminFixture::TearDown();
    }
    // The window owns the screen. No events are run here, so a caller can still see the loading
    // phase and has to wait for the outcome.
    DisputeQueueScreen *open()
    {
        auto *screen = new DisputeQueueScreen(*state, window.get());
        window->layout()->addWidget(screen);
        return screen;
    }
    // Null means that no such widget exists at all. Tests use this to tell a removed widget or a
    // closed dialog from a hidden one.
    template <typename W>
    W *find(const char *name)
    {
        return window->findChild<W *>(QString::fromLatin1(name));
    }
    QString shownNotice()
    {
        for (ToastWidget *notice : window->findChildren<ToastWidget *>())
            if (notice->isVisible())
                return notice->fullMessage();
        return QString();
    }
    // Widgets added to a shown page appear on the next turn of the event loop.
    void settleScreen()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(DisputeQueueScreenTest, AFailedLoadOffersRetryAndTheListFollows)
{
    // The RPC stays refused for this whole test, so the rows further down can only come from the
    // table.
    m_backend.onRpc(QStringLiteral("list_scoped_open_facility_disputes"),
                    [](const QJsonObject &) { return FacilityAdminTest::refusal(QStringLiteral("missing")); });
    // The page fails only when the second source fails too. This refusal is used up by the first
    // table read, which lets the retry through.
    m_backend.failNext(FacilityAdminTest::refusal(QStringLiteral("disputes unavailable")), QStringLiteral("/rest/v1/traceability_disputes"));
    DisputeQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == DisputeQueueScreen::Phase::failed; }, 5000));
    ASSERT_NE(find<QLabel>("disputeQueueError"), nullptr);
    // The backend's lower-case internal text never reaches the page: the failure reads in
    // the classification's words after the page's own.
    EXPECT_EQ(find<QLabel>("disputeQueueError")->text(),
              QStringLiteral("Failed to load disputes: The server could not send these records right now."));
    // The spinner must be gone from the tree, not just hidden.
    EXPECT_EQ(find<QWidget>("disputeQueueSpinner"), nullptr);
    settleScreen();
    EXPECT_TRUE(find<QPushButton>("disputeQueueRetry")->isVisible());
    saveSnapshot(window.get(), QStringLiteral("dispute_queue_failed"));

    // Retry reads again: now an empty table.
    m_backend.table(QStringLiteral("traceability_disputes"));
    // The RPC is refused again, the table now answers with no rows, and an empty list counts as
    // loaded, not as failed.
    find<QPushButton>("disputeQueueRetry")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == DisputeQueueScreen::Phase::loaded; }, 5000));
    ASSERT_NE(find<QLabel>("disputeQueueEmpty"), nullptr);
    EXPECT_EQ(find<QLabel>("disputeQueueEmpty")->text(), QStringLiteral("No open disputes."));

    m_backend.table(QStringLiteral("traceability_disputes"))
        .insert(obj(R"({"dispute_id": "t1", "status": "open", "opened_at": "2026-12-01T00:00:00Z", "object_type": "harvest_batch",
                        "object_id": "B-104", "reason": "Weight recorded twice at reception"})"));
    screen->reload();
    // Waits for rows as well, because the page was already in the loaded phase with an empty list
    // before this reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == DisputeQueueScreen::Phase::loaded && !screen->rows().isEmpty(); }, 5000));
    ASSERT_NE(find<QLabel>("disputeTitle"), nullptr);
    // The object type as the backend gives it.
    EXPECT_EQ(find<QLabel>("disputeTitle")->text(), QStringLiteral("harvest_batch • B-104"));
    settleScreen();
    EXPECT_TRUE(find<QLabel>("disputeTitle")->isVisible());
    saveSnapshot(window.get(), QStringLiteral("dispute_queue_list"));
    EXPECT_TRUE(VisualChecks::pageFaults(window.get()).isEmpty()) << VisualChecks::pageFaults(window.get()).join(QStringLiteral("; ")).toStdString();
}

TEST_F(DisputeQueueScreenTest, SaveIsDisabledWhileTheResolutionIsRecorded)
{
    // The RPC answers in this test, so no table is needed.
    answer(QStringLiteral("list_scoped_open_facility_disputes"),
           arr(R"([{"dispute_id": "d7", "object_type": "lot", "object_id": "LOT-9", "reason": "Moisture disputed"}])"));
    int calls = 0;
    bool refuse = true;
    // The handler reads refuse when a call arrives, so flipping it later turns the next attempt
    // into a success.
    m_backend.onRpc(QStringLiteral("resolve_traceability_dispute"), [&](const QJsonObject &) {
        ++calls;
        FakeReply reply = refuse ? FacilityAdminTest::refusal(QStringLiteral("basis required")) : FakeReply::empty();
        // Without the delay the answer could come back before the disabled button is looked at.
        reply.delayMs = 150;
        return reply;
    });
    DisputeQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->rows().isEmpty(); }, 5000));
    find<QPushButton>("disputeResolveButton")->click();
    // The dialog is not expected to exist right after the click, so the test waits for its button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("disputeResolveSave") != nullptr; }, 2000));
    auto *save = find<QPushButton>("disputeResolveSave");
    EXPECT_TRUE(find<QCheckBox>("disputeAcceptSwitch")->isChecked());
    // The spaces around the text are there on purpose: the request further down must carry it
    // without them.
    find<QPlainTextEdit>("disputeResolutionField")->setPlainText(QStringLiteral("  Reweighed at the dry mill  "));
    settleScreen();
    saveSnapshot(window.get(), QStringLiteral("dispute_resolve_dialog"));
    save->click();
    // Checked before the event loop turns, so the click itself has to disable the button. The
    // second click then does nothing, and the count stays at 1.
    EXPECT_FALSE(save->isEnabled());
    save->click();
    // The refusal keeps the dialog open, shows the text and gives the button back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isEnabled(); }, 5000));
    EXPECT_EQ(calls, 1);
    // The refusal's own text is shown here, unlike a failed load, which is put in general words.
    EXPECT_EQ(shownNotice(), QStringLiteral("basis required"));
    ASSERT_NE(find<QPushButton>("disputeResolveSave"), nullptr);

    refuse = false;
    // The switch was ticked when the dialog opened, so this shows that its changed value is sent,
    // as p_accept false.
    find<QCheckBox>("disputeAcceptSwitch")->setChecked(false);
    save->click();
    // Success removes the dialog from the tree. The save pointer must not be used from here on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPushButton>("disputeResolveSave") == nullptr; }, 5000));
    EXPECT_EQ(calls, 2);
    // The basis was not typed again after the refusal, so this also shows that the dialog kept it.
    EXPECT_EQ(rpcCalls(QStringLiteral("resolve_traceability_dispute")).last(),
              obj(R"({"p_dispute_id": "d7", "p_resolution": "Reweighed at the dry mill", "p_accept": false})"));
    // The list is read again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_scoped_open_facility_disputes")).size() == 2; }, 5000));
}

// Pulling the list down reads it again; the gesture does not wait for the load.
TEST_F(DisputeQueueScreenTest, PullingTheQueueDownReadsItAgain)
{
    answer(QStringLiteral("list_scoped_open_facility_disputes"),
           arr(R"([{"dispute_id": "d7", "object_type": "aggregate_lot", "object_id": "LOT-9", "reason": "Moisture disputed"}])"));
    DisputeQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->phase() == DisputeQueueScreen::Phase::loaded; }, 5000));
    // The row's labels and the scroll area need a turn of the event loop to be shown before they
    // can be pulled.
    settleScreen();
    EXPECT_EQ(find<QLabel>("disputeTitle")->text(), QStringLiteral("aggregate_lot • LOT-9"));
    // Finds the scroll area on show by its object name; the gesture needs one that is visible.
    QAbstractScrollArea *list = PullGesture::shownArea(window.get(), QStringLiteral("disputeQueueScreenScroll"));
    ASSERT_NE(list, nullptr);
    PullGesture::pull(list);
    // One call belongs to the opening and one to the pull.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rpcCalls(QStringLiteral("list_scoped_open_facility_disputes")).size() == 2; }, 5000));
    ASSERT_NE(PullToRefresh::of(list), nullptr);
    EXPECT_FALSE(PullToRefresh::of(list)->isRefreshing());
}

// A typed basis survives a press beside the resolve dialog; an untouched dialog closes.
TEST_F(DisputeQueueScreenTest, APressBesideTheResolveDialogKeepsATypedBasis)
{
    answer(QStringLiteral("list_scoped_open_facility_disputes"),
           arr(R"([{"dispute_id": "d7", "object_type": "lot", "object_id": "LOT-9", "reason": "Moisture disputed"}])"));
    DisputeQueueScreen *screen = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->rows().isEmpty(); }, 5000));
    settleScreen();
    find<QPushButton>("disputeResolveButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPlainTextEdit>("disputeResolutionField") != nullptr; }, 2000));
    {
        // A QPointer turns null when the modal is deleted, so it can still be tested after a press
        // that may close it. ResponsiveModal::of() finds the modal from a widget inside it.
        QPointer<ResponsiveModal> modal(ResponsiveModal::of(find<QPlainTextEdit>("disputeResolutionField")));
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        // Nothing was typed, so there is nothing to lose and the press closes the dialog.
        EXPECT_TRUE(QTest::qWaitFor([&] { return find<QPlainTextEdit>("disputeResolutionField") == nullptr; }, 3000));
    }
    // The first dialog is gone, so a new one is opened and its field is looked up afresh.
    find<QPushButton>("disputeResolveButton")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QPlainTextEdit>("disputeResolutionField") != nullptr; }, 2000));
    find<QPlainTextEdit>("disputeResolutionField")->setPlainText(QStringLiteral("Reweighed at the dry mill"));
    {
        QPointer<ResponsiveModal> modal(ResponsiveModal::of(find<QPlainTextEdit>("disputeResolutionField")));
        ASSERT_NE(modal, nullptr);
        modal->pressBarrier();
        QTest::qWait(150); // a short wait shows that it stays
        // The pointer is tested first: a closed modal would fail the check instead of being read
        // after its deletion.
        ASSERT_TRUE(modal && modal->isVisible());
    }
    EXPECT_EQ(find<QPlainTextEdit>("disputeResolutionField")->toPlainText(), QStringLiteral("Reweighed at the dry mill"));
    // Neither press may record a resolution, whether the dialog closed or stayed.
    EXPECT_TRUE(rpcCalls(QStringLiteral("resolve_traceability_dispute")).isEmpty());
}

} // namespace
