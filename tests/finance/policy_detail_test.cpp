// The season policy detail: readiness, lifecycle actions and revisions.
#include "finance_fixture.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/policy_readiness_panel.h"
#include "services/finance/cooperative_policy_helpers.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Fixture for the season policy detail page. The policy row is handed to the page directly, while
// its readiness comes from the fake backend, whose answer the two members at the end control.
// openDetail() returns when the page has settled, and the const helpers then read what is visible
// on the top page: buttons, card lines, detail rows and the readiness mark. Lifecycle procedures
// succeed unless a test registers another handler under the same name.
class PolicyDetailTest : public FinanceUiTest
{
protected:
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        // Both members are read at each call, so a test has to set them before it opens the page
        // whose readiness they describe. The policy id in the request is ignored.
        m_backend.onRpc(QStringLiteral("get_policy_activation_readiness"), [this](const QJsonObject &) {
            if (m_readinessFails)
                return FinanceTest::refusal(QStringLiteral("readiness service down"));
            return FakeReply::json(200, m_readiness);
        });
        // Submit, approve and activate all answer with an empty success, so the tests check the
        // request sent and how the page reacts, not any data returned.
        for (const char *procedure : {"submit_cooperative_policy_for_review", "approve_cooperative_policy_review",
                                      "activate_cooperative_policy"})
            m_backend.onRpc(QString::fromLatin1(procedure), [](const QJsonObject &) { return FakeReply::empty(204); });
    }
    static QVariantMap policy(const char *json) { return obj(json).toVariantMap(); }
    // Opens a page on the given row and waits until neither readiness nor an action is running.
    // Called twice in a test, it returns the newer page, and the helpers read that one from then
    // on.
    CooperativePolicyDetailScreen *openDetail(const QVariantMap &row)
    {
        CooperativePolicyDetailScreen *detail = open<CooperativePolicyDetailScreen>(
            QStringLiteral("CooperativePolicyDetailScreen"),
            [row](QWidget *parent) { return new CooperativePolicyDetailScreen(row, parent); });
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return settled(); }));
        return detail;
    }
    // False as long as another kind of page is on top. A status that loads no readiness, such as
    // active, settles without that request.
    bool settled() const
    {
        auto *detail = qobject_cast<CooperativePolicyDetailScreen *>(top());
        return detail && !detail->isReadinessLoading() && !detail->isBusy();
    }
    // Events run first so that a button just added counts as shown. The name is streamed into the
    // failure, which tells which lookup went wrong.
    QPushButton *button(const char *name) const
    {
        QCoreApplication::processEvents();
        QPushButton *found = Ui::find<QPushButton>(top(), QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Names of the visible buttons in the action area; tests compare whole lists, so an extra
    // button or a changed order fails. A missing or hidden area gives an empty list.
    QStringList buttons() const
    {
        // Widgets added to a shown page appear once the event loop has run.
        QCoreApplication::processEvents();
        QStringList names;
        QWidget *area = top()->findChild<QWidget *>(QStringLiteral("policyActionArea"));
        if (!area || area->isHidden())
            return names;
        for (QPushButton *b : area->findChildren<QPushButton *>())
            if (b->isVisible())
                names.append(b->objectName());
        return names;
    }
    // Reads the "text" property instead of casting to QLabel, so a line can be any widget that has
    // such a property. Hidden lines are left out.
    QStringList cardLines(const char *name) const
    {
        // Widgets added to a shown page appear once the event loop has run.
        QCoreApplication::processEvents();
        QStringList out;
        for (QWidget *line : top()->findChildren<QWidget *>(QLatin1String(name)))
            if (line->isVisible())
                out.append(line->property("text").toString());
        return out;
    }
    // Text of a label on the top page; a missing one is reported by name and gives an empty
    // string, so the test can go on.
    QString shownText(const char *name) const
    {
        QCoreApplication::processEvents();
        QLabel *found = Ui::find<QLabel>(top(), QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found ? found->text() : QString();
    }
    // False for a missing mark as well as for one that is not ready, so a false result alone does
    // not prove that the card is there.
    bool markReady() const
    {
        // Widgets added to a shown page appear once the event loop has run.
        QCoreApplication::processEvents();
        auto *mark = Ui::find<QLabel>(top(), QStringLiteral("readinessMark"));
        return mark && mark->property("ready").toBool();
    }
    // Looks a detail row up by its label and returns its value. "(none)" means that no visible row
    // has that label, which is how tests check that a value without content gets no row.
    QString row(const QString &label) const
    {
        // Widgets added to a shown page appear once the event loop has run.
        QCoreApplication::processEvents();
        for (QWidget *r : top()->findChildren<QWidget *>(QStringLiteral("detailRow")))
            if (r->isVisible() && r->property("label").toString() == label)
                return r->property("value").toString();
        return QStringLiteral("(none)");
    }
    // Answers the board reference prompt with `text`.
    void answerPrompt(const QString &text)
    {
        // The prompt is waited for, as it may not be there right after the click. If it never
        // comes, the ASSERT leaves this helper only and the calling test goes on.
        QLineEdit *field = Ui::waitFor<QLineEdit>(m_window, QStringLiteral("referenceField"));
        ASSERT_NE(field, nullptr);
        field->setText(text);
        snapshot(QStringLiteral("finance_detail_reference_prompt"));
        Ui::find<QPushButton>(m_window, QStringLiteral("referenceConfirmButton"))->click();
    }

    // Not ready by default. The first blocker only says that the policy is not approved yet, so a
    // draft is expected to hide it, while an approved policy shows both.
    QJsonObject m_readiness = obj(R"({"ready": false, "blockers": ["Policy must be approved or scheduled before activation",
        "At least one approved partnership is required"], "warnings": ["Guarantee limit is above last season"],
        "approved_partnership_count": 0})");
    // When true, the readiness call is refused, whatever m_readiness holds.
    bool m_readinessFails = false;
};

