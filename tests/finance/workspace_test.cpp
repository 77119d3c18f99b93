// The season policy workspace: tabs with counts, cards, and what opens from them.
#include "finance_fixture.h"
#include "theme/app_theme.h"
#include "navigation/page_registry.h"
#include "navigation/route_table.h"
#include "screens/aggregator/policy/cooperative_partnerships_screen.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "screens/aggregator/policy/cooperative_policy_workspace_screen.h"
#include "screens/aggregator/policy/create_cooperative_policy_screen.h"
#include "support/visual_checks.h"
#include "widgets/pill_label.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>

#include <gtest/gtest.h>

namespace {

using FinanceTest::obj;

// Drives the policy workspace screen through its widgets and checks which policies each tab
// counts, lists and offers an action for. The seeded rows are read by the screen when it opens,
// and the helpers then look at the visible cards by object name and policy id. Later tests open
// the wizard or a policy's detail from the workspace and check whether closing it causes a new
// read and which tab is shown afterwards. The last ones cover a failed read and building the pages
// through the route table.
class WorkspaceTest : public FinanceUiTest
{
protected:
    // Seeds all tabs except drafts, which stays empty to show the missing badge and the empty
    // text.
    void SetUp() override
    {
        FinanceUiTest::SetUp();
        FakeTable &table = m_backend.table(QStringLiteral("cooperative_season_policies"));
        // The rows probe how a status is sorted into a tab. Approved, pending_review and scheduled
        // all count as in review. The capitalised "Active" of h2 is not taken as active and falls
        // into history, as does h3, which has no status.
        for (const char *row : {
                 R"({"policy_id": "a1", "season": "2026", "version": 2, "status": "active", "deduction_cap_percentage": 30,
                     "max_credit_per_farmer": 50000, "guarantee_exposure_limit": 1250000, "settlement_schedule": "seasonal_payroll",
                     "input_credit_approval_mode": "cooperative_finance_only"})",
                 R"({"policy_id": "r1", "season": "2026", "version": 4, "status": "approved"})",
                 R"({"policy_id": "r2", "season": "2026", "version": 3, "status": "pending_review"})",
                 R"({"policy_id": "r3", "season": "2025", "version": 9, "status": "scheduled"})",
                 R"({"policy_id": "h1", "season": "2024", "version": 1, "status": "superseded"})",
                 R"({"policy_id": "h2", "season": "2024", "version": 2, "status": "Active"})",
                 R"({"policy_id": "h3", "season": "2023", "version": 1})"})
            table.insert(obj(row));
    }
    // Opens the screen and returns once its policies are loaded. It cannot be used when the read
    // is meant to fail, because it waits for a badge that would not come.
    CooperativePolicyWorkspaceScreen *openWorkspace()
    {
        auto *screen = open<CooperativePolicyWorkspaceScreen>(QStringLiteral("CooperativePolicyWorkspaceScreen"), [](QWidget *parent) {
            return new CooperativePolicyWorkspaceScreen(parent);
        });
        // The history badge shows that the read is finished: a tab without policies has no badge,
        // and the seeded rows always put three into history.
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->badgeCount(PolicyWorkspaceTab::history).has_value(); }));
        QCoreApplication::processEvents();
        return screen;
    }
    // Ids of the visible cards in the order the widget tree gives them. Pending events are handled
    // first so that a tab change has taken effect; cards that are not visible are skipped.
    QStringList shownCards() const
    {
        QCoreApplication::processEvents();
        QStringList ids;
        for (QWidget *card : top()->findChildren<QWidget *>(QStringLiteral("policyWorkspaceCard")))
            if (card->isVisible())
                ids.append(card->property("policyId").toString());
        return ids;
    }
    // Finds a visible card by its policy id, or nullptr if that policy is not on the current tab.
    QWidget *cardOf(const QString &id) const
    {
        for (QWidget *card : top()->findChildren<QWidget *>(QStringLiteral("policyWorkspaceCard")))
            if (card->isVisible() && card->property("policyId").toString() == id)
                return card;
        return nullptr;
    }
    // Text of the card's action button. It is empty both when the card has no button and when
    // there is no such card, so check that the card is shown before reading an empty result as "no
    // action".
    QString action(const QString &id) const
    {
        QWidget *card = cardOf(id);
        auto *button = card ? card->findChild<QPushButton *>(QStringLiteral("policyCardAction")) : nullptr;
        return button ? button->text() : QString();
    }
};

