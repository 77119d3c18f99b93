#pragma once

#include <QtCore/QString>

// Names made from outside text (a consignment number, a waybill number, a picked file's
// name) that end up naming a file, a ZIP entry or a storage folder. Each function walks
// the text code unit by code unit or code point by code point, so a text that is not valid
// UTF-16 (a lone surrogate) is cleaned like any other: nothing of it passes unless it is
// in the function's fixed set.
namespace SafeNames {

// Every UTF-16 code unit outside A-Z, a-z, 0-9, ".", "_" and "-" becomes one "_" (a
// character outside the Basic Multilingual Plane becomes two).
QString asciiToken(const QString &text);

// The same set, but every run of other code units becomes a single "_".
QString asciiTokenCollapsed(const QString &text);

// A file name for the user's own folders, where a name may be read in any script:
// letters, combining marks and digits of any script, the blank, the dashes U+2010 to
// U+2015 and . _ - ( ) , + & ' ! # are kept; every other code point (separators, control
// and format characters such as the right-to-left override, a lone surrogate) becomes "_".
// A name of dots alone, or none, becomes "_"; a name longer than `maxLength` code units
// loses the end of its stem, never its extension.
QString fileName(const QString &text, qsizetype maxLength = 150);

} // namespace SafeNames
