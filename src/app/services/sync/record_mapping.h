#pragma once

#include "services/models/activity_item.h"
#include "services/models/harvest_batch.h"
#include "services/models/plot.h"

#include <QtCore/QVariantMap>

// Conversions between the in-memory list entries that screens read (QVariantMap items of
// AppState::activities, plots and harvestBatches) and the stored records.
//   activity: id, type, title, timestamp (QDateTime), isSynced, details, photoPath,
//             isEuCompliant, complianceDetails (QStringList), plotId
//   plot:     id, name, tenureType, area, verificationStatus, submittedAt, boundaryPoints
//             (list of {latitude, longitude})
//   batch:    id, plotName, commodity, weight, bags, qrCodeData, timestamp, isSealed,
//             batchStatus, grade, moisture, productForm, declaredMoisturePercent, variety,
//             warehouseLocation, marketPrice, grossEarnings, deductions, netPayment,
//             bagTypeId, bagTypeName, bagStandardWeightKg, fullBagCount,
//             partialBagWeightKg, aggregateLotId
namespace RecordMapping {

QVariantMap activityEntry(const ActivityItem &item);
ActivityItem activityItem(const QVariantMap &entry, const QString &ownerPhone);
Plot plotRecord(const QVariantMap &entry, const QString &ownerPhone);
HarvestBatch batchRecord(const QVariantMap &entry, const QString &ownerPhone);

} // namespace RecordMapping
