#pragma once

#include <QtCore/QDate>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class AppState;

// The facility readiness half of AppState: the reception set-up a facility manager keeps
// (scale and calibration, printing flags, operating currency, intake quality policy,
// coffee forms and their intake policies, legacy batch correction, automatic lotting, bag
// types and storage locations), which the facility intake reads. AppState derives from this
// class, so every operation is called as AppState::<name>. Records are string-keyed maps
// exactly as the backend returns them.
//
// Every operation except applyOperatingCurrencyFromFacilityRecord first calls
// AppState::requireOnlineAggregator with its label (the StateError "<label> requires a
// verified, online collection-hub operator.", nothing sent). Backend failures reach the
// caller unchanged; input refusals are ReadinessInputError, raised before any call.
// The active intake quality policy is read by AppState::loadActiveGreenCoffeeQualityPolicy
// of the facility intake.
class AppStateReadiness
{
public:
    // ---- Reading ----
    // Guard "Bag type setup"; the map elements of list_facility_bag_type_catalog in reply
    // order (others skipped); a reply that is not a list gives an empty list.
    QCoro::Task<QList<QVariantMap>> loadFacilityBagTypeCatalog();
    // Guard "Automatic lotting setup"; the facility's facility_auto_lotting_rules row, or
    // { enabled: true, target_lot_weight_kg: 1000, daily_cycle: true } without one.
    QCoro::Task<QVariantMap> loadFacilityAutoLottingRule();
    // Guard "Legacy Coffee review"; the facility's harvest_batches still marked
    // "legacy_unknown", newest first. No facility: StateError "No active facility is assigned."
    QCoro::Task<QList<QVariantMap>> loadLegacyCoffeeBatchesForReview();
    // Guard "Coffee form readiness"; always four records (coffee_cherry, wet_parchment,
    // dry_parchment, green_coffee_beans) of { product_form, enabled, policy or null }.
    QCoro::Task<QList<QVariantMap>> loadFacilityCoffeeFormReadiness();
    // No guard, no call: the record's operating_currency_code, normalised, becomes the
    // operating currency (listeners notified only when it changed).
    void applyOperatingCurrencyFromFacilityRecord(const QVariantMap &facilityRecord);

    // ---- Changing ----
    QCoro::Task<> setFacilityGradeStorageDefault(QString grade, QString locationId);
    QCoro::Task<> setFacilityStorageLocationSettings(QString locationId, QString storageMethod, QString storagePurpose);
    QCoro::Task<> createFacilityStorageLocation(QString locationCode, double capacityKg);
    // The new bag type's identifier as the backend gives it.
    QCoro::Task<QString> createFacilityBagType(QString name, double standardWeightKg);
    // Without `standardWeightKg` only the active state changes; with it the tare is sent
    // too (null when none).
    QCoro::Task<> configureFacilityBagType(QString bagTypeId, bool active, std::optional<double> standardWeightKg = std::nullopt,
                                           std::optional<double> tareWeightKg = std::nullopt);
    QCoro::Task<> correctLegacyCoffeeBatchProductForm(QString batchId, QString evidenceReference, QString productForm,
                                                      QString reason);
    // The ids are the accepted, hold and reject routes, in that order.
    QCoro::Task<> activateBuyerApprovedCoffeeReceptionProfile(QString approvalReference, QString productForm,
                                                              QStringList storageLocationIds);
    QCoro::Task<> activateDefaultCoffeeReceptionIntakePolicy(QString productForm, QStringList storageLocationIds);
    QCoro::Task<> setFacilityCoffeeFormEnabled(bool enabled, QString productForm);
    // The code now in force (normalised; a null or malformed reply reads "KES"), also made
    // the operating currency. A failure is logged by logFacilityCurrencyRpcFailure first.
    QCoro::Task<QString> updateFacilityOperatingCurrency(QString currencyCode);
    void logFacilityCurrencyRpcFailure(const std::exception_ptr &error, const QJsonObject &params) const;
    // The calibration stays valid to the end of `calibrationExpiry` (local time). On success
    // the intake-receipt auto-print flag takes `intakeReceiptAutoPrint` and listeners are
    // notified, also when it did not change.
    QCoro::Task<> configureFacilityOperationalReadiness(QDate calibrationExpiry, bool intakeReceiptAutoPrint,
                                                        bool qrLabelPrinterReady, QString scaleIdentifier);
    // Guard "Facility intake policy management"; the four limits in percent.
    QCoro::Task<> activateGreenCoffeeQualityPolicy(double maxForeignMatterPercent, double maxMoisturePercent,
                                                   double maxWeightVariancePercent, double minMoisturePercent);
    // Guard "Automatic lotting setup".
    QCoro::Task<> configureFacilityAutoLotting(bool dailyCycle, bool enabled, double targetLotWeightKg);

protected:
    AppStateReadiness() = default;
    ~AppStateReadiness() = default;

private:
    AppState &readinessCore();
    const AppState &readinessCore() const;
};
