// The finance workspace: the hub of a loaded summary, its collapsing hero, the error state,
// and the reload after every page it opens.
#include "finance_fixture.h"
#include "navigation/page_registry.h"
#include "navigation/unavailable_page.h"
#include "screens/aggregator/finance/finance_hub_hero.h"
#include "screens/aggregator/finance/finance_hub_view.h"
#include "screens/aggregator/finance/finance_workspace_screen.h"
#include "services/app_state.h"
#include "support/pull_gesture.h"
#include "widgets/app_error_state_view.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

// By default the backend answers with a quiet cooperative: empty queues and an active season
// policy. fillQueues() swaps in a busy one and has to run before openWorkspace(), because the hub
// shows what its load has read. Loads are counted from two sides, by the screen's loadCount() and
// by the backend's record of snapshot requests.
class FinanceWorkspaceTest : public FinanceStateUiTest
{
protected:
    void SetUp() override
    {
        FinanceStateUiTest::SetUp();
        answerList(QStringLiteral("list_pending_policy_credit_requests_for_finance"), "[]");
        answerList(QStringLiteral("list_open_credit_deduction_disputes"), "[]");
        answerList(QStringLiteral("list_agrovet_remittance_batches"), "[]");
        answerList(QStringLiteral("list_pending_guarantee_shortfalls"), "[]");
        // These three tables are left without rows, so the contract, settlement and adjustment
        // figures of the quiet hub all start from nothing.
        m_backend.table(QStringLiteral("facility_purchase_contracts"));
        m_backend.table(QStringLiteral("farmer_batch_settlements"));
        m_backend.table(QStringLiteral("farmer_settlement_adjustments"));
        // The quiet hub's policy card is built from these values: season 2026 and version 3 give
        // "Season 2026 · v3 active", and the limit of 50000 is shortened to "KES 50K".
        snapshotAnswer(R"({"counts": {"draft": 0, "pending_review": 0}, "has_active_policy": true,
                           "active_policy": {"season": "2026", "version": 3, "max_credit_per_farmer": 50000},
                           "partnerships": {"approved": 2, "pending": 0}})");
    }
    void TearDown() override
    {
        // A test here puts its own probes in place of the roster's and the partnerships'
        // pages; the next test opens the catalogue's pages again, not those probes.
        FinanceStateUiTest::TearDown();
        PageRegistry::forget();
    }
    // The JSON is parsed once, here, and the handler keeps its own copy of the rows, so the text
    // need not outlive the call. A later call for the same procedure takes the place of the
    // earlier answer, which is how fillQueues() overrides SetUp().
    void answerList(const QString &procedure, const char *json)
    {
        const QJsonArray rows = FinanceTest::arr(json);
        m_backend.onRpc(procedure, [rows](const QJsonObject &) { return FakeReply::json(200, rows); });
    }
    void snapshotAnswer(const char *json)
    {
        const QJsonObject snapshot = FinanceTest::obj(json);
        m_backend.onRpc(QStringLiteral("get_finance_policy_hub_snapshot"),
                        [snapshot](const QJsonObject &) { return FakeReply::json(200, snapshot); });
    }
    // A queue with something in every part of the hub.
    void fillQueues()
    {
        answerList(QStringLiteral("list_pending_policy_credit_requests_for_finance"), R"([{"financing_id": "f1"}])");
        answerList(QStringLiteral("list_open_credit_deduction_disputes"), R"([{"dispute_id": "d1"}])");
        // Two of these three batches count as waiting: the draft and the one with no status at
        // all. The approved one does not, hence "2 remittance batches" and "2 draft" in the busy
        // hub.
        answerList(QStringLiteral("list_agrovet_remittance_batches"), R"([{"status": "draft"}, {}, {"status": "approved"}])");
        answerList(QStringLiteral("list_pending_guarantee_shortfalls"), R"([{"shortfall_id": "g1"}])");
        FakeTable &settlements = m_backend.table(QStringLiteral("farmer_batch_settlements"));
        // The provisional and the payable settlement make up the queue of 2 and the amount due.
        // The paid one has a large sum, so counting it by mistake would change the hero's figure
        // plainly.
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s1", "status": "provisional", "net_amount": 15000.5})"));
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s2", "status": "payable", "net_amount": 9999.5})"));
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s3", "status": "paid", "net_amount": 700000})"));
        m_backend.table(QStringLiteral("facility_purchase_contracts"))
            .insert(FinanceTest::obj(R"({"contract_id": "c1", "active": false})"));
        m_backend.table(QStringLiteral("farmer_settlement_adjustments"))
            .insert(FinanceTest::obj(R"({"adjustment_id": "a1", "status": "pending"})"));
        // The two parts feed their badges differently. Policies add drafts and reviews, 2 + 1 = 3,
        // while partnerships show only the 3 pending and leave out the approved one.
        snapshotAnswer(R"({"counts": {"draft": 2, "pending_review": 1}, "has_active_policy": false,
                           "partnerships": {"approved": 1, "pending": 3}})");
    }
    // Waits until loading is over, whether it ended well or badly, since the error test opens the
    // workspace this way too. The events processed afterwards give the screen time to put up its
    // new content.
    FinanceWorkspaceScreen *openWorkspace()
    {
        AppState *state = m_state.get();
        auto *screen = open<FinanceWorkspaceScreen>(QStringLiteral("/aggregator/finance"), [state](QWidget *parent) {
            return new FinanceWorkspaceScreen(parent, state);
        });
        EXPECT_NE(screen, nullptr);
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() != FinanceWorkspaceScreen::LoadState::loading; }));
        QCoreApplication::processEvents();
        return screen;
    }
    // Names such as "tileSubtitle" occur in several tiles, so `within` limits the search to the
    // widget of that name. A missing outer widget gives null, just like a missing inner one, and
    // never falls back to the whole page.
    template <typename T = QLabel>
    T *find(const QString &name, const QString &within = QString()) const
    {
        QWidget *root = top();
        if (!within.isEmpty())
            root = root->findChild<QWidget *>(within);
        return root ? root->findChild<T *>(name) : nullptr;
    }
    QString text(const QString &name, const QString &within = QString()) const
    {
        QLabel *label = find<QLabel>(name, within);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The snapshot is requested once in each load, so this number stands for whole loads of the
    // summary as the backend saw them.
    qsizetype snapshotReads() const
    {
        return m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/get_finance_policy_hub_snapshot")).size();
    }
    // Clicks the middle of the widget and lets the resulting events run, so a page it opens is
    // there when tap() returns. The ASSERT leaves only this helper: after a null widget the test
    // is marked failed but carries on.
    static void tap(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
        QCoreApplication::processEvents();
    }

};

