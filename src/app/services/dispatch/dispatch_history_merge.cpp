/*
 * Joins dispatch rows in memory with the line and lot rows already read for them, and builds the
 * counts and texts that a history entry or a waybill shows. For the history, mergeHistory groups
 * the three kinds of line rows by dispatch id in hashes and then visits each dispatch once, so the
 * lines are not searched again for each dispatch. The lookups it reads from HistoryLines have the
 * shape that lotCodesFromRows and rowsByKey produce, and must be filled before the merge. The
 * waybill line builders stand apart from that path and share one set of core keys. No state is
 * kept between calls.
 */
#include "services/dispatch/dispatch_history_merge.h"

#include <QtCore/QSet>

namespace DispatchHistoryMerge {

namespace {

using DispatchFields::present;
using DispatchFields::text;

// Gives a variant that holds a null instead of an invalid one, so the key stays in the item with
// an explicit null value.
QVariant nullableValue(const QVariantMap &row, const QString &key)
{
    if (!present(row, key))
        return QVariant::fromValue(nullptr);
    return row.value(key);
}

// The value of `key` when present, else `fallback`.
QVariant valueOr(const QVariantMap &row, const QString &key, const QVariant &fallback)
{
    // A stored value keeps the type it was read with; only the fallback sets the type when there
    // is none.
    return present(row, key) ? row.value(key) : fallback;
}

} // namespace

QString harvestBatchLabel(qint64 count)
{
    // Just the count 1 takes the singular, so 0 would read "0 harvest batches"; mergeHistory tests
    // for zero before it calls this.
    return QString::number(count) + QStringLiteral(" harvest batch") + (count == 1 ? QString() : QStringLiteral("es"));
}

QHash<QString, QString> lotCodesFromRows(const QList<QVariantMap> &lots)
{
    QHash<QString, QString> out;
    for (const QVariantMap &lot : lots) {
        const QString id = text(lot, QStringLiteral("aggregate_lot_id"));
        // A lot without an id could never be looked up, so it gets no entry.
        if (id.isEmpty())
            continue;
        // Storing the id for a lot without a code means that "Aggregate lot" in mergeHistory is
        // left for lots that have no entry here. For a repeated id the last row wins.
        out.insert(id, present(lot, QStringLiteral("lot_code")) ? text(lot, QStringLiteral("lot_code")) : id);
    }
    return out;
}

QHash<QString, QVariantMap> rowsByKey(const QList<QVariantMap> &rows, const QString &key)
{
    QHash<QString, QVariantMap> out;
    // Sized for the case that each row has its own id, which avoids rehashing while the table
    // fills.
    out.reserve(rows.size());
    for (const QVariantMap &row : rows) {
        const QString id = text(row, key);
        // Rows with an empty key text are dropped, and a later row with the same key replaces the
        // earlier one.
        if (!id.isEmpty())
            out.insert(id, row);
    }
    return out;
}

QStringList distinctTexts(const QList<QVariantMap> &rows, const QString &key)
{
    QStringList out;
    // The set answers the duplicate test quickly while the list keeps the order: "b", "a", "b", ""
    // gives "b", "a".
    QSet<QString> seen;
    for (const QVariantMap &row : rows) {
        const QString id = text(row, key);
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        out.append(id);
    }
    return out;
}

QList<DispatchRecord> mergeHistory(QList<QVariantMap> dispatches, const HistoryLines &lines)
{
    const QString dispatchKey = QStringLiteral("dispatch_id");
    QHash<QString, qint64> batchCounts;
    // operator[] creates a missing count as 0, so the first line of a dispatch brings it to 1.
    for (const QVariantMap &line : lines.batchLines)
        ++batchCounts[text(line, dispatchKey)];
    QHash<QString, QStringList> lotLabels;
    for (const QVariantMap &line : lines.lotLines) {
        const QString lotId = text(line, QStringLiteral("aggregate_lot_id"));
        // constFind tells a lot that is not in the table from one that is, without adding an entry
        // or copying the code.
        const auto code = lines.lotCodesById.constFind(lotId);
        lotLabels[text(line, dispatchKey)].append(code == lines.lotCodesById.constEnd() ? QStringLiteral("Aggregate lot")
                                                                                           : *code);
    }
    QHash<QString, QStringList> gradeLabels;
    for (const QVariantMap &line : lines.gradeLines) {
        // An unknown processed lot yields an empty map here, and the label then falls through to
        // "Processed lot".
        const QVariantMap gradeLot = lines.gradeLotsById.value(text(line, QStringLiteral("processed_inventory_lot_id")));
        const QString code = text(gradeLot, QStringLiteral("output_lot_code"));
        const QString grade = text(gradeLot, QStringLiteral("produced_grade"));
        QString label;
        if (!code.isEmpty())
            label = code;
        else if (!grade.isEmpty())
            label = QStringLiteral("Grade ") + grade;
        else
            label = QStringLiteral("Processed lot");
        // Labels are added per line and not made distinct, so two lines of one lot give two labels
        // and count as 2 in processed_lot_count.
        gradeLabels[text(line, dispatchKey)].append(label);
    }

    // The loop takes each row by reference because the inserts below must change the list that is
    // returned.
    for (DispatchRecord &row : dispatches) {
        const QString id = text(row, dispatchKey);
        // value() gives 0 or an empty list for a dispatch without lines, so such a row still gets
        // all four keys.
        const qint64 batches = batchCounts.value(id);
        const QStringList lots = lotLabels.value(id);
        const QStringList grades = gradeLabels.value(id);
        QStringList labels;
        // A dispatch without batches gets no batch label, though batch_count is still stored as 0.
        // With two batch lines, one lot line coded "L-7" and no grade lines, the counts are 2, 1
        // and 0 and the labels are "2 harvest batches", "L-7".
        if (batches > 0)
            labels.append(harvestBatchLabel(batches));
        labels.append(lots);
        labels.append(grades);
        row.insert(QStringLiteral("batch_count"), batches);
        // The casts keep the three counts in the same integer type inside the variants.
        row.insert(QStringLiteral("aggregate_lot_count"), qint64(lots.size()));
        row.insert(QStringLiteral("processed_lot_count"), qint64(grades.size()));
        row.insert(QStringLiteral("manifest_labels"), labels);
    }
    return dispatches;
}

WaybillLineItem batchLineItem(const QVariantMap &line, const QVariantMap &batch)
{
    // The batch id doubles as the lot code of the line, so the fallback "Batch" also ends up in
    // batch_id when the line names none.
    const QVariant batchId = valueOr(line, QStringLiteral("batch_id"), QStringLiteral("Batch"));
    const QVariant weight = valueOr(line, QStringLiteral("loaded_weight_kg"), 0.0);
    const QVariant bags = valueOr(line, QStringLiteral("bag_count"), 0);
    WaybillLineItem item;
    item.insert(QStringLiteral("lot_code"), batchId);
    item.insert(QStringLiteral("batch_id"), batchId);
    item.insert(QStringLiteral("commodity"), valueOr(batch, QStringLiteral("commodity"), QStringLiteral("Coffee")));
    item.insert(QStringLiteral("grade"), nullableValue(batch, QStringLiteral("grade")));
    // Weight and bags are each stored under two keys from one variable, here and in the other two
    // builders; a change must keep each pair equal.
    item.insert(QStringLiteral("weight"), weight);
    item.insert(QStringLiteral("loaded_weight_kg"), weight);
    item.insert(QStringLiteral("bags"), bags);
    item.insert(QStringLiteral("loaded_bags"), bags);
    return item;
}

WaybillLineItem lotLineItem(const QVariantMap &line, const QVariantMap &lot)
{
    const QVariant weight = valueOr(line, QStringLiteral("loaded_weight_kg"), 0.0);
    // A lot line carries no bag count of its own: the waybill shows the lot's bags.
    const QVariant bags = valueOr(lot, QStringLiteral("total_bags"), 0);
    WaybillLineItem item;
    // A lot that was not found, or has no code, is shown by the id from the line row.
    item.insert(QStringLiteral("lot_code"),
                valueOr(lot, QStringLiteral("lot_code"), text(line, QStringLiteral("aggregate_lot_id"))));
    item.insert(QStringLiteral("commodity"), valueOr(lot, QStringLiteral("commodity"), QStringLiteral("Coffee")));
    // The grade of an aggregate lot is read from target_grade, not from a grade key as for a
    // batch.
    item.insert(QStringLiteral("grade"), nullableValue(lot, QStringLiteral("target_grade")));
    item.insert(QStringLiteral("weight"), weight);
    item.insert(QStringLiteral("loaded_weight_kg"), weight);
    item.insert(QStringLiteral("bags"), bags);
    item.insert(QStringLiteral("loaded_bags"), bags);
    return item;
}

// Draws on three rows: the line gives weight and bags, the processed lot gives code and grade, and
// the source lot gives just the commodity.
WaybillLineItem gradeLineItem(const QVariantMap &line, const QVariantMap &gradeLot, const QVariantMap &sourceLot)
{
    const QVariant code = valueOr(gradeLot, QStringLiteral("output_lot_code"), QStringLiteral("Processed Lot"));
    const QVariant grade = nullableValue(gradeLot, QStringLiteral("produced_grade"));
    const QVariant weight = valueOr(line, QStringLiteral("loaded_weight_kg"), 0.0);
    // The bag count of a grade line is under loaded_bag_count, while a batch line has it under
    // bag_count.
    const QVariant bags = valueOr(line, QStringLiteral("loaded_bag_count"), 0);
    WaybillLineItem item;
    item.insert(QStringLiteral("lot_code"), code);
    item.insert(QStringLiteral("processed_inventory_lot_id"), text(line, QStringLiteral("processed_inventory_lot_id")));
    item.insert(QStringLiteral("output_lot_code"), code);
    item.insert(QStringLiteral("commodity"), valueOr(sourceLot, QStringLiteral("commodity"), QStringLiteral("Coffee")));
    item.insert(QStringLiteral("grade"), grade);
    item.insert(QStringLiteral("produced_grade"), grade);
    item.insert(QStringLiteral("weight"), weight);
    item.insert(QStringLiteral("loaded_weight_kg"), weight);
    item.insert(QStringLiteral("bags"), bags);
    item.insert(QStringLiteral("loaded_bags"), bags);
    return item;
}

} // namespace DispatchHistoryMerge
