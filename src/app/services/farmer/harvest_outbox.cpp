/*
 * Sends a harvest batch to the backend's create_harvest_batch call and registers the outbox kind
 * for batches that wait. registerHarvestKinds ties the kind's create action to sendQueued, which
 * hands the queued payload to the same send a direct write uses.
 */
#include "services/farmer/harvest_outbox.h"

#include "platform/backend/supabase_client.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"
#include "theme/palette.h"

namespace HarvestOutbox {

namespace {

QCoro::Task<OutboxKinds::Outcome> sendQueued(AppState &, OutboxEvent, QJsonObject payload, OutboxKinds::Conflict *)
{
    // An exception from the call leaves here, so pushed is reported only after the call has
    // returned normally.
    co_await send(OutboxKinds::client(), payload);
    co_return OutboxKinds::Outcome::pushed;
}

} // namespace

QCoro::Task<> send(SupabaseClient &client, QJsonObject payload)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_payload"), payload);
    co_await client.rpc(QStringLiteral("create_harvest_batch"), params);
}

} // namespace HarvestOutbox

void OutboxKindCatalogue::registerHarvestKinds()
{
    OutboxKinds::Descriptor batch;
    batch.name = QString::fromLatin1(HarvestOutbox::kind);
    batch.look = {QStringLiteral("inventory_box"), AppTheme::Palette::amber600};
    batch.sends.insert(QString::fromLatin1(OutboxAction::create), HarvestOutbox::sendQueued);
    batch.prepareSent = OutboxKinds::dropUserPhone;
    OutboxKinds::add(std::move(batch));
}
