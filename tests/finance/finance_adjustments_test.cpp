// The settlement adjustments queue and its review dialog.
#include "finance_fixture.h"
#include "screens/aggregator/finance/finance_settlement_adjustments_screen.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Runs the page against a backend whose approval procedure really changes the stored row. A
// decision made in the dialog therefore shows up in the next load of the queue, without the test
// editing the table in between.
class FinanceAdjustmentsTest : public FinanceStateUiTest
{
protected:
    void SetUp() override
    {
        FinanceStateUiTest::SetUp();
        FakeTable &adjustments = m_backend.table(QStringLiteral("farmer_settlement_adjustments"));
        adjustments.setKey({QStringLiteral("adjustment_id")});
        // This adjustment has no reason, which is why its card is expected to have an empty
        // subtitle. The second one is already approved and must stay out of the queue.
        adjustments.insert(FinanceTest::obj(R"({"adjustment_id": "a1", "adjustment_type": "credit_offset", "deduction_amount": 250,
                                               "status": "pending", "requested_at": "2026-03-02T08:00:00Z"})"));
        adjustments.insert(FinanceTest::obj(R"({"adjustment_id": "a2", "adjustment_type": "levy", "deduction_amount": 12.5,
                                               "reason": "Cess", "status": "approved", "requested_at": "2026-03-01T08:00:00Z"})"));
        m_backend.onRpc(QStringLiteral("approve_farmer_settlement_adjustment"), [this](const QJsonObject &p) {
            // The row is taken by reference so the new status lands in the table itself. On a copy
            // the adjustment would stay pending and the queue would never become empty.
            for (QJsonObject &row : m_backend.table(QStringLiteral("farmer_settlement_adjustments")).rows())
                if (row.value("adjustment_id").toString() == p.value("p_adjustment_id").toString())
                    row.insert("status", p.value("p_approve").toBool() ? "approved" : "rejected");
            return FakeReply::json(200, QJsonValue());
        });
    }
    // Returns the visible dialog or null. Hidden ones are skipped because a closed dialog may
    // still be a child of the window, and waiting for null is how the test sees that it closed.
    ResponsiveModal *modal() const
    {
        for (ResponsiveModal *shown : m_window->findChildren<ResponsiveModal *>())
            if (shown->isVisible())
                return shown;
        return nullptr;
    }
};

TEST_F(FinanceAdjustmentsTest, RejectionSendsItsDecisionAndTheQueueEmpties)
{
    AppState *state = m_state.get();
    auto *page = open<FinanceSettlementAdjustmentsScreen>(QStringLiteral("FinanceSettlementAdjustmentsScreen"), [state](QWidget *parent) {
        return new FinanceSettlementAdjustmentsScreen(parent, state);
    });
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return page->loadState() == FinanceQueuePage::LoadState::loaded; }));
    // Lets queued events run before the card is looked up, as the load state can change ahead of
    // the widgets.
    QCoreApplication::processEvents();
    ASSERT_EQ(page->rows().size(), 1) << "only pending adjustments";
    QWidget *card = top()->findChild<QWidget *>(QStringLiteral("financeQueueCard"));
    ASSERT_NE(card, nullptr);
    // The stored type and the amount as sent.
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("queueCardTitle"))->text(), QStringLiteral("credit_offset • KES 250"));
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("queueCardSubtitle"))->text(), QString());

    // A refusal keeps the dialog open with the choice made.
    m_backend.failNext(FinanceTest::refusal(QStringLiteral("Settlement is no longer provisional")),
                       QStringLiteral("/rest/v1/rpc/approve_farmer_settlement_adjustment"));
    card->findChild<QPushButton *>(QStringLiteral("reviewAdjustmentButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() != nullptr; }));
    ResponsiveModal *dialog = modal();
    auto *decision = dialog->findChild<QAbstractButton *>(QStringLiteral("approveSwitch"));
    auto *decisionTitle = dialog->findChild<QLabel *>(QStringLiteral("approveSwitchTitle"));
    auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("decideAdjustmentButton"));
    // The switch's title, the button's words and its colour follow the decision, both ways.
    const struct {
        bool on;
        const char *title;
        const char *button;
        const char *role;
    } decisions[] = {{true, "Approve deduction", "Approve", AppTheme::Role::primaryButton},
                     {false, "Reject request", "Reject", AppTheme::Role::dangerButton},
                     {true, "Approve deduction", "Approve", AppTheme::Role::primaryButton},
                     {false, "Reject request", "Reject", AppTheme::Role::dangerButton}};
    // Clicks when the switch isn't yet where the row wants it, so the loop doesn't depend on the
    // starting position. The last row must stay a rejection, since that choice is what gets
    // confirmed below.
    for (const auto &d : decisions) {
        if (decision->isChecked() != d.on)
            decision->click();
        EXPECT_EQ(decisionTitle->text(), QString::fromLatin1(d.title));
        EXPECT_EQ(confirm->text(), QString::fromLatin1(d.button));
        EXPECT_EQ(confirm->property(AppTheme::Role::property).toString(), QString::fromLatin1(d.role)) << d.button;
    }
    // A note of blanks counts as no note; what is sent for it is checked after the second confirm.
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("financeNoteField"))->setPlainText(QStringLiteral("   "));
    confirm->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty(); }));
    EXPECT_TRUE(noticeText().contains(QStringLiteral("Settlement is no longer provisional"))) << noticeText().toStdString();
    // The same dialog object must still be there, not a new one opened after the refusal, and its
    // switch must still say reject.
    EXPECT_EQ(modal(), dialog);
    EXPECT_FALSE(decision->isChecked());
    snapshot(QStringLiteral("finance_adjustment_review_dialog"));
    snapshotNarrowAndWide(QStringLiteral("finance_adjustment_review_rejecting"));

    // Confirms again without touching the switch or the note, so this call shows that the dialog
    // can be used after a refusal.
    confirm->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; }));
    const QList<QJsonObject> sent = calls(QStringLiteral("approve_farmer_settlement_adjustment"));
    // The refused attempt is counted too, so two calls are expected and the last is the one that
    // went through.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.last().value("p_adjustment_id").toString(), QStringLiteral("a1"));
    // The default of true makes a missing or non-boolean p_approve fail the check instead of
    // passing as a rejection.
    EXPECT_FALSE(sent.last().value("p_approve").toBool(true));
    // The key is checked on its own because toString() gives an empty string for a missing key as
    // well.
    EXPECT_TRUE(sent.last().contains("p_approval_note"));
    EXPECT_EQ(sent.last().value("p_approval_note").toString(), QString());
    // The load count matters: the state was already loaded before the decision, so waiting for the
    // state alone could end before the reload and find the old card.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return page->loadCount() == 2u && page->loadState() == FinanceQueuePage::LoadState::loaded; }));
    QCoreApplication::processEvents();
    auto *empty = top()->findChild<QLabel *>(QStringLiteral("financeQueueEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No pending adjustments"));
}

} // namespace
