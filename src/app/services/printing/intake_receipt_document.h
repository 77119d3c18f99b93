#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

// What one intake receipt says, filled by the reception wizard after a walk-in delivery was
// recorded. Optional texts print only when present and not blank; product form and grade
// are printed as their codes.
struct IntakeReceiptDocument {
    QString batchId;
    QString qrText;
    QString facilityName;
    QString farmerName;
    std::optional<QString> farmerPhone;
    QString plot;
    QString commodity;
    std::optional<QString> productForm;
    QString variety;
    std::optional<QString> grade;
    double netWeightKg = 0;
    int bagCount = 0;
    QString bagType;
    QString storage;
    QString measurementLabel;
    std::optional<QString> measurementValue;
    std::optional<QString> lotCode;
    QDateTime receivedAt;
    std::optional<QString> footer;

    // A copy carrying another QR text.
    IntakeReceiptDocument copyWith(const QString &newQrText) const
    {
        IntakeReceiptDocument copy = *this;
        copy.qrText = newQrText;
        return copy;
    }
};
