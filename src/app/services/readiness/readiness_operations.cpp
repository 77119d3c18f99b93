// The facility readiness operations: reading and changing the reception set-up of the
// operator's facility.
#include "services/app_state.h"

#include "l10n/money_format.h"
#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "services/exporter/exporter_errors.h"
#include "services/readiness/readiness_log.h"
#include "services/readiness/readiness_rules.h"
#include "utils/state_error.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

// The one definition of the category that readiness_log.h declares. The text is the name that Qt's
// logging filter rules match, so changing it detaches existing rules.
Q_LOGGING_CATEGORY(lcReadiness, "kavendu.readiness")

namespace {

const QString kReadinessNoFacility = QStringLiteral("No active facility is assigned.");
// Used for the call and for its log lines, so the log names the procedure that was really called.
const QString kCurrencyProcedure = QStringLiteral("update_facility_operating_currency");

// Table reads go through this client directly, while procedure calls go through
// AppState::backendRpc.
SupabaseClient &readinessClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// The order here is the order of the records from loadFacilityCoffeeFormReadiness. The codes are
// compared with the product_form values of both tables, so a form left out of this list is not
// reported even when it has rows.
const char *const kReadinessCoffeeForms[] = {"coffee_cherry", "wet_parchment", "dry_parchment", "green_coffee_beans"};

// An absent value becomes an explicit JSON null, so the key stays in the parameters instead of
// dropping out.
QJsonValue readinessOptionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString readinessCompactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The downcast is unchecked and holds because AppState derives from this class. The protected
// constructor and destructor keep a plain AppStateReadiness from being created on its own. The
// cast also needs the full AppState definition, which is why app_state.h is included.
AppState &AppStateReadiness::readinessCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateReadiness::readinessCore() const
{
    return static_cast<const AppState &>(*this);
}

// ---- Reading ----

QCoro::Task<QList<QVariantMap>> AppStateReadiness::loadFacilityBagTypeCatalog()
{
    AppState &s = readinessCore();
    // The guard stands before the first co_await, so a refusal sends nothing. As this is a
    // coroutine, the exception is stored in the task and reaches the caller when it awaits the
    // result.
    s.requireOnlineAggregator(QStringLiteral("Bag type setup"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_facility_bag_type_catalog"));
    co_return AppState::jsonListOfMaps(reply);
}

QCoro::Task<QVariantMap> AppStateReadiness::loadFacilityAutoLottingRule()
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Automatic lotting setup"));
    // The backend scopes the table to the caller's facility: at most one row comes back.
    const QJsonArray rows = co_await readinessClient()
                                .from(QStringLiteral("facility_auto_lotting_rules"))
                                .select(QStringLiteral("enabled, target_lot_weight_kg, daily_cycle"))
                                .limit(1)
                                .rows();
    // Testing isEmpty first matters because first() must not be called on an empty array. A first
    // element that is not an object is treated like a missing row and gives the default rule.
    if (!rows.isEmpty() && rows.first().isObject())
        co_return rows.first().toObject().toVariantMap();
    co_return ReadinessRules::defaultAutoLottingRule();
}

QCoro::Task<QList<QVariantMap>> AppStateReadiness::loadLegacyCoffeeBatchesForReview()
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Legacy Coffee review"));
    const std::optional<QString> facilityId = co_await s.lookupCurrentFacilityId();
    // Without a facility there is no value for the filter below, so the load stops instead of
    // returning an empty list that would look like "nothing to review".
    if (!facilityId)
        throw StateError(kReadinessNoFacility);
    // Unlike the auto lotting read, this query names the facility itself. Descending order on
    // timestamp puts the newest batch first.
    const QJsonArray rows = co_await readinessClient()
                                .from(QStringLiteral("harvest_batches"))
                                .select(QStringLiteral("batch_id, plot_name, farmer_phone, weight, timestamp"))
                                .eq(QStringLiteral("receiving_facility_id"), *facilityId)
                                .eq(QStringLiteral("product_form"), QStringLiteral("legacy_unknown"))
                                .order(QStringLiteral("timestamp"), false)
                                .rows();
    co_return AppState::jsonListOfMaps(rows);
}

QCoro::Task<QList<QVariantMap>> AppStateReadiness::loadFacilityCoffeeFormReadiness()
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Coffee form readiness"));
    const std::optional<QString> facilityId = co_await s.lookupCurrentFacilityId();
    if (!facilityId)
        throw StateError(kReadinessNoFacility);
    SupabaseClient &client = readinessClient();
    // The two reads run one after the other, and a failure in either ends the load with no partial
    // list.
    const QJsonArray enabledRows = co_await client.from(QStringLiteral("facility_enabled_coffee_forms"))
                                       .select(QStringLiteral("product_form, enabled"))
                                       .eq(QStringLiteral("facility_id"), *facilityId)
                                       .rows();
    const QJsonArray policyRows = co_await client.from(QStringLiteral("facility_coffee_form_policies"))
                                      .select(QStringLiteral("product_form, policy_id, version, active"))
                                      .eq(QStringLiteral("facility_id"), *facilityId)
                                      .eq(QStringLiteral("active"), true)
                                      .rows();
    // Indexed by form so the loop below can look each one up. insert replaces an earlier entry, so
    // if two active policies came back for one form, the later row would win.
    QHash<QString, QVariantMap> policies;
    for (const QVariantMap &row : AppState::jsonListOfMaps(policyRows))
        policies.insert(ReadinessRules::valueText(row.value(QStringLiteral("product_form"))), row);
    QHash<QString, bool> enabled;
    for (const QVariantMap &row : AppState::jsonListOfMaps(enabledRows))
        enabled.insert(ReadinessRules::valueText(row.value(QStringLiteral("product_form"))),
                       ReadinessRules::isTrue(row.value(QStringLiteral("enabled"))));
    QList<QVariantMap> forms;
    // The fixed list drives the result, not the rows. If the tables hold just an enabled row and
    // an active policy for green_coffee_beans, the first three records read enabled false with a
    // null policy, and the fourth reads enabled true with its policy map.
    for (const char *code : kReadinessCoffeeForms) {
        const QString form = QLatin1String(code);
        QVariantMap record;
        record.insert(QStringLiteral("product_form"), form);
        record.insert(QStringLiteral("enabled"), enabled.value(form, false));
        // An invalid QVariant stands for "no policy"; an empty map would look like a policy
        // without fields.
        record.insert(QStringLiteral("policy"), policies.contains(form) ? QVariant(policies.value(form)) : QVariant());
        forms.append(record);
    }
    co_return forms;
}

