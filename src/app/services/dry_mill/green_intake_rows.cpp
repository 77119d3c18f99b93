/*
 * Turns loosely typed coffee rows into display text, filtered lists, totals and a checked receipt,
 * using free functions that keep no state between calls. The functions text and greenNumber hand
 * value conversion to IntakeNumbers, and the filters, sums and manifest line readers build on
 * them. On the reception side, lineKey names the entry that holds a line's typed input, and
 * confirmReceipt looks that entry up again to produce either the lines to send or a single
 * refusal.
 */
#include "services/dry_mill/green_intake_rows.h"

#include "services/intake/intake_numbers.h"
#include "utils/json_numbers.h"

#include <cmath>

namespace GreenIntake {

namespace {

// The keys are tested one at a time by substring, so a query has to fit inside one field. A blank
// query keeps the row without reading any field.
bool greenRowMatches(const QVariantMap &row, const QString &query, std::initializer_list<const char *> keys)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    for (const char *key : keys) {
        if (text(row, QString::fromLatin1(key)).toLower().contains(needle))
            return true;
    }
    return false;
}

template <typename Keep>
QList<QVariantMap> greenFiltered(const QList<QVariantMap> &rows, Keep keep)
{
    QList<QVariantMap> out;
    for (const QVariantMap &row : rows) {
        if (keep(row))
            out.append(row);
    }
    return out;
}

// An absent or null value gives nullopt, which stays distinct from a stored 0. The loaded weight
// and bag readers rely on that difference to decide whether to try their second key.
std::optional<double> greenNumber(const QVariantMap &row, const QString &key)
{
    const QVariant value = row.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return IntakeNumbers::readDecimal(value);
}

} // namespace

QStringList gradeCodes()
{
    return {QStringLiteral("AA"), QStringLiteral("AB"), QStringLiteral("PB"), QStringLiteral("C"), QStringLiteral("TT")};
}

QString text(const QVariantMap &row, const QString &key)
{
    return IntakeNumbers::valueText(row.value(key));
}

QString fixed(double value, int decimals)
{
    // The nudge grows with the scaled value so that it still counts for large figures. For 1.005
    // at two decimals the product is 100.49999999999999; adding about 1e-7 carries it past 100.5,
    // and the result is "1.01".
    const double scale = std::pow(10.0, decimals);
    // A tiny nudge away from zero lets 0.05 written in binary round up as it reads.
    const double scaled = value * scale;
    double rounded = std::round(scaled + std::copysign(1e-9 * std::max(1.0, std::abs(scaled)), scaled)) / scale;
    // Negative zero also compares equal to 0, so this assignment drops its sign: -0.04 at one
    // decimal reads "0.0", without a minus.
    if (rounded == 0)
        rounded = 0;
    return QString::number(rounded, 'f', decimals);
}

// A missing weight counts as 0, which lets the totals add up rows without checks. Code that must
// tell "absent" from "zero" needs greenNumber instead.
double weightOf(const QVariantMap &row, const QString &key)
{
    return greenNumber(row, key).value_or(0);
}

int wholeOf(const QVariantMap &row, const QString &key)
{
    return IntakeNumbers::wholeOr(row.value(key), 0);
}

std::optional<QString> chooseReceivingWarehouse(const QString &givenId, const QString &activeFacilityId,
                                                bool activeIsMarketingWarehouse, const QList<QVariantMap> &warehouses)
{
    // The given id wins without being looked up in the warehouse list, so resolveFacilityDetails
    // has to cope with an id that the list does not hold.
    if (!givenId.isEmpty())
        return givenId;
    if (activeIsMarketingWarehouse && !activeFacilityId.isEmpty())
        return activeFacilityId;
    if (!warehouses.isEmpty())
        return text(warehouses.first(), QStringLiteral("facility_id"));
    return std::nullopt;
}

// There are three outcomes: no id leaves both fields unset, a listed id gives its own name and
// mode, and an unlisted id gives the default name with no mode. Once an id exists, the name is
// therefore set.
WarehouseDetails resolveFacilityDetails(const std::optional<QString> &warehouseId, const QList<QVariantMap> &warehouses)
{
    if (!warehouseId)
        return {};
    for (const QVariantMap &row : warehouses) {
        if (text(row, QStringLiteral("facility_id")) != *warehouseId)
            continue;
        const QString name = text(row, QStringLiteral("facility_name"));
        const QString mode = text(row, QStringLiteral("operating_mode"));
        return {name.isEmpty() ? QStringLiteral("Marketing Warehouse") : name,
                mode.isEmpty() ? std::nullopt : std::optional<QString>(mode)};
    }
    return {QStringLiteral("Marketing Warehouse"), std::nullopt};
}

