// The backend operations of the cooperative intake of sealed batches: policy reads, batch
// lookup, current inspection, readiness, storage locations, bag types, evidence upload,
// coffee-form inspection and receipt, non-coffee completion (queued when offline) and the
// undo of an automatic lot allocation.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "services/auth/auth_support.h"
#include "services/intake/intake_errors.h"
#include "services/intake/intake_outbox.h"
#include "services/intake/intake_readiness.h"
#include "services/sync/outbox.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcIntake, "kavendu.intake")

AppState &AppStateIntake::intakeCore()
{
    // The cast is valid only for the AppStateIntake part of a real AppState. An AppStateIntake
    // standing on its own would make every use of the returned reference undefined behaviour.
    return static_cast<AppState &>(*this);
}

const AppState &AppStateIntake::intakeCore() const
{
    return static_cast<const AppState &>(*this);
}

// Lets the dispatch code upload evidence through this object without calling the intake class
// directly. The hook keeps a raw pointer and does not extend the life of the AppState, so it must
// not be called after that object is gone.
void AppStateIntake::installIntakeHooks()
{
    AppState *state = &intakeCore();
    state->dispatchNeighbours.uploadTraceEvidence = [state](QString localPath, QString contentType, QString objectId,
                                                            QString objectType) {
        return state->uploadTraceEvidence(std::move(localPath), std::move(contentType), std::move(objectId),
                                          std::move(objectType));
    };
}

namespace {

SupabaseClient &intakeClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// Turns a reply that is not a string (null, a number, an object) into an empty QString, so the
// callers need one isEmpty check for both a missing and a blank answer.
QString intakeTextOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    return QString();
}

QJsonObject intakeOneParam(const char *key, const QString &value)
{
    QJsonObject params;
    params.insert(QLatin1String(key), value);
    return params;
}

} // namespace

// Asks for the primary facility first and calls the membership procedure only when that answer is
// blank. A reply of " F1 " gives "F1" with no second call. The result can still be empty when both
// answers are, so a caller has to check it.
QCoro::Task<QString> AppStateIntake::resolveIntakeFacilityId()
{
    AppState &s = intakeCore();
    const QJsonValue primary = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
    QString id = intakeTextOf(primary).trimmed();
    if (id.isEmpty()) {
        const QJsonValue membership = co_await s.backendRpc(QStringLiteral("ensure_current_collection_hub_membership"));
        id = intakeTextOf(membership).trimmed();
    }
    co_return id;
}

// ---- Intake policies ----

QCoro::Task<std::optional<QVariantMap>> AppStateIntake::loadActiveCoffeeFormPolicy(QString productForm)
{
    AppState &s = intakeCore();
    // Stands before the try block, so a refusal thrown here reaches the caller without the query
    // failure lines logged further down.
    s.requireOnlineAggregator(QStringLiteral("Coffee form policy"));
    // Carries the exception out of the handler, so that logging and rethrowing happen after the
    // handler has ended.
    std::exception_ptr failure;
    try {
        const QJsonValue facility = co_await s.backendRpc(QStringLiteral("trace_current_primary_facility_id"));
        const QString facilityId = intakeTextOf(facility);
        // Thrown inside the try block, so a missing facility is logged like a failed query and
        // then reaches the caller as the same StateError.
        if (facilityId.isEmpty())
            throw StateError(QStringLiteral("No active facility is assigned."));
        // The row must match the facility, the product form and the active flag together. The form
        // is compared as it was passed in; only the log line trims it.
        const std::optional<QJsonObject> row =
            co_await intakeClient()
                .from(QStringLiteral("facility_coffee_form_policies"))
                .select(QStringLiteral("policy_id, version, intake_grades, measurements, equipment_required, acceptance_rules"))
                .eq(QStringLiteral("facility_id"), facilityId)
                .eq(QStringLiteral("product_form"), productForm)
                .eq(QStringLiteral("active"), true)
                .maybeSingle();
        // No matching row is an ordinary answer and leaves this empty. Only a failure throws, so
        // callers can tell "no policy" from "could not ask".
        std::optional<QVariantMap> policy;
        if (row)
            policy = row->toVariantMap();
        co_return policy;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcIntake).noquote() << QStringLiteral("[COFFEE FORM POLICY] Supabase query failed for productForm=")
                                         + productForm.trimmed() + QStringLiteral("; errorType=")
                                         + IntakeErrors::typeName(failure) + QStringLiteral("; error=")
                                         + IntakeErrors::text(failure);
    // A C++ exception carries no stack trace: the line under its label repeats the failure.
    qCWarning(lcIntake).noquote() << QStringLiteral("[COFFEE FORM POLICY] Query stack trace");
    qCWarning(lcIntake).noquote() << IntakeErrors::text(failure);
    // Rethrowing the stored pointer keeps the original exception type, which callers need in order
    // to classify the failure.
    std::rethrow_exception(failure);
}

