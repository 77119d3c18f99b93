/*
 * Turns money amounts into display text in two ways. The full form takes the locale's ICU currency
 * pattern, puts the quoted currency code where the sign stood, and lets ICU group digits that
 * Money has already rounded. The compact form leaves ICU out and joins the code to a shortened
 * number. Both pass the code through normalizeCurrencyCode, and amounts held as double become
 * Money before either form sees them. When ICU refuses the pattern or the number, the full form
 * falls back to the prefix and the plain digits.
 */
#include "l10n/money_format.h"

#include "l10n/icu_text.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>

#include <algorithm>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcL10n)

namespace {

constexpr QChar kCurrencySign = QChar(0x00A4);

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// One sub-pattern ("¤#,##0.00") with the currency sign replaced by the quoted prefix (the
// code and one blank). Before the number the locale's own separator stays after the
// prefix (Swahili's no-break space); after the number the prefix reads " KES".
QString withCodeAsSymbol(QString pattern, const QString &code)
{
    const qsizetype sign = pattern.indexOf(kCurrencySign);
    if (sign < 0)
        return pattern;
    qsizetype end = sign;
    // A run of signs is replaced as one symbol, so a pattern with a doubled sign does not show the
    // code twice.
    while (end < pattern.size() && pattern.at(end) == kCurrencySign)
        ++end;
    bool beforeNumber = true;
    // A digit or '#' ahead of the sign means the symbol trails the number: "#,##0.00 ¤" stops at
    // its first character, while "¤#,##0.00" has nothing to scan and stays a leading symbol.
    for (qsizetype i = 0; i < sign; ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || c.isDigit()) {
            beforeNumber = false;
            break;
        }
    }
    QString quoted = code;
    // Inside a quoted literal ICU writes an apostrophe as two, and normalizeCurrencyCode checks
    // only the length, so a code may hold one.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (beforeNumber) {
        // "¤#,##0.00" becomes "'KES '#,##0.00". The quotes keep letters of the code from being
        // read as pattern symbols, such as E for the exponent.
        pattern.replace(sign, end - sign, QLatin1Char('\'') + quoted + QStringLiteral(" '"));
    } else {
        qsizetype start = sign;
        // The literal brings its own blank, so the pattern's blanks before a trailing sign go:
        // "#,##0.00 ¤" becomes "#,##0.00' KES'".
        while (start > 0 && isBlank(pattern.at(start - 1)))
            --start;
        pattern.replace(start, end - start, QStringLiteral("' ") + quoted + QLatin1Char('\''));
    }
    return pattern;
}

// The locale's own currency pattern, looked up once per locale.
QString currencyPattern(const QString &localeName)
{
    // One cache per thread, so no lock is needed. The fallback pattern is stored too, which limits
    // the warning to once per locale and thread.
    thread_local QHash<QString, QString> cache;
    if (auto it = cache.constFind(localeName); it != cache.constEnd())
        return *it;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(locale, status));
    QString pattern = QStringLiteral("\u00A4#,##0.00");
    // The cast gives null both for a failed creation and for a format that is not a DecimalFormat;
    // either way the fallback pattern stands.
    if (auto *decimal = dynamic_cast<icu::DecimalFormat *>(format.get()); decimal && U_SUCCESS(status)) {
        icu::UnicodeString icuPattern;
        decimal->toPattern(icuPattern);
        pattern = fromIcu(icuPattern);
    } else {
        qCWarning(lcL10n) << "[L10n] no currency pattern for" << localeName << u_errorName(status);
    }
    cache.insert(localeName, pattern);
    return pattern;
}

} // namespace

QString normalizeCurrencyCode(const std::optional<QString> &code)
{
    if (!code)
        return QStringLiteral("KES");
    const QString normalized = code->trimmed().toUpper();
    return normalized.size() == 3 ? normalized : QStringLiteral("KES");
}

QString currencyDisplayPrefix(const std::optional<QString> &code)
{
    return normalizeCurrencyCode(code) + QLatin1Char(' ');
}

