// The cooperative credit approvals queue (its header, cards, the review and season policy
// it opens) and the legacy credit attribution page opened from it.
#include "finance_fixture.h"
#include "navigation/page_registry.h"
#include "navigation/unavailable_page.h"
#include "screens/aggregator/finance/finance_credit_approvals_screen.h"
#include "screens/aggregator/finance/finance_credit_disputes_screen.h"
#include "screens/aggregator/finance/finance_guarantee_shortfalls_screen.h"
#include "screens/aggregator/finance/finance_legacy_credit_attribution_screen.h"
#include "screens/aggregator/finance/finance_purchase_contracts_screen.h"
#include "screens/aggregator/finance/finance_remittance_batches_screen.h"
#include "screens/aggregator/finance/finance_workspace_screen.h"
#include "screens/aggregator/policy/cooperative_policy_detail_screen.h"
#include "services/app_state.h"
#include "support/pull_gesture.h"
#include "support/visual_checks.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using FinanceTest::arr;
using FinanceTest::obj;

// Gives each test a fake backend with three pending credits and an active policy already in place.
// A test that needs other data calls answerRpc before it opens the page. The helpers look at the
// page on top of the navigator, so they read whichever page was opened last.
class CreditApprovalsUiTest : public FinanceStateUiTest
{
protected:
    void SetUp() override
    {
        FinanceStateUiTest::SetUp();
        // The three rows go from full to nearly empty: the first has each field a card can show,
        // the second falls back on ids and defaults, and the third has an empty policy id, which
        // must count as no policy.
        answerRpc(QStringLiteral("get_finance_policy_hub_snapshot"), obj(R"({"active_policy": {"season": "2026 Main"}})"));
        answerRpc(QStringLiteral("list_pending_policy_credit_requests_for_finance"), arr(R"([
            {"financing_id": "fin-1", "farmer_name": "Achieng Otieno", "store_name": "Tumaini Agrovet", "total_cost": 12500.6,
             "item_name": "Urea 50kg", "cart_items": [{"id": "l1"}, {"id": "l2"}, {"id": "l3"}], "season": "2026 Main",
             "created_at": "2026-03-05T08:00:00Z", "policy_max_credit_per_farmer": 50000,
             "cooperative_policy_id": "pol-1"},
            {"financing_id": "fin-2", "agrovet_store_id": "st-9", "cart_items": [{"id": "l9"}],
             "approval_authority": "threshold_split", "created_at": "not a date"},
            {"financing_id": "fin-3", "cooperative_policy_id": ""}])"));
        m_backend.table(QStringLiteral("cooperative_season_policies"))
            .insert(obj(R"({"policy_id": "pol-1", "season": "2026 Main", "status": "active", "version": 2})"));
        m_backend.table(QStringLiteral("cooperative_season_policies")).setKey({QStringLiteral("policy_id")});
    }
    void TearDown() override
    {
        // A test here puts a probe in place of the review page; the next test opens the
        // catalogue's pages again, whether this one finished or stopped at a failure.
        FinanceStateUiTest::TearDown();
        PageRegistry::forget();
    }
    // Registers a fixed reply that ignores the call's parameters. The value is captured by copy,
    // because the handler runs long after the caller's argument is gone. Calling it again for the
    // same procedure replaces the reply.
    void answerRpc(const QString &procedure, const QJsonValue &value)
    {
        m_backend.onRpc(procedure, [value](const QJsonObject &) { return FakeReply::json(200, value); });
    }
    // Opens a page through the navigator and waits for its first load. It reports a missing page
    // with EXPECT rather than ASSERT, since the ASSERT macros cannot be used in a function that
    // returns a value, so callers check the pointer themselves.
    template <typename Page>
    Page *openPage(const QString &name)
    {
        AppState *state = m_state.get();
        auto *page = open<Page>(name, [state](QWidget *parent) { return new Page(parent, state); });
        EXPECT_NE(page, nullptr);
        if (page)
            waitLoaded(page);
        return page;
    }
    // Waits only until the state is no longer "loading", so it returns for a failed load as well
    // as a good one, and a test that cares must check loadState(). The events processed afterwards
    // let work queued by the load finish before the cards are read.
    static void waitLoaded(FinanceQueuePage *page)
    {
        EXPECT_TRUE(FinanceTest::waitUntil([&] { return page->loadState() != FinanceQueuePage::LoadState::loading; }));
        QCoreApplication::processEvents();
    }
    // Collects the named cards of the top page in the order findChildren gives them, which the
    // tests match to the row order. It filters on isHidden(), which tells whether a card itself
    // was hidden, and not on isVisible(), which also depends on its parents.
    QList<QWidget *> cards(const char *name) const
    {
        QList<QWidget *> out;
        for (QWidget *card : top()->findChildren<QWidget *>(QLatin1String(name)))
            if (!card->isHidden())
                out.append(card);
        return out;
    }
    static QString textOf(QWidget *root, const char *name)
    {
        auto *label = root ? root->findChild<QLabel *>(QLatin1String(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    // Counts the reads of the pending list so far. Tests take the number before an action and
    // compare it afterwards to see whether the queue was read again.
    qsizetype listReads() const { return calls(QStringLiteral("list_pending_policy_credit_requests_for_finance")).size(); }
};

TEST_F(CreditApprovalsUiTest, CardsTellWhoAsksForWhatUnderWhichAuthority)
{
    auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(page, nullptr);
    // The header comes from its own snapshot call, not from the list that openPage waits for, so
    // it needs a separate wait.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return page->header()->text().startsWith(QStringLiteral("Active")); }));
    EXPECT_EQ(page->header()->text(), QStringLiteral("Active season policy: 2026 Main"));
    EXPECT_TRUE(page->header()->styleSheet().contains(QStringLiteral("#64748b"))) << "neutral grey";

    const QList<QWidget *> shown = cards("creditApprovalCard");
    ASSERT_EQ(shown.size(), 3);
    QWidget *full = shown.at(0);
    EXPECT_EQ(textOf(full, "creditFarmer"), QStringLiteral("Achieng Otieno"));
    EXPECT_EQ(textOf(full, "creditStore"), QStringLiteral("Tumaini Agrovet"));
    // Totals on these cards are rounded to whole shillings and grouped: 12500.6 becomes 12,501.
    EXPECT_EQ(textOf(full, "creditTotal"), QStringLiteral("KES 12,501"));
    EXPECT_EQ(textOf(full, "creditItem"), QStringLiteral("Urea 50kg"));
    EXPECT_EQ(textOf(full, "creditLineCount"), QStringLiteral("3 line items"));
    EXPECT_EQ(textOf(full, "creditSeasonLine"), QStringLiteral("Season 2026 Main • 05 Mar 2026"));
    // The row names no authority, so the card falls back to cooperative finance only. The policy
    // maximum is shortened, 50000 to 50K.
    EXPECT_EQ(textOf(full, "creditAuthorityLine"), QStringLiteral("Authority: Cooperative finance only · Policy max KES 50K"));
    EXPECT_NE(full->findChild<QPushButton *>(QStringLiteral("viewSeasonPolicyButton")), nullptr);

    // Defaults: no farmer, no total, one cart line, an unreadable date, another authority.
    QWidget *sparse = shown.at(1);
    EXPECT_EQ(textOf(sparse, "creditFarmer"), QStringLiteral("Farmer"));
    // With no store name the store id is shown. The third row has neither, and gets a fixed word
    // instead.
    EXPECT_EQ(textOf(sparse, "creditStore"), QStringLiteral("st-9"));
    EXPECT_EQ(textOf(sparse, "creditTotal"), QStringLiteral("<none>"));
    EXPECT_EQ(textOf(sparse, "creditItem"), QStringLiteral("Input order"));
    EXPECT_EQ(textOf(sparse, "creditLineCount"), QStringLiteral("<none>")) << "one line shows no count";
    // A missing season shows as a dash. An unreadable date removes the bullet and the date
    // together, so no half-finished line is left.
    EXPECT_EQ(textOf(sparse, "creditSeasonLine"), QStringLiteral("Season —"));
    // The row has no policy maximum, so that part of the line is left out rather than shown as
    // zero.
    EXPECT_EQ(textOf(sparse, "creditAuthorityLine"), QStringLiteral("Authority: Split by amount threshold"));
    EXPECT_EQ(sparse->findChild<QPushButton *>(QStringLiteral("viewSeasonPolicyButton")), nullptr);
    EXPECT_EQ(textOf(shown.at(2), "creditStore"), QStringLiteral("Agrovert"));
    EXPECT_EQ(shown.at(2)->findChild<QPushButton *>(QStringLiteral("viewSeasonPolicyButton")), nullptr) << "empty policy id";
    // Review is offered on each card, with or without a policy, since the decision does not need
    // the policy page.
    for (QWidget *card : shown)
        EXPECT_NE(card->findChild<QPushButton *>(QStringLiteral("reviewCreditButton")), nullptr);
    EXPECT_TRUE(VisualChecks::pageFaults(m_window).isEmpty()) << VisualChecks::pageFaults(m_window).join('\n').toStdString();
    snapshot(QStringLiteral("finance_credit_approvals"));
}

TEST_F(CreditApprovalsUiTest, ALongItemNameIsCutToTwoLines)
{
    // Forty times an 18-character phrase gives 719 characters after trimming, far more than two
    // lines of a card can hold.
    QString item;
    for (int i = 0; i < 40; ++i)
        item += QStringLiteral("Urea top dressing ");
    QJsonObject row{{"financing_id", "fin-long"}, {"farmer_name", "Achieng"}, {"item_name", item.trimmed()}};
    // Replaces the fixture's three rows before the page opens, so the first load already gets the
    // long name.
    answerRpc(QStringLiteral("list_pending_policy_credit_requests_for_finance"), QJsonArray{row});
    openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    QCoreApplication::processEvents();
    const QString shown = textOf(cards("creditApprovalCard").value(0), "creditItem");
    // One line break means exactly two lines, and U+2026 at the end is the ellipsis that shows the
    // text was cut.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
}

TEST_F(CreditApprovalsUiTest, HeaderWarnsWithoutAnActivePolicyAndAFailedListOffersRetry)
{
    struct HeaderCase {
        const char *name;
        std::optional<QJsonValue> snapshot; // none: the snapshot read fails
        const char *colour;
    };
    // All three cases show the same warning text, so the colour is what tells them apart: amber
    // when the snapshot failed or has no active policy, neutral grey when a policy exists but its
    // season is empty.
    const QList<HeaderCase> cases = {
        {"failed snapshot", std::nullopt, "#b45309"},
        {"no active policy", QJsonValue(obj(R"({"active_policy": null})")), "#b45309"},
        {"empty season", QJsonValue(obj(R"({"active_policy": {"season": ""}})")), "#64748b"},
    };
    for (const HeaderCase &c : cases) {
        if (c.snapshot)
            answerRpc(QStringLiteral("get_finance_policy_hub_snapshot"), *c.snapshot);
        else
            m_backend.onRpc(QStringLiteral("get_finance_policy_hub_snapshot"),
                            [](const QJsonObject &) { return FinanceTest::refusal(QStringLiteral("no access")); });
        // Calls from earlier rounds are still in the backend's record, so the count is taken
        // before the page opens. Waiting for it to grow proves that this page asked for the
        // snapshot itself.
        const qsizetype asked = calls(QStringLiteral("get_finance_policy_hub_snapshot")).size();
        auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return calls(QStringLiteral("get_finance_policy_hub_snapshot")).size() > asked; }));
        // The call being recorded does not mean its answer has reached the header, hence a second
        // wait. The comparison after it repeats the condition so that a failure prints the text
        // actually shown.
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->header()->text() == QLatin1String("Credit queue requires an active season policy"); }, 5000)) << c.name;
        EXPECT_EQ(page->header()->text(), QStringLiteral("Credit queue requires an active season policy")) << c.name;
        EXPECT_TRUE(page->header()->styleSheet().contains(QLatin1String(c.colour))) << c.name;
        EXPECT_EQ(cards("creditApprovalCard").size(), 3) << c.name << ": the list does not depend on the snapshot";
        // Closes the page so that the next round opens a new one, which reads the changed snapshot
        // reply.
        m_navigator->pop();
        QCoreApplication::processEvents();
    }

    // A failed list: the finance error view, whose retry reads the list again.
    m_backend.failNext(FinanceTest::refusal(QStringLiteral("permission denied")),
                       QStringLiteral("/rest/v1/rpc/list_pending_policy_credit_requests_for_finance"));
    auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(page, nullptr);
    // waitLoaded accepts a failed load, so the state is checked here before the test looks for the
    // retry button.
    EXPECT_EQ(page->loadState(), FinanceQueuePage::LoadState::failed);
    auto *retry = top()->findChild<QPushButton *>(QStringLiteral("errorStateRetry"));
    ASSERT_NE(retry, nullptr);
    // The prepared failure was used up by the first read, so the retry gets the fixture's normal
    // reply and its three cards.
    retry->click();
    waitLoaded(page);
    EXPECT_EQ(cards("creditApprovalCard").size(), 3);

    // No rows: the empty message and its explanation.
    answerRpc(QStringLiteral("list_pending_policy_credit_requests_for_finance"), QJsonValue(QJsonArray()));
    // Reloads the open page instead of opening another, which shows that earlier cards give way to
    // the empty message. waitLoaded waits only while the state is "loading", so it depends on
    // reload() entering that state before it returns.
    page->reload();
    waitLoaded(page);
    EXPECT_EQ(textOf(top(), "financeQueueEmpty"), QStringLiteral("No pending credit requests"));
    EXPECT_EQ(textOf(top(), "financeQueueEmptyNote"),
              QStringLiteral("Requests routed to store operators for approval appear in the agrovet credit queue, not here."));
    snapshot(QStringLiteral("finance_credit_approvals_empty"));
}

