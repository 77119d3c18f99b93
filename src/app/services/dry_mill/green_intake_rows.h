#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>

#include <optional>

// How the green-coffee intake workspace and its reception dialog read and check rows, with
// no widgets: the receiving warehouse choice, the tab filters, the statistics, the grade
// colours, the manifest lines, the variance label and the receipt checks.
namespace GreenIntake {

inline const QString allGrades = QStringLiteral("ALL");
// The grade filter's values after "ALL", in chip order.
QStringList gradeCodes();

// A row value as text ("" when missing or null), and a fixed-decimal figure rounded half
// away from zero.
QString text(const QVariantMap &row, const QString &key);
QString fixed(double value, int decimals);
double weightOf(const QVariantMap &row, const QString &key);
int wholeOf(const QVariantMap &row, const QString &key);

// The receiving warehouse: the id given to the screen, else the active facility when it
// is a marketing warehouse, else the first listed warehouse; none when nothing applies.
std::optional<QString> chooseReceivingWarehouse(const QString &givenId, const QString &activeFacilityId,
                                                bool activeIsMarketingWarehouse, const QList<QVariantMap> &warehouses);

struct WarehouseDetails
{
    std::optional<QString> name;
    std::optional<QString> operatingMode;
};
WarehouseDetails resolveFacilityDetails(const std::optional<QString> &warehouseId, const QList<QVariantMap> &warehouses);

// The rows each tab shows, in the loaders' order. The query is matched lower-cased and
// trimmed; the grade filter ("ALL" or a grade code) applies to the stock only.
QList<QVariantMap> filteredPendingDispatches(const QList<QVariantMap> &rows, const QString &query);
QList<QVariantMap> filteredInventory(const QList<QVariantMap> &rows, const QString &query, const QString &gradeFilter);
QList<QVariantMap> filteredHistory(const QList<QVariantMap> &rows, const QString &query);

// The four statistics cards: label, value and the note beside it ("" for none).
struct KpiCard
{
    QString label;
    QString value;
    QString note;
};
QList<KpiCard> kpiCards(const QList<QVariantMap> &inbound, const QList<QVariantMap> &stock, int bayCount);

QColor gradeColor(const QString &grade);

// A group's header under the master manifest: "2 inbound trucks · 12500.0 kg pending receipt".
QString manifestGroupSummary(const QList<QVariantMap> &rows);

// A manifest line: its key for the dialog's inputs, code, loaded weight and bags.
QString lineKey(const QVariantMap &line);
QString lineLotCode(const QVariantMap &line);
double loadedWeight(const QVariantMap &line);
int loadedBags(const QVariantMap &line);

// The variance of a typed received weight against the loaded weight.
struct VarianceLabel
{
    bool shown = false;
    QString text;
    bool amber = false;
};
VarianceLabel varianceLabel(const QString &receivedText, double loadedKg);

// What the operator typed and chose for one line key.
struct LineInput
{
    QString weightText;
    QString bagsText;
    QString bayId;
};

// The received lines of a confirmation, or the refusal to show (the first failing line
// decides; within a line the weight is checked before the bay).
struct ReceiptCheck
{
    QVariantList receivedLines;
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
};
ReceiptCheck confirmReceipt(const QVariantList &manifestLines, const QHash<QString, LineInput> &inputs);

// The notes sent with a receipt: trimmed, with "Seal not confirmed intact." in front when
// the seal was not ticked; none when nothing remains.
std::optional<QString> receiptNotes(const QString &typedNotes, bool sealIntact);

} // namespace GreenIntake
