#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;

// What the operator sends to settle a held or rejected batch.
struct BatchExceptionResolution
{
    QString batchId;
    QString grade;
    QString variety;
    QString resolutionReason;
    double moisturePercent = 0;
    double foreignMatterPercent = 0;
    double grossWeightKg = 0;
    double tareWeightKg = 0;
    // Typed references first, then the storage paths of uploaded evidence.
    QStringList evidence;
};

// The custody half of AppState: a batch's chain-of-custody events, the organisation's
// coffee held at external dry mills with a lot's custody journey, and the manager's
// resolution of a held batch. AppState derives from this class, so every operation is
// called as AppState::<name>. Records are string-keyed maps as the backend returns them.
class AppStateCustody
{
public:
    // Guard "Batch custody history" (verified, online collection-hub operator); the map
    // elements of get_facility_batch_custody_history in reply order. A reply that is not
    // a list fails. Every failure after the guard is logged under "[CustodyHistory]".
    QCoro::Task<QList<QVariantMap>> loadFacilityBatchCustodyHistory(QString batchId);
    // Guard "Owner coffee at mills" (online facility operator); at most `limit` rows of
    // list_owner_coffee_custody_at_mills, map elements only, null read as none.
    QCoro::Task<QList<QVariantMap>> loadOwnerCoffeeCustodyAtMills(int limit = 50);
    // Guard "Custody journey" (online facility operator); the lot's journey map, none for
    // a reply that is not a map.
    QCoro::Task<std::optional<QVariantMap>> getAggregateLotCustodyJourney(QString aggregateLotId);
    // Guard "Batch exception resolution"; resolve_batch_exception, then the account's
    // cloud restore, then the reply row (a StateError for a reply without one).
    QCoro::Task<QVariantMap> resolveBatchException(BatchExceptionResolution resolution);

protected:
    AppStateCustody() = default;
    ~AppStateCustody() = default;

private:
    AppState &custodyCore();
};