void AppStateReadiness::applyOperatingCurrencyFromFacilityRecord(const QVariantMap &facilityRecord)
{
    AppState &s = readinessCore();
    const QVariant held = facilityRecord.value(QStringLiteral("operating_currency_code"));
    // Stays empty for a missing or null field, so that normalizeCurrencyCode can tell "no value"
    // from a text. No value reads as "KES", so a record without the field moves a facility held as
    // "USD" to "KES".
    std::optional<QString> text;
    if (held.isValid() && !held.isNull())
        text = held.toString();
    const QString code = ::normalizeCurrencyCode(text);
    // Both sides are compared in normalised form, so a mere difference in spelling that
    // normalising removes does not notify listeners.
    if (code == s.operatingCurrency)
        return;
    s.operatingCurrency = code;
    s.notifyListeners();
}

// ---- Changing ----

QCoro::Task<> AppStateReadiness::setFacilityGradeStorageDefault(QString grade, QString locationId)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Grade storage default"));
    // The keys are the procedure's parameter names, and PostgREST finds the function by them.
    // Renaming one here without the backend makes the call fail, while the order of the inserts
    // has no effect.
    QJsonObject params;
    params.insert(QStringLiteral("p_grade"), grade);
    params.insert(QStringLiteral("p_location_id"), locationId);
    co_await s.backendRpc(QStringLiteral("set_facility_grade_storage_default"), params);
}

QCoro::Task<> AppStateReadiness::setFacilityStorageLocationSettings(QString locationId, QString storageMethod,
                                                                     QString storagePurpose)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Storage location settings"));
    // All three values are sent each time and exactly as given, so a caller changing one setting
    // must pass the current value of the other.
    QJsonObject params;
    params.insert(QStringLiteral("p_location_id"), locationId);
    params.insert(QStringLiteral("p_storage_method"), storageMethod);
    params.insert(QStringLiteral("p_storage_purpose"), storagePurpose);
    co_await s.backendRpc(QStringLiteral("set_facility_storage_location_settings"), params);
}

