#pragma once

#include "l10n/app_localizations.h"

class QDateTime;

// What screens call to show texts, dates and money in the active language.
//
// The active language and the operating currency are those of the application state
// (AppState::instance(), which names itself their source when it is created); before there
// is one they are en_KE and KES, as a new state's are. The overloads taking an
// AppLocalizations pointer behave as when no localisations are loaded when it is null: the
// key unchanged, the ISO date, the en_KE money format.
namespace L10n {

// Answers a text of the active settings (a locale name, a currency code).
using SettingSource = QString (*)();
// Where the active locale name and the operating currency are read from from now on.
void setActiveSources(SettingSource localeName, SettingSource currency);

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
// The amount in `currencyCode` through `localizations`.
QString formatInCurrency(const AppLocalizations *localizations, const QString &currencyCode, double amount,
                         int decimalPlaces);

} // namespace L10n
