// The farmer's profile in the session: its load from the device and the backend, its
// save (device record, backend rows, document uploads, or the profile outbox event),
// the KYC status rules and the status poll while a review is pending.
#include "services/app_state.h"

#include "platform/backend/backend_errors.h"
#include "platform/backend/backend_init.h"
#include "platform/backend/supabase_client.h"
#include "platform/backend/supabase_storage.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/secure_store.h"
#include "services/farmer/input_credit_ledger.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/kyc/kyc_documents.h"
#include "services/kyc/kyc_status.h"
#include "services/kyc/profile_outbox.h"
#include "services/sync/outbox.h"
#include "utils/state_error.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>

#include <utility>

// Keeps the signed-in farmer's profile in step between session fields, device store, secure store
// and backend. A load fills the session from the device record, lays the backend rows over it,
// works out the KYC status from all sources, and saves when something that counts has changed. A
// save first settles the status and uploads documents, then writes the device record together with
// an outbox event, or sends the profile directly and falls back to the event. One flag, set by a
// load or poll and used up by the next save, stops an older device copy from overruling the
// backend. While a review is pending, a timer polls the status.
Q_LOGGING_CATEGORY(lcKyc, "kavendu.kyc")

namespace {

// The kind under which profile changes are queued and by which hasQueuedProfileEvent finds them
// again; both sides must use this one constant, or a waiting change would go unnoticed when the
// status is resolved.
const QString kFarmerProfileKind = QString::fromLatin1(ProfileOutbox::kind);

QString kycErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The session's profile texts under their backend column names, as the sync engine reads
// and writes them.
const QList<QPair<const char *, QString AppState::*>> &profileTextColumns()
{
    // One table serves both profileColumns and applyProfileColumns, so a field added here is read
    // and written alike. It can hold text fields only; the credit amount and its log entries have
    // other types and are handled separately in both methods.
    static const QList<QPair<const char *, QString AppState::*>> columns{
        {"kyc_status", &AppState::kycStatus},
        {"full_name", &AppState::fullName},
        {"national_id", &AppState::nationalId},
        {"id_type", &AppState::idType},
        {"gender", &AppState::gender},
        {"dob", &AppState::dob},
        {"county", &AppState::county},
        {"coop_name", &AppState::coopName},
        {"coop_member_no", &AppState::coopMemberNo},
        {"id_front_url", &AppState::idFrontPath},
        {"id_back_url", &AppState::idBackPath},
        {"deed_document_url", &AppState::deedDocumentPath},
        {"primary_commodity", &AppState::primaryCommodity},
        {"pin_hash", &AppState::pinHash},
        {"salt", &AppState::pinSalt},
        {"approval_pin_hash", &AppState::approvalPinHash},
        {"approval_salt", &AppState::approvalPinSalt},
    };
    return columns;
}

// Throws instead of returning null, so code inside a try block can chain calls on the result
// without a check of its own.
SupabaseClient &requireBackend()
{
    SupabaseClient *client = Backend::client();
    if (!client)
        throw BackendException(QStringLiteral("The backend client is not configured."));
    return *client;
}

// The phone number is part of the key, so accounts used on the same device each keep their own
// approval PIN pair. Loading and writing both go through these two functions and must see the same
// phone spelling.
QString approvalHashKey(const QString &phone) { return QStringLiteral("approval_pin_hash_") + phone; }
QString approvalSaltKey(const QString &phone) { return QStringLiteral("approval_salt_") + phone; }

// A JSON value that must be a text or null; anything else is a malformed row.
std::optional<QString> optionalText(const QJsonObject &row, const char *column)
{
    const QJsonValue value = row.value(QLatin1String(column));
    // A missing column and an explicit null are treated alike, as "the backend says nothing"; an
    // empty text is returned as a value, and callers decide whether it counts. A number, for
    // example, throws and ends the pull that was reading the row.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw StateError(QStringLiteral("Column %1 is not text").arg(QLatin1String(column)));
    return value.toString();
}

QJsonValue nullableText(const QString &value, bool send)
{
    return send ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// For callers that cannot wait. The task is dropped by the caller, so an error has to be caught
// and logged here, where it is still seen.
QCoro::Task<> saveInBackground(AppState *state)
{
    try {
        co_await state->saveFarmerProfile();
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to save farmer profile: ") + kycErrorText(error);
    }
}

// Background form of queueing, with its own catch because the task is not awaited. The payload is
// taken by value: the coroutine may still be running after the caller's copy is gone.
QCoro::Task<> queueInBackground(AppState *state, QVariantMap payload)
{
    try {
        co_await state->queueOutboxEvent(kFarmerProfileKind, state->sessionPhone, QString::fromLatin1(OutboxAction::update),
                                         payload);
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to queue profile outbox event: ") + kycErrorText(error);
    }
}

// ID photos captured on this device stay until they are uploaded and neither this session,
// a saved profile nor a queued change names them any more.
void removeUnusedKycCaptures(AppState &state)
{
    // Gathers every text that may name a capture: the session's fields, the saved profiles, where
    // front and back share one text, and the raw data of queued events, whose payload can hold a
    // local path until the upload has happened.
    QStringList references{state.idFrontPath, state.idBackPath, state.deedDocumentPath};
    try {
        // Uses the database without a null check, so the store must be open; saveFarmerProfile
        // calls this only in that case.
        const QList<FarmerProfile> profiles = state.isar().isar()->all<FarmerProfile>();
        for (const FarmerProfile &p : profiles)
            references << p.idDocumentPath.value() << p.deedDocumentPath.value();
        for (const OutboxEvent &event : Outbox::allEvents(state.isar()))
            references << event.serializedData.value();
    } catch (const std::exception &error) {
        // Unread references keep every capture.
        qCWarning(lcKyc).noquote() << QStringLiteral("Kept the captured ID photos: ") + kycErrorText(error);
        return;
    }
    KycDocuments::removeCapturesNotIn(references);
}

// The identity and farm fields that the queued profile change and the backend's KYC row
// both carry, by column name.
QVariantMap kycSharedColumns(const AppState &s)
{
    // A column added here goes both into the outbox event and into the direct KYC row. Document
    // paths, the status and the account key are left out because the two destinations name or fill
    // them differently.
    QVariantMap columns;
    columns.insert(QStringLiteral("national_id"), s.nationalId);
    columns.insert(QStringLiteral("id_type"), s.idType);
    columns.insert(QStringLiteral("gender"), s.gender);
    columns.insert(QStringLiteral("dob"), s.dob);
    columns.insert(QStringLiteral("county"), s.county);
    columns.insert(QStringLiteral("coop_name"), s.coopName);
    columns.insert(QStringLiteral("coop_member_no"), s.coopMemberNo);
    columns.insert(QStringLiteral("is_deforestation_free"), s.isDeforestationFree);
    columns.insert(QStringLiteral("is_legality_compliant"), s.isLegalityCompliant);
    columns.insert(QStringLiteral("primary_commodity"), s.primaryCommodity);
    columns.insert(QStringLiteral("soil_type"), s.soilType);
    columns.insert(QStringLiteral("water_source"), s.waterSource);
    columns.insert(QStringLiteral("water_quality"), s.waterQuality);
    columns.insert(QStringLiteral("outstanding_credit"), s.outstandingInputCredit);
    return columns;
}

} // namespace

AppStateKyc::AppStateKyc() = default;
AppStateKyc::~AppStateKyc() = default;

// Casts down to the full session object, which derives from this class. That holds only while an
// AppStateKyc exists as part of an AppState, never for one created alone. It gives the methods
// here access to the session fields kept outside this class.
AppState &AppStateKyc::kycCore()
{
    return static_cast<AppState &>(*this);
}

const AppState &AppStateKyc::kycCore() const
{
    return static_cast<const AppState &>(*this);
}

// ---------------------------------------------------------------------------------------
// Fields by backend column

QVariantMap AppStateKyc::profileColumns() const
{
    const AppState &s = kycCore();
    QVariantMap map;
    for (const auto &[column, field] : profileTextColumns())
        map.insert(QLatin1String(column), s.*field);
    map.insert(QStringLiteral("outstanding_credit"), outstandingInputCredit);
    map.insert(QStringLiteral("input_credit_logs"), inputCreditLogs);
    return map;
}

// Takes over the columns present in the map and leaves the other fields alone, so a partial change
// is possible. A column that is present but null is not skipped: it turns a text into an empty one
// and the credit into 0.
void AppStateKyc::applyProfileColumns(const QVariantMap &changes)
{
    AppState &s = kycCore();
    for (const auto &[column, field] : profileTextColumns()) {
        const QString name = QLatin1String(column);
        if (changes.contains(name))
            s.*field = changes.value(name).toString();
    }
    if (changes.contains(QStringLiteral("outstanding_credit")))
        outstandingInputCredit = changes.value(QStringLiteral("outstanding_credit")).toDouble();
    if (changes.contains(QStringLiteral("input_credit_logs")))
        inputCreditLogs = changes.value(QStringLiteral("input_credit_logs")).toList();
}

// ---------------------------------------------------------------------------------------
// Fields

void AppStateKyc::resetKycFields()
{
    // Works on memory alone: the device record and the pair in the secure store stay as they are.
    // Four descriptive fields and the ID type go back to preset choices instead of empty text, and
    // the status goes back to Draft.
    AppState &s = kycCore();
    s.fullName.clear();
    s.nationalId.clear();
    s.idType = QStringLiteral("National ID");
    s.pinHash.clear();
    s.pinSalt.clear();
    approvalPinHash.clear();
    approvalPinSalt.clear();
    s.failedPinAttempts = 0;
    s.isBiometricEnabled = false;
    gender.clear();
    dob.clear();
    county.clear();
    coopName.clear();
    coopMemberNo.clear();
    kycOrganizationId.clear();
    kycPrimaryFacilityId.clear();
    idFrontPath.clear();
    idBackPath.clear();
    deedDocumentPath.clear();
    isDeforestationFree = false;
    isLegalityCompliant = false;
    primaryCommodity = QStringLiteral("Coffee");
    soilType = QStringLiteral("Volcanic");
    waterSource = QStringLiteral("River");
    waterQuality = QStringLiteral("Treated");
    kycStatus = QStringLiteral("Draft");
    outstandingInputCredit = 0;
}

// ---------------------------------------------------------------------------------------
// Status rules

QString AppStateKyc::canonicalKycStatus(const QString &word) { return KycStatus::canonical(word); }
int AppStateKyc::kycStatusRank(const QString &word) { return KycStatus::rank(word); }
QString AppStateKyc::pickHigherKycStatus(const QString &current, const QString &candidate)
{
    return KycStatus::pickHigher(current, candidate);
}

QString AppStateKyc::resolveEffectiveKycStatus() const
{
    // With empty sources, only the session's own status and the farmer enrolment take part in the
    // decision.
    return resolveEffectiveKycStatus(KycStatusSources{});
}

QString AppStateKyc::resolveEffectiveKycStatus(const KycStatusSources &sources) const
{
    const AppState &s = kycCore();
    // Stays empty for an account without a farmer enrolment, so the resolver can tell "not
    // enrolled" from an access state that was derived from a real enrolment.
    std::optional<FarmerAccessState> enrolment;
    if (s.enrollmentFor(UserRole::farmer))
        enrolment = farmerAccessState();
    return KycStatus::resolve(kycStatus, sources, enrolment);
}

FarmerAccessState AppStateKyc::farmerAccessState() const
{
    const AppState &s = kycCore();
    return AccessStates::farmerFrom(s.enrollmentFor(UserRole::farmer));
}

bool AppStateKyc::isFarmerKycVerified() const
{
    return farmerAccessState() == FarmerAccessState::verified;
}

bool AppStateKyc::isKycPendingReview() const
{
    // Either sign is enough. The session may already say pending while the enrolment lags behind,
    // or the other way round. The status word is brought to its canonical form first, so another
    // accepted spelling also matches.
    return canonicalKycStatus(kycStatus) == QLatin1String(KycStatus::pendingAudit)
        || farmerAccessState() == FarmerAccessState::underReview;
}

// True only for an enrolled farmer whose status is still draft and whose enrolment is not
// verified, under review or sent back for changes. The enrolment is asked first, so a stale draft
// word in the session does not bring the notice back once a review is under way.
bool AppStateKyc::needsKycRegulatoryNotice() const
{
    const AppState &s = kycCore();
    if (!s.hasFarmerEnrollment())
        return false;
    const FarmerAccessState access = farmerAccessState();
    if (access == FarmerAccessState::verified || access == FarmerAccessState::underReview
        || access == FarmerAccessState::changesRequested)
        return false;
    return canonicalKycStatus(kycStatus) == QLatin1String(KycStatus::draft);
}

// Tells whether the backend has spoken, not what it said. A status word in either row counts
// unless it is blank. Without one, an existing enrolment that is rejected, suspended or sent back
// for changes counts too; a merely verified one does not.
bool AppStateKyc::backendDecidedKycStatus(const KycStatusSources &sources) const
{
    const AppState &s = kycCore();
    auto answered = [](const std::optional<QString> &word) { return word && !word->trimmed().isEmpty(); };
    if (answered(sources.remoteProfileStatus) || answered(sources.remoteKycStatus))
        return true;
    const FarmerAccessState access = farmerAccessState();
    return s.enrollmentFor(UserRole::farmer)
        && (access == FarmerAccessState::rejected || access == FarmerAccessState::changesRequested
            || access == FarmerAccessState::suspended);
}

// ---------------------------------------------------------------------------------------
// Load

QCoro::Task<> AppStateKyc::refreshProfileFromRemote()
{
    AppState &s = kycCore();
    // Without a signed-in phone there is no profile to ask for and the call ends at once.
    if (!s.sessionPhone.isEmpty())
        co_await loadFarmerProfile(s.sessionPhone);
}

// The phone is taken by value because it is used after many suspension points. Device data comes
// first, so the session is usable offline; the backend part then corrects it. Both early returns
// in the middle also skip the subscription and the poll at the end, as there is no settled account
// to follow.
QCoro::Task<> AppStateKyc::loadFarmerProfile(QString phone)
{
    AppState &s = kycCore();
    const std::optional<FarmerProfile> stored = co_await s.isar().getFarmerProfile(phone);
    if (!stored) {
        // No device record yet: the name known to the device for this phone is used, else the
        // session's present name, and the status starts as draft.
        const QString name = s.deviceRegistry.value(phone, s.sessionName);
        s.sessionName = name;
        s.fullName = name;
        kycStatus = QString::fromLatin1(KycStatus::draft);
        outstandingInputCredit = 0;
        inputCreditLogs.clear();
        // Saved at once only when no pull will follow. Otherwise the save is left to the pull
        // below, which counts a missing device record as a change and can first compare it with
        // the backend.
        if (!s.isSupabaseActive() || !s.isOnline)
            co_await saveFarmerProfile();
    } else {
        const FarmerProfile &p = *stored;
        s.fullName = p.fullName;
        s.nationalId = p.nationalId;
        s.idType = p.idType;
        s.pinHash = p.pinHash;
        s.pinSalt = p.salt;
        s.failedPinAttempts = static_cast<int>(p.failedPinAttempts);
        s.isBiometricEnabled = p.isBiometricEnabled;
        gender = p.gender;
        dob = p.dob;
        county = p.county;
        coopName = p.coopName;
        coopMemberNo = p.coopMemberNo;
        kycOrganizationId = p.kycOrganizationId;
        kycPrimaryFacilityId = p.kycPrimaryFacilityId;
        const QString documents = p.idDocumentPath;
        // Front and back share one stored text. "a.jpg|b.jpg" has its bar at index 5, giving front
        // "a.jpg" and back "b.jpg"; a further bar would end the back path. A text without a bar is
        // taken as the front alone.
        const qsizetype bar = documents.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            idFrontPath = documents.left(bar);
            idBackPath = documents.mid(bar + 1).section(QLatin1Char('|'), 0, 0);
        } else {
            idFrontPath = documents;
            idBackPath.clear();
        }
        deedDocumentPath = p.deedDocumentPath;
        isDeforestationFree = p.isDeforestationFree;
        isLegalityCompliant = p.isLegalityCompliant;
        primaryCommodity = p.primaryCommodity;
        soilType = p.soilType;
        waterSource = p.waterSource;
        waterQuality = p.waterQuality;
        kycStatus = p.kycStatus;
        outstandingInputCredit = p.outstandingInputCredit;
        inputCreditLogs.clear();
        for (const InputCreditLog &log : p.inputCreditLogs)
            inputCreditLogs.append(InputCreditLedger::fromStored(log));
        // The approval PIN pair is kept in the secure store, never in plain preferences.
        if (s.secureStorage) {
            // A key that is missing from the secure store gives an empty text, the same state as
            // an account without an approval PIN.
            approvalPinHash = (co_await s.secureStorage->read(approvalHashKey(phone))).value_or(QString());
            approvalPinSalt = (co_await s.secureStorage->read(approvalSaltKey(phone))).value_or(QString());
        } else {
            approvalPinHash.clear();
            approvalPinSalt.clear();
        }
    }
    if (s.nationalId.size() >= 4)
        Logging::registerSecret(s.nationalId);