// Sends neither a facility nor a product form, so the backend procedure alone decides which policy
// applies. A reply that is not an object, null included, becomes an empty optional rather than an
// error.
QCoro::Task<std::optional<QVariantMap>> AppStateIntake::loadActiveGreenCoffeeQualityPolicy()
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Facility intake policy lookup"));
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("load_active_facility_intake_policy"));
    std::optional<QVariantMap> policy;
    if (reply.isObject())
        policy = reply.toObject().toVariantMap();
    co_return policy;
}

// ---- Sealed batches ----

QCoro::Task<QVariantMap> AppStateIntake::loadBatchForInspection(QString batchId)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Batch lookup"));
    // The trimmed id is used for the check, the log and the query, so blanks around a scanned code
    // do not cause a miss. An id of blanks only is refused before a request is made.
    const QString id = batchId.trimmed();
    if (id.isEmpty())
        throw StateError(QStringLiteral("Enter or scan a sealed batch ID first."));
    qCInfo(lcIntake).noquote() << QStringLiteral("[QualityCheck] Looking up batch ") + id;
    const std::optional<QJsonObject> row =
        co_await intakeClient()
            .from(QStringLiteral("harvest_batches"))
            .select(QStringLiteral("batch_id, commodity, product_form, declared_moisture_percent, weight, bags, "
                                   "batch_status, coop_received_weight_kg, coop_received_bags, bag_type_id, "
                                   "bag_type_name, bag_standard_weight_kg, full_bag_count, partial_bag_weight_kg"))
            .eq(QStringLiteral("batch_id"), id)
            .maybeSingle();
    if (!row)
        throw StateError(QStringLiteral("The sealed batch could not be found at this facility."));
    const QJsonValue status = row->value(QStringLiteral("batch_status"));
    // The comparison is exact and case-sensitive: a null or missing status and a text such as
    // "Sealed" are both refused. This keeps batches in any other state out of the inspection and
    // receipt steps.
    if (!(status.isString() && status.toString() == QLatin1String("sealed")))
        throw StateError(QStringLiteral("Only sealed farmer batches can be inspected or received."));
    co_return row->toVariantMap();
}

// Accepts the inspection either as a bare object or as a list of rows, of which only the first is
// used. An empty list, a first entry that is not an object and a null reply all mean that there is
// no current inspection.
QCoro::Task<std::optional<QVariantMap>> AppStateIntake::loadCurrentFacilityInspection(QString batchId)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Inspection lookup"));
    const QJsonObject params = intakeOneParam("p_batch_id", batchId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("load_current_facility_inspection"), params);
    std::optional<QVariantMap> inspection;
    if (reply.isArray()) {
        const QJsonArray list = reply.toArray();
        if (!list.isEmpty() && list.first().isObject())
            inspection = list.first().toObject().toVariantMap();
    } else if (reply.isObject()) {
        inspection = reply.toObject().toVariantMap();
    }
    co_return inspection;
}

QCoro::Task<QStringList> AppStateIntake::loadFacilityIntakeReadinessIssues(std::optional<QString> productForm)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Intake readiness check"));
    // The three reads start together; each task runs as soon as it is made.
    QCoro::Task<QVariantMap> dashboardRead = s.loadCollectionHubDashboard();
    // Both branches produce the same task type, so one await further down serves either policy.
    // The optional allows the task to be made in a branch, since a task can be moved but not
    // copied.
    std::optional<QCoro::Task<std::optional<QVariantMap>>> policyRead;
    if (productForm)
        policyRead.emplace(s.loadActiveCoffeeFormPolicy(*productForm));
    else
        policyRead.emplace(s.loadActiveGreenCoffeeQualityPolicy());
    QCoro::Task<QList<QVariantMap>> storageRead = s.loadFacilityStorageLocations();

    // The reads are already under way, so awaiting them one after another takes about as long as
    // the slowest, not the sum of all three. A failure in any of them leaves this method as an
    // exception and no issue list is returned.
    const QVariantMap dashboard = co_await std::move(dashboardRead);
    const std::optional<QVariantMap> policy = co_await std::move(*policyRead);
    const QList<QVariantMap> storage = co_await std::move(storageRead);
    const QDateTime now = Clock::current().now();
    // Only the presence of a policy and of at least one storage location is passed on, not their
    // contents. The time is taken after the reads have finished, so the dashboard is judged
    // against the moment of the answer.
    co_return IntakeReadiness::issues(dashboard, policy.has_value(), !storage.isEmpty(), productForm, now);
}