// The partner count reads " approved partner store(s)" after the count as sent, one store
// included.
TEST(PolicyReadinessViewTest, PartnerStoresAreCountedInTheirForm)
{
    // The fraction shows that the count is neither rounded nor cut: 2.5 stays "2.5", while whole
    // numbers get no decimals.
    const struct { QVariant count; const char *line; } cases[] = {{0, "0 approved partner store(s)"},
                                                                {1, "1 approved partner store(s)"},
                                                                {2, "2 approved partner store(s)"},
                                                                {2.5, "2.5 approved partner store(s)"}};
    for (const auto &c : cases) {
        const PolicyReadinessView view = PolicyReadinessView::of(
            SeasonPolicyStatus::approved, QVariantMap{{QStringLiteral("ready"), true}, {QStringLiteral("approved_partnership_count"), c.count}},
            std::nullopt, false);
        EXPECT_EQ(view.partnerLine, QString::fromLatin1(c.line));
    }
}

// Follows a draft from its first readiness through a validation to submission. The validation
// result takes over the card from the readiness loaded at opening, and a successful submission
// closes the page.
TEST_F(PolicyDetailTest, DraftReadinessValidationAndSubmission)
{
    CooperativePolicyDetailScreen *detail = openDetail(policy(R"({"policy_id": "p1", "season": "2026", "version": 3,
        "status": "draft", "settlement_schedule": "seasonal_payroll", "default_payment_channel": "mpesa",
        "deduction_cap_percentage": 70, "max_credit_per_farmer": 50000, "new_member_base_limit": 25000,
        "guarantee_exposure_limit": 500000, "offline_cash_limit": 0, "input_credit_approval_mode": "threshold_split",
        "input_credit_finance_threshold_kes": 25000, "dispute_sla_hours": 72})"));
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("2026 · v3"));
    // The backend sent two blockers. The one asking for approval is left out here, since a draft
    // cannot have been approved yet.
    EXPECT_EQ(cardLines("readinessBlocker"), QStringList{QStringLiteral("At least one approved partnership is required")});
    EXPECT_EQ(cardLines("readinessWarning"), QStringList{QStringLiteral("Guarantee limit is above last season")});
    EXPECT_FALSE(markReady()) << "a draft never validated shows the red mark";
    EXPECT_EQ(shownText("readinessPartners"), QStringLiteral("0 approved partner store(s)"));
    EXPECT_EQ(buttons(), (QStringList{"validateButton", "editDraftButton", "primaryActionButton"}));
    EXPECT_EQ(button("primaryActionButton")->text(), QStringLiteral("Submit for review"));
    // Stored numbers appear in reading form: 70 as "70%", 50000 as "KES 50K", 72 as "72 hours".
    // Note that "Default assigned limit" comes from new_member_base_limit.
    EXPECT_EQ(row(QStringLiteral("Deduction cap")), QStringLiteral("70%"));
    EXPECT_EQ(row(QStringLiteral("Policy ceiling / farmer")), QStringLiteral("KES 50K"));
    EXPECT_EQ(row(QStringLiteral("Default assigned limit")), QStringLiteral("KES 25K"));
    EXPECT_EQ(row(QStringLiteral("Finance threshold")), QStringLiteral("KES 25K"));
    EXPECT_EQ(row(QStringLiteral("Dispute SLA")), QStringLiteral("72 hours"));
    // The row has no approved_by, so the line is left out altogether; likewise there is no
    // reference label without an approval_reference.
    EXPECT_EQ(row(QStringLiteral("Approved by")), QStringLiteral("(none)"));
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("policyReference")), nullptr);
    snapshot(QStringLiteral("finance_detail_draft"));

    // Valid, without blockers, and with a warning that differs from the readiness one, so that the
    // lines below show which answer the card uses.
    m_backend.onRpc(QStringLiteral("validate_cooperative_policy_set"), [](const QJsonObject &) {
        return FakeReply::json(200, obj(R"({"valid": true, "blockers": [], "warnings": ["Waterfall puts agrovet credit last"]})"));
    });
    button("validateButton")->click();
    // Waiting for validation() as well makes sure that the result has arrived, and not merely that
    // the page is idle.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !detail->isBusy() && detail->validation().has_value(); }));
    // The partnership blocker and the earlier warning are gone although m_readiness still says not
    // ready: once a validation exists, a draft's card and mark go by it.
    EXPECT_TRUE(cardLines("readinessBlocker").isEmpty());
    EXPECT_EQ(cardLines("readinessWarning"), QStringList{QStringLiteral("Waterfall puts agrovet credit last")});
    EXPECT_TRUE(markReady());
    EXPECT_TRUE(noticeText().isEmpty()) << "no message on a successful validation";

    button("primaryActionButton")->click();
    // Submission closes the page, which is why the test waits for a closing result. The value true
    // is what the opener gets, and the notice can still be read afterwards.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !m_closedResults.isEmpty(); }));
    EXPECT_EQ(m_closedResults.first(), QVariant(true));
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("submit_cooperative_policy_for_review")).first(),
              obj(R"({"p_policy_id": "p1"})"));
    EXPECT_EQ(noticeText(), QStringLiteral("Policy submitted for review."));
}