TEST_F(FinanceWorkspaceTest, QuietHubShowsItsAllClearTexts)
{
    FinanceWorkspaceScreen *screen = openWorkspace();
    ASSERT_EQ(screen->loadState(), FinanceWorkspaceScreen::LoadState::loaded);
    EXPECT_EQ(find<QWidget>(QStringLiteral("attentionRail")), nullptr) << "nothing needs attention";
    EXPECT_EQ(text(QStringLiteral("tileSubtitle"), QStringLiteral("adjustmentsTile")), QStringLiteral("Nothing pending"));
    EXPECT_EQ(text(QStringLiteral("tileSubtitle"), QStringLiteral("contractsTile")), QStringLiteral("0 active pricing rules"));
    EXPECT_EQ(text(QStringLiteral("rowSubtitle"), QStringLiteral("creditApprovalsRow")),
              QStringLiteral("No farmer input credit waiting"));
    EXPECT_EQ(text(QStringLiteral("rowSubtitle"), QStringLiteral("deductionDisputesRow")),
              QStringLiteral("All settlement deductions accepted"));
    // With nothing waiting, the badge is missing altogether and does not show a zero.
    EXPECT_EQ(find<QLabel>(QStringLiteral("rowBadge"), QStringLiteral("creditApprovalsRow")), nullptr);
    EXPECT_EQ(text(QStringLiteral("flowValue"), QStringLiteral("remittanceNode")), QStringLiteral("Clear"));
    EXPECT_EQ(text(QStringLiteral("flowValue"), QStringLiteral("guaranteeNode")), QStringLiteral("Stable"));
    EXPECT_FALSE(find<QWidget>(QStringLiteral("flowArrow"))->property("active").toBool());
    EXPECT_EQ(text(QStringLiteral("policyHeadline")), QStringLiteral("Season 2026 · v3 active"));
    EXPECT_EQ(text(QStringLiteral("policyDetail")), QStringLiteral("Ceiling KES 50K per farmer"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("policyAttentionPill")), nullptr);
    EXPECT_EQ(text(QStringLiteral("financeHeroAmount")), QStringLiteral("KES 0"));
    for (QWidget *chip : top()->findChildren<QWidget *>(QStringLiteral("heroStatChip")))
        EXPECT_FALSE(chip->property("alert").toBool()) << chip->property("caption").toString().toStdString();
    snapshot(QStringLiteral("finance_hub_quiet"));
}

