#pragma once

#include "utils/money.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>

// The season policy record and its labels, shared by every screen that shows a policy.
//
// A season policy is one row of "cooperative_season_policies" carried as a QVariantMap
// of column values (SeasonPolicyRecord): policy_id, season, version, status,
// settlement_schedule, deduction_cap_percentage, max_credit_per_farmer,
// new_member_base_limit, guarantee_exposure_limit, waterfall_order,
// input_credit_approval_mode, input_credit_finance_threshold_kes, credit_limit_method,
// default_payment_channel, offline_cash_limit, dispute_sla_hours, approval_reference,
// approved_by, approved_at, effective_from. The client never composes a whole record; it
// changes rows only through CooperativePolicyService's lifecycle procedures.
//
// Every function here is pure. Label functions compare a value with the codes exactly
// (case-sensitive); a value that is not text never matches a code.
using SeasonPolicyRecord = QVariantMap;

// The status values of a season policy; "scheduled", "superseded" and "suspended" are
// only ever set by the backend. "scheduled" is treated exactly like "approved".
namespace SeasonPolicyStatus {
inline const QString draft = QStringLiteral("draft");
inline const QString pendingReview = QStringLiteral("pending_review");
inline const QString approved = QStringLiteral("approved");
inline const QString scheduled = QStringLiteral("scheduled");
inline const QString active = QStringLiteral("active");
inline const QString superseded = QStringLiteral("superseded");
inline const QString suspended = QStringLiteral("suspended");
} // namespace SeasonPolicyStatus

// The tabs of the season policy workspace, in their order.
enum class PolicyWorkspaceTab { active, inReview, drafts, history };

// The codes of the coded columns, in the order of the drop-down lists.
const QStringList &settlementScheduleCodes();   // seasonal_payroll, pay_on_delivery
const QStringList &paymentChannelCodes();       // mpesa, cash, bank_transfer, sacco_account
const QStringList &creditLimitMethodCodes();    // base_limit, hybrid, manual_review, prior_season_value
const QStringList &inputCreditApprovalModeCodes(); // cooperative_finance_only, agrovet_operator_only, threshold_split
const QStringList &waterfallStepCodes();        // levies, prior_coop_loans, agrovet_credit
// The default deduction waterfall (the three steps above, in that order).
QStringList defaultPolicyWaterfallOrder();

// A column value as a screen shows it raw: a text as it is, a number in its shortest
// form, a boolean as true/false; the empty text when absent or null.
QString policyValueText(const QVariant &value);
// Whether a column value is present (neither absent nor null).
bool policyValuePresent(const QVariant &value);

QString policyStatusLabel(const QString &status);
QRgb policyStatusColor(const QString &status);
QRgb policyStatusBackground(const QString &status);

QString settlementScheduleLabel(const QVariant &value);
QString paymentChannelLabel(const QVariant &value);
QString creditLimitMethodLabel(const QVariant &value);
// Absent or the empty text: "Inherit cooperative default".
QString inputCreditApprovalModeLabel(const QVariant &value);
QString waterfallStepLabel(const QVariant &value);

// The step codes of a stored waterfall: a list's entries as texts, empty ones dropped
// (repeats and unknown codes kept, so it may end up empty); the default order for
// anything that is not a list.
QStringList parsePolicyWaterfallOrder(const QVariant &value);
// "1. Levies & fees\n2. ..." for the parsed order; "—" when it is empty.
QString waterfallOrderLabel(const QVariant &value);

// A compact Kenya-shilling amount, always "KES" whatever the facility's currency: the
// value's text read as a decimal number ("—" when it is not one), then "KES 1.3M",
// "KES 25K", "KES 999" or "KES -2500" (halves away from zero on the decimal digits).
QString formatPolicyKes(const QVariant &value);
QString formatPolicyKes(Money amount);

PolicyWorkspaceTab tabForPolicyStatus(const QString &status);
bool policyMatchesTab(const SeasonPolicyRecord &policy, PolicyWorkspaceTab tab);
// "PolicyWorkspaceTab.active" and so on.
QString policyWorkspaceTabName(PolicyWorkspaceTab tab);
