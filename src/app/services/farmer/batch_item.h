#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

// One harvest batch as AppState keeps it. A plain record: nothing changes it after it is
// made (by the recording, the local-store load or the restore, which alone knows the
// backend's status and lot).
struct BatchItem
{
    QString batchId;
    QString plotName;
    QString commodity;
    double weight = 0; // net kg
    int bags = 0;
    QString qrCodeData; // "KV1:H:" and the token
    QDateTime timestamp;
    bool isSealed = true;
    QString grade;
    double moisture = 0;
    std::optional<QString> productForm;
    std::optional<double> declaredMoisturePercent;
    QString variety;
    QString warehouseLocation;
    double marketPrice = 0;
    double grossEarnings = 0;
    double deductions = 0;
    double netPayment = 0;
    std::optional<QString> batchStatus;
    std::optional<QString> aggregateLotId;
    std::optional<QString> bagTypeId;
    std::optional<QString> bagTypeName;
    std::optional<double> bagStandardWeightKg;
    std::optional<int> fullBagCount;
    std::optional<double> partialBagWeightKg;

    // The backend's status when known, else "sealed" for a sealed batch, else "active".
    QString effectiveStatus() const
    {
        if (batchStatus)
            return *batchStatus;
        return isSealed ? QStringLiteral("sealed") : QStringLiteral("active");
    }

    friend bool operator==(const BatchItem &, const BatchItem &) = default;
};