TEST_F(FinanceWorkspaceTest, BusyHubListsItsAttentionInOrder)
{
    fillQueues();
    FinanceWorkspaceScreen *screen = openWorkspace();
    ASSERT_EQ(screen->loadState(), FinanceWorkspaceScreen::LoadState::loaded);
    QStringList chips;
    for (QPushButton *chip : top()->findChildren<QPushButton *>(QStringLiteral("attentionChip")))
        chips.append(chip->text());
    // The order is part of the check. Each chip has its own count, and the settlements chip covers
    // provisional and payable together.
    EXPECT_EQ(chips, (QStringList{QStringLiteral("1 season policy in review"), QStringLiteral("1 credit approval"),
                                  QStringLiteral("2 settlements in queue"), QStringLiteral("1 open dispute"),
                                  QStringLiteral("2 remittance batches"), QStringLiteral("1 guarantee draw"),
                                  QStringLiteral("1 adjustment")}));
    // The header counts the chips, not the things they stand for.
    EXPECT_EQ(text(QStringLiteral("attentionHeader")), QStringLiteral("7 items need attention"));
    // The chips stand whole above the row's scroll bar.
    auto *rail = find<QScrollArea>(QStringLiteral("attentionScroll"));
    ASSERT_NE(rail, nullptr);
    // A chip's lower edge is translated into the viewport's coordinates and must not pass its
    // height. The viewport leaves out the scroll bar, so a chip partly covered by the bar would
    // fail here.
    for (QPushButton *chip : rail->findChildren<QPushButton *>(QStringLiteral("attentionChip"))) {
        EXPECT_EQ(chip->height(), 42) << chip->text().toStdString();
        const int bottom = chip->mapTo(rail->viewport(), QPoint(0, chip->height())).y();
        EXPECT_LE(bottom, rail->viewport()->height()) << chip->text().toStdString();
    }
    // 15000.5 + 9999.5; the paid settlement is not due.
    EXPECT_EQ(text(QStringLiteral("financeHeroAmount")), QStringLiteral("KES 25K"));
    EXPECT_EQ(text(QStringLiteral("settlementsCount")), QStringLiteral("2"));
    // The tile counts the loaded contracts whatever their active flag: the only row here has it
    // set to false. The singular "rule" is checked along with the number.
    EXPECT_EQ(text(QStringLiteral("tileSubtitle"), QStringLiteral("contractsTile")), QStringLiteral("1 active pricing rule"));
    EXPECT_EQ(text(QStringLiteral("tileSubtitle"), QStringLiteral("adjustmentsTile")), QStringLiteral("1 awaiting review"));
    EXPECT_EQ(text(QStringLiteral("tileBadge"), QStringLiteral("adjustmentsTile")), QStringLiteral("1"));
    // Only the policy in review counts for this pill; the two drafts appear in the season policies
    // badge below, which reads 3.
    EXPECT_EQ(text(QStringLiteral("policyAttentionPill")), QStringLiteral("1 review"));
    EXPECT_EQ(text(QStringLiteral("shortcutBadge"), QStringLiteral("seasonPoliciesTile")), QStringLiteral("3"));
    EXPECT_EQ(text(QStringLiteral("shortcutBadge"), QStringLiteral("partnerAgrovetsTile")), QStringLiteral("3"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("shortcutBadge"), QStringLiteral("memberLimitsTile")), nullptr);
    EXPECT_EQ(text(QStringLiteral("rowSubtitle"), QStringLiteral("creditApprovalsRow")),
              QStringLiteral("1 request before agrovert disbursement"));
    EXPECT_EQ(text(QStringLiteral("rowSubtitle"), QStringLiteral("deductionDisputesRow")),
              QStringLiteral("1 farmer challenge to review"));
    EXPECT_EQ(text(QStringLiteral("flowValue"), QStringLiteral("remittanceNode")), QStringLiteral("2 draft"));
    EXPECT_EQ(text(QStringLiteral("flowValue"), QStringLiteral("guaranteeNode")), QStringLiteral("1 pending"));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("flowArrow"))->property("active").toBool());
    // Starts as false so that a missing disputes chip fails the check as well. The search uses the
    // start of the caption and so finds it in the singular and the plural.
    bool disputesAlert = false;
    for (QWidget *chip : top()->findChildren<QWidget *>(QStringLiteral("heroStatChip")))
        if (chip->property("caption").toString().startsWith(QStringLiteral("dispute")))
            disputesAlert = chip->property("alert").toBool();
    EXPECT_TRUE(disputesAlert);
    // One open dispute is written in the count's form.
    QStringList captions;
    for (QWidget *chip : top()->findChildren<QWidget *>(QStringLiteral("heroStatChip")))
        captions.append(chip->property("value").toString() + QLatin1Char(' ') + chip->property("caption").toString());
    EXPECT_TRUE(captions.contains(QStringLiteral("1 dispute"))) << captions.join(QStringLiteral(", ")).toStdString();
    snapshot(QStringLiteral("finance_hub_busy"));
    snapshotNarrowAndWide(QStringLiteral("finance_hub_busy"));
}

