#pragma once

#include "utils/money.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// The cooperative's season-policy picture from get_finance_policy_hub_snapshot.
struct PolicyHubSnapshot {
    qint64 draftCount = 0;
    qint64 pendingReviewCount = 0;
    std::optional<QVariantMap> activePolicyRow;
    qint64 approvedPartnershipCount = 0;
    qint64 pendingPartnershipCount = 0;
    qint64 financePendingCreditCount = 0;
    bool hasActivePolicy = false;

    // Counts must be numbers or absent (truncated; absent or null is 0); any other kind
    // throws a StateError. has_active_policy is true only for the boolean true.
    static PolicyHubSnapshot fromJson(const QVariantMap &map);
};

// Every number of the finance workspace's dashboard, loaded in one go and never updated in
// place. The settlements due are summed on exact decimals.
struct FinanceHubSummary {
    qint64 pendingCreditCount = 0;
    Money settlementsDueAmount;
    qint64 openDisputeCount = 0;
    qint64 draftRemittanceBatchCount = 0;
    qint64 contractCount = 0;
    qint64 settlementsDueCount = 0;
    qint64 guaranteeShortfallCount = 0;
    qint64 pendingAdjustmentCount = 0;
    PolicyHubSnapshot policySnapshot;

    // The eight reads (contracts, pending credit, disputes, remittance batches, shortfalls,
    // settlements, adjustments, the policy hub snapshot) started together; when all have
    // finished, the first failure that occurred fails the load and no summary is made.
    static QCoro::Task<FinanceHubSummary> load(AppState &state);

    // The summary of the results of those reads (a settlement whose net_amount is present
    // but not a number, or a snapshot count of the wrong kind, throws).
    struct Reads {
        QList<QVariantMap> contracts;
        QList<QVariantMap> pendingCredit;
        QList<QVariantMap> disputes;
        QList<QVariantMap> remittanceBatches;
        QList<QVariantMap> shortfalls;
        QList<QVariantMap> settlements;
        QList<QVariantMap> adjustments;
        QVariantMap snapshot;
    };
    static FinanceHubSummary fromReads(const Reads &reads);

    // The settlements due in compact money: "KES 1.3M", "KES 25K".
    QString settlementsDueLabel(const QString &currencyCode) const;
};