QCoro::Task<QList<QVariantMap>> AppStateIntake::loadFacilityStorageLocations()
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Storage location lookup"));
    const QJsonArray rows = co_await intakeClient()
                                .from(QStringLiteral("facility_storage_location_occupancy"))
                                .select(QStringLiteral("location_id, facility_id, location_code, capacity_kg, "
                                                       "current_occupancy_kg, occupancy_percent, active, "
                                                       "storage_method, storage_purpose"))
                                .eq(QStringLiteral("active"), true)
                                .order(QStringLiteral("location_code"), false, PostgrestQuery::Nulls::last)
                                .rows();
    QList<QVariantMap> locations;
    // Keeps the order in which the rows arrive and drops entries that are not objects. An empty
    // result is valid, and the readiness check reads it as having no storage location.
    for (const QJsonValue &row : rows) {
        if (row.isObject())
            locations.append(row.toObject().toVariantMap());
    }
    co_return locations;
}

QCoro::Task<QList<BagTypeOption>> AppStateIntake::loadFacilityBagTypes(QString commodity)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Bag type lookup"));
    const QJsonObject params = intakeOneParam("p_commodity", commodity.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("list_facility_bag_types"), params);
    QList<BagTypeOption> options;
    for (const QVariantMap &row : AppState::jsonListOfMaps(reply)) {
        // The try block sits inside the loop so that one malformed row costs only itself. If the
        // second of three rows throws, the first and third are still offered, provided they are
        // usable. A row that parses but is not usable is left out without a log line.
        try {
            const BagTypeOption option = BagTypeOption::fromMap(row);
            if (option.isUsable())
                options.append(option);
        } catch (const BagTypeRowError &error) {
            // A row whose weights are not numbers cannot be offered.
            qCWarning(lcIntake).noquote() << QStringLiteral("[BagTypes] Skipped a bag type row: ")
                                                 + QString::fromUtf8(error.what());
        }
    }
    co_return options;
}

// ---- Evidence ----

QCoro::Task<QString> AppStateIntake::uploadTraceEvidence(QString filePath, QString contentType, QString objectId,
                                                         QString objectType)
{
    // Works in a fixed order: fetch the facility prefix, read the file, upload it, then register
    // the stored path. The path is returned only after registration succeeds; if registration
    // fails, the upload is taken back and the caller gets the registration error.
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Evidence upload"));
    const QJsonValue context = co_await s.backendRpc(QStringLiteral("get_current_facility_evidence_context"));
    const QString prefix = intakeTextOf(context);
    if (prefix.isEmpty())
        throw StateError(QStringLiteral("The evidence service did not return a facility context."));

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("The evidence file could not be read: ") + IntakeParams::evidenceFileName(filePath));
    // The whole file is held in memory until the upload has finished, so large evidence files cost
    // that much memory.
    const QByteArray bytes = file.readAll();
    file.close();

    // Milliseconds are scaled to microseconds, so the last three digits are zero: 5 ms gives 5000.
    // Two uploads of the same file name for the same object within one millisecond would therefore
    // get the same path.
    const qint64 micros = Clock::current().msecsSinceEpoch() * 1000;
    // The object id comes from what the operator typed: it names one folder and nothing else.
    const QString folder = IntakeParams::evidencePathSegment(objectId);
    const QString path = IntakeParams::evidenceStoragePath(prefix, IntakeParams::evidencePathSegment(objectType), folder,
                                                           micros, IntakeParams::evidenceFileName(filePath));
    StorageUploadOptions options;
    options.contentType = contentType.toUtf8();
    options.cacheControl = QStringLiteral("3600");
    // With upsert off, the storage service refuses a path that already exists instead of
    // overwriting the evidence stored there.
    options.upsert = false;
    StorageBucket bucket = intakeClient().storage().from(QStringLiteral("trace-evidence"));
    co_await bucket.upload(path, bytes, options);

    QJsonObject params;
    // The registration receives the object type and id as the caller gave them, while the storage
    // path uses their cleaned segments. The two forms can differ, so the id should not be read
    // back from the path.
    params.insert(QStringLiteral("p_object_type"), objectType);
    params.insert(QStringLiteral("p_object_id"), objectId);
    params.insert(QStringLiteral("p_storage_path"), path);
    params.insert(QStringLiteral("p_mime_type"), contentType);
    // The failure is taken as a value because C++ does not allow co_await inside a catch handler,
    // and the cleanup below has to await the removal.
    const std::exception_ptr failure =
        co_await Awaited::failureOf(s.backendRpc(QStringLiteral("register_trace_evidence"), params));
    if (!failure)
        co_return path;
    // An unregistered file must not stay behind in the bucket.
    QStringList uploaded;
    uploaded.append(path);
    try {
        co_await bucket.remove(uploaded);
    } catch (const std::exception &error) {
        // A failed removal is only logged. Letting it escape would hide the registration error,
        // which is the one the caller needs to see.
        qCWarning(lcIntake).noquote() << QStringLiteral("[Evidence] Could not remove unregistered evidence ") + path
                                             + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    std::rethrow_exception(failure);
}

