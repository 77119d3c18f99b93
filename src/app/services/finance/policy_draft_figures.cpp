#include "services/finance/policy_draft_figures.h"

#include <algorithm>

namespace {

struct PolicyFigureOutcome {
    std::optional<Money> value;
    QString refusal;
};

// An amount field: the default when empty, else a decimal number.
PolicyFigureOutcome policyAmountField(const QString &text, Money fallback, const QString &field)
{
    if (text.trimmed().isEmpty())
        return {fallback, {}};
    const std::optional<Money> value = Money::parse(text);
    if (!value)
        return {std::nullopt, QStringLiteral("Enter a number for ") + field + QStringLiteral(" (digits only, no commas).")};
    return {value, {}};
}

} // namespace

PolicyDraftFiguresReading readPolicyDraftFigures(const PolicyDraftTexts &texts)
{
    PolicyDraftFigures figures;

    const PolicyFigureOutcome cap = policyAmountField(texts.deductionCap, Money::fromWhole(70), QStringLiteral("Deduction cap %"));
    if (!cap.value)
        return {std::nullopt, cap.refusal, PolicyDraftField::deductionCap};
    figures.deductionCap = *cap.value;

    const PolicyFigureOutcome ceiling =
        policyAmountField(texts.ceiling, Money::fromWhole(50000), QStringLiteral("Policy ceiling per farmer (KES)"));
    if (!ceiling.value)
        return {std::nullopt, ceiling.refusal, PolicyDraftField::ceiling};
    if (texts.newDraft && ceiling.value->isNegative())
        return {std::nullopt, QStringLiteral("Policy ceiling per farmer (KES) cannot be negative."), PolicyDraftField::ceiling};
    figures.ceiling = *ceiling.value;

    if (texts.baseMatchesCeiling) {
        figures.base = figures.ceiling;
    } else {
        const PolicyFigureOutcome base =
            policyAmountField(texts.base, figures.ceiling, QStringLiteral("Default assigned limit (KES)"));
        if (!base.value)
            return {std::nullopt, base.refusal, PolicyDraftField::base};
        figures.base = std::min(*base.value, figures.ceiling);
        if (texts.newDraft)
            figures.base = std::max(figures.base, Money());
    }

    const PolicyFigureOutcome guarantee =
        policyAmountField(texts.guarantee, Money::fromWhole(500000), QStringLiteral("Guarantee exposure limit (KES)"));
    if (!guarantee.value)
        return {std::nullopt, guarantee.refusal, PolicyDraftField::guarantee};
    figures.guarantee = *guarantee.value;

    const PolicyFigureOutcome threshold =
        policyAmountField(texts.financeThreshold, Money(), QStringLiteral("Finance approval above (KES)"));
    if (!threshold.value)
        return {std::nullopt, threshold.refusal, PolicyDraftField::financeThreshold};
    figures.financeThreshold = *threshold.value;

    const PolicyFigureOutcome cash = policyAmountField(texts.offlineCashLimit, Money(), QStringLiteral("Offline cash limit (KES)"));
    if (!cash.value)
        return {std::nullopt, cash.refusal, PolicyDraftField::offlineCashLimit};
    figures.offlineCashLimit = *cash.value;

    if (!texts.disputeSlaHours.trimmed().isEmpty()) {
        const std::optional<qint64> hours = parseWholeNumber(texts.disputeSlaHours);
        if (!hours)
            return {std::nullopt, QStringLiteral("Dispute SLA (hours) must be a whole number of hours."),
                    PolicyDraftField::disputeSlaHours};
        figures.disputeSlaHours = *hours;
    }
    return {figures, {}, PolicyDraftField::none};
}
