// The backend call behind each outbox kind. The shapes match the direct writes of the
// producing domains, so a replayed write lands exactly as an online one would.
#include "services/sync/event_replay.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/farmer/kyc_documents.h"
#include "services/isar_service.h"
#include "services/record_codec.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>

// Turns one queued event into backend writes and reports the result as an Outcome, or as an
// exception when a step fails. replay picks the branch from the event's kind and action: simple
// kinds go straight to a backend function, while plots, activities, credit requests and profiles
// have coroutines of their own. Those read the backend or upload files first where the result
// decides what may be written, and touch the device's store and session through AppState. An event
// may be sent again after a partial run, so writes are upserts on a stable key where the event
// supplies one.
Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace EventReplay {

namespace {

// Hands out the shared client by reference. A null client becomes an exception here, so a replay
// started before the backend is set up fails like any other failed call.
SupabaseClient &client()
{
    SupabaseClient *c = Backend::client();
    if (!c)
        throw std::runtime_error("the backend client is not initialised");
    return *c;
}

// Reads a field as text whatever its JSON type: a string as it is, the number 12 as "12", null or
// an absent key as an empty string. Callers therefore cannot tell absent from empty and check
// contains() or missing() where that matters.
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isNull() || v.isUndefined())
        return {};
    return v.toVariant().toString();
}

// QJsonObject::value gives Undefined for an absent key and Null for a stored null; both count as
// no value here.
bool missing(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

// Treats an absent key and a null as equal, since a payload may leave out a column that the
// backend row returns as null. An empty string is not missing, so "" against null counts as a
// difference.
bool sameValue(const QJsonValue &a, const QJsonValue &b)
{
    if (missing(a) || missing(b))
        return missing(a) && missing(b);
    return a == b;
}

// Works for the local payload and the backend row alike because both use the same column names, so
// the two sides of a conflict carry the same keys.
QMap<QString, QString> conflictCopy(const QString &id, const QJsonObject &row)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), text(row, "description")},
            {QStringLiteral("details"), text(row, "details")},
            {QStringLiteral("timestamp"), text(row, "timestamp")}};
}

// ---- Plot ------------------------------------------------------------------------------

struct PlotSubmission {
    QString id;
    QString description;
    QString details;
    // The one clock reading behind the id, the backend timestamp and the local timestamp, so the
    // three agree.
    QDateTime at;
};

// After a pushed plot the ledger records that the plot went for verification. No
// satellite or legality check is made on the device, so nothing here claims one. The id
// carries the plot id and the full millisecond time, so two submissions never share it.
PlotSubmission plotSubmission(const QString &plotId, const QString &plotName)
{
    PlotSubmission s;
    s.at = Clock::current().now();
    // For plot "P1" at 1700000000000 ms this gives "ACT-EUDR-P1-1700000000000".
    s.id = QStringLiteral("ACT-EUDR-") + plotId + QLatin1Char('-') + QString::number(s.at.toMSecsSinceEpoch());
    s.description = QStringLiteral("EUDR plot submitted for verification");
    s.details = QStringLiteral("Plot \"") + plotName
        + QStringLiteral("\" was submitted for EUDR verification. No satellite deforestation or legality check has been "
                         "made yet. Compliance status: PENDING VERIFICATION.");
    return s;
}

QJsonObject plotSubmissionRow(const PlotSubmission &s, const QString &phone)
{
    const QString now = s.at.toString(Qt::ISODateWithMs);
    // The two verdicts are null, meaning not known, because false would state a failed check. Only
    // the flag that says whether a satellite check ran is false.
    QJsonObject compliance{{QStringLiteral("deforestation_free"), QJsonValue::Null},
                           {QStringLiteral("legally_compliant"), QJsonValue::Null},
                           {QStringLiteral("satellite_check_performed"), false},
                           {QStringLiteral("verification_status"), QStringLiteral("PENDING_VERIFICATION")},
                           {QStringLiteral("check_timestamp"), now}};
    return QJsonObject{{QStringLiteral("activity_id"), s.id},
                       {QStringLiteral("farmer_phone"), phone},
                       {QStringLiteral("type"), QStringLiteral("EUDR Audit")},
                       {QStringLiteral("description"), s.description},
                       {QStringLiteral("timestamp"), now},
                       {QStringLiteral("is_synced"), true},
                       {QStringLiteral("details"), s.details},
                       {QStringLiteral("is_eu_compliant"), false},
                       {QStringLiteral("compliance_details"), compliance}};
}

