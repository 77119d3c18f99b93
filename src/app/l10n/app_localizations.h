#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <utility>

class QDateTime;

// Placeholder values in the order they are applied: {{"role", "Farmer"}} replaces "{role}".
using TranslationParams = QList<std::pair<QString, QString>>;

// The texts, long dates and money of one locale. Holds only the locale it was loaded for;
// the table follows the locale's language code ("sw" gives Swahili, any other English).
class AppLocalizations
{
public:
    explicit AppLocalizations(QString localeName);

    const QString &localeName() const { return m_localeName; }

    // The language code of a locale name such as "sw_KE", "sw-KE" or "sw", with the
    // deprecated codes mapped to their current form ("iw" -> "he", "in" -> "id", ...).
    static QString languageCode(const QString &localeName);

    bool isSwahili() const;
    const QHash<QString, QString> &localizedStrings() const;

    // The text of `key`: this table, else the English table, else the key itself; then
    // every "{name}" of `params` replaced in order (a later entry also sees what earlier
    // replacements put in).
    QString translate(const QString &key, const TranslationParams &params = {}) const;

    // The lookup behind translate over any two tables: `table`, then `fallback`, then the
    // key; then the placeholders.
    static QString translateIn(const QHash<QString, QString> &table, const QHash<QString, QString> &fallback,
                               const QString &key, const TranslationParams &params);

    // The long date ("yMMMMd" skeleton) of the date's own calendar day, in sw_KE for the
    // Swahili table and en_KE otherwise. An invalid date gives an empty text.
    QString formatDate(const QDateTime &dateTime) const;

    // formatFacilityMoney in sw_KE for the Swahili table, en_KE otherwise.
    QString formatCurrency(const QString &currencyCode, int decimalPlaces, double amount) const;

    // The formatting locale of this object: "sw_KE" or "en_KE".
    QString formattingLocale() const;

private:
    QString m_localeName;
};

// The loader the application root asks for the localisations of a locale.
class AppLocalizationsDelegate
{
public:
    static bool isSupported(const QString &localeName);
    static AppLocalizations load(const QString &localeName) { return AppLocalizations(localeName); }
    static bool shouldReload() { return false; }
};

// The long date of the date's own calendar day for a locale ("yMMMMd" skeleton through
// ICU). Empty for an invalid date.
QString formatLongDate(const QDateTime &dateTime, const QString &localeName);