    if (s.isSupabaseActive() && s.isOnline && !phone.isEmpty()) {
        // Everything the backend contributes is inside this block, so a failed request leaves the
        // session with what has been loaded so far and the subscription below is still renewed.
        try {
            SupabaseClient &client = requireBackend();
            const std::optional<QJsonObject> profileRow =
                co_await client.from(QStringLiteral("profiles")).select().eq(QStringLiteral("phone"), phone).maybeSingle();
            const std::optional<QJsonObject> kycRow = co_await client.from(QStringLiteral("farmer_kyc_profiles"))
                                                          .select()
                                                          .eq(QStringLiteral("user_phone"), phone)
                                                          .maybeSingle();
            // Three absences together are needed: no device record, no profile row and no KYC row.
            // With any one of them the account is known and the load goes on.
            if (!stored && !profileRow && !kycRow) {
                // An account still being registered has no rows yet: there is nothing to
                // load, and its half-made session must not be torn down.
                if (!s.isAuthenticated)
                    co_return;
                qCWarning(lcKyc).noquote() << QStringLiteral("Orphaned session detected for ") + phone
                        + QStringLiteral(" - clearing invalid session state.");
                s.logout(); // started, not awaited: the session is being torn down
                co_return;
            }
            // Only real differences count: the heartbeat reloads every 15 s, and an
            // unchanged profile must not be saved and uploaded again each time.
            bool changed = !stored;
            auto take = [&changed](QString &field, const QString &value) {
                if (field != value) {
                    field = value;
                    changed = true;
                }
            };
            KycStatusSources sources;
            // Points into the local copy of the device record, which lives as long as this
            // coroutine, so the sources must not be kept beyond it.
            sources.existingLocal = stored ? &*stored : nullptr;
            if (profileRow) {
                sources.remoteProfileStatus = optionalText(*profileRow, "kyc_status");
                const std::optional<QString> name = optionalText(*profileRow, "full_name");
                // The second condition lets an unchanged full name through when the session still
                // shows the default "Farmer", so that the session name is replaced as well. An
                // empty name from the backend never wipes the one held here.
                if (name && !name->isEmpty() && (*name != s.fullName || s.sessionName == QLatin1String("Farmer"))) {
                    s.fullName = *name;
                    s.sessionName = *name;
                    changed = true;
                }
                const std::optional<QString> remotePinHash = optionalText(*profileRow, "pin_hash");
                const std::optional<QString> remoteSalt = optionalText(*profileRow, "salt");
                const std::optional<QString> remoteApprovalHash = optionalText(*profileRow, "approval_pin_hash");
                const std::optional<QString> remoteApprovalSalt = optionalText(*profileRow, "approval_salt");
                // An empty hash or salt is ignored, so a backend row without a PIN does not erase
                // the PIN this device can check.
                if (remotePinHash && !remotePinHash->isEmpty())
                    take(s.pinHash, *remotePinHash);
                if (remoteSalt && !remoteSalt->isEmpty())
                    take(s.pinSalt, *remoteSalt);
                // Hash and salt belong together, so one changed half causes both to be written
                // again. The secure store is not covered by the profile save, hence the separate
                // write here.
                bool approvalChanged = false;
                if (remoteApprovalHash && !remoteApprovalHash->isEmpty() && *remoteApprovalHash != approvalPinHash) {
                    approvalPinHash = *remoteApprovalHash;
                    approvalChanged = true;
                }
                if (remoteApprovalSalt && !remoteApprovalSalt->isEmpty() && *remoteApprovalSalt != approvalPinSalt) {
                    approvalPinSalt = *remoteApprovalSalt;
                    approvalChanged = true;
                }
                if (approvalChanged) {
                    changed = true;
                    if (s.secureStorage) {
                        co_await s.secureStorage->write(approvalHashKey(phone), approvalPinHash);
                        co_await s.secureStorage->write(approvalSaltKey(phone), approvalPinSalt);
                    }
                }
            }
            if (kycRow) {
                sources.remoteKycStatus = optionalText(*kycRow, "kyc_status");
                const QList<QPair<const char *, QString *>> columns{
                    {"national_id", &s.nationalId},   {"id_type", &s.idType},
                    {"gender", &gender},            {"dob", &dob},
                    {"county", &county},            {"coop_name", &coopName},
                    {"coop_member_no", &coopMemberNo}, {"id_front_url", &idFrontPath},
                    {"id_back_url", &idBackPath},   {"deed_document_url", &deedDocumentPath},
                    {"primary_commodity", &primaryCommodity},
                };
                for (const auto &[column, field] : columns) {
                    const std::optional<QString> value = optionalText(*kycRow, column);
                    if (!value)
                        continue;
                    // Only the ID number and the ID type mark the profile as changed. The other
                    // columns are taken into the session too, but on their own they cause no save;
                    // they reach the device record with the next one.
                    const bool counts = qstrcmp(column, "national_id") == 0 || qstrcmp(column, "id_type") == 0;
                    if (counts)
                        take(*field, *value);
                    else
                        *field = *value;
                }
                const QJsonValue credit = kycRow->value(QStringLiteral("outstanding_credit"));
                if (!credit.isNull() && !credit.isUndefined()) {
                    // The status and texts already taken stay in the session, but the throw ends
                    // the pull before anything is saved.
                    if (!credit.isDouble())
                        throw StateError(QStringLiteral("Column outstanding_credit is not a number"));
                    if (credit.toDouble() != outstandingInputCredit) {
                        outstandingInputCredit = credit.toDouble();
                        changed = true;
                    }
                }
            }
            // An unsent profile change on this device means that the backend's status may be older
            // than the farmer's last answer; the resolver is told so before it weighs the two.
            sources.localAnswerPending = co_await hasQueuedProfileEvent(phone);
            const QString effective = resolveEffectiveKycStatus(sources);
            if (effective != kycStatus) {
                kycStatus = effective;
                changed = true;
            }
            // Has to be set before the save below, which reads and clears it. Otherwise that save
            // would again weigh the older device record against the decision just received.
            kycStatusSettledByBackend = backendDecidedKycStatus(sources);

            // A try block of its own: when the financing rows cannot be read, the profile changes
            // already taken are still saved below.
            try {
                QStringList spellings = s.getPhoneVariations(phone);
                // The filter must have at least one value, so the number itself is used when no
                // variations are known.
                if (spellings.isEmpty())
                    spellings.append(phone);
                QVariantList values;
                for (const QString &spelling : spellings)
                    values.append(spelling);
                const QJsonArray rows = co_await client.from(QStringLiteral("agrovet_input_financing"))
                                            .select()
                                            .in(QStringLiteral("farmer_phone"), values)
                                            .order(QStringLiteral("created_at"), false)
                                            .rows();
                // No financing rows means nothing to compare; the entries and the credit keep
                // their present values instead of being emptied.
                if (!rows.isEmpty()) {
                    QList<QJsonObject> list;
                    for (const QJsonValue &row : rows)
                        list.append(row.toObject());
                    const InputCreditLedger::Result ledger =
                        InputCreditLedger::fromFinancingRows(list, Clock::current().now().date());
                    if (ledger.entries != inputCreditLogs) {
                        inputCreditLogs = ledger.entries;
                        changed = true;
                    }
                    // A total of 0 does not replace the credit. With 1200 from the KYC row, a
                    // ledger total of 0 keeps 1200, while a total of 900 sets 900 and marks the
                    // profile as changed.
                    if (ledger.disbursedOutstanding > 0 && ledger.disbursedOutstanding != outstandingInputCredit) {
                        outstandingInputCredit = ledger.disbursedOutstanding;
                        changed = true;
                    }
                    // Entries of cooperative policy financing belong to the policy ledger.
                    co_await s.reconcileInputCreditLogsWithPolicyOrders(false);
                }
            } catch (const std::exception &error) {
                qCWarning(lcKyc).noquote() << QStringLiteral("Failed to pull agrovet input credit logs from Supabase: ")
                        + kycErrorText(error);
            }

            if (changed) {
                // One save for all differences found above, followed by one notification, so
                // listeners see the finished state.
                co_await saveFarmerProfile();
                s.notifyListeners();
            }
        } catch (const std::exception &error) {
            qCWarning(lcKyc).noquote() << QStringLiteral("Failed to pull remote profile from Supabase: ") + kycErrorText(error);
        }
    }