// The local item keeps its compliance details as lines of text, so this is the device's
// counterpart of the null verdicts in plotSubmissionRow. Keep the two in step.
QStringList notCheckedDetails()
{
    return {QStringLiteral("Deforestation-Free: NOT CHECKED"), QStringLiteral("Legally-Compliant: NOT CHECKED")};
}

// Writes the ledger entry to the backend first and to the device second, so the local copy marked
// as synced is not saved when the upsert throws. The strings are taken by value because the
// coroutine frame must own them across each co_await.
QCoro::Task<> recordPlotSubmission(AppState &state, QString plotId, QString plotName)
{
    const PlotSubmission s = plotSubmission(plotId, plotName);
    const QJsonObject row = plotSubmissionRow(s, state.sessionPhone);
    co_await client().from(QStringLiteral("activity_items")).upsert(row).execute();

    ActivityItem item;
    item.activityId = s.id;
    item.type = QStringLiteral("EUDR Audit");
    item.description = s.description;
    item.details = s.details;
    item.timestamp = s.at;
    item.isSynced = true;
    item.isEuCompliant = false;
    item.complianceDetails = notCheckedDetails();
    item.userPhone = state.sessionPhone;
    co_await state.isar().saveActivityItem(item);
}

// Runs in a fixed order: the plot row, then its commodities, then the ledger entry. A throw at
// either of the first two steps stops the ledger from recording a submission that did not
// complete, and sending the plot again is an upsert.
QCoro::Task<> replayPlot(AppState &state, OutboxEvent event, QJsonObject payload)
{
    co_await client().from(QStringLiteral("plots")).upsert(payload).execute();
    QString plotId = text(payload, "plot_id");
    if (!payload.contains(QStringLiteral("plot_id")))
        plotId = event.recordId.value();
    // A replayed plot whose commodities the backend did not attach stays queued.
    if (!co_await state.ensurePlotCommodities(plotId))
        throw std::runtime_error("ensure_plot_commodities failed; the plot stays queued");
    co_await recordPlotSubmission(state, plotId, text(payload, "name"));
}

// ---- Activity --------------------------------------------------------------------------

QCoro::Task<Outcome> replayActivityCreate(AppState &state, OutboxEvent event, QJsonObject payload, Conflict *conflict)
{
    // Photo paths are collected before the payload is stripped of them. An array in photo_paths
    // wins, even an empty one; otherwise a non-empty photo_path gives a list of one.
    QStringList photos;
    const QJsonValue many = payload.value(QStringLiteral("photo_paths"));
    if (!missing(many) && many.isArray()) {
        for (const QJsonValue &p : many.toArray())
            photos.append(p.toVariant().toString());
    } else if (payload.value(QStringLiteral("photo_path")).isString() && !text(payload, "photo_path").isEmpty()) {
        photos.append(text(payload, "photo_path"));
    }
    // The row goes up without device paths: photo_path is set to null and photo_paths is dropped.
    // The collected files are handed to syncActivityEvidence after the row is written.
    payload.insert(QStringLiteral("photo_path"), QJsonValue::Null);
    payload.remove(QStringLiteral("photo_paths"));

    const QString id = event.recordId.value();
    // An upsert would silently replace a row changed elsewhere, so the stored one is read first.
    // No row, or one with the same description and details, lets the write go on; a repeat of an
    // earlier push passes this way. Other columns do not raise a conflict.
    const std::optional<QJsonObject> remote =
        co_await client().from(QStringLiteral("activity_items")).select().eq(QStringLiteral("activity_id"), id).maybeSingle();
    if (remote
        && (!sameValue(remote->value(QStringLiteral("description")), payload.value(QStringLiteral("description")))
            || !sameValue(remote->value(QStringLiteral("details")), payload.value(QStringLiteral("details"))))) {
        // Both versions are filled in and the coroutine returns before any write, leaving the
        // backend row and the photos untouched. The caller's Conflict must be non-null and stay
        // alive until the task ends.
        conflict->local = conflictCopy(id, payload);
        conflict->cloud = conflictCopy(id, *remote);
        co_return Outcome::conflict;
    }

    co_await client().from(QStringLiteral("activity_items")).upsert(payload).execute();
    // Runs after the upsert so that the activity row exists before its evidence is handled.
    co_await state.syncActivityEvidence(id, photos);
    co_return Outcome::pushed;
}