TEST_F(CreditApprovalsUiTest, ReviewOpensTheCreditReviewAndADecisionReloads)
{
    // Until input credit's review page is part of the build, the unavailable page stands in.
    auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(page, nullptr);
    // Asked as a route asks: the build's pages are registered first, whatever test ran before.
    PageRegistry::prepare(QStringLiteral("CreditRequestDetailScreen"));
    if (!PageRegistry::contains(QStringLiteral("CreditRequestDetailScreen"))) {
        cards("creditApprovalCard").at(2)->findChild<QPushButton *>(QStringLiteral("reviewCreditButton"))->click();
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return top() != page; }));
        auto *standIn = qobject_cast<UnavailablePage *>(top());
        ASSERT_NE(standIn, nullptr);
        EXPECT_EQ(standIn->pageName(), QStringLiteral("CreditRequestDetailScreen"));
        m_navigator->pop();
        QCoreApplication::processEvents();
    }

    // The page gets the review request (no phone: no metrics and no risk), never opens
    // the approval step itself, and is in its cooperative-finance form.
    auto handed = std::make_shared<QVariantMap>();
    PageRegistry::add(QStringLiteral("CreditRequestDetailScreen"), [handed](const QVariantMap &values, QWidget *parent) {
        *handed = values;
        auto *probe = new QWidget(parent);
        // The probe is a plain widget, so its object name is the only way for the test to
        // recognise it on top of the navigator.
        probe->setObjectName(QStringLiteral("creditReviewProbe"));
        return probe;
    });
    // Taken before the first review opens. Both the closing without a decision and the one with a
    // decision are measured against this number.
    const qsizetype readsBefore = listReads();
    // A tap anywhere on the card opens the review too.
    QWidget *card = cards("creditApprovalCard").at(1);
    // Sent to the card itself, at a point 8 pixels below its top edge, and not to its review
    // button. Index 1 is the second row, so the request must carry fin-2.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 8));
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return top()->objectName() == QStringLiteral("creditReviewProbe"); }));
    const QVariantMap request = handed->value(QStringLiteral("request")).toMap();
    EXPECT_EQ(request.value(QStringLiteral("id")).toString(), QStringLiteral("fin-2"));
    // The keys must be absent altogether. A zero score or an empty risk level would look like a
    // real assessment to the page that receives the request.
    EXPECT_FALSE(request.contains(QStringLiteral("risk_level")));
    EXPECT_FALSE(request.contains(QStringLiteral("credit_score")));
    // Comparing with QVariant(false) also proves that the value was passed: a missing key gives an
    // invalid QVariant, which is not equal to false.
    EXPECT_EQ(handed->value(QStringLiteral("openApprovalOnLoad")), QVariant(false));
    EXPECT_EQ(handed->value(QStringLiteral("audience")).toString(), QStringLiteral("cooperativeFinance"));
    // Closed without a decision: no reload.
    m_navigator->pop();
    QCoreApplication::processEvents();
    EXPECT_EQ(listReads(), readsBefore);

    // Decided there (the page closes with true): the queue is read again.
    cards("creditApprovalCard").at(0)->findChild<QPushButton *>(QStringLiteral("reviewCreditButton"))->click();
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return top()->objectName() == QStringLiteral("creditReviewProbe"); }));
    // The probe's builder overwrote the map, so it now describes the first card's credit and not
    // the one opened before.
    EXPECT_EQ(handed->value(QStringLiteral("request")).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("fin-1"));
    m_navigator->popWithResult(QVariant(true));
    // Exactly one more read than at the start: the closing without a decision added none, and the
    // decision adds one.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return listReads() == readsBefore + 1; }));
}

