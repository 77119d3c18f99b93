#pragma once

#include <QtCore/QString>

// The farmer imports (rosters and desk registrations). For now it holds the phone rule the
// reception desk's registration shares with the roster import.
class FarmerImportService
{
public:
    // Digits of the trimmed text, written as "+" and digits: a leading "+" keeps the
    // digits; "00" and more digits drop the "00"; the country codes 254, 256, 255, 250,
    // 257, 211, 243 and 252 are kept; anything else drops one leading "0" and gets "+254".
    // No digit gives "". Never fails.
    static QString normalizePhone(const QString &phone);
};
