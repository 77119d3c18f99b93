/*
 * Gives the texts, long dates and money of one locale. The leading letters of the locale name
 * become a language code, and that code alone decides between Swahili and English, for the text
 * table and the formatting locale alike. Texts fall back from the chosen table to English and then
 * to the key. Dates run through an ICU formatter kept per thread and locale name, with the ISO
 * date when ICU cannot supply one.
 */
#include "l10n/app_localizations.h"

#include "l10n/icu_text.h"
#include "l10n/money_format.h"
#include "l10n/translation_tables.h"

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcL10n, "kavendu.l10n")

namespace {

// Deprecated ISO 639 codes and the codes that replaced them.
QString canonicalLanguage(const QString &code)
{
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},
    };
    // The match is exact, so a code in capitals such as "IW" comes back unchanged.
    return replaced.value(code, code);
}

// One date formatter per locale, built on first use. Formatting runs on the UI thread.
const icu::SimpleDateFormat *longDateFormatter(const QString &localeName)
{
    // Each thread fills its own map, so a returned pointer belongs to the thread that asked.
    // Entries are never removed and each formatter sits behind a unique_ptr, so the pointer
    // survives later insertions.
    thread_local std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const std::string name = localeName.toStdString();
    if (auto it = cache.find(name); it != cache.end())
        return it->second.get();

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(name.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    // Failures are not cached: the next call for this locale tries, and logs, again.
    if (U_FAILURE(status)) {
        qCWarning(lcL10n) << "[L10n] no date patterns for" << localeName << u_errorName(status);
        return nullptr;
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMMd"), status);
    // ICU calls do nothing once status holds a failure, so the check below also covers
    // getBestPattern.
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        qCWarning(lcL10n) << "[L10n] no date formatter for" << localeName << u_errorName(status);
        return nullptr;
    }
    // The calendar day is formatted as a UTC noon, so no time zone can shift it.
    formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return cache.emplace(name, std::move(formatter)).first->second.get();
}

} // namespace

QString formatLongDate(const QDateTime &dateTime, const QString &localeName)
{
    if (!dateTime.isValid())
        return {};
    // Taken in the value's own zone: 01:30 on 4 March at UTC+3 stays 4 March, though it is still 3
    // March in UTC.
    const QDate day = dateTime.date();
    const icu::SimpleDateFormat *formatter = longDateFormatter(localeName);
    if (!formatter)
        return day.toString(Qt::ISODate);
    const UDate noon = UDate(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    icu::UnicodeString text;
    formatter->format(noon, text);
    return fromIcu(text);
}

AppLocalizations::AppLocalizations(QString localeName)
    : m_localeName(std::move(localeName))
{
}

QString AppLocalizations::languageCode(const QString &localeName)
{
    // Stops at the first non-letter. An empty name gives an empty code, which leads to the English
    // table.
    qsizetype end = 0;
    while (end < localeName.size() && localeName.at(end).isLetter())
        ++end;
    return canonicalLanguage(localeName.left(end));
}

bool AppLocalizations::isSwahili() const
{
    return languageCode(m_localeName) == QLatin1String("sw");
}

const QHash<QString, QString> &AppLocalizations::localizedStrings() const
{
    return isSwahili() ? TranslationTables::swahili() : TranslationTables::english();
}

QString AppLocalizations::translate(const QString &key, const TranslationParams &params) const
{
    return translateIn(localizedStrings(), TranslationTables::english(), key, params);
}

QString AppLocalizations::translateIn(const QHash<QString, QString> &table, const QHash<QString, QString> &fallback,
                                      const QString &key, const TranslationParams &params)
{
    QString text;
    // An entry with an empty text counts as found and does not fall through to the fallback.
    if (auto it = table.constFind(key); it != table.constEnd()) {
        text = *it;
    } else {
        auto second = fallback.constFind(key);
        text = second != fallback.constEnd() ? *second : key;
    }
    // For the text "{a}", replacing a by "{b}" and then b by "x" ends in "x"; in the reverse order
    // "{b}" is left. A placeholder without an entry stays in the text.
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

QString AppLocalizations::formattingLocale() const
{
    return isSwahili() ? QStringLiteral("sw_KE") : QStringLiteral("en_KE");
}

QString AppLocalizations::formatDate(const QDateTime &dateTime) const
{
    return formatLongDate(dateTime, formattingLocale());
}

QString AppLocalizations::formatCurrency(const QString &currencyCode, int decimalPlaces, double amount) const
{
    return formatFacilityMoney(currencyCode, decimalPlaces, amount, formattingLocale());
}

bool AppLocalizationsDelegate::isSupported(const QString &localeName)
{
    // load makes no such check: a locale refused here, such as "fr", would still load and show
    // English.
    const QString code = AppLocalizations::languageCode(localeName);
    return code == QLatin1String("en") || code == QLatin1String("sw");
}
