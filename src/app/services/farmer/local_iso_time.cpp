/*
 * Writes a clock reading as date-time text, converted to local time first.
 */
#include "services/farmer/local_iso_time.h"

namespace LocalIsoTime {

QString format(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

} // namespace LocalIsoTime
