#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// How the finance screens write the keys and numbers of their rows: as the backend sends
// them, with no number formatting.
namespace FinanceLabels {

// A value's own text (12500, 12500.5, "pending_approval"); "—" when the row holds none.
QString asSent(const QVariant &value);
// A code with every "_" read as a blank ("bank_transfer" reads "bank transfer").
QString spaced(const QString &code);
// "KES " and the amount as sent ("KES 3200.5"); "KES —" when the row holds no amount.
QString kes(const QVariant &amount);

} // namespace FinanceLabels
