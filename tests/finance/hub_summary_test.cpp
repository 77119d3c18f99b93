// The finance hub summary: the snapshot's parsing, the sums and counts of the reads, the
// hub's attention items and texts, and the load against the fake backend.
#include "finance_fixture.h"
#include "platform/backend/backend_errors.h"
#include "services/finance/finance_hub_rules.h"
#include "services/finance/finance_hub_summary.h"
#include "utils/state_error.h"

#include <gtest/gtest.h>

namespace {

using FinanceTest::row;
using FinanceTest::rows;
namespace R = FinanceHubRules;

// A container of the wrong shape reads as absent, while a count of the wrong type throws
// StateError. Missing and null counts are both zero, so a sparse snapshot still parses.
TEST(HubSummaryTest, SnapshotParsing)
{
    PolicyHubSnapshot s = PolicyHubSnapshot::fromJson(row(R"({"counts": {"draft": 3, "pending_review": 2.9},
        "partnerships": {"approved": 2, "pending": null}, "active_policy": {"season": "2026"},
        "pending_finance_credit_count": 4, "has_active_policy": true, "organization_name": "Gatanga"})"));
    EXPECT_EQ(s.draftCount, 3);
    // 2.9 tells cutting off from rounding, which would give 3.
    EXPECT_EQ(s.pendingReviewCount, 2) << "truncated";
    EXPECT_EQ(s.approvedPartnershipCount, 2);
    EXPECT_EQ(s.pendingPartnershipCount, 0);
    EXPECT_EQ(s.financePendingCreditCount, 4);
    EXPECT_TRUE(s.hasActivePolicy);
    ASSERT_TRUE(s.activePolicyRow.has_value());

    // Here counts is a list and active_policy is a list, so neither is looked into: the counts
    // stay 0 and no row is kept. Neither case throws.
    s = PolicyHubSnapshot::fromJson(row(R"({"counts": [1], "active_policy": [], "has_active_policy": "true"})"));
    EXPECT_EQ(s.draftCount, 0);
    EXPECT_FALSE(s.activePolicyRow.has_value());
    EXPECT_FALSE(s.hasActivePolicy) << "a text is not the boolean true";
    EXPECT_FALSE(PolicyHubSnapshot::fromJson(row(R"({"active_policy": null})")).activePolicyRow.has_value());
    // A quoted digit is refused rather than converted, and a list in place of a number is refused
    // too. Both the nested counts and the top-level count keep this rule.
    EXPECT_THROW(PolicyHubSnapshot::fromJson(row(R"({"counts": {"draft": "3"}})")), StateError);
    EXPECT_THROW(PolicyHubSnapshot::fromJson(row(R"({"pending_finance_credit_count": [2]})")), StateError);
}

TEST(HubSummaryTest, SettlementSumsAreExactAndCountsFollowTheReads)
{
    FinanceHubSummary::Reads reads;
    // Added as doubles, ten times 0.1 gives 0.9999999999999999. Money holds ten-thousandths, so
    // each amount is 1000 units and ten of them are exactly 10000, which is 1.
    for (int i = 0; i < 10; ++i)
        reads.settlements.append(row(R"({"status": "provisional", "net_amount": 0.1})"));
    // Only the first of these rows is due. "paid" is another status, "Payable" fails because the
    // match is case-sensitive, and the last row has no status at all. Their amounts would show up
    // in the sum if they slipped in.
    reads.settlements += rows(R"([{"status": "payable"}, {"status": "paid", "net_amount": 500},
                                  {"status": "Payable", "net_amount": 7}, {"net_amount": 9}])");
    // A batch with no status or a null one counts as a draft, so three of the four rows are
    // counted and only the approved one is left out.
    reads.remittanceBatches = rows(R"([{"status": "draft"}, {}, {"status": null}, {"status": "approved"}])");
    // The contract count takes every row whatever its active flag says, hence 3 here and not 1.
    reads.contracts = rows(R"([{"active": true}, {"active": false}, {}])");
    reads.snapshot = row(R"({"pending_finance_credit_count": 4})");
    FinanceHubSummary summary = FinanceHubSummary::fromReads(reads);
    EXPECT_EQ(summary.settlementsDueAmount, Money::fromWhole(1)) << "ten 0.10 are exactly 1.00";
    EXPECT_EQ(summary.settlementsDueAmount.toFixed(2), QStringLiteral("1.00"));
    EXPECT_EQ(summary.settlementsDueCount, 11) << "a payable one without an amount still counts";
    EXPECT_EQ(summary.draftRemittanceBatchCount, 3);
    EXPECT_EQ(summary.contractCount, 3);
    EXPECT_EQ(summary.pendingCreditCount, 4) << "the snapshot's count when the list is empty";
    // Once the list holds rows its length replaces the snapshot's 4; the two are not added up to
    // 6.
    reads.pendingCredit = rows(R"([{}, {}])");
    EXPECT_EQ(FinanceHubSummary::fromReads(reads).pendingCreditCount, 2);
    // This still reads the summary made before the list changed. The label upper-cases the code
    // and drops the decimals.
    EXPECT_EQ(summary.settlementsDueLabel(QStringLiteral("kes")), QStringLiteral("KES 1"));

