#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>

#include <exception>
#include <optional>

// One truck of harvest-batch and aggregate-lot lines (the cooperative truck dispatch sends
// both kinds; the parchment mill dispatch sends lot lines only and names the hub the
// green coffee returns to).
struct MixedDispatchRequest {
    QList<QVariantMap> aggregateLotLines; // aggregate_lot_id, loaded_weight_kg, loaded_bags
    QList<QVariantMap> batchLines;        // batch_id, loaded_weight_kg, loaded_bags
    QString destinationFacilityId;
    QString driverName;
    QString driverPhone;
    QString sealNumber;
    QString truckNumber;
    std::optional<QString> varianceReason;
    std::optional<QString> returnCustodyFacilityId;
};

// One truck of released grade outputs, alone or as one truck of a master-manifest
// shipment: the first truck sets createShipment, later trucks name the open shipmentId.
struct GradeDispatchRequest {
    QList<QVariantMap> lines; // processed_inventory_lot_id, loaded_weight_kg, loaded_bag_count
    QString destinationFacilityId;
    QString truckNumber;
    QString driverName;
    QString driverPhone;
    QString sealNumber;
    std::optional<QString> custodyOverrideReason;
    std::optional<QString> dispatchingFacilityId;
    std::optional<QString> shipmentId;
    bool createShipment = false;
};

// The parameter maps of the dispatch procedures. Text parameters are trimmed; an optional
// parameter is left out when absent or blank (never sent as "" or false).
namespace DispatchParams {

QJsonObject mixedDispatch(const MixedDispatchRequest &request);
QJsonObject gradeDispatch(const GradeDispatchRequest &request);
QJsonObject destinationReceipt(const QString &dispatchId, double receivedWeightKg, const QString &sealCondition,
                               const QString &notes, const QStringList &evidence);
QJsonObject dispatchableGradeLots(const std::optional<QString> &dispatchingFacilityId);
QJsonObject openGradeShipments(const QString &destinationFacilityId,
                               const std::optional<QString> &dispatchingFacilityId);
QJsonObject gradeDestinations(const std::optional<QString> &custodyOwnerOrganizationId,
                              const std::optional<QString> &declaredReturnCustodyFacilityId,
                              const std::optional<QString> &originFacilityId);
QJsonObject destinationSearch(const QString &query, int limit);

// The parameter map as the mixed dispatch's error block prints it: the driver's name and
// phone are personal data and are left out of the log.
QJsonObject redactedForLog(const QJsonObject &params);

// The lines of the mixed dispatch's error block, from the line of "=" to the closing one.
QStringList mixedDispatchErrorBlock(const std::exception_ptr &error, const QJsonObject &params);

// A lookup reply: the first map of a non-empty list, a map, else none.
std::optional<QVariantMap> firstMapOf(const QJsonValue &reply);

} // namespace DispatchParams
