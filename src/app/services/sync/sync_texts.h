#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

// The sync-log lines a push run writes; the sync centre shows them to the user.
namespace SyncTexts {

QString pauseLine();
QString creditSkipLine();
// "Sync Error [HH:mm] [<kind> #<id>]: <error>"
QString errorLine(const QDateTime &at, const QString &kind, qint64 eventId, const QString &error);
// "Sync Run [d/M/yyyy HH:mm]: Sync finished successfully."
QString successLine(const QDateTime &at);
// "Sync Run [d/M/yyyy HH:mm]: Sync deferred until cloud connectivity is available."
QString deferredLine(const QDateTime &at);

} // namespace SyncTexts
