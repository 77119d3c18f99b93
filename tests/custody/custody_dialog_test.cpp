// The custody history dialog: where it opens, what it shows for each load state and the
// certificate it copies.
#include "readiness/readiness_fixture.h"

#include "screens/aggregator/home/batch_custody_history_dialog.h"
#include "support/modal_look_checks.h"
#include "support/recording_clipboard.h"
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// Opens the dialog in a host window with its history answered by the inherited backend. A test
// calls open(), spins until the load has ended, inspects the result and rejects the dialog. Before
// it opens another it waits until the old one is no longer a child of the window, because open()
// returns whichever dialog findChild meets.
class CustodyDialogTest : public ReadinessFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: state and the answer() used below belong to it.
        ReadinessFixture::SetUp();
        batch.batchId = QStringLiteral("HB-77");
        batch.commodity = QStringLiteral("Coffee");
        batch.variety = QStringLiteral("Ruiru 11");
        batch.weight = 180;
        batch.bags = 3;
        batch.grade = QStringLiteral("AB");
        batch.moisture = 11.9;
        // These three events are what the tests count: the label "3 CUSTODY MILESTONES RECORDED",
        // the certificate entry numbered [3] and a timeline short enough to need no scrolling.
        answer(QStringLiteral("get_facility_batch_custody_history"),
               FacilityAdminTest::arr(R"([{"event_type": "harvest_sealed", "occurred_at": "2026-03-01T05:30:00Z", "actor_role": "farmer",
                                          "payload": {"weight_kg": 180, "bags": 3}},
                                         {"event_type": "coop_received", "occurred_at": "2026-03-02T07:00:00Z", "actor_role": "facility_manager",
                                          "actor_phone": "+254711000333", "payload": {"moisture_percent": 11.9, "storage_location": "BAY-1", "reason": "re-weighed"}},
                                         {"event_type": "lot_allocated", "occurred_at": "2026-03-02T09:00:00Z", "payload": {"lot_code": "LOT-9"}}])"));
        window = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        // The window owns the dialog, which was handed *state, so it is destroyed before the base
        // fixture is torn down.
        window.reset();
        ReadinessFixture::TearDown();
    }
    // Polls the condition while pumping events, for at most 3000 ms. A timeout returns false
    // instead of failing the test, so a caller that depends on the outcome must assert it or check
    // what follows.
    template <typename Pred>
    bool spinUntil(Pred done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A closed modal deletes itself later; the test runs outside any event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The condition is evaluated once more, so a change made by the last pass still counts.
        return done();
    }
    // The height stays 900 and only the width varies, which is why the sheet tests compute with
    // 900 * 0.88 = 792. Returns null if no dialog turns up in time, so callers assert the result
    // before using it.
    BatchCustodyHistoryDialog *open(int width)
    {
        window->resize(width, 900);
        window->show();
        BatchCustodyHistoryDialog::show(window.get(), *state, batch);
        BatchCustodyHistoryDialog *dialog = nullptr;
        // The lambda assigns and tests in one step: when the wait succeeds, dialog already points
        // at what was found.
        spinUntil([&] { return (dialog = window->findChild<BatchCustodyHistoryDialog *>()) != nullptr; });
        return dialog;
    }
    // The card of the shared modal the dialog stands in.
    static QFrame *cardOf(BatchCustodyHistoryDialog *dialog)
    {
        return dialog && dialog->modal() ? dialog->modal()->card() : nullptr;
    }
    BatchItem batch;
    std::unique_ptr<QWidget> window;
};

TEST_F(CustodyDialogTest, DialogFrom800SheetBelow)
{
    // 800 is the narrowest width that gives a dialog; 799 below gives the sheet.
    BatchCustodyHistoryDialog *dialog = open(800);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isSheet());
    EXPECT_EQ(ModalLookChecks::modalTitle(dialog), QStringLiteral("Chain of Custody Log"));
    EXPECT_LE(cardOf(dialog)->width(), 680);
    dialog->reject();
    // Closing is asynchronous, so without this wait the next open() could return the dialog that
    // was just rejected.
    spinUntil([&] { return window->findChild<BatchCustodyHistoryDialog *>() == nullptr; });

    dialog = open(799);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isSheet());
    EXPECT_LE(cardOf(dialog)->height(), int(900 * 0.88));
    // Maps the card's bottom edge into window coordinates: it must meet the window's own bottom,
    // so the sheet stands on it without a gap.
    EXPECT_EQ(cardOf(dialog)->mapTo(window.get(), QPoint(0, cardOf(dialog)->height())).y(), window->height());
    dialog->reject();
}

