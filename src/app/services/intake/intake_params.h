#pragma once

#include "services/intake/bag_calculation.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// What a non-coffee cooperative intake records (online call and offline payload alike).
struct CompleteIntakeRequest
{
    QString intakeGrade;
    BagTypeOption bagType;
    QString batchId;
    QString clientOperationId;
    QString decisionCode;
    double foreignMatterPercent = 0;
    double grossWeightKg = 0;
    double moisturePercent = 0;
    double tareWeightKg = 0;
    QStringList evidencePaths;
    QString reason;
    int receivedBags = 0;
    bool reuseAcceptedInspection = false;
    QString storageLocation;
};

// A coffee-form inspection of a sealed batch.
struct CoffeeInspectionRequest
{
    QString batchId;
    QString decisionCode;
    QStringList evidencePaths;
    QString intakeGrade;
    QVariantMap qualityMeasurements;
    double grossWeightKg = 0;
    double tareWeightKg = 0;
    QString reason;
    std::optional<QString> storageLocation;
};

// The receipt of a coffee-form batch that allocates it to a lot at once.
struct CoffeeReceiptRequest
{
    QString batchId;
    QString clientOperationId;
    int receivedBags = 0;
    QString storageLocation;
    std::optional<QString> varianceReason;
    double receivedNetWeightKg = 0;
};

// A walk-in delivery recorded at the reception desk: harvest and intake in one call.
struct ReceptionIntakeRequest
{
    QString nationalId;
    std::optional<QString> farmerPhone;
    QString plotId;
    QString commodity;
    std::optional<QString> productForm;
    QDateTime harvestDate;
    bool deliveredByRepresentative = false;
    std::optional<QString> representativeName;
    std::optional<QString> representativePhone;
    std::optional<QString> representativeIdNumber;
    double netWeightKg = 0;
    int bags = 0;
    BagTypeOption bagType;
    QString storageLocation;
    QString variety;
    QString intakeGrade;
    double moisturePercent = 0;
    double foreignMatterPercent = 0;
    QVariantMap qualityMeasurements;
    std::optional<QString> bagCountOverrideReason;
    std::optional<QString> duplicateReason;
    QString clientOperationId;

    // The coffee call is made for the commodity coffee (any case, blanks around) with a
    // product form; everything else takes the general call.
    bool usesCoffeeCall() const;
};

// The parameter maps of the intake procedures, built in one place so the online call and
// the queued payload can never differ.
namespace IntakeParams {

// complete_facility_intake_v2 (and the "CompleteFacilityIntake" payload): thirteen keys;
// p_evidence is the uploaded paths followed by one {assessment_grade} map.
QJsonObject completeFacilityIntake(const CompleteIntakeRequest &request);
QJsonObject coffeeFormInspection(const CoffeeInspectionRequest &request);
QJsonObject coffeeFormReceipt(const CoffeeReceiptRequest &request);
// create_coffee_form_reception_harvest_intake or create_reception_harvest_intake.
QJsonObject receptionIntake(const ReceptionIntakeRequest &request);
// The p_duplicate_reason of a reception call: the first reason given (trimmed) in the
// call's order (coffee: duplicate, then override; general: override, then duplicate).
QJsonValue receptionDuplicateReason(const ReceptionIntakeRequest &request);

// "receipt-" + batch + "-" + net with 3 decimals + "-" + bags + "-" + storage location.
QString coopClientOperationId(const QString &batchId, double netWeightKg, int receivedBags,
                              const QString &storageLocation);
// "reception-" + microseconds since the epoch + "-" + a number below 999999.
QString receptionClientOperationId(qint64 microsecondsSinceEpoch, quint32 randomBelow999999);

// The stored name of an evidence file: the last segment of its path with every character
// outside A-Z, a-z, 0-9, ".", "_" and "-" replaced by "_"; "evidence.bin" without one.
QString evidenceFileName(const QString &path);
// One folder name of an evidence path from a text that came from outside (a typed batch
// id): path separators and every character outside A-Z, a-z, 0-9, ".", "_" and "-"
// become "_", and "." or ".." (or nothing) becomes "_", so the text can never leave its
// folder. Ids made of those characters stay as they are.
QString evidencePathSegment(const QString &text);
// prefix/objectType/objectId/<micros>-<file name>.
QString evidenceStoragePath(const QString &prefix, const QString &objectType, const QString &objectId,
                            qint64 microsecondsSinceEpoch, const QString &fileName);

} // namespace IntakeParams
