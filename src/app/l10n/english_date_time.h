#pragma once

#include <QtCore/QString>

class QDateTime;

// A date and time in a fixed English pattern ("d MMM yyyy, h:mm a" gives
// "4 Mar 2025, 9:05 AM"), whatever the application's language: documents and waybill
// lists read the same in every language. The wall-clock time of `dateTime` is written as
// it stands (convert to local time first when that is wanted). Empty for an invalid time.
QString formatEnglishDateTime(const QDateTime &dateTime, const QString &pattern);
