// Moving an account to a new phone number: an identity check and a code sent to the new
// number, then the backend's confirmation and the move of the device's copy of the
// account (profile, plots, batches, activities, queued writes, caches and session).
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/logging.h"
#include "services/auth/auth_support.h"
#include "services/isar_database.h"
#include "services/isar_service.h"
#include "services/sync/outbox.h"

#include <QtCore/QJsonObject>

namespace {

const QString kOffline = QStringLiteral("Internet connection is required to update your phone number.");
const QString kInvalidPhone = QStringLiteral("Please enter a valid phone number.");
const QString kTaken = QStringLiteral("This new phone number is already registered to another account.");

// The new record of the account under its new phone: what identifies and verifies the
// person moves, the lock-out and device choices start afresh.
FarmerProfile movedProfile(const FarmerProfile &old, const QString &newPhone)
{
    // A field not named below keeps the value of a default-constructed profile, so a field added
    // to FarmerProfile must be copied here too or it is lost when the number changes. The id is
    // left out on purpose of the same rule: the copy is a separate record, and the old one is
    // deleted by its own id.
    FarmerProfile moved;
    moved.phoneNumber = newPhone;
    moved.fullName = old.fullName;
    moved.nationalId = old.nationalId;
    moved.idType = old.idType;
    // The PIN, hash and salt have to travel together, because matchPin hashes the typed PIN with
    // the stored salt. A salt made by makePinSalt contains the old number, but it is used purely
    // as text, so the same PIN still matches under the new one.
    moved.pin = old.pin;
    moved.pinHash = old.pinHash;
    moved.salt = old.salt;
    moved.gender = old.gender;
    moved.dob = old.dob;
    moved.county = old.county;
    moved.coopName = old.coopName;
    moved.coopMemberNo = old.coopMemberNo;
    moved.kycOrganizationId = old.kycOrganizationId;
    moved.kycPrimaryFacilityId = old.kycPrimaryFacilityId;
    moved.idDocumentPath = old.idDocumentPath;
    moved.deedDocumentPath = old.deedDocumentPath;
    moved.isDeforestationFree = old.isDeforestationFree;
    moved.isLegalityCompliant = old.isLegalityCompliant;
    moved.primaryCommodity = old.primaryCommodity;
    moved.kycStatus = old.kycStatus;
    moved.soilType = old.soilType;
    moved.waterSource = old.waterSource;
    moved.waterQuality = old.waterQuality;
    moved.outstandingInputCredit = old.outstandingInputCredit;
    moved.failedPinAttempts = 0;
    moved.lockedUntil.reset();
    moved.isBiometricEnabled = false;
    // Roles held by the old record are not carried over; the device copy starts with the farmer
    // role alone.
    moved.role = QStringLiteral("farmer");
    moved.assignedRoles = QStringList{QStringLiteral("farmer")};
    return moved;
}

// Rewrites the owner of the records of one type in place. R needs a userPhone field that the store
// can query by that name. It opens no transaction of its own: moveLocalRecordsToPhone calls it
// inside its writeTxn, so the types move together.
template <typename R>
void moveOwned(IsarDatabase &db, const QStringList &oldSpellings, const QString &newPhone)
{
    for (const QString &spelling : oldSpellings) {
        // Records already stored under the new number need no write. This happens when old and new
        // are spellings of the same number, such as "0712345678" and "+254712345678".
        if (spelling == newPhone)
            continue;
        // The matches are held in a list of their own, so changing the very field the query
        // filters on does not disturb the loop.
        QList<R> records = db.where<R>("userPhone", spelling);
        for (R &record : records) {
            record.userPhone = newPhone;
            db.put(record);
        }
    }
}

} // namespace