    // Money::fromJson accepts a quoted number, but the settlement sum does not: an amount stored
    // as text makes the whole summary fail instead of being added or skipped.
    reads.settlements = rows(R"([{"status": "payable", "net_amount": "12"}])");
    EXPECT_THROW(FinanceHubSummary::fromReads(reads), StateError);
}

// Fills the counts directly, without fromReads, so the fallback from the credit list to the
// snapshot's count plays no part. The six counts are positional and of one type, in the order
// their chips appear; a swapped pair compiles without complaint.
FinanceHubSummary hubOf(const char *snapshot, qint64 credit = 0, qint64 settlements = 0, qint64 disputes = 0,
                        qint64 batches = 0, qint64 shortfalls = 0, qint64 adjustments = 0)
{
    FinanceHubSummary s;
    s.policySnapshot = PolicyHubSnapshot::fromJson(row(snapshot));
    s.pendingCreditCount = credit;
    s.settlementsDueCount = settlements;
    s.openDisputeCount = disputes;
    s.draftRemittanceBatchCount = batches;
    s.guaranteeShortfallCount = shortfalls;
    s.pendingAdjustmentCount = adjustments;
    return s;
}

// Comparing the labels as a list checks the wording and the order of the items together. Other
// fields of an item are not looked at.
QStringList labels(const QList<R::AttentionItem> &items)
{
    QStringList out;
    for (const R::AttentionItem &item : items)
        out.append(item.label);
    return out;
}

struct AttentionCase {
    // Also becomes the suffix of the generated test's name, so it must be unique and made of
    // letters, digits and underscores only.
    const char *name;
    FinanceHubSummary summary;
    QStringList expected;
    // The rail's header counts what the chips count, not the chips.
    const char *header;
};

class AttentionTextTest : public ::testing::TestWithParam<AttentionCase>
{
};

// Both checks use the same list of items, since the header text is worked out from the items and
// not from the summary.
TEST_P(AttentionTextTest, Items)
{
    const QList<R::AttentionItem> items = R::priorityActions(GetParam().summary);
    EXPECT_EQ(labels(items), GetParam().expected) << GetParam().name;
    EXPECT_EQ(R::attentionHeader(items), QString::fromLatin1(GetParam().header)) << GetParam().name;
}

