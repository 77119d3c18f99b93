/*
 * Describes one harvest batch as a plain record, with Required fields for what must be known and
 * optionals for details that may be absent.
 */
#pragma once

#include "services/models/record_field.h"

#include <QtCore/QDateTime>

// The local copy of one harvest batch, keyed by batchId and owned by userPhone.
struct HarvestBatch
{
    qint64 id = kAutoIncrementId;
    // Empty means no weight was recorded, which is different from a recorded 0.0; readers have to
    // check before dereferencing.
    std::optional<double> bagStandardWeightKg;
    std::optional<QString> bagTypeId;
    std::optional<QString> bagTypeName;
    // Reads as 0 until assigned, so isSet() is needed to recognise a real count of zero.
    Required<qint64> bags;
    Required<QString> batchId;
    Required<QString> commodity;
    std::optional<double> declaredMoisturePercent;
    Required<double> deductions;
    std::optional<qint64> fullBagCount;
    Required<QString> grade;
    Required<double> grossEarnings;
    Required<bool> isSealed;
    Required<double> marketPrice;
    Required<double> moisture;
    Required<double> netPayment;
    std::optional<double> partialBagWeightKg;
    Required<QString> plotName;
    std::optional<QString> productForm;
    Required<QString> qrCodeData;
    Required<QDateTime> timestamp;
    QString userPhone;
    Required<QString> variety;
    Required<QString> warehouseLocation;
    Required<double> weight;
};
