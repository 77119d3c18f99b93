#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// The local date-time text the farmer records carry on the backend: date, "T", hours,
// minutes and seconds with three fractional digits (six when the microseconds are not
// zero) and no zone designator. The clock keeps milliseconds, so the text has three.
namespace LocalIsoTime {

QString format(const QDateTime &time);

// Microseconds since the Unix epoch of a clock reading.
inline qint64 microsecondsOf(const QDateTime &time) { return time.toMSecsSinceEpoch() * 1000; }

} // namespace LocalIsoTime