// ---- Recording ----

QCoro::Task<QVariantMap> AppStateIntake::recordCoffeeFormBatchInspection(CoffeeInspectionRequest request)
{
    // Records the inspection without reloading the local data, unlike the receipt and the undo,
    // which both refresh after their call.
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Coffee form inspection"));
    const QJsonObject params = IntakeParams::coffeeFormInspection(request);
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("record_coffee_form_batch_inspection"), params);
    co_return AppState::rpcMap(reply, QStringLiteral("The Coffee form inspection service returned invalid data."));
}

QCoro::Task<QVariantMap> AppStateIntake::receiveCoffeeFormBatch(CoffeeReceiptRequest request)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Coffee form receipt"));
    const QJsonObject params = IntakeParams::coffeeFormReceipt(request);
    const QJsonValue reply =
        co_await s.backendRpc(QStringLiteral("record_coffee_form_facility_receipt_and_auto_allocate"), params);
    // The refresh has to follow the receipt call, because a restore started earlier would load
    // data that does not yet contain the receipt. It also precedes the reply check, so the local
    // data is renewed even when the reply is then rejected.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return AppState::rpcMap(reply, QStringLiteral("The Coffee form receipt service returned invalid data."));
}

QCoro::Task<QVariantMap> AppStateIntake::completeFacilityIntake(CompleteIntakeRequest request)
{
    AppState &s = intakeCore();
    // Built before the route is chosen, so the direct call and the queued event carry the same
    // parameters. An exception raised while building them reaches the caller before anything is
    // sent or queued.
    const QJsonObject params = IntakeParams::completeFacilityIntake(request);
    // Both conditions must hold for the direct route. A device that is online without an active
    // backend queues the intake just like an offline one.
    if (s.isSupabaseActive() && s.isOnline) {
        s.requireOnlineAggregator(QStringLiteral("Complete facility intake"));
        // Shares its function with the outbox sender, so an intake ends in the same backend
        // procedure whether it is sent now or at a later sync.
        const QJsonValue reply = co_await IntakeOutbox::completeIntake(AuthSupport::client(), params);
        co_await s.restoreUserDataFromCloud(s.sessionPhone);
        co_return AppState::rpcMap(reply, QStringLiteral("The intake service returned an invalid response."));
    }
    // Offline (or no backend): the same parameters wait in the outbox for the next sync.
    const QString recordId = request.batchId.trimmed();
    // Awaited before the result is made, so the pending answer is returned only once queueing has
    // finished without an exception.
    co_await s.queueOutboxEvent(QLatin1String(IntakeOutbox::completeIntakeKind), recordId,
                                QLatin1String(OutboxAction::create), params.toVariantMap());
    // Made locally, since the backend has not answered yet. The "offline" flag lets the caller
    // tell this apart from a real reply, and "pending_sync" stands in for the batch status.
    // Nothing has changed on the backend, so no restore is needed.
    QVariantMap result;
    result.insert(QStringLiteral("offline"), true);
    result.insert(QStringLiteral("decision"), request.decisionCode);
    result.insert(QStringLiteral("batch_status"), QStringLiteral("pending_sync"));
    co_return result;
}

QCoro::Task<QVariantMap> AppStateIntake::undoAutomaticLotAllocation(QString batchId)
{
    AppState &s = intakeCore();
    s.requireOnlineAggregator(QStringLiteral("Automatic lot allocation undo"));
    const QJsonObject params = intakeOneParam("p_batch_id", batchId.trimmed());
    const QJsonValue reply = co_await s.backendRpc(QStringLiteral("undo_automatic_lot_allocation"), params);
    // The undo changes data on the backend, so the local copy is reloaded before the reply is
    // checked and returned.
    co_await s.restoreUserDataFromCloud(s.sessionPhone);
    co_return AppState::rpcMap(reply, QStringLiteral("The automatic lot allocation could not be undone."));
}
