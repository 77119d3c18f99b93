// Grade outputs on quality hold and their release, the processing loss report and the
// quarantined coffee list: one backend procedure each.
#include "services/app_state.h"

#include "utils/state_error.h"

#include <QtCore/QJsonArray>

namespace {

// A null reply counts as empty; elements that are not maps are dropped.
QList<QVariantMap> heldRowsOf(const QJsonValue &reply)
{
    return AppState::jsonListOfMaps(reply);
}

// Wraps the strings one by one because QJsonArray::fromVariantList takes a QVariantList. Order and
// duplicates are kept, and an empty list stays empty.
QVariantList heldEvidenceList(const QStringList &evidence)
{
    QVariantList out;
    for (const QString &item : evidence)
        out.append(item);
    return out;
}

// The three keys are sent on each release. Blank notes arrive as "" rather than null, and a
// release without evidence sends an empty array. The id goes through untouched.
QJsonObject heldReleaseParams(const QString &id, const QString &notes, const QStringList &evidence)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_processed_inventory_lot_id"), id);
    params.insert(QStringLiteral("p_notes"), notes.trimmed());
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromVariantList(heldEvidenceList(evidence)));
    return params;
}

} // namespace

QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadHeldProcessedInventoryLots()
{
    AppState &s = processingCore();
    // Checked ahead of the backend call, so if the check throws, no request goes out.
    s.requireOnlineAggregator(QStringLiteral("Held grade outputs"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_held_processed_inventory_lots"));
    co_return heldRowsOf(reply);
}

QCoro::Task<QVariantMap> AppStateProcessing::releaseHeldProcessedInventoryLot(QString processedInventoryLotId,
                                                                              QString notes, QStringList evidence)
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Held grade release"));
    const QJsonObject params = heldReleaseParams(processedInventoryLotId, notes, evidence);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("release_held_processed_inventory_lot"), params);
    // The reply is read before the counters and alerts are touched: an exception from the call or
    // from this conversion skips both steps below.
    const QVariantMap result =
        AppState::rpcMap(reply, QStringLiteral("The held-grade release service returned invalid data."));
    // This restarts the debounce timer and returns, so the caller gets its result without waiting
    // for the new counters.
    s.scheduleProcessingHubCountsRefresh();
    s.invalidateRoleAlerts();
    co_return result;
}

QCoro::Task<QString> AppStateProcessing::uploadProcessingEvidence(QString localPath, QString contentType,
                                                                  QString objectId)
{
    AppState &s = processingCore();
    // The upload is a hook that may be unset. Testing it first turns that case into a StateError
    // with a readable text instead of a call through an empty hook.
    if (!s.dispatchNeighbours.uploadTraceEvidence)
        throw StateError(QStringLiteral("Photo upload is not available in this build."));
    // The fixed last argument marks the upload as belonging to processing. The path that comes
    // back can go into the evidence list of releaseHeldProcessedInventoryLot.
    const QString path = co_await s.dispatchNeighbours.uploadTraceEvidence(localPath, contentType, objectId,
                                                                           QStringLiteral("processing"));
    co_return path;
}

QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadProcessingLossSummaries()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Processing loss report"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_processing_loss_summaries"));
    co_return heldRowsOf(reply);
}

QCoro::Task<QList<QVariantMap>> AppStateProcessing::loadQuarantinedRejectedCoffee()
{
    AppState &s = processingCore();
    s.requireOnlineAggregator(QStringLiteral("Quarantined coffee"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_quarantined_rejected_coffee"));
    co_return heldRowsOf(reply);
}