    // Renewing the per-account subscription stops the KYC poll (online only).
    if (s.isSupabaseActive() && s.isOnline && !phone.isEmpty())
        stopKycPolling();
    s.subscribeToRealtimeSync(phone);
    // Comes after the subscription has been renewed, since that step ends a running poll; started
    // earlier, the timer would be lost again.
    if (kycStatus == QLatin1String(KycStatus::pendingAudit))
        startKycPolling();
}

// Looks through the pending outbox events of this phone and stops at the first one of the profile
// kind. An empty phone gives false without touching the store.
QCoro::Task<bool> AppStateKyc::hasQueuedProfileEvent(QString phone)
{
    AppState &s = kycCore();
    if (phone.isEmpty())
        co_return false;
    const QList<OutboxEvent> events = co_await Outbox::pendingFor(s.isar(), phone);
    for (const OutboxEvent &event : events) {
        if (event.tableName.value() == kFarmerProfileKind)
            co_return true;
    }
    co_return false;
}

// ---------------------------------------------------------------------------------------
// Save

FarmerProfile AppStateKyc::buildFarmerProfileRecord() const
{
    const AppState &s = kycCore();
    FarmerProfile record;
    record.phoneNumber = s.sessionPhone;
    // Falls back to the session name, so the record does not lose the display name while the full
    // name is not filled in.
    record.fullName = s.fullName.isEmpty() ? s.sessionName : s.fullName;
    record.nationalId = s.nationalId;
    record.idType = s.idType;
    record.gender = gender;
    record.dob = dob;
    record.county = county;
    record.coopName = coopName;
    record.coopMemberNo = coopMemberNo;
    record.kycOrganizationId = kycOrganizationId;
    record.kycPrimaryFacilityId = kycPrimaryFacilityId;
    record.deedDocumentPath = deedDocumentPath;
    record.isDeforestationFree = isDeforestationFree;
    record.isLegalityCompliant = isLegalityCompliant;
    record.primaryCommodity = primaryCommodity;
    record.kycStatus = kycStatus;
    record.soilType = soilType;
    record.waterSource = waterSource;
    record.waterQuality = waterQuality;
    record.outstandingInputCredit = outstandingInputCredit;
    record.failedPinAttempts = s.failedPinAttempts;
    record.isBiometricEnabled = s.isBiometricEnabled;
    record.pinHash = s.pinHash;
    record.salt = s.pinSalt;
    // The record's plain PIN field stays empty; the hash and salt above are what is stored for
    // checking it.
    record.pin = QString();
    // The counterpart of the split in loadFarmerProfile. The bar is written even when both paths
    // are empty, so a back photo without a front one, "|b.jpg", still comes back in the right
    // field.
    record.idDocumentPath = idFrontPath + QLatin1Char('|') + idBackPath;
    record.role = s.currentRole.name();
    QStringList roles;
    for (const UserRole role : s.assignedRoles)
        roles.append(role.name());
    record.assignedRoles = roles;
    for (const QVariant &entry : inputCreditLogs)
        record.inputCreditLogs.append(InputCreditLedger::toStored(entry.toMap()));
    record.lockedUntil = std::nullopt; // a save ends a stored lock-out
    return record;
}

