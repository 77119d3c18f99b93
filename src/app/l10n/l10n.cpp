/*
 * Joins the active settings to the localisation objects. Two registered functions supply the
 * locale name and the currency and are asked anew on each call, so a changed setting shows in the
 * next text. The overloads without a localisations argument resolve the current one and pass it
 * on.
 */
#include "l10n/l10n.h"

#include "l10n/money_format.h"

#include <QtCore/QDateTime>

#include <map>
#include <memory>

namespace L10n {

namespace {

// Null until setActiveSources runs; the readers below then use en_KE and KES.
SettingSource activeLocaleName = nullptr;
SettingSource activeCurrency = nullptr;

} // namespace

void setActiveSources(SettingSource localeName, SettingSource currency)
{
    activeLocaleName = localeName;
    activeCurrency = currency;
}

const AppLocalizations *forLocale(const QString &localeName)
{
    // Two locales in practice; each object lives for the process.
    static std::map<QString, std::unique_ptr<AppLocalizations>> loaded;
    // The full name is the key, so "sw" and "sw_KE" get separate objects. Entries are never
    // removed, which keeps returned pointers valid.
    auto it = loaded.find(localeName);
    if (it == loaded.end())
        it = loaded.emplace(localeName, std::make_unique<AppLocalizations>(localeName)).first;
    return it->second.get();
}

const AppLocalizations *current()
{
    return forLocale(activeLocaleName ? activeLocaleName() : QStringLiteral("en_KE"));
}

QString tr(const QString &key, const TranslationParams &params)
{
    return tr(current(), key, params);
}

QString tr(const AppLocalizations *localizations, const QString &key, const TranslationParams &params)
{
    // Without localisations the params are ignored and placeholders in the key stay.
    return localizations ? localizations->translate(key, params) : key;
}

QString formatDate(const QDateTime &dateTime)
{
    return formatDate(current(), dateTime);
}

QString formatDate(const AppLocalizations *localizations, const QDateTime &dateTime)
{
    if (localizations)
        return localizations->formatDate(dateTime);
    // Without localisations: the date part of the ISO-8601 text.
    return dateTime.isValid() ? dateTime.date().toString(Qt::ISODate) : QString();
}

QString formatCurrency(double amount, int decimalPlaces)
{
    return formatInCurrency(current(), activeCurrency ? activeCurrency() : QStringLiteral("KES"), amount,
                            decimalPlaces);
}

QString formatInCurrency(const AppLocalizations *localizations, const QString &code, double amount,
                         int decimalPlaces)
{
    // The amount comes before the places in this function but after them in the calls below. Both
    // are numbers, so a swapped pair would still compile.
    if (localizations)
        return localizations->formatCurrency(code, decimalPlaces, amount);
    return formatFacilityMoney(code, decimalPlaces, amount);
}

} // namespace L10n
