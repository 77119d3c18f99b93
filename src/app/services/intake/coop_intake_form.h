#pragma once

#include "services/intake/bag_calculation.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

class AppLocalizations;

// What the cooperative intake wizard has gathered about one sealed batch, and every rule
// the wizard applies to it: derived values, the step checks, the submission checks, the
// received bag count, the client operation id and the texts of the step pages and the
// result dialog. A plain value: the screen keeps one and its controls write into it, so
// the rules are tested without widgets.
struct CoopIntakeForm
{
    // ---- Entries (texts as typed) ----
    QString batchId;
    QString grossWeight;
    QString tareWeight = QStringLiteral("0");
    QString declaredWeight;
    QString countedBags;
    QString reason;
    QString moisture;
    QString foreignMatter;
    QString ripe;
    QString underRipe;
    QString overRipe;
    QString processCondition = QStringLiteral("fresh");
    QString fermentationState = QStringLiteral("optimal");
    bool mouldOrOffOdour = false;
    QStringList evidencePaths;

    // ---- What the lookups loaded ----
    std::optional<QString> commodity;
    std::optional<QString> productForm;
    std::optional<QVariantMap> policy;
    std::optional<QString> farmerBagTypeId;
    std::optional<QString> farmerBagTypeName;
    std::optional<double> farmerStandardWeightKg;
    std::optional<int> farmerDeclaredBags;
    std::optional<BagTypeOption> selectedBagType;
    std::optional<QVariantMap> existingInspection;
    bool reuseExistingInspection = false;
    AggregatorDecision decision = AggregatorDecision::accept;
    std::optional<QString> assessmentGrade;
    bool bagCountDiffers = false;
    QStringList readinessIssues;
    std::optional<QString> storageLocation;

    // ---- Filling ----
    // The route argument: batch_id, weight, commodity, product_form, bag_type_id,
    // bag_type_name, bag_standard_weight_kg, bags.
    void applyArgument(const QVariantMap &argument);
    // A looked-up sealed batch row; clears the selected bag type and the existing inspection.
    void applyBatchRow(const QVariantMap &row, const QString &typedId);
    // An accepted inspection of this facility: kept, its grade taken over (and reuse set)
    // when `offeredGrades` holds it, its readings copied into the fields, decision accept.
    void applyExistingInspection(const QVariantMap &row, const QStringList &offeredGrades);
    // The bag type preselected from a loaded list: the farmer's id, else the farmer's
    // standard weight exactly, else none.
    std::optional<BagTypeOption> farmerMatch(const QList<BagTypeOption> &types) const;
    // The bag type offered offline: the farmer's own (id and a weight above 0), named
    // "Farmer-selected bag" when it has no name.
    std::optional<BagTypeOption> farmerOwnBagType() const;
    // The location with the most free capacity (capacity - occupancy, missing as 0); the
    // earlier row on a tie.
    static std::optional<QString> preferredStorageLocation(const QList<QVariantMap> &locations);

    // ---- Derived values ----
    bool isCoffee() const;
    bool coffeeUsesMoisture() const;
    bool isFreshCherryInspection() const;
    QStringList policyGradeCodes() const;
    double gross() const;
    double tare() const;
    double net() const { return gross() - tare(); }
    double declared() const;
    bool needsVarianceReason() const;
    BagCalculation bagCalculation() const;
    QVariantMap formQualityMeasurements() const;
    // (value, label) of the quality step's grade choices.
    QList<QPair<QString, QString>> assessmentGradeItems(const AppLocalizations *localizations) const;
    // Whether the coffee batch's policy yields no grade codes.
    bool noPolicyGrades() const;

    // ---- Checks ----
    struct Problem
    {
        QString text;
        bool red = false;
        bool operator==(const Problem &) const = default;
    };
    std::optional<QString> validateCoffeeInspectionSubmission() const;
    // The check made on Continue from `step` (0 batch, 1 quality, 2 weights).
    std::optional<Problem> stepProblem(int step) const;
    // The checks of the fields a step's page shows (steps 0 to 2), by field name: "batchId",
    // "declaredWeight", "ripe", "underRipe", "overRipe", "moisture", "foreignMatter",
    // "processCondition", "fermentationState", "assessmentGrade", "grossWeight",
    // "tareWeight", "bagType", "countedBags" and "reason". `bagTypesListed`: the page shows
    // the bag type drop-down (the facility's bag types loaded, with entries).
    QMap<QString, QString> fieldProblems(int step, bool bagTypesListed) const;
    // The submission checks before the readiness reload: the crop type and the bag type.
    std::optional<Problem> submissionPrecheck() const;
    // The submission checks after the readiness reload: bag count override, variance,
    // coffee policy and the custody decision guard.
    std::optional<Problem> submissionProblem() const;
    // The storage field's own check on the custody page (only for `accept`).
    std::optional<QString> storageFieldProblem(const QList<QVariantMap> &locations) const;

    // ---- Submission ----
    int receivedBags() const;
    QString clientOperationId() const;

    // ---- Texts of the pages ----
    QString weightSummaryText() const;
    QString bagCalculationText() const;
    bool showsFarmerBagDeclaration() const;
    QString farmerBagDeclarationLine() const;
    // The comparison of the selected type with the farmer's ("" without a selection) and
    // whether it warns (amber).
    QPair<QString, bool> bagTypeComparison() const;
    // The scale calculation against the farmer's count ("" when it does not apply).
    QPair<QString, bool> scaleCalculationLine() const;
    // "S1 - 50 kg free (does not fit)"; `fits` false when it cannot take the net weight.
    static QString storageItemText(const QVariantMap &location, double netKg, bool *fits);
    static QString existingInspectionSummary(const QVariantMap &row, bool freshCherry,
                                             const AppLocalizations *localizations);
    static QString inspectionTimestampLabel(const QVariantMap &row);
    QString qualityStepSubtitle() const;
};

// What the result dialog of a recorded intake shows.
struct CoopIntakeResultView
{
    QString message;
    QString batchId;
    QString commodity;
    QString netWeight;
    QString storage;
    QString lotRow;    // "" without the row
    QString note;      // "" without the note
    bool offersUndo = false;

    static CoopIntakeResultView from(const QVariantMap &result, const CoopIntakeForm &form, double netKg);
};