TEST_F(WorkspaceTest, TabsCountAndListTheirPolicies)
{
    CooperativePolicyWorkspaceScreen *screen = openWorkspace();
    EXPECT_EQ(screen->badgeCount(PolicyWorkspaceTab::active), 1);
    EXPECT_EQ(screen->badgeCount(PolicyWorkspaceTab::inReview), 3);
    // The optional has no value at all, which is different from a badge that reads 0.
    EXPECT_FALSE(screen->badgeCount(PolicyWorkspaceTab::drafts).has_value()) << "no badge for 0";
    EXPECT_EQ(screen->badgeCount(PolicyWorkspaceTab::history), 3);
    QTabBar *tabs = top()->findChild<QTabBar *>(QStringLiteral("policyTabs"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("In review"));
    // The badge is a widget placed on the tab itself. The cast gives null if there is none or it
    // is of another class.
    auto *badge = qobject_cast<PillLabel *>(tabs->tabButton(1, QTabBar::RightSide));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), QStringLiteral("3"));
    // The amber of the badge, darkened until it reads on its tint (seen over the white bar).
    const QColor fill = badge->fill();
    // Blends one colour channel with white by the fill's opacity. A channel of 0.5 at an opacity
    // of 0.2 gives 0.5 * 0.2 + 0.8 = 0.9. The contrast must be measured against this visible
    // colour, not against the translucent fill.
    const auto overWhite = [&fill](float channel) { return channel * fill.alphaF() + (1.0f - fill.alphaF()); };
    const QColor seen = QColor::fromRgbF(overWhite(fill.redF()), overWhite(fill.greenF()), overWhite(fill.blueF()));
    // 4.5 is the contrast that the WCAG level AA asks of normal text. The next check makes sure
    // the darkened colour still leans to red over blue and has not turned grey.
    EXPECT_GE(AppTheme::contrastRatio(badge->textColor(), seen), 4.5);
    EXPECT_GT(badge->textColor().red(), badge->textColor().blue());

    EXPECT_EQ(shownCards(), QStringList{QStringLiteral("a1")});
    QWidget *active = cardOf(QStringLiteral("a1"));
    QStringList chips;
    for (QWidget *chip : active->findChildren<QWidget *>(QStringLiteral("policyMetricChip")))
        chips.append(chip->property("text").toString());
    // Amounts are shortened: 50000 becomes 50K, and 1250000 is 1.25 million, shown with one
    // decimal as 1.3M.
    EXPECT_EQ(chips, (QStringList{"30% cap", "KES 50K", "KES 1.3M", "Seasonal payroll"}));
    // The active policy has no further step to offer. Its card was found above, so the empty text
    // does mean a missing button.
    EXPECT_TRUE(action(QStringLiteral("a1")).isEmpty());
    snapshot(QStringLiteral("finance_workspace_active"));

    screen->selectTab(PolicyWorkspaceTab::inReview);
    // r3 comes last in spite of its version 9, since its season is 2025 and the others are of
    // 2026.
    EXPECT_EQ(shownCards(), (QStringList{"r1", "r2", "r3"})) << "in the order read";
    // The button names the next step for the status: an approved or scheduled policy can be
    // activated, one pending review can be approved.
    EXPECT_EQ(action(QStringLiteral("r1")), QStringLiteral("Activate"));
    EXPECT_EQ(action(QStringLiteral("r2")), QStringLiteral("Approve"));
    EXPECT_EQ(action(QStringLiteral("r3")), QStringLiteral("Activate"));
    snapshot(QStringLiteral("finance_workspace_in_review"));

    screen->selectTab(PolicyWorkspaceTab::history);
    // h2 was inserted after h1 but is shown before it, so the order is by season and then by
    // version, newest first, not by insertion.
    EXPECT_EQ(shownCards(), (QStringList{"h2", "h1", "h3"}));
    EXPECT_TRUE(action(QStringLiteral("h3")).isEmpty());
    QStringList missingCap;
    for (QWidget *chip : cardOf(QStringLiteral("h3"))->findChildren<QWidget *>(QStringLiteral("policyMetricChip")))
        missingCap.append(chip->property("text").toString());
    // h3 has no deduction cap, and the chip shows a dash instead of a misleading 0.
    EXPECT_EQ(missingCap.first(), QStringLiteral("—% cap"));

    screen->selectTab(PolicyWorkspaceTab::drafts);
    EXPECT_TRUE(shownCards().isEmpty());
    // The empty text is waited for and must explain what to do next; the button checked below
    // offers that step directly.
    QLabel *empty = Ui::waitFor<QLabel>(top(), QStringLiteral("policyEmptyText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(),
              QStringLiteral("No draft policies. Start a new season policy to configure credit and settlement rules."));
    EXPECT_NE(Ui::find<QPushButton>(top(), QStringLiteral("createDraftPolicyButton")), nullptr);
    snapshot(QStringLiteral("finance_workspace_drafts_empty"));
}

