// Registering an agrovet store, or updating an approved operator's store details.
#include "services/agrovet/agrovet_operator_registration.h"

#include "services/app_state.h"

#include "platform/backend/backend_init.h"
#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/finance/finance_errors.h"
#include "services/finance/finance_values.h"
#include "services/isar_service.h"
#include "utils/awaited.h"
#include "utils/state_error.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

// Submits an agrovet operator's details and reports success as a bool, with failures logged
// instead of thrown to the caller. A verified operator's submission updates the existing profile,
// store and application rows; any other submission goes to a server procedure as a new application
// and counts once its enrolment can be read back. In both cases the connection is checked first
// and a supplied PIN is stored before the store details are sent. Local state is changed after the
// server has answered, apart from the store reset that precedes a new application. Each remote
// step logs its own failure and passes it up to the one place that logs the details and returns
// false.
Q_LOGGING_CATEGORY(lcAgrovetRegistration, "kavendu.agrovet.registration")

namespace {

namespace FV = FinanceValues;

// Asked for again at each query, so no reference to the client is held across an await.
SupabaseClient &registrationClient()
{
    return Backend::requiredClient(QStringLiteral("The backend client is not available."));
}

// The fallback covers both an absent value and one that textOr cannot use, so callers can pass the
// result on without testing it.
QString registrationText(const QVariantMap &payload, const char *key, const QString &fallback)
{
    const QVariant value = payload.value(QLatin1String(key));
    return FV::present(value) ? FV::textOr(value, fallback) : fallback;
}

double registrationRadius(const QVariantMap &payload)
{
    const QVariant value = payload.value(QStringLiteral("coverage_radius_km"));
    return FV::present(value) ? value.toDouble() : 15.0;
}

// A failed step's own log line ("❌ " + label + the failure's text); the failure then goes
// on to the caller, which logs the detailed line.
[[noreturn]] void registrationStepFailed(const QString &label, std::exception_ptr failure)
{
    // The pointer must hold an exception, since rethrowing a null one is undefined. Rethrowing
    // keeps the original type for the outer handler.
    qCWarning(lcAgrovetRegistration).noquote() << QStringLiteral("❌ ") + label + FinanceErrors::errorText(failure);
    std::rethrow_exception(failure);
}

QString registrationRowsJson(const QJsonArray &rows)
{
    // Compact output keeps the rows on a single log line.
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

QJsonArray registrationCategories(const QVariantMap &payload)
{
    // A missing key gives an empty list and so an empty array, which is sent as no categories
    // rather than as null.
    QJsonArray out;
    for (const QVariant &label : payload.value(QStringLiteral("categories")).toList())
        out.append(label.toString());
    return out;
}

// Turns the role map into the text kept in the preferences. A role without an enrolment is written
// as an empty object, so its key survives, as in {"agrovet":{"status":"pending"},"farmer":{}}.
QString registrationEnrollmentsJson(const EnrollmentMap &map)
{
    QJsonObject object;
    for (const QString &role : map.keys())
        object.insert(role, QJsonObject::fromVariantMap(map.value(role).value_or(QVariantMap())));
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The approval PIN: hashed with the held salt (else a new one), written to the profile
// row, then kept in the session and the secure store. Never logged.
QCoro::Task<> registrationStorePin(AppState &state, QString pin, QString phone)
{
    // Hash and salt are a pair: a hash can be checked only with the salt it was made from, so each
    // place below that stores one stores the other too.
    QString salt = state.approvalPinSalt;
    if (salt.isEmpty())
        salt = QString::number(Clock::current().now().toMSecsSinceEpoch() * 1000) + QLatin1Char('_') + phone;
    const QString hash = AppState::hashPin(pin, salt);
    PostgrestQuery query = registrationClient().from(QStringLiteral("profiles"));
    query.update(QJsonObject{{QStringLiteral("approval_pin_hash"), hash}, {QStringLiteral("approval_salt"), salt}})
        .eq(QStringLiteral("phone"), phone);
    // Awaited before anything local changes. If the server write throws, the session and the
    // secure store still hold the previous pair.
    co_await query.execute();
    state.approvalPinHash = hash;
    state.approvalPinSalt = salt;
    // The phone is part of the key, so accounts used on the same device keep separate pairs.
    if (state.secureStorage) {
        co_await state.secureStorage->write(QStringLiteral("approval_pin_hash_") + phone, hash);
        co_await state.secureStorage->write(QStringLiteral("approval_salt_") + phone, salt);
    }
    // An earlier version kept the pair with the preferences, readable in the clear.
    if (state.preferences) {
        state.preferences->remove(QStringLiteral("approval_pin_hash_") + phone);
        state.preferences->remove(QStringLiteral("approval_salt_") + phone);
    }
}

// Returns true or throws; it has no path that returns false. Success means that the enrolment row
// was found after the procedure ran.
QCoro::Task<bool> registrationCreate(AppState &state, QVariantMap payload, QString phone, QString storeId,
                                     QString storeName, QString town)
{
    // The caller made the same test, but storing the PIN may have suspended in between and the
    // connection can have dropped meanwhile.
    if (!(state.isSupabaseActive() && state.isOnline))
        throw StateError(QStringLiteral("Connect to the internet to submit the Agrovet registration for cooperative-admin review."));
    // PostgREST matches procedure arguments by name, so these keys must stay equal to the
    // parameter names declared on the server.
    const QJsonObject params{
        {QStringLiteral("p_store_id"), storeId},
        {QStringLiteral("p_name"), storeName},
        {QStringLiteral("p_location"), town},
        {QStringLiteral("p_phone"), phone},
        {QStringLiteral("p_national_id"), registrationText(payload, "national_id", QString())},
        {QStringLiteral("p_coverage_radius_km"), registrationRadius(payload)},
        {QStringLiteral("p_landmark"), registrationText(payload, "landmark", QString())},
        {QStringLiteral("p_operating_hours"), registrationText(payload, "operating_hours", QStringLiteral("8:00 AM - 6:00 PM"))},
        {QStringLiteral("p_categories"), registrationCategories(payload)},
    };
    const QString procedure = QStringLiteral("register_agrovet_store");
    // Captured so that this step gets its own labelled log line before the failure travels on to
    // registerAgrovetOperator.
    std::exception_ptr procedureFailure;
    try {
        co_await FV::rpc(procedure, params);
    } catch (...) {
        procedureFailure = std::current_exception();
    }
    if (procedureFailure)
        registrationStepFailed(QStringLiteral("[Registration Failure] Remote store registration RPC failed: "), procedureFailure);
    qCInfo(lcAgrovetRegistration).noquote() << "✅ [Supabase] Agrovet store registered successfully on remote DB";

    // The row is read back instead of relying on the procedure's return, because its status and
    // onboarding step are what the session needs next.
    PostgrestQuery query = registrationClient().from(QStringLiteral("user_role_enrollments"));
    query.select(QStringLiteral("role, status, onboarding_step, submitted_at"))
        .eq(QStringLiteral("user_phone"), phone)
        .eq(QStringLiteral("role"), QStringLiteral("agrovet"))
        .limit(2);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    // A call that succeeded without leaving an enrolment is treated as not submitted. The error
    // ends up in the caller's handler, which logs it and returns false.
    if (!row)
        throw StateError(QStringLiteral("The Agrovet registration was not submitted. Please try again."));
    // Replaces the agrovet entry and leaves the other roles alone. It comes before the map is
    // serialised, so the preferences receive the new row as well.
    state.enrollmentsByRole.insert(QStringLiteral("agrovet"), row->toVariantMap());
    if (state.preferences)
        state.preferences->setValue(QStringLiteral("user_role_enrollments_") + phone,
                                    registrationEnrollmentsJson(state.enrollmentsByRole));
    co_return true;
}

// Runs three separate updates, on the profile, the store and the application, and mirrors each in
// the session once its own rows have matched. An exception in one stops the later ones.
QCoro::Task<bool> registrationUpdate(AppState &state, QVariantMap payload, QString phone, QString storeId,
                                     QString storeName, QString town)
{
    // Built from the session or the remembered phone, without the payload fallback that the caller
    // allows. The profile and application rows are matched on this number, while phone is the
    // value written to the profile and the store.
    const QString known = state.sessionPhone.isEmpty() ? state.lastRememberedPhone : state.sessionPhone;
    const QString account = AppState::normalizePhone(known);
    const QString managerName = registrationText(payload, "manager_name", QString()).trimmed();
    const QString nationalId = registrationText(payload, "national_id", QString());
    const QString landmark = registrationText(payload, "landmark", QString());
    const QString hours = registrationText(payload, "operating_hours", QStringLiteral("8:00 AM - 6:00 PM"));
    const double radius = registrationRadius(payload);
    const QJsonArray categories = registrationCategories(payload);

    bool profileUpdated = false;
    // A blank name skips the profile update altogether, so the stored name is not overwritten with
    // nothing. Success then rests on the store update.
    if (!managerName.isEmpty()) {
        PostgrestResult result;
        std::exception_ptr profileFailure;
        try {
            PostgrestQuery query = registrationClient().from(QStringLiteral("profiles"));
            // Asking for the rows back is what shows whether the filter matched. PostgREST does
            // not treat an update that matches nothing as an error.
            query.update(QJsonObject{{QStringLiteral("full_name"), managerName}, {QStringLiteral("phone"), phone}})
                .eq(QStringLiteral("phone"), account)
                .select(QStringLiteral("*"));
            result = co_await query.execute();
        } catch (...) {
            profileFailure = std::current_exception();
        }
        if (profileFailure)
            registrationStepFailed(QStringLiteral("[Registration Failure] Failed updating manager name profile: "), profileFailure);
        qCInfo(lcAgrovetRegistration).noquote() << "🎯 [Agrovet Update] Profiles updated rows: " + QString::number(result.rows.size());
        if (result.rows.isEmpty()) {
            qCWarning(lcAgrovetRegistration).noquote()
                << "⚠️ [Agrovet Update Warning] Profiles update matched 0 rows for phone: " + account;
        } else {
            // The session takes the new name, and the phone if it differs, after a row has really
            // changed, so it does not get ahead of the server.
            state.sessionName = managerName;
            if (phone != account)
                state.sessionPhone = phone;
            profileUpdated = true;
        }
    }

    bool storeUpdated = false;
    std::exception_ptr storeFailure;
    // The remote update and the local copy share one try block, so a failing local read or save is
    // reported as a failure of this step too.
    try {
        PostgrestQuery query = registrationClient().from(QStringLiteral("agrovets"));
        // The landmark is not part of this update; it goes to the application row further down.
        query.update(QJsonObject{{QStringLiteral("name"), storeName},
                                 {QStringLiteral("location"), town},
                                 {QStringLiteral("phone"), phone},
                                 {QStringLiteral("national_id"), nationalId},
                                 {QStringLiteral("coverage_radius_km"), radius},
                                 {QStringLiteral("operating_hours"), hours},
                                 {QStringLiteral("categories_supported"), categories}})
            .eq(QStringLiteral("store_id"), storeId)
            .select(QStringLiteral("*"));
        const PostgrestResult result = co_await query.execute();
        qCInfo(lcAgrovetRegistration).noquote() << "🎯 [Agrovet Update] Agrovets updated rows: " + registrationRowsJson(result.rows);
        if (result.rows.isEmpty()) {
            qCWarning(lcAgrovetRegistration).noquote()
                << "⚠️ [Agrovet Update Warning] Agrovets update matched 0 rows for store_id: " + storeId;
        } else {
            state.operatorStoreName = storeName;
            state.operatorStoreLocation = town;
            state.operatorStorePhone = phone;
            state.operatorStoreHours = hours;
            // Starts as a blank record at distance 0 and is replaced by the locally stored one
            // when the id matches. Reusing that record preserves the fields not assigned below,
            // such as its distance.
            AgrovetStore record;
            record.distanceKm = 0;
            const QList<AgrovetStore> stores = co_await state.isar().getAllAgrovetStores();
            for (const AgrovetStore &store : stores) {
                if (store.storeId.value() == storeId) {
                    record = store;
                    break;
                }
            }
            record.storeId = storeId;
            record.name = storeName;
            record.location = town;
            record.phone = phone;
            record.operatingHours = hours;
            QStringList labels;
            for (const QJsonValue &label : categories)
                labels.append(label.toString());
            record.categoriesSupported = labels;
            // Holds here because registerAgrovetOperator takes the update path only when the
            // operator's access state is verified.
            record.isVerified = true;
            co_await state.isar().saveAgrovetStore(record);
            // Set last, after the local save, so it stands for both the server row and the local
            // copy.
            storeUpdated = true;
        }
    } catch (...) {
        storeFailure = std::current_exception();
    }
    if (storeFailure)
        registrationStepFailed(QStringLiteral("[Registration Failure] Failed updating store details on agrovets: "), storeFailure);

    std::exception_ptr applicationFailure;
    try {
        // Matched by the applicant's phone and not by store id. No match is not warned about and
        // has no effect on the returned result.
        PostgrestQuery query = registrationClient().from(QStringLiteral("agrovet_registration_applications"));
        query.update(QJsonObject{{QStringLiteral("store_name"), storeName},
                                 {QStringLiteral("town"), town},
                                 {QStringLiteral("national_id"), nationalId},
                                 {QStringLiteral("coverage_radius_km"), radius},
                                 {QStringLiteral("landmark"), landmark},
                                 {QStringLiteral("operating_hours"), hours},
                                 {QStringLiteral("categories"), categories}})
            .eq(QStringLiteral("applicant_phone"), account)
            .select(QStringLiteral("*"));
        const PostgrestResult result = co_await query.execute();
        qCInfo(lcAgrovetRegistration).noquote()
            << "🎯 [Agrovet Update] Applications updated rows: " + registrationRowsJson(result.rows);
        // The landmark, radius, categories and national id in the session follow the application
        // row, so they stay as they were when no application matched.
        if (!result.rows.isEmpty()) {
            state.operatorLandmark = landmark;
            state.operatorCoverageRadiusKm = radius;
            QStringList labels;
            for (const QJsonValue &label : categories)
                labels.append(label.toString());
            state.operatorStoreCategories = labels;
            state.operatorNationalId = nationalId;
        }
    } catch (...) {
        applicationFailure = std::current_exception();
    }
    if (applicationFailure)
        registrationStepFailed(QStringLiteral("[Registration Failure] Failed updating application details: "), applicationFailure);

    // Either of the two main updates is enough for success. With a blank manager name and a store
    // id that matches no row, the result is false even if the application row was updated.
    if (!profileUpdated && !storeUpdated) {
        qCWarning(lcAgrovetRegistration).noquote()
            << "❌ [Agrovet Update Failure] No rows were updated in profiles or agrovets.";
        co_return false;
    }
    co_return true;
}

} // namespace

namespace AgrovetOperatorRegistration {

// Keeps just the digits, so "+12 345" gives STORE-12345, and the same phone leads to the same id
// on a repeated application. The time in milliseconds stands in when the text has no digits at
// all.
QString newStoreId(const QString &plusPhone, qint64 nowMs)
{
    QString digits;
    for (const QChar c : plusPhone) {
        if (c.isDigit())
            digits.append(c);
    }
    return QStringLiteral("STORE-") + (digits.isEmpty() ? QString::number(nowMs) : digits);
}

QCoro::Task<bool> registerAgrovetOperator(AppState &state, QVariantMap payload)
{
    state.notifyListeners();
    std::exception_ptr failure;
    bool done = false;
    try {
        // Must stay ahead of the reset below, or an attempt made offline would clear the
        // operator's local store and then fail.
        if (!(state.isSupabaseActive() && state.isOnline))
            throw StateError(
                QStringLiteral("Connect to the internet to submit the Agrovet registration for cooperative-admin review."));
        const QString storeName = registrationText(payload, "store_name", QStringLiteral("New Agrovet Store"));
        const QString town = registrationText(payload, "town", QStringLiteral("Central"));
        // The signed-in phone wins over the remembered one, and the phone typed into the form
        // counts only when both are empty.
        QString known = state.sessionPhone.isEmpty() ? state.lastRememberedPhone : state.sessionPhone;
        if (known.isEmpty())
            known = registrationText(payload, "phone", QString());
        const QString phone = AppState::normalizePhone(known);
        // Any state other than verified, a pending application included, is handled as a new
        // application.
        const bool updating = state.agrovetAccessState() == AgrovetAccessState::verified;
        QString storeId = updating ? state.operatorStoreId : QString();
        // Reached for each new application, and for a verified operator whose store id is not held
        // in the session.
        if (storeId.isEmpty())
            storeId = newStoreId(phone, Clock::current().msecsSinceEpoch());
        if (!updating) {
            // A new application starts without a store: its fields, catalogue and queue
            // empty; the profile details kept with the preferences stay.
            const QString landmark = state.operatorLandmark;
            const QString nationalId = state.operatorNationalId;
            const QStringList categories = state.operatorStoreCategories;
            const double radius = state.operatorCoverageRadiusKm;
            // The reset has to sit between the copies above and the assignments below, since it
            // would otherwise take these four values with it.
            state.resetOperatorStore();
            state.operatorLandmark = landmark;
            state.operatorNationalId = nationalId;
            state.operatorStoreCategories = categories;
            state.operatorCoverageRadiusKm = radius;
        }

        // A blank PIN means no change. A given one is stored before the registration is sent, so
        // if storing it throws, neither the create nor the update is attempted.
        const QString pin = registrationText(payload, "security_pin", QString()).trimmed();
        if (!pin.isEmpty())
            co_await registrationStorePin(state, pin, phone);

        if (updating)
            done = co_await registrationUpdate(state, payload, phone, storeId, storeName, town);
        else
            done = co_await registrationCreate(state, payload, phone, storeId, storeName, town);
    } catch (...) {
        // Holds the failure until after the handler, so errors from all the steps above meet in
        // one log line and one false result.
        failure = std::current_exception();
    }
    if (done && !failure) {
        // The role follows the new enrolment; its own trouble does not undo the save.
        const std::exception_ptr roleFailure = co_await Awaited::failureOf(state.hydrateAuthorizedRole());
        if (roleFailure)
            qCWarning(lcAgrovetRegistration).noquote()
                << "⚠️ Could not refresh the role after the registration: " + FinanceErrors::errorText(roleFailure);
    }
    if (failure) {
        // A C++ exception carries no stack trace: the line under the error repeats its text.
        const QString error = FinanceErrors::errorText(failure);
        qCWarning(lcAgrovetRegistration).noquote()
            << QStringLiteral("❌ [Registration Failure] Detailed registration error: ") + error + QLatin1Char('\n') + error;
    }
    // Sent on success and failure alike, because the reset or a completed step may have changed
    // the state before a later one failed.
    state.notifyListeners();
    co_return done && !failure;
}

} // namespace AgrovetOperatorRegistration
