#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtCore/QHash>

// Putting a dispatch together from its row and its line tables: the manifest summary of a
// history row and the waybill lines of the full record. Pure functions; the loaders read
// the tables and hand the rows over.
namespace DispatchHistoryMerge {

// The line rows of the history, as read (each carries dispatch_id).
struct HistoryLines {
    QList<QVariantMap> batchLines;             // dispatch_id, batch_id
    QList<QVariantMap> lotLines;               // dispatch_id, aggregate_lot_id
    QList<QVariantMap> gradeLines;             // dispatch_id, processed_inventory_lot_id
    QHash<QString, QVariantMap> gradeLotsById; // processed_inventory_lot_id -> output_lot_code, produced_grade
    QHash<QString, QString> lotCodesById;      // aggregate_lot_id -> lot_code (or the id when null)
};

// Every dispatch row with batch_count, aggregate_lot_count, processed_lot_count and
// manifest_labels ("2 harvest batches", then the lot codes or "Aggregate lot", then the
// grade lot codes, "Grade AA" or "Processed lot"), in the rows' order. The rows are
// changed in place: a caller that hands its only copy over (std::move) pays no copy.
QList<DispatchRecord> mergeHistory(QList<QVariantMap> dispatches, const HistoryLines &lines);

// "1 harvest batch", "3 harvest batches".
QString harvestBatchLabel(qint64 count);

// lot id -> lot code, the id itself when the code is null.
QHash<QString, QString> lotCodesFromRows(const QList<QVariantMap> &lots);
// Rows by the text of `key`.
QHash<QString, QVariantMap> rowsByKey(const QList<QVariantMap> &rows, const QString &key);
// The distinct non-empty texts of `key`, in first-seen order.
QStringList distinctTexts(const QList<QVariantMap> &rows, const QString &key);

// One waybill line of each kind, from the line row and the row it names (empty when the
// row is not found).
WaybillLineItem batchLineItem(const QVariantMap &line, const QVariantMap &batch);
WaybillLineItem lotLineItem(const QVariantMap &line, const QVariantMap &lot);
WaybillLineItem gradeLineItem(const QVariantMap &line, const QVariantMap &gradeLot, const QVariantMap &sourceLot);

} // namespace DispatchHistoryMerge