// Returns no message once the code step has been passed, otherwise the text to show. On success it
// leaves two things for completePhoneUpdate: sessionPhone, the number to move from, and
// pendingNewPhone, the number to move to. With a backend the ID details are checked there; without
// one they are searched in the device's profiles.
QCoro::Task<AppStateAuth::Message> AppStateAuth::initiatePhoneUpdate(QString idNumber, QString idType, QString newPhone,
                                                                     QString pin)
{
    AppState &s = core();
    const bool backend = s.isSupabaseActive();
    if (backend && !s.isOnline)
        co_return kOffline;
    // Normalized before any check, so that the availability query, the SMS request and the pending
    // number all use one spelling: "0712 345 678" becomes "+254712345678".
    const QString normalized = normalizePhone(newPhone);
    if (normalized.isEmpty())
        co_return kInvalidPhone;
    Logging::registerSecret(pin);

    if (backend) {
        if (!s.hasCurrentSupabasePhoneSession())
            co_return QStringLiteral("Sign in again before changing your phone number.");
        // C++ does not allow co_await inside a catch block, so the exception is kept and turned
        // into a message after the handler has ended.
        std::exception_ptr failure;
        try {
            // The PIN comes before the ID lookup, so a wrong PIN ends the attempt without a query
            // for the ID details.
            if (const Message refused = co_await verifyPinForCurrentSession(pin))
                co_return refused;
            SupabaseClient &client = AuthSupport::client();
            // The filter names just the ID type and number. What ties the row found to the
            // signed-in account is the phone comparison further down, so that comparison must
            // stay.
            const std::optional<QJsonObject> kyc = co_await client.from(QStringLiteral("farmer_kyc_profiles"))
                                                       .select(QStringLiteral("user_phone, national_id, id_type"))
                                                       .eq(QStringLiteral("id_type"), idType)
                                                       .eq(QStringLiteral("national_id"), idNumber)
                                                       .maybeSingle();
            if (!kyc)
                co_return QStringLiteral("The ID details do not match your farmer profile.");
            // Looked up by the session's user id rather than by a phone, which makes this row the
            // reference the ID record is compared with.
            const std::optional<QJsonObject> profile = co_await client.from(QStringLiteral("profiles"))
                                                           .select(QStringLiteral("phone, full_name"))
                                                           .eq(QStringLiteral("auth_user_id"), AuthSupport::sessionUserId())
                                                           .maybeSingle();
            if (!profile)
                co_return QStringLiteral("No registered account found for this session.");
            const QString profilePhone = profile->value(QStringLiteral("phone")).toString();
            // Comparing digits ignores a plus sign and spaces, so "+254 712345678" equals
            // "254712345678". It does not ignore the prefix: "0712345678" would count as a
            // different number.
            if (phoneDigits(profilePhone) != phoneDigits(kyc->value(QStringLiteral("user_phone")).toString()))
                co_return QStringLiteral("The ID details do not match your signed-in account.");
            // The backend's own spelling replaces the session's, since completePhoneUpdate sends
            // sessionPhone as the old number.
            s.sessionPhone = profilePhone;
            const QJsonValue name = profile->value(QStringLiteral("full_name"));
            // A null name in the row leaves the session name as it was.
            if (name.isString())
                s.sessionName = name.toString();
            if (const Message taken = co_await ensureNewPhoneAvailable(normalized))
                co_return taken;
            co_return co_await sendPhoneChangeOtp(normalized);
        } catch (...) {
            failure = std::current_exception();
        }
        if (AuthSupport::categorize(failure, QStringLiteral("initiatePhoneUpdate")) == ErrorCategory::network)
            co_return QStringLiteral("Unable to verify phone update details online. Please check your connection.");
        co_return QStringLiteral("Verification failed. Please check your details and try again.");
    }

    // Without a backend the person is identified by ID type and number among the profiles on this
    // device; the first match is taken.
    const QList<FarmerProfile> profiles = co_await s.isar().getAllFarmerProfiles();
    std::optional<FarmerProfile> found;
    for (const FarmerProfile &profile : profiles) {
        if (profile.idType.value() == idType && profile.nationalId.value() == idNumber) {
            found = profile;
            break;
        }
    }
    if (!found)
        co_return QStringLiteral("No account found matching this ID number.");
    // A plain, current or legacy match is accepted alike; only the absence of a match refuses.
    if (matchPin(*found, pin) == PinMatch::none)
        co_return QStringLiteral("Incorrect PIN. Please try again.");
    if (const Message taken = co_await ensureNewPhoneAvailable(normalized))
        co_return taken;
    // Set after the ID, PIN and availability checks, so a refusal by one of them leaves the
    // session's identity untouched on this path.
    s.sessionPhone = found->phoneNumber.value();
    s.sessionName = found->fullName.value();
    co_return co_await sendPhoneChangeOtp(normalized);
}

