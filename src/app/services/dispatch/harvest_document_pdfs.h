#pragma once

#include <QtCore/QString>

#include <optional>

// What a harvest receipt prints, in the order the receipt takes it.
struct HarvestReceiptInputs
{
    QString bagStandard;                 // "Standard 60 kg sisal bag (60 KG)"
    int totalBags = 0;
    QString batchId;
    QString commodity;
    int fullBags = 0;
    std::optional<QString> grade;        // printed when not blank
    QString measurementValue;            // "12.5%", "Not declared at harvest"
    QString measurementLabel;            // "Farmer-declared moisture", "Moisture level"
    double netWeightKg = 0;
    double partialBagWeightKg = 0;
    QString plotName;
    std::optional<QString> coffeeFormLabel; // printed when not blank
    QString qrText;                      // the batch's "KV1:H:" label
    QString variety;
    QString warehouseLocation;
    // The "ESG Status" tile claims the batch is deforestation-free, so it is printed only
    // when the caller has checked that the batch's plot is verified.
    bool plotVerified = false;
};