TEST_F(CustodyDialogTest, TheDialogIsAsTallAsItsTimelineUpTo740AndTheSheetIs88PerCent)
{
    const auto scrollOf = [](BatchCustodyHistoryDialog *dialog) {
        return dialog->findChild<QScrollArea *>(QStringLiteral("custodyScroll"));
    };
    // Three events: the whole timeline in view, with no room to spare beside it.
    for (int width : {700, 1000}) {
        // 700 takes the sheet branch and 1000 the dialog branch of the same checks.
        BatchCustodyHistoryDialog *dialog = open(width);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(spinUntil([&] { return dialog->events().has_value(); }));
        // The events being there does not mean they are laid out; one more pass lets pending
        // layout work finish before heights are measured.
        QCoreApplication::processEvents();
        QScrollArea *scroll = scrollOf(dialog);
        ASSERT_TRUE(scroll);
        // A scroll bar maximum of 0 means the whole content fits in the viewport.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << width;
        // The sheet is a panel of 88 % of the window's height; the dialog as tall as its timeline.
        if (width < 800) {
            EXPECT_EQ(cardOf(dialog)->height(), int(900 * 0.88)) << width;
        } else {
            EXPECT_LT(cardOf(dialog)->height(), 740) << width;
            // Allows at most 24 px between the height of the scroll area and what its content asks
            // for, so a short timeline does not leave an empty band.
            EXPECT_LE(scroll->height() - scroll->widget()->sizeHint().height(), 24) << width;
        }
        EXPECT_EQ(VisualChecks::oversizedButtons(dialog), QStringList()) << width;
        dialog->reject();
        spinUntil([&] { return window->findChild<BatchCustodyHistoryDialog *>() == nullptr; });
    }
    // Thirty events: the cap, and the timeline scrolls.
    QJsonArray many;
    for (int i = 0; i < 30; ++i)
        many.append(QJsonObject{{"event_type", "weighbridge_check"}, {"occurred_at", "2026-03-02T07:00:00Z"}});
    // Replaces the answer from SetUp, so the dialogs opened from here on load thirty events.
    answer(QStringLiteral("get_facility_batch_custody_history"), many);
    for (int width : {700, 1000}) {
        BatchCustodyHistoryDialog *dialog = open(width);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(spinUntil([&] { return dialog->events().has_value(); }));
        QCoreApplication::processEvents();
        // The caps: 88 % of the window for the sheet, 740 px for the dialog.
        EXPECT_EQ(cardOf(dialog)->height(), width < 800 ? int(900 * 0.88) : 740) << width;
        // The scroll range is only known once the long timeline has been laid out, hence a wait
        // and not a single check.
        EXPECT_TRUE(spinUntil([&] { return scrollOf(dialog)->verticalScrollBar()->maximum() > 0; })) << width;
        dialog->reject();
        spinUntil([&] { return window->findChild<BatchCustodyHistoryDialog *>() == nullptr; });
    }
}

TEST_F(CustodyDialogTest, ShowsTheTimelineAndCopiesTheCertificate)
{
    for (int width : {700, 1000, 1400}) {
        BatchCustodyHistoryDialog *dialog = open(width);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(spinUntil([&] { return dialog->events().has_value(); }));
        QCoreApplication::processEvents();
        auto *count = Ui::find<QLabel>(dialog, QStringLiteral("custodyCount"));
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(), QStringLiteral("3 CUSTODY MILESTONES RECORDED"));
        saveSnapshot(window.get(), QStringLiteral("custody_dialog_%1").arg(width));
        if (width == 1000) {
            // The copy button is looked up from the modal around the dialog, while the count label
            // is found from the dialog itself.
            auto *copy = Ui::find<QPushButton>(Ui::modalOf(dialog), QStringLiteral("custodyCopy"));
            ASSERT_TRUE(copy);
            copy->click();
            const QString copied = RecordingClipboard::installed().text();
            EXPECT_TRUE(copied.startsWith(QStringLiteral("========================================\nCHAIN OF CUSTODY AUDIT CERTIFICATE\nBatch ID: HB-77\n")));
            // Entries are numbered from 1, and the third event, lot_allocated, appears under its
            // display label in capitals.
            EXPECT_TRUE(copied.contains(QStringLiteral("[3] ALLOCATED TO AGGREGATED PROCESSING LOT\n")));
        }
        dialog->reject();
        spinUntil([&] { return window->findChild<BatchCustodyHistoryDialog *>() == nullptr; });
    }
}

TEST_F(CustodyDialogTest, OfflineShowsTheGuardAndRetryLoadsAgain)
{
    state->isOnline = false;
    // Emptied before the dialog opens, so the later isEmpty() check speaks for this load alone.
    m_backend.clearRequests();
    BatchCustodyHistoryDialog *dialog = open(1000);
    ASSERT_TRUE(dialog);
    // A refused load is awaited through isLoading(), as the other tests' wait for events() is
    // meant for a load that succeeds.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isLoading(); }));
    QCoreApplication::processEvents();
    auto *text = Ui::find<QLabel>(dialog, QStringLiteral("custodyErrorText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Batch custody history requires a verified, online collection-hub operator."));
    EXPECT_TRUE(m_backend.requests().isEmpty());
    EXPECT_FALSE(Ui::find<QPushButton>(Ui::modalOf(dialog), QStringLiteral("custodyCopy"))) << "nothing to copy";

    state->isOnline = true;
    // Retry works in the dialog that is already open: going online and clicking is enough to fill
    // events(), with no second open().
    Ui::find<QPushButton>(dialog, QStringLiteral("custodyRetry"))->click();
    ASSERT_TRUE(spinUntil([&] { return dialog->events().has_value(); }));
    dialog->reject();
}

} // namespace
