// The "ActivityItem" outbox kind: a created activity is compared with the backend's copy
// (a different one is a conflict the farmer settles), upserted and its evidence photos
// follow; a removal deletes the backend's row. Either way the local record is then synced.
#include "services/farmer/activity_outbox.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace ActivityOutbox {

namespace {

using OutboxKinds::missing;
using OutboxKinds::text;

// Absence counts as a value of its own: two missing fields match, a missing and a present one
// differ. Without this, two different forms of "nothing" could be taken for a conflict.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (missing(a) || missing(b))
        return missing(a) && missing(b);
    return a == b;
}

// Used for both sides of a conflict, so the farmer compares like with like; the title is taken
// from the row's "description" field.
QMap<QString, QString> conflictCopy(const QString &id, const QJsonObject &row)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), text(row, "description")},
            {QStringLiteral("details"), text(row, "details")},
            {QStringLiteral("timestamp"), text(row, "timestamp")}};
}

// Compares first and writes afterwards, so a conflict leaves the backend untouched. A repeated
// send after the row went through but the photos failed finds equal texts and carries on to the
// photos again.
QCoro::Task<OutboxKinds::Outcome> sendCreate(AppState &state, OutboxEvent event, QJsonObject payload,
                                             OutboxKinds::Conflict *conflict)
{
    QStringList photos;
    const QJsonValue many = payload.value(QStringLiteral("photo_paths"));
    // A "photo_paths" array wins, even an empty one; the single "photo_path" is read only when
    // there is no such array.
    if (!missing(many) && many.isArray()) {
        for (const QJsonValue &p : many.toArray())
            photos.append(p.toVariant().toString());
    } else if (payload.value(QStringLiteral("photo_path")).isString() && !text(payload, "photo_path").isEmpty()) {
        photos.append(text(payload, "photo_path"));
    }
    // The paths were collected above and must be read before this point. They name files on the
    // device, so the row is sent with a null photo and without the list; the files themselves go
    // through syncActivityEvidence.
    payload.insert(QStringLiteral("photo_path"), QJsonValue::Null);
    payload.remove(QStringLiteral("photo_paths"));

    const QString id = event.recordId.value();
    SupabaseClient &client = OutboxKinds::client();
    const std::optional<QJsonObject> remote =
        co_await client.from(QStringLiteral("activity_items")).select().eq(QStringLiteral("activity_id"), id).maybeSingle();
    // Only the two texts decide. A differing timestamp appears in the conflict copies but does not
    // cause a conflict, and the upsert then sends the payload's value.
    if (remote
        && (!sameValue(remote->value(QStringLiteral("description")), payload.value(QStringLiteral("description")))
            || !sameValue(remote->value(QStringLiteral("details")), payload.value(QStringLiteral("details"))))) {
        conflict->local = conflictCopy(id, payload);
        conflict->cloud = conflictCopy(id, *remote);
        co_return OutboxKinds::Outcome::conflict;
    }

    co_await client.from(QStringLiteral("activity_items")).upsert(payload).execute();
    co_await state.syncActivityEvidence(id, photos);
    co_return OutboxKinds::Outcome::pushed;
}

// Needs only the record id, so the payload goes unused and no comparison with the backend's copy
// takes place. The eq filter is what confines the delete to this activity.
QCoro::Task<OutboxKinds::Outcome> sendRemoval(AppState &, OutboxEvent event, QJsonObject, OutboxKinds::Conflict *)
{
    co_await OutboxKinds::client()
        .from(QStringLiteral("activity_items"))
        .remove()
        .eq(QStringLiteral("activity_id"), event.recordId.value())
        .execute();
    co_return OutboxKinds::Outcome::pushed;
}

// The backend row names the session's farmer, whoever's phone an older payload carried.
bool prepareSent(const OutboxEvent &event, QJsonObject &payload, const QString &sessionPhone)
{
    payload.insert(QStringLiteral("farmer_phone"), sessionPhone);
    return OutboxKinds::dropUserPhone(event, payload, sessionPhone);
}

// Reads the whole record back and changes just the flag, so the other fields are saved as they
// stand. A record no longer in the store, as can happen after a removal, is not created again.
QCoro::Task<> markSynced(AppState &state, OutboxEvent event)
{
    std::optional<ActivityItem> item = co_await state.isar().getActivityItem(event.recordId.value());
    if (!item)
        co_return;
    item->isSynced = true;
    co_await state.isar().saveActivityItem(*item);
}

} // namespace

} // namespace ActivityOutbox

void OutboxKindCatalogue::registerActivityKinds()
{
    OutboxKinds::Descriptor activity;
    // The same constant that names a queued activity write, so changing its text would separate
    // events already stored from these handlers.
    activity.name = QString::fromLatin1(ActivityOutbox::kind);
    activity.sends.insert(QString::fromLatin1(OutboxAction::create), ActivityOutbox::sendCreate);
    activity.sends.insert(QString::fromLatin1(OutboxAction::remove), ActivityOutbox::sendRemoval);
    activity.prepareSent = ActivityOutbox::prepareSent;
    activity.afterSent = ActivityOutbox::markSynced;
    OutboxKinds::add(std::move(activity));
}
