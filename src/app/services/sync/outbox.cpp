/*
 * Builds outbox events and keeps them in the local store until they are sent or handed to another
 * account. A new event goes through makeEvent and then add or enqueue; readers filter on the owner
 * column, which holds normalised phones, so each owner look-up normalises its argument first.
 * Nothing is kept here between calls: the store is passed in, and most helpers answer a closed one
 * with an empty result.
 */
#include "services/sync/outbox.h"

#include "platform/clock.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/phone_text.h"
#include "services/store_collections.h"
#include "services/sync/outbox_kinds.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>


Q_LOGGING_CATEGORY(lcOutbox, "kavendu.outbox")

namespace Outbox {

QString newClientOperationId(const QString &prefix)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    // The clock gives milliseconds, so the last three digits of the time are zeros and the random
    // part separates ids made in the same millisecond. It is zero-padded to a fixed width: 0x2a
    // becomes "000000000000002a".
    return prefix + QLatin1Char('-') + QString::number(Clock::current().msecsSinceEpoch() * 1000) + QLatin1Char('-')
        + QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
}

OutboxEvent makeEvent(const QString &ownerPhone, const QString &tableName, const QString &recordId,
                      const QString &action, const QVariantMap &givenPayload)
{
    // A copy, because the kind's hook edits the payload in place; it must run before the encoding
    // below or its additions would not be stored. A name with no descriptor is not refused here
    // and its payload stays as given.
    QVariantMap payload = givenPayload;
    if (const OutboxKinds::Descriptor *kind = OutboxKinds::find(tableName); kind && kind->prepareQueued)
        kind->prepareQueued(action, payload);
    OutboxEvent event;
    event.userPhone = PhoneText::normalize(ownerPhone);
    event.tableName = tableName;
    event.recordId = recordId;
    event.action = action;
    event.serializedData = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact));
    event.timestamp = Clock::current().now();
    event.attempts = 0;
    return event;
}

bool add(IsarService &store, OutboxEvent &event)
{
    if (!store.isReady() || !store.isar())
        return false;
    store.isar()->put(event);
    return true;
}

QCoro::Task<bool> enqueue(IsarService &store, OutboxEvent event)
{
    // The assigned id lands in this coroutine's own copy; a caller that needs it uses add.
    co_return add(store, event);
}

QList<OutboxEvent> allEvents(IsarService &store)
{
    if (!store.isReady() || !store.isar())
        return {};
    // Oldest first; the id keeps the queueing order among events of the same moment.
    return OutboxEventQuerySortBy::sortByTimestamp(GetOutboxEventCollection::outboxEvents(*store.isar())).findAll();
}

QList<OutboxEvent> eventsOf(IsarService &store, const QString &ownerPhone)
{
    const QString owner = PhoneText::normalize(ownerPhone);
    // An event stored with an empty owner is never returned here; allEvents still lists it.
    if (owner.isEmpty() || !store.isReady() || !store.isar())
        return {};
    // The owner column holds the canonical phone, so an event stored under another
    // spelling of the same number is found by the same indexed look-up.
    return OutboxEventQuerySortBy::sortByTimestamp(
               OutboxEventQueryFilter::userPhoneEqualTo(GetOutboxEventCollection::outboxEvents(*store.isar()), owner))
        .findAll();
}

QCoro::Task<QList<OutboxEvent>> pendingFor(IsarService &store, QString ownerPhone)
{
    QList<OutboxEvent> mine;
    try {
        mine = eventsOf(store, ownerPhone);
    } catch (const std::exception &e) {
        qCWarning(lcOutbox).noquote() << "[Isar] Corrupted outbox cache for " + PhoneText::normalize(ownerPhone)
                                              + QStringLiteral(": ") + QString::fromUtf8(e.what());
        // A failed read looks like an empty queue to the caller, but nothing is deleted: the
        // events stay stored.
        co_return {};
    }
    co_return mine;
}

int reassignOwner(IsarService &store, const QString &fromPhone, const QString &toPhone)
{
    const QString from = PhoneText::normalize(fromPhone);
    const QString target = PhoneText::normalize(toPhone);
    if (!store.isReady() || !store.isar() || from.isEmpty() || target.isEmpty())
        return 0;
    int moved = 0;
    IsarDatabase &db = *store.isar();
    db.writeTxn([&] {
        QList<OutboxEvent> events = OutboxEventQueryFilter::userPhoneEqualTo(GetOutboxEventCollection::outboxEvents(db), from).findAll();
        for (OutboxEvent &event : events) {
            // When both phones normalise to the same number, every event is skipped, nothing is
            // written and the result is 0.
            if (event.userPhone == target)
                continue;
            // Set before the hook runs, so changeOwner sees the new owner on the event and the old
            // one only as its argument; the single put below saves both changes.
            event.userPhone = target;
            // What names the account inside the event follows it too (a profile change).
            if (const OutboxKinds::Descriptor *kind = OutboxKinds::find(event.tableName.value()); kind && kind->changeOwner)
                kind->changeOwner(event, from, target);
            db.put(event);
            ++moved;
        }
    });
    if (moved > 0)
        qCInfo(lcOutbox).noquote() << QStringLiteral("[Outbox] Moved %1 pending event(s) to the account's new phone.").arg(moved);
    return moved;
}

int countFor(IsarService &store, const QString &ownerPhone)
{
    const QString owner = PhoneText::normalize(ownerPhone);
    // So 0 can also mean an unusable phone or a closed store, not just an empty queue.
    if (owner.isEmpty() || !store.isReady() || !store.isar())
        return 0;
    return int(OutboxEventQueryFilter::userPhoneEqualTo(GetOutboxEventCollection::outboxEvents(*store.isar()), owner).count());
}

QCoro::Task<> remove(IsarService &store, qint64 id)
{
    co_await store.deleteOutboxEvent(id);
}

} // namespace Outbox
