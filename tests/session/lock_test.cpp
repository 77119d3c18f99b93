/*
 * Pins when the app locks itself and what a lock removes. Lifecycle changes and a fake clock drive
 * the timed tests: leaving the foreground records a time and starts a timer, and either the timer
 * or the next resume locks after 300 seconds. The other tests call lockApp or
 * switchAccountFromDevice directly and then inspect the state, the preferences, the secure store
 * and the navigator. Each test starts signed in, with no backend configured by the fixture.
 */
#include "navigation/navigator.h"
#include "platform/lifecycle.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/app_state.h"
#include "support/fake_clock.h"
#include "support/fake_lifecycle.h"
#include "support/test_environment.h"

#include <QtWidgets/QLabel>

using namespace std::chrono_literals;

namespace {

class LockTest : public PlatformFixture
{
protected:
    // The sign-in comes last because initialisation sets up the session from the store and a start
    // does not authenticate the user.
    void SetUp() override
    {
        PlatformFixture::SetUp();
        state = AppState::createDetached();
        runTask(state->ensureInitialized());
        signIn();
    }

    // Fills only the fields in memory. Tests that need a stored session record write it to the
    // secure store themselves.
    void signIn()
    {
        state->isAuthenticated = true;
        state->sessionPhone = QStringLiteral("+254712345678");
        state->sessionName = QStringLiteral("Wanjiru");
    }

    // This cast and the one in secure() are unchecked: they rely on the platform fixture having
    // registered the fake types.
    FakeLifecycle &lifecycle() { return static_cast<FakeLifecycle &>(PlatformRegistry::get<Lifecycle>()); }
    Preferences &prefs() { return PlatformRegistry::get<Preferences>(); }
    MemorySecureStore &secure() { return static_cast<MemorySecureStore &>(PlatformRegistry::get<SecureStore>()); }