// Inserting an Undefined value into a QJsonObject stores no key, so a field absent from the
// payload is also absent from the row built here.
QJsonObject twoFields(const char *k1, const QJsonValue &v1, const char *k2, const QJsonValue &v2)
{
    QJsonObject o;
    o.insert(QLatin1String(k1), v1);
    o.insert(QLatin1String(k2), v2);
    return o;
}

// ---- Input credit ----------------------------------------------------------------------

// The id that makes the request's replays one write. Events queued before ids were given
// get one made from the stored event itself (its request id and queueing time), so every
// replay of such an event sends the same one too.
QString creditOperationId(const OutboxEvent &event, const QJsonObject &payload)
{
    // An id already in the payload wins. Otherwise the result is built from stored fields alone:
    // record "R1" whose recordMicros is 5 gives "credit-R1-5". Using the current time instead
    // would give each retry a new id and defeat the duplicate check.
    const QString given = text(payload, Outbox::clientOperationIdKey);
    if (!given.isEmpty())
        return given;
    return QStringLiteral("credit-") + event.recordId.value() + QLatin1Char('-')
        + QString::number(recordMicros(event.timestamp.value()));
}

// Whether the backend already holds the line of this checkout: a row with the payload's
// order_id and product_id (the insert of a first attempt whose answer never arrived).
QCoro::Task<bool> creditLineAlreadyStored(QJsonObject payload)
{
    const QString orderId = text(payload, "order_id");
    const QString productId = text(payload, "product_id");
    // Without both ids a line cannot be matched, so the answer is false and the operation id alone
    // guards against a double write.
    if (orderId.isEmpty() || productId.isEmpty())
        co_return false;
    PostgrestQuery query = client().from(QStringLiteral("agrovet_input_financing"));
    // Existence is all that matters, so one id from one row is enough.
    query.select(QStringLiteral("id")).eq(QStringLiteral("order_id"), orderId).eq(QStringLiteral("product_id"), productId).limit(1);
    const QJsonArray rows = co_await query.rows();
    co_return !rows.isEmpty();
}

QCoro::Task<Outcome> replayCredit(AppState &state, OutboxEvent event, QJsonObject payload)
{
    Q_UNUSED(state);
    const bool stored = co_await creditLineAlreadyStored(payload);
    if (stored)
        co_return Outcome::pushed;
    // Set before the upsert because this column is its conflict key; the request needs a value
    // there to be recognised on a later replay.
    payload.insert(QLatin1String(Outbox::clientOperationIdKey), creditOperationId(event, payload));
    bool cooperativeLinked = false;
    try {
        // A request the backend already holds (its answer was lost, or the app was killed
        // after the backend applied it) is left as it is.
        co_await client()
            .from(QStringLiteral("agrovet_input_financing"))
            .upsert(payload, QLatin1String(Outbox::clientOperationIdKey), true)
            .execute();
    } catch (const PostgrestException &e) {
        // P0001 is the general code PostgreSQL gives to a raised exception, so the code alone does
        // not identify this refusal and the message is compared too. Any other error is rethrown.
        // The text must match the backend's wording, or the refusal is treated as an ordinary
        // failure.
        if (e.code != QLatin1String("P0001")
            || !e.message().contains(QLatin1String("cooperative-linked credit must be created through the policy credit checkout")))
            throw;
        // The refusal is final for this route, so it ends as creditSkipped instead of an
        // exception.
        cooperativeLinked = true;
    }
    if (cooperativeLinked)
        co_return Outcome::creditSkipped;
    // The farmer's outstanding credit is not written from here: the store raises it when
    // the goods are handed over, and a copy from this device would overwrite that debt.
    co_return Outcome::pushed;
}

// ---- Profile ---------------------------------------------------------------------------

// Columns of the KYC row copied from the payload as they stand.
const char *const kKycIdentityColumns[] = {"national_id", "id_type", "gender", "dob", "county", "coop_name", "coop_member_no"};
// Each name serves both as payload key and as column of farmer_kyc_profiles, so an entry added
// here must exist under the same name on both sides.
const char *const kKycFarmColumns[] = {"primary_commodity", "soil_type", "water_source", "water_quality",
                                       "is_deforestation_free", "is_legality_compliant"};