TEST_F(FinanceWorkspaceTest, HeroCollapsesAsTheHubScrolls)
{
    fillQueues();
    // Set before the workspace opens, so that the hub is laid out at this size. The low height
    // leaves enough content below the edge for the scrolling that the steps need.
    m_window->resize(1100, 640);
    FinanceWorkspaceScreen *screen = openWorkspace();
    auto *hub = find<FinanceHubView>(QStringLiteral("financeHubView"));
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(screen->loadState(), FinanceWorkspaceScreen::LoadState::loaded);
    QScrollBar *bar = hub->scrollArea()->verticalScrollBar();
    // From full to smallest, the hero gives up 228 - 56 = 172 pixels, one for each pixel scrolled.
    // A shorter scroll range could never show it fully collapsed.
    ASSERT_GE(bar->maximum(), 228 - 56) << "the hub scrolls far enough to collapse";
    struct Step {
        int offset;
        int height;
        bool compact, kicker, caption;
    };
    // The steps sit around the points where the look changes. At 60 the hero is 168 high and still
    // full, and one pixel further, at 167, it is compact. By 149 the kicker has gone, by 131 the
    // caption too. At 400 the difference would be negative, so the height stops at 56.
    for (const Step &step : {Step{0, 228, false, true, true}, Step{60, 168, false, true, true},
                             Step{61, 167, true, true, true}, Step{79, 149, true, false, true},
                             Step{97, 131, true, false, false}, Step{400, 56, true, false, false}}) {
        bar->setValue(step.offset);
        QCoreApplication::processEvents();
        // The scroll bar limits a value to its own range, so the offset is read back. The height
        // rule is checked for whatever offset was reached; the fixed expectations of the step
        // apply only if it was the one asked for.
        const int offset = bar->value();
        EXPECT_EQ(hub->heroHeight(), std::max(56, 228 - offset)) << step.offset;
        if (offset != step.offset)
            continue;
        EXPECT_EQ(hub->heroHeight(), step.height);
        EXPECT_EQ(hub->hero()->isCompact(), step.compact) << step.offset;
        EXPECT_EQ(find<QLabel>(QStringLiteral("financeHeroKicker"))->isVisible(), step.kicker) << step.offset;
        EXPECT_EQ(find<QLabel>(QStringLiteral("financeHeroCaption"))->isVisible(), step.caption) << step.offset;
        // The figures show whole or not at all: never cut by the header's lower edge.
        FinanceHero *hero = hub->hero();
        int chipsShown = 0;
        for (QWidget *chip : hero->findChildren<QWidget *>(QStringLiteral("heroStatChip"))) {
            if (!chip->isVisible())
                continue;
            ++chipsShown;
            // The chip's rectangle is moved into the hero's coordinates and must lie inside it
            // completely, so even one row of pixels cut off at the lower edge fails.
            const QRect inHero(chip->mapTo(hero, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(hero->rect().contains(inHero)) << step.offset << ": a chip at " << inHero.top() << "-"
                                                       << inHero.bottom() << " in a hero " << hero->height() << " high";
        }
        // Makes sure the loop above had something to check: at full height, all three chips have
        // to be there.
        if (step.offset == 0)
            EXPECT_EQ(chipsShown, 3);
        if (step.offset == 97)
            snapshot(QStringLiteral("finance_hub_hero_compact"));
    }
}

TEST_F(FinanceWorkspaceTest, OneFailingReadShowsTheErrorAndRetryLoadsAgain)
{
    fillQueues();
    // Only one of the reads is refused, and only once. All the others succeed, which shows that a
    // single failure is enough to hold back the whole summary, while the retry finds nothing in
    // its way.
    m_backend.failNext(FinanceTest::refusal(QStringLiteral("permission denied for remittance batches")),
                       QStringLiteral("/rest/v1/rpc/list_agrovet_remittance_batches"));
    FinanceWorkspaceScreen *screen = openWorkspace();
    ASSERT_EQ(screen->loadState(), FinanceWorkspaceScreen::LoadState::failed);
    EXPECT_EQ(find<FinanceHubView>(QStringLiteral("financeHubView")), nullptr) << "no partial numbers";
    EXPECT_EQ(find<QLabel>(QStringLiteral("financeHeroAmount")), nullptr);
    EXPECT_NE(find<AppErrorStateView>(QStringLiteral("financeErrorView")), nullptr);
    // The view of the classified error: its own title and message.
    EXPECT_EQ(text(QStringLiteral("errorStateTitle")), QStringLiteral("Access Not Allowed"));
    // The backend's own words, "permission denied for remittance batches", are replaced by a
    // general message for this kind of error.
    EXPECT_EQ(text(QStringLiteral("errorStateMessage")), QStringLiteral("Your account does not have access to these records."));
    EXPECT_EQ(text(QStringLiteral("financeAppBarTitle")), QStringLiteral("Finance Workspace"));
    snapshot(QStringLiteral("finance_hub_error"));
    snapshotNarrowAndWide(QStringLiteral("finance_hub_error"));

    tap(find<QPushButton>(QStringLiteral("errorStateRetry")));
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));
    // The failed load counts as well: one for opening, one for the retry.
    EXPECT_EQ(screen->loadCount(), 2u);
    QCoreApplication::processEvents();
    EXPECT_EQ(text(QStringLiteral("financeHeroAmount")), QStringLiteral("KES 25K"));
}

