/*
 * Sends queued intakes and receipts to the backend once the outbox is processed. Registration ties
 * each event kind and its create action to a sender, which takes the stored payload, calls one
 * backend procedure and reports the event as pushed. The completion call is also used directly by
 * the online route.
 */
#include "services/intake/intake_outbox.h"

#include "platform/backend/supabase_client.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"

namespace IntakeOutbox {

namespace {

QCoro::Task<OutboxKinds::Outcome> sendCompleteIntake(AppState &, OutboxEvent, QJsonObject payload, OutboxKinds::Conflict *)
{
    // The outcome is returned only after the call has finished; an exception skips it, so a failed
    // event is not reported as pushed.
    co_await completeIntake(OutboxKinds::client(), payload);
    co_return OutboxKinds::Outcome::pushed;
}

QJsonValue orNull(const QJsonObject &o, const char *key)
{
    // A missing key reads as Undefined, which a QJsonObject does not store. Turning it into Null
    // keeps the parameter in the request.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// The procedure's parameters from the stored receipt; an empty bag type is left out.
QJsonObject receiptParams(const QJsonObject &p)
{
    QJsonObject params{{QStringLiteral("p_batch_id"), orNull(p, "batchId")},
                       {QStringLiteral("p_received_weight_kg"), orNull(p, "receivedWeightKg")},
                       {QStringLiteral("p_received_bags"), orNull(p, "receivedBags")},
                       {QStringLiteral("p_storage_location"), orNull(p, "storageLocation")},
                       {QStringLiteral("p_client_operation_id"), orNull(p, "clientOperationId")},
                       {QStringLiteral("p_variance_reason"), orNull(p, "varianceReason")}};
    // Here an empty value drops the parameter altogether, whereas the ones above are sent as null
    // when missing.
    if (!OutboxKinds::text(p, "bagTypeId").isEmpty())
        params.insert(QStringLiteral("p_bag_type_id"), p.value(QStringLiteral("bagTypeId")));
    return params;
}

QCoro::Task<OutboxKinds::Outcome> sendVerifiedReceipt(AppState &, OutboxEvent, QJsonObject payload, OutboxKinds::Conflict *)
{
    co_await OutboxKinds::client().rpc(QStringLiteral("record_verified_facility_receipt_and_auto_allocate"), receiptParams(payload));
    co_return OutboxKinds::Outcome::pushed;
}

} // namespace

QCoro::Task<QJsonValue> completeIntake(SupabaseClient &client, QJsonObject params)
{
    co_return co_await client.rpc(QStringLiteral("complete_facility_intake_v2"), params);
}

} // namespace IntakeOutbox

// Must run before events of these kinds are processed, since it supplies their senders. The
// completion kind uses the same constant as the code that queues the event, so the names cannot
// drift apart.
void OutboxKindCatalogue::registerIntakeKinds()
{
    OutboxKinds::Descriptor intake;
    intake.name = QString::fromLatin1(IntakeOutbox::completeIntakeKind);
    intake.sends.insert(QString::fromLatin1(OutboxAction::create), IntakeOutbox::sendCompleteIntake);
    OutboxKinds::add(std::move(intake));

    OutboxKinds::Descriptor receipt;
    receipt.name = QString::fromLatin1(IntakeOutbox::verifiedReceiptKind);
    receipt.sends.insert(QString::fromLatin1(OutboxAction::create), IntakeOutbox::sendVerifiedReceipt);
    OutboxKinds::add(std::move(receipt));
}
