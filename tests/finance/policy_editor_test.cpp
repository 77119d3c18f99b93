// The season policy draft editor, saved in place on the detail page.
#include "finance_fixture.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/policy_draft_editor.h"
#include "support/visual_checks.h"
#include "widgets/notice_space.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Drives the policy draft editor through the detail screen against a fake backend whose update
// call writes the sent settings into the stored row. Each test opens the form from that screen,
// edits fields by object name, saves, then reads the recorded request and the screen's state.
// Saving is asynchronous, so checks on the outcome come after a wait for both the request and the
// end of the busy state. The row below leaves out the base limit, the finance threshold and the
// waterfall order, which makes the form fill those in itself.
const char *const kDraftRow = R"({"policy_id": "p1", "season": "2026", "version": 2, "status": "draft",
    "settlement_schedule": "pay_on_delivery", "deduction_cap_percentage": 60, "max_credit_per_farmer": 50000,
    "guarantee_exposure_limit": 400000, "input_credit_approval_mode": "cooperative_finance_only",
    "credit_limit_method": "hybrid", "default_payment_channel": "cash", "offline_cash_limit": 1000,
    "dispute_sla_hours": 48})";

// The handlers registered in SetUp capture this fixture, so a test can change m_refusal or read
// m_readinessLoads while the screen is already open.
class PolicyEditorTest : public FinanceUiTest
{
protected:
    // The table row and the handlers are in place before the screen opens, because the screen
    // loads its readiness as soon as it is shown. A failed wait at the end is fatal, so the test
    // body does not run against a half-loaded page.
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        m_backend.table(QStringLiteral("cooperative_season_policies")).insert(obj(kDraftRow));
        m_backend.onRpc(QStringLiteral("get_policy_activation_readiness"), [this](const QJsonObject &) {
            ++m_readinessLoads;
            return FakeReply::json(200, obj(R"({"ready": false, "blockers": ["Policy has no approved partner"], "warnings": []})"));
        });
        m_backend.onRpc(QStringLiteral("validate_cooperative_policy_set"), [](const QJsonObject &) {
            return FakeReply::json(200, obj(R"({"valid": true, "blockers": [], "warnings": []})"));
        });
        m_backend.onRpc(QStringLiteral("update_cooperative_policy_draft"), [this](const QJsonObject &params) {
            // Read at call time, not at registration: a test may open the editor first and set the
            // refusal just before saving. Returning here leaves the stored row untouched.
            if (!m_refusal.isEmpty())
                return FinanceTest::refusal(m_refusal);
            // The backend applies the settings to the row.
            for (QJsonObject &row : m_backend.table(QStringLiteral("cooperative_season_policies")).rows()) {
                if (row.value(QStringLiteral("policy_id")) != params.value(QStringLiteral("p_policy_id")))
                    continue;
                // Parameter names are the column names with a "p_" prefix, so mid(2) turns
                // p_max_credit_per_farmer into max_credit_per_farmer. Columns that were not sent,
                // such as season, keep their value, and the id is skipped because it only selects
                // the row.
                for (auto it = params.begin(); it != params.end(); ++it)
                    if (it.key() != QLatin1String("p_policy_id"))
                        row.insert(it.key().mid(2), it.value());
            }
            return FakeReply::empty(204);
        });
        m_detail = open<CooperativePolicyDetailScreen>(QStringLiteral("CooperativePolicyDetailScreen"), [](QWidget *parent) {
            return new CooperativePolicyDetailScreen(obj(kDraftRow).toVariantMap(), parent);
        });
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return !m_detail->isReadinessLoading(); }));
    }
    // Pending events run first so the button is ready for the click. The click is checked without
    // stopping the test, so the result should be checked for null before use where the form might
    // not appear.
    PolicyDraftEditorForm *openEditor()
    {
        QCoreApplication::processEvents();
        EXPECT_TRUE(Ui::click(top(), QStringLiteral("editDraftButton")));
        return Ui::waitFor<PolicyDraftEditorForm>(m_window, QStringLiteral("policyDraftEditor"));
    }
    QLineEdit *field(PolicyDraftEditorForm *form, const char *name) { return form->findChild<QLineEdit *>(QLatin1String(name)); }
    QList<QJsonObject> updates() const
    {
        return FinanceTest::rpcBodies(m_backend, QStringLiteral("update_cooperative_policy_draft"));
    }
    // Returns right after the click, before the backend's answer has been handled; callers wait on
    // updates() and isBusy() before checking anything.
    void save(PolicyDraftEditorForm *form) { form->findChild<QPushButton *>(QStringLiteral("editorSaveButton"))->click(); }

    CooperativePolicyDetailScreen *m_detail = nullptr;
    // Empty means the update is accepted; other text is sent back as the backend's error message.
    QString m_refusal;
    // Counts readiness requests, so a test can tell a fresh load from the one made when the screen
    // opened.
    int m_readinessLoads = 0;
};