// The shorter way in for an account whose number the session already holds: the PIN alone is
// checked, with no ID details. sessionPhone is read but not set here, and it becomes the old
// number in completePhoneUpdate.
QCoro::Task<AppStateAuth::Message> AppStateAuth::initiatePhoneUpdateWithAccountPin(QString newPhone, QString pin)
{
    AppState &s = core();
    if (s.isSupabaseActive() && !s.isOnline)
        co_return kOffline;
    const QString normalized = normalizePhone(newPhone);
    if (normalized.isEmpty())
        co_return kInvalidPhone;
    // An empty session phone would leave completePhoneUpdate without a number to move from.
    if (s.sessionPhone.isEmpty())
        co_return QStringLiteral("No registered phone number found for this account.");
    if (const Message refused = co_await verifyPinForCurrentSession(pin))
        co_return refused;
    if (const Message taken = co_await ensureNewPhoneAvailable(normalized))
        co_return taken;
    co_return co_await sendPhoneChangeOtp(normalized);
}

// No message means the number is free. A lookup that fails returns a message as well, so an
// unanswered question blocks the change instead of letting it through. Pass a normalized number:
// the backend query compares the exact string.
QCoro::Task<AppStateAuth::Message> AppStateAuth::ensureNewPhoneAvailable(QString newPhone)
{
    AppState &s = core();
    // Offline or without a backend the device's profiles decide, and findLocalProfile tries the
    // other spellings of the number too.
    if (!(s.isSupabaseActive() && s.isOnline)) {
        if (co_await findLocalProfile(newPhone))
            co_return kTaken;
        co_return std::nullopt;
    }
    if (!s.hasCurrentSupabasePhoneSession())
        co_return QStringLiteral("Sign in again before changing your phone number.");
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> row = co_await AuthSupport::client()
                                                   .from(QStringLiteral("profiles"))
                                                   .select(QStringLiteral("auth_user_id"))
                                                   .eq(QStringLiteral("phone"), newPhone)
                                                   .maybeSingle();
        // The row's owner is not compared, so an account that enters its own current number is
        // told that it is taken.
        if (row)
            co_return kTaken;
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    if (AuthSupport::categorize(failure, QStringLiteral("ensureNewPhoneAvailable")) == ErrorCategory::network)
        co_return QStringLiteral("Unable to verify the new phone number online. Please check your connection.");
    co_return QStringLiteral("Unable to verify the new phone number. Please try again.");
}

QCoro::Task<AppStateAuth::Message> AppStateAuth::sendPhoneChangeOtp(QString newPhone)
{
    AppState &s = core();
    // completePhoneUpdate checks the code against this number, not against one passed in again. A
    // later request overwrites it.
    pendingNewPhone = newPhone;
    // With no active backend no SMS is requested; the step then just records the number and
    // notifies the listeners.
    if (s.isSupabaseActive() && s.isOnline) {
        std::exception_ptr failure;
        try {
            co_await AuthSupport::client().auth().updateUserPhone(newPhone);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (AuthSupport::categorize(failure, QStringLiteral("sendPhoneChangeOtp")) == ErrorCategory::network)
                co_return QStringLiteral("Unable to send verification SMS. Please check your internet connection.");
            co_return QStringLiteral("Failed to send verification SMS to new number.");
        }
    }
    s.notifyListeners();
    co_return std::nullopt;
}

