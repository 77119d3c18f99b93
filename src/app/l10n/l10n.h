#pragma once

#include "l10n/app_localizations.h"

class AppState;
class QDateTime;

// What screens call to show texts, dates and money in the active language.
//
// The active localisations follow AppState::instance().currentLocale(). The overloads
// taking an AppLocalizations pointer behave as when no localisations are loaded when it is
// null: the key unchanged, the ISO date, the en_KE money format.
namespace L10n {

// The localisations of the active language (never null).
const AppLocalizations *current();

// The localisations of a locale name, kept for the life of the process.
const AppLocalizations *forLocale(const QString &localeName);

QString tr(const QString &key, const TranslationParams &params = {});
QString tr(const AppLocalizations *localizations, const QString &key, const TranslationParams &params = {});

QString formatDate(const QDateTime &dateTime);
QString formatDate(const AppLocalizations *localizations, const QDateTime &dateTime);

// The amount in the facility's operating currency. Callers pass 0 places for whole-unit
// totals and 2 for prices, limits and balances.
QString formatCurrency(double amount, int decimalPlaces);
// With no state the currency is "KES".
QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces);

} // namespace L10n
