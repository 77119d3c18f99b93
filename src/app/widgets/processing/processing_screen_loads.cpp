/*
 * Connects the processing screens to AppState: each entry point gives start() a lambda that calls
 * one AppState loader. The lambdas hold a bare pointer, so the AppState must outlive every call of
 * them.
 */
#include "widgets/processing/processing_screen_loads.h"

#include "services/app_state.h"

#include <stdexcept>

void ProcessingFloorLotsLoad::reload(AppState &state)
{
    AppState *s = &state;
    start([s] { return s->loadProcessingLots(); });
}

ProcessingWorkbenchLoads::ProcessingWorkbenchLoads(QObject *parent)
    : QObject(parent)
    , m_lots(new ProcessingRowsLoad(this))
    , m_incoming(new ProcessingRowsLoad(this))
{
}

void ProcessingWorkbenchLoads::reload(AppState &state)
{
    AppState *s = &state;
    // Both loads are started back to back; neither waits for the other's rows.
    m_lots->start([s] { return s->loadProcessingLots(); });
    m_incoming->start([s] { return s->loadIncomingProcessingTransfers(); });
}

void ProcessingStepProgressLoad::open(AppState &state, const QVariantMap &lot)
{
    // Checked before the lot is read, so a second open() throws without starting anything.
    if (starts() > 0)
        throw std::logic_error("The stage sheet's progress is loaded once; open the sheet again for new progress.");
    AppState *s = &state;
    const QVariant id = lot.value(QStringLiteral("aggregate_lot_id"));
    // A lot without the key, or with a null value, gives an empty id, and the load is still
    // started with it.
    const QString lotId = id.isNull() ? QString() : id.toString();
    start([s, lotId] { return s->loadPrimaryProcessingLotProgress(lotId); });
}

void ComplianceDocumentsLoad::reload(AppState &state, const QString &processorApplicationId)
{
    AppState *s = &state;
    start([s, processorApplicationId] { return s->loadProcessorApplicationDocuments(processorApplicationId); });
}

void ProcessorNotificationsLoad::reload(AppState &state)
{
    AppState *s = &state;
    start([s] { return s->loadProcessorNotifications(); });
}

void QuarantinedCoffeeLoad::reload(AppState &state)
{
    AppState *s = &state;
    start([s] { return s->loadQuarantinedRejectedCoffee(); });
}