// The order carries the meaning: the code is verified, the backend confirms, and only then do the
// device's records and the session change. A failure in the backend part returns early with
// pendingNewPhone still set, so the step can be repeated.
QCoro::Task<AppStateAuth::Message> AppStateAuth::completePhoneUpdate(QString code)
{
    AppState &s = core();
    const bool backend = s.isSupabaseActive();
    if (backend && !s.isOnline)
        co_return QStringLiteral("Internet connection is required to complete phone number update.");
    // No number is pending before a change has been started, or after one has been completed.
    if (pendingNewPhone.isEmpty())
        co_return QStringLiteral("Verification failed. Please check the code and try again.");
    const QString token = code.trimmed();
    Logging::registerSecret(token);

    if (backend) {
        std::exception_ptr failure;
        try {
            const AuthSupport::VerifyOutcome outcome =
                co_await AuthSupport::verifyCode(QStringLiteral("phone_change"), pendingNewPhone, token);
            // An error that is not a refusal of the code, such as a lost connection, is rethrown
            // into the catch below and gets the network or general message instead of the
            // wrong-code one.
            if (outcome.result == AuthSupport::VerifyResult::failed && !AuthSupport::isCodeRefusal(outcome.failure))
                std::rethrow_exception(outcome.failure);
            // A code the auth service refuses is a wrong code, like a reply without a session.
            if (outcome.result != AuthSupport::VerifyResult::session)
                co_return QStringLiteral("Verification failed. Please check the code and try again.");
            // sessionPhone must still hold the old number here, which is why it is replaced only
            // after this call has succeeded.
            QJsonObject params;
            params.insert(QStringLiteral("p_old_phone"), s.sessionPhone);
            params.insert(QStringLiteral("p_new_phone"), pendingNewPhone);
            co_await AuthSupport::client().rpc(QStringLiteral("complete_account_phone_change"), params);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (AuthSupport::categorize(failure, QStringLiteral("completePhoneUpdate")) == ErrorCategory::network)
                co_return QStringLiteral("Unable to update phone number online. Please check your internet connection.");
            co_return QStringLiteral("Unable to update phone number. Please try again.");
        }
    }

    // Both numbers are copied because sessionPhone is overwritten and pendingNewPhone cleared
    // below, while later steps still need the two values.
    const QString oldPhone = s.sessionPhone;
    const QString newPhone = pendingNewPhone;
    // The records move before loadFarmerProfile is called with the new number, so the profile is
    // already stored under it by then.
    co_await moveLocalRecordsToPhone(oldPhone, newPhone);

    s.sessionPhone = newPhone;
    co_await clearEnrollmentCacheForPhone(oldPhone);
    co_await clearEnrollmentCacheForPhone(newPhone);
    co_await saveLastRememberedUser(newPhone, s.sessionName);
    co_await s.hydrateAuthorizedRole();
    // Cleared only at this point of a successful change; a second call then stops at the empty
    // check near the top.
    pendingNewPhone.clear();
    s.isAuthenticated = true;
    // Saved after the new phone and the signed-in flag are in place, not before.
    co_await saveSession();
    co_await s.loadFarmerProfile(newPhone);
    s.notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<> AppStateAuth::moveLocalRecordsToPhone(QString oldPhone, QString newPhone)
{
    // The profile, the plots, batches and activities of the account under any spelling of
    // its old phone, and its queued writes, follow it in one store transaction: a kill
    // never leaves part of the account under a number it no longer has.
    AppState &s = core();
    // Read ahead of the transaction because findLocalProfile is a coroutine, and the plain lambda
    // given to writeTxn cannot await it.
    const std::optional<FarmerProfile> old = co_await findLocalProfile(oldPhone);
    IsarService &store = s.isar();
    IsarDatabase *db = store.isReady() ? store.isar() : nullptr;
    // Without a ready store or an old number there is nothing to move, and the method ends without
    // an error.
    if (!db || oldPhone.isEmpty())
        co_return;
    // For "+254712345678" these are that form, "254712345678", "0712345678" and "712345678".
    const QStringList spellings = getPhoneVariations(oldPhone);
    db->writeTxn([&] {
        // A missing profile does not stop the move: plots, batches, activities and queued writes
        // still change owner.
        if (old) {
            FarmerProfile moved = movedProfile(*old, newPhone);
            store.upsertFarmerProfile(moved);
            // The copy does not take over the old id, so the old record has to be deleted
            // explicitly. Left in place, it would still be found under the number the account gave
            // up.
            db->remove<FarmerProfile>(old->id);
        }
        moveOwned<Plot>(*db, spellings, newPhone);
        moveOwned<HarvestBatch>(*db, spellings, newPhone);
        moveOwned<ActivityItem>(*db, spellings, newPhone);
        Outbox::reassignOwner(store, oldPhone, newPhone);
    });
    // Called after the transaction has ended, when the queued writes already carry their new
    // owner.
    co_await s.refreshPendingOutboxEvents();
}
