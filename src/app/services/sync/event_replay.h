#pragma once

#include "services/models/outbox_event.h"
#include "services/sync/outbox_kinds.h"

#include <QtCore/QJsonObject>

#include <qcoro/qcorotask.h>

class AppState;

// The backend call of one outbox event: its kind's send for its action (OutboxKinds). A
// replay throws on any failure (the engine then counts an attempt); a kind or action with
// no backend call makes none and counts as pushed.
namespace EventReplay {

using Outcome = OutboxKinds::Outcome;
using Conflict = OutboxKinds::Conflict;

// `payload` is the decoded copy the kind already prepared; the stored event is never
// rewritten. On Outcome::conflict, `conflict` holds both copies.
QCoro::Task<Outcome> replay(AppState &state, OutboxEvent event, QJsonObject payload, Conflict *conflict);

} // namespace EventReplay
