#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <qcoro/qcorotask.h>

class SupabaseClient;

// The facility intake's outbox kinds: a cooperative intake completed offline, and a
// verified receipt of a delivery, wait under them until the backend takes them.
namespace IntakeOutbox {

// The stored kind name of a queued cooperative intake (the payload is the parameters of
// IntakeParams::completeFacilityIntake).
inline constexpr char completeIntakeKind[] = "CompleteFacilityIntake";
// The stored kind name of a queued verified receipt (batchId, receivedWeightKg,
// receivedBags, storageLocation, clientOperationId, varianceReason and bagTypeId).
inline constexpr char verifiedReceiptKind[] = "VerifiedFacilityReceipt";

// complete_facility_intake_v2 with the intake's parameters; the direct write and the push
// both send it through here. Returns the backend's reply; throws what the call throws.
QCoro::Task<QJsonValue> completeIntake(SupabaseClient &client, QJsonObject params);

} // namespace IntakeOutbox