QCoro::Task<> AppStateReadiness::createFacilityStorageLocation(QString locationCode, double capacityKg)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Storage location setup"));
    QJsonObject params;
    // Blanks around the code are removed, but neither the code nor the capacity is checked here. A
    // refusal by the backend reaches the caller as its own error.
    params.insert(QStringLiteral("p_location_code"), locationCode.trimmed());
    params.insert(QStringLiteral("p_capacity_kg"), capacityKg);
    co_await s.backendRpc(QStringLiteral("create_facility_storage_location"), params);
}

QCoro::Task<QString> AppStateReadiness::createFacilityBagType(QString name, double standardWeightKg)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Bag type setup"));
    QJsonObject params;
    params.insert(QStringLiteral("p_name"), name.trimmed());
    params.insert(QStringLiteral("p_standard_weight_kg"), standardWeightKg);
    // This method takes no tare, so null is sent in its place; configureFacilityBagType is the
    // method that can send one.
    params.insert(QStringLiteral("p_tare_weight_kg"), QJsonValue(QJsonValue::Null));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("create_facility_bag_type"), params);
    co_return ReadinessRules::valueText(reply.toVariant());
}

QCoro::Task<> AppStateReadiness::configureFacilityBagType(QString bagTypeId, bool active, std::optional<double> standardWeightKg,
                                                           std::optional<double> tareWeightKg)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Bag type setup"));
    QJsonObject params;
    params.insert(QStringLiteral("p_bag_type_id"), bagTypeId);
    params.insert(QStringLiteral("p_active"), active);
    // The weights travel as a pair, decided by the standard weight. With 60 and no tare, the call
    // carries 60 and a null tare. With no standard weight but a tare of 0.5, neither key is sent
    // and the 0.5 is ignored.
    if (standardWeightKg) {
        params.insert(QStringLiteral("p_standard_weight_kg"), *standardWeightKg);
        params.insert(QStringLiteral("p_tare_weight_kg"), readinessOptionalNumber(tareWeightKg));
    }
    co_await s.backendRpc(QStringLiteral("configure_facility_bag_type"), params);
}

QCoro::Task<> AppStateReadiness::correctLegacyCoffeeBatchProductForm(QString batchId, QString evidenceReference,
                                                                      QString productForm, QString reason)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Legacy Coffee correction"));
    // Trimming before the checks keeps blanks from counting towards the length: " ok " shrinks to
    // two characters and is refused, while "wet" just passes.
    const QString evidence = evidenceReference.trimmed();
    const QString why = reason.trimmed();
    if (why.size() < 3 || evidence.isEmpty())
        throw ReadinessInputError(QStringLiteral("A correction reason and evidence reference are required."));
    // The procedure takes evidence as a list of objects, so the single reference is wrapped:
    // "R-12" is sent as [{"reference":"R-12"}].
    QJsonObject reference;
    reference.insert(QStringLiteral("reference"), evidence);
    QJsonObject params;
    params.insert(QStringLiteral("p_batch_id"), batchId);
    params.insert(QStringLiteral("p_product_form"), productForm);
    params.insert(QStringLiteral("p_reason"), why);
    params.insert(QStringLiteral("p_evidence"), QJsonArray{reference});
    co_await s.backendRpc(QStringLiteral("correct_legacy_batch_product_form"), params);
}

QCoro::Task<> AppStateReadiness::activateBuyerApprovedCoffeeReceptionProfile(QString approvalReference, QString productForm,
                                                                              QStringList storageLocationIds)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Buyer-approved Coffee grading profile"));
    const QString reference = approvalReference.trimmed();
    // The reference is tested before the locations, so when both are lacking the caller sees the
    // message about the reference.
    if (reference.size() < 3)
        throw ReadinessInputError(QStringLiteral("A buyer/cooperative approval reference is required."));
    if (storageLocationIds.size() < 3)
        throw ReadinessInputError(QStringLiteral("Configure separate accepted, hold, and reject storage locations."));
    QJsonObject params;
    params.insert(QStringLiteral("p_product_form"), productForm);
    params.insert(QStringLiteral("p_buyer_approval_reference"), reference);
    // Position carries the meaning (accepted, hold, reject), and fromStringList keeps the order.
    // Sorting the list on the way here would swap the routes.
    params.insert(QStringLiteral("p_storage_location_ids"), QJsonArray::fromStringList(storageLocationIds));
    co_await s.backendRpc(QStringLiteral("activate_buyer_approved_coffee_reception_profile"), params);
}

