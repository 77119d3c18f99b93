#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

// How the intake screens read what an operator types and what the backend sends: a
// decimal number from its text without surrounding blanks ("12.5", ".5", "1e3"; no
// grouping, no NaN or infinity), a whole number likewise ("2", not "2.0").
namespace IntakeNumbers {

std::optional<double> parseDecimal(const QString &text);
std::optional<int> parseWholeNumber(const QString &text);

// True for a value that holds a number (not a text, not a yes/no flag).
bool isNumber(const QVariant &value);
// A number as it is, anything else through its text form; none when it does not read.
std::optional<double> readDecimal(const QVariant &value);
// `value` as a real number, `fallback` when it is missing or not a number.
double numberOr(const QVariant &value, double fallback);
// The whole part of a number value (a numeric text is read too), `fallback` otherwise.
int wholeOr(const QVariant &value, int fallback);

// A number with exactly `decimals` decimals ("100.000").
QString fixed(double value, int decimals);
// The text form of a backend value as the screens show it (1 for 1.0, "12.5" for 12.5);
// "" for none.
QString valueText(const QVariant &value);

} // namespace IntakeNumbers
