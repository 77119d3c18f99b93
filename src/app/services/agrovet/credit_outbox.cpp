// The "AgrovetInputFinancing" outbox kind: every replay of a request carries the same
// client operation id, so the backend takes it once however often it is sent.
#include "services/agrovet/credit_outbox.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/record_codec.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"

#include <QtCore/QJsonArray>

namespace CreditOutbox {

namespace {

using OutboxKinds::text;

// A new request gets its client operation id when it is queued.
void prepareQueued(const QString &action, QVariantMap &payload)
{
    if (action == QLatin1String(OutboxAction::create) && payload.value(QLatin1String(Outbox::clientOperationIdKey)).toString().isEmpty())
        payload.insert(QLatin1String(Outbox::clientOperationIdKey), Outbox::newClientOperationId(QStringLiteral("credit")));
}

// The id that makes the request's replays one write. Events queued before ids were given
// get one made from the stored event itself (its request id and queueing time), so every
// replay of such an event sends the same one too.
QString creditOperationId(const OutboxEvent &event, const QJsonObject &payload)
{
    const QString given = text(payload, Outbox::clientOperationIdKey);
    if (!given.isEmpty())
        return given;
    return QStringLiteral("credit-") + event.recordId.value() + QLatin1Char('-')
        + QString::number(recordMicros(event.timestamp.value()));
}

// Whether the backend already holds the line of this checkout: a row with the payload's
// order_id and product_id (the insert of a first attempt whose answer never arrived).
QCoro::Task<bool> creditLineAlreadyStored(QJsonObject payload)
{
    const QString orderId = text(payload, "order_id");
    const QString productId = text(payload, "product_id");
    if (orderId.isEmpty() || productId.isEmpty())
        co_return false;
    PostgrestQuery query = OutboxKinds::client().from(QStringLiteral("agrovet_input_financing"));
    query.select(QStringLiteral("id")).eq(QStringLiteral("order_id"), orderId).eq(QStringLiteral("product_id"), productId).limit(1);
    const QJsonArray rows = co_await query.rows();
    co_return !rows.isEmpty();
}

QCoro::Task<OutboxKinds::Outcome> sendCreate(AppState &, OutboxEvent event, QJsonObject payload, OutboxKinds::Conflict *)
{
    const bool stored = co_await creditLineAlreadyStored(payload);
    if (stored)
        co_return OutboxKinds::Outcome::pushed;
    payload.insert(QLatin1String(Outbox::clientOperationIdKey), creditOperationId(event, payload));
    bool cooperativeLinked = false;
    try {
        // A request the backend already holds (its answer was lost, or the app was killed
        // after the backend applied it) is left as it is.
        co_await OutboxKinds::client()
            .from(QStringLiteral("agrovet_input_financing"))
            .upsert(payload, QLatin1String(Outbox::clientOperationIdKey), true)
            .execute();
    } catch (const PostgrestException &e) {
        if (e.code != QLatin1String("P0001")
            || !e.message().contains(QLatin1String("cooperative-linked credit must be created through the policy credit checkout")))
            throw;
        cooperativeLinked = true;
    }
    if (cooperativeLinked)
        co_return OutboxKinds::Outcome::creditSkipped;
    // The farmer's outstanding credit is not written from here: the store raises it when
    // the goods are handed over, and a copy from this device would overwrite that debt.
    co_return OutboxKinds::Outcome::pushed;
}

} // namespace

} // namespace CreditOutbox

void OutboxKindCatalogue::registerCreditKinds()
{
    OutboxKinds::Descriptor credit;
    credit.name = QString::fromLatin1(CreditOutbox::kind);
    credit.sends.insert(QString::fromLatin1(OutboxAction::create), CreditOutbox::sendCreate);
    credit.prepareQueued = CreditOutbox::prepareQueued;
    OutboxKinds::add(std::move(credit));
}