// Opens the wizard twice, first leaving it without a result and then creating a draft, to show
// that only the second makes the workspace read again.
TEST_F(WorkspaceTest, ACreatedDraftReloadsAndShowsTheDraftsTab)
{
    // Stores the draft but answers with its id alone. The workspace can therefore show the new
    // card only by reading the table again.
    m_backend.onRpc(QStringLiteral("create_cooperative_season_policy_draft"), [this](const QJsonObject &params) {
        QJsonObject row;
        row.insert(QStringLiteral("policy_id"), QStringLiteral("d1"));
        row.insert(QStringLiteral("season"), params.value(QStringLiteral("p_season")));
        row.insert(QStringLiteral("version"), 1);
        row.insert(QStringLiteral("status"), QStringLiteral("draft"));
        m_backend.table(QStringLiteral("cooperative_season_policies")).insert(row);
        return FakeReply::json(200, QStringLiteral("d1"));
    });
    CooperativePolicyWorkspaceScreen *screen = openWorkspace();
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("newPolicyButton")));
    auto *wizard = qobject_cast<CreateCooperativePolicyScreen *>(top());
    ASSERT_NE(wizard, nullptr);
    // Left without a draft: nothing changes.
    wizard->previousStep();
    // Going back from the first step closes the wizard, and the workspace becomes the top page
    // again.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return top() == screen; }));
    // The one request is the read made on opening; leaving the wizard without a draft must not add
    // another.
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/cooperative_season_policies")).size(), 1);
    EXPECT_EQ(screen->currentTab(), PolicyWorkspaceTab::active);

    ASSERT_TRUE(Ui::click(top(), QStringLiteral("newPolicyButton")));
    // Takes the newly opened wizard. The earlier pointer belongs to the one that was closed and
    // must not be used any more.
    wizard = qobject_cast<CreateCooperativePolicyScreen *>(top());
    ASSERT_NE(wizard, nullptr);
    // Four steps forward, with no field changed, take the wizard through to creating the draft.
    for (int i = 0; i < 4; ++i)
        wizard->nextStep();
    // Both conditions are needed, because the page can be back on top before the new read has
    // finished. The badge shows that the draft has arrived.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return top() == screen && screen->badgeCount(PolicyWorkspaceTab::drafts) == 1; }));
    // The tab was active before, so the workspace itself switched to the one holding the new
    // draft.
    EXPECT_EQ(screen->currentTab(), PolicyWorkspaceTab::drafts);
    EXPECT_EQ(shownCards(), QStringList{QStringLiteral("d1")});
    EXPECT_EQ(action(QStringLiteral("d1")), QStringLiteral("Submit for review"));
}