QList<QVariantMap> filteredPendingDispatches(const QList<QVariantMap> &rows, const QString &query)
{
    return greenFiltered(rows, [&](const QVariantMap &row) {
        return greenRowMatches(row, query, {"waybill_number", "truck_number", "driver_name", "origin_facility_name",
                                            "seal_number", "master_manifest_number"});
    });
}

QList<QVariantMap> filteredInventory(const QList<QVariantMap> &rows, const QString &query, const QString &gradeFilter)
{
    return greenFiltered(rows, [&](const QVariantMap &row) {
        // The row's grade is upper-cased but the filter is not, so callers must pass the filter in
        // upper case, as gradeCodes returns it. A filter of "aa" would keep nothing.
        if (gradeFilter != allGrades && text(row, QStringLiteral("produced_grade")).toUpper() != gradeFilter)
            return false;
        return greenRowMatches(row, query, {"output_lot_code", "produced_grade", "location_code"});
    });
}

QList<QVariantMap> filteredHistory(const QList<QVariantMap> &rows, const QString &query)
{
    return greenFiltered(rows, [&](const QVariantMap &row) {
        return greenRowMatches(row, query, {"waybill_number", "truck_number", "driver_name", "receipt_notes"});
    });
}

QList<KpiCard> kpiCards(const QList<QVariantMap> &inbound, const QList<QVariantMap> &stock, int bayCount)
{
    // Summing in kilograms and dividing once at the end keeps the rounding to the last step:
    // 12345.6 kg shows as "12.3 MT" with the note "12346 kg".
    double inboundKg = 0;
    for (const QVariantMap &row : inbound)
        inboundKg += weightOf(row, QStringLiteral("total_weight_kg"));
    double stockKg = 0;
    for (const QVariantMap &row : stock)
        stockKg += weightOf(row, QStringLiteral("available_weight_kg"));
    return {
        {QStringLiteral("Inbound Waybills"), QString::number(inbound.size()), QString()},
        {QStringLiteral("Inbound Green Coffee"), fixed(inboundKg / 1000, 1) + QStringLiteral(" MT"),
         fixed(inboundKg, 0) + QStringLiteral(" kg")},
        {QStringLiteral("Warehouse Stock"), fixed(stockKg / 1000, 1) + QStringLiteral(" MT"),
         QString::number(stock.size()) + QStringLiteral(" lots")},
        {QStringLiteral("Active Storage Bays"), QString::number(bayCount), QString()},
    };
}

// Case is ignored but spaces are not trimmed, so a padded code gets the same fallback colour as an
// unlisted one.
QColor gradeColor(const QString &grade)
{
    const QString code = grade.toUpper();
    if (code == QLatin1String("AA"))
        return QColor(0x05, 0x96, 0x69);
    if (code == QLatin1String("AB"))
        return QColor(0x0F, 0x76, 0x6E);
    if (code == QLatin1String("PB"))
        return QColor(0x7C, 0x3A, 0xED);
    if (code == QLatin1String("C"))
        return QColor(0xD9, 0x77, 0x06);
    if (code == QLatin1String("TT") || code == QLatin1String("T"))
        return QColor(0xDC, 0x26, 0x26);
    return QColor(0x25, 0x63, 0xEB);
}

QString manifestGroupSummary(const QList<QVariantMap> &rows)
{
    double kg = 0;
    for (const QVariantMap &row : rows)
        kg += weightOf(row, QStringLiteral("total_weight_kg"));
    return QString::number(rows.size()) + QStringLiteral(" inbound truck") + (rows.size() == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" · ") + fixed(kg, 1) + QStringLiteral(" kg pending receipt");
}

