// Making a new account: the pending registration record (in memory and in secure
// storage for 24 hours), the choice between a new account and an added role, and the
// last step that sets the PIN and signs the account in.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_auth.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "platform/logging.h"
#include "platform/secure_store.h"
#include "services/auth/auth_support.h"
#include "services/isar_service.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

namespace {

// 86400 seconds. A record exactly that old is still accepted on restore; one second more and it is
// removed.
constexpr qint64 kPendingRegistrationLifetimeSeconds = 24 * 60 * 60;

// Callers pass the normalized phone. Writing, reading and removing must use the same spelling, or
// the record would not be found again.
QString pendingKey(const QString &canonicalPhone)
{
    return QStringLiteral("pending_registration_") + canonicalPhone;
}

// One JSON string literal (quotes and escapes) for `text`.
QString jsonString(const QString &text)
{
    // QJsonDocument takes an array or an object at the top, so the text is wrapped in an array and
    // the two brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b" with its outer
    // quotes.
    const QJsonDocument doc(QJsonArray{text});
    const QByteArray compact = doc.toJson(QJsonDocument::Compact);
    return QString::fromUtf8(compact.mid(1, compact.size() - 2));
}

// Gives nothing only when the text is not a JSON object. A missing key becomes an empty string, so
// {} still decodes; its empty createdAt then fails the date check in
// restorePendingRegistrationForCurrentSession, and the stored entry is removed.
std::optional<PendingRegistration> decodeRecord(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    auto text = [&object](const char *key) { return object.value(QLatin1String(key)).toVariant().toString(); };
    PendingRegistration record;
    record.name = text("name");
    record.idType = text("idType");
    record.idNumber = text("idNumber");
    record.createdAt = text("createdAt");
    return record;
}

// The counter goes up before the call, so it is already raised if the sign-out is noticed while
// the call is still running. When the call throws, the count is taken back, but never below zero.
// The failure itself is swallowed, so the caller carries on.
QCoro::Task<> signOutExpected(AppState &s)
{
    ++s.expectedSignOuts;
    try {
        co_await AuthSupport::client().auth().signOut();
    } catch (...) {
        if (s.expectedSignOuts > 0)
            --s.expectedSignOuts;
    }
}

} // namespace

QString toString(RegistrationPath value)
{
    switch (value) {
    case RegistrationPath::newAccount: return QStringLiteral("RegistrationPath.newAccount");
    case RegistrationPath::addRole: return QStringLiteral("RegistrationPath.addRole");
    }
    return {};
}

// All four values go into one arg call, which fills the places in a single pass. Chained calls
// would treat a "%2" inside a typed name as a place to fill.
QString PendingRegistration::toJson() const
{
    return QStringLiteral("{\"name\":%1,\"idType\":%2,\"idNumber\":%3,\"createdAt\":%4}")
        .arg(jsonString(name), jsonString(idType), jsonString(idNumber), jsonString(createdAt));
}

// Only prepares the account: the details are kept under the normalized phone until
// completeRegistrationWithPin picks them up. With a backend it needs a connection; without one it
// looks for duplicates on the device.
QCoro::Task<AppStateAuth::Message> AppStateAuth::registerUser(QString idNumber, QString idType, QString firstName,
                                                              QString phone)
{
    AppState &s = core();
    const QString normalized = normalizePhone(phone);
    if (s.isSupabaseActive() && !s.isOnline)
        co_return QStringLiteral("Internet connection is required to create a new account. Please check your "
                                 "connection and try again.");
    // Without a backend the device is the only place to look, so the phone is checked in the store
    // and in the registry, and the ID number against every local profile.
    if (!s.isSupabaseActive()) {
        const std::optional<FarmerProfile> existing = co_await s.isar().getFarmerProfile(normalized);
        if (existing || s.deviceRegistry.contains(normalized))
            co_return QStringLiteral("This phone number is already registered. Please log in instead.");
        const QList<FarmerProfile> profiles = co_await s.isar().getAllFarmerProfiles();
        for (const FarmerProfile &profile : profiles) {
            if (profile.nationalId.value() == idNumber)
                co_return QStringLiteral("This ID number is already registered. Please log in instead.");
        }
    }
    PendingRegistration record;
    record.name = firstName.trimmed();
    record.idType = idType;
    record.idNumber = idNumber;
    // Written in UTC with milliseconds; the restore parses the same format and compares it with
    // the UTC clock, so both ends have to change together.
    record.createdAt = Clock::current().nowUtc().toString(Qt::ISODateWithMs);
    // Replaces an earlier attempt for the same phone. The copy in secure storage is written next,
    // so that the record can outlive the process.
    pendingRegistrations.insert(normalized, record);
    co_await persistPendingRegistration(normalized, record);
    co_return std::nullopt;
}

