#pragma once

#include "services/finance/finance_hub_summary.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

// What the finance hub shows of a summary: the attention items, the texts of its tiles and
// cards, and which of them call for attention. Pure functions, so the hub and its tests
// read one definition.
namespace FinanceHubRules {

// The eleven places the hub leads to (refresh stays on the hub).
enum class Action {
    refresh,
    purchaseContracts,
    settlements,
    creditApprovals,
    deductionDisputes,
    remittanceBatches,
    guaranteeShortfalls,
    settlementAdjustments,
    seasonPolicies,
    partnerAgrovets,
    memberLimits,
};

struct AttentionItem {
    QString label;
    QString icon;
    QColor accent;
    Action action;
};

// In the hub's order: policies in review (or, without one, "No active season policy"
// when partners are approved), credit approvals, settlements, disputes, remittance
// batches, guarantee draws, adjustments.
QList<AttentionItem> priorityActions(const FinanceHubSummary &summary);
// The rail's header over `items`: the number of items (one per chip), " item", "s" unless
// it is 1, " need attention" ("2 items need attention" over "1 credit approval" and
// "2 settlements in queue").
QString attentionHeader(const QList<AttentionItem> &items);
// The colour in HSL with its lightness lowered by 0.15 (not below 0).
QColor darken(const QColor &color);

// Pay farmers.
QString contractsSubtitle(const FinanceHubSummary &summary);   // "3 active pricing rules"
QString adjustmentsSubtitle(const FinanceHubSummary &summary); // "2 awaiting review" / "Nothing pending"

// The season policy card.
QString policyHeadline(const PolicyHubSnapshot &snapshot);     // "Season 2026 · v2 active"
QString policyDetail(const PolicyHubSnapshot &snapshot, const QString &currencyCode);
bool policyNeedsAttention(const PolicyHubSnapshot &snapshot);
// "Action", or the review count and " review"; empty when the card needs no attention.
QString policyAttentionPill(const PolicyHubSnapshot &snapshot);
// The "Season policies" tile's badge: drafts plus reviews when at least 1.
QString seasonPoliciesBadge(const PolicyHubSnapshot &snapshot);
QString partnerAgrovetsBadge(const PolicyHubSnapshot &snapshot);

// Input credit queues.
QString creditApprovalsSubtitle(qint64 pendingCreditCount);
QString deductionDisputesSubtitle(qint64 openDisputeCount);

// Agrovet treasury.
QString remittanceNodeValue(qint64 draftBatches);   // "2 draft" / "Clear"
QString guaranteeNodeValue(qint64 shortfalls);      // "1 pending" / "Stable"
bool flowArrowActive(qint64 draftBatches, qint64 shortfalls);

} // namespace FinanceHubRules
