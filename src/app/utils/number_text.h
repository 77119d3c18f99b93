#pragma once

#include <QtCore/QString>

#include <cmath>
#include <optional>

// Numbers typed into a field. The whole text, blanks around it aside, is read in the C locale
// (so "," is no decimal mark); a text that is not one number gives none.
namespace NumberText {

// `text` trimmed and read by `read(trimmed, &ok)`; none when the reader says it is no number.
template <typename Read>
auto readTrimmed(const QString &text, Read read) -> std::optional<decltype(read(text, nullptr))>
{
    bool ok = false;
    const auto value = read(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

inline std::optional<double> real(const QString &text)
{
    return readTrimmed(text, [](const QString &trimmed, bool *ok) { return trimmed.toDouble(ok); });
}

// The same, absent also for an infinity or NaN ("inf" and "nan" read as numbers).
inline std::optional<double> finiteReal(const QString &text)
{
    const std::optional<double> value = real(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

inline std::optional<qint64> whole(const QString &text)
{
    return readTrimmed(text, [](const QString &trimmed, bool *ok) -> qint64 { return trimmed.toLongLong(ok); });
}

} // namespace NumberText
