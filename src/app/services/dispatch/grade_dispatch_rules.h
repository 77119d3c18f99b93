#pragma once

#include "services/dispatch/dispatch_params.h"
#include "services/dispatch/dispatch_records.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>

// The rules of the grade dispatch screen, which sends released grade outputs
// (processed_inventory_lots rows as the backend lists them) to a warehouse, one waybill
// per truck: custody groups, destination choices, the filters, the step and transport
// checks, the truck's lines and the reading of the created dispatch. Free functions over
// plain values, so the screen keeps only widgets and the order of its calls.
namespace GradeDispatch {

inline const QString kAllGrades = QStringLiteral("All");
inline const QString kExportWarehouse = QStringLiteral("export_warehouse");
inline const QString kAnotherTruck = QStringLiteral("another_truck");
inline const QString kEmptySelection = QStringLiteral("Select at least one released grade stock lot.");

// The lot id of a stock row.
QString lotId(const QVariantMap &row);

// The custody owner organisation and the declared return custody facility that every
// row carrying one agrees on (none when two rows differ or no row has one). With a
// non-empty `selection` only the rows whose lot id is in it count.
struct CustodyContext {
    std::optional<QString> ownerOrganizationId;
    std::optional<QString> declaredReturnFacilityId;
};
CustodyContext custodyContextFromRows(const QList<QVariantMap> &rows, const QStringList &selection = {});

// The declared facility when a destination row has its id; else the first row flagged
// is_declared_return_custody; else none.
std::optional<QString> pickDeclaredReturnDestination(const QList<DispatchDestinationRecord> &destinations,
                                                     const std::optional<QString> &declaredFacilityId);
// The first exporter warehouse, else the first destination, else none.
std::optional<QString> pickExportWarehouseDestination(const QList<DispatchDestinationRecord> &destinations);
// Only the exporter warehouses of `destinations`.
QList<DispatchDestinationRecord> exporterWarehousesOf(const QList<DispatchDestinationRecord> &destinations);
const DispatchDestinationRecord *destinationRow(const QList<DispatchDestinationRecord> &destinations,
                                                const std::optional<QString> &facilityId);
bool isExporterWarehouse(const QList<DispatchDestinationRecord> &destinations, const std::optional<QString> &facilityId);

// The destination once a load ended, and whether it still follows the declared return
// custody facility.
struct DestinationChoice {
    std::optional<QString> facilityId;
    bool automatic = true;
};
DestinationChoice chooseDestinationAfterLoad(bool marketingFlow, DestinationChoice current,
                                             const QList<DispatchDestinationRecord> &destinations,
                                             const std::optional<QString> &declaredFacilityId);

// Whether the destination departs from the declared return warehouse in a way that needs
// a reason: in the mill flow, a marketing warehouse other than the declared one.
bool needsCustodyOverride(bool marketingFlow, const std::optional<QString> &destination,
                          const std::optional<QString> &declaredFacilityId,
                          const QList<DispatchDestinationRecord> &destinations);

// "All" then the distinct produced grades of `rows`, sorted.
QStringList gradeChoices(const QList<QVariantMap> &rows);
// The grade filter and the trimmed search query of the lot list.
bool rowMatches(const QVariantMap &row, const QString &gradeFilter, const QString &query);

// A typed weight read as a decimal number, a typed bag count read as a whole number
// (both trimmed); none when the text does not read.
std::optional<double> typedWeight(const QString &text);
std::optional<qint64> typedBags(const QString &text);

// What the user typed for each lot (texts keyed by lot id).
struct TypedQuantities {
    QHash<QString, QString> weights;
    QHash<QString, QString> bags;
};
// The stock rows whose id is selected, in stock order.
QList<QVariantMap> selectedRows(const QList<QVariantMap> &rows, const QStringList &selection);
struct LoadTotals {
    double weightKg = 0;
    qint64 bags = 0;
};
LoadTotals totals(const QList<QVariantMap> &selected, const TypedQuantities &typed);

// The first refusal of the step check before the destination is chosen (the selection
// and, in the mill flow, its custody group), then the first refusal of the quantities.
std::optional<QString> selectionRefusal(int selectedCount, bool marketingFlow, const CustodyContext &selectedContext);
std::optional<QString> quantityRefusal(const QList<QVariantMap> &selected, const TypedQuantities &typed);

// The transport step as typed.
struct TransportEntries {
    int selectedCount = 0;
    std::optional<QString> destination;
    QString truck;
    QString driverName;
    QString driverPhone;
    QString seal;
    bool overrideNeeded = false;
    QString overrideReason;
    bool multiTruck = false;
    bool newMasterManifest = true;
    std::optional<QString> shipmentId;
};
// The first refusal of the submission's checks; an empty line list is refused first, so
// a truck is never created without cargo.
std::optional<QString> transportRefusal(const TransportEntries &entries);

// The truck's request: one line per selected row with the typed amounts.
GradeDispatchRequest request(const QList<QVariantMap> &selected, const TypedQuantities &typed,
                             const TransportEntries &entries, const std::optional<QString> &dispatchingFacilityId);
// The selected rows with loaded_weight_kg and loaded_bag_count set as sent.
QList<QVariantMap> loadedLines(const QList<QVariantMap> &selected, const GradeDispatchRequest &sent);

// What the created dispatch answered.
struct IssuedWaybill {
    QString waybillNumber; // waybill_number, else dispatch_id, else "WAYBILL"
    QString qrToken;       // qr_token as given ("" when absent)
    std::optional<QString> masterManifestNumber;
    std::optional<qint64> sequence;
    std::optional<QString> shipmentId;
};
IssuedWaybill issuedWaybill(const DispatchRecord &reply);

// Texts of the screen.
QString stockPill(const QList<QVariantMap> &rows);
QString massText(double kg); // "2.50 MT" from 1000 kg, else "999.9 kg"
QString selectionPill(int selected, double weightKg);
QString bottomBarCount(int selected);
QString destinationLabel(const DispatchDestinationRecord &row);
QString shipmentLabel(const OpenGradeShipmentRecord &row);
QString emptyStateHint(int gradeStockCounter);
QString noMatchText(const QString &query, const QString &gradeFilter);

} // namespace GradeDispatch
