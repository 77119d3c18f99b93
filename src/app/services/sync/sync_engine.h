#pragma once

#include <qcoro/qcorotask.h>

class AppState;

// One push run of the signed-in account's outbox (AppState::syncPendingActivities).
namespace SyncEngine {

QCoro::Task<> run(AppState &state);

} // namespace SyncEngine
