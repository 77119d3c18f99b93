#include "services/finance/finance_labels.h"

#include "l10n/key_labels.h"
#include "l10n/money_format.h"

namespace FinanceLabels {

QString status(const QString &status)
{
    static const KeyLabels::Table statuses = {
        {"pending_approval", "Pending approval"},
        {"under_review", "Under review"},
        {"partially_paid", "Partially paid"},
    };
    return KeyLabels::label(statuses, status);
}

QString paymentMethod(const QString &method)
{
    static const KeyLabels::Table methods = {
        {"mpesa_b2b", "M-Pesa B2B"}, {"mpesa", "M-Pesa"}, {"bank_transfer", "Bank transfer"}, {"cash", "Cash"},
    };
    return KeyLabels::label(methods, method);
}

QString adjustmentType(const QString &type)
{
    static const KeyLabels::Table types = {
        {"credit_offset", "Credit offset"},
        {"weight_correction", "Weight correction"},
        {"quality_downgrade", "Quality downgrade"},
    };
    return KeyLabels::label(types, type);
}

QString kes(const QVariant &amount)
{
    return formatStoredMoney(QStringLiteral("KES"), 2, amount);
}

} // namespace FinanceLabels