// Opens four pages in turn from different parts of the hub. Closing each of the first three must
// cause exactly one new load, so loadCount() goes from 1 to 4. The fourth is closed after the
// workspace itself has been deleted and must cause none.
TEST_F(FinanceWorkspaceTest, EveryClosedPageReloadsTheWholeSummaryOnce)
{
    fillQueues();
    FinanceWorkspaceScreen *screen = openWorkspace();
    // Taken after the first load, so that the later comparisons count only the reloads.
    const qsizetype readsBefore = snapshotReads();
    tap(find<QWidget>(QStringLiteral("deductionDisputesRow")));
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("FinanceCreditDisputesScreen"));
    ASSERT_NE(top(), screen);
    // A page this build does not have opens the unavailable page in its place.
    if (auto *page = qobject_cast<UnavailablePage *>(top())) {
        EXPECT_EQ(page->pageName(), QStringLiteral("FinanceCreditDisputesScreen"));
    }
    EXPECT_EQ(snapshotReads(), readsBefore) << "no reload while the page is open";
    m_navigator->pop();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));
    EXPECT_EQ(screen->loadCount(), 2u);
    EXPECT_EQ(snapshotReads(), readsBefore + 1);

    // Member limits go to the farmer roster's route with "from": "finance".
    // The builder outlives the test in the registry: it writes to a shared map.
    auto handed = std::make_shared<QVariantMap>();
    // Puts a simple probe in place of the roster page, so that the test can see which values the
    // page's builder is handed without building the real page.
    PageRegistry::add(QStringLiteral("FacilityDuvevorScreen"), [handed](const QVariantMap &values, QWidget *parent) {
        *handed = values;
        auto *probe = new QWidget(parent);
        probe->setObjectName(QStringLiteral("rosterProbe"));
        return probe;
    });
    // The reload has replaced the hub's content. Pending events run first so that the tile found
    // next belongs to the new hub.
    QCoreApplication::processEvents();
    tap(find<QWidget>(QStringLiteral("memberLimitsTile")));
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/aggregator/duvevor"));
    EXPECT_EQ(handed->value(QStringLiteral("from")).toString(), QStringLiteral("finance"));
    m_navigator->pop();
    // The state alone would not do, because it is also loaded before the reload begins. Together
    // with the expected count it can only mean that the new load has finished.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadCount() == 3u && screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));

    // The partner agrovets page gets it under "initialArguments", where its route puts it too.
    auto handedToPartnerships = std::make_shared<QVariantMap>();
    PageRegistry::add(QStringLiteral("CooperativePartnershipsScreen"), [handedToPartnerships](const QVariantMap &values, QWidget *parent) {
        *handedToPartnerships = values;
        return new QWidget(parent);
    });
    QCoreApplication::processEvents();
    tap(find<QWidget>(QStringLiteral("partnerAgrovetsTile")));
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("/aggregator/partnerships"));
    // The value sits one level deeper here than for the roster: "from" is inside the map stored
    // under "initialArguments". If that map were missing, the result would be an empty string and
    // the comparison would fail.
    EXPECT_EQ(handedToPartnerships->value(QStringLiteral("initialArguments")).toMap().value(QStringLiteral("from")).toString(),
              QStringLiteral("finance"));
    m_navigator->pop();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadCount() == 4u && screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));

    // Closing the workspace while a page is open: nothing more happens when the page goes.
    QCoreApplication::processEvents();
    tap(find<QWidget>(QStringLiteral("guaranteeNode")));
    EXPECT_EQ(m_navigator->currentRoute(), QStringLiteral("FinanceGuaranteeShortfallsScreen"));
    // A fresh baseline while the page is open, because from here on the number must not move at
    // all.
    const qsizetype readsWhileOpen = snapshotReads();
    // Deleted while it lies beneath the open page. The pointer must not be used after this, so the
    // rest is checked through the navigator and the backend only.
    delete screen;
    m_navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshotReads(), readsWhileOpen);
    // With the workspace gone from the stack, closing the page leads straight to the one that lay
    // below both.
    EXPECT_EQ(top()->objectName(), QStringLiteral("basePage"));
}

