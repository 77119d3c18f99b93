#pragma once

#include "services/farmer/batch_item.h"
#include "services/plots/plot_item.h"

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// What the sealed batches register shows of the batch list: filters, day groups and the
// texts of cards, passport and receipt.
namespace SealedBatches {

struct Filter
{
    QString search;                       // as typed
    QString commodity = QStringLiteral("All");
    QString status = QStringLiteral("All"); // "All", "sealed" or "dispatched"

    bool active() const { return !search.isEmpty() || commodity != QLatin1String("All") || status != QLatin1String("All"); }
};

// "All", then the distinct non-empty trimmed commodities in order of first appearance.
QStringList commodityOptions(const QList<BatchItem> &batches);
bool matches(const BatchItem &batch, const Filter &filter);

struct DayGroup
{
    QDate date;
    QList<BatchItem> batches;
    double totalWeight() const;
};
// The batches that pass, newest first, grouped by local calendar day (newest day first).
QList<DayGroup> groups(const QList<BatchItem> &batches, const Filter &filter);

// "Today · 4 Mar 2026", "Yesterday · 3 Mar 2026", "Monday, 2 March" (this year) or
// "Monday, 2 March 2025".
QString formatDateGroup(const QDate &date, const QDate &today);
// "· 2 batches (125.5 kg)".
QString groupSummary(const DayGroup &group);
// "12 batches · 1500 kg" ("1 batch · 60 kg").
QString headerChip(const QList<BatchItem> &batches);
// The batch's bags in the count's form: "1 bag", "3 bags".
QString bagsText(const BatchItem &batch);

bool isCoffee(const BatchItem &batch);
// The farmer-facing label of a product form ("Form not recorded" for none or unknown).
QString coffeeFormLabel(const std::optional<QString> &productForm);
// Coffee: the declared moisture with one decimal and "%", else "Not declared at harvest";
// other commodities: the measured moisture when above 0, else "Not recorded".
QString farmerMoisture(const BatchItem &batch);
// The passport's packaging text, with the full and partial counts.
QString bagSnapshotLabel(const BatchItem &batch);
// The receipt's packaging text: no counts, " KG", "Standard Bag" as the last resort.
QString receiptPackaging(const BatchItem &batch);
// The status badge: the effective status, "_" as blanks, upper-cased.
QString statusBadge(const BatchItem &batch);
// "h:mm AM".
QString timeText(const QDateTime &time);
// "4 Mar 2026, 9:05 AM".
QString sealedText(const QDateTime &time);

// The values the harvest receipt is printed from.
struct ReceiptValues
{
    QString bagStandard;
    int totalBags = 0;
    QString batchId;
    QString commodity;
    int fullBags = 0;
    std::optional<QString> grade;
    QString measurementValue;
    QString measurementLabel;
    double netWeightKg = 0;
    double partialBagWeightKg = 0;
    QString plotName;
    std::optional<QString> coffeeFormLabel;
    QString qrText;
    QString variety;
    QString warehouseLocation;
};
ReceiptValues receiptValues(const BatchItem &batch);
// A batch names its plot, not its id. Its receipt may claim the harvest deforestation-free
// when the farmer's plots of that name, as they stand now, are all verified: a plot flagged
// since the seal, or a second plot of the same name still pending, withholds the claim.
bool plotVerified(const QList<PlotItem> &plots, const QString &plotName);

} // namespace SealedBatches
