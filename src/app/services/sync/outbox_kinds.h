#pragma once

#include "services/models/outbox_event.h"

#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/QRgb>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class SupabaseClient;

// The kinds of backend writes that wait in the outbox. Each kind has one descriptor,
// registered by the domain that queues it (OutboxKindCatalogue): the name its events are
// stored under, how the sync centre shows them, how their payload is prepared and the
// backend call that sends them. The push (SyncEngine) and every producer go through it;
// a kind with no descriptor cannot be queued (AppState::saveAndQueue refuses it).
namespace OutboxKinds {

// What one send of a queued event came to.
enum class Outcome { pushed, conflict, creditSkipped };

// Both copies of a record the backend holds in another form (Outcome::conflict).
struct Conflict {
    QMap<QString, QString> local;
    QMap<QString, QString> cloud;
};

// The backend call of one stored event. `payload` is the decoded copy its kind prepared;
// the stored event is never rewritten. It throws on any failure (the push then counts an
// attempt).
using Send = std::function<QCoro::Task<Outcome>(AppState &state, OutboxEvent event, QJsonObject payload,
                                                Conflict *conflict)>;

// How the sync centre draws a queued event: the icon's name (an application icon) and its
// colour. The card's title is the kind's name and the event's action.
struct Look {
    QString icon;
    QRgb colour = 0;
};

// The look of a kind that has none of its own, and of a stored event of an unknown kind.
Look defaultLook();

struct Descriptor {
    // The stored OutboxEvent::tableName. Events already on devices carry it: it never changes.
    QString name;
    Look look = defaultLook();
    // The backend call of each action ("CREATE", "UPDATE", "DELETE"). An action with none
    // makes no call and counts as pushed.
    QHash<QString, Send> sends;
    // Completes a producer's payload when the event is made (optional).
    std::function<void(const QString &action, QVariantMap &payload)> prepareQueued;
    // Adjusts the decoded payload before each send (optional); false leaves the event
    // queued as it is, with no call and no attempt counted.
    std::function<bool(const OutboxEvent &event, QJsonObject &payload, const QString &sessionPhone)> prepareSent;
    // Runs after the backend took the event and it left the queue (optional).
    std::function<QCoro::Task<>(AppState &state, OutboxEvent event)> afterSent;
    // Rewrites what names the account inside the event when its owner's phone changes
    // from `fromPhone` to `toPhone` (optional; the owner column itself is rewritten anyway).
    std::function<void(OutboxEvent &event, const QString &fromPhone, const QString &toPhone)> changeOwner;
};

// Registers a kind. A second descriptor under a name already registered is a programming
// error (two domains claiming one stored name) and throws std::logic_error.
void add(Descriptor descriptor);

// The descriptor stored under `name`, or nullptr. The first look-up registers every
// domain's kinds. The pointer stays valid for the life of the process.
const Descriptor *find(const QString &name);

// The registered names, sorted.
QStringList names();

// ---- Shared by the sends ----------------------------------------------------------------

// The process's backend client; throws std::runtime_error when there is none.
SupabaseClient &client();

// A payload value as text: a string as it is, null or absent as empty, anything else in
// its variant form.
QString text(const QJsonObject &payload, const char *key);

// Whether a payload value is absent or null.
bool missing(const QJsonValue &value);

// The payload preparation of kinds whose older events carried a "user_phone" key: it is
// dropped, as the backend rows name the farmer by "farmer_phone". Always sends.
bool dropUserPhone(const OutboxEvent &event, QJsonObject &payload, const QString &sessionPhone);

} // namespace OutboxKinds
