/*
 * Turns the coded values of a cooperative's season policies into what a screen can show: labels,
 * status colours, numbered waterfall lines, KES amounts and the workspace tab a policy belongs to.
 * Values arrive as loosely typed variants, so most functions first pass through policyValuePresent
 * and policyValueText, and the label functions then share one table lookup. Unknown codes are
 * shown as their own text and do not fail. The tables and code lists are function-local statics,
 * built on first use and only read afterwards.
 */
#include "services/finance/cooperative_policy_helpers.h"

#include "l10n/money_format.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

namespace {

// The label points at a string literal, so nothing has to own it. It is read back with fromLatin1,
// so a label must stay within Latin-1. The colours are written as 0xAARRGGBB, with FF for fully
// opaque.
struct PolicyStatusLook {
    const char *label;
    QRgb text;
    QRgb fill;
};

// Must return a reference to the one static table. The callers below take constFind from one call
// and compare it with constEnd from another, which is valid only when both iterators belong to the
// same hash.
const QHash<QString, PolicyStatusLook> &policyStatusLooks()
{
    static const QHash<QString, PolicyStatusLook> looks = {
        {QStringLiteral("draft"), {"Draft", 0xFF64748B, 0xFFF1F5F9}},
        {QStringLiteral("pending_review"), {"Pending review", 0xFFFFA000, 0xFFFEF3C7}},
        {QStringLiteral("approved"), {"Approved", 0xFF3B82F6, 0xFFDBEAFE}},
        {QStringLiteral("scheduled"), {"Scheduled", 0xFF3B82F6, 0xFFDBEAFE}},
        {QStringLiteral("active"), {"Active", 0xFF22C55E, 0xFFDCFCE7}},
        {QStringLiteral("superseded"), {"Superseded", 0xFF94A3B8, 0xFFF1F5F9}},
        {QStringLiteral("suspended"), {"Suspended", 0xFFEF4444, 0xFFFEE2E2}},
    };
    return looks;
}

// The same pair of colours as the draft entry, so a status missing from the table looks like a
// draft but shows its own text as the label.
constexpr QRgb kPolicyStatusDefaultText = 0xFF64748B;
constexpr QRgb kPolicyStatusDefaultFill = 0xFFF1F5F9;

bool policyValueIsText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// The label of a coded value: the table's label for a known text code, the value's own
// text for any other present value, "Unknown" when absent.
QString policyCodeLabel(const QVariant &value, const QHash<QString, QString> &labels)
{
    if (!policyValuePresent(value))
        return QStringLiteral("Unknown");
    // Only text is looked up in the table. A number such as 7 skips it and is shown as "7", and so
    // is a text code without an entry.
    if (policyValueIsText(value)) {
        const auto it = labels.constFind(value.toString());
        if (it != labels.constEnd())
            return *it;
    }
    return policyValueText(value);
}

} // namespace

// The labels live in a separate table, in settlementScheduleLabel. A code added here without an
// entry there appears on screen as the raw code; the same holds for the other code lists and their
// label functions.
const QStringList &settlementScheduleCodes()
{
    static const QStringList codes = {QStringLiteral("seasonal_payroll"), QStringLiteral("pay_on_delivery")};
    return codes;
}

const QStringList &paymentChannelCodes()
{
    static const QStringList codes = {QStringLiteral("mpesa"), QStringLiteral("cash"), QStringLiteral("bank_transfer"),
                                      QStringLiteral("sacco_account")};
    return codes;
}

const QStringList &creditLimitMethodCodes()
{
    static const QStringList codes = {QStringLiteral("base_limit"), QStringLiteral("hybrid"),
                                      QStringLiteral("manual_review"), QStringLiteral("prior_season_value")};
    return codes;
}

const QStringList &inputCreditApprovalModeCodes()
{
    static const QStringList codes = {QStringLiteral("cooperative_finance_only"), QStringLiteral("agrovet_operator_only"),
                                      QStringLiteral("threshold_split")};
    return codes;
}

// The order matters here, because defaultPolicyWaterfallOrder returns this list as the default
// sequence: levies, then earlier cooperative loans, then agrovet credit.
const QStringList &waterfallStepCodes()
{
    static const QStringList codes = {QStringLiteral("levies"), QStringLiteral("prior_coop_loans"),
                                      QStringLiteral("agrovet_credit")};
    return codes;
}

QStringList defaultPolicyWaterfallOrder()
{
    return waterfallStepCodes();
}

// Covers both forms of absence: a missing key in a QVariantMap gives an invalid variant, while a
// JSON null gives a valid one that is null.
bool policyValuePresent(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Doubles get the shortest text that reads back as the same number, so 12.50 becomes "12.5". An
// absent value gives an empty text, as does a type without a text form, such as a map.
QString policyValueText(const QVariant &value)
{
    if (!policyValuePresent(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

// The lookup is case-sensitive: "active" gives "Active", while an unlisted "ACTIVE" comes back
// unchanged.
QString policyStatusLabel(const QString &status)
{
    const auto it = policyStatusLooks().constFind(status);
    return it != policyStatusLooks().constEnd() ? QString::fromLatin1(it->label) : status;
}

QRgb policyStatusColor(const QString &status)
{
    const auto it = policyStatusLooks().constFind(status);
    return it != policyStatusLooks().constEnd() ? it->text : kPolicyStatusDefaultText;
}

QRgb policyStatusBackground(const QString &status)
{
    const auto it = policyStatusLooks().constFind(status);
    return it != policyStatusLooks().constEnd() ? it->fill : kPolicyStatusDefaultFill;
}

QString settlementScheduleLabel(const QVariant &value)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("seasonal_payroll"), QStringLiteral("Seasonal payroll")},
        {QStringLiteral("pay_on_delivery"), QStringLiteral("Pay on delivery")},
    };
    return policyCodeLabel(value, labels);
}

QString paymentChannelLabel(const QVariant &value)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("mpesa"), QStringLiteral("M-Pesa")},
        {QStringLiteral("cash"), QStringLiteral("Cash")},
        {QStringLiteral("bank_transfer"), QStringLiteral("Bank transfer")},
        {QStringLiteral("sacco_account"), QStringLiteral("SACCO account")},
    };
    return policyCodeLabel(value, labels);
}

