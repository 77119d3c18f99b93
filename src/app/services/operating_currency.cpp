#include "services/operating_currency.h"

#include "l10n/l10n.h"
#include "services/app_state.h"

namespace L10n {

QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces)
{
    return formatInCurrency(localizations, state ? state->operatingCurrency : QStringLiteral("KES"), amount,
                            decimalPlaces);
}

} // namespace L10n
