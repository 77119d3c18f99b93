#pragma once

#include "services/dispatch/waybill_share_request.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtGui/qrgb.h>

#include <optional>

struct BatchItem;

// The rules of the lot desk, as plain functions of the lot rows (aggregate_lots maps with
// their embedded aggregate_lot_inputs): stages, the status chip, the action menu, the
// capacity box, the blend's partner codes, scanned labels, the override's error notice and
// the lot's waybill.
namespace LotDesk {

// status, "open" when missing; processing_state, "available_reception" when missing.
QString status(const QVariantMap &lot);
QString state(const QVariantMap &lot);
QString text(const QVariant &value);

struct StageFilter {
    QString key;
    QString label;
};
// all, intake, processing, ready, dispatched, in chip order.
const QList<StageFilter> &stageFilters();
QString stageLabel(const QString &key);
bool matchesStage(const QVariantMap &lot, const QString &stageKey);

// The chip's text as stored (the chip shows it in capitals) and its colours.
QString statusLabel(const QVariantMap &lot);
struct ChipColours {
    QRgb foreground;
    std::optional<QRgb> background; // none: a light tint of the foreground
};
ChipColours statusColours(const QVariantMap &lot);

enum class LotAction {
    allocate,
    overrideAllocate,
    recordProcessing,
    sendToProcessing,
    exportEudr,
    dispatch,
    gradeDispatch,
    shareWaybill,
    blend
};
struct MenuEntry {
    LotAction action;
    QString text;
};
bool isMillDispatchForm(const QVariantMap &lot);
bool isProcessableForm(const QVariantMap &lot);
// The card's menu in its order; `facilityType` is the active facility's type.
QList<MenuEntry> menuEntries(const QVariantMap &lot, const QString &facilityType);

// The map entries of aggregate_lot_inputs (none when missing or not a list).
QList<QVariantMap> allocationRows(const QVariantMap &lot);
QStringList allocatedBatchIds(const QVariantMap &lot);
// The sum of allocated_weight_kg over the rows (missing as 0).
double allocatedWeight(const QVariantMap &lot);
// Allocated over target, clamped to 0..1; none without a positive target.
std::optional<double> fillRatio(double allocatedKg, const QVariant &targetKg);
int fillPercent(double ratio);
struct Capacity {
    QString label;
    QString value;
    std::optional<double> ratio;
};
Capacity capacity(const QVariantMap &lot);
// N + " Allocated Batch" with "es" unless N is 1.
QString allocatedBatchesText(int count);
// "Allocate " + N + " batch" with "es" unless N is 1.
QString allocateButtonText(int count);
// commodity • form • variety • grade, with their fall-backs.
QString detailLine(const QVariantMap &lot);

// The lot's batches: those of `batches` allocated to it or naming it as their aggregate lot,
// in that list's order, then every allocated batch the list does not hold, as its
// allocation row gives it (allocatedBatch). The card counts what it lists, and lists every
// allocation its weight is summed from.
QList<BatchItem> lotBatches(const QVariantMap &lot, const QList<BatchItem> &batches);
// An allocated batch that the batch list does not hold, from its allocation row: its id,
// the weight and bags allocated; its plot, commodity and grade are not known.
BatchItem allocatedBatch(const QVariantMap &allocationRow);

// Other lot codes typed for a blend: split at commas, trimmed, blanks dropped.
QStringList blendCodes(const QString &typed);
struct BlendSources {
    QStringList lotIds;             // primary first, then the partners in typed order
    std::optional<QString> missing; // the first code without an eligible lot
};
BlendSources blendSources(const QString &primaryLotId, const QStringList &codes, const QList<QVariantMap> &eligible);

// A scanned or typed label: the token of a "KV1:H:" harvest label (exact case).
std::optional<QString> harvestLabelToken(const QString &scanned);
// The first "BATCH-[A-Za-z0-9-]+" in the text.
std::optional<QString> batchIdIn(const QString &scanned);

// The reasons a manager may give, in their order.
const QStringList &overrideReasons();
// The notice for a failed override, from the error's text.
QString overrideErrorMessage(const QString &errorText);
// Evidence text: one reference a line, trimmed, blanks dropped.
QStringList evidenceLines(const QString &text);

// The waybill lines of a lot: one per allocation row labelled with its batch id, or one
// line for the whole lot when it has none. The grade is target_grade, else grade, else
// quality_grade.
QList<QVariantMap> waybillLineItems(const QVariantMap &lot);
// The waybill of a lot from its dispatch map; `now` when dispatched_at is missing or
// unreadable.
WaybillShareRequest waybillRequest(const QVariantMap &lot, const QVariantMap &dispatch, const QDateTime &now);

// A handover note's object name: every character other than A-Z, a-z, 0-9, ".", "_" and
// "-" becomes "_"; the path is facility id + "/" + microseconds + "-" + that name.
QString handoverNoteName(const QString &fileName);
QString handoverNotePath(const QString &facilityId, qint64 microseconds, const QString &fileName);

} // namespace LotDesk