TEST_F(PolicyDetailTest, ActivationNeedsAReadyReadinessAndAReference)
{
    // approved_at is unreadable and effective_from readable on purpose, to cover both ways of
    // showing a time.
    const QVariantMap approved = policy(R"({"policy_id": "p2", "season": "2026", "version": 1, "status": "approved",
        "approval_reference": "BR-2026-04", "approved_by": "Jane Wanjiku", "approved_at": "not a date",
        "effective_from": "2026-03-01T08:30:00Z"})");
    CooperativePolicyDetailScreen *detail = openDetail(approved);
    EXPECT_EQ(buttons(), (QStringList{"createRevisionButton", "primaryActionButton"}));
    EXPECT_FALSE(button("primaryActionButton")->isEnabled()) << "readiness not ready";
    EXPECT_EQ(shownText("policyReference"), QStringLiteral("Ref: BR-2026-04"));
    EXPECT_EQ(row(QStringLiteral("Approved by")), QStringLiteral("Jane Wanjiku"));
    // A time that cannot be read shows its text as stored.
    EXPECT_EQ(row(QStringLiteral("Approved at")), QStringLiteral("not a date"));
    // The expected text is computed in local time, so the test holds in any time zone: three hours
    // east of UTC, 08:30 is shown as "01 Mar 2026, 11:30".
    EXPECT_EQ(row(QStringLiteral("Effective from")),
              QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC).toLocalTime().toString(QStringLiteral("dd MMM yyyy, HH:mm")));
    EXPECT_EQ(cardLines("readinessBlocker").size(), 2) << "approved keeps the approval blocker";
    // Called directly because a disabled button ignores clicks. The method must check readiness by
    // itself and refuse before it opens the reference prompt.
    detail->activate();
    EXPECT_EQ(noticeText(), QStringLiteral("Resolve activation blockers before activating this policy."));
    EXPECT_EQ(Ui::find<QLineEdit>(m_window, QStringLiteral("referenceField")), nullptr) << "nothing is asked";
    QCoreApplication::processEvents(); // the refusal settles with the page that raised it

    m_backend.clearRequests();
    // Set before the second page opens, since readiness is fetched during opening. The recorded
    // requests are cleared first, so the checks below see only what this page sends.
    m_readiness = obj(R"({"ready": true, "blockers": [], "warnings": [], "approved_partnership_count": 2})");
    detail = openDetail(approved);
    // The refusal belonged to the page left behind: it does not follow onto a ready one.
    EXPECT_EQ(noticeText(), QString());
    EXPECT_TRUE(markReady());
    EXPECT_TRUE(button("primaryActionButton")->isEnabled());
    EXPECT_EQ(shownText("readinessNone"),
              QStringLiteral("No blockers detected for the current lifecycle stage."));
    snapshot(QStringLiteral("finance_detail_approved_ready"));

    // A blank reference sends nothing and says nothing.
    ToastWidget::dismissAll(m_window);
    // The prompt is answered with three spaces, which count as no reference: no request goes out
    // and the same page stays on top.
    button("primaryActionButton")->click();
    answerPrompt(QStringLiteral("   "));
    QTest::qWait(50); // an activation would have been sent by now
    EXPECT_TRUE(FinanceTest::rpcBodies(m_backend, QStringLiteral("activate_cooperative_policy")).isEmpty());
    EXPECT_TRUE(noticeText().isEmpty());
    EXPECT_EQ(top(), detail);

    button("primaryActionButton")->click();
    answerPrompt(QStringLiteral("  BR-2026-09 "));
    // Exactly one result: neither the refused attempt nor the blank reference closed a page, only
    // this activation does.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return m_closedResults.size() == 1; }));
    EXPECT_EQ(m_closedResults.last(), QVariant(true));
    // The reference is sent without the spaces typed around it, and under the name
    // p_resolution_reference.
    EXPECT_EQ(FinanceTest::rpcBodies(m_backend, QStringLiteral("activate_cooperative_policy")).first(),
              obj(R"({"p_policy_id": "p2", "p_resolution_reference": "BR-2026-09"})"));
    EXPECT_EQ(noticeText(), QStringLiteral("Policy activated for the season."));
}

