/*
 * Turns row values and codes into display text; kes builds on asSent, so a missing amount gets the
 * same mark as any other missing value.
 */
#include "services/finance/finance_labels.h"

#include "l10n/shown_dates.h"
#include "services/finance/cooperative_policy_helpers.h"

namespace FinanceLabels {

QString asSent(const QVariant &value)
{
    const QString text = policyValueText(value);
    return text.isEmpty() ? L10n::missingValue() : text;
}

QString spaced(const QString &code)
{
    QString text = code;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

QString kes(const QVariant &amount)
{
    return QStringLiteral("KES ") + asSent(amount);
}

} // namespace FinanceLabels