QCoro::Task<> AppStateAuth::persistPendingRegistration(QString phone, PendingRegistration record)
{
    AppState &s = core();
    // Without secure storage the record lives in memory only and is lost when the app closes.
    if (!s.secureStorage)
        co_return;
    co_await s.secureStorage->write(pendingKey(normalizePhone(phone)), record.toJson());
}

// Brings a stored record back for the phone of the current session. True means that the record is
// in memory again and sessionPhone is set, which are the two things completeRegistrationWithPin
// checks first. An expired or unreadable record is deleted on the way out.
QCoro::Task<bool> AppStateAuth::restorePendingRegistrationForCurrentSession()
{
    AppState &s = core();
    if (!s.isSupabaseActive() || !s.secureStorage)
        co_return false;
    const QString sessionPhone = AuthSupport::sessionUserPhone();
    if (sessionPhone.isEmpty())
        co_return false;
    const QString canonical = normalizePhone(sessionPhone);
    const std::optional<QString> stored = co_await s.secureStorage->read(pendingKey(canonical));
    if (!stored || stored->isEmpty())
        co_return false;
    const std::optional<PendingRegistration> record = decodeRecord(*stored);
    if (record) {
        const QDateTime created = QDateTime::fromString(record->createdAt, Qt::ISODateWithMs);
        if (created.isValid()
            && created.secsTo(Clock::current().nowUtc()) <= kPendingRegistrationLifetimeSeconds) {
            pendingRegistrations.insert(canonical, *record);
            s.sessionPhone = canonical;
            co_return true;
        }
    }
    co_await s.secureStorage->remove(pendingKey(canonical));
    co_return false;
}

// A profile row for the signed-in user means that a role is added to it. When the lookup cannot be
// made or fails, hasAuthenticatedProfile says false and the path is newAccount.
QCoro::Task<RegistrationPath> AppStateAuth::resolveRegistrationPath()
{
    co_return (co_await hasAuthenticatedProfile()) ? RegistrationPath::addRole : RegistrationPath::newAccount;
}

// False means either that no row exists or that it could not be asked: no backend, offline, no
// session user or a failed request. Only the failed request is logged.
QCoro::Task<bool> AppStateAuth::hasAuthenticatedProfile()
{
    AppState &s = core();
    const QString userId = AuthSupport::sessionUserId();
    if (!s.isSupabaseActive() || !s.isOnline || userId.isEmpty())
        co_return false;
    std::exception_ptr failure;
    try {
        const std::optional<QJsonObject> row = co_await AuthSupport::client()
                                                   .from(QStringLiteral("profiles"))
                                                   .select(QStringLiteral("auth_user_id"))
                                                   .eq(QStringLiteral("auth_user_id"), userId)
                                                   .maybeSingle();
        co_return row.has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = AuthSupport::describe(failure);
    qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRegistration] Unable to resolve authenticated profile: ") + text;
    qCWarning(lcSignIn).noquote() << "[AuthRegistration] profile lookup stack" << text;
    co_return false;
}