TEST_F(CreditApprovalsUiTest, SeasonPolicyOpensOnlyWhenTheLookupFindsIt)
{
    auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(page, nullptr);
    const qsizetype readsBefore = listReads();
    cards("creditApprovalCard").at(0)->findChild<QPushButton *>(QStringLiteral("viewSeasonPolicyButton"))->click();
    // The lookup has to be answered before the policy page is opened, so the page cannot be
    // expected right after the click.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return qobject_cast<CooperativePolicyDetailScreen *>(top()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CooperativePolicyDetailScreen *>(top())->policyId(), QStringLiteral("pol-1"));
    const QList<QPair<QString, QString>> read = FinanceTest::reads(m_backend, QStringLiteral("cooperative_season_policies")).last();
    // The policy is looked up by the id on the card, in the "eq." filter form that PostgREST uses
    // for equality.
    EXPECT_EQ(FinanceTest::param(read, QStringLiteral("policy_id")), QStringLiteral("eq.pol-1"));
    // Closes with the same true that makes the queue reload after a credit review. Here it must
    // have no effect on the list.
    m_navigator->popWithResult(QVariant(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(listReads(), readsBefore) << "the policy's result is not used";

    // The policy is gone: nothing opens and nothing is reported.
    m_backend.table(QStringLiteral("cooperative_season_policies")).clear();
    cards("creditApprovalCard").at(0)->findChild<QPushButton *>(QStringLiteral("viewSeasonPolicyButton"))->click();
    // Waiting for the second read shows that the lookup was really sent. Without it, the checks
    // below could pass merely because nothing had been asked yet.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return FinanceTest::reads(m_backend, QStringLiteral("cooperative_season_policies")).size() == 2; }));
    QTest::qWait(50); // a page or a notice would have opened by now
    EXPECT_EQ(top(), page);
    EXPECT_TRUE(noticeText().isEmpty());
}

TEST_F(CreditApprovalsUiTest, LegacyAttributionNeedsBoardAuthorityAndReloadsBothPages)
{
    // Both handlers below share this array: one lists it, the other removes the attributed row. A
    // reload after an attribution therefore sees the shorter list, as it would from a real
    // backend.
    auto candidates = std::make_shared<QJsonArray>(arr(R"([
        {"financing_id": "fin-old", "partnership_id": "pa-1", "farmer_name": "Kamau Njoroge", "outstanding_amount": 3200.5,
         "store_name": "Tumaini Agrovet", "approval_status": "disbursed", "season": "2025 Fly", "total_cost": 4000},
        {"financing_id": "fin-old-2", "partnership_id": "pa-2", "farmer_name": "Wambui", "outstanding_amount": 800,
         "agrovet_store_id": "st-4", "approval_status": "approved", "season": "2025 Fly", "total_cost": 800}])"));
    m_backend.onRpc(QStringLiteral("list_legacy_credit_attribution_candidates"),
                    [candidates](const QJsonObject &) { return FakeReply::json(200, *candidates); });
    m_backend.onRpc(QStringLiteral("attribute_legacy_cooperative_credit"), [candidates](const QJsonObject &p) {
        // The attributed credit leaves the candidate list.
        for (qsizetype i = 0; i < candidates->size(); ++i)
            if (candidates->at(i).toObject().value("financing_id") == p.value("p_financing_id"))
                candidates->removeAt(i);
        FakeReply reply = FakeReply::json(200, QJsonValue("attr-1"));
        // The delay keeps the action running long enough for the test to look at the buttons
        // before the answer arrives.
        reply.delayMs = 200;
        return reply;
    });
    auto *approvals = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(approvals, nullptr);
    // Taken before the attribution page opens, so that the reload on closing it can be told from
    // the queue's first load.
    const qsizetype approvalReads = listReads();
    auto *legacyButton = top()->findChild<QToolButton *>(QStringLiteral("legacyAttributionButton"));
    ASSERT_NE(legacyButton, nullptr);
    EXPECT_EQ(legacyButton->toolTip(), QStringLiteral("Attribute legacy credits"));
    legacyButton->click();
    // Unlike the policy page, this page needs no lookup first, so it is on top as soon as the
    // click returns. Only its own load has to be waited for.
    auto *page = qobject_cast<FinanceLegacyCreditAttributionScreen *>(top());
    ASSERT_NE(page, nullptr);
    waitLoaded(page);
    QList<QWidget *> shown = cards("financeQueueCard");
    ASSERT_EQ(shown.size(), 2);
    // Amounts and statuses as the backend returns them.
    EXPECT_EQ(textOf(shown.at(0), "queueCardTitle"), QStringLiteral("Kamau Njoroge · KES 3200.5"));
    // The subtitle takes the store name where there is one and the store id otherwise, as the
    // second card shows with st-4. The title's 3200.5 keeps its decimal, unlike the rounded totals
    // in the approvals queue.
    EXPECT_EQ(textOf(shown.at(0), "queueCardSubtitle"),
              QStringLiteral("Tumaini Agrovet · disbursed\nPolicy season 2025 Fly · original KES 4000"));
    EXPECT_EQ(textOf(shown.at(1), "queueCardSubtitle"), QStringLiteral("st-4 · approved\nPolicy season 2025 Fly · original KES 800"));
    EXPECT_TRUE(VisualChecks::pageFaults(m_window).isEmpty()) << VisualChecks::pageFaults(m_window).join('\n').toStdString();
    snapshot(QStringLiteral("finance_legacy_attribution"));

    // Refused before anything is sent: a blank reference, a two-character reason; Cancel.
    struct Attempt {
        const char *reference;
        const char *reason;
        bool confirm;
    };
    // " ok " has four characters but only two after trimming, so it is refused only if the length
    // is measured on the trimmed text. The last attempt has valid input and shows that Cancel
    // alone is enough to send nothing.
    for (const Attempt &a : {Attempt{"   ", "Board approved transfer", true}, Attempt{"BR-2026-04", " ok ", true},
                             Attempt{"BR-2026-04", "Board approved", false}}) {
        cards("financeQueueCard").at(0)->findChild<QPushButton *>(QStringLiteral("reviewLegacyCreditButton"))->click();
        ResponsiveModal *dialog = waitModal();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit *>(QStringLiteral("resolutionReferenceField"))->setText(QLatin1String(a.reference));
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("attributionReasonField"))->setPlainText(QLatin1String(a.reason));
        // Takes the dialog's picture once, on the first attempt, which is the only one with a
        // blank reference.
        if (a.confirm && QLatin1String(a.reference) == QLatin1String("   "))
            snapshot(QStringLiteral("finance_legacy_attribution_dialog"));
        dialog->findChild<QPushButton *>(QLatin1String(a.confirm ? "confirmAttributionButton" : "dialogCancelButton"))->click();
        // The dialog closes even when the input is refused. The refusal comes as a notice on the
        // page, so the user has to open the dialog again to correct it.
        ASSERT_TRUE(FinanceTest::waitUntil([&] { return modal() == nullptr; }));
        QCoreApplication::processEvents();
        // Cancelling gives no message of its own, so the notice is checked only for the attempts
        // that were confirmed.
        if (a.confirm) {
            EXPECT_TRUE(FinanceTest::waitUntil([&] {
                return noticeText().contains(QStringLiteral("A board resolution reference and reason are required."));
            })) << a.reference << "/" << a.reason << ": " << noticeText().toStdString();
        }
    }
    // Covers all three attempts at once: two refused and one cancelled, with no call sent for any
    // of them.
    EXPECT_TRUE(calls(QStringLiteral("attribute_legacy_cooperative_credit")).isEmpty());

    // A one-character reference and a three-character reason are enough; both are trimmed.
    QPushButton *review = cards("financeQueueCard").at(0)->findChild<QPushButton *>(QStringLiteral("reviewLegacyCreditButton"));
    review->click();
    ResponsiveModal *dialog = waitModal();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(QStringLiteral("resolutionReferenceField"))->setText(QStringLiteral(" 7 "));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("attributionReasonField"))->setPlainText(QStringLiteral(" AGM "));
    dialog->findChild<QPushButton *>(QStringLiteral("confirmAttributionButton"))->click();
    // Checked directly after the click, while the delayed reply is still outstanding. Once the
    // list reloads, this card is gone.
    EXPECT_TRUE(review->isEnabled()) << "the buttons stay usable while an action runs";
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() == QStringLiteral("Legacy credit attributed to the cooperative."); }));
    const QList<QJsonObject> sent = calls(QStringLiteral("attribute_legacy_cooperative_credit"));
    ASSERT_EQ(sent.size(), 1);
    // The whole parameter object is compared, so an additional or misnamed parameter fails as
    // well. " 7 " is sent as "7" and " AGM " as "AGM", which is exactly three characters.
    EXPECT_EQ(sent.first(), obj(R"({"p_financing_id": "fin-old", "p_partnership_id": "pa-1", "p_reason": "AGM",
                                    "p_resolution_reference": "7"})"));
    // Load 1 came from opening the page and load 2 follows the attribution. The count alone is not
    // enough, as it does not say that the second load has finished, so the state is tested with
    // it.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return page->loadCount() == 2u && page->loadState() == FinanceQueuePage::LoadState::loaded; }));
    QCoreApplication::processEvents();
    ASSERT_EQ(cards("financeQueueCard").size(), 1) << "the attributed credit left the list";

    // Offline the attribution is refused before anything is sent.
    m_state->isOnline = false;
    // The remaining card is the second credit, fin-old-2. The input is valid this time, so being
    // offline is the only reason for a refusal.
    cards("financeQueueCard").at(0)->findChild<QPushButton *>(QStringLiteral("reviewLegacyCreditButton"))->click();
    dialog = waitModal();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit *>(QStringLiteral("resolutionReferenceField"))->setText(QStringLiteral("BR-9"));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("attributionReasonField"))->setPlainText(QStringLiteral("Board minute 9"));
    dialog->findChild<QPushButton *>(QStringLiteral("confirmAttributionButton"))->click();
    // Waits for the success notice to give way, without fixing the offline wording. The check that
    // matters is the next one: the number of calls stays at the one sent earlier.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return noticeText() != QStringLiteral("Legacy credit attributed to the cooperative."); }));
    EXPECT_EQ(calls(QStringLiteral("attribute_legacy_cooperative_credit")).size(), 1);
    // Put back before the page closes, so that the reload of the approvals queue is tested under
    // normal conditions.
    m_state->isOnline = true;

    // Closing the page reloads the approvals queue.
    m_navigator->pop();
    // The attribution itself did not make the queue below read again. Closing the page adds the
    // one read expected here.
    ASSERT_TRUE(FinanceTest::waitUntil([&] { return listReads() == approvalReads + 1; }));
    EXPECT_EQ(top(), approvals);
}