// Tells a document address from a device path by its prefix, which covers both http and https. The
// comparison is case-sensitive.
bool isRemoteReference(const QString &path) { return path.startsWith(QLatin1String("http")); }

// A local file that could not be uploaded keeps the event queued: the device's path is
// never written where the backend expects a document address. The object is named as a
// direct upload names it (the file name's own extension, not a dot of a folder).
QCoro::Task<QString> uploadIfLocal(AppState &state, KycDocuments::Slot slot, QString path, bool *uploaded)
{
    *uploaded = false;
    // Nothing to upload: an empty path stays empty and an address from an earlier upload is
    // returned unchanged, with uploaded left false.
    if (path.isEmpty() || isRemoteReference(path))
        co_return path;
    const QString objectName = KycDocuments::objectName(slot, state.sessionPhone, Clock::current().msecsSinceEpoch(), path);
    const std::optional<QString> ref = co_await state.uploadToSupabaseStorage(path, objectName);
    if (!ref || ref->isEmpty())
        throw std::runtime_error("a KYC document could not be uploaded; the profile stays queued");
    *uploaded = true;
    co_return *ref;
}

// Compares the trimmed, lower-case text with exact entries: " Approved " matches, while "rejected"
// and "under review" with a space do not.
bool raisesDraft(const QString &remote)
{
    // A status the backend raised a draft to; any other (a rejection included) gives way to
    // the draft the farmer works on again.
    static const QStringList decided{QStringLiteral("verified"), QStringLiteral("pending audit"),
                                     QStringLiteral("under_review"), QStringLiteral("approved")};
    return decided.contains(remote.trimmed().toLower());
}

// Chooses between the status the device sends and the one the backend holds. Only a local draft or
// empty status gives way, and only to a status accepted by raisesDraft: local "Draft" with remote
// "Approved" returns "Approved" in the backend's spelling, while a local "Submitted" is kept.
QCoro::Task<QString> reconcileStatus(QString local, QString phone)
{
    QString remote;
    try {
        const std::optional<QJsonObject> profile = co_await client()
                                                        .from(QStringLiteral("profiles"))
                                                        .select(QStringLiteral("kyc_status"))
                                                        .eq(QStringLiteral("phone"), phone)
                                                        .maybeSingle();
        const std::optional<QJsonObject> kyc = co_await client()
                                                    .from(QStringLiteral("farmer_kyc_profiles"))
                                                    .select(QStringLiteral("kyc_status"))
                                                    .eq(QStringLiteral("user_phone"), phone)
                                                    .maybeSingle();
        // The KYC row has precedence when its status is not null; the profiles row is the
        // fallback.
        if (kyc && !missing(kyc->value(QStringLiteral("kyc_status"))))
            remote = text(*kyc, "kyc_status");
        else if (profile)
            remote = text(*profile, "kyc_status");
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Unable to inspect remote kyc_status before sync: " + QString::fromUtf8(e.what());
        // A failed read does not stop the profile from syncing; the local status is sent as it
        // stands.
        co_return local;
    }
    const QString localKey = local.trimmed().toLower();
    if (!remote.isEmpty() && raisesDraft(remote) && (localKey == QLatin1String("draft") || localKey.isEmpty()))
        co_return remote;
    co_return local;
}

// Leaving the key out of the row keeps an upsert from changing that column, so a device path
// neither reaches the backend nor erases an address stored there. An empty value is written as it
// is.
void putDocumentUrl(QJsonObject &row, const char *key, const QString &value)
{
    // Local paths stay on the device.
    if (!value.isEmpty() && !isRemoteReference(value))
        return;
    row.insert(QLatin1String(key), value);
}

