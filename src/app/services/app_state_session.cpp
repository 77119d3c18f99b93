// Session, lock and lifecycle: the stored session record, the restore at start, the lock
// with exactly what it clears, the 300 s lifecycle lock, the check on resume and the
// sign-out operations.
#include "services/app_state.h"

#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/phone_text.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>

#include <chrono>

Q_LOGGING_CATEGORY(lcSession, "kavendu.session")

namespace {

using namespace std::chrono_literals;

constexpr auto kLifecycleLockAfter = 300s;

const QString kSessionPhone = QStringLiteral("session_phone");
const QString kSessionName = QStringLiteral("session_name");
const QString kSessionAuthenticated = QStringLiteral("session_authenticated");
const QString kLastRememberedPhone = QStringLiteral("last_remembered_phone");
const QString kLastRememberedName = QStringLiteral("last_remembered_name");

// A lock that nobody waits for (timer, resume, auth event): its failure is logged here
// because no caller is left to see it.
QCoro::Task<> lockDetached(AppState *state, QString reason)
{
    try {
        co_await state->lockApp(true);
    } catch (const std::exception &error) {
        qCWarning(lcSession).noquote() << QStringLiteral("[Session] Lock after %1 failed: %2")
                                              .arg(reason, QString::fromUtf8(error.what()));
    } catch (...) {
        qCWarning(lcSession).noquote() << QStringLiteral("[Session] Lock after %1 failed").arg(reason);
    }
}

QCoro::Task<> validateDetached(AppState *state)
{
    try {
        co_await state->validateSessionOnResume();
    } catch (...) {
        // The resume check never locks on its own failure.
    }
}

} // namespace

bool AppState::isLockRemovedPreferenceKey(const QString &key)
{
    return key.startsWith(QLatin1String("user_role_enrollments_")) || key.startsWith(QLatin1String("active_role_"))
        || key == QLatin1String("current_role");
}

QCoro::Task<> AppState::lockApp(bool navigateToLockScreen)
{
    // 1–3. Live channels and polling of the signed-in account.
    unsubscribeRealtimeSync();
    stopPlotVerificationPolling();
    unsubscribePlotVerificationChannel();

    // 4. The session in memory.
    isAuthenticated = false;
    sessionPhone.clear();
    sessionName.clear();
    currentRole = UserRole::farmer;
    assignedRoles = {};
    roleAuthorized = false;
    enrollmentsByRole.clear();

    // 5. In-memory lists only: the stored data and the stored outbox stay.
    clearInMemoryLists();

    // 6–8.
    resetOperatorStore();
    activePrimaryFacilityId.clear();
    resetKycFields();

    // 9. The enrolment caches and the stored role choice, nothing else.
    if (preferences) {
        const QStringList keys = preferences->keys();
        for (const QString &key : keys) {
            if (isLockRemovedPreferenceKey(key))
                preferences->remove(key);
        }
    }

    // 10–11.
    co_await clearSession();
    notifyListeners();

    // 12. The sign-in screen becomes the only page.
    if (navigateToLockScreen && navigatorKey) {
        QMetaObject::invokeMethod(navigatorKey.data(), "resetTo", Qt::DirectConnection, Q_ARG(QString, QStringLiteral("/")),
                                  Q_ARG(QVariant, QVariant()));
    }
}

QCoro::Task<> AppState::clearSession()
{
    if (!secureStorage)
        co_return;
    co_await secureStorage->remove(kSessionPhone);
    co_await secureStorage->remove(kSessionName);
    co_await secureStorage->write(kSessionAuthenticated, QStringLiteral("false"));
}

QCoro::Task<> AppState::clearLastRememberedUser()
{
    lastRememberedPhone.clear();
    lastRememberedName.clear();
    if (secureStorage) {
        co_await secureStorage->remove(kLastRememberedPhone);
        co_await secureStorage->remove(kLastRememberedName);
    }
    notifyListeners();
}

