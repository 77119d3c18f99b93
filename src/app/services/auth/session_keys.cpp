// What the device keeps about who signed in: the session keys and the remembered account
// in secure storage, the registry of offline-made accounts and the language in the
// preferences, and the preview of the account behind the backend session.
#include "services/app_state.h"

#include "platform/backend/postgrest_query.h"
#include "platform/backend/supabase_client.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/auth/auth_support.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

namespace {

const QString kSessionPhone = QStringLiteral("session_phone");
const QString kSessionName = QStringLiteral("session_name");
const QString kSessionAuthenticated = QStringLiteral("session_authenticated");
const QString kLastRememberedPhone = QStringLiteral("last_remembered_phone");
const QString kLastRememberedName = QStringLiteral("last_remembered_name");
// This name stands in twice in the preview: for a profile whose name is only a placeholder, and
// for the whole account when its profile could not be read.
const QString kFallbackAccountName = QStringLiteral("Kavendu account");

} // namespace

// The three writes run one after another, and each value is read from AppState when its own write
// starts. The signed-in flag goes last and is stored as the text "true" or "false".
QCoro::Task<> AppStateAuth::saveSession()
{
    AppState &s = core();
    if (!s.secureStorage)
        co_return;
    co_await s.secureStorage->write(kSessionPhone, s.sessionPhone);
    co_await s.secureStorage->write(kSessionName, s.sessionName);
    co_await s.secureStorage->write(kSessionAuthenticated,
                                    s.isAuthenticated ? QStringLiteral("true") : QStringLiteral("false"));
}

QCoro::Task<> AppStateAuth::saveLastRememberedUser(QString phone, QString name)
{
    AppState &s = core();
    // Memory is updated before the storage check, so the remembered account holds for the running
    // app even without secure storage.
    s.lastRememberedPhone = phone;
    s.lastRememberedName = name;
    if (!s.secureStorage)
        co_return;
    co_await s.secureStorage->write(kLastRememberedPhone, phone);
    co_await s.secureStorage->write(kLastRememberedName, name);
}

QCoro::Task<> AppStateAuth::persistRegistry()
{
    AppState &s = core();
    if (!s.preferences)
        co_return;
    // The phone list acts as the index: each name sits under its own key made from a phone in that
    // list, so both must use the same phone text. No step here suspends, so the registry cannot
    // change between taking the keys and reading the names.
    const QStringList phones = s.deviceRegistry.keys();
    s.preferences->setValue(QStringLiteral("registry_phones"), phones);
    for (const QString &phone : phones)
        s.preferences->setValue(QStringLiteral("registry_name_") + phone, s.deviceRegistry.value(phone));
    co_return;
}

// None means there is nothing to preview: the backend is inactive, the device is offline, the
// session lacks a user or phone, or no profile is linked. A failed read gives a fallback preview
// instead, so callers can tell the two apart.
QCoro::Task<std::optional<AuthenticatedAccountPreview>> AppStateAuth::loadAuthenticatedAccountPreview()
{
    AppState &s = core();
    if (!s.isSupabaseActive() || !s.isOnline)
        co_return std::nullopt;
    const QString userId = AuthSupport::sessionUserId();
    const QString userPhone = AuthSupport::sessionUserPhone();
    if (AuthSupport::sessionUser().isEmpty() || userPhone.isEmpty())
        co_return std::nullopt;

    // The handler only stores the exception; logging and the fallback follow after the try block.
    // The session phone was read before it, so the fallback can still show a masked number.
    std::exception_ptr failure;
    try {
        SupabaseClient &client = AuthSupport::client();
        const std::optional<QJsonObject> row = co_await AuthSupport::linkedProfile(userId);
        if (!row)
            co_return std::nullopt;
        AuthenticatedAccountPreview preview;
        const QString name = row->value(QStringLiteral("full_name")).toString().trimmed();
        preview.displayName = isPlaceholderAccountName(name) ? kFallbackAccountName : name;
        const QJsonArray roles = co_await client.from(QStringLiteral("user_role_enrollments"))
                                     .select(QStringLiteral("role"))
                                     .eq(QStringLiteral("account_id"), userId)
                                     .rows();
        preview.roleCount = static_cast<int>(roles.size());
        const QString rowPhone = row->value(QStringLiteral("phone")).toString();
        // The profile's phone wins, and the session's phone fills in when the profile has none.
        // Normalising comes before masking in both the normal and the fallback result.
        preview.maskedPhone = maskPhone(normalizePhone(rowPhone.isEmpty() ? userPhone : rowPhone));
        co_return preview;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = AuthSupport::describe(failure);
    qCWarning(lcSignIn).noquote() << QStringLiteral("[AuthRegistration] Unable to load account preview: ") + text;
    qCWarning(lcSignIn).noquote() << "[AuthRegistration] preview stack" << text;
    // A role count of 0 here means the roles are unknown, not that the account has none.
    co_return AuthenticatedAccountPreview{kFallbackAccountName, maskPhone(normalizePhone(userPhone)), 0};
}

// None lets the caller go on, also when the backend is inactive; a text is the reason to stop. The
// connection is tested before the session, so an offline user is told about the connection rather
// than asked for an SMS code.
QCoro::Task<AppStateAuth::Message> AppStateAuth::ensureCurrentSupabasePhoneSession()
{
    AppState &s = core();
    if (!s.isSupabaseActive())
        co_return std::nullopt;
    if (!s.isOnline)
        co_return QStringLiteral("Internet connection is required to verify your secure phone session.");
    if (!s.hasCurrentSupabasePhoneSession())
        co_return QStringLiteral("Your secure session has ended. Verify an SMS code to continue.");
    co_return std::nullopt;
}

void AppStateAuth::clearSessionRecoveryRequirement()
{
    AppState &s = core();
    s.sessionRecoveryRequired = false;
    s.notifyListeners();
}

void AppStateAuth::setLanguage(const QString &language)
{
    AppState &s = core();
    // The match is exact and case-sensitive: "SW" becomes "Kiswahili", while "sw" and any other
    // text become "English". Only these two normalised names reach AppState and the preferences.
    const bool swahili = language == QLatin1String("Kiswahili") || language == QLatin1String("SW")
        || language == QLatin1String("Swahili");
    s.language = swahili ? QStringLiteral("Kiswahili") : QStringLiteral("English");
    if (s.preferences)
        s.preferences->setValue(QStringLiteral("language"), s.language);
    s.notifyListeners();
}