// The content of a queued profile change. The document entries may still be paths on this device
// when an upload has not succeeded, which is why the clean-up of captures reads queued events
// before it deletes anything.
QVariantMap AppStateKyc::profileOutboxPayload() const
{
    const AppState &s = kycCore();
    KycStatusSources sources;
    // The event itself is the farmer's answer on its way, so the status is resolved as if one were
    // already waiting in the queue.
    sources.localAnswerPending = true;
    QVariantMap payload = kycSharedColumns(s);
    payload.insert(QStringLiteral("phone"), s.sessionPhone);
    payload.insert(QStringLiteral("full_name"), s.fullName.isEmpty() ? s.sessionName : s.fullName);
    payload.insert(QStringLiteral("id_document_path"), idFrontPath);
    payload.insert(QStringLiteral("id_back_document_path"), idBackPath);
    payload.insert(QStringLiteral("deed_document_path"), deedDocumentPath);
    payload.insert(QStringLiteral("kyc_status"), resolveEffectiveKycStatus(sources));
    payload.insert(QStringLiteral("input_credit_logs"), inputCreditLogs);
    return payload;
}

void AppStateKyc::queueProfileOutboxEvent()
{
    AppState &s = kycCore();
    if (s.sessionPhone.isEmpty())
        return;
    // Started and not awaited. The payload is built before the call, so it shows the session as it
    // is now, not as it may be when the event gets written.
    queueInBackground(&s, profileOutboxPayload());
}

