#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// The words and amounts the finance screens show for the keys and numbers of their rows.
namespace FinanceLabels {

// A settlement, batch, request or dispute status ("pending_approval" reads "Pending
// approval"); "—" for none.
QString status(const QString &status);
// A payment method: "mpesa_b2b" reads "M-Pesa B2B", "bank_transfer" "Bank transfer".
QString paymentMethod(const QString &method);
// A settlement adjustment type: "credit_offset" reads "Credit offset".
QString adjustmentType(const QString &type);

// An amount of a row in Kenyan shillings, grouped, with two decimals ("KES 3,200.50"):
// the finance queues write balances and payments with their cents. "—" when the row holds
// no number.
QString kes(const QVariant &amount);

} // namespace FinanceLabels
