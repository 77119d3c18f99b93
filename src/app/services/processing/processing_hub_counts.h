#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

// What a counters refresh loads and how it counts.
namespace ProcessingHubCounting {

// Where the grade-stock counter comes from, first rule that applies: a dry mill's own
// releasable lots; a marketing warehouse's lots (with its facility id, when known); the
// green held at the organisation's marketing warehouses for a collection hub (or a
// facility whose type is not known yet); else the facility's own lots.
enum class GradeStockSource { ownFacility, warehouse, organisationWarehouses };
GradeStockSource gradeStockSource(const QString &facilityType, const QString &facilityId);

// The incoming counter counts parchment waybills at a dry mill, transfers elsewhere.
enum class IncomingSource { parchmentWaybills, processingTransfers };
IncomingSource incomingSource(const QString &facilityType);

// The counters apply to approved processors, dry mills and marketing warehouses.
bool countersApply(bool processorApproved, const QString &facilityType);

struct Counts {
    int incoming = 0;
    int runsInProgress = 0;
    int awaitingRelease = 0;
    int gradeStock = 0;
    int millDispatch = 0;
    bool operator==(const Counts &) const = default;
};
Counts count(int incomingRows, const QList<QVariantMap> &floorLots, int gradeStockRows, int parchmentRows);

} // namespace ProcessingHubCounting