// Gives the public address of the stored object, or nothing when there is no backend, no file, or
// the upload fails. Failures are logged rather than thrown, so the caller keeps the local path and
// a later save tries again.
QCoro::Task<std::optional<QString>> AppStateKyc::uploadToSupabaseStorage(QString localPath, QString objectName)
{
    AppState &s = kycCore();
    if (!s.isSupabaseActive())
        co_return std::nullopt;
    QFile file(localPath);
    if (!file.exists())
        co_return std::nullopt;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("the captured file cannot be read"));
        const QByteArray data = file.readAll();
        file.close();
        StorageUploadOptions options;
        options.cacheControl = QStringLiteral("3600");
        // Allows an object of the same name to be overwritten, so a repeated upload does not fail
        // because the first one arrived.
        options.upsert = true;
        options.contentType = QMimeDatabase().mimeTypeForFile(localPath).name().toLatin1();
        const StorageBucket bucket = requireBackend().storage().from(QString::fromLatin1(KycDocuments::bucket));
        co_await bucket.upload(objectName, data, options);
        co_return bucket.getPublicUrl(objectName).toString();
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to upload file to Supabase Storage: ") + kycErrorText(error);
    }
    co_return std::nullopt;
}

// Replaces local paths by addresses, one document after the other. Empty fields and those already
// uploaded are skipped, which makes a second call cheap: it retries just the documents that failed
// before. The fields change in the session only; saving them is up to the caller.
QCoro::Task<> AppStateKyc::uploadPendingDocuments()
{
    AppState &s = kycCore();
    const QList<QPair<KycDocuments::Slot, QString *>> slots{
        {KycDocuments::Slot::idFront, &idFrontPath},
        {KycDocuments::Slot::idBack, &idBackPath},
        {KycDocuments::Slot::deed, &deedDocumentPath},
    };
    for (const auto &[slot, field] : slots) {
        if (field->isEmpty() || KycDocuments::isUploaded(*field))
            continue;
        const QString local = *field;
        const QString name = KycDocuments::objectName(slot, s.sessionPhone, Clock::current().msecsSinceEpoch(), local);
        const std::optional<QString> url = co_await uploadToSupabaseStorage(local, name);
        // The field may have been replaced by a new capture while the upload ran.
        if (url && *field == local)
            *field = *url;
    }
}

