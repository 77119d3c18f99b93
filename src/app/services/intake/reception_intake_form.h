#pragma once

#include "services/intake/bag_calculation.h"
#include "services/intake/intake_params.h"
#include "services/printing/intake_receipt_document.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

class AppLocalizations;

// Everything the reception desk's walk-in wizard has gathered (five steps: farmer,
// origin, delivery, quality, review) and every rule applied to it: the plots and
// varieties offered, the field checks and step checks, the measurement map, the call's
// arguments, the success text and the receipt. A plain value held by the screen.
struct ReceptionIntakeForm
{
    enum Step { farmerStep = 0, originStep = 1, deliveryStep = 2, qualityStep = 3, reviewStep = 4 };

    // ---- Farmer ----
    QString nationalId;
    std::optional<QVariantMap> lookupResult;
    std::optional<QString> lookedUpNationalId;
    // ---- Origin ----
    std::optional<QVariantMap> selectedPlot;
    std::optional<QString> selectedCommodity;
    QString productForm = QStringLiteral("coffee_cherry");
    std::optional<QVariantMap> coffeePolicy;
    std::optional<QString> selectedVariety;
    QString otherVariety;
    QList<BagTypeOption> bagTypes;
    QList<QVariantMap> storageLocations;
    // ---- Delivery ----
    bool deliveredByRepresentative = false;
    QString representativeName;
    QString representativePhone;
    QString representativeIdNumber;
    QDateTime harvestDate;
    QString netWeight;
    std::optional<BagTypeOption> selectedBagType;
    QString bagCount;
    bool bagCountOverride = false;
    QString overrideReason;
    // ---- Quality ----
    QString moisture;
    QString foreignMatter = QStringLiteral("0");
    QString ripe;
    QString underRipe;
    QString overRipe;
    QString insectDamage = QStringLiteral("0");
    QString visibleDefects = QStringLiteral("0");
    QString defectCount = QStringLiteral("0");
    QString screen17Plus;
    QString waterActivity;
    bool mouldOrOffOdour = false;
    bool visibleContamination = false;
    QString processCondition = QStringLiteral("fresh");
    QString fermentationState = QStringLiteral("optimal");
    QString cleanliness = QStringLiteral("clean");
    QString odour = QStringLiteral("normal");
    QString handlingCondition = QStringLiteral("good");
    QString colourCondition = QStringLiteral("normal");
    std::optional<QString> selectedIntakeGrade;
    std::optional<QString> storageLocationCode;
    // ---- Review ----
    bool duplicateReasonRequested = false;
    QString duplicateReason;

    // ---- Lookup and choices ----
    // A successful lookup for `sentNationalId` (trimmed): the plot, commodity and bag type
    // are cleared and the bag types emptied.
    void applyLookup(const QVariantMap &result, const QString &sentNationalId);
    // The national ID field changed: a result for another ID is dropped.
    void nationalIdChanged(const QString &text);
    void choosePlot(const QString &plotId);
    void chooseCommodity(const QString &commodity);
    void chooseVariety(const QString &variety);
    void applyCommodityResources(const QList<BagTypeOption> &types, const QList<QVariantMap> &locations);
    void applyCoffeePolicy(const std::optional<QVariantMap> &policy);
    // The bag count follows the weight and the bag type while the override is off.
    void recalculateBagCount();

    // ---- Derived values ----
    static QStringList commoditiesForPlot(const QVariantMap &plot);
    QList<QVariantMap> plots() const;
    QList<QVariantMap> pendingPlots() const;
    bool plotApprovalRequired() const;
    QStringList commodities() const;
    QStringList commonVarieties() const;
    bool isCoffee() const;
    bool requiresMoisture() const;
    QString resolvedVariety() const;
    bool farmerIntakeEligible() const;
    static bool plotSupportsCoffee(const QVariantMap &plot);
    QList<QPair<QString, QString>> intakeGrades(const AppLocalizations *localizations) const;
    // Which readings the quality step asks for.
    enum class MeasurementGroup { readings, ripeness, observation };
    MeasurementGroup measurementGroup() const;
    // "This policy lists n of m intake grades..." when the policy lists fewer grades than
    // the form's catalogue; "" otherwise.
    QString shortPolicyNotice() const;

    // ---- Checks ----
    static std::optional<QString> percentageValidator(const QString &text);
    // The field checks of a step's visible fields: field name -> message.
    QMap<QString, QString> fieldProblems(int step, const AppLocalizations *localizations) const;
    // The step check after the fields passed (the first failing message).
    std::optional<QString> stepProblem(int step) const;
    std::optional<QString> validateQualityMeasurements() const;
    // The submission checks before anything is sent.
    std::optional<QString> submissionProblem() const;

    // ---- Submission ----
    QVariantMap qualityMeasurements() const;
    // The call's arguments with `clientOperationId`.
    ReceptionIntakeRequest request(const QString &clientOperationId) const;
    // The success text of a recorded intake.
    static QString successText(const QVariantMap &result, bool online);
    // The toast of a failed submission and whether the backend asks for a duplicate reason.
    static QPair<QString, bool> failureMessage(const QString &userMessage);
    IntakeReceiptDocument receipt(const QVariantMap &result, const std::optional<QString> &facilityName,
                                  const QDateTime &receivedAt, bool online) const;
    // The embedded panel starts over for the next delivery: the farmer, plot, commodity,
    // weights, ripeness, storage and grade go; the representative, harvest date, variety,
    // product form, policy, bag-count override, other readings and the duplicate request stay.
    void startOver();

    // ---- Review texts ----
    QList<QPair<QString, QString>> summaryRows() const;
    static QString dateText(const QDateTime &date);

private:
    // Drops what was chosen from a looked-up farmer: plot, commodity, bag type and bag types.
    void clearFarmerChoices();
};
