#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class AppState;

// What the intake screens read of the harvest batches AppState holds in memory: the
// workstation's quick-test chips, the reception summary's commodity and status fallbacks
// and the day's average moisture. One reader serves them all, so the intake area follows
// the batch list wherever it is kept.
struct IntakeLocalBatch
{
    QString id;
    QString commodity;
    QString variety;
    std::optional<QString> batchStatus;
    bool sealed = false;
    double moisturePercent = 0;
    QDateTime timestamp;

    // The batch status when present, else "sealed" for a sealed batch, else "active".
    QString effectiveStatus() const;
};

namespace IntakeLocalBatches {

// The batches in the list's own order.
QList<IntakeLocalBatch> all(const AppState &state);
// The first batch with this id.
std::optional<IntakeLocalBatch> find(const AppState &state, const QString &batchId);

} // namespace IntakeLocalBatches