// The order of the steps counts: settle the status, upload, then build the record and the event
// from the result. `carried` holds other outbox writes that have to be stored in the same
// transaction as the profile. With an empty account phone there is no record to write, so those
// writes are queued alone.
QCoro::Task<> AppStateKyc::saveFarmerProfile(bool skipRemoteProfileSync, QList<OutboxWrite> carried)
{
    AppState &s = kycCore();
    if (s.sessionPhone.isEmpty()) {
        // No profile without an account; the writes given to go with it still wait.
        const std::function<void()> noRecords;
        if (!carried.isEmpty())
            co_await s.saveAndQueue(noRecords, carried);
        co_return;
    }
    // Decides the route further down: only an enrolled farmer's profile is uploaded and sent
    // directly, other accounts go through the queue.
    const bool farmer = s.hasFarmerEnrollment();
    const QString trimmedFull = s.fullName.trimmed();
    const QString backendName = trimmedFull.isEmpty() ? s.sessionName.trimmed() : trimmedFull;

    const std::optional<FarmerProfile> stored = co_await s.isar().getFarmerProfile(s.sessionPhone);
    // Reads and clears the flag in one step, so a backend decision overrules the device copy for
    // exactly one save. With the flag set the stored record is left out of the sources, and the
    // status in the session is not lifted by it.
    KycStatusSources sources;
    // A status the backend has just decided is not raised again by the older device copy.
    const bool settled = std::exchange(kycStatusSettledByBackend, false);
    sources.existingLocal = stored && !settled ? &*stored : nullptr;
    sources.localAnswerPending = true; // the answer being saved now
    const QString effective = resolveEffectiveKycStatus(sources);
    if (effective != kycStatus)
        kycStatus = effective;

    const bool remoteReachable = s.isSupabaseActive() && s.isOnline;
    if (farmer && remoteReachable)
        co_await uploadPendingDocuments();

    // The device record and the profile event (and the writes carried with them) are one
    // store write; the event is dropped again when the backend takes the profile directly.
    IsarService *store = &s.isar();
    const bool storeOpen = store->isReady() && store->isar();
    // Built after the uploads, so the record and the event below name the new addresses instead of
    // the local files.
    FarmerProfile record = buildFarmerProfileRecord();
    // Holds its own copy of the record, so changes to the session while the write is waiting do
    // not reach it. The lambda is mutable because the store takes the record by non-const
    // reference.
    const std::function<void()> records = [store, record]() mutable { store->upsertFarmerProfile(record); };
    const OutboxWrite profileEvent{kFarmerProfileKind, s.sessionPhone, QString::fromLatin1(OutboxAction::update),
                                   profileOutboxPayload()};
    try {
        if (remoteReachable && !skipRemoteProfileSync && farmer) {
            AppState *self = &s;
            const std::function<QCoro::Task<bool>()> direct = [self, backendName]() { return self->sendProfileToRemote(backendName); };
            // The direct way: `direct` answers true when the backend has taken the profile, and
            // the event is then no longer needed; on false it stays for the sync to deliver.
            co_await s.saveAndSend(records, carried, profileEvent, direct);
        } else if (s.isSupabaseActive()) {
            QList<OutboxWrite> writes = carried;
            // Backend configured but offline, direct sending not wanted, or no farmer enrolment:
            // the profile event joins the carried writes, and all of them are stored together with
            // the record.
            writes.append(profileEvent);
            co_await s.saveAndQueue(records, writes);
        } else {
            // No backend is configured, so no profile event is made; the record is stored with
            // just the writes the caller handed in.
            co_await s.saveAndQueue(records, carried);
        }
    } catch (const StateError &error) {
        // A store that is not open keeps no profile; only the writes carried here must
        // tell their caller so.
        if (storeOpen || !carried.isEmpty())
            throw;
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to queue profile outbox event: ") + kycErrorText(error);
    }
    // Runs after the write, when the record and the event already name the files they need.
    // Without an open store the references could not be read, so the captures are left alone.
    if (storeOpen)
        removeUnusedKycCaptures(s);
}

