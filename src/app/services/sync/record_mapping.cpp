/*
 * Copies activities, plots and harvest batches field by field between loosely typed map entries
 * and typed records; activities go both ways, the other two only from entry to record. Each
 * conversion stands alone, with no shared state and no required order of calls. Plain fields fall
 * back to the empty or zero value when their key is missing, while optional fields stay unset, so
 * "not given" survives the conversion. The owner's phone is passed in by the caller and stamped on
 * each record built from an entry.
 */
#include "services/sync/record_mapping.h"

#include "utils/json_numbers.h"

#include <QtCore/QVariantList>

namespace RecordMapping {

namespace {

// Gives no value for a missing key or a null, but keeps an empty text that is present as a value
// of its own.
std::optional<QString> optText(const QVariantMap &m, const char *key)
{
    const QVariant v = m.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

// Keeps "not given" apart from zero: a missing weight stays unset, while a stored 0 becomes 0.0.
std::optional<double> optReal(const QVariantMap &m, const char *key)
{
    const QVariant v = m.value(QLatin1String(key));
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

// The reverse of activityItem for the keys written here, so a key renamed in one must be renamed
// in the other. The owner's phone is not put into the entry.
QVariantMap activityEntry(const ActivityItem &item)
{
    QVariantMap e;
    e.insert(QStringLiteral("id"), item.activityId.value());
    e.insert(QStringLiteral("type"), item.type.value());
    // The names differ on the two sides: the record's description is the entry's "title", and
    // activityItem maps it back.
    e.insert(QStringLiteral("title"), item.description.value());
    e.insert(QStringLiteral("timestamp"), item.timestamp.value());
    e.insert(QStringLiteral("isSynced"), item.isSynced.value());
    e.insert(QStringLiteral("details"), item.details.value());
    // Unset optionals add no key at all, which activityItem reads back as unset.
    if (item.photoPath)
        e.insert(QStringLiteral("photoPath"), *item.photoPath);
    if (item.isEuCompliant)
        e.insert(QStringLiteral("isEuCompliant"), *item.isEuCompliant);
    if (item.complianceDetails)
        e.insert(QStringLiteral("complianceDetails"), *item.complianceDetails);
    return e;
}

ActivityItem activityItem(const QVariantMap &entry, const QString &ownerPhone)
{
    ActivityItem item;
    item.activityId = entry.value(QStringLiteral("id")).toString();
    item.type = entry.value(QStringLiteral("type")).toString();
    item.description = entry.value(QStringLiteral("title")).toString();
    item.details = entry.value(QStringLiteral("details")).toString();
    item.timestamp = entry.value(QStringLiteral("timestamp")).toDateTime();
    item.isSynced = entry.value(QStringLiteral("isSynced")).toBool();
    item.photoPath = optText(entry, "photoPath");
    // The null test matters because toBool() turns null into false, which would record an unknown
    // result as not compliant.
    if (entry.contains(QStringLiteral("isEuCompliant")) && !entry.value(QStringLiteral("isEuCompliant")).isNull())
        item.isEuCompliant = entry.value(QStringLiteral("isEuCompliant")).toBool();
    // In the same way, a missing list stays unset and does not become an empty one.
    if (entry.contains(QStringLiteral("complianceDetails")) && !entry.value(QStringLiteral("complianceDetails")).isNull())
        item.complianceDetails = entry.value(QStringLiteral("complianceDetails")).toStringList();
    item.userPhone = ownerPhone;
    return item;
}

Plot plotRecord(const QVariantMap &entry, const QString &ownerPhone)
{
    Plot plot;
    plot.plotId = entry.value(QStringLiteral("id")).toString();
    plot.name = entry.value(QStringLiteral("name")).toString();
    plot.tenureType = entry.value(QStringLiteral("tenureType")).toString();
    plot.area = entry.value(QStringLiteral("area")).toDouble();
    plot.verificationStatus = optText(entry, "verificationStatus");
    const QDateTime submitted = entry.value(QStringLiteral("submittedAt")).toDateTime();
    // A missing or unreadable date converts to an invalid QDateTime, which must not be stored as a
    // submission time.
    if (submitted.isValid())
        plot.submittedAt = submitted;
    const QVariantList points = entry.value(QStringLiteral("boundaryPoints")).toList();
    // Points keep their order, which gives the boundary its shape. A coordinate missing from a
    // point reads as 0.0, and an entry without points leaves the boundary empty.
    for (const QVariant &p : points) {
        const QVariantMap m = p.toMap();
        plot.boundaryPoints.append(MapPoint{m.value(QStringLiteral("latitude")).toDouble(),
                                            m.value(QStringLiteral("longitude")).toDouble()});
    }
    plot.userPhone = ownerPhone;
    return plot;
}

HarvestBatch batchRecord(const QVariantMap &entry, const QString &ownerPhone)
{
    HarvestBatch b;
    b.batchId = entry.value(QStringLiteral("id")).toString();
    b.plotName = entry.value(QStringLiteral("plotName")).toString();
    b.commodity = entry.value(QStringLiteral("commodity")).toString();
    b.weight = entry.value(QStringLiteral("weight")).toDouble();
    b.bags = entry.value(QStringLiteral("bags")).toLongLong();
    b.qrCodeData = entry.value(QStringLiteral("qrCodeData")).toString();
    b.timestamp = entry.value(QStringLiteral("timestamp")).toDateTime();
    b.isSealed = entry.value(QStringLiteral("isSealed")).toBool();
    b.grade = entry.value(QStringLiteral("grade")).toString();
    b.moisture = entry.value(QStringLiteral("moisture")).toDouble();
    b.productForm = optText(entry, "productForm");
    // Kept apart from `moisture`, which reads as 0 when missing; this one stays unset.
    b.declaredMoisturePercent = optReal(entry, "declaredMoisturePercent");
    b.variety = entry.value(QStringLiteral("variety")).toString();
    b.warehouseLocation = entry.value(QStringLiteral("warehouseLocation")).toString();
    b.marketPrice = entry.value(QStringLiteral("marketPrice")).toDouble();
    b.grossEarnings = entry.value(QStringLiteral("grossEarnings")).toDouble();
    b.deductions = entry.value(QStringLiteral("deductions")).toDouble();
    b.netPayment = entry.value(QStringLiteral("netPayment")).toDouble();
    b.bagTypeId = optText(entry, "bagTypeId");
    b.bagTypeName = optText(entry, "bagTypeName");
    b.bagStandardWeightKg = optReal(entry, "bagStandardWeightKg");
    // Without the key the field keeps the default of a new HarvestBatch, and wholeNumber is not
    // asked to convert a missing value.
    if (entry.contains(QStringLiteral("fullBagCount")))
        b.fullBagCount = JsonNumbers::wholeNumber(entry.value(QStringLiteral("fullBagCount")));
    b.partialBagWeightKg = optReal(entry, "partialBagWeightKg");
    b.userPhone = ownerPhone;
    return b;
}

} // namespace RecordMapping
