/*
 * Turns the counts and policy snapshot of the finance hub into what the page displays: attention
 * chips, headlines, subtitles, badges and node values. The functions keep no state of their own
 * and work from their arguments, so they can be called in any order. priorityActions builds the
 * chip list and attentionHeader words the number of chips in it. The policy condition is written
 * twice, in the first two branches of priorityActions and in policyNeedsAttention, so a change to
 * one must be made in the other.
 */
#include "services/finance/finance_hub_rules.h"

#include "l10n/money_format.h"
#include "services/finance/finance_values.h"

#include <algorithm>

namespace FinanceHubRules {

namespace {

// Exactly 1 takes the singular, so 0 takes the plural. Callers pass word endings, not whole words.
QString hubPlural(qint64 count, const char *singular, const char *plural)
{
    return QLatin1String(count == 1 ? singular : plural);
}

QString hubNumber(qint64 count)
{
    return QString::number(count);
}

} // namespace

QList<AttentionItem> priorityActions(const FinanceHubSummary &summary)
{
    const PolicyHubSnapshot &policy = summary.policySnapshot;
    QList<AttentionItem> items;
    // Waiting reviews take precedence over a missing active policy, so there is at most one policy
    // chip. A count of 1 reads "1 season policy in review", 2 reads "2 season policies in review".
    if (policy.pendingReviewCount > 0) {
        items.append({hubNumber(policy.pendingReviewCount) + QStringLiteral(" season polic")
                          + hubPlural(policy.pendingReviewCount, "y", "ies") + QStringLiteral(" in review"),
                      QStringLiteral("gavel"), QColor(0xFF, 0xA0, 0x00), Action::seasonPolicies});
    } else if (!policy.hasActivePolicy && policy.approvedPartnershipCount > 0) {
        // A missing policy is raised only once a partnership is approved; without one, no chip
        // appears.
        items.append({QStringLiteral("No active season policy"), QStringLiteral("warning"), QColor(0x7A, 0x52, 0x30),
                      Action::seasonPolicies});
    }
    // The counted queues after the policies, each a chip while it holds anything.
    const struct {
        // Each row's text is joined as count, noun, plural ending, tail. The noun and the tail
        // bring their own leading space, so 3 batches read "3 remittance batches" and 2
        // settlements read "2 settlements in queue". Row order is chip order.
        qint64 count;
        const char *noun;
        const char *plural;
        const char *tail;
        const char *icon;
        QColor accent;
        Action action;
    } queues[] = {
        {summary.pendingCreditCount, " credit approval", "s", "", "credit_card", QColor(0xFF, 0xA0, 0x00),
         Action::creditApprovals},
        {summary.settlementsDueCount, " settlement", "s", " in queue", "payments", QColor(0x16, 0xA3, 0x4A),
         Action::settlements},
        {summary.openDisputeCount, " open dispute", "s", "", "gavel", QColor(0xEF, 0x44, 0x44), Action::deductionDisputes},
        {summary.draftRemittanceBatchCount, " remittance batch", "es", "", "account_balance", QColor(0x3B, 0x82, 0xF6),
         Action::remittanceBatches},
        {summary.guaranteeShortfallCount, " guarantee draw", "s", "", "savings", QColor(0x7A, 0x52, 0x30),
         Action::guaranteeShortfalls},
        {summary.pendingAdjustmentCount, " adjustment", "s", "", "price_check", QColor(0xFF, 0xA0, 0x00),
         Action::settlementAdjustments},
    };
    for (const auto &queue : queues) {
        if (queue.count > 0)
            items.append({hubNumber(queue.count) + QLatin1String(queue.noun) + hubPlural(queue.count, "", queue.plural)
                              + QLatin1String(queue.tail),
                          QLatin1String(queue.icon), queue.accent, queue.action});
    }
    return items;
}

// Counts chips, not the work inside them: 3 open disputes and 2 adjustments make two chips and
// read "2 items need attention".
QString attentionHeader(const QList<AttentionItem> &items)
{
    // One per action chip of the rail.
    const qsizetype count = items.size();
    return QString::number(count) + QStringLiteral(" item") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" need attention");
}

QColor darken(const QColor &color)
{
    const QColor hsl = color.toHsl();
    // Takes 0.15 off a lightness that runs from 0 to 1, so 0.60 becomes 0.45. The floor at 0
    // matters for dark colours, where 0.10 would otherwise go negative and leave the range
    // fromHslF accepts.
    const float lightness = std::max(0.0f, hsl.lightnessF() - 0.15f);
    QColor out = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF());
    // Converted back because QColor remembers its colour model, and equality between two colours
    // takes that model into account.
    return out.toRgb();
}

QString contractsSubtitle(const FinanceHubSummary &summary)
{
    return hubNumber(summary.contractCount)
           + (summary.contractCount == 1 ? QStringLiteral(" active pricing rule") : QStringLiteral(" active pricing rules"));
}

