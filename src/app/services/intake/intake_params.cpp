/*
 * Builds the named parameter objects sent to the intake procedures, and the operation ids and
 * storage paths that go with them. Every function works only on its arguments and returns a fresh
 * value, so there is no shared state and no order of calls, and no request is checked here: a
 * value out of range is passed on as it is. For a walk-in delivery one test, usesCoffeeCall,
 * decides both which keys receptionIntake writes and which of the two reasons
 * receptionDuplicateReason prefers, so the two stay in step.
 */
#include "services/intake/intake_params.h"

#include "services/intake/coffee_intake_grading.h"
#include "utils/safe_names.h"

#include <QtCore/QJsonArray>

namespace {

// Keeps "not given" apart from "given but blank": no value becomes JSON null, while a text of
// blanks is trimmed to the empty string. In both cases the key stays in the object.
QJsonValue paramsOptionalTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return QJsonValue(QJsonValue::Null);
    return text->trimmed();
}

} // namespace

// Coffee without a product form takes the general call, and so does a name like "green coffee",
// because the trimmed, lower-cased text must equal "coffee" exactly.
bool ReceptionIntakeRequest::usesCoffeeCall() const
{
    return commodity.trimmed().toLower() == QLatin1String("coffee") && productForm.has_value();
}

namespace IntakeParams {

QJsonObject completeFacilityIntake(const CompleteIntakeRequest &request)
{
    // The array is mixed: path strings first, one object last, so two paths give three elements
    // and no path still gives the grade object.
    QJsonArray evidence;
    for (const QString &path : request.evidencePaths)
        evidence.append(path);
    QJsonObject grade;
    grade.insert(QStringLiteral("assessment_grade"), request.intakeGrade.trimmed());
    evidence.append(grade);

    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), request.batchId.trimmed());
    params.insert(QStringLiteral("p_moisture_percent"), request.moisturePercent);
    params.insert(QStringLiteral("p_foreign_matter_percent"), request.foreignMatterPercent);
    params.insert(QStringLiteral("p_gross_weight_kg"), request.grossWeightKg);
    params.insert(QStringLiteral("p_tare_weight_kg"), request.tareWeightKg);
    params.insert(QStringLiteral("p_decision"), request.decisionCode);
    params.insert(QStringLiteral("p_reason"), request.reason.trimmed());
    params.insert(QStringLiteral("p_storage_location"), request.storageLocation.trimmed());
    params.insert(QStringLiteral("p_evidence"), evidence);
    params.insert(QStringLiteral("p_reuse_accepted_inspection"), request.reuseAcceptedInspection);
    params.insert(QStringLiteral("p_received_bags"), request.receivedBags);
    params.insert(QStringLiteral("p_client_operation_id"), request.clientOperationId);
    params.insert(QStringLiteral("p_bag_type_id"), request.bagType.id);
    return params;
}

// The evidence is the bare list of paths here; the grade has a key of its own, as a normalized
// code, and the readings travel as one object.
QJsonObject coffeeFormInspection(const CoffeeInspectionRequest &request)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), request.batchId.trimmed());
    params.insert(QStringLiteral("p_intake_grade"), CoffeeIntakeGradeCodes::normalizeCode(request.intakeGrade));
    params.insert(QStringLiteral("p_quality_measurements"), QJsonObject::fromVariantMap(request.qualityMeasurements));
    params.insert(QStringLiteral("p_gross_weight_kg"), request.grossWeightKg);
    params.insert(QStringLiteral("p_tare_weight_kg"), request.tareWeightKg);
    params.insert(QStringLiteral("p_decision"), request.decisionCode);
    params.insert(QStringLiteral("p_decision_reason"), request.reason.trimmed());
    // Storage is optional for an inspection and may go out as null; the receipt below always sends
    // a text.
    params.insert(QStringLiteral("p_storage_location"), paramsOptionalTrimmed(request.storageLocation));
    params.insert(QStringLiteral("p_evidence"), QJsonArray::fromStringList(request.evidencePaths));
    return params;
}

