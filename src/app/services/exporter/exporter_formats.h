#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// Display formats shared by the exporter screens.
namespace ExporterFormats {

// 1000 kg or more: tonnes with one decimal and " t" (1500 reads 1.5 t); below that one
// decimal and " kg" for a weight with a fraction (999.5 kg), else the whole number (640 kg).
QString formatKg(double kg);

// A submitted date as "dd/MM/yyyy HH:mm" with the fields as written, a text with a zone
// designator in UTC (no conversion to local time); a text that does not parse is given back
// unchanged.
QString formatApplicationDate(const QString &text);

// "exporter-rcv-", the time in microseconds since the epoch, "-" and a number drawn from
// the secure random source, 0 to 999998.
QString receiptClientOperationId();

} // namespace ExporterFormats

// The texts of the exporter home header.
namespace ExporterHomeText {

// Before 12 "Good morning,", 12 to 16 "Good afternoon,", from 17 "Good evening,".
QString greeting(int localHour);
// The session name, or "Exporter" when it is empty.
QString displayName(const QString &sessionName);
// First letters of the first two words, upper-cased; a single word's first two
// characters; "EX" for a blank name.
QString initials(const QString &name);
// 16 when "<name> 👋" is at most 25 UTF-16 units long, 14 up to 35, else 12.5.
double nameFontSize(const QString &displayName);

} // namespace ExporterHomeText
