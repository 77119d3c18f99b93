// The "FarmerProfile" outbox kind: a pushed profile uploads the documents still on the
// device, settles its KYC status with the backend's and writes the profile and KYC rows.
#include "services/kyc/profile_outbox.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "services/app_state.h"
#include "services/isar_service.h"
#include "services/kyc/kyc_documents.h"
#include "services/phone_text.h"
#include "services/sync/outbox.h"
#include "services/sync/outbox_kind_catalogue.h"
#include "services/sync/outbox_kinds.h"
#include "theme/palette.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSync)

namespace ProfileOutbox {

namespace {

using OutboxKinds::missing;
using OutboxKinds::text;

// Columns of the KYC row copied from the payload as they stand.
const char *const kKycIdentityColumns[] = {"national_id", "id_type", "gender", "dob", "county", "coop_name", "coop_member_no"};
const char *const kKycFarmColumns[] = {"primary_commodity", "soil_type", "water_source", "water_quality",
                                       "is_deforestation_free", "is_legality_compliant"};

bool isRemoteReference(const QString &path) { return path.startsWith(QLatin1String("http")); }

// A local file that could not be uploaded keeps the event queued: the device's path is
// never written where the backend expects a document address. The object is named as a
// direct upload names it (the file name's own extension, not a dot of a folder).
QCoro::Task<QString> uploadIfLocal(AppState &state, KycDocuments::Slot slot, QString path, bool *uploaded)
{
    *uploaded = false;
    if (path.isEmpty() || isRemoteReference(path))
        co_return path;
    const QString objectName = KycDocuments::objectName(slot, state.sessionPhone, Clock::current().msecsSinceEpoch(), path);
    const std::optional<QString> ref = co_await state.uploadToSupabaseStorage(path, objectName);
    if (!ref || ref->isEmpty())
        throw std::runtime_error("a KYC document could not be uploaded; the profile stays queued");
    *uploaded = true;
    co_return *ref;
}

bool raisesDraft(const QString &remote)
{
    // A status the backend raised a draft to; any other (a rejection included) gives way to
    // the draft the farmer works on again.
    static const QStringList decided{QStringLiteral("verified"), QStringLiteral("pending audit"),
                                     QStringLiteral("under_review"), QStringLiteral("approved")};
    return decided.contains(remote.trimmed().toLower());
}

QCoro::Task<QString> reconcileStatus(QString local, QString phone)
{
    QString remote;
    try {
        const std::optional<QJsonObject> profile = co_await OutboxKinds::client()
                                                        .from(QStringLiteral("profiles"))
                                                        .select(QStringLiteral("kyc_status"))
                                                        .eq(QStringLiteral("phone"), phone)
                                                        .maybeSingle();
        const std::optional<QJsonObject> kyc = co_await OutboxKinds::client()
                                                    .from(QStringLiteral("farmer_kyc_profiles"))
                                                    .select(QStringLiteral("kyc_status"))
                                                    .eq(QStringLiteral("user_phone"), phone)
                                                    .maybeSingle();
        if (kyc && !missing(kyc->value(QStringLiteral("kyc_status"))))
            remote = text(*kyc, "kyc_status");
        else if (profile)
            remote = text(*profile, "kyc_status");
    } catch (const std::exception &e) {
        qCWarning(lcSync).noquote() << "Unable to inspect remote kyc_status before sync: " + QString::fromUtf8(e.what());
        co_return local;
    }
    const QString localKey = local.trimmed().toLower();
    if (!remote.isEmpty() && raisesDraft(remote) && (localKey == QLatin1String("draft") || localKey.isEmpty()))
        co_return remote;
    co_return local;
}

void putDocumentUrl(QJsonObject &row, const char *key, const QString &value)
{
    // Local paths stay on the device.
    if (!value.isEmpty() && !isRemoteReference(value))
        return;
    row.insert(QLatin1String(key), value);
}

QJsonObject twoFields(const char *k1, const QJsonValue &v1, const char *k2, const QJsonValue &v2)
{
    QJsonObject o;
    o.insert(QLatin1String(k1), v1);
    o.insert(QLatin1String(k2), v2);
    return o;
}

QCoro::Task<OutboxKinds::Outcome> sendUpdate(AppState &state, OutboxEvent, QJsonObject payload, OutboxKinds::Conflict *)
{
    // 1. Document paths.
    const QString idValue = text(payload, "id_document_path");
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
    if (!sessionChanges.isEmpty())
        state.applyProfileColumns(sessionChanges);


    // 4. The local profile's document paths.
    std::optional<FarmerProfile> local = co_await state.isar().getFarmerProfile(state.sessionPhone);
    if (local) {
        local->idDocumentPath = text(payload, "id_document_path");
        local->deedDocumentPath = deed;
        co_await state.isar().saveFarmerProfile(*local);
    }

    // 5. Status reconciliation.
    const QString phone = text(payload, "phone");
    QString localStatus = QStringLiteral("Draft");
    if (payload.contains(QStringLiteral("kyc_status")))
        localStatus = text(payload, "kyc_status");
    const QString status = co_await reconcileStatus(localStatus, phone);

    // 6. The profile row.
    QJsonObject profileRow = twoFields("phone", phone, "full_name", payload.value(QStringLiteral("full_name")));
    profileRow.insert(QStringLiteral("kyc_status"), status);
    co_await OutboxKinds::client().from(QStringLiteral("profiles")).upsert(profileRow, QStringLiteral("phone")).execute();

    // 7. The KYC row.
    QJsonObject kycRow;
    kycRow.insert(QStringLiteral("user_phone"), phone);
    for (const char *key : kKycIdentityColumns)
        kycRow.insert(QLatin1String(key), payload.value(QLatin1String(key)));
    QString frontUrl = front, backUrl = back;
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
    co_await OutboxKinds::client().from(QStringLiteral("farmer_kyc_profiles")).upsert(kycRow, QStringLiteral("user_phone")).execute();

    // 8. The status on the device.
    if (local && local->kycStatus.value() != status) {
        local->kycStatus = status;
        co_await state.isar().saveFarmerProfile(*local);
    }
    if (state.sessionPhone == phone) {
        QVariantMap change;
        change.insert(QStringLiteral("kyc_status"), status);
        state.applyProfileColumns(change);
    }
    co_return OutboxKinds::Outcome::pushed;
}

// The payload's phone keys the backend's profile rows, so it is compared as written: a
// profile of another account stays where it is.
bool prepareSent(const OutboxEvent &event, QJsonObject &payload, const QString &sessionPhone)
{
    if (PhoneText::digits(payload.value(QStringLiteral("phone")).toString()) == PhoneText::digits(sessionPhone))
        return true;
    qCInfo(lcSync).noquote()
        << QStringLiteral("[Outbox] Ignoring profile event %1: payload phone does not match its owner.").arg(event.id);
    return false;
}

// A queued profile change names its account by phone (record id and payload): it follows
// the account, or the push would skip it for good as another account's profile.
void changeOwner(OutboxEvent &event, const QString &from, const QString &target)
{
    if (PhoneText::sameAccount(event.recordId.value(), from))
        event.recordId = target;
    QJsonObject payload = QJsonDocument::fromJson(event.serializedData.value().toUtf8()).object();
    if (payload.contains(QStringLiteral("phone")) && PhoneText::sameAccount(payload.value(QStringLiteral("phone")).toString(), from)) {
        payload.insert(QStringLiteral("phone"), target);
        event.serializedData = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }
}

} // namespace

} // namespace ProfileOutbox

void OutboxKindCatalogue::registerProfileKinds()
{
    OutboxKinds::Descriptor profile;
    profile.name = QString::fromLatin1(ProfileOutbox::kind);
    profile.look = {QStringLiteral("person"), AppTheme::Palette::blue600};
    profile.sends.insert(QString::fromLatin1(OutboxAction::update), ProfileOutbox::sendUpdate);
    profile.prepareSent = ProfileOutbox::prepareSent;
    profile.changeOwner = ProfileOutbox::changeOwner;
    OutboxKinds::add(std::move(profile));
}