QCoro::Task<> AppStateReadiness::activateDefaultCoffeeReceptionIntakePolicy(QString productForm, QStringList storageLocationIds)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Default Coffee intake policy"));
    // One location is enough here, unlike the three routes of the buyer-approved profile, and no
    // approval reference is asked for.
    if (storageLocationIds.isEmpty())
        throw ReadinessInputError(QStringLiteral("Select at least one active storage location."));
    QJsonObject params;
    params.insert(QStringLiteral("p_product_form"), productForm);
    params.insert(QStringLiteral("p_storage_location_ids"), QJsonArray::fromStringList(storageLocationIds));
    co_await s.backendRpc(QStringLiteral("activate_default_coffee_reception_intake_policy"), params);
}

QCoro::Task<> AppStateReadiness::setFacilityCoffeeFormEnabled(bool enabled, QString productForm)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Coffee form enablement"));
    QJsonObject params;
    params.insert(QStringLiteral("p_product_form"), productForm);
    params.insert(QStringLiteral("p_enabled"), enabled);
    // The reply is dropped and no local field is set, so a caller that shows the forms has to run
    // loadFacilityCoffeeFormReadiness again.
    co_await s.backendRpc(QStringLiteral("set_facility_coffee_form_enabled"), params);
}

QCoro::Task<QString> AppStateReadiness::updateFacilityOperatingCurrency(QString currencyCode)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Facility currency settings"));
    QJsonObject params;
    // The code is trimmed but not normalised before sending. What takes effect locally is the code
    // in the reply, not the one requested.
    params.insert(QStringLiteral("p_currency_code"), currencyCode.trimmed());
    qCInfo(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] calling ") + kCurrencyProcedure + QStringLiteral(" with ")
                                         + readinessCompactJson(params);
    // The handler just stores the exception, and logging and rethrowing follow after it.
    // rethrow_exception raises the same error, so the caller still gets the backend's own type.
    // The operating currency is untouched on this path.
    std::exception_ptr failure;
    QJsonValue reply;
    try {
        reply = co_await s.backendRpc(kCurrencyProcedure, params);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        logFacilityCurrencyRpcFailure(failure, params);
        std::rethrow_exception(failure);
    }
    // A null or undefined reply leaves this empty instead of turning it into an empty text,
    // matching how applyOperatingCurrencyFromFacilityRecord treats a missing field.
    std::optional<QString> replied;
    if (!reply.isNull() && !reply.isUndefined())
        replied = reply.toVariant().toString();
    const QString code = ::normalizeCurrencyCode(replied);
    qCInfo(lcReadiness).noquote() << QStringLiteral("[FacilityCurrency] ") + kCurrencyProcedure + QStringLiteral(" ok → ") + code;
    // The code is returned even when nothing changed; just the assignment and the notification are
    // skipped.
    if (code != s.operatingCurrency) {
        s.operatingCurrency = code;
        s.notifyListeners();
    }
    co_return code;
}

// `error` must hold an exception, because rethrowing a null exception_ptr is undefined behaviour.
// The lines are gathered first and written together at the end.
void AppStateReadiness::logFacilityCurrencyRpcFailure(const std::exception_ptr &error, const QJsonObject &params) const
{
    const AppState &s = readinessCore();
    const QString tag = QStringLiteral("[FacilityCurrency] ");
    QStringList lines;
    lines.append(tag + kCurrencyProcedure + QStringLiteral(" FAILED"));
    if (!params.isEmpty())
        lines.append(tag + QStringLiteral("params: ") + readinessCompactJson(params));
    lines.append(tag + QStringLiteral("activePrimaryFacilityId: ") + s.activePrimaryFacilityId);
    lines.append(tag + QStringLiteral("error: ") + ExporterErrors::fullText(error));
    // Rethrowing is the way to learn the type behind an exception_ptr. A PostgrestException adds
    // its message, code, details and hint. The empty catch-all absorbs other types, so logging
    // finishes and the caller can rethrow the failure itself.
    try {
        std::rethrow_exception(error);
    } catch (const PostgrestException &rest) {
        lines.append(tag + rest.message());
        lines.append(tag + rest.code);
        lines.append(tag + rest.details);
        lines.append(tag + rest.hint);
    } catch (...) {
    }
    // A C++ exception carries no stack trace; the label names where it was raised.
    lines.append(tag + kCurrencyProcedure + QStringLiteral(" stack trace AppState::updateFacilityOperatingCurrency"));
    // One warning per line keeps the tag at the start of each. as_const stops the loop from
    // detaching the shared list.
    for (const QString &line : std::as_const(lines))
        qCWarning(lcReadiness).noquote() << line;
}