TEST_F(PolicyDetailTest, RefusedApprovalIsWordedAndLogged)
{
    // Takes the place of the accepting handler from SetUp, so the approval alone fails while
    // readiness still loads.
    m_backend.onRpc(QStringLiteral("approve_cooperative_policy_review"), [](const QJsonObject &) {
        return FinanceTest::refusal(QStringLiteral("Facility finance authorization required"));
    });
    CooperativePolicyDetailScreen *detail = openDetail(policy(R"({"policy_id": "p3", "season": "2026", "version": 2,
        "status": "pending_review"})"));
    EXPECT_EQ(button("primaryActionButton")->text(), QStringLiteral("Approve"));
    // Created after the page has opened, so that only what the approval logs is of interest here.
    LogCapture log;
    button("primaryActionButton")->click();
    answerPrompt(QStringLiteral("BR-1"));
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !noticeText().isEmpty() && !detail->isBusy(); }));
    // The user sees advice on what to do, while the log lines below keep the backend's own
    // wording.
    EXPECT_EQ(noticeText(), QStringLiteral("Switch to a facility finance role before changing season policies."));
    EXPECT_EQ(noticeColour(), QStringLiteral("#b91c1c"));
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] cooperative policy detail action")),
              (QStringList{QStringLiteral("[PolicyEdit] cooperative policy detail action failed: Facility finance authorization required"),
                           QStringLiteral("[PolicyEdit] cooperative policy detail action Facility finance authorization required")}));
    // A refused action leaves the page open with its old status, so the user can try again from
    // the same place.
    EXPECT_TRUE(m_closedResults.isEmpty());
    EXPECT_EQ(detail->status(), QStringLiteral("pending_review"));
    snapshot(QStringLiteral("finance_detail_refused"));
}

