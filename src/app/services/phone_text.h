#pragma once

#include <QtCore/QString>

// Phone spellings: two phones are the same account when their digits are equal.
namespace PhoneText {

QString digits(const QString &phone);

// "+" and digits: a leading "+" is kept, "00" becomes "+", a known country code gets
// "+", otherwise one leading "0" is dropped and "+254" put in front. No digits: "".
QString normalize(const QString &phone);

inline bool sameAccount(const QString &a, const QString &b) { return digits(a) == digits(b); }

} // namespace PhoneText
