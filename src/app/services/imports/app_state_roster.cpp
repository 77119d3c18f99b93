// The roster import and roster plot operations of AppState: each one forwards to the
// cooperative policy service AppState holds.
#include "services/imports/app_state_imports.h"

#include "services/app_state.h"

// Hands back the service's own task instead of awaiting it, so this is a plain function with no
// coroutine frame; the arguments are moved on and must not be read after the call.
QCoro::Task<QString> AppStateImports::createFarmerImportBatch(QString fileHash, QString fileName)
{
    return importsCore().cooperativePolicyService().createFarmerImportBatch(std::move(fileHash), std::move(fileName));
}

QCoro::Task<QVariantMap> AppStateImports::stageFarmerImportRows(QString batchId, QList<QVariantMap> rows)
{
    return importsCore().cooperativePolicyService().stageFarmerImportRows(std::move(batchId), std::move(rows));
}

QCoro::Task<QVariantMap> AppStateImports::validateFarmerImportBatch(QString batchId)
{
    return importsCore().cooperativePolicyService().validateFarmerImportBatch(std::move(batchId));
}

QCoro::Task<QVariantMap> AppStateImports::previewFarmerImportBatch(QString batchId)
{
    return importsCore().cooperativePolicyService().previewFarmerImportBatch(std::move(batchId));
}

// Nothing here looks at what was done with the batch before, so keeping the order create, stage,
// validate, preview, commit is up to the caller.
QCoro::Task<QVariantMap> AppStateImports::commitFarmerImportBatch(QString batchId, QString resolutionReference)
{
    return importsCore().cooperativePolicyService().commitFarmerImportBatch(std::move(batchId),
                                                                          std::move(resolutionReference));
}

QCoro::Task<QList<QVariantMap>> AppStateImports::listPendingRosterPlots()
{
    return importsCore().cooperativePolicyService().listPendingRosterPlots();
}

// The ids go on as they came: an empty list or a repeated id is not filtered here, so a caller
// that cares must do it first.
QCoro::Task<QVariantMap> AppStateImports::approveLegacyRosterPlotsBulk(QStringList plotIds, QString resolutionReference)
{
    return importsCore().cooperativePolicyService().approveLegacyRosterPlotsBulk(std::move(plotIds),
                                                                                std::move(resolutionReference));
}
