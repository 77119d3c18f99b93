#pragma once

#include <QtCore/QString>

class AppLocalizations;
class AppState;

namespace L10n {

// The amount in `state`'s operating currency through `localizations` (null: the en_KE money
// format). With no state the currency is "KES".
QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces);

} // namespace L10n
