/*
 * Turns a list of batches into what the register shows: it filters them, groups them by local day
 * and words the texts of headings, cards, passport and receipt. groups runs matches on each batch,
 * sorts what is left and cuts the sorted list into days; formatDateGroup and groupSummary then
 * word one day. receiptValues fills the receipt from the same helpers that serve the cards, so
 * moisture and coffee form read alike in both. The functions keep no state between calls, and the
 * current day is passed in.
 */
#include "services/farmer/sealed_batch_rules.h"

#include "l10n/counted_nouns.h"

#include "services/coffee_product_form.h"
#include "utils/json_numbers.h"

#include <QtCore/QLocale>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace {

// QString::number ignores the locale: a point, no group separators, so 1250.04 gives "1250.0".
QString sealedOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString sealedNoDecimals(double value)
{
    return QString::number(value, 'f', 0);
}

// Halves away from zero; none for a value no integer holds.
std::optional<qint64> sealedRounded(double value)
{
    return JsonNumbers::toWhole(std::round(value));
}

// A fixed locale keeps month names, weekdays and AM/PM in English whatever the device is set to.
QLocale sealedEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

} // namespace

namespace SealedBatches {

QStringList commodityOptions(const QList<BatchItem> &batches)
{
    QStringList out{QStringLiteral("All")};
    QSet<QString> seen;
    for (const BatchItem &b : batches) {
        const QString c = b.commodity.trimmed();
        // Trimming comes before both tests: "Coffee ", "", "Maize", "Coffee" gives All, Coffee,
        // Maize.
        if (c.isEmpty() || seen.contains(c))
            continue;
        seen.insert(c);
        out.append(c);
    }
    return out;
}

bool matches(const BatchItem &batch, const Filter &filter)
{
    // "All" in exactly this spelling switches the test off. Other values are compared trimmed and
    // without regard to case, so "coffee " passes a batch of "Coffee".
    if (filter.commodity != QLatin1String("All")
        && batch.commodity.trimmed().toLower() != filter.commodity.trimmed().toLower())
        return false;
    // Read once for both the status filter and the search, so the two agree on the status of a
    // batch.
    const QString status = batch.effectiveStatus();
    if (filter.status != QLatin1String("All") && status.trimmed().toLower() != filter.status.trimmed().toLower())
        return false;
    // A search of blanks only counts as no search. The whole text must stand within a single
    // field; its words are not looked up separately.
    const QString q = filter.search.trimmed().toLower();
    if (!q.isEmpty()) {
        const bool found = batch.batchId.toLower().contains(q) || batch.commodity.toLower().contains(q)
            || batch.plotName.toLower().contains(q) || status.toLower().contains(q) || batch.variety.toLower().contains(q);
        if (!found)
            return false;
    }
    return true;
}

double DayGroup::totalWeight() const
{
    double total = 0;
    for (const BatchItem &b : batches)
        total += b.weight;
    return total;
}

QList<DayGroup> groups(const QList<BatchItem> &batches, const Filter &filter)
{
    QList<BatchItem> kept;
    for (const BatchItem &b : batches) {
        if (matches(b, filter))
            kept.append(b);
    }
    // The stable sort leaves batches with equal timestamps in their incoming order. The comparison
    // must stay strict: with >= equal elements would break the ordering std::stable_sort requires.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const BatchItem &a, const BatchItem &b) { return a.timestamp > b.timestamp; });
    // Sorted newest first, the batches of one day stand together.
    QList<DayGroup> out;
    for (const BatchItem &b : kept) {
        // The sort goes by instant, the day by the local zone: 22:30 UTC at UTC+3 is 01:30 and
        // belongs to the next day.
        const QDate day = b.timestamp.toLocalTime().date();
        // Only the last group is compared, which is enough because of the sort. The empty test
        // must come first, as last() needs an element.
        if (out.isEmpty() || out.last().date != day) {
            DayGroup g;
            g.date = day;
            out.append(g);
        }
        out.last().batches.append(b);
    }
    return out;
}

QString formatDateGroup(const QDate &date, const QDate &today)
{
    const QLocale en = sealedEnglish();
    // Positive for a day before today: 3 March seen from 4 March gives 1. A future date gives a
    // negative count and falls through to the weekday forms.
    const qint64 days = date.daysTo(today);
    if (days == 0)
        return QStringLiteral("Today · ") + en.toString(date, QStringLiteral("d MMM yyyy"));
    // Stands before the year test, so on 1 January the day before is still "Yesterday", shown with
    // its own year.
    if (days == 1)
        return QStringLiteral("Yesterday · ") + en.toString(date, QStringLiteral("d MMM yyyy"));
    if (date.year() == today.year())
        return en.toString(date, QStringLiteral("dddd, d MMMM"));
    return en.toString(date, QStringLiteral("dddd, d MMMM yyyy"));
}

QString groupSummary(const DayGroup &group)
{
    const int n = int(group.batches.size());
    return QStringLiteral("· ") + QString::number(n) + QLatin1Char(' ')
        + (n == 1 ? QStringLiteral("batch") : QStringLiteral("batches")) + QStringLiteral(" (")
        + sealedOneDecimal(group.totalWeight()) + QStringLiteral(" kg)");
}

QString headerChip(const QList<BatchItem> &batches)
{
    // Sums the list as handed in; no filter is applied here.
    double total = 0;
    for (const BatchItem &b : batches)
        total += b.weight;
    // The screen is English in every language: its counts stay English counts.
    return L10n::countOf(nullptr, batches.size(), L10n::Noun::batch) + QStringLiteral(" · ") + sealedNoDecimals(total)
        + QStringLiteral(" kg");
}

QString bagsText(const BatchItem &batch)
{
    return L10n::countOf(nullptr, batch.bags, L10n::Noun::bag);
}

bool isCoffee(const BatchItem &batch)
{
    return batch.commodity.trimmed().toLower() == QLatin1String("coffee");
}

QString coffeeFormLabel(const std::optional<QString> &productForm)
{
    return coffeeProductFormLabel(productForm);
}

QString farmerMoisture(const BatchItem &batch)
{
    // Coffee does not fall back on the measured moisture. A declared 0 is shown as "0.0%", since
    // only a missing value counts as undeclared, while for other commodities 0 means not recorded.
    if (isCoffee(batch)) {
        if (!batch.declaredMoisturePercent)
            return QStringLiteral("Not declared at harvest");
        return sealedOneDecimal(*batch.declaredMoisturePercent) + QLatin1Char('%');
    }
    if (batch.moisture > 0)
        return sealedOneDecimal(batch.moisture) + QLatin1Char('%');
    return QStringLiteral("Not recorded");
}

QString bagSnapshotLabel(const BatchItem &batch)
{
    if (batch.bagTypeName && !batch.bagTypeName->trimmed().isEmpty()) {
        QString text = *batch.bagTypeName;
        if (batch.bagStandardWeightKg)
            text += QStringLiteral(" (") + sealedNoDecimals(*batch.bagStandardWeightKg) + QStringLiteral(" kg)");
        // The partial weight appears only beside a full count: a 60 kg "Jute" type with 3 full and
        // 12.5 partial gives "Jute (60 kg) - 3 full + 12.5 kg partial".
        if (batch.fullBagCount) {
            text += QStringLiteral(" - ") + QString::number(*batch.fullBagCount) + QStringLiteral(" full");
            if (batch.partialBagWeightKg && *batch.partialBagWeightKg > 0)
                text += QStringLiteral(" + ") + sealedOneDecimal(*batch.partialBagWeightKg) + QStringLiteral(" kg partial");
        }
        return text;
    }
    // Without a bag type the weight per bag is estimated; testing the bags first avoids a division
    // by zero. 750 kg in 12 bags is 62.5, shown as "~63 kg/bag".
    if (batch.bags > 0 && batch.weight > 0) {
        if (const std::optional<qint64> perBag = sealedRounded(batch.weight / batch.bags))
            return QStringLiteral("Standard bag (~") + QString::number(*perBag) + QStringLiteral(" kg/bag)");
    }
    return QStringLiteral("Standard bag");
}

QString receiptPackaging(const BatchItem &batch)
{
    if (batch.bagTypeName && !batch.bagTypeName->trimmed().isEmpty()) {
        QString text = *batch.bagTypeName;
        if (batch.bagStandardWeightKg)
            text += QStringLiteral(" (") + sealedNoDecimals(*batch.bagStandardWeightKg) + QStringLiteral(" KG)");
        return text;
    }
    if (batch.bags > 0 && batch.weight > 0) {
        if (const std::optional<qint64> perBag = sealedRounded(batch.weight / batch.bags))
            return QStringLiteral("Standard bag (~") + QString::number(*perBag) + QStringLiteral(" KG)");
    }
    return QStringLiteral("Standard Bag");
}

QString statusBadge(const BatchItem &batch)
{
    return batch.effectiveStatus().replace(QLatin1Char('_'), QLatin1Char(' ')).toUpper();
}

QString timeText(const QDateTime &time)
{
    return sealedEnglish().toString(time.toLocalTime().time(), QStringLiteral("h:mm AP"));
}

QString sealedText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return sealedEnglish().toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + timeText(local);
}