// Takes the net weight as a single figure, where the inspection sends gross and tare apart.
QJsonObject coffeeFormReceipt(const CoffeeReceiptRequest &request)
{
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), request.batchId.trimmed());
    params.insert(QStringLiteral("p_received_weight_kg"), request.receivedNetWeightKg);
    params.insert(QStringLiteral("p_received_bags"), request.receivedBags);
    params.insert(QStringLiteral("p_storage_location"), request.storageLocation.trimmed());
    params.insert(QStringLiteral("p_client_operation_id"), request.clientOperationId);
    params.insert(QStringLiteral("p_variance_reason"), paramsOptionalTrimmed(request.varianceReason));
    return params;
}

// Example: a coffee request with only the override reason "two torn" yields "two torn"; once a
// duplicate reason is given as well, that one is sent instead. With neither, the result is null.
QJsonValue receptionDuplicateReason(const ReceptionIntakeRequest &request)
{
    const bool coffee = request.usesCoffeeCall();
    // These are references into the request, so they hold only as long as it does; they are not
    // kept past this call.
    const std::optional<QString> &first = coffee ? request.duplicateReason : request.bagCountOverrideReason;
    const std::optional<QString> &second = coffee ? request.bagCountOverrideReason : request.duplicateReason;
    // A reason that is given but blank is sent as the empty text; the other is then unused.
    if (first)
        return first->trimmed();
    if (second)
        return second->trimmed();
    return QJsonValue(QJsonValue::Null);
}

QJsonObject receptionIntake(const ReceptionIntakeRequest &request)
{
    const bool coffee = request.usesCoffeeCall();
    QJsonObject params;
    params.insert(QStringLiteral("p_national_id"), request.nationalId.trimmed());
    params.insert(QStringLiteral("p_farmer_phone"), paramsOptionalTrimmed(request.farmerPhone));
    params.insert(QStringLiteral("p_plot_id"), request.plotId);
    // Exactly one of the two keys is present, as each call names the crop in its own way. The
    // fallback is not reached, since usesCoffeeCall already requires a product form.
    if (coffee)
        params.insert(QStringLiteral("p_product_form"), request.productForm.value_or(QString()));
    else
        params.insert(QStringLiteral("p_commodity"), request.commodity);
    // The calendar day is taken in local time: a moment of 22:30 UTC on 4 May is sent as 5 May on
    // a machine three hours ahead of UTC.
    params.insert(QStringLiteral("p_harvest_date"), request.harvestDate.toLocalTime().date().toString(Qt::ISODate));
    params.insert(QStringLiteral("p_delivery_party_type"),
                  request.deliveredByRepresentative ? QStringLiteral("representative") : QStringLiteral("farmer"));
    params.insert(QStringLiteral("p_representative_name"), paramsOptionalTrimmed(request.representativeName));
    params.insert(QStringLiteral("p_representative_phone"), paramsOptionalTrimmed(request.representativePhone));
    params.insert(QStringLiteral("p_representative_id_number"), paramsOptionalTrimmed(request.representativeIdNumber));
    params.insert(QStringLiteral("p_net_weight_kg"), request.netWeightKg);
    params.insert(QStringLiteral("p_bags"), request.bags);
    params.insert(QStringLiteral("p_bag_type_id"), request.bagType.id);
    params.insert(QStringLiteral("p_storage_location"), request.storageLocation);
    if (coffee) {
        params.insert(QStringLiteral("p_variety"), request.variety.trimmed());
        params.insert(QStringLiteral("p_intake_grade"), CoffeeIntakeGradeCodes::normalizeCode(request.intakeGrade));
        params.insert(QStringLiteral("p_quality_measurements"), QJsonObject::fromVariantMap(request.qualityMeasurements));
    } else {
        // The general call carries moisture and foreign matter twice, as parameters and inside the
        // measurements, so a change to one has to be made to the other. The request's own
        // qualityMeasurements map is not read in this branch.
        params.insert(QStringLiteral("p_moisture_percent"), request.moisturePercent);
        params.insert(QStringLiteral("p_foreign_matter_percent"), request.foreignMatterPercent);
        QJsonObject measurements;
        measurements.insert(QStringLiteral("moisture_percent"), request.moisturePercent);
        measurements.insert(QStringLiteral("foreign_matter_percent"), request.foreignMatterPercent);
        measurements.insert(QStringLiteral("crop_variety"), request.variety.trimmed());
        measurements.insert(QStringLiteral("assessment_grade"), request.intakeGrade.trimmed());
        // A missing or blank reason leaves its key out of the measurements, unlike
        // p_duplicate_reason below, which is present in either call even when it is null.
        const QString overrideReason = request.bagCountOverrideReason.value_or(QString()).trimmed();
        if (!overrideReason.isEmpty())
            measurements.insert(QStringLiteral("bag_count_override_reason"), overrideReason);
        const QString duplicate = request.duplicateReason.value_or(QString()).trimmed();
        if (!duplicate.isEmpty())
            measurements.insert(QStringLiteral("duplicate_intake_reason"), duplicate);
        params.insert(QStringLiteral("p_quality_measurements"), measurements);
    }
    params.insert(QStringLiteral("p_duplicate_reason"), receptionDuplicateReason(request));
    params.insert(QStringLiteral("p_client_operation_id"), request.clientOperationId);
    return params;
}