// Sends the profile in steps and answers whether it arrived. An error in a step without its own
// catch gives false, which keeps the outbox event alive. A repeat after a partial send is harmless
// to the rows, since both are upserts keyed by the phone number.
QCoro::Task<bool> AppStateKyc::sendProfileToRemote(QString backendName)
{
    AppState &s = kycCore();
    try {
        SupabaseClient &client = requireBackend();
        QJsonObject profileRow;
        profileRow.insert(QStringLiteral("phone"), s.sessionPhone);
        profileRow.insert(QStringLiteral("kyc_status"), kycStatus);
        if (!s.isPlaceholderAccountName(backendName))
            profileRow.insert(QStringLiteral("full_name"), backendName);
        co_await client.from(QStringLiteral("profiles")).upsert(profileRow, QStringLiteral("phone")).execute();

        // Retries documents that did not get uploaded before the save. It must come before the KYC
        // row is built, because a document without an address is left out of that row. A failure
        // here does not stop the profile from being sent.
        try {
            co_await uploadPendingDocuments();
        } catch (const std::exception &error) {
            qCWarning(lcKyc).noquote() << QStringLiteral("Failed uploading KYC document files: ") + kycErrorText(error);
        }

        co_await client.from(QStringLiteral("farmer_kyc_profiles"))
            .upsert(kycRowForBackend(), QStringLiteral("user_phone"))
            .execute();

        co_await syncPlotCommoditiesForFarmerOnServer();
        // Enrolments are loaded again before the cooperative step, because that step checks the
        // session for a farmer enrolment and returns without one.
        co_await s.loadUserEnrollments(false, false);
        co_await syncFarmerCooperativeAssociation();
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to sync profile to remote Supabase: ") + kycErrorText(error)
                + QStringLiteral(". Queuing to outbox.");
        co_return false;
    }
    co_return true;
}

QJsonObject AppStateKyc::kycRowForBackend() const
{
    const AppState &s = kycCore();
    // Starts from the same columns as the outbox event and adds the backend's own names for the
    // account key and the documents.
    QJsonObject row = QJsonObject::fromVariantMap(kycSharedColumns(s));
    row.insert(QStringLiteral("user_phone"), s.sessionPhone);
    // A document column takes the field's address, or its empty text; a document that is
    // not uploaded yet has no address: the device's local path is never sent in its place,
    // and the backend keeps what it holds.
    const QList<QPair<const char *, const QString *>> documents{
        {"id_front_url", &idFrontPath}, {"id_back_url", &idBackPath}, {"deed_document_url", &deedDocumentPath}};
    for (const auto &[column, value] : documents) {
        if (KycDocuments::isUploaded(*value) || value->isEmpty())
            row.insert(QLatin1String(column), *value);
    }
    row.insert(QStringLiteral("kyc_status"), kycStatus);
    row.insert(QStringLiteral("input_credit_logs"), QJsonArray::fromVariantList(inputCreditLogs));
    // Only a pending review carries a submission time; for every other status the column is sent
    // as null, so the row does not show a submission that is no longer open.
    const bool pending = kycStatus == QLatin1String(KycStatus::pendingAudit);
    row.insert(QStringLiteral("submitted_at"),
               nullableText(Clock::current().now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), pending));
    return row;
}

// Asks the backend to bring the farmer's plot commodities up to date. Its errors end here with a
// log line, so a failed call does not make sendProfileToRemote report the whole profile as unsent.
QCoro::Task<> AppStateKyc::syncPlotCommoditiesForFarmerOnServer()
{
    AppState &s = kycCore();
    if (!s.isSupabaseActive() || !s.isOnline || s.sessionPhone.isEmpty())
        co_return;
    try {
        QJsonObject params;
        params.insert(QStringLiteral("p_farmer_phone"), s.sessionPhone);
        co_await requireBackend().rpc(QStringLiteral("ensure_plot_commodities_for_farmer"), params);
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("ensure_plot_commodities_for_farmer RPC failed: ") + kycErrorText(error);
    }
}

