#pragma once

#include "services/dispatch/dispatch_params.h"
#include "services/farmer/batch_item.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

// The rules of the cooperative truck dispatch: which received batches and dispatchable
// aggregate lots a search and a commodity chip show, the loaded quantities typed per batch,
// the short-load rule, the checks made before a waybill is issued, the lines sent and the
// manifest kept for the ticket, and the ticket's values read from the issue reply. Plain
// functions over the batches of AppState::batches and the rows of
// AppState::loadDispatchableAggregateLots.
namespace CoopDispatch {

// ---- Cargo lists ----

// The batches whose status is "received_at_coop", in list order.
QList<BatchItem> receivedBatches(const QList<BatchItem> &batches);
// "All", then each distinct commodity of `received` in order of first appearance (exact text).
QStringList commodityChips(const QList<BatchItem> &received);
// The search is lower-cased and not trimmed; the chip compares lower-cased.
bool batchVisible(const BatchItem &batch, const QString &search, const QString &commodityFilter);
// Matches lot_code, commodity or storage_location; a missing value never matches.
bool lotVisible(const QVariantMap &lot, const QString &search);

enum class CommodityIcon { coffee, grain, hotBeverage, grass, inventory };
CommodityIcon commodityIcon(const QString &commodity);
// The icon's name in the application's icon set.
QString commodityIconName(CommodityIcon icon);

// A lot row's figures: available_weight_kg (0 when missing), available_bags cut toward
// zero (0 when missing).
double lotWeight(const QVariantMap &lot);
qint64 lotBags(const QVariantMap &lot);

// ---- Typed quantities ----

// A real number written with "." (a comma is not a number); blanks around it are allowed.
std::optional<double> parseNumber(const QString &text);
// A whole number; blanks around it are allowed.
std::optional<qint64> parseWhole(const QString &text);
// The starting texts of a batch's two fields.
QString initialWeightText(const BatchItem &batch);
QString initialBagsText(const BatchItem &batch);

// One selected batch with the texts of its two fields.
struct LoadedBatch {
    BatchItem batch;
    QString weightText;
    QString bagsText;
};

// The bar's "SELECTED CARGO": typed values, the batch's own where a text is not a number.
struct CargoTotals {
    double weightKg = 0;
    qint64 bags = 0;
};
CargoTotals cargoTotals(const QList<LoadedBatch> &batches, const QList<QVariantMap> &lots);
// Only batches can make a load short: typed weights below their own weights.
bool isShortLoad(const QList<LoadedBatch> &batches);
// "1 batch / 2 lots"
QString countsText(int batches, int lots);
// The bar's hand-over button: "Internal Dispatch" with lots only, else "Internal (M)".
QString internalButtonText(int batches, int lots);

// ---- Submission ----

enum class RefusalTone { missingInput, refusedData };
struct Refusal {
    RefusalTone tone;
    QString message;
};

struct SubmissionInput {
    QSet<QString> selectedBatchIds;
    QSet<QString> selectedLotIds;
    std::optional<QString> destinationFacilityId;
    bool aggregator = false;
    QList<BatchItem> batches;             // AppState::batches, every status
    QList<QVariantMap> dispatchableLots;  // as loaded
    QHash<QString, QString> weightTexts;  // per batch id, missing: the starting text
    QHash<QString, QString> bagsTexts;
    QString varianceText;
};

struct SubmissionPlan {
    QList<BatchItem> batchesToLoad;
    QList<QVariantMap> lotsToLoad;
    QList<QVariantMap> batchLines; // batch_id, loaded_weight_kg, loaded_bags
    QList<QVariantMap> lotLines;   // aggregate_lot_id, loaded_weight_kg, loaded_bags
    double loadedBatchWeightKg = 0;
    qint64 loadedBatchBags = 0;
    double lotWeightKg = 0;
    qint64 lotBags = 0;
};

// The checks before a waybill is issued, in order, the first failing one refusing; else
// the lines to send.
std::variant<Refusal, SubmissionPlan> planSubmission(const SubmissionInput &input);

// The request for AppState::createConfirmedMixedDispatch; texts go as typed (the operation
// trims them), the variance always as a text.
struct TransportTexts {
    QString truck;
    QString driverName;
    QString driverPhone;
    QString seal;
    QString variance;
};
MixedDispatchRequest mixedDispatchRequest(const SubmissionPlan &plan, const QString &destinationFacilityId,
                                          const TransportTexts &texts);
// The one-line transport texts as the dispatch records them (trimmed), for the issued ticket
// and its PDF; the variance explanation stays as typed.
TransportTexts asRecorded(const TransportTexts &typed);

// The manifest of the ticket and its PDF: one line per batch, then one per lot. A batch
// takes the texts of its fields as they stand, its own figures where they are not numbers.
QList<QVariantMap> manifestLines(const QList<LoadedBatch> &batches, const QList<QVariantMap> &lots);

// ---- The issued ticket ----

struct IssuedTicket {
    QString dispatchId;
    QString waybillNumber; // waybill_number, the dispatch id when missing
    QString qrText;
    QDateTime dispatchTime;
    double totalWeightKg = 0;
    qint64 totalBags = 0;
};
IssuedTicket issuedTicket(const QVariantMap &reply, const SubmissionPlan &plan, const QDateTime &now);
// "04/03/2025, 09:05" (the numeric date and the time of day of the app's language): the
// date and time as the reply wrote them, UTC for a text with an offset; empty when there is
// none.
QString ticketTimeText(const QDateTime &time);
// The PDF's origin: "Collection Hub" when the name is none or empty.
QString originName(const std::optional<QString> &name);

// The driver's waybill PDF of an issued ticket, shared as "Kavendu_Waybill_" + its waybill
// number; the PDF's QR code carries the ticket's QR text. Transport texts as typed.
struct TicketFacts {
    IssuedTicket ticket;
    QString destinationName;
    std::optional<QString> originFacilityName;
    TransportTexts texts;
    QList<QVariantMap> manifest;
};
QCoro::Task<> shareTicketWaybill(TicketFacts facts);

// A backend or guard error as shown: the first "Bad state: " removed.
QString errorText(const QString &message);

} // namespace CoopDispatch
