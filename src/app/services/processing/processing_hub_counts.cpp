/*
 * Works out the hub's counters from plain arguments: two functions pick by facility type which
 * source feeds a counter, one tells whether the counters apply at all, and count() folds the
 * loaded rows into Counts. Three of its figures arrive as finished row totals; the two about runs
 * are tallied here from each floor lot's state.
 */
#include "services/processing/processing_hub_counts.h"

namespace ProcessingHubCounting {

GradeStockSource gradeStockSource(const QString &facilityType, const QString &facilityId)
{
    if (facilityType == QLatin1String("dry_mill"))
        return GradeStockSource::ownFacility;
    // With a blank id a marketing warehouse fails this rule and the next, and ends at ownFacility.
    if (facilityType == QLatin1String("marketing_warehouse") && !facilityId.trimmed().isEmpty())
        return GradeStockSource::warehouse;
    if (facilityType.isEmpty() || facilityType == QLatin1String("collection_hub"))
        return GradeStockSource::organisationWarehouses;
    return GradeStockSource::ownFacility;
}

IncomingSource incomingSource(const QString &facilityType)
{
    return facilityType == QLatin1String("dry_mill") ? IncomingSource::parchmentWaybills
                                                     : IncomingSource::processingTransfers;
}

bool countersApply(bool processorApproved, const QString &facilityType)
{
    return processorApproved || facilityType == QLatin1String("dry_mill")
        || facilityType == QLatin1String("marketing_warehouse");
}

Counts count(int incomingRows, const QList<QVariantMap> &floorLots, int gradeStockRows, int parchmentRows)
{
    Counts c;
    c.incoming = incomingRows;
    for (const QVariantMap &lot : floorLots) {
        const QVariant value = lot.value(QStringLiteral("processing_state"));
        const QString state = value.isNull() ? QString() : value.toString();
        // Lots in other states add to neither tally: one "processing_wip", one "held" and one
        // "pending_processing_acceptance" give 1 run and 1 awaiting release.
        if (state == QLatin1String("processing_wip"))
            ++c.runsInProgress;
        else if (state == QLatin1String("awaiting_quality_release") || state == QLatin1String("held"))
            ++c.awaitingRelease;
    }
    c.gradeStock = gradeStockRows;
    c.millDispatch = parchmentRows;
    return c;
}

} // namespace ProcessingHubCounting
