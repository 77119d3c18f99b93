/*
 * Formats a date and time through ICU from a skeleton and a locale. The local wall-clock reading
 * is relabelled as UTC and printed by a formatter fixed to GMT, so ICU's own default zone plays no
 * part. Formatters are kept per thread.
 */
#include "l10n/skeleton_date_format.h"

#include "l10n/icu_text.h"

#include <QtCore/QDateTime>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <utility>

namespace {

// One formatter per locale and skeleton, built on first use (UI thread).
const icu::SimpleDateFormat *skeletonFormatter(const QString &localeName, const QString &skeleton)
{
    // The cache owns the formatters, and callers borrow the pointer. Failures are not stored, so
    // the next call tries again.
    thread_local std::map<std::pair<QString, QString>, std::unique_ptr<icu::SimpleDateFormat>> cache;
    const auto key = std::make_pair(localeName, skeleton);
    if (auto it = cache.find(key); it != cache.end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.toStdString().c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    // One check covers both steps above, since ICU calls do nothing once the status holds a
    // failure.
    if (U_FAILURE(status))
        return nullptr;
    // The wall-clock time is handed over as a UTC time, so no zone can move it.
    formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    return cache.emplace(key, std::move(formatter)).first->second.get();
}

} // namespace

QString formatSkeletonDate(const QDateTime &dateTime, const QString &skeleton, const QString &localeName)
{
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    const icu::SimpleDateFormat *formatter = skeletonFormatter(localeName, skeleton);
    if (!formatter)
        return local.toString(Qt::ISODate);
    // At UTC+3, 08:00 UTC is 11:00 local; it is rebuilt as 11:00 UTC and printed as 11:00.
    const QDateTime wall(local.date(), local.time(), Qt::UTC);
    icu::UnicodeString text;
    formatter->format(UDate(wall.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}
