#pragma once

#include "services/models/outbox_event.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

class AppState;

// The backend call of one outbox event, by its kind and action. A replay throws on any
// failure (the engine then counts an attempt); a kind and action with no backend call
// make none and count as pushed.
namespace EventReplay {

enum class Outcome { pushed, conflict, creditSkipped };

struct Conflict {
    QMap<QString, QString> local;
    QMap<QString, QString> cloud;
};

// `payload` is the decoded copy the engine already adjusted; the stored event is never
// rewritten. On Outcome::conflict, `conflict` holds both copies.
QCoro::Task<Outcome> replay(AppState &state, OutboxEvent event, QJsonObject payload, Conflict *conflict);

} // namespace EventReplay
