#pragma once

#include <QtCore/QString>

// Button captions are plain text: an "&" is shown as written, never taken as the mark of
// a keyboard mnemonic (which would draw "Verify & Send" as "Verify _Send").
inline QString buttonCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