// Covers what an active policy offers, syncing member limits and starting a revision, and then the
// same revision step from a superseded policy whose new row cannot be found.
TEST_F(PolicyDetailTest, ActiveRevisionReplacesThePage)
{
    // The number returned is how many member limits were raised. Zero gets a sentence of its own
    // instead of "Raised 0".
    m_backend.onRpc(QStringLiteral("sync_cooperative_farmer_limits_from_policy"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonValue(0));
    });
    m_backend.onRpc(QStringLiteral("create_cooperative_policy_revision"), [](const QJsonObject &) {
        return FakeReply::json(200, QStringLiteral("p9"));
    });
    // Creating a revision returns just the id p9. This row is what the page finds under it, and
    // version 5 in the title later shows that it was used.
    m_backend.table(QStringLiteral("cooperative_season_policies"))
        .insert(obj(R"({"policy_id": "p9", "season": "2026", "version": 5, "status": "draft"})"));
    CooperativePolicyDetailScreen *detail = openDetail(policy(R"({"policy_id": "p4", "season": "2026", "version": 4,
        "status": "active"})"));
    EXPECT_EQ(top()->findChild<QWidget *>(QStringLiteral("readinessCard")), nullptr);
    EXPECT_EQ(buttons(), (QStringList{"syncLimitsButton", "createRevisionButton"}));
    // Readiness concerns the way to activation, so an already active policy has no card and does
    // not even send the request.
    EXPECT_TRUE(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/get_policy_activation_readiness")).isEmpty());
    snapshot(QStringLiteral("finance_detail_active"));

    button("syncLimitsButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !detail->isBusy() && !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("All member limits already meet the policy default."));
    // Registering the procedure again changes the answer for the next click on the same page, from
    // 0 to 3.
    m_backend.onRpc(QStringLiteral("sync_cooperative_farmer_limits_from_policy"), [](const QJsonObject &) {
        return FakeReply::json(200, QJsonValue(3));
    });
    // Without this the first message would still be showing and could satisfy the wait below
    // before the second answer is in.
    ToastWidget::dismissAll(m_window);
    button("syncLimitsButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !detail->isBusy() && !noticeText().isEmpty(); }));
    EXPECT_EQ(noticeText(), QStringLiteral("Raised 3 member limit row(s) to the policy default."));

    button("createRevisionButton")->click();
    // From here on the old page is only compared by address and not read, as it may be gone once
    // it has been replaced.
    ASSERT_TRUE(FinanceTest::waitUntil([&] {
        auto *shown = qobject_cast<CooperativePolicyDetailScreen *>(top());
        return shown && shown != detail;
    }));
    auto *revision = qobject_cast<CooperativePolicyDetailScreen *>(top());
    EXPECT_EQ(revision->policyId(), QStringLiteral("p9"));
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("2026 · v5"));
    EXPECT_EQ(noticeText(), QStringLiteral("New revision draft created."));
    // A revision stacked on top of the old page would make this 3, and going back would lead to
    // the outdated version.
    EXPECT_EQ(m_navigator->count(), 2) << "replaced, not stacked";
    // The replaced page does report its closing, but with an invalid QVariant, unlike the true
    // that submission and activation return.
    ASSERT_EQ(m_closedResults.size(), 1);
    EXPECT_FALSE(m_closedResults.first().isValid()) << "the opener receives no result";

    // A new id that the list does not hold: a minimal draft row.
    m_backend.onRpc(QStringLiteral("create_cooperative_policy_revision"), [](const QJsonObject &) {
        // No row p10 is stored. The page must still open, with the season taken from the policy it
        // was made from, "v?" for the unknown version and the status Draft.
        return FakeReply::json(200, QStringLiteral("p10"));
    });
    detail = openDetail(policy(R"({"policy_id": "p5", "season": "2025", "version": 1, "status": "superseded"})"));
    // A superseded policy can only serve as the source of a new revision; syncing limits is kept
    // for the active one.
    EXPECT_EQ(buttons(), QStringList{"createRevisionButton"});
    button("createRevisionButton")->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] {
        auto *shown = qobject_cast<CooperativePolicyDetailScreen *>(top());
        return shown && shown->policyId() == QLatin1String("p10");
    }));
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("2025 · v?"));
    EXPECT_EQ(shownText("policyStatusChip"), QStringLiteral("Draft"));
}

