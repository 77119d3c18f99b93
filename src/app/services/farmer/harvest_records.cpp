/*
 * Turns a harvest input into a sealed batch item and into the JSON map the backend receives. Only
 * validate checks the input, so it has to run before makeBatch and payload, which copy what they
 * are given. newBatchId and newToken supply the identity, and labelOf turns the token into the
 * label that makeBatch stores. payload takes the finished batch and the bare token, so the batch's
 * label must have been made from that same token.
 */
#include "services/farmer/harvest_records.h"

#include "services/coffee_product_form.h"
#include "services/farmer/local_iso_time.h"

#include <QtCore/QLocale>
#include <QtCore/QRandomGenerator>

#include <cmath>

namespace {

// Both ends count as in range: 0 and 100 pass, while NaN and the infinities fail.
bool harvestPercentInRange(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 100;
}

// The match is exact, letter case included, so callers trim the code first.
bool isIntakeFormCode(const QString &code)
{
    return code == QLatin1String(CoffeeProductForm::cherry) || code == QLatin1String(CoffeeProductForm::wetParchment)
        || code == QLatin1String(CoffeeProductForm::dryParchment) || code == QLatin1String(CoffeeProductForm::greenBeans);
}

} // namespace

namespace HarvestRecords {

BagTypeOption platformBagType()
{
    BagTypeOption option;
    option.id = QStringLiteral("platform-60kg-sisal");
    option.displayName = QStringLiteral("Standard 60 kg sisal bag");
    option.standardWeightKg = 60;
    return option;
}

void validate(const HarvestBatchInput &input)
{
    if (input.plotId.trimmed().isEmpty())
        throw HarvestRangeError();
    // NaN <= 0 is false, so without the finite test a NaN weight would pass.
    if (!std::isfinite(input.weight) || input.weight <= 0)
        throw HarvestRangeError();
    if (input.bags < 1)
        throw HarvestRangeError();
    // This is tested even when a product form is given and payload will leave the moisture out;
    // the default of 0 passes.
    if (!harvestPercentInRange(input.moisture))
        throw HarvestRangeError();
    // A form that is present but empty is not one of the four codes and throws. The commodity is
    // compared trimmed and lower-cased, so " COFFEE " is accepted with a form.
    if (input.productForm) {
        if (!isIntakeFormCode(input.productForm->trimmed()) || input.commodity.trimmed().toLower() != QLatin1String("coffee"))
            throw HarvestRangeError();
    }
    if (input.declaredMoisturePercent && !harvestPercentInRange(*input.declaredMoisturePercent))
        throw HarvestRangeError();
    // A declared moisture without a product form gets past this rule; payload then leaves it out.
    if (input.productForm && input.declaredMoisturePercent) {
        const QString form = input.productForm->trimmed();
        if (form == QLatin1String(CoffeeProductForm::cherry) || form == QLatin1String(CoffeeProductForm::wetParchment))
            throw HarvestRangeError();
    }
}

QString newBatchId(const QDateTime &now)
{
    // The clock reading has whole milliseconds, so two ids made within the same millisecond share
    // this part and differ only by the random draw.
    const qint64 micros = LocalIsoTime::microsecondsOf(now);
    const quint32 draw = QRandomGenerator::system()->bounded(2147483647u);
    return QStringLiteral("BATCH-") + QString::number(micros, 36).toUpper() + QLatin1Char('-')
        + QString::number(draw, 36).toUpper();
}

QString newToken()
{
    QString token;
    token.reserve(tokenLength);
    // Each draw gives exactly one digit, 10 becoming "a", so the token has tokenLength digits and
    // carries 4 random bits in each, 256 in all.
    for (int i = 0; i < tokenLength; ++i)
        token.append(QString::number(QRandomGenerator::system()->bounded(16u), 16));
    return token;
}

BatchItem makeBatch(const HarvestBatchInput &input, const QString &batchId, const QString &label,
                    const QDateTime &timestamp)
{
    BatchItem batch;
    batch.batchId = batchId;
    batch.plotName = input.plotName;
    batch.commodity = input.commodity;
    batch.weight = input.weight;
    batch.bags = input.bags;
    batch.qrCodeData = label;
    batch.timestamp = timestamp;
    batch.isSealed = true;
    batch.moisture = input.moisture;
    // validate accepts blanks around the code, so they are removed here. An absent form stays
    // unset, and payload uses that to choose which moisture to send.
    if (input.productForm)
        batch.productForm = input.productForm->trimmed();
    batch.declaredMoisturePercent = input.declaredMoisturePercent;
    batch.variety = input.variety;
    batch.warehouseLocation = input.warehouseLocation;
    batch.bagTypeId = input.bagType.id;
    batch.bagTypeName = input.bagType.displayName;
    batch.bagStandardWeightKg = input.bagType.standardWeightKg;
    batch.fullBagCount = input.fullBagCount;
    batch.partialBagWeightKg = input.partialBagWeightKg;
    return batch;
}

// Reads some values from the batch and others from the input, so both must describe the same
// harvest: pass the input that makeBatch was given.
QJsonObject payload(const BatchItem &batch, const HarvestBatchInput &input, const QString &farmerPhone,
                    const QString &token)
{
    QJsonObject p;
    p.insert(QStringLiteral("batch_id"), batch.batchId);
    p.insert(QStringLiteral("farmer_phone"), farmerPhone);
    p.insert(QStringLiteral("plot_id"), input.plotId);
    p.insert(QStringLiteral("plot_name"), input.plotName);
    p.insert(QStringLiteral("commodity"), input.commodity);
    p.insert(QStringLiteral("weight"), batch.weight);
    p.insert(QStringLiteral("bags"), batch.bags);
    p.insert(QStringLiteral("bag_type_id"), input.bagType.id);
    p.insert(QStringLiteral("bag_type_name"), input.bagType.displayName);
    p.insert(QStringLiteral("bag_standard_weight_kg"), input.bagType.standardWeightKg);
    p.insert(QStringLiteral("full_bag_count"), input.fullBagCount);
    p.insert(QStringLiteral("partial_bag_weight_kg"), input.partialBagWeightKg);
    // The key is sent in either case, with an explicit null when no reason was given.
    if (input.bagCountOverrideReason)
        p.insert(QStringLiteral("bag_count_override_reason"), input.bagCountOverrideReason->trimmed());
    else
        p.insert(QStringLiteral("bag_count_override_reason"), QJsonValue::Null);
    p.insert(QStringLiteral("qr_code_data"), batch.qrCodeData);
    p.insert(QStringLiteral("qr_token"), token);
    p.insert(QStringLiteral("batch_status"), QStringLiteral("sealed"));
    p.insert(QStringLiteral("is_sealed"), true);
    p.insert(QStringLiteral("variety"), input.variety);
    p.insert(QStringLiteral("warehouse_location"), input.warehouseLocation);
    p.insert(QStringLiteral("timestamp"), LocalIsoTime::format(batch.timestamp));
    // A cocoa batch sends moisture alone; a green bean batch with 11.5 declared sends product_form
    // and declared_moisture_percent, and its moisture field stays behind.
    if (!batch.productForm) {
        p.insert(QStringLiteral("moisture"), batch.moisture);
    } else {
        p.insert(QStringLiteral("product_form"), *batch.productForm);
        if (batch.declaredMoisturePercent)
            p.insert(QStringLiteral("declared_moisture_percent"), *batch.declaredMoisturePercent);
    }
    return p;
}

QString shortestDecimal(double value)
{
    // The 'f' format keeps exponents out of the text, so 1000000 reads "1000000" and 0.1 reads
    // "0.1".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString harvestActivityTitle(double weight, const QString &commodity)
{
    QString number = shortestDecimal(weight);
    // The shortest form of 25 is "25", which becomes "25.0", while 25.5 stays as it is. Infinity
    // equals its own truncation, so without the finite test it would gain a ".0" too.
    if (std::isfinite(weight) && weight == std::trunc(weight))
        number += QStringLiteral(".0");
    return QStringLiteral("Harvested ") + number + QStringLiteral("kg ") + commodity;
}

QString harvestActivityDetails(const QString &batchId)
{
    return QStringLiteral("Batch sealed — ") + batchId;
}

} // namespace HarvestRecords
