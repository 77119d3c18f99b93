// What the sync centre does with queued writes: drop an unsynced activity or one queued
// event, and settle a sync conflict.
#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "services/farmer/activity_outbox.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>

// Only declares the category; its definition has to exist exactly once elsewhere in the program.
Q_DECLARE_LOGGING_CATEGORY(lcKyc)

namespace {

// The removal and the event that carries it to the backend are one store write: a kill
// never leaves the activity gone here while its queued creation still reaches the backend.
QCoro::Task<> deleteActivityAndQueue(AppState *state, QString activityId, bool queue, QList<ActivityEntry> removed)
{
    // The list stays empty when there is no backend to tell, and saveAndQueue then receives the
    // removal alone.
    QList<OutboxWrite> events;
    if (queue)
        events.append(OutboxWrite{QString::fromLatin1(ActivityOutbox::kind), activityId,
                                  QString::fromLatin1(OutboxAction::remove), QVariantMap{}});
    IsarService *store = &state->isar();
    const std::function<void()> records = [store, activityId] { store->removeActivityItem(activityId); };
    try {
        co_await state->saveAndQueue(records, events);
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to delete pending activity: ") + QString::fromUtf8(error.what());
        // Nothing was removed: the list shows the activity again, as the store keeps it.
        for (const ActivityEntry &entry : std::as_const(removed))
            state->activityList.prepend(entry);
        // deletePendingActivity has already taken the entry off the list and announced that, so
        // the restored list needs an announcement of its own.
        state->notifyListeners();
    }
}

// A missing column reads as undefined and an SQL null as null. Neither is a string, so both throw
// here, as a number would.
QString requireText(const QJsonObject &row, const char *column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    if (!value.isString())
        throw StateError(QStringLiteral("activity_items.%1 is not text").arg(QLatin1String(column)));
    return value.toString();
}

// Turns a backend row into a local record. The five required columns and the timestamp throw
// StateError when unusable, which makes resolveConflict stop before it deletes the queued event.
// The optional columns are copied only when they have the expected JSON type.
ActivityItem activityFromRow(const QJsonObject &row, const QString &ownerPhone)
{
    ActivityItem item;
    item.activityId = requireText(row, "activity_id");
    item.type = requireText(row, "type");
    item.description = requireText(row, "description");
    const QString stamp = requireText(row, "timestamp");
    QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    if (!time.isValid())
        throw StateError(QStringLiteral("activity_items.timestamp is not a date: ") + stamp);
    // The stamp is converted to local time. A text without an offset is read by Qt as local time
    // already and stays as it is.
    item.timestamp = time.toLocalTime();
    item.details = requireText(row, "details");
    const QJsonValue photo = row.value(QStringLiteral("photo_path"));
    if (photo.isString())
        item.photoPath = photo.toString();
    const QJsonValue eu = row.value(QStringLiteral("is_eu_compliant"));
    if (eu.isBool())
        item.isEuCompliant = eu.toBool();
    QStringList compliance;
    const QJsonValue details = row.value(QStringLiteral("compliance_details"));
    if (details.isArray()) {
        for (const QJsonValue &v : details.toArray())
            compliance.append(v.isString() ? v.toString() : v.toVariant().toString());
    }
    // Elements that are not text are turned into text, so [true, "shade"] becomes "true" and
    // "shade". Anything other than an array gives an empty list.
    item.complianceDetails = compliance;
    item.isSynced = true;
    item.userPhone = ownerPhone;
    return item;
}

} // namespace

// Takes the activity off the list at once and leaves the store write to a task that is not
// awaited. The removed entries are handed to that task so that it can put them back if the write
// fails. An unknown id removes nothing from the list, but the store removal is still requested.
void AppState::deletePendingActivity(const QString &activityId)
{
    QList<ActivityEntry> removed;
    activityList.removeIf([&](const ActivityEntry &entry) {
        if (entry.id != activityId)
            return false;
        removed.append(entry);
        return true;
    });
    // The task can outlive this call, which is why it takes the id and the entries by value and
    // not by reference.
    deleteActivityAndQueue(this, activityId, isSupabaseActive(), removed);
    notifyListeners();
}

// A failed deletion is logged and leaves the displayed events as they were. The refresh stands
// outside the try block, so its own failure reaches the caller.
QCoro::Task<> AppState::deleteOutboxEvent(qint64 eventId)
{
    try {
        co_await isar().deleteOutboxEvent(eventId);
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to delete outbox event: ") + QString::fromUtf8(error.what());
        co_return;
    }
    co_await refreshPendingOutboxEvents();
}

// Settles the conflict in favour of one copy. The backend is dealt with first and the queued event
// is deleted only afterwards, so a failed upsert, read or local save leaves the event in the
// queue.
QCoro::Task<> AppState::resolveConflict(bool keepPhoneCopy)
{
    // No lock: a second tap while the first runs repeats the same resolution (the second
    // upsert or save writes the same values, its deletion finds nothing).
    if (!conflictEvent)
        co_return;
    // A copy is needed because the member can be reset by another run while this one is suspended
    // at a co_await.
    const OutboxEvent event = *conflictEvent;

    const bool activity = event.tableName.value() == QLatin1String(ActivityOutbox::kind);
    bool sentPhoneCopy = false;
    try {
        const QJsonObject payload = QJsonDocument::fromJson(event.serializedData.value().toUtf8()).object();
        SupabaseClient *client = Backend::client();
        if (activity && keepPhoneCopy) {
            if (!client)
                throw StateError(QStringLiteral("The backend client is not configured."));
            QJsonObject row = payload;
            row.remove(QStringLiteral("photo_paths"));
            // Matching on activity_id overwrites an existing row instead of adding a second one,
            // which is what makes a repeated run harmless to the row count.
            co_await client->from(QStringLiteral("activity_items")).upsert(row, QStringLiteral("activity_id")).execute();
            sentPhoneCopy = true;
        } else if (activity) {
            if (!client)
                throw StateError(QStringLiteral("The backend client is not configured."));
            const QJsonObject row = co_await client->from(QStringLiteral("activity_items"))
                                        .select()
                                        .eq(QStringLiteral("activity_id"), event.recordId.value())
                                        .single();
            co_await isar().saveActivityItem(activityFromRow(row, sessionPhone));
        }
        co_await isar().deleteOutboxEvent(event.id);
        if (sentPhoneCopy) {
            // The local record may be gone by now, in which case there is nothing to mark. It is
            // marked as synced only after the upsert succeeded.
            std::optional<ActivityItem> stored = co_await isar().getActivityItem(event.recordId.value());
            if (stored) {
                stored->isSynced = true;
                co_await isar().saveActivityItem(*stored);
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Error resolving conflict: ") + QString::fromUtf8(error.what());
    }

    // Reached after success and after a logged failure alike. The conflict fields are cleared
    // before the listeners are told and before syncing starts again.
    conflictEvent.reset();
    hasSyncConflict = false;
    conflictLocalData.reset();
    conflictCloudData.reset();
    notifyListeners();
    syncPendingActivities();
}