// Turns the pending record into an account in the shared state, then sends it to the backend or
// enters it in the device registry, and finally writes the local profile and the session. It needs
// sessionPhone and a pending record for that phone; with either missing it reports an expired
// session and changes no account state.
QCoro::Task<AppStateAuth::Message> AppStateAuth::completeRegistrationWithPin(QString pin, bool enableBiometrics)
{
    AppState &s = core();
    Logging::registerSecret(pin);
    const QString phone = s.sessionPhone;
    const auto it = pendingRegistrations.constFind(normalizePhone(phone));
    if (phone.isEmpty() || it == pendingRegistrations.constEnd())
        co_return QStringLiteral("Registration session expired. Please start over.");
    // A copy, because clearPendingRegistration below removes the entry and the iterator would then
    // be invalid.
    const PendingRegistration record = *it;

    s.fullName = record.name;
    s.nationalId = record.idNumber;
    s.idType = record.idType;
    // The salt comes first, since the hash on the next line is computed from it.
    s.pinSalt = makePinSalt(phone);
    s.pinHash = hashPin(pin, s.pinSalt);
    s.failedPinAttempts = 0;
    s.isBiometricEnabled = enableBiometrics;
    s.sessionName = record.name;
    // A new account starts with no role and is not authorized for one, whatever the state held
    // from an earlier account.
    s.assignedRoles = {};
    s.roleAuthorized = false;

    co_await clearPendingRegistration(phone);

    const bool online = s.isSupabaseActive() && s.isOnline;
    if (online) {
        QJsonObject row;
        row.insert(QStringLiteral("phone"), phone);
        row.insert(QStringLiteral("full_name"), s.sessionName);
        row.insert(QStringLiteral("pin_hash"), s.pinHash);
        row.insert(QStringLiteral("salt"), s.pinSalt);
        row.insert(QStringLiteral("failed_pin_attempts"), 0);
        row.insert(QStringLiteral("kyc_status"), QStringLiteral("Draft"));
        bool synced = true;
        std::exception_ptr failure;
        try {
            // Upsert on the phone column: a row that already has this phone is updated, not
            // duplicated.
            co_await AuthSupport::client().from(QStringLiteral("profiles")).upsert(row, QStringLiteral("phone")).execute();
        } catch (...) {
            synced = false;
            failure = std::current_exception();
        }
        if (!synced) {
            qCWarning(lcSignIn).noquote() << QStringLiteral("Failed to sync profile to remote Supabase: ")
                    + AuthSupport::describe(failure);
            // A failed upload does not stop the registration; the profile is queued and the local
            // steps go on.
            s.queueProfileOutboxEvent();
        }
    } else {
        s.deviceRegistry.insert(phone, s.sessionName);
        persistRegistry();
    }

    // The device record and the session keys are the steps that can fail: the account
    // reads as signed in only once both are written.
    co_await s.saveFarmerProfile(online);
    co_await saveSignedInSession();

    if (online) {
        AppState *state = &s;
        const QString restorePhone = phone;
        // Not awaited, so the sign-in does not wait for the restore. The lambda captures nothing
        // on purpose: captures would die with the temporary lambda at the first suspension, while
        // parameters are kept in the coroutine frame.
        [](AppState *target, QString target_phone) -> QCoro::Task<> {
            co_await target->restoreUserDataFromCloud(target_phone);
            target->notifyListeners();
        }(state, restorePhone);
    }
    s.notifyListeners();
    co_return std::nullopt;
}

// Removes both copies, in memory and in secure storage. With only one gone, the record would stay
// usable for the rest of the process or could come back through a restore.
QCoro::Task<> AppStateAuth::clearPendingRegistration(QString phone)
{
    AppState &s = core();
    const QString canonical = normalizePhone(phone);
    pendingRegistrations.remove(canonical);
    if (s.secureStorage)
        co_await s.secureStorage->remove(pendingKey(canonical));
}

QCoro::Task<> AppStateAuth::abandonRegistrationAttempt()
{
    AppState &s = core();
    // The phone is needed to find the record, so the record goes first and sessionPhone is cleared
    // only at the end.
    if (!s.sessionPhone.isEmpty())
        co_await clearPendingRegistration(s.sessionPhone);
    if (s.isSupabaseActive())
        co_await signOutExpected(s);
    s.sessionPhone.clear();
    s.notifyListeners();
}
