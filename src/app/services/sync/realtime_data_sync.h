#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
struct PostgresChange;

// The six per-account realtime channels, their change handlers and the 15 s heartbeat.
namespace RealtimeDataSync {

void subscribe(AppState &state, const QString &phone);
// Stops the KYC poll, the heartbeat and the six channels; with `includeProcessingHub`
// also the processing-hub channel (lock, sign-out, role switch). A re-subscription
// keeps the hub channel.
void tearDown(AppState &state, bool includeProcessingHub);
void startHeartbeat(AppState &state, const QString &phone);

// A row's phone is the account's when their digit strings are equal, or their last nine
// digits (all of them when fewer) are equal and not empty.
bool samePhone(const QString &rowPhone, const QString &subscribedPhone);

// Starts `work` without waiting; its failure is logged under `what`.
void startDetached(std::function<QCoro::Task<>()> work, QString what);

} // namespace RealtimeDataSync