// The same four inputs always give the same id, so a repeated receipt can be recognised. Example:
// batch " B1 ", 60.5 kg, 2 bags, storage "A1" gives "receipt-B1-60.500-2-A1". The storage text
// goes in untrimmed, so a stray blank makes another id.
QString coopClientOperationId(const QString &batchId, double netWeightKg, int receivedBags,
                              const QString &storageLocation)
{
    return QStringLiteral("receipt-") + batchId.trimmed() + QLatin1Char('-') + QString::number(netWeightKg, 'f', 3)
        + QLatin1Char('-') + QString::number(receivedBags) + QLatin1Char('-') + storageLocation;
}

// Built from the time and a random number, not from the delivery, so a second call gives a new id;
// to repeat a submission under its id, keep the id from the first call.
QString receptionClientOperationId(qint64 microsecondsSinceEpoch, quint32 randomBelow999999)
{
    // The remainder keeps the number in 0 to 999998 whatever the caller passes: 999999 becomes 0.
    return QStringLiteral("reception-") + QString::number(microsecondsSinceEpoch) + QLatin1Char('-')
        + QString::number(randomBelow999999 % 999999u);
}

QString evidenceFileName(const QString &path)
{
    QString name = path;
    // Taking the later of the two separators handles either style and a mix of both; lastIndexOf
    // gives -1 for an absent one, so a plain name is left whole.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    // Reached for an empty path and for one that ends in a separator, such as "photos/".
    if (name.isEmpty())
        return QStringLiteral("evidence.bin");
    return SafeNames::asciiToken(name);
}

QString evidencePathSegment(const QString &text)
{
    const QString segment = SafeNames::asciiToken(text);
    // The test runs on the converted text because dots are kept by the conversion, so "." and ".."
    // come through it unchanged and would otherwise act as folder steps.
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return QStringLiteral("_");
    return segment;
}

// Joins the parts as given, so outside text has to go through evidencePathSegment or
// evidenceFileName first. The time in front of the name keeps two files of the same name apart, as
// in "intake/batch/B7/1700000000000000-a.jpg".
QString evidenceStoragePath(const QString &prefix, const QString &objectType, const QString &objectId,
                            qint64 microsecondsSinceEpoch, const QString &fileName)
{
    return prefix + QLatin1Char('/') + objectType + QLatin1Char('/') + objectId + QLatin1Char('/')
        + QString::number(microsecondsSinceEpoch) + QLatin1Char('-') + fileName;
}

} // namespace IntakeParams
