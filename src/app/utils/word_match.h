#pragma once

#include <QtCore/QLatin1String>
#include <QtCore/QString>

#include <initializer_list>

// Status words and other fixed vocabularies the backend sends as text.
namespace WordMatch {

// True when `text` is, letter for letter, one of `words`.
inline bool isOneOf(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text == QLatin1String(word))
            return true;
    }
    return false;
}

} // namespace WordMatch