// In "plurals" the counts add up to 24 while the header says 7, one for each item. The differing
// counts there also show which count feeds which chip, which a row of ones cannot. The
// missing-policy item needs both no active policy and at least one approved partner, so "plurals",
// which has neither flag nor partners, does not get it.
INSTANTIATE_TEST_SUITE_P(
    Hubs, AttentionTextTest,
    ::testing::Values(
        AttentionCase{"quiet", hubOf(R"({"has_active_policy": true})"), {}, "0 items need attention"},
        AttentionCase{"one_of_each",
                      hubOf(R"({"counts": {"pending_review": 1}, "has_active_policy": true})", 1, 1, 1, 1, 1, 1),
                      {"1 season policy in review", "1 credit approval", "1 settlement in queue", "1 open dispute",
                       "1 remittance batch", "1 guarantee draw", "1 adjustment"},
                      "7 items need attention"},
        AttentionCase{"plurals", hubOf(R"({"counts": {"pending_review": 2}})", 3, 2, 4, 2, 5, 6),
                      {"2 season policies in review", "3 credit approvals", "2 settlements in queue", "4 open disputes",
                       "2 remittance batches", "5 guarantee draws", "6 adjustments"},
                      "7 items need attention"},
        AttentionCase{"no_active_policy", hubOf(R"({"partnerships": {"approved": 2}})"), {"No active season policy"},
                      "1 item need attention"},
        AttentionCase{"no_active_policy_and_credit", hubOf(R"({"partnerships": {"approved": 2}})", 2),
                      {"No active season policy", "2 credit approvals"}, "2 items need attention"},
        AttentionCase{"no_active_policy_without_partners", hubOf(R"({"partnerships": {"approved": 0}})"), {},
                      "0 items need attention"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HubTextsTest, CardsTilesAndFlow)
{
    // All counts are zero here, so the subtitles below show their wording for nothing to do, while
    // the policy row supplies season, version and ceiling.
    const FinanceHubSummary quiet = hubOf(R"({"has_active_policy": true, "active_policy": {"season": "2026", "version": 2,
                                                "max_credit_per_farmer": 50000}})");
    EXPECT_EQ(R::adjustmentsSubtitle(quiet), QStringLiteral("Nothing pending"));
    // Each text is checked at zero, where a fixed phrase replaces the number, and with a count,
    // where singular and plural differ.
    EXPECT_EQ(R::creditApprovalsSubtitle(0), QStringLiteral("No farmer input credit waiting"));
    EXPECT_EQ(R::creditApprovalsSubtitle(1), QStringLiteral("1 request before agrovert disbursement"));
    EXPECT_EQ(R::deductionDisputesSubtitle(0), QStringLiteral("All settlement deductions accepted"));
    EXPECT_EQ(R::deductionDisputesSubtitle(2), QStringLiteral("2 farmer challenges to review"));
    EXPECT_EQ(R::remittanceNodeValue(0), QStringLiteral("Clear"));
    EXPECT_EQ(R::guaranteeNodeValue(0), QStringLiteral("Stable"));
    EXPECT_EQ(R::remittanceNodeValue(2), QStringLiteral("2 draft"));
    // A zero first count does not switch the arrow off as long as the second is above zero; with
    // both at zero it is off.
    EXPECT_TRUE(R::flowArrowActive(0, 1));
    EXPECT_FALSE(R::flowArrowActive(0, 0));
    EXPECT_EQ(R::policyHeadline(quiet.policySnapshot), QStringLiteral("Season 2026 · v2 active"));
    // The currency is passed in by the caller and not taken from the policy. The ceiling uses the
    // compact form, so 50000 becomes 50K.
    EXPECT_EQ(R::policyDetail(quiet.policySnapshot, QStringLiteral("UGX")), QStringLiteral("Ceiling UGX 50K per farmer"));
    EXPECT_FALSE(R::policyNeedsAttention(quiet.policySnapshot));
    EXPECT_TRUE(R::policyAttentionPill(quiet.policySnapshot).isEmpty());

    const PolicyHubSnapshot review = PolicyHubSnapshot::fromJson(row(R"({"counts": {"pending_review": 1, "draft": 2}})"));
    EXPECT_EQ(R::policyAttentionPill(review), QStringLiteral("1 review"));
    // The badge adds drafts and policies in review, 2 + 1 = 3, whereas the pill above names only
    // the one in review.
    EXPECT_EQ(R::seasonPoliciesBadge(review), QStringLiteral("3"));
    const PolicyHubSnapshot unlinked = PolicyHubSnapshot::fromJson(row(R"({"partnerships": {"approved": 2, "pending": 1}})"));
    EXPECT_EQ(R::policyAttentionPill(unlinked), QStringLiteral("Action"));
    EXPECT_EQ(R::policyHeadline(unlinked), QStringLiteral("No active season policy"));
    EXPECT_EQ(R::policyDetail(unlinked, QStringLiteral("KES")),
              QStringLiteral("Partners are linked — activate a policy to enable input credit"));
    // This badge counts the pending partnerships, not the two approved ones that cause the
    // "Action" pill.
    EXPECT_EQ(R::partnerAgrovetsBadge(unlinked), QStringLiteral("1"));
    // Active per the flag without a row: still "No active season policy", no attention.
    const PolicyHubSnapshot flagOnly = PolicyHubSnapshot::fromJson(row(R"({"has_active_policy": true, "partnerships": {"approved": 1}})"));
    EXPECT_EQ(R::policyHeadline(flagOnly), QStringLiteral("No active season policy"));
    // The headline looks at the policy row, but attention follows the flag. The approved partner
    // matters here: without the flag it would lead to the "Action" pill, as for the snapshot
    // above.
    EXPECT_FALSE(R::policyNeedsAttention(flagOnly));
    // An empty object still counts as a policy row, unlike null or a list. Missing season and
    // version show as dashes and a missing ceiling as 0.
    const PolicyHubSnapshot bare = PolicyHubSnapshot::fromJson(row(R"({"active_policy": {}})"));
    EXPECT_EQ(R::policyHeadline(bare), QStringLiteral("Season — · v— active"));
    EXPECT_EQ(R::policyDetail(bare, QStringLiteral("KES")), QStringLiteral("Ceiling KES 0 per farmer"));
    // The colour loses 0.15 of its HSL lightness, from about 0.60 to about 0.45, and keeps its
    // hue. QColor stores its components as integers, hence the tolerance.
    EXPECT_NEAR(R::darken(QColor(0x3B, 0x82, 0xF6)).lightnessF(), QColor(0x3B, 0x82, 0xF6).lightnessF() - 0.15, 0.005);
    EXPECT_EQ(R::darken(QColor(0x3B, 0x82, 0xF6)).hslHue(), QColor(0x3B, 0x82, 0xF6).hslHue());
    // This grey has a lightness of about 0.04, less than the 0.15 taken away, so the result must
    // stop at 0 and not go negative.
    EXPECT_EQ(R::darken(QColor(10, 10, 10)).lightness(), 0);
}