// The dialog's inputs must be stored under the key this returns, because confirmReceipt searches
// with it. The first non-empty field wins, and a line with none of the three gives an empty key.
QString lineKey(const QVariantMap &line)
{
    for (const char *key : {"processed_inventory_lot_id", "output_lot_code", "lot_code"}) {
        const QString value = text(line, QString::fromLatin1(key));
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString lineLotCode(const QVariantMap &line)
{
    for (const char *key : {"output_lot_code", "lot_code"}) {
        const QString value = text(line, QString::fromLatin1(key));
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("Grade Lot");
}

double loadedWeight(const QVariantMap &line)
{
    // The first key that yields a number decides, even when that number is 0: a loaded weight of 0
    // beside a "weight" of 60 returns 0.
    for (const char *key : {"loaded_weight_kg", "weight"}) {
        if (const auto kg = greenNumber(line, QString::fromLatin1(key)))
            return *kg;
    }
    return 0;
}

int loadedBags(const QVariantMap &line)
{
    for (const char *key : {"loaded_bags", "bags"}) {
        // Once a key yields a number the search ends. If toWhole then gives no whole count within
        // the int range, the result is 0 and the second key is not tried.
        if (const auto bags = greenNumber(line, QString::fromLatin1(key)))
            return int(JsonNumbers::toWhole(*bags, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                           .value_or(0));
    }
    return 0;
}

VarianceLabel varianceLabel(const QString &receivedText, double loadedKg)
{
    // Text that does not read as a number stands in for the loaded weight, so the variance is 0
    // and no label appears for it.
    const double received = IntakeNumbers::parseDecimal(receivedText.trimmed()).value_or(loadedKg);
    const double variance = received - loadedKg;
    if (variance == 0)
        return {};
    // Without a positive loaded weight there is nothing to divide by, so the percentage reads 0
    // and the label turns amber. With 100 loaded and 98.5 received, the text is "Variance: -1.5 kg
    // (-1.5%)", also amber, since 1.5 exceeds the allowed 1.
    const double percent = loadedKg > 0 ? variance / loadedKg * 100 : 0;
    VarianceLabel label;
    label.shown = true;
    label.text = QStringLiteral("Variance: ") + (variance > 0 ? QStringLiteral("+") : QString()) + fixed(variance, 1)
        + QStringLiteral(" kg (") + fixed(percent, 1) + QStringLiteral("%)");
    // Exactly 1 % is within tolerance; compared on the rounded figures the operator reads
    // so that 101.0 against 100.0 stays green despite binary fractions.
    label.amber = loadedKg <= 0 || std::abs(variance) - loadedKg * 0.01 > 1e-9 * std::max(1.0, loadedKg);
    return label;
}

// On return, either the refusal is empty and there is at least one received line, or the refusal
// is set and there are none. ReceiptCheck::ok depends on this, so a new failure path must clear
// the lines and set a text.
ReceiptCheck confirmReceipt(const QVariantList &manifestLines, const QHash<QString, LineInput> &inputs)
{
    ReceiptCheck check;
    for (const QVariant &entry : manifestLines) {
        const QVariantMap line = entry.toMap();
        const QString lotId = text(line, QStringLiteral("processed_inventory_lot_id"));
        // A line without a processed lot id is skipped rather than refused, even if lineKey could
        // name it by its lot code.
        if (lotId.isEmpty())
            continue;
        // A line with no stored input gets a default LineInput, whose empty bay id is enough to
        // have the receipt refused.
        const LineInput input = inputs.value(lineKey(line));
        const auto weight = IntakeNumbers::parseDecimal(input.weightText.trimmed());
        if (!weight || *weight <= 0) {
            check.receivedLines.clear();
            check.refusal = QStringLiteral("Please enter valid received weight for all lines.");
            return check;
        }
        // Bags are not a reason for refusal: an unreadable count is sent as 0.
        const int bags = IntakeNumbers::parseWholeNumber(input.bagsText.trimmed()).value_or(0);
        if (input.bayId.isEmpty()) {
            check.receivedLines.clear();
            check.refusal = QStringLiteral("Please select a storage bay for all lines.");
            return check;
        }
        check.receivedLines.append(QVariantMap{{QStringLiteral("processed_inventory_lot_id"), lotId},
                                               {QStringLiteral("received_weight_kg"), *weight},
                                               {QStringLiteral("received_bag_count"), bags},
                                               {QStringLiteral("storage_location_id"), input.bayId}});
    }
    if (check.receivedLines.isEmpty())
        check.refusal = QStringLiteral("No grade lines available for reception.");
    return check;
}

// With an unconfirmed seal there is always a note to send; nullopt needs both an intact seal and
// blank text.
std::optional<QString> receiptNotes(const QString &typedNotes, bool sealIntact)
{
    QString notes = typedNotes.trimmed();
    if (!sealIntact)
        notes = notes.isEmpty() ? QStringLiteral("Seal not confirmed intact.") : QStringLiteral("Seal not confirmed intact. ") + notes;
    if (notes.isEmpty())
        return std::nullopt;
    return notes;
}

} // namespace GreenIntake
