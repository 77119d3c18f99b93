#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QVariant>

#include <limits>
#include <optional>

// Whole numbers read from the backend's JSON numbers (doubles). Converting a double that
// lies outside the target type (1e19, 1e300, an infinity) is undefined, so every such
// reading goes through here: a value that does not fit is absent, never cast.
namespace JsonNumbers {

enum class Rounding { truncate, up };

// `value` rounded as asked, when it is finite and the result lies within [min, max].
std::optional<qint64> toWhole(double value, qint64 min = std::numeric_limits<qint64>::min(),
                              qint64 max = std::numeric_limits<qint64>::max(), Rounding rounding = Rounding::truncate);

// The same for a JSON number; any other JSON value is absent.
std::optional<qint64> wholeNumber(const QJsonValue &value, qint64 min = std::numeric_limits<qint64>::min(),
                                  qint64 max = std::numeric_limits<qint64>::max(), Rounding rounding = Rounding::truncate);

// The same for a number held in a QVariant (a double, an integer or a numeric text).
std::optional<qint64> wholeNumber(const QVariant &value, qint64 min = std::numeric_limits<qint64>::min(),
                                  qint64 max = std::numeric_limits<qint64>::max(), Rounding rounding = Rounding::truncate);

// A value held as an integer type (int, long long or their unsigned kinds) as a qint64, the
// way QVariant::toLongLong reads it; absent for any other type, a whole double included.
std::optional<qint64> heldInteger(const QVariant &value);

// True when `value` holds a number type a JSON reply gives (double, float, int, long long
// or their unsigned kinds); a numeric text or a bool is no number.
bool holdsNumber(const QVariant &value);

// The number `value` holds, or else the finite number its text is (blanks around it aside,
// read in the C locale); none for an absent value or any other text.
std::optional<double> realOf(const QVariant &value);

} // namespace JsonNumbers