// ---- The load ----

class HubLoadTest : public FinanceStateTest
{
protected:
    // Three reads are served from tables and five from procedures, which makes the eight reads of
    // one load. The base set-up runs before the backend is filled.
    void SetUp() override
    {
        FinanceStateTest::SetUp();
        FakeTable &contracts = m_backend.table(QStringLiteral("facility_purchase_contracts"));
        contracts.insert(FinanceTest::obj(R"({"contract_id": "c1", "active": true})"));
        contracts.insert(FinanceTest::obj(R"({"contract_id": "c2", "active": false})"));
        // The two due amounts add up to 1250.5 + 749.5 = 2000. The paid row is large so that
        // counting it by mistake would be obvious.
        FakeTable &settlements = m_backend.table(QStringLiteral("farmer_batch_settlements"));
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s1", "status": "provisional", "net_amount": 1250.5})"));
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s2", "status": "payable", "net_amount": 749.5})"));
        settlements.insert(FinanceTest::obj(R"({"settlement_id": "s3", "status": "paid", "net_amount": 10000})"));
        m_backend.table(QStringLiteral("farmer_settlement_adjustments"))
            .insert(FinanceTest::obj(R"({"adjustment_id": "a1", "status": "pending"})"));
        answer(QStringLiteral("list_pending_policy_credit_requests_for_finance"), FinanceTest::arr(R"([{"financing_id": "f"}])"));
        answer(QStringLiteral("list_open_credit_deduction_disputes"), FinanceTest::arr(R"([{}, {}])"));
        answer(QStringLiteral("list_agrovet_remittance_batches"), FinanceTest::arr(R"([{"status": "draft"}, {"status": "approved"}])"));
        answer(QStringLiteral("list_pending_guarantee_shortfalls"), FinanceTest::arr(R"([])"));
        answer(QStringLiteral("get_finance_policy_hub_snapshot"),
               FinanceTest::obj(R"({"counts": {"draft": 1}, "has_active_policy": true})"));
    }
};

