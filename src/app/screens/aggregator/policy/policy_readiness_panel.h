#pragma once

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class QWidget;

// What the activation readiness card of a season policy shows, worked out from the last
// readiness (get_policy_activation_readiness) and validation (validate_cooperative_policy_set).
struct PolicyReadinessView {
    bool shown = false;        // only for draft, pending_review, approved, scheduled
    bool loading = false;
    bool mark = false;         // green check when true, red error mark otherwise
    QStringList blockers;
    QStringList warnings;
    std::optional<QString> partnerLine; // "1 approved partner store", "3 approved partner stores"

    static PolicyReadinessView of(const QString &status, const std::optional<QVariantMap> &readiness,
                                  const std::optional<QVariantMap> &validation, bool loading);
};

// A blockers or warnings value read element by element as text; anything but a list is
// an empty list.
QStringList policyJsonStringList(const QVariant &value);

// The card: "Activation readiness", its mark or spinner, the partner count, the blockers
// and warnings, or "No blockers detected for the current lifecycle stage.".
QWidget *buildPolicyReadinessPanel(const PolicyReadinessView &view, QWidget *parent);
