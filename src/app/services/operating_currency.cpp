/*
 * Formats amounts in the operating currency held by the app state, leaving the actual layout to
 * the shared money formatters.
 */
#include "services/operating_currency.h"

#include "l10n/l10n.h"
#include "l10n/money_format.h"
#include "services/app_state.h"

namespace L10n {

QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces)
{
    return formatInCurrency(localizations, state ? state->operatingCurrency : QStringLiteral("KES"), amount,
                            decimalPlaces);
}

QString formatOperatingMoney(const AppState &state, Money amount, int decimalPlaces)
{
    // Only an exact "sw_KE" selects that format; every other locale falls back to en_KE.
    return formatFacilityMoney(state.operatingCurrency, decimalPlaces, amount,
                               state.currentLocale() == QLatin1String("sw_KE") ? QStringLiteral("sw_KE")
                                                                                 : QStringLiteral("en_KE"));
}

} // namespace L10n