    std::unique_ptr<AppState> state;
};

// advance() moves the time and fires timers that fall due, so this test locks without a resume.
// The limit is inclusive: 299 seconds keep the session and one more ends it.
TEST_F(LockTest, TimerLocksAtExactlyThreeHundredSecondsAway)
{
    lifecycle().moveTo(AppLifecycleState::paused);
    clock().advance(299s);
    EXPECT_TRUE(state->isAuthenticated) << "299 s away keeps the session";
    clock().advance(1s);
    EXPECT_FALSE(state->isAuthenticated) << "300 s away locks";
    EXPECT_TRUE(state->sessionPhone.isEmpty());
}

struct ResumeCase {
    std::chrono::seconds away;
    bool locks;
};

// The parameter comes in through WithParamInterface because LockTest already derives from the test
// base class; TestWithParam would add a second one.
class ResumeBoundaryTest : public LockTest, public ::testing::WithParamInterface<ResumeCase>
{
};

TEST_P(ResumeBoundaryTest, ResumeChecksTimeAway)
{
    lifecycle().moveTo(AppLifecycleState::inactive);
    // The clock jumps without firing the timer: the resume decides on its own.
    clock().setNow(clock().now().addSecs(GetParam().away.count()));
    // With the timer not fired, this event compares the current time with the recorded departure.
    // That covers a device on which timers stood still while the app was away.
    lifecycle().moveTo(AppLifecycleState::resumed);
    EXPECT_EQ(state->isAuthenticated, !GetParam().locks);
    EXPECT_FALSE(state->backgroundedAt.isValid()) << "the resume clears the background time";
    EXPECT_FALSE(state->lifecycleLockTimer) << "the resume cancels the lock timer";
}

// Both sides of the limit, an immediate return, and a long absence, which must lock just like an
// absence of exactly 300 seconds.
INSTANTIATE_TEST_SUITE_P(Boundaries, ResumeBoundaryTest,
                         ::testing::Values(ResumeCase{0s, false}, ResumeCase{299s, false}, ResumeCase{300s, true},
                                           ResumeCase{3600s, true}));

// The recorded departure and the timer follow different rules. Leaving at 0 makes the timer due at
// 300; the second event at 200 moves it to 500 but leaves the departure at 0. The lock therefore
// comes at 500 if the app never resumes.
TEST_F(LockTest, FirstBackgroundTimeCountsButEachEventRestartsTheTimer)
{
    const QDateTime left = clock().now();
    lifecycle().moveTo(AppLifecycleState::inactive);
    clock().advance(200s);
    lifecycle().moveTo(AppLifecycleState::paused);
    EXPECT_EQ(state->backgroundedAt, left) << "a later event keeps the first time";

    clock().advance(299s); // 499 s after leaving, 299 s after the restart
    EXPECT_TRUE(state->isAuthenticated) << "the timer was restarted by the second event";
    clock().advance(1s);
    EXPECT_FALSE(state->isAuthenticated);
}

// The counterpart to the test above. At 300 seconds the timer is not due until 500, but the resume
// measures from the departure at 0 and locks at once.
TEST_F(LockTest, ResumeUsesTheFirstBackgroundTime)
{
    lifecycle().moveTo(AppLifecycleState::inactive);
    clock().advance(200s);
    lifecycle().moveTo(AppLifecycleState::detached);
    clock().advance(100s); // the restarted timer is not due yet
    ASSERT_TRUE(state->isAuthenticated);
    lifecycle().moveTo(AppLifecycleState::resumed);
    EXPECT_FALSE(state->isAuthenticated) << "300 s since the first departure";
}

// The hidden state records no departure and starts no timer, so even 600 seconds, twice the limit,
// leave the session open.
TEST_F(LockTest, HiddenDoesNothing)
{
    lifecycle().moveTo(AppLifecycleState::hidden);
    EXPECT_FALSE(state->backgroundedAt.isValid());
    EXPECT_FALSE(state->lifecycleLockTimer);
    clock().advance(600s);
    EXPECT_TRUE(state->isAuthenticated);
}

TEST_F(LockTest, ResumeOfflineOrWithoutBackendDoesNotLock)
{
    state->isOnline = false;
    lifecycle().moveTo(AppLifecycleState::inactive);
    // Ten seconds are far below the limit, so time away cannot be a reason to lock. What is left
    // to check is that a resume does not lock merely because it cannot reach a backend.
    clock().setNow(clock().now().addSecs(10));
    lifecycle().moveTo(AppLifecycleState::resumed);
    EXPECT_TRUE(state->isAuthenticated);
}

TEST_F(LockTest, LockRemovesOnlyRoleCachesFromPreferences)
{
    // Two keys are matched by their beginning and one as a whole. The bare "active_role_" shows
    // that nothing needs to follow the prefix.
    const QStringList removed{QStringLiteral("user_role_enrollments_254712345678"), QStringLiteral("active_role_abc"),
                              QStringLiteral("active_role_"), QStringLiteral("current_role")};
    // Near misses that a looser match would delete: current_role_backup only starts with the exact
    // key, my_active_role_x has the prefix in the middle, and user_role_enrollments lacks the
    // closing underscore.
    const QStringList kept{QStringLiteral("language"), QStringLiteral("registry_phones"),
                           QStringLiteral("current_role_backup"), QStringLiteral("my_active_role_x"),
                           QStringLiteral("user_role_enrollments")};
    for (const QString &key : removed + kept)
        prefs().setValue(key, QStringLiteral("v"));

    runTask(state->lockApp());

    for (const QString &key : removed)
        EXPECT_FALSE(prefs().contains(key)) << key.toStdString();
    for (const QString &key : kept)
        EXPECT_TRUE(prefs().contains(key)) << key.toStdString();
}

TEST_F(LockTest, LockClearsSessionAndRecordButKeepsRememberedUserAndContext)
{
    // The stored record is written by hand so that the checks at the end can tell a deleted key
    // from one that never existed.
    runTask(secure().write(QStringLiteral("session_phone"), state->sessionPhone));
    runTask(secure().write(QStringLiteral("session_name"), state->sessionName));
    runTask(secure().write(QStringLiteral("session_authenticated"), QStringLiteral("true")));
    runTask(secure().write(QStringLiteral("last_remembered_phone"), QStringLiteral("+254712345678")));
    state->lastRememberedPhone = QStringLiteral("+254712345678");
    state->currentRole = UserRole::exporter;
    state->assignedRoles = {UserRole::exporter};
    state->roleAuthorized = true;
    state->enrollmentsByRole.insert(QStringLiteral("exporter"), {{QStringLiteral("status"), QStringLiteral("verified")}});
    state->activePrimaryFacilityId = QStringLiteral("fac-1");
    state->activePrimaryFacilityType = QStringLiteral("dry_mill");
    state->operatingCurrency = QStringLiteral("UGX");
    state->hasFacilityStaffWorkspaceAccess = true;
    state->tabIndex = 3;
    // Default items are enough here, because the checks only ask whether the lists are empty.
    state->plotList.append(PlotItem{});
    state->pendingOutboxEvents.append(OutboxEvent{});
    // KYC answers of the signed-in farmer, which the lock resets.
    state->nationalId = QStringLiteral("12345678");
    state->coopName = QStringLiteral("Gatundu Farmers");
    // The lock clears many fields but must notify listeners once, so that they do not run for each
    // cleared field.
    int notified = 0;
    state->addListener([&] { ++notified; });

    runTask(state->lockApp());

    EXPECT_FALSE(state->isAuthenticated);
    EXPECT_TRUE(state->sessionPhone.isEmpty());
    EXPECT_TRUE(state->sessionName.isEmpty());
    EXPECT_EQ(state->currentRole, UserRole::farmer);
    EXPECT_TRUE(state->assignedRoles.isEmpty());
    EXPECT_FALSE(state->roleAuthorized);
    EXPECT_TRUE(state->enrollmentsByRole.isEmpty());
    EXPECT_TRUE(state->plots().isEmpty());
    EXPECT_TRUE(state->pendingOutboxEvents.isEmpty());
    EXPECT_TRUE(state->activePrimaryFacilityId.isEmpty());
    const bool kycFieldsReset = state->nationalId.isEmpty() && state->coopName.isEmpty();
    EXPECT_TRUE(kycFieldsReset);
    EXPECT_EQ(notified, 1);
    // Left alone by the lock.
    EXPECT_EQ(state->activePrimaryFacilityType, QStringLiteral("dry_mill"));
    // The facility id is cleared above, yet type, currency, staff access and tab stay. Code that
    // runs after a lock must not take these fields as a sign that a user is signed in.
    EXPECT_EQ(state->operatingCurrency, QStringLiteral("UGX"));
    EXPECT_TRUE(state->hasFacilityStaffWorkspaceAccess);
    EXPECT_EQ(state->tabIndex, 3);
    EXPECT_EQ(state->lastRememberedPhone, QStringLiteral("+254712345678"));

    const auto &values = secure().values();
    EXPECT_FALSE(values.contains(QStringLiteral("session_phone")));
    EXPECT_FALSE(values.contains(QStringLiteral("session_name")));
    // The flag is overwritten with false, while the phone and name keys are removed.
    EXPECT_EQ(values.value(QStringLiteral("session_authenticated")), QStringLiteral("false"));
    EXPECT_EQ(values.value(QStringLiteral("last_remembered_phone")), QStringLiteral("+254712345678"));

    // Locking again while locked gives the same result.
    runTask(state->lockApp());
    EXPECT_FALSE(state->isAuthenticated);
    // A repeated lock notifies again even though nothing is left to clear.
    EXPECT_EQ(notified, 2);
}

TEST_F(LockTest, LockWithNavigationLeavesOnlyTheSignInPage)
{
    Navigator navigator;
    for (const QString &route : {QStringLiteral("/"), QStringLiteral("/dashboard"), QStringLiteral("/alerts")})
        navigator.registerRoute(route, [](const QVariant &, QWidget *parent) { return new QLabel(parent); });
    // Two pages are open before the lock, so the test can tell a replaced stack from one that
    // merely had a page added.
    navigator.pushNamed(QStringLiteral("/dashboard"));
    navigator.pushNamed(QStringLiteral("/alerts"));
    state->navigatorKey = &navigator;

    // The argument decides whether the lock also navigates. With false the session ends but the
    // open pages stay.
    runTask(state->lockApp(false));
    EXPECT_EQ(navigator.routeStack(), (QStringList{QStringLiteral("/dashboard"), QStringLiteral("/alerts")}));

    // The app is already locked at this point, and the call must still replace the whole stack
    // with the sign-in page.
    runTask(state->lockApp(true));
    EXPECT_EQ(navigator.routeStack(), QStringList{QStringLiteral("/")});
    // The navigator is local to this test while the state lives on in the fixture, so the pointer
    // is cleared before the navigator is destroyed.
    state->navigatorKey = nullptr;
}

// An ordinary lock keeps the remembered user; switching accounts must remove it from memory and
// from the secure store, where the next start would otherwise find it.
TEST_F(LockTest, SwitchAccountForgetsTheRememberedUser)
{
    runTask(secure().write(QStringLiteral("last_remembered_phone"), QStringLiteral("+254712345678")));
    runTask(secure().write(QStringLiteral("last_remembered_name"), QStringLiteral("Wanjiru")));
    state->lastRememberedPhone = QStringLiteral("+254712345678");
    state->lastRememberedName = QStringLiteral("Wanjiru");

    runTask(state->switchAccountFromDevice());

    EXPECT_TRUE(state->lastRememberedPhone.isEmpty());
    EXPECT_TRUE(state->lastRememberedName.isEmpty());
    EXPECT_FALSE(secure().values().contains(QStringLiteral("last_remembered_phone")));
    EXPECT_FALSE(secure().values().contains(QStringLiteral("last_remembered_name")));
    EXPECT_FALSE(state->isAuthenticated) << "switching accounts signs out";

    // The next start finds no remembered user.
    auto next = AppState::createDetached();
    runTask(next->ensureInitialized());
    EXPECT_TRUE(next->lastRememberedPhone.isEmpty());
}

// Without a backend there is no session to compare the record with. The phone is therefore neither
// normalised nor rejected, and the record is kept, while a start with a backend session deletes
// it. The user is still not authenticated.
TEST_F(LockTest, StartWithoutBackendKeepsStoredRecord)
{
    runTask(secure().write(QStringLiteral("session_phone"), QStringLiteral("0712345678")));
    runTask(secure().write(QStringLiteral("session_name"), QStringLiteral("Wanjiru")));
    auto next = AppState::createDetached();
    runTask(next->ensureInitialized());
    EXPECT_EQ(next->sessionPhone, QStringLiteral("0712345678")) << "taken as it is";
    EXPECT_EQ(next->sessionName, QStringLiteral("Wanjiru"));
    EXPECT_FALSE(next->isAuthenticated);
    EXPECT_TRUE(secure().values().contains(QStringLiteral("session_phone"))) << "the record stays";
}

} // namespace
