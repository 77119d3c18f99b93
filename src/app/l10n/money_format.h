#pragma once

#include <QtCore/QString>

#include <optional>

// The code trimmed and upper-cased when that is exactly three characters long; anything
// else (absent or empty included) reads as "KES".
QString normalizeCurrencyCode(const std::optional<QString> &code);

// `amount` with `decimalPlaces` fraction digits in the locale's currency pattern (digit
// grouping, sign and symbol position), the normalised code followed by one blank standing
// as the currency symbol: "KES 1,250.00" in en_KE.
QString formatFacilityMoney(const std::optional<QString> &currencyCode, int decimalPlaces, double amount,
                            const QString &localeName = QStringLiteral("en_KE"));