// Two cases with little to show: a suspended policy, which has no readiness and no actions, and a
// draft whose readiness call fails.
TEST_F(PolicyDetailTest, SuspendedAndFailedReadiness)
{
    openDetail(policy(R"({"policy_id": "p6", "season": "2024", "version": 1, "status": "suspended"})"));
    EXPECT_EQ(top()->findChild<QWidget *>(QStringLiteral("readinessCard")), nullptr);
    // The action area still exists but is hidden as a whole, so no empty box is left on the page.
    EXPECT_TRUE(top()->findChild<QWidget *>(QStringLiteral("policyActionArea"))->isHidden());

    m_readinessFails = true;
    // Created before the page opens, because the failure is logged while openDetail() waits for
    // the readiness call.
    LogCapture log;
    CooperativePolicyDetailScreen *detail = openDetail(policy(R"({"policy_id": "p7", "status": "draft"})"));
    // Season and version are both missing from this row, and each is shown as a dash. The "v?"
    // seen for p10 belongs to a revision whose row was not found.
    EXPECT_EQ(top()->findChild<QLabel *>(QStringLiteral("topBarTitle"))->text(), QStringLiteral("— · v—"));
    // A failed load leaves readiness() without a value. The card then has no blockers to list and
    // shows the same sentence as a ready policy, so it is the mark, still not ready, that tells
    // the two apart.
    EXPECT_FALSE(detail->readiness().has_value());
    EXPECT_EQ(shownText("readinessNone"),
              QStringLiteral("No blockers detected for the current lifecycle stage."));
    EXPECT_FALSE(markReady());
    EXPECT_EQ(FinanceTest::linesStartingWith(log, QStringLiteral("[PolicyEdit] readiness load failed: ")),
              QStringList{QStringLiteral("[PolicyEdit] readiness load failed: readiness service down")});
}

} // namespace
