#pragma once

#include "utils/money.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

// Money texts of a facility: a three-letter currency code and an amount. Amounts are
// rounded by Money's decimal writer (halves away from zero on the decimal digits); the
// locale only contributes digit grouping, symbols and the position of the code.

// The code trimmed and upper-cased when that is exactly three characters long; anything
// else (absent or empty included) reads as "KES".
QString normalizeCurrencyCode(const std::optional<QString> &code);

// The normalised code followed by one blank: "KES ".
QString currencyDisplayPrefix(const std::optional<QString> &code);

// `amount` with `decimalPlaces` fraction digits in the locale's currency pattern (digit
// grouping, sign and symbol position), the prefix standing as the currency symbol:
// "KES 1,250.00" in en_KE; in sw_KE the locale's no-break space follows the prefix.
QString formatFacilityMoney(const std::optional<QString> &currencyCode, int decimalPlaces, Money amount,
                            const QString &localeName = QStringLiteral("en_KE"));
// The same for an amount held as a binary number (read through its shortest decimal
// text); NaN and infinities read as 0.
QString formatFacilityMoney(const std::optional<QString> &currencyCode, int decimalPlaces, double amount,
                            const QString &localeName = QStringLiteral("en_KE"));

// "KES " and `amount` with `decimalPlaces` fraction digits in en_KE, whatever the facility's
// currency (texts that always speak of shillings).
QString formatKes(Money amount, int decimalPlaces);

// A stored amount (a row value read by Money::fromVariant) in the facility money text;
// "—" when the value is missing or is not a number.
QString formatStoredMoney(const std::optional<QString> &currencyCode, int decimalPlaces, const QVariant &value,
                          const QString &localeName = QStringLiteral("en_KE"));

// The prefix and a short amount, whatever the interface language: from 1,000,000 the
// millions with one decimal and "M" ("KES 1.3M"), from 1,000 the thousands without
// decimals and "K" ("KES 3K", "KES 1000K" for 999,999.6), else the whole amount
// ("KES 999", "KES -5000": negative amounts never take a suffix).
QString formatFacilityMoneyCompact(Money amount, const std::optional<QString> &currencyCode);
QString formatFacilityMoneyCompact(double amount, const std::optional<QString> &currencyCode);