QCoro::Task<> AppStateKyc::syncFarmerCooperativeAssociation()
{
    AppState &s = kycCore();
    // An association needs both the organisation and a member number that is not just blanks.
    // Without them, or without a reachable backend and a farmer enrolment, there is nothing to
    // register.
    if (!s.isSupabaseActive() || !s.isOnline || !s.hasFarmerEnrollment() || kycOrganizationId.isEmpty()
        || coopMemberNo.trimmed().isEmpty())
        co_return;
    try {
        // An empty facility id is passed as "none", not as an empty text, so the service can tell
        // that no facility was chosen.
        std::optional<QString> primaryFacility;
        if (!kycPrimaryFacilityId.isEmpty())
            primaryFacility = kycPrimaryFacilityId;
        const QString memberNo = coopMemberNo.trimmed();
        const QString organizationId = kycOrganizationId;
        co_await s.cooperativePolicyService().upsertFarmerAssociation(memberNo, organizationId, primaryFacility);
        // Done after the association is stored, since the policy credit is asked for again on the
        // strength of it. An error in either call is logged and does not undo the profile send.
        co_await s.refreshFarmerPolicyCredit(false);
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("Failed to sync farmer cooperative association: ") + kycErrorText(error);
    }
}

// ---------------------------------------------------------------------------------------
// Poll, submission, wizard step

void AppStateKyc::stopKycPolling()
{
    // May be called with no timer running; it is used that way before each start and on each
    // online load.
    if (kycPollTimer)
        kycPollTimer->stop();
    kycPollTimer.reset();
}

void AppStateKyc::startKycPolling()
{
    AppState &s = kycCore();
    // Ends an earlier poll first, so repeated calls leave one timer and the interval counts from
    // the latest call.
    stopKycPolling();
    kycPollTimer = TimerFactory::current().createTimer();
    kycPollTimer->setSingleShot(false);
    AppState *self = &s;
    // The session object is the connection's context, so the callback is disconnected when that
    // object goes away. The conditions are checked at each tick because the timer keeps running
    // after a status change or while the device is offline; such a tick simply does nothing.
    QObject::connect(kycPollTimer.get(), &Timer::timeout, self, [self] {
        if (self->kycStatus == QLatin1String(KycStatus::pendingAudit) && self->isSupabaseActive() && self->isOnline
            && !self->sessionPhone.isEmpty())
            self->pollKycStatusFromRemote();
    });
    // 300 seconds, so the status is asked for every five minutes, the first time five minutes
    // after the start.
    kycPollTimer->start(std::chrono::seconds(300));
}

// A light version of the load: it fetches the status column alone from both rows and saves only if
// the resolved status differs. It is started by the timer without being awaited, so errors are
// logged here and the next tick tries again.
QCoro::Task<> AppStateKyc::pollKycStatusFromRemote()
{
    AppState &s = kycCore();
    try {
        SupabaseClient &client = requireBackend();
        // A copy is kept so that both queries and the outbox check ask about the same account,
        // even if the session changes while they are waiting.
        const QString phone = s.sessionPhone;
        const std::optional<QJsonObject> profileRow = co_await client.from(QStringLiteral("profiles"))
                                                          .select(QStringLiteral("kyc_status"))
                                                          .eq(QStringLiteral("phone"), phone)
                                                          .maybeSingle();
        const std::optional<QJsonObject> kycRow = co_await client.from(QStringLiteral("farmer_kyc_profiles"))
                                                      .select(QStringLiteral("kyc_status"))
                                                      .eq(QStringLiteral("user_phone"), phone)
                                                      .maybeSingle();
        KycStatusSources sources;
        if (profileRow)
            sources.remoteProfileStatus = optionalText(*profileRow, "kyc_status");
        if (kycRow)
            sources.remoteKycStatus = optionalText(*kycRow, "kyc_status");
        // Neither row holds a status, so the backend has no say and the pending status stays as it
        // is.
        if (!sources.remoteProfileStatus && !sources.remoteKycStatus)
            co_return;
        sources.localAnswerPending = co_await hasQueuedProfileEvent(phone);
        const QString effective = resolveEffectiveKycStatus(sources);
        if (effective != kycStatus) {
            kycStatus = effective;
            // Set before the save, as in the load: the save clears the flag, and uses it to keep
            // the older device copy from overruling the status just received.
            kycStatusSettledByBackend = backendDecidedKycStatus(sources);
            co_await saveFarmerProfile();
            s.notifyListeners();
        }
    } catch (const std::exception &error) {
        qCWarning(lcKyc).noquote() << QStringLiteral("KYC status poll failed: ") + kycErrorText(error);
    }
}

// Sets the status before saving, so the record, the event and the backend row all carry the
// submission. An error from the save reaches the caller, and the poll, the role alerts and the
// notification after it are then skipped.
QCoro::Task<> AppStateKyc::submitKyc()
{
    AppState &s = kycCore();
    kycStatus = QString::fromLatin1(KycStatus::pendingAudit);
    kycStep = 0;
    co_await saveFarmerProfile();
    startKycPolling();
    s.invalidateRoleAlerts();
    s.notifyListeners();
}

void AppStateKyc::setKycStep(int step)
{
    AppState &s = kycCore();
    kycStep = step;
    s.notifyListeners();
}

// Saves in the background and notifies right away, so the wizard does not wait for store or
// network. A failed save shows up in the log and is not reported to the caller.
void AppStateKyc::saveKycStepData()
{
    AppState &s = kycCore();
    saveInBackground(&s);
    s.notifyListeners();
}

// Hands the county on as given, with "none" left to the service to interpret. There is no catch
// here, so the caller has to deal with a failed request.
QCoro::Task<QList<QVariantMap>> AppStateKyc::listVerifiedCooperatives(std::optional<QString> county)
{
    AppState &s = kycCore();
    QList<QVariantMap> rows = co_await s.cooperativePolicyService().listVerifiedCooperatives(county);
    co_return rows;
}
