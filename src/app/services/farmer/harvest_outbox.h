#pragma once

#include <QtCore/QJsonObject>

#include <qcoro/qcorotask.h>

class SupabaseClient;

// The harvest batch's outbox kind: a sealed batch waits under it until the backend takes it.
namespace HarvestOutbox {

// The stored kind name of a queued harvest batch.
inline constexpr char kind[] = "HarvestBatch";

// The backend call of a batch (create_harvest_batch with the payload of
// HarvestRecords::payload as p_payload); the direct write and the push both send it
// through here. Throws what the call throws.
QCoro::Task<> send(SupabaseClient &client, QJsonObject payload);

} // namespace HarvestOutbox