// Follows an approval from the card to the detail and back, and checks that the workspace reads
// again without leaving the tab the user was on.
TEST_F(WorkspaceTest, ADetailClosedWithTrueReloadsAndKeepsTheTab)
{
    // Readiness without blockers, so that nothing on the detail holds up the approval.
    m_backend.onRpc(QStringLiteral("get_policy_activation_readiness"), [](const QJsonObject &) {
        return FakeReply::json(200, obj(R"({"ready": true, "blockers": [], "warnings": []})"));
    });
    m_backend.onRpc(QStringLiteral("approve_cooperative_policy_review"), [](const QJsonObject &) { return FakeReply::empty(204); });
    CooperativePolicyWorkspaceScreen *screen = openWorkspace();
    screen->selectTab(PolicyWorkspaceTab::inReview);
    QCoreApplication::processEvents();
    // The card's button opens the detail and does not approve by itself, which the check for an
    // empty list of approval calls confirms.
    cardOf(QStringLiteral("r2"))->findChild<QPushButton *>(QStringLiteral("policyCardAction"))->click();
    auto *detail = qobject_cast<CooperativePolicyDetailScreen *>(top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->policyId(), QStringLiteral("r2")) << "the step is taken on the detail, never on the card";
    EXPECT_TRUE(FinanceTest::rpcBodies(m_backend, QStringLiteral("approve_cooperative_policy_review")).isEmpty());
    // Noted while the detail is open, so that a read after it closes can be told apart from the
    // first one.
    const qsizetype readsBefore = m_backend.requestsTo(QStringLiteral("/rest/v1/cooperative_season_policies")).size();
    // The approval is started only after the readiness check has finished loading, so the step
    // does not depend on timing.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return !detail->isReadinessLoading(); }));
    detail->approveReview();
    // The prompt for the reference is searched from the window, not from the top page.
    QLineEdit *field = Ui::waitFor<QLineEdit>(m_window, QStringLiteral("referenceField"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("BR-77"));
    Ui::find<QPushButton>(m_window, QStringLiteral("referenceConfirmButton"))->click();
    // Waits for the return and for one more read. The approval handler does not change the stored
    // row, so the request count is the evidence of the reload, not a changed card.
    ASSERT_TRUE(FinanceTest::waitUntil([&] {
        return top() == screen && m_backend.requestsTo(QStringLiteral("/rest/v1/cooperative_season_policies")).size() > readsBefore;
    }));
    EXPECT_EQ(screen->currentTab(), PolicyWorkspaceTab::inReview);
}

// Covers two kinds of failed read, a refused permission and a server error, with a successful
// refresh between them.
TEST_F(WorkspaceTest, FailedReadShowsItsReasonWithoutBadges)
{
    // The fault is set before the screen opens, because the first read starts with it. It applies
    // once, so the later refresh gets the real rows.
    m_backend.failNext(FinanceTest::refusal(QStringLiteral("permission denied for table cooperative_season_policies"), QStringLiteral("42501")),
                       QStringLiteral("/rest/v1/cooperative_season_policies"));
    // Opened directly, as openWorkspace would wait for a badge that a failed read does not
    // produce.
    auto *screen = open<CooperativePolicyWorkspaceScreen>(QStringLiteral("CooperativePolicyWorkspaceScreen"), [](QWidget *parent) {
        return new CooperativePolicyWorkspaceScreen(parent);
    });
    QLabel *failed = Ui::waitFor<QLabel>(top(), QStringLiteral("policiesFailed"));
    ASSERT_NE(failed, nullptr);
    // Centred red text: what failed, then the refusal in words, without the table's name.
    EXPECT_EQ(failed->text(), QStringLiteral("Could not load policies."));
    // Code 42501 is PostgreSQL's "insufficient privilege". The user gets a plain sentence for it
    // and not the backend's message, which names a table.
    EXPECT_EQ(Ui::find<QLabel>(top(), QStringLiteral("policiesFailedText"))->text(),
              QStringLiteral("Your account does not have access to these records."));
    EXPECT_EQ(Ui::find<QPushButton>(top(), QStringLiteral("errorStateRetry")), nullptr) << "\"Refresh\" reads again";
    EXPECT_TRUE(VisualChecks::internalErrorTexts(top()).isEmpty())
        << VisualChecks::internalErrorTexts(top()).join(QLatin1Char('\n')).toStdString();
    // Without data there is no count, so the badge is absent even on the tab that would have one.
    EXPECT_FALSE(screen->badgeCount(PolicyWorkspaceTab::active).has_value());
    // "New policy" stays on offer whatever the read did.
    auto *newPolicy = screen->findChild<QPushButton *>(QStringLiteral("newPolicyButton"));
    // The pointer is kept across both refreshes below, so the test also relies on the button
    // staying the same widget while the list is replaced.
    ASSERT_NE(newPolicy, nullptr);
    EXPECT_TRUE(newPolicy->isVisible());
    snapshot(QStringLiteral("finance_workspace_failed"));
    snapshotNarrowAndWide(QStringLiteral("finance_workspace_refused"));
    // "Refresh" reads again; read, the list is back.
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("refreshPoliciesButton")));
    // The badge that was missing after the failure appears once the second read succeeds.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->badgeCount(PolicyWorkspaceTab::active).has_value(); }));
    EXPECT_TRUE(newPolicy->isVisible());

    // A read that fails for another reason (the server) keeps "New policy" on offer.
    m_backend.failNext(FakeReply::json(503, QJsonObject{{"message", "down"}, {"code", "XX000"}}),
                       QStringLiteral("/rest/v1/cooperative_season_policies"));
    // The list is loaded at this point, so this failure replaces content already on screen, unlike
    // the first one.
    ASSERT_TRUE(Ui::click(top(), QStringLiteral("refreshPoliciesButton")));
    ASSERT_NE(Ui::waitFor<QLabel>(top(), QStringLiteral("policiesFailed")), nullptr);
    EXPECT_TRUE(newPolicy->isVisible());
}