TEST_F(HubLoadTest, EightReadsMakeOneSummary)
{
    const FinanceHubSummary summary = runTask(FinanceHubSummary::load(state()));
    EXPECT_EQ(summary.contractCount, 2);
    EXPECT_EQ(summary.pendingCreditCount, 1);
    EXPECT_EQ(summary.openDisputeCount, 2);
    EXPECT_EQ(summary.draftRemittanceBatchCount, 1);
    EXPECT_EQ(summary.guaranteeShortfallCount, 0);
    EXPECT_EQ(summary.settlementsDueCount, 2);
    EXPECT_EQ(summary.settlementsDueAmount, Money::fromWhole(2000));
    EXPECT_EQ(summary.pendingAdjustmentCount, 1);
    EXPECT_EQ(summary.policySnapshot.draftCount, 1);
    // One request per path shows that the load neither repeats a read nor asks again for a count
    // it already has. Five of the eight paths are checked.
    for (const char *path : {"/rest/v1/facility_purchase_contracts", "/rest/v1/farmer_batch_settlements",
                             "/rest/v1/farmer_settlement_adjustments", "/rest/v1/rpc/get_finance_policy_hub_snapshot",
                             "/rest/v1/rpc/list_pending_guarantee_shortfalls"})
        EXPECT_EQ(m_backend.requestsTo(QLatin1String(path)).size(), 1) << path;
}

TEST_F(HubLoadTest, OneFailingReadFailsTheWholeLoad)
{
    // Replaces the answer given in SetUp for this one procedure; the other seven reads still
    // succeed.
    m_backend.onRpc(QStringLiteral("list_open_credit_deduction_disputes"),
                    [](const QJsonObject &) { return FinanceTest::refusal(QStringLiteral("permission denied for disputes")); });
    // A plain EXPECT_THROW could not look at the message, and the point is that the backend's own
    // wording reaches the caller.
    try {
        runTask(FinanceHubSummary::load(state()));
        FAIL() << "no summary";
    } catch (const PostgrestException &error) {
        EXPECT_EQ(error.message(), QStringLiteral("permission denied for disputes"));
    }
    EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/rpc/get_finance_policy_hub_snapshot")).size(), 1)
        << "the other reads ran all the same";

    // Offline, the guarded reads refuse and so does the load.
    state().isOnline = false;
    // The refusing disputes answer is still in place, yet the expected type is now StateError and
    // not the PostgrestException caught above.
    EXPECT_THROW(runTask(FinanceHubSummary::load(state())), StateError);
}

} // namespace

// A count beyond every integer was cast to one; it is refused like a count that is no number.
TEST(HubSummary, CountsOutsideTheIntegersAreRefused)
{
    for (const double count : {1e300, -1e300, qQNaN(), 9.3e18}) {
        // The map is built by hand because JSON has no way to write NaN. Converting such a double
        // to qint64 is undefined in C++, so the range must be checked before the cast. The limit
        // is 2^63, about 9.223e18, which puts 9.3e18 just outside.
        QVariantMap counts{{QStringLiteral("draft"), count}};
        EXPECT_THROW(PolicyHubSnapshot::fromJson(QVariantMap{{QStringLiteral("counts"), counts}}), StateError) << count;
    }
    // Just below the limit the count is still taken, and this value converts to qint64 without
    // loss.
    EXPECT_EQ(PolicyHubSnapshot::fromJson(row(R"({"counts": {"draft": 9.2e18}})")).draftCount, qint64(9.2e18));
}