QCoro::Task<> AppStateReadiness::configureFacilityOperationalReadiness(QDate calibrationExpiry, bool intakeReceiptAutoPrint,
                                                                        bool qrLabelPrinterReady, QString scaleIdentifier)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Facility readiness setup"));
    QJsonObject params;
    params.insert(QStringLiteral("p_scale_identifier"), scaleIdentifier.trimmed());
    // The date is a local day, but the backend gets a UTC moment. In a zone three hours ahead of
    // UTC, the end of 30 June falls at about 21:00 UTC on that day.
    params.insert(QStringLiteral("p_calibration_expires_at"), ReadinessRules::calibrationExpiryUtcText(calibrationExpiry));
    params.insert(QStringLiteral("p_qr_label_printer_ready"), qrLabelPrinterReady);
    params.insert(QStringLiteral("p_intake_receipt_auto_print"), intakeReceiptAutoPrint);
    co_await s.backendRpc(QStringLiteral("configure_facility_operational_readiness"), params);
    // Set after the await, so a failed call leaves the old flag in force.
    s.intakeReceiptAutoPrint = intakeReceiptAutoPrint;
    s.notifyListeners();
}

QCoro::Task<> AppStateReadiness::activateGreenCoffeeQualityPolicy(double maxForeignMatterPercent, double maxMoisturePercent,
                                                                   double maxWeightVariancePercent, double minMoisturePercent)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Facility intake policy management"));
    // The checklist names the measurements to take, while the limits travel as separate
    // parameters. The weight variance has a limit but no checklist entry.
    QJsonObject moisture;
    moisture.insert(QStringLiteral("key"), QStringLiteral("moisture_percent"));
    moisture.insert(QStringLiteral("label"), QStringLiteral("Measured moisture %"));
    QJsonObject foreignMatter;
    foreignMatter.insert(QStringLiteral("key"), QStringLiteral("foreign_matter_percent"));
    foreignMatter.insert(QStringLiteral("label"), QStringLiteral("Measured foreign matter %"));
    // The four limits are all doubles in the signature, so swapped arguments still compile. Called
    // with (0.5, 12.5, 1.0, 10.0), this sends foreign matter 0.5, moisture 10.0 to 12.5 and weight
    // variance 1.0. The range is not checked here.
    QJsonObject params;
    params.insert(QStringLiteral("p_min_moisture_percent"), minMoisturePercent);
    params.insert(QStringLiteral("p_max_moisture_percent"), maxMoisturePercent);
    params.insert(QStringLiteral("p_max_foreign_matter_percent"), maxForeignMatterPercent);
    params.insert(QStringLiteral("p_max_weight_variance_percent"), maxWeightVariancePercent);
    params.insert(QStringLiteral("p_checklist"), QJsonArray{moisture, foreignMatter});
    co_await s.backendRpc(QStringLiteral("configure_facility_intake_policy"), params);
}

QCoro::Task<> AppStateReadiness::configureFacilityAutoLotting(bool dailyCycle, bool enabled, double targetLotWeightKg)
{
    AppState &s = readinessCore();
    s.requireOnlineAggregator(QStringLiteral("Automatic lotting setup"));
    // The two flags stand next to each other in the signature, daily cycle first: (true, false,
    // 1000) sends p_daily_cycle true and p_enabled false. Without their prefix, the keys are the
    // column names that loadFacilityAutoLottingRule reads.
    QJsonObject params;
    params.insert(QStringLiteral("p_enabled"), enabled);
    params.insert(QStringLiteral("p_target_lot_weight_kg"), targetLotWeightKg);
    params.insert(QStringLiteral("p_daily_cycle"), dailyCycle);
    co_await s.backendRpc(QStringLiteral("configure_facility_auto_lotting"), params);
}