TEST_F(CreditApprovalsUiTest, TheHubsContractsAndApprovalsPagesAreBuilt)
{
    // Pages are built directly here and not through a route, so the test registers them itself and
    // does not depend on what ran before it.
    PageRegistry::registerBuiltPages();
    using Action = FinanceHubRules::Action;
    // The names come from the hub's own mapping and not from literals, so a hub action that points
    // to a wrong or unregistered page fails this test.
    const QString contracts = FinanceWorkspaceScreen::pageClassOf(Action::purchaseContracts);
    const QString approvals = FinanceWorkspaceScreen::pageClassOf(Action::creditApprovals);
    // Must be declared before the page pointers. Locals are destroyed in reverse order, so the
    // pages go first and detach from the host, which then does not delete them a second time.
    QWidget host;
    std::unique_ptr<QWidget> contractsPage(PageRegistry::build(contracts, {}, &host));
    std::unique_ptr<QWidget> approvalsPage(PageRegistry::build(approvals, {}, &host));
    std::unique_ptr<QWidget> legacyPage(PageRegistry::build(QStringLiteral("FinanceLegacyCreditAttributionScreen"), {}, &host));
    // qobject_cast gives null both for a page that was not built and for one of another class, so
    // one check covers both cases.
    EXPECT_NE(qobject_cast<FinancePurchaseContractsScreen *>(contractsPage.get()), nullptr) << contracts.toStdString();
    EXPECT_NE(qobject_cast<FinanceCreditApprovalsScreen *>(approvalsPage.get()), nullptr) << approvals.toStdString();
    EXPECT_NE(qobject_cast<FinanceLegacyCreditAttributionScreen *>(legacyPage.get()), nullptr);
    // Let their first loads settle before the pages go.
    QTest::qWait(100);
}

} // namespace

