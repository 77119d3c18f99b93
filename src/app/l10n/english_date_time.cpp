#include "l10n/english_date_time.h"

#include "l10n/icu_text.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

// One formatter per pattern, built on first use. Formatting runs on the UI thread.
const icu::SimpleDateFormat *englishFormatter(const QString &pattern)
{
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> cache;
    if (const auto it = cache.constFind(pattern); it != cache.constEnd())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_shared<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale("en"), status);
    if (U_FAILURE(status))
        return nullptr;
    // The wall-clock fields are handed over as a UTC instant, so no zone shifts them.
    formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
    cache.insert(pattern, formatter);
    return formatter.get();
}

} // namespace

QString formatEnglishDateTime(const QDateTime &dateTime, const QString &pattern)
{
    if (!dateTime.isValid())
        return {};
    const icu::SimpleDateFormat *formatter = englishFormatter(pattern);
    const QDateTime wall(dateTime.date(), dateTime.time(), Qt::UTC);
    if (!formatter)
        return wall.toString(Qt::ISODate);
    icu::UnicodeString text;
    formatter->format(UDate(wall.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}
