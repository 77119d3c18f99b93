#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <compare>
#include <optional>

class QJsonValue;
class QVariant;

// An exact decimal amount: a whole number of ten-thousandths held in a qint64, so sums,
// comparisons and roundings of money never go through binary floating point. Every
// amount the finance, agrovet and credit screens read, compare, add up or write is one.
//
// Reading. An amount is taken from the decimal text of a value, never from its binary
// double: a JSON number through its shortest round-trip text (an integer as it is), a
// typed text as written. Digits past the fourth decimal are rounded, halves away from
// zero. Percentages and quantities that amounts are computed with use the same type.
//
// Writing. toFixed() is the one decimal writer: the value (optionally divided by a power
// of ten) to a fixed number of decimals, halves away from zero, "." as decimal point and
// no grouping. The locale-aware money texts of l10n/money_format.h round through it too.
//
// Range: about ±922 trillion whole units. Parsing refuses values outside it; the
// arithmetic operators do not check (no real amount comes near).
class Money
{
public:
    static constexpr int kDecimals = 4;
    static constexpr qint64 kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromWhole(qint64 whole) { return Money(whole * kScale); }

    // One decimal number written as text: blanks around it allowed, an optional sign,
    // digits with an optional "." and fraction (".5" and "5." included), an optional
    // exponent ("2.5e6", "1E-3"). None for anything else: an empty text, a thousands
    // separator, "NaN", "Infinity", a hexadecimal number, a value out of range.
    static std::optional<Money> parse(QStringView text);
    // A JSON number (through its shortest decimal text) or a JSON text parsed as above;
    // none for null, booleans, arrays and objects.
    static std::optional<Money> fromJson(const QJsonValue &value);
    // A value of a row map: an integer or floating number (its shortest decimal text), a
    // text parsed as above, a JSON value as fromJson, a Money held in the variant; none
    // for anything else.
    static std::optional<Money> fromVariant(const QVariant &value);
    // The shortest decimal text that reads back as `value`; none for NaN and infinities.
    static std::optional<Money> fromDouble(double value);

    constexpr qint64 units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    constexpr bool isPositive() const { return m_units > 0; }
    constexpr bool isWhole() const { return m_units % kScale == 0; }

    // The value to `decimals` places (0 to 4), halves away from zero.
    Money rounded(int decimals) const;

    // The value divided by 10^divideByPowerOfTen, written with exactly `decimals` fraction
    // digits (no point when 0), the last one rounded with halves away from zero; "-" in
    // front of a negative result, never "-0". formatPolicyKes writes thousands as
    // toFixed(0, 3) and millions as toFixed(1, 6).
    QString toFixed(int decimals, int divideByPowerOfTen = 0) const;
    // The shortest exact text: no trailing fraction zeros ("1250", "12.5", "-0.0001").
    QString toString() const;
    // The JSON number to send: an integer when whole, else the double whose shortest text
    // is this value's text (the JSON writer prints that text back).
    QJsonValue toJson() const;
    // For measures that are never summed or shown as money (bar lengths, ratios).
    double toDouble() const { return double(m_units) / double(kScale); }

    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator+(Money other) const { return Money(m_units + other.m_units); }
    constexpr Money operator-(Money other) const { return Money(m_units - other.m_units); }
    constexpr Money &operator+=(Money other) { m_units += other.m_units; return *this; }
    constexpr Money &operator-=(Money other) { m_units -= other.m_units; return *this; }
    constexpr Money operator*(qint64 count) const { return Money(m_units * count); }
    // The product with a decimal factor (a quantity, a rate), rounded to four decimals.
    Money multipliedBy(Money factor) const;
    // The quotient by a whole divisor (not 0), rounded to four decimals.
    Money dividedBy(qint64 divisor) const;
    // `percent` per cent of this amount, rounded to four decimals.
    Money percentOf(Money percent) const;
    constexpr Money abs() const { return Money(m_units < 0 ? -m_units : m_units); }

    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    qint64 m_units = 0;
};

// A typed whole number: blanks around it allowed, an optional sign, digits only (no
// point, no exponent, no grouping); none otherwise or when it does not fit in a qint64.
std::optional<qint64> parseWholeNumber(QStringView text);
