/*
 * Produces the date and time texts of the screens along two routes. Live values go through
 * formatSkeletonDate with an ICU skeleton and the locale of the given or current localizations.
 * Stored values are first read by readStoredTime into either a moment or a bare day, and then take
 * the medium style or a fixed English pattern. A moment is moved to local time before its day is
 * taken, except in storedDayAsWritten. Both routes end in the missing mark when there is nothing
 * to show.
 */
#include "l10n/shown_dates.h"

#include "l10n/app_localizations.h"
#include "l10n/english_date_time.h"
#include "l10n/l10n.h"
#include "l10n/skeleton_date_format.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QVariant>

namespace L10n {

namespace {

QString localeOf(const AppLocalizations *localizations)
{
    return localizations ? localizations->formattingLocale() : QStringLiteral("en_KE");
}

// formatSkeletonDate returns an empty text for an invalid time, so the formatters that take a
// moment need no check of their own.
QString orMissing(const QString &text)
{
    return text.isEmpty() ? missingValue() : text;
}

} // namespace

QString missingValue()
{
    return QStringLiteral("\u2014");
}

QString formatMediumDate(const AppLocalizations *localizations, const QDate &day)
{
    if (!day.isValid())
        return missingValue();
    // Noon of that day in local time, so that the local day is the day itself.
    return orMissing(formatSkeletonDate(QDateTime(day, QTime(12, 0)), QStringLiteral("yMMMd"), localeOf(localizations)));
}

QString formatDateTime(const AppLocalizations *localizations, const QDateTime &moment)
{
    return orMissing(formatSkeletonDate(moment, QStringLiteral("yMMMdHm"), localeOf(localizations)));
}

QString formatTime(const AppLocalizations *localizations, const QDateTime &moment)
{
    return orMissing(formatSkeletonDate(moment, QStringLiteral("Hm"), localeOf(localizations)));
}

QString formatMediumDate(const QDate &day)
{
    return formatMediumDate(current(), day);
}

QString formatMediumDate(const QDateTime &moment)
{
    // The conversion must come before the date is taken: at UTC+3, 22:30 UTC on 9 March belongs to
    // 10 March.
    return moment.isValid() ? formatMediumDate(current(), moment.toLocalTime().date()) : missingValue();
}

QString formatDateTime(const QDateTime &moment)
{
    return formatDateTime(current(), moment);
}

QString formatTime(const QDateTime &moment)
{
    return formatTime(current(), moment);
}

QString formatSkeleton(const QDateTime &moment, const QString &skeleton)
{
    return orMissing(formatSkeletonDate(moment, skeleton, localeOf(current())));
}

QDate StoredTime::day() const
{
    // A bare day is returned untouched by any zone. With neither field set the result is an
    // invalid QDate, which formatMediumDate shows as the missing mark.
    if (dayOnly)
        return *dayOnly;
    return moment ? moment->toLocalTime().date() : QDate();
}

std::optional<StoredTime> readStoredTime(const QVariant &value)
{
    // Typed values are taken as they are and only strings are parsed; every other type, an empty
    // variant included, gives none. A result has exactly one of its two fields set, and the
    // callers rely on that when they read one after finding the other empty.
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime moment = value.toDateTime();
        return moment.isValid() ? std::optional<StoredTime>(StoredTime{moment, std::nullopt}) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QDate) {
        const QDate day = value.toDate();
        return day.isValid() ? std::optional<StoredTime>(StoredTime{std::nullopt, day}) : std::nullopt;
    }
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (dateOnly.match(text).hasMatch()) {
        // The expression checks only the shape: "2026-02-30" matches it, but gives an invalid date
        // here and so none.
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional<StoredTime>(StoredTime{std::nullopt, day}) : std::nullopt;
    }
    // "2026-03-09 08:00:00" as some stores write it reads as the ISO form.
    static const QRegularExpression isoLike(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2})"));
    // The expression has no end anchor, so seconds, fractions and zone are left to Qt's ISO
    // parser, which can still refuse the text.
    if (!isoLike.match(text).hasMatch())
        return std::nullopt;
    QString iso = text;
    // The match guarantees at least 16 characters, and index 10 is the separator between date and
    // time.
    iso[10] = QLatin1Char('T');
    // Text without a zone is read as local time; a "Z" or an offset is kept in the result.
    const QDateTime moment = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return StoredTime{moment, std::nullopt};
}

QString storedDate(const QVariant &value)
{
    const std::optional<StoredTime> time = readStoredTime(value);
    return time ? formatMediumDate(time->day()) : missingValue();
}

QString storedDateTime(const QVariant &value, const QString &pattern)
{
    const std::optional<StoredTime> time = readStoredTime(value);
    if (!time)
        return missingValue();
    // startOfDay gives the first moment that exists on that day, which matters in zones where a
    // clock change skips midnight.
    const QDateTime moment = time->moment ? time->moment->toLocalTime() : time->dayOnly->startOfDay();
    const QString shown = formatEnglishDateTime(moment, pattern);
    return shown.isEmpty() ? missingValue() : shown;
}

QString storedDayAsWritten(const QVariant &value, const QString &pattern)
{
    // No conversion to local time happens here: at UTC+3, "2026-03-05T22:00:00Z" stays 5 March,
    // while storedDate shows 6 March.
    const std::optional<StoredTime> time = readStoredTime(value);
    if (!time)
        return missingValue();
    // A moment keeps the offset it was written with, so its date is the day as written.
    const QDate day = time->dayOnly ? *time->dayOnly : time->moment->date();
    const QString shown = formatEnglishDateTime(QDateTime(day, QTime(12, 0)), pattern);
    return shown.isEmpty() ? missingValue() : shown;
}

QString storedDateTime(const QVariant &value)
{
    const std::optional<StoredTime> time = readStoredTime(value);
    if (!time)
        return missingValue();
    return time->moment ? formatDateTime(*time->moment) : formatMediumDate(*time->dayOnly);
}

} // namespace L10n