// Uploads come before any change, so a document that fails to upload leaves the payload, session,
// local profile and backend rows as they were. The payload is a by-value copy because the new
// addresses are written into it along the way.
QCoro::Task<> replayProfile(AppState &state, QJsonObject payload)
{
    // 1. Document paths.
    const QString idValue = text(payload, "id_document_path");
    // Front and back can share one field, split at the first bar: "a.jpg|b.jpg" gives front
    // "a.jpg" and back "b.jpg", and id_back_document_path is then ignored. Without a bar the whole
    // text is the front.
    const int bar = idValue.indexOf(QLatin1Char('|'));
    QString front = idValue;
    QString back = text(payload, "id_back_document_path");
    if (bar >= 0) {
        front = idValue.left(bar);
        back = idValue.mid(bar + 1);
    }
    QString deed = text(payload, "deed_document_path");

    // 2. Uploads.
    bool frontUploaded = false, backUploaded = false, deedUploaded = false;
    front = co_await uploadIfLocal(state, KycDocuments::Slot::idFront, front, &frontUploaded);
    back = co_await uploadIfLocal(state, KycDocuments::Slot::idBack, back, &backUploaded);
    deed = co_await uploadIfLocal(state, KycDocuments::Slot::deed, deed, &deedUploaded);

    // 3. Paths in the payload and the session.
    QVariantMap sessionChanges;
    if (!front.isEmpty()) {
        // Rebuilds the same front|back form that was split above, now with addresses in place of
        // device paths.
        QString joined = front;
        if (!back.isEmpty())
            joined += QLatin1Char('|') + back;
        payload.insert(QStringLiteral("id_document_path"), joined);
        sessionChanges.insert(QStringLiteral("id_front_url"), front);
        sessionChanges.insert(QStringLiteral("id_back_url"), back);
    }
    if (deedUploaded) {
        payload.insert(QStringLiteral("deed_document_path"), deed);
        sessionChanges.insert(QStringLiteral("deed_document_url"), deed);
    }
    // Applied before the backend writes, so a later failure there does not hold back the addresses
    // of files already uploaded.
    if (!sessionChanges.isEmpty())
        state.applyProfileColumns(sessionChanges);


    // 4. The local profile's document paths.
    std::optional<FarmerProfile> local = co_await state.isar().getFarmerProfile(state.sessionPhone);
    if (local) {
        // Read back from the payload, which by now carries the joined addresses whenever there is
        // a front.
        local->idDocumentPath = text(payload, "id_document_path");
        local->deedDocumentPath = deed;
        co_await state.isar().saveFarmerProfile(*local);
    }

    // 5. Status reconciliation.
    const QString phone = text(payload, "phone");
    // Draft stands in only when the payload has no kyc_status key. A null status becomes empty
    // text, which reconcileStatus treats like a draft.
    QString localStatus = QStringLiteral("Draft");
    if (payload.contains(QStringLiteral("kyc_status")))
        localStatus = text(payload, "kyc_status");
    // Decided once, before either upsert, so both backend rows and the device receive the same
    // status.
    const QString status = co_await reconcileStatus(localStatus, phone);

    // 6. The profile row.
    QJsonObject profileRow = twoFields("phone", phone, "full_name", payload.value(QStringLiteral("full_name")));
    profileRow.insert(QStringLiteral("kyc_status"), status);
    // The conflict column is the phone, so a repeated replay updates the same row.
    co_await client().from(QStringLiteral("profiles")).upsert(profileRow, QStringLiteral("phone")).execute();

    // 7. The KYC row.
    QJsonObject kycRow;
    kycRow.insert(QStringLiteral("user_phone"), phone);
    // A key absent from the payload reads as Undefined and is not inserted, so the upsert does not
    // send that column; a key holding null is sent as null.
    for (const char *key : kKycIdentityColumns)
        kycRow.insert(QLatin1String(key), payload.value(QLatin1String(key)));
    QString frontUrl = front, backUrl = back;
    // When the payload names no ID document, both addresses come from the session, so empty values
    // do not go over what the account already has. Session values may still be device paths, which
    // putDocumentUrl filters out.
    if (idValue.isEmpty()) {
        const QVariantMap session = state.profileColumns();
        frontUrl = session.value(QStringLiteral("id_front_url")).toString();
        backUrl = session.value(QStringLiteral("id_back_url")).toString();
    }
    putDocumentUrl(kycRow, "id_front_url", frontUrl);
    putDocumentUrl(kycRow, "id_back_url", backUrl);
    putDocumentUrl(kycRow, "deed_document_url", deed);
    for (const char *key : kKycFarmColumns)
        kycRow.insert(QLatin1String(key), payload.value(QLatin1String(key)));
    kycRow.insert(QStringLiteral("kyc_status"), status);
    kycRow.insert(QStringLiteral("outstanding_credit"), payload.value(QStringLiteral("outstanding_credit")));
    kycRow.insert(QStringLiteral("input_credit_logs"), payload.value(QStringLiteral("input_credit_logs")));
    co_await client().from(QStringLiteral("farmer_kyc_profiles")).upsert(kycRow, QStringLiteral("user_phone")).execute();

    // 8. The status on the device.
    if (local && local->kycStatus.value() != status) {
        local->kycStatus = status;
        co_await state.isar().saveFarmerProfile(*local);
    }
    // The signed-in account may differ from the one in the event, or change while the coroutine
    // waits, so the session is updated only when the phones match.
    if (state.sessionPhone == phone) {
        QVariantMap change;
        change.insert(QStringLiteral("kyc_status"), status);
        state.applyProfileColumns(change);
    }
}

