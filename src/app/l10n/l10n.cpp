#include "l10n/l10n.h"

#include "l10n/money_format.h"
#include "services/app_state.h"

#include <QtCore/QDateTime>

#include <map>
#include <memory>

namespace L10n {

const AppLocalizations *forLocale(const QString &localeName)
{
    // Two locales in practice; each object lives for the process.
    static std::map<QString, std::unique_ptr<AppLocalizations>> loaded;
    auto it = loaded.find(localeName);
    if (it == loaded.end())
        it = loaded.emplace(localeName, std::make_unique<AppLocalizations>(localeName)).first;
    return it->second.get();
}

const AppLocalizations *current()
{
    return forLocale(AppState::instance().currentLocale());
}

QString tr(const QString &key, const TranslationParams &params)
{
    return tr(current(), key, params);
}

QString tr(const AppLocalizations *localizations, const QString &key, const TranslationParams &params)
{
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
    return formatCurrency(current(), &AppState::instance(), amount, decimalPlaces);
}

QString formatCurrency(const AppLocalizations *localizations, const AppState *state, double amount,
                       int decimalPlaces)
{
    const QString code = state ? state->operatingCurrency : QStringLiteral("KES");
    if (localizations)
        return localizations->formatCurrency(code, decimalPlaces, amount);
    return formatFacilityMoney(code, decimalPlaces, amount);
}

} // namespace L10n