QString formatFacilityMoney(const std::optional<QString> &currencyCode, int decimalPlaces, Money amount,
                            const QString &requestedLocale)
{
    // The default argument covers only an omitted locale; this covers one passed as empty.
    const QString localeName = requestedLocale.isEmpty() ? QStringLiteral("en_KE") : requestedLocale;
    const QString code = normalizeCurrencyCode(currencyCode);
    const int places = std::clamp(decimalPlaces, 0, 10);
    // Rounded here, on the decimal digits; the locale's format only groups and places them.
    const QByteArray digits = amount.toFixed(places).toLatin1();

    // A pattern may hold a second form for negative amounts after ';', with its own currency sign,
    // so each form is rewritten by itself. Splitting comes before the code is inserted, so a ';'
    // in the code cannot divide the pattern.
    QStringList parts = currencyPattern(localeName).split(QLatin1Char(';'));
    for (QString &part : parts)
        part = withCodeAsSymbol(part, code);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toUtf8().constData());
    // The format takes ownership of the symbols object, so it must not be deleted here.
    icu::DecimalFormat format(toIcu(parts.join(QLatin1Char(';'))), new icu::DecimalFormatSymbols(locale, status),
                              status);
    if (U_FAILURE(status)) {
        qCWarning(lcL10n) << "[L10n] money pattern rejected for" << localeName << u_errorName(status);
        return currencyDisplayPrefix(code) + QString::fromLatin1(digits);
    }
    // Equal limits replace the fraction digits of the pattern: with 0 places, 1250 shows as
    // "1,250" even though the pattern ends in ".00".
    format.setMinimumFractionDigits(places);
    format.setMaximumFractionDigits(places);
    format.setRoundingMode(icu::NumberFormat::kRoundHalfUp);
    icu::UnicodeString text;
    // The number goes in as decimal text, so it never passes through a double and keeps the digits
    // Money wrote.
    format.format(icu::StringPiece(digits.constData(), int32_t(digits.size())), text, nullptr, status);
    if (U_FAILURE(status)) {
        qCWarning(lcL10n) << "[L10n] money amount rejected for" << localeName << u_errorName(status);
        return currencyDisplayPrefix(code) + QString::fromLatin1(digits);
    }
    return fromIcu(text);
}

QString formatFacilityMoney(const std::optional<QString> &currencyCode, int decimalPlaces, double amount,
                            const QString &localeName)
{
    return formatFacilityMoney(currencyCode, decimalPlaces, Money::fromDouble(amount).value_or(Money()), localeName);
}

QString formatKes(Money amount, int decimalPlaces)
{
    return formatFacilityMoney(QStringLiteral("KES"), decimalPlaces, amount);
}

QString formatStoredMoney(const std::optional<QString> &currencyCode, int decimalPlaces, const QVariant &value,
                          const QString &localeName)
{
    const std::optional<Money> amount = Money::fromVariant(value);
    // An unreadable stored value shows a dash, not a zero that would look like a real amount.
    if (!amount)
        return QStringLiteral("\u2014");
    return formatFacilityMoney(currencyCode, decimalPlaces, *amount, localeName);
}

QString formatFacilityMoneyCompact(Money amount, const std::optional<QString> &currencyCode)
{
    const QString prefix = currencyDisplayPrefix(currencyCode);
    // The limits are tested from the largest down, on the unrounded amount. Here 1,250,000 moves
    // the point six places to 1.25 and rounds to "1.3M".
    if (amount >= Money::fromWhole(1000000))
        return prefix + amount.toFixed(1, 6) + QLatin1Char('M');
    if (amount >= Money::fromWhole(1000))
        return prefix + amount.toFixed(0, 3) + QLatin1Char('K');
    return prefix + amount.toFixed(0);
}

QString formatFacilityMoneyCompact(double amount, const std::optional<QString> &currencyCode)
{
    return formatFacilityMoneyCompact(Money::fromDouble(amount).value_or(Money()), currencyCode);
}