// ---- Facility --------------------------------------------------------------------------

QJsonValue orNull(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// Maps the payload's camelCase keys to the function's p_ arguments. Missing values go as null
// except the bag type, whose argument is left out when absent, null or empty: receivedBags 12
// without bagTypeId sends p_received_bags 12 and no p_bag_type_id.
QJsonObject receiptParams(const QJsonObject &p)
{
    QJsonObject params{{QStringLiteral("p_batch_id"), orNull(p, "batchId")},
                       {QStringLiteral("p_received_weight_kg"), orNull(p, "receivedWeightKg")},
                       {QStringLiteral("p_received_bags"), orNull(p, "receivedBags")},
                       {QStringLiteral("p_storage_location"), orNull(p, "storageLocation")},
                       {QStringLiteral("p_client_operation_id"), orNull(p, "clientOperationId")},
                       {QStringLiteral("p_variance_reason"), orNull(p, "varianceReason")}};
    if (!text(p, "bagTypeId").isEmpty())
        params.insert(QStringLiteral("p_bag_type_id"), p.value(QStringLiteral("bagTypeId")));
    return params;
}

} // namespace

// Kind and action must both match a branch. Exceptions pass through to the caller, so a returned
// Outcome means the branch ran to its end. Only the activity create branch fills conflict; the
// parameters are copies because the task outlives the call that starts it.
QCoro::Task<Outcome> replay(AppState &state, OutboxEvent event, QJsonObject payload, Conflict *conflict)
{
    const QString kind = event.tableName.value();
    const QString action = event.action.value();
    const bool create = action == QLatin1String(OutboxAction::create);

    if (kind == QLatin1String(OutboxKind::plot) && create) {
        co_await replayPlot(state, event, payload);
    } else if (kind == QLatin1String(OutboxKind::harvestBatch) && create) {
        QJsonObject params;
        // This function takes the whole payload as one argument, whereas
        // complete_facility_intake_v2 below receives the payload itself as its set of named
        // arguments.
        params.insert(QStringLiteral("p_payload"), payload);
        co_await client().rpc(QStringLiteral("create_harvest_batch"), params);
    } else if (kind == QLatin1String(OutboxKind::verifiedFacilityReceipt) && create) {
        co_await client().rpc(QStringLiteral("record_verified_facility_receipt_and_auto_allocate"), receiptParams(payload));
    } else if (kind == QLatin1String(OutboxKind::completeFacilityIntake) && create) {
        co_await client().rpc(QStringLiteral("complete_facility_intake_v2"), payload);
    } else if (kind == QLatin1String(OutboxKind::activityItem) && create) {
        co_return co_await replayActivityCreate(state, event, payload, conflict);
    } else if (kind == QLatin1String(OutboxKind::activityItem) && action == QLatin1String(OutboxAction::remove)) {
        // The filter limits the delete to this one activity. A row that is already gone matches
        // nothing, so repeating the removal also ends as pushed.
        co_await client()
            .from(QStringLiteral("activity_items"))
            .remove()
            .eq(QStringLiteral("activity_id"), event.recordId.value())
            .execute();
    } else if (kind == QLatin1String(OutboxKind::agrovetInputFinancing) && create) {
        co_return co_await replayCredit(state, event, payload);
    } else if (kind == QLatin1String(OutboxKind::farmerProfile) && action == QLatin1String(OutboxAction::update)) {
        co_await replayProfile(state, payload);
    } else {
        // A pair without a branch, such as a plot with the remove action, sends nothing; it is
        // logged and then returns pushed.
        qCInfo(lcSync).noquote() << QStringLiteral("[Sync] No backend call for %1 %2 (event #%3).").arg(kind, action).arg(event.id);
    }
    co_return Outcome::pushed;
}

} // namespace EventReplay
