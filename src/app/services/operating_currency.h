#pragma once

#include "utils/money.h"

#include <QtCore/QString>

class AppLocalizations;
class AppState;

namespace L10n {

// The amount in `state`'s operating currency through `localizations` (null: the en_KE money
// format). With no state the currency is "KES".
QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces);
// `amount` in `state`'s operating currency with `decimalPlaces` fraction digits, in the
// sw_KE when that is the interface's locale, else en_KE.
QString formatOperatingMoney(const AppState &state, Money amount, int decimalPlaces);

} // namespace L10n
