#include "services/finance/policy_draft_figures.h"

#include <algorithm>

namespace {

// An amount field: a decimal number as typed, `fallback` when it does not read as one
// (an empty field included).
Money policyAmountField(const QString &text, Money fallback)
{
    return Money::parse(text).value_or(fallback);
}

} // namespace

PolicyDraftFiguresReading readPolicyDraftFigures(const PolicyDraftTexts &texts)
{
    PolicyDraftFigures figures;
    figures.deductionCap = policyAmountField(texts.deductionCap, Money::fromWhole(70));
    figures.ceiling = policyAmountField(texts.ceiling, Money::fromWhole(50000));
    // A new draft's default assigned limit lies between 0 and the ceiling: a negative ceiling
    // leaves no such value, and the creation stops before anything is sent.
    if (texts.newDraft && figures.ceiling.isNegative())
        return {std::nullopt, QStringLiteral("Policy ceiling per farmer (KES) cannot be negative."), PolicyDraftField::ceiling};
    if (texts.baseMatchesCeiling) {
        figures.base = figures.ceiling;
    } else {
        figures.base = std::min(policyAmountField(texts.base, figures.ceiling), figures.ceiling);
        if (texts.newDraft)
            figures.base = std::max(figures.base, Money());
    }
    figures.guarantee = policyAmountField(texts.guarantee, Money::fromWhole(500000));
    figures.financeThreshold = policyAmountField(texts.financeThreshold, Money());
    figures.offlineCashLimit = policyAmountField(texts.offlineCashLimit, Money());
    figures.disputeSlaHours = parseWholeNumber(texts.disputeSlaHours).value_or(72);
    return {figures, {}, PolicyDraftField::none};
}
