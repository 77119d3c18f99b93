#pragma once

#include <QtCore/QString>

#include <unicode/unistr.h>

// Conversions between QString and ICU's UnicodeString (both UTF-16).
inline icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