TEST_F(CreditApprovalsUiTest, QueuePagesReloadWhenPulledDown)
{
    auto *page = openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"));
    ASSERT_NE(page, nullptr);
    waitLoaded(page);
    QAbstractScrollArea *list = PullGesture::shownArea(page, QStringLiteral("financeQueueScroll"));
    ASSERT_NE(list, nullptr);
    // Counts every request to the backend and not only the list reads, so that a short pull is
    // shown to cause no traffic at all.
    const qsizetype before = m_backend.requests().size();
    // A pull of 30 is too short to count as a request to reload. The pull without a length further
    // down is long enough.
    PullGesture::pull(list, 30);
    QTest::qWait(50); // a reload would have been asked by now
    EXPECT_EQ(m_backend.requests().size(), before);
    PullGesture::pull(list);
    EXPECT_TRUE(FinanceTest::waitUntil([&] { return m_backend.requests().size() > before; }));
    // Lets the reload finish, so the page is not torn down while its read is still running.
    waitLoaded(page);
}

// The queue pages' top bars: the title, and on the approvals page only the legacy
// attribution button; pulling the list down reloads.
TEST_F(CreditApprovalsUiTest, QueuePageBarsHoldOnlyTheirTitleAndOwnButtons)
{
    // Lists the object names of a page's top bar buttons without the back button. A button with no
    // name still adds an empty entry, so an unexpected button makes the comparison fail either
    // way. The result is empty when the page has no such bar.
    const auto barButtons = [](QWidget *page) {
        QStringList names;
        if (QWidget *bar = page->findChild<QWidget *>(QStringLiteral("policyTopBar")))
            for (QAbstractButton *button : bar->findChildren<QAbstractButton *>())
                if (button->objectName() != QLatin1String("topBarBackButton"))
                    names.append(button->objectName());
        return names;
    };
    // The pages pile up on the navigator as the test goes on. That does no harm, because each bar
    // is searched from the page that openPage returned and not from the top page.
    EXPECT_EQ(barButtons(openPage<FinanceCreditApprovalsScreen>(QStringLiteral("FinanceCreditApprovalsScreen"))),
              QStringList{QStringLiteral("legacyAttributionButton")});
    EXPECT_EQ(barButtons(openPage<FinanceCreditDisputesScreen>(QStringLiteral("FinanceCreditDisputesScreen"))), QStringList());
    EXPECT_EQ(barButtons(openPage<FinanceGuaranteeShortfallsScreen>(QStringLiteral("FinanceGuaranteeShortfallsScreen"))),
              QStringList());
    EXPECT_EQ(barButtons(openPage<FinanceLegacyCreditAttributionScreen>(QStringLiteral("FinanceLegacyCreditAttributionScreen"))),
              QStringList());
    EXPECT_EQ(barButtons(openPage<FinanceRemittanceBatchesScreen>(QStringLiteral("FinanceRemittanceBatchesScreen"))),
              QStringList());
}