ReceiptValues receiptValues(const BatchItem &batch)
{
    ReceiptValues v;
    const bool coffee = isCoffee(batch);
    v.bagStandard = receiptPackaging(batch);
    v.totalBags = batch.bags;
    v.batchId = batch.batchId;
    v.commodity = batch.commodity;
    // Without a full count every bag is taken as full, and the partial weight below falls back to
    // 0.
    v.fullBags = batch.fullBagCount.value_or(batch.bags);
    // An empty grade leaves the field unset, whereas plot, variety and warehouse get a default
    // text.
    if (!batch.grade.isEmpty())
        v.grade = batch.grade;
    v.netWeightKg = batch.weight;
    v.partialBagWeightKg = batch.partialBagWeightKg.value_or(0);
    v.measurementValue = farmerMoisture(batch);
    // Value and label follow the same coffee test, so a declared figure is not printed as a
    // measured one.
    v.measurementLabel = coffee ? QStringLiteral("Farmer-declared moisture") : QStringLiteral("Moisture level");
    v.plotName = batch.plotName.isEmpty() ? QStringLiteral("Primary Plot") : batch.plotName;
    if (coffee)
        v.coffeeFormLabel = coffeeFormLabel(batch.productForm);
    v.qrText = batch.qrCodeData;
    v.variety = batch.variety.isEmpty() ? QStringLiteral("Standard") : batch.variety;
    v.warehouseLocation = batch.warehouseLocation.isEmpty() ? QStringLiteral("Warehouse A") : batch.warehouseLocation;
    return v;
}

bool plotVerified(const QList<PlotItem> &plots, const QString &plotName)
{
    // Stays false when no plot bears the name, so an unknown plot does not count as verified.
    // Names are compared exactly, including case and blanks.
    bool any = false;
    for (const PlotItem &plot : plots) {
        if (plot.name != plotName)
            continue;
        if (!plot.isVerified())
            return false;
        any = true;
    }
    return any;
}

} // namespace SealedBatches