QString adjustmentsSubtitle(const FinanceHubSummary &summary)
{
    if (summary.pendingAdjustmentCount == 0)
        return QStringLiteral("Nothing pending");
    return hubNumber(summary.pendingAdjustmentCount) + QStringLiteral(" awaiting review");
}

QString policyHeadline(const PolicyHubSnapshot &snapshot)
{
    // The headline and the detail go by the policy row, whereas the attention checks go by
    // hasActivePolicy. Whoever fills the snapshot must keep the two in agreement, or the card can
    // name an active policy and ask for one at once.
    if (!snapshot.activePolicyRow)
        return QStringLiteral("No active season policy");
    const QVariantMap &row = *snapshot.activePolicyRow;
    // A field without text becomes a dash and the rest of the line stays, for example "Season A ·
    // v— active".
    const auto part = [&row](const char *key) {
        const std::optional<QString> text = FinanceValues::text(row.value(QLatin1String(key)));
        return text ? *text : QStringLiteral("—");
    };
    return QStringLiteral("Season ") + part("season") + QStringLiteral(" · v") + part("version") + QStringLiteral(" active");
}

QString policyDetail(const PolicyHubSnapshot &snapshot, const QString &currencyCode)
{
    if (!snapshot.activePolicyRow) {
        // Without a row, the advice depends on partners: none approved means starting from a new
        // policy, at least one means activation is the step left.
        if (snapshot.approvedPartnershipCount < 1)
            return QStringLiteral("Create and activate a season policy for input credit");
        return QStringLiteral("Partners are linked — activate a policy to enable input credit");
    }
    // A ceiling that is missing or not a number reads as 0.
    const Money ceiling = FinanceValues::amountOr(snapshot.activePolicyRow->value(QStringLiteral("max_credit_per_farmer")), Money());
    return QStringLiteral("Ceiling ") + formatFacilityMoneyCompact(ceiling, currencyCode) + QStringLiteral(" per farmer");
}

bool policyNeedsAttention(const PolicyHubSnapshot &snapshot)
{
    return snapshot.pendingReviewCount >= 1 || (!snapshot.hasActivePolicy && snapshot.approvedPartnershipCount > 0);
}

QString policyAttentionPill(const PolicyHubSnapshot &snapshot)
{
    if (!policyNeedsAttention(snapshot))
        return {};
    // Past the first test, no pending review can only mean the other cause, a missing active
    // policy with approved partners, so the pill shows a word instead of a number.
    if (snapshot.pendingReviewCount < 1)
        return QStringLiteral("Action");
    return hubNumber(snapshot.pendingReviewCount) + QStringLiteral(" review");
}

QString seasonPoliciesBadge(const PolicyHubSnapshot &snapshot)
{
    // Drafts and pending reviews share one badge: 2 drafts and 1 review show "3". A sum of 0 gives
    // an empty string.
    const qint64 sum = snapshot.draftCount + snapshot.pendingReviewCount;
    return sum >= 1 ? hubNumber(sum) : QString();
}

QString partnerAgrovetsBadge(const PolicyHubSnapshot &snapshot)
{
    // Counts only partnerships still pending; approved ones do not add to the badge.
    return snapshot.pendingPartnershipCount >= 1 ? hubNumber(snapshot.pendingPartnershipCount) : QString();
}

QString creditApprovalsSubtitle(qint64 pendingCreditCount)
{
    if (pendingCreditCount == 0)
        return QStringLiteral("No farmer input credit waiting");
    return hubNumber(pendingCreditCount) + QStringLiteral(" request") + hubPlural(pendingCreditCount, "", "s")
           + QStringLiteral(" before agrovert disbursement");
}

QString deductionDisputesSubtitle(qint64 openDisputeCount)
{
    if (openDisputeCount == 0)
        return QStringLiteral("All settlement deductions accepted");
    return hubNumber(openDisputeCount) + QStringLiteral(" farmer challenge") + hubPlural(openDisputeCount, "", "s")
           + QStringLiteral(" to review");
}

QString remittanceNodeValue(qint64 draftBatches)
{
    return draftBatches != 0 ? hubNumber(draftBatches) + QStringLiteral(" draft") : QStringLiteral("Clear");
}

QString guaranteeNodeValue(qint64 shortfalls)
{
    return shortfalls != 0 ? hubNumber(shortfalls) + QStringLiteral(" pending") : QStringLiteral("Stable");
}

bool flowArrowActive(qint64 draftBatches, qint64 shortfalls)
{
    // Either queue alone is enough: 0 draft batches with 1 shortfall still activates the arrow.
    // For counts of zero or more, this is true exactly when at least one of the two node values
    // above is not at its resting word, "Clear" or "Stable".
    return draftBatches >= 1 || shortfalls > 0;
}

} // namespace FinanceHubRules