TEST_F(FinanceWorkspaceTest, NewCurrencyRebuildsTheHubWithoutALoad)
{
    fillQueues();
    FinanceWorkspaceScreen *screen = openWorkspace();
    m_state->operatingCurrency = QStringLiteral("UGX");
    // Setting the field is a plain assignment, so the listeners have to be told separately before
    // the hub can take up the new currency.
    m_state->notifyListeners();
    QCoreApplication::processEvents();
    // Only the currency label changes; the figure stays 25K and is not converted.
    EXPECT_EQ(text(QStringLiteral("financeHeroAmount")), QStringLiteral("UGX 25K"));
    EXPECT_EQ(screen->loadCount(), 1u);
}

// The two calls follow each other with no events in between, so the second starts while the first
// is still unanswered. The hub must come from the last load, and the replies of the replaced one
// must not disturb it.
TEST_F(FinanceWorkspaceTest, RefreshDropsTheReplacedLoad)
{
    fillQueues();
    FinanceWorkspaceScreen *screen = openWorkspace();
    screen->refresh();
    screen->refresh();
    // Checked before any events run: refresh() has to switch to loading within the call itself,
    // with the spinner already in place.
    EXPECT_EQ(screen->loadState(), FinanceWorkspaceScreen::LoadState::loading);
    EXPECT_NE(find<QWidget>(QStringLiteral("financeWorkspaceSpinner")), nullptr);
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));
    // Loads are counted when they start, so the replaced one is included: one for opening and two
    // for the calls to refresh().
    EXPECT_EQ(screen->loadCount(), 3u);
    QCoreApplication::processEvents();
    EXPECT_NE(find<FinanceHubView>(QStringLiteral("financeHubView")), nullptr);
}

} // namespace

TEST_F(FinanceWorkspaceTest, PullingTheHubDownReloadsItWithTheIndicatorBelowTheHero)
{
    fillQueues();
    FinanceWorkspaceScreen *screen = openWorkspace();
    auto *hub = find<FinanceHubView>(QStringLiteral("financeHubView"));
    ASSERT_NE(hub, nullptr);
    PullToRefresh *pull = PullToRefresh::of(hub->scrollArea());
    ASSERT_NE(pull, nullptr);
    // The same 228 as the hero's full height, so the indicator appears at its lower edge and does
    // not cover the figures.
    EXPECT_EQ(pull->indicatorOffset(), 228);
    const unsigned before = screen->loadCount();
    // Below the hero, the sections can be pulled.
    PullGesture::pull(hub->scrollArea(), 40, 260);
    EXPECT_EQ(screen->loadCount(), before);
    PullGesture::pull(hub->scrollArea(), PullToRefresh::kTriggerDistance + 40, 260);
    // Read directly after the gesture, without waiting: the load has to start within the pull
    // itself, and exactly once.
    EXPECT_EQ(screen->loadCount(), before + 1);
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return screen->loadState() == FinanceWorkspaceScreen::LoadState::loaded; }));
}
