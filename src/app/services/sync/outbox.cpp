#include "services/sync/outbox.h"

#include "platform/clock.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/phone_text.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>

#include <algorithm>

Q_LOGGING_CATEGORY(lcOutbox, "kavendu.outbox")

namespace Outbox {

QString newClientOperationId(const QString &prefix)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    return prefix + QLatin1Char('-') + QString::number(Clock::current().msecsSinceEpoch() * 1000) + QLatin1Char('-')
        + QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0'));
}

OutboxEvent makeEvent(const QString &ownerPhone, const QString &tableName, const QString &recordId,
                      const QString &action, const QVariantMap &givenPayload)
{
    QVariantMap payload = givenPayload;
    if (tableName == QLatin1String(OutboxKind::agrovetInputFinancing) && action == QLatin1String(OutboxAction::create)
        && payload.value(QLatin1String(clientOperationIdKey)).toString().isEmpty())
        payload.insert(QLatin1String(clientOperationIdKey), newClientOperationId(QStringLiteral("credit")));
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

QCoro::Task<bool> enqueue(IsarService &store, OutboxEvent event)
{
    co_return co_await store.saveOutboxEvent(std::move(event));
}

QList<OutboxEvent> allEvents(IsarService &store)
{
    if (!store.initialized() || !store.database())
        return {};
    QList<OutboxEvent> events = store.database()->all<OutboxEvent>();
    // Oldest first; the id keeps the queueing order among events of the same moment.
    std::stable_sort(events.begin(), events.end(), [](const OutboxEvent &a, const OutboxEvent &b) {
        if (a.timestamp.value() != b.timestamp.value())
            return a.timestamp.value() < b.timestamp.value();
        return a.id < b.id;
    });
    return events;
}

QCoro::Task<QList<OutboxEvent>> pendingFor(IsarService &store, QString ownerPhone)
{
    const QString owner = PhoneText::normalize(ownerPhone);
    if (owner.isEmpty() || !store.initialized())
        co_return {};
    QList<OutboxEvent> mine;
    try {
        // Matched on the canonical form, so an event whose owner was stored in another
        // spelling of the same number is not stranded.
        const QList<OutboxEvent> events = allEvents(store);
        for (const OutboxEvent &event : events) {
            if (PhoneText::normalize(event.userPhone) == owner)
                mine.append(event);
        }
    } catch (const std::exception &e) {
        qCWarning(lcOutbox).noquote() << "[Isar] Corrupted outbox cache for " + owner + QStringLiteral(": ")
                                              + QString::fromUtf8(e.what());
        co_return {};
    }
    co_return mine;
}

int reassignOwner(IsarService &store, const QString &fromPhone, const QString &toPhone)
{
    const QString from = PhoneText::normalize(fromPhone);
    const QString target = PhoneText::normalize(toPhone);
    if (!store.initialized() || !store.database() || from.isEmpty() || target.isEmpty())
        return 0;
    int moved = 0;
    IsarDatabase &db = *store.database();
    db.writeTxn([&] {
        QList<OutboxEvent> events = db.all<OutboxEvent>();
        for (OutboxEvent &event : events) {
            if (PhoneText::normalize(event.userPhone) != from || event.userPhone == target)
                continue;
            event.userPhone = target;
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
    if (owner.isEmpty())
        return 0;
    const QList<OutboxEvent> events = allEvents(store);
    return int(std::count_if(events.begin(), events.end(),
                             [&](const OutboxEvent &e) { return PhoneText::normalize(e.userPhone) == owner; }));
}

QCoro::Task<> remove(IsarService &store, qint64 id)
{
    co_await store.deleteOutboxEvent(id);
}

} // namespace Outbox
