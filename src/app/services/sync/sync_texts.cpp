/*
 * Builds the fixed English lines of the sync log from a time, an event and an error text; the
 * functions keep no state, so the caller decides which moment is shown.
 */
#include "services/sync/sync_texts.h"

namespace SyncTexts {

namespace {

QString hourMinute(const QDateTime &at)
{
    return at.toString(QStringLiteral("HH:mm"));
}

// Day and month are not padded while the time is: 5 March 2024 at 9:07 gives "5/3/2024 09:07".
QString runStamp(const QDateTime &at)
{
    const QDate d = at.date();
    return QStringLiteral("%1/%2/%3 %4").arg(d.day()).arg(d.month()).arg(d.year()).arg(hourMinute(at));
}

} // namespace

QString pauseLine()
{
    return QStringLiteral("Sync paused: sign in again with the active farmer phone number to sync pending activity logs.");
}

QString creditSkipLine()
{
    return QStringLiteral("Credit sync skipped: this cooperative-linked order must be recreated through Partner agrovets.");
}

// Joined with + rather than arg(), so a "%1" inside the error text stays as it is.
QString errorLine(const QDateTime &at, const QString &kind, qint64 eventId, const QString &error)
{
    return QStringLiteral("Sync Error [") + hourMinute(at) + QStringLiteral("] [") + kind + QStringLiteral(" #")
        + QString::number(eventId) + QStringLiteral("]: ") + error;
}

QString successLine(const QDateTime &at)
{
    return QStringLiteral("Sync Run [") + runStamp(at) + QStringLiteral("]: Sync finished successfully.");
}

QString deferredLine(const QDateTime &at)
{
    return QStringLiteral("Sync Run [") + runStamp(at) + QStringLiteral("]: Sync deferred until cloud connectivity is available.");
}

} // namespace SyncTexts