TEST_F(PolicyEditorTest, OpensFromTheRowAndSavesInPlace)
{
    // A validation stored before the edit is dropped by the save.
    EXPECT_TRUE(Ui::click(top(), QStringLiteral("validateButton")));
    // The validation has to be present here, otherwise the later check that saving drops it would
    // pass without proving anything.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_detail->validation().has_value() && !m_detail->isBusy(); }));

    PolicyDraftEditorForm *form = openEditor();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(field(form, "editorBaseField")->text(), QStringLiteral("50000")) << "no base: the ceiling's value";
    EXPECT_EQ(field(form, "editorCapField")->text(), QStringLiteral("60"));
    // The row has no threshold, so 25000 is the form's own default. The field is filled although
    // the row's mode, cooperative_finance_only, keeps it hidden.
    EXPECT_EQ(field(form, "editorThresholdField")->text(), QStringLiteral("25000"));
    EXPECT_FALSE(field(form, "editorThresholdField")->isVisible());
    EXPECT_EQ(form->waterfallOrder(), (QStringList{"levies", "prior_coop_loans", "agrovet_credit"}));
    EXPECT_EQ(form->findChild<QComboBox *>(QStringLiteral("editorScheduleField"))->currentData().toString(),
              QStringLiteral("pay_on_delivery"));
    QComboBox *step3 = form->findChild<QComboBox *>(QStringLiteral("waterfallStep3"));
    ASSERT_NE(step3, nullptr);
    EXPECT_EQ(step3->currentText(), QStringLiteral("Agrovet input credit"));
    QComboBox *mode = form->findChild<QComboBox *>(QStringLiteral("editorModeField"));
    // Selecting by stored code keeps the test independent of the entry order. findData gives -1
    // for a code the box lacks, which would clear the selection.
    mode->setCurrentIndex(mode->findData(QStringLiteral("threshold_split")));
    EXPECT_TRUE(field(form, "editorThresholdField")->isVisible());
    snapshot(QStringLiteral("finance_editor_open"));
    mode->setCurrentIndex(mode->findData(QStringLiteral("agrovet_operator_only")));
    EXPECT_FALSE(field(form, "editorThresholdField")->isVisible());

    field(form, "editorCeilingField")->setText(QStringLiteral("60000"));
    // The base is typed above the new ceiling on purpose: min(80000, 60000) gives the 60000
    // expected in the request, while the field itself accepts the larger figure.
    field(form, "editorBaseField")->setText(QStringLiteral("80000"));
    field(form, "editorCapField")->setText(QString());
    // Choosing a step sets that one position and does not swap. From levies, prior_coop_loans,
    // agrovet_credit the first call gives agrovet_credit twice, and the second call replaces the
    // last entry with levies, which makes the order valid again.
    form->chooseWaterfallStep(0, QStringLiteral("agrovet_credit"));
    form->chooseWaterfallStep(2, QStringLiteral("levies"));
    // Taken just before the save, so the load from SetUp and any earlier one cannot satisfy the
    // later comparison.
    const int loadsBefore = m_readinessLoads;
    save(form);
    // The request count alone could be reached before the page has reloaded; waiting for the busy
    // state to end as well makes the checks on policy() and the readiness count meaningful.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return updates().size() == 1 && !m_detail->isBusy(); }));
    const QJsonObject sent = updates().first();
    EXPECT_EQ(sent.value(QStringLiteral("p_max_credit_per_farmer")).toDouble(), 60000);
    EXPECT_EQ(sent.value(QStringLiteral("p_new_member_base_limit")).toDouble(), 60000) << "held at the ceiling";
    // The default is 70, not the 60 stored in the row: clearing a field does not mean "leave as it
    // was".
    EXPECT_EQ(sent.value(QStringLiteral("p_deduction_cap_percentage")).toDouble(), 70) << "empty keeps the default";
    EXPECT_EQ(sent.value(QStringLiteral("p_input_credit_finance_threshold_kes")).toDouble(), 25000) << "sent whatever the mode";
    EXPECT_EQ(sent.value(QStringLiteral("p_input_credit_approval_mode")).toString(), QStringLiteral("agrovet_operator_only"));
    EXPECT_EQ(sent.value(QStringLiteral("p_waterfall_order")).toArray(),
              FinanceTest::arr(R"(["agrovet_credit", "prior_coop_loans", "levies"])"));
    EXPECT_EQ(sent.value(QStringLiteral("p_dispute_sla_hours")), QJsonValue(48));
    // The season is not among the settings an edit may change, so it must not be in the request.
    EXPECT_FALSE(sent.contains(QStringLiteral("p_season")));

    // In place: same page, the reloaded row, a fresh readiness, no validation.
    EXPECT_EQ(top(), m_detail);
    EXPECT_EQ(m_detail->policy().value(QStringLiteral("max_credit_per_farmer")).toInt(), 60000);
    EXPECT_GT(m_readinessLoads, loadsBefore);
    EXPECT_FALSE(m_detail->validation().has_value());
    EXPECT_EQ(noticeText(), QStringLiteral("Policy draft saved. Submit it for review when ready."));
    // No page was closed with a result, which confirms that the save did not go through leaving
    // and reopening the screen.
    EXPECT_TRUE(m_closedResults.isEmpty());
    // The rebuilt rows get their full height at once: every value of the saved row reads
    // whole, the third waterfall step included.
    const QStringList clipped = VisualChecks::clippedTexts(m_detail);
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    snapshot(QStringLiteral("finance_editor_saved"));
    m_window->resize(560, m_window->height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(VisualChecks::clippedTexts(m_detail).isEmpty()) << VisualChecks::clippedTexts(m_detail).join(QLatin1Char('\n')).toStdString();
    snapshot(QStringLiteral("finance_editor_saved_560"));
    // The message stands clear of every row the page shows, narrow too: the scrolling rows
    // end above it, none cut across under it.
    for (const int width : {560, 390}) {
        m_window->resize(width, m_window->height());
        QCoreApplication::processEvents();
        // Handling the resize can post further layout work, so a second pass runs before any
        // geometry is read.
        QCoreApplication::processEvents();
        QWidget *notice = nullptr;
        for (QWidget *w : m_window->findChildren<QWidget *>())
            if (w->isVisible() && w->property(NoticeSpace::kNoticeProperty).toBool())
                notice = w;
        ASSERT_NE(notice, nullptr) << width;
        // The message, the texts and the scroll view have different parents, so each rectangle is
        // mapped to window coordinates before they are compared.
        const QRect shown(notice->mapTo(m_window, QPoint(0, 0)), notice->size());
        for (const QRect &read : NoticeSpace::readAreas(m_window))
            EXPECT_FALSE(read.intersects(shown)) << width << " px: a text at " << read.y() << " under the message at " << shown.y();
        // No row is left cut in half at the view's edge just above the message.
        auto *scroller = m_detail->findChild<QScrollArea *>();
        ASSERT_NE(scroller, nullptr);
        const QRect view(scroller->viewport()->mapTo(m_window, QPoint(0, 0)), scroller->viewport()->size());
        for (QLabel *label : scroller->widget()->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QRect box(label->mapTo(m_window, QPoint(0, 0)), label->size());
            // A label passes when it is fully outside the view or fully inside it. With a view
            // ending at y 500, a label spanning 490 to 510 fails, while one starting at 510 has
            // simply been scrolled out.
            EXPECT_TRUE(!box.intersects(view) || view.contains(box))
                << width << " px: \"" << label->text().toStdString() << "\" cut at the view's edge above the message";
        }
    }
    snapshot(QStringLiteral("finance_editor_saved_390"));
}

TEST_F(PolicyEditorTest, NegativeBaseGoesOutAsTypedAndUnreadableFiguresAsTheirDefaults)
{
    PolicyDraftEditorForm *form = openEditor();
    // A whole number of hours is required: 48.5 is neither rounded nor cut to 48 but replaced by
    // the default 72.
    field(form, "editorSlaField")->setText(QStringLiteral("48.5"));
    // The ceiling is the only bound on the base, so min(-10, 50000) leaves -10.
    field(form, "editorBaseField")->setText(QStringLiteral("-10"));
    field(form, "editorCashField")->setText(QString());
    field(form, "editorCapField")->setText(QString());
    // Text that is not a number gives the default 500000, not the row's 400000.
    field(form, "editorGuaranteeField")->setText(QStringLiteral("lots"));
    save(form);
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return updates().size() == 1 && !m_detail->isBusy(); }));
    const QJsonObject sent = updates().first();
    EXPECT_EQ(sent.value(QStringLiteral("p_new_member_base_limit")).toDouble(), -10) << "no lower bound";
    EXPECT_EQ(sent.value(QStringLiteral("p_offline_cash_limit")).toDouble(), 0);
    EXPECT_EQ(sent.value(QStringLiteral("p_deduction_cap_percentage")).toDouble(), 70);
    EXPECT_EQ(sent.value(QStringLiteral("p_guarantee_exposure_limit")).toDouble(), 500000);
    EXPECT_EQ(sent.value(QStringLiteral("p_dispute_sla_hours")), QJsonValue(72));
}

