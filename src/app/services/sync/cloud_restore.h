#pragma once

#include "services/farmer/activity_entry.h"
#include "services/farmer/batch_item.h"
#include "services/plots/plot_item.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class AppState;

// Restore of one account's data from the backend (AppState::restoreUserDataFromCloud).
namespace CloudRestore {

// Never throws: every failure is logged and the operation returns.
QCoro::Task<> run(AppState &state, QString phone);

// Spellings of one account from its phone text alone (the restore itself asks the sign-in
// rules, AppStateAuth::getPhoneVariations): the raw text, the "+" form, the digits and, for
// Kenyan numbers, the "0", "254", "+254" and nine-digit forms; duplicates dropped. Every spelling normalises to the phone's own
// canonical form (none for "0" or a bare country code).
QStringList fallbackPhoneVariations(const QString &phone);

// The in-memory entries built from backend rows (defaults for what a row lacks).
PlotItem plotEntry(const QString &key, const QJsonObject &row);
BatchItem batchEntry(const QString &key, const QJsonObject &row);
ActivityEntry activityEntry(const QString &key, const QJsonObject &row, const QStringList &evidenceUrls);
// One input-credit log entry; throws when "issued_at" is present but not a date-time.
QVariantMap creditLogEntry(const QJsonObject &row);

} // namespace CloudRestore
