#pragma once

#include "services/models/outbox_event.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

class IsarService;

// The kinds of queued backend writes (OutboxEvent::tableName) are registered by their
// domains, each with its backend call: services/sync/outbox_kinds.h.
namespace OutboxAction {
inline constexpr char create[] = "CREATE";
inline constexpr char update[] = "UPDATE";
inline constexpr char remove[] = "DELETE";
} // namespace OutboxAction

// One backend write of a local change, before it is an event (AppState::saveAndQueue).
struct OutboxWrite {
    QString tableName;
    QString recordId;
    QString action;
    QVariantMap payload;
};

// The queue of backend writes that wait for connectivity. Every event is one OutboxEvent
// record in the local store, owned by the normalised phone of the account that made it.
// Producers normally go through AppState::queueOutboxEvent (app_state.h), which stamps the
// session phone and refreshes AppState::pendingOutboxEvents; these helpers are the store
// side of it and serve code that works on the store directly (reset, phone change).
namespace Outbox {

// The payload key of the id that makes a replayed write idempotent.
inline constexpr char clientOperationIdKey[] = "client_operation_id";

// A new client operation id: the prefix, "-", the time in microseconds, "-" and 16 random
// hexadecimal digits ("credit-1767225600000000-9f3a61c07be2d415").
QString newClientOperationId(const QString &prefix);

// A new event (no id yet, attempts 0, queued now on the installed clock). The owner is
// normalised ("+" and digits); the payload, completed by its kind (a new input-credit
// request gets its client operation id here, so every replay of it carries the same one),
// is encoded as a JSON object.
OutboxEvent makeEvent(const QString &ownerPhone, const QString &tableName, const QString &recordId,
                      const QString &action, const QVariantMap &payload);

// Saves a new event; false when the store is not open. Store errors are thrown.
QCoro::Task<bool> enqueue(IsarService &store, OutboxEvent event);
// The same, synchronous, writing the assigned id back into `event`.
bool add(IsarService &store, OutboxEvent &event);

// The owner's events, oldest first. The phone is normalised before the lookup, so an
// owner given in any spelling finds the events stored under its canonical form.
QCoro::Task<QList<OutboxEvent>> pendingFor(IsarService &store, QString ownerPhone);
// The same, synchronous; store errors are thrown.
QList<OutboxEvent> eventsOf(IsarService &store, const QString &ownerPhone);

// Every stored event of every owner (for a reset or an owner change), oldest first.
QList<OutboxEvent> allEvents(IsarService &store);

// Gives every event whose owner is the number `fromPhone` (any spelling) to `toPhone` (normalised),
// in one write transaction. Returns how many moved (0 when the store is not open).
int reassignOwner(IsarService &store, const QString &fromPhone, const QString &toPhone);

// The number of events of that owner (any spelling).
int countFor(IsarService &store, const QString &ownerPhone);

// Deletes one event; an id that is no longer stored is no error. Throws when the store
// is not open.
QCoro::Task<> remove(IsarService &store, qint64 id);

} // namespace Outbox