QCoro::Task<> AppState::switchAccountFromDevice()
{
    co_await clearLastRememberedUser();
    co_await signOutFromDevice();
}

void AppState::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::inactive:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached: {
        // The first departure counts; later events only restart the timer.
        if (!backgroundedAt.isValid())
            backgroundedAt = Clock::current().now();
        lifecycleLockTimer.reset();
        lifecycleLockTimer = TimerFactory::current().createTimer();
        lifecycleLockTimer->setSingleShot(true);
        connect(lifecycleLockTimer.get(), &Timer::timeout, this,
                [this] { lockDetached(this, QStringLiteral("the background timer")); });
        lifecycleLockTimer->start(kLifecycleLockAfter);
        break;
    }
    case AppLifecycleState::resumed: {
        lifecycleLockTimer.reset();
        const QDateTime since = backgroundedAt;
        backgroundedAt = QDateTime();
        if (since.isValid()
            && since.msecsTo(Clock::current().now()) >= std::chrono::milliseconds(kLifecycleLockAfter).count()) {
            lockDetached(this, QStringLiteral("a long absence"));
            return;
        }
        validateDetached(this);
        break;
    }
    case AppLifecycleState::hidden:
        break;
    }
}

// ---- The parts that talk to the backend client ----

QCoro::Task<> AppState::restoreSupabaseSessionForUnlock(QString name, QString phone)
{
    isAuthenticated = false;
    if (isSupabaseActive()) {
        const QString backendPhone = currentBackendUserPhone();
        if (!backendPhone.isEmpty() && !phone.isNull() && PhoneText::sameAccount(backendPhone, phone)) {
            sessionPhone = PhoneText::normalize(phone);
            sessionName = name.isNull() ? QString() : name;
        }
        // The record never outlives a start; the backend session itself stays signed in.
        co_await clearSession();
        co_return;
    }
    if (!phone.isNull() && !name.isNull()) {
        sessionPhone = phone;
        sessionName = name;
    }
}

void AppState::listenForAuthStateChanges()
{
    if (!isSupabaseActive() || authSubscription)
        return;
    authSubscription = subscribeBackendAuthEvents([this](bool signedOutOrNoSession) {
        if (!signedOutOrNoSession)
            return;
        if (expectedSignOuts <= 0) {
            sessionRecoveryRequired = true;
            lockDetached(this, QStringLiteral("the backend session ended"));
        } else {
            --expectedSignOuts;
        }
    });
}

QCoro::Task<> AppState::validateSessionOnResume()
{
    if (!isSupabaseActive() || !isOnline || !isAuthenticated)
        co_return;
    QString phone;
    try {
        phone = co_await backendFetchUserPhone();
    } catch (...) {
        // A network failure or a missing session: the application stays unlocked.
        co_return;
    }
    if (!phone.isEmpty() && PhoneText::sameAccount(phone, sessionPhone))
        co_return;
    co_await lockApp(true);
}

QCoro::Task<> AppState::signOutFromDevice()
{
    clearRoleAlertsCache();
    unsubscribeRealtimeSync();
    if (isSupabaseActive()) {
        // Not counted as expected: the backend's sign-out event then locks once more and
        // the sign-in screen asks for the full sign-in, since no backend session is left.
        try {
            co_await backendSignOut();
        } catch (const std::exception &error) {
            qCWarning(lcSession).noquote() << QStringLiteral("Supabase signOut error: ") + QString::fromUtf8(error.what());
        } catch (...) {
            qCWarning(lcSession).noquote() << QStringLiteral("Supabase signOut error: unknown error");
        }
    }
    co_await lockApp(false);
}

bool AppState::hasCurrentSupabasePhoneSession() const
{
    if (!isSupabaseActive())
        return true;
    const QString backendPhone = currentBackendUserPhone();
    return !backendPhone.isEmpty() && !sessionPhone.isEmpty() && PhoneText::sameAccount(backendPhone, sessionPhone);
}
