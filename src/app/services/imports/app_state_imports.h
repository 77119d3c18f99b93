#pragma once

#include "services/plots/plot_item.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;

// One plot of an import, as the import sheet hands it over.
struct PlotImportEntry
{
    QString name;
    QString tenureType;
    QList<LatLng> points;
    double area = 0;
};

// The import half of AppState: plots brought in from boundary files or pasted text, and a
// facility's roster import and roster plot approval. The roster operations hand their
// arguments to the CooperativePolicyService that AppState holds and pass its result or
// failure on unchanged; none of them checks connectivity first.
class AppStateImports
{
public:
    // ---- Staged roster import: create, stage, validate, preview, commit ----
    // The new batch's id.
    QCoro::Task<QString> createFarmerImportBatch(QString fileHash, QString fileName);
    QCoro::Task<QVariantMap> stageFarmerImportRows(QString batchId, QList<QVariantMap> rows);
    // valid_rows, error_rows.
    QCoro::Task<QVariantMap> validateFarmerImportBatch(QString batchId);
    // rows, insert_count, update_count, error_count, reception_ready_count.
    QCoro::Task<QVariantMap> previewFarmerImportBatch(QString batchId);
    // committed_rows; the reference is sent trimmed.
    QCoro::Task<QVariantMap> commitFarmerImportBatch(QString batchId, QString resolutionReference);

    // ---- Roster plots waiting for a manager's attestation ----
    // The first 100 pending plot rows the backend returns.
    QCoro::Task<QList<QVariantMap>> listPendingRosterPlots();
    // Approves every id in one call, in the order given; the reference is sent trimmed.
    QCoro::Task<QVariantMap> approveLegacyRosterPlotsBulk(QStringList plotIds, QString resolutionReference);

    // Saves each entry through addPlot, in order and one after another, and yields how many
    // were saved. `saved` hears the count after each save, so a caller knows how far a
    // batch came when a save fails: the failure ends the batch and reaches the caller.
    QCoro::Task<int> addPlotsBatch(QList<PlotImportEntry> entries, std::function<void(int)> saved = {});

protected:
    AppStateImports() = default;
    ~AppStateImports() = default;

private:
    AppState &importsCore();
};
