#pragma once

#include <QtCore/QString>

class QDateTime;

// A date and time in the pattern that ICU's generator gives for `skeleton` ("yMMMd",
// "yMMMd jm") in `localeName` (en_KE, sw_KE). The time is shown as the local wall clock
// reads it. Empty for an invalid time.
QString formatSkeletonDate(const QDateTime &dateTime, const QString &skeleton, const QString &localeName);
