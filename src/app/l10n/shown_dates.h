#pragma once

#include <QtCore/QString>

#include <optional>

class AppLocalizations;
class QDate;
class QDateTime;
class QVariant;

// The dates and times screens show, in the active language (en_KE or sw_KE, through ICU).
// One medium style serves every screen whose own format is not fixed: "9 Mar 2026" for a
// day, "9 Mar 2026, 08:00" for a moment, "08:00" for a time of day; Swahili reads
// "9 Mac 2026". Moments are shown in local time. Nothing valid gives the missing mark "—".
namespace L10n {

// The mark of a value that is not there: "—".
QString missingValue();

QString formatMediumDate(const QDate &day);
QString formatMediumDate(const QDateTime &moment);
QString formatDateTime(const QDateTime &moment);
QString formatTime(const QDateTime &moment);
// A moment in a screen's own ICU skeleton ("yMd jm"), in the active language's locale
// ("04/03/2025, 09:05" in en_KE), as the local wall clock reads it.
QString formatSkeleton(const QDateTime &moment, const QString &skeleton);
// The same in the formatting locale of `localizations` (null: en_KE).
QString formatMediumDate(const AppLocalizations *localizations, const QDate &day);
QString formatDateTime(const AppLocalizations *localizations, const QDateTime &moment);
QString formatTime(const AppLocalizations *localizations, const QDateTime &moment);

// A stored time as the backend and the local store write it: ISO 8601 with or without
// fractions and zone ("2026-03-09T08:00:00Z", "2026-03-09T11:00:00.123+03:00",
// "2026-03-09 08:00:00"), a date alone ("2026-03-09"), or a date-time value held in a
// variant. A date alone reads as that calendar day (no zone can move it). None for
// anything else.
struct StoredTime
{
    QDate day() const;
    std::optional<QDateTime> moment; // set when the value held a time of day
    std::optional<QDate> dayOnly;    // set when it held a date alone
};
std::optional<StoredTime> readStoredTime(const QVariant &value);

// A stored value in the medium style: the day for a date alone, or for `storedDate` also
// for a moment (its local day); the day and time for `storedDateTime`. "—" when the
// value is empty or cannot be read.
QString storedDate(const QVariant &value);
QString storedDateTime(const QVariant &value);
// A stored value in a screen's own fixed pattern ("MMM d · HH:mm"), in local time and in
// English (formatEnglishDateTime); a date alone is taken at its midnight. "—" when the
// value is empty or cannot be read, never the stored text.
QString storedDateTime(const QVariant &value, const QString &pattern);
// The calendar day a stored value names, as written in it whatever zone it carries (a
// contract's delivery date is the same day everywhere), in a fixed English pattern
// ("MMM d, yyyy" gives "Mar 5, 2026"). "—" when the value is empty or cannot be read.
QString storedDayAsWritten(const QVariant &value, const QString &pattern);

} // namespace L10n