// Builds pages by route and by name without showing them, to check that arguments reach the
// screens.
TEST_F(WorkspaceTest, RoutesOpenTheScreens)
{
    // The page builders are registered before the routes are queried and the pages built by name.
    PageRegistry::registerBuiltPages();
    EXPECT_TRUE(RouteTable::isPageAvailable(QStringLiteral("/aggregator/policies")));
    EXPECT_TRUE(RouteTable::isPageAvailable(QStringLiteral("/aggregator/partnerships")));
    const RouteTable::RouteEntry *partnerships = RouteTable::find(QStringLiteral("/aggregator/partnerships"));
    ASSERT_NE(partnerships, nullptr);
    // Turns the route's parameters into the arguments of the page builder. Here from=finance must
    // end up as fromFinance() on the screen.
    const RouteTable::BuiltArguments built =
        RouteTable::buildArguments(*partnerships, QVariantMap{{QStringLiteral("from"), QStringLiteral("finance")}});
    // Built without a parent, so no other widget deletes the page and the unique_ptr has to own
    // it.
    std::unique_ptr<QWidget> page(PageRegistry::build(partnerships->page, built.values, nullptr));
    auto *screen = qobject_cast<CooperativePartnershipsScreen *>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->fromFinance());
    // The same route without parameters must give the default, so the flag is shown to come from
    // the argument.
    std::unique_ptr<QWidget> plain(PageRegistry::build(partnerships->page, RouteTable::buildArguments(*partnerships, {}).values, nullptr));
    EXPECT_FALSE(qobject_cast<CooperativePartnershipsScreen *>(plain.get())->fromFinance());
    // The detail takes a whole policy map, and its id must be read from the policy_id entry even
    // when the other fields are absent.
    std::unique_ptr<QWidget> detail(PageRegistry::build(QStringLiteral("CooperativePolicyDetailScreen"),
                                                        {{QStringLiteral("policy"), QVariantMap{{QStringLiteral("policy_id"), QStringLiteral("x")}}}},
                                                        nullptr));
    EXPECT_EQ(qobject_cast<CooperativePolicyDetailScreen *>(detail.get())->policyId(), QStringLiteral("x"));
}

} // namespace