QString creditLimitMethodLabel(const QVariant &value)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("base_limit"), QStringLiteral("Base limit")},
        {QStringLiteral("hybrid"), QStringLiteral("Hybrid")},
        {QStringLiteral("manual_review"), QStringLiteral("Manual review")},
        {QStringLiteral("prior_season_value"), QStringLiteral("Prior season value")},
    };
    return policyCodeLabel(value, labels);
}

QString inputCreditApprovalModeLabel(const QVariant &value)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("cooperative_finance_only"), QStringLiteral("Cooperative finance only")},
        {QStringLiteral("agrovet_operator_only"), QStringLiteral("Agrovet operator only")},
        {QStringLiteral("threshold_split"), QStringLiteral("Split by amount threshold")},
    };
    // This check has to come before the shared lookup, which would show "Unknown" for an absent
    // mode and an empty label for an empty text. Here both mean that the cooperative's default
    // applies.
    if (!policyValuePresent(value) || (policyValueIsText(value) && value.toString().isEmpty()))
        return QStringLiteral("Inherit cooperative default");
    return policyCodeLabel(value, labels);
}

QString waterfallStepLabel(const QVariant &value)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("levies"), QStringLiteral("Levies & fees")},
        {QStringLiteral("prior_coop_loans"), QStringLiteral("Prior cooperative loans")},
        {QStringLiteral("agrovet_credit"), QStringLiteral("Agrovet input credit")},
    };
    return policyCodeLabel(value, labels);
}

// A value that is not a list, including an absent one, gives the default order, but an empty list
// stays empty. Blank and null entries are dropped, while unknown codes and duplicates are kept. So
// "levies", null, "x" gives "levies", "x", and a missing value gives the three default steps.
QStringList parsePolicyWaterfallOrder(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QStringList) {
        QStringList steps = value.toStringList();
        // In Qt a null string equals an empty one, so this removes both kinds.
        steps.removeAll(QString());
        return steps;
    }
    if (type != QMetaType::QVariantList && type != QMetaType::QJsonArray)
        return defaultPolicyWaterfallOrder();
    QStringList steps;
    for (const QVariant &entry : value.toList()) {
        const QString text = policyValueText(entry);
        if (!text.isEmpty())
            steps.append(text);
    }
    return steps;
}

// Numbering starts at 1 after blank entries are dropped, so null followed by "levies" gives "1.
// Levies & fees". An absent order lists the three default steps; only a list without usable
// entries shows the dash.
QString waterfallOrderLabel(const QVariant &value)
{
    const QStringList steps = parsePolicyWaterfallOrder(value);
    if (steps.isEmpty())
        return QStringLiteral("—");
    QStringList lines;
    for (qsizetype i = 0; i < steps.size(); ++i)
        lines.append(QString::number(i + 1) + QStringLiteral(". ") + waterfallStepLabel(steps.at(i)));
    return lines.join(QLatin1Char('\n'));
}

QString formatPolicyKes(const QVariant &value)
{
    // The value's text, so an integer, a decimal and a typed text read the same way.
    const std::optional<Money> amount = Money::parse(policyValueText(value));
    // The dash stands for text that Money::parse does not accept. A parsed zero is still an amount
    // and is formatted as one; passing a Money selects the other overload, so this does not call
    // itself.
    if (!amount)
        return QStringLiteral("—");
    return formatPolicyKes(*amount);
}

QString formatPolicyKes(Money amount)
{
    // The facility's compact money with the currency fixed to KES.
    return formatFacilityMoneyCompact(amount, QStringLiteral("KES"));
}

// Each status leads to exactly one tab, and any status not named here falls through to history. A
// new status therefore needs a branch here if it should appear anywhere else.
PolicyWorkspaceTab tabForPolicyStatus(const QString &status)
{
    if (status == SeasonPolicyStatus::active)
        return PolicyWorkspaceTab::active;
    if (status == SeasonPolicyStatus::pendingReview || status == SeasonPolicyStatus::approved
        || status == SeasonPolicyStatus::scheduled)
        return PolicyWorkspaceTab::inReview;
    if (status == SeasonPolicyStatus::draft)
        return PolicyWorkspaceTab::drafts;
    return PolicyWorkspaceTab::history;
}

bool policyMatchesTab(const SeasonPolicyRecord &policy, PolicyWorkspaceTab tab)
{
    return tabForPolicyStatus(policyValueText(policy.value(QStringLiteral("status")))) == tab;
}

QString policyWorkspaceTabName(PolicyWorkspaceTab tab)
{
    // The switch has no default, so compilers that check enum switches can warn when a tab is
    // added without a name. The empty text after it covers values outside the enum.
    switch (tab) {
    case PolicyWorkspaceTab::active: return QStringLiteral("PolicyWorkspaceTab.active");
    case PolicyWorkspaceTab::inReview: return QStringLiteral("PolicyWorkspaceTab.inReview");
    case PolicyWorkspaceTab::drafts: return QStringLiteral("PolicyWorkspaceTab.drafts");
    case PolicyWorkspaceTab::history: return QStringLiteral("PolicyWorkspaceTab.history");
    }
    return {};
}