TEST_F(PolicyEditorTest, BackendRefusalKeepsTheRow)
{
    PolicyDraftEditorForm *form = openEditor();
    // Leaves levies in the first two positions. The form sends the duplicate as it is, so the rule
    // about using each step once is enforced by the backend's refusal.
    form->chooseWaterfallStep(1, QStringLiteral("levies"));
    m_refusal = QStringLiteral("waterfall_order must contain each step once");
    // Must exist before the save, since the lines counted below are written while the failure is
    // handled.
    LogCapture log;
    save(form);
    // The message is part of the wait because it is checked next and need not appear at the moment
    // the request is recorded.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return updates().size() == 1 && !m_detail->isBusy() && !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Deduction waterfall is invalid. Use each of levies, prior loans, and agrovet credit once."));
    EXPECT_EQ(updates().first().value(QStringLiteral("p_waterfall_order")).toArray(),
              FinanceTest::arr(R"(["levies", "levies", "agrovet_credit"])"));
    EXPECT_EQ(m_detail->policy().value(QStringLiteral("deduction_cap_percentage")).toInt(), 60);
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] updateCooperativePolicyDraft failed: ")).size(), 1);
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] cooperative policy detail action failed: ")).size(), 1);

    // A stored code the drop-down does not offer is kept, not swapped for the first entry.
    ToastWidget::dismissAll(m_window);
    // Puts the fake backend back to accepting updates, so an unwanted one from the steps below
    // would be carried out and counted.
    m_refusal.clear();
    QVariantMap odd = m_detail->policy();
    odd.insert(QStringLiteral("settlement_schedule"), QStringLiteral("weekly_advance"));
    // Built directly from a changed copy of the row, without the screen or the backend, so
    // submit() can be read for the draft it produces.
    PolicyDraftEditorForm oddForm(odd);
    EXPECT_EQ(oddForm.findChild<QComboBox *>(QStringLiteral("editorScheduleField"))->currentText(),
              QStringLiteral("weekly_advance"));
    EXPECT_EQ(oddForm.submit()->settlementSchedule, QStringLiteral("weekly_advance"));

    // Cancel sends nothing.
    form = openEditor();
    form->findChild<QPushButton *>(QStringLiteral("editorCancelButton"))->click();
    QTest::qWait(50); // an update would have been sent by now
    // Still the one refused save from above; neither the separate form's submit() nor Cancel added
    // a request.
    EXPECT_EQ(updates().size(), 1);
}

} // namespace
