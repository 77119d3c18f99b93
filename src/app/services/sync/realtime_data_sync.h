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

// Rows concern the account only when their phone is the same number in canonical form.
bool samePhone(const QString &rowPhone, const QString &subscribedPhone);

// Starts `work` without waiting; its failure is logged under `what`.
void startDetached(std::function<QCoro::Task<>()> work, QString what);

} // namespace RealtimeDataSync
