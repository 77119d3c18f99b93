/*
 * Covers PIN sign-in against device records and against a backend. Offline, loginWithPin finds the
 * profile, refuses while a lock runs, checks the PIN, and writes the counter, the lock or an
 * upgraded hash back to the record. Online, the session must be verified and linked to a profile
 * with the same phone before a remote procedure judges the PIN; the name, the session and secure
 * storage follow after that. Unlocking the remembered account and the biometric preference are
 * tested on the device store too.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include "platform/biometric_auth.h"
#include "services/sync/outbox.h"
#include "support/log_capture.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;


class OfflineSignInTest : public LocalAuthTest
{
protected:
    // The default identifier is kPhone's account in a spaced local spelling, so these logins also
    // pass through phone normalisation.
    std::optional<QString> login(const QString &pin, const QString &identifier = QStringLiteral("0700 000 000"))
    {
        return runTask(state().loginWithPin(identifier, pin));
    }
    // Reads the record again on each call, so a check sees what the last login wrote. A profile
    // for kPhone must have been saved before, as the optional is dereferenced directly.
    FarmerProfile stored() { return *runTask(store().getFarmerProfile(kPhone)); }
};

// Runs one account through the whole life of a lock: five wrong PINs, a refusal while locked, a
// second lock after the first ran out, and a successful login that clears everything. The steps
// build on each other's counter and clock, so their order matters.
TEST_F(OfflineSignInTest, LockOutScript)
{
    runTask(store().saveFarmerProfile(profileWithPin(kPhone, QStringLiteral("1234"))));
    // The fifth wrong PIN reports the lock instead of zero attempts remaining.
    const std::vector<QString> expected{
        QStringLiteral("Incorrect PIN. Attempts remaining: 4."), QStringLiteral("Incorrect PIN. Attempts remaining: 3."),
        QStringLiteral("Incorrect PIN. Attempts remaining: 2."), QStringLiteral("Incorrect PIN. Attempts remaining: 1."),
        QStringLiteral("Account locked due to 5 failed PIN attempts. Try again in 15 minutes.")};
    for (const QString &message : expected)
        EXPECT_EQ(login(QStringLiteral("0000")), message);
    EXPECT_EQ(stored().failedPinAttempts, 5);
    ASSERT_TRUE(stored().lockedUntil);
    // Exact equality works because the test clock has not moved since the fifth attempt.
    EXPECT_EQ(*stored().lockedUntil, clock().now().addSecs(900));

    // 870 of the 900 seconds pass, so 30 are left: 30 / 60 is 0 whole minutes, plus one gives the
    // 1 in the message.
    clock().advance(14min + 30s);
    EXPECT_EQ(login(QStringLiteral("1234")), QStringLiteral("Account is temporarily locked. Try again in 1 minute(s)."))
        << "even the right PIN waits while locked";
    EXPECT_EQ(stored().failedPinAttempts, 5) << "nothing is counted while locked";
    EXPECT_FALSE(state().isAuthenticated);

    // Now 901 seconds have passed since the lock was set, one more than it lasts.
    clock().advance(31s);
    const QDateTime relockAt = clock().now();
    EXPECT_EQ(login(QStringLiteral("0000")),
              QStringLiteral("Account locked due to 5 failed PIN attempts. Try again in 15 minutes."))
        << "after the lock the counter still stands: one more wrong PIN locks again";
    EXPECT_EQ(*stored().lockedUntil, relockAt.addSecs(900));
    // The counter goes on to 6 while the message still speaks of 5, which is the limit and not the
    // count.
    EXPECT_EQ(stored().failedPinAttempts, 6);

    // The clock lands exactly on lockedUntil, 900 seconds after the second lock. The right PIN is
    // accepted, so a lock that ends at this very moment no longer holds.
    clock().advance(15min);
    EXPECT_EQ(login(QStringLiteral("1234")), std::nullopt);
    EXPECT_EQ(stored().failedPinAttempts, 0);
    EXPECT_FALSE(stored().lockedUntil);
    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(state().sessionPhone, kPhone);
    EXPECT_EQ(state().sessionName, QStringLiteral("Wanjiku Kamau"));
    // Secure storage receives both the remembered account and the live session from one successful
    // login.
    EXPECT_EQ(m_auth.secure().values().value(QStringLiteral("last_remembered_phone")), kPhone);
    EXPECT_EQ(m_auth.secure().values().value(QStringLiteral("session_authenticated")), QStringLiteral("true"));
}

TEST_F(OfflineSignInTest, LockedMinutesAreRoundedDownPlusOne)
{
    FarmerProfile p = profileWithPin(kPhone, QStringLiteral("1234"));
    // The minutes are seconds / 60 in whole numbers, plus one: 900 gives 15 + 1 = 16, 899 gives 14
    // + 1 = 15, and 59 gives 0 + 1 = 1. A running lock is therefore never announced as 0 minutes.
    const std::vector<std::pair<int, int>> secondsLeftToMinutes{{900, 16}, {899, 15}, {60, 2}, {59, 1}, {1, 1}};
    for (const auto &[secondsLeft, minutes] : secondsLeftToMinutes) {
        p.lockedUntil = clock().now().addSecs(secondsLeft);
        runTask(store().saveFarmerProfile(p));
        EXPECT_EQ(login(QStringLiteral("1234")),
                  QStringLiteral("Account is temporarily locked. Try again in %1 minute(s).").arg(minutes))
            << secondsLeft;
    }
}

// Login is more lenient than the PIN reset: a record stored in the local spelling is also found by
// the number with its country code, and by the nine digits without the leading zero. Spaces around
// a national ID are ignored.
TEST_F(OfflineSignInTest, FindsTheProfileByIdOrAnySpellingOfThePhone)
{
    FarmerProfile p = profileWithPin(QStringLiteral("0700000000"), QStringLiteral("1234")); // an older spelling
    p.nationalId = QStringLiteral("ID-77");
    runTask(store().saveFarmerProfile(p));
    for (const char *identifier : {"ID-77", " ID-77 ", "0700000000", "+254 700 000 000", "700000000"}) {
        // Signed out again before each spelling, so that every round starts from the same state.
        state().isAuthenticated = false;
        EXPECT_EQ(login(QStringLiteral("1234"), QString::fromUtf8(identifier)), std::nullopt) << identifier;
        EXPECT_EQ(state().sessionPhone, QStringLiteral("0700000000")) << "the session takes the profile's phone as stored";
    }
    // An identifier of blanks alone counts as empty and gets the prompt, not the message for an
    // unknown account.
    EXPECT_EQ(login(QStringLiteral("1234"), QStringLiteral("   ")), QStringLiteral("Please enter your Phone Number or National ID."));
    EXPECT_EQ(login(QStringLiteral("1234"), QStringLiteral("0799999999")),
              QStringLiteral("No account found matching this Phone Number or National ID."));
}

// Two older forms of record sign in and are rewritten on the way. A plain PIN gets a fresh salt
// and hash and is then erased; a legacy hash is replaced by the current one over the salt it
// already had.
TEST_F(OfflineSignInTest, PlainAndLegacyRecordsAreUpgraded)
{
    FarmerProfile plain = makeProfile(kPhone);
    plain.pin = QStringLiteral("2468");
    // The hash matches no PIN, so the login can succeed only if the plain PIN is consulted.
    plain.pinHash = QStringLiteral("stale");
    runTask(store().saveFarmerProfile(plain));
    EXPECT_EQ(login(QStringLiteral("2468")), std::nullopt);
    FarmerProfile after = stored();
    EXPECT_TRUE(after.pin.value().isEmpty());
    EXPECT_EQ(after.salt, QString::number(clock().msecsSinceEpoch() * 1000) + QStringLiteral("_") + kPhone);
    EXPECT_EQ(after.pinHash, AppState::hashPin(QStringLiteral("2468"), after.salt))
        << "a stale hash beside a plain PIN is replaced, so the PIN keeps working";
    // The plain PIN is gone by now, so this second login has to pass through the new hash.
    state().isAuthenticated = false;
    EXPECT_EQ(login(QStringLiteral("2468")), std::nullopt) << "and it still signs in after the upgrade";

    FarmerProfile legacy = makeProfile(QStringLiteral("+254711111111"));
    // The 42 in front could not come from the test clock, so an accidentally regenerated salt
    // would be noticed below.
    legacy.salt = QStringLiteral("42_+254711111111");
    legacy.pinHash = AppState::legacyHashPin(QStringLiteral("1357"), legacy.salt);
    runTask(store().saveFarmerProfile(legacy));
    EXPECT_EQ(login(QStringLiteral("1357"), QStringLiteral("0711111111")), std::nullopt);
    const FarmerProfile upgraded = *runTask(store().getFarmerProfile(QStringLiteral("+254711111111")));
    EXPECT_EQ(upgraded.salt, legacy.salt) << "same salt";
    EXPECT_EQ(upgraded.pinHash, AppState::hashPin(QStringLiteral("1357"), legacy.salt));
}

TEST_F(OfflineSignInTest, UnlockingTheRememberedAccount)
{
    EXPECT_EQ(runTask(state().unlockRememberedAccountWithPin(QStringLiteral("1234"))),
              QStringLiteral("Select an account and verify it by SMS first."));
    runTask(store().saveFarmerProfile(profileWithPin(kPhone, QStringLiteral("1234"))));
    // The remembered phone is in the local spelling while the profile is stored under kPhone; the
    // unlock has to match them as a login does.
    state().lastRememberedPhone = QStringLiteral("0700000000");
    EXPECT_EQ(runTask(state().unlockRememberedAccountWithPin(QStringLiteral("1234"))), std::nullopt);
    EXPECT_TRUE(state().isAuthenticated);
}

TEST_F(OfflineSignInTest, BiometricsAreNotAvailableHere)
{
    EXPECT_FALSE(runTask(state().canAuthenticateWithBiometrics()));
    // The capture must be in place before the call, since the reason for the failure goes to the
    // log and the caller gets only false.
    LogCapture log;
    EXPECT_FALSE(runTask(state().authenticateWithBiometrics()));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Biometric authentication failed: NotAvailable")));
    EXPECT_FALSE(runTask(state().isBiometricEnabledForRememberedAccount()));
    FarmerProfile p = profileWithPin(kPhone, QStringLiteral("1234"));
    // The preference is read from the stored profile by itself: it reports true further down
    // although biometrics cannot be used here.
    p.isBiometricEnabled = true;
    runTask(store().saveFarmerProfile(p));
    state().lastRememberedPhone = QStringLiteral("0700000000");
    EXPECT_TRUE(runTask(state().isBiometricEnabledForRememberedAccount()));
}

class OnlineSignInTest : public BackendAuthTest
{
protected:
    // The base set-up runs first, before the fake backend gets its PIN procedure. The handler
    // looks at m_rightPin when it is called.
    void SetUp() override
    {
        BackendAuthTest::SetUp();
        m_backend.onRpc(QStringLiteral("verify_current_account_pin"), [this](const QJsonObject &params) {
            const bool ok = params.value("p_pin").toString() == m_rightPin;
            // The 2 in this reply is the number the user sees in the refusal: online, the
            // remaining attempts come from the server and are not counted on the device.
            return FakeReply::json(200, ok ? QJsonObject{{"verified", true}}
                                           : QJsonObject{{"verified", false}, {"attempts_remaining", 2}});
        });
    }
    void addProfile(const QString &phone, const QString &name)
    {
        QJsonObject row;
        // Links the row to the signed-in backend account. Until it exists, a login is told that no
        // account is linked.
        row.insert(QStringLiteral("auth_user_id"), QStringLiteral("user-1"));
        row.insert(QStringLiteral("id"), QStringLiteral("user-1"));
        row.insert(QStringLiteral("phone"), phone);
        row.insert(QStringLiteral("full_name"), name);
        m_backend.table(QStringLiteral("profiles")).insert(row);
    }
    QString m_rightPin = QStringLiteral("1234");
};

// The refusals come in a fixed order: no verified session, no linked profile, then a profile with
// another phone.
TEST_F(OnlineSignInTest, RefusalsBeforeThePinIsVerified)
{
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("1234"))),
              QStringLiteral("Verify the SMS code before entering your PIN."));
    signInToBackend(kPhone);
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("1234"))),
              QStringLiteral("No registered account is linked to this verified phone number."));
    addProfile(QStringLiteral("+254711111111"), QStringLiteral("Other"));
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("1234"))),
              QStringLiteral("The verified phone number does not match this account."));
    // The PIN must not be sent while the phone is unconfirmed, so the procedure has not been
    // called even once.
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/rpc/verify_current_account_pin")), 0);
    EXPECT_FALSE(state().isAuthenticated);
}

TEST_F(OnlineSignInTest, WrongPinChangesNothing)
{
    signInToBackend(kPhone);
    // The digits match the session's phone, so the login gets as far as the PIN check and fails
    // there.
    addProfile(QStringLiteral("254700000000"), QStringLiteral("Amina"));
    // A marker value: a login that changed the session before the PIN was confirmed would
    // overwrite it.
    state().sessionName = QStringLiteral("before");
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("9999"))),
              QStringLiteral("Incorrect PIN. Attempts remaining: 2."));
    EXPECT_FALSE(state().isAuthenticated);
    EXPECT_EQ(state().sessionName, QStringLiteral("before"));
    EXPECT_FALSE(m_auth.secure().values().contains(QStringLiteral("session_phone")));
}

TEST_F(OnlineSignInTest, VerifiedPinSignsInKeepsQueuedWritesAndNamesTheOperator)
{
    signInToBackend(kPhone);
    addProfile(QStringLiteral("254700000000"), QStringLiteral("Farmer"));
    QJsonObject facility;
    // The facility is matched to the account by this phone. Its owner_name then replaces the name
    // "Farmer" in the session, in the profile row and in secure storage.
    facility.insert(QStringLiteral("operator_phone"), QStringLiteral("254700000000"));
    facility.insert(QStringLiteral("owner_name"), QStringLiteral("Grace Njeri"));
    m_backend.table(QStringLiteral("aggregator_facilities")).insert(facility);
    // A write queued offline by another account of the device, not yet pushed.
    ASSERT_TRUE(runTask(Outbox::enqueue(store(), Outbox::makeEvent(QStringLiteral("+254711111111"), QStringLiteral("Plot"),
                                                                   QStringLiteral("p-1"), QStringLiteral("CREATE"), {}))));

    EXPECT_EQ(runTask(state().unlockSessionWithPin(QStringLiteral("0700000000"), QStringLiteral("1234"))), std::nullopt);

    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(state().sessionPhone, QStringLiteral("254700000000")) << "the phone exactly as the backend row holds it";
    EXPECT_EQ(state().sessionName, QStringLiteral("Grace Njeri"));
    EXPECT_EQ(m_backend.table(QStringLiteral("profiles")).rows()[0].value("full_name").toString(),
              QStringLiteral("Grace Njeri"))
        << "the chosen name is written back";
    EXPECT_EQ(Outbox::countFor(store(), QStringLiteral("+254711111111")), 1) << "the store reset keeps queued writes";
    EXPECT_EQ(m_auth.secure().values().value(QStringLiteral("last_remembered_name")), QStringLiteral("Grace Njeri"));
}

TEST_F(OnlineSignInTest, AFailureAfterThePinLeavesTheAccountSignedOut)
{
    signInToBackend(kPhone);
    addProfile(QStringLiteral("+254700000000"), QStringLiteral("farmer"));
    QJsonObject facility;
    facility.insert(QStringLiteral("operator_phone"), QStringLiteral("+254700000000"));
    facility.insert(QStringLiteral("owner_name"), QStringLiteral("Grace Njeri"));
    m_backend.table(QStringLiteral("aggregator_facilities")).insert(facility);
    // The write-back of the chosen name fails right after the PIN check.
    m_backend.onRpc(QStringLiteral("verify_current_account_pin"), [this](const QJsonObject &) {
        m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "write failed"}}), QStringLiteral("/rest/v1/profiles"));
        return FakeReply::json(200, QJsonObject{{"verified", true}});
    });
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("1234"))),
              QStringLiteral("Unable to complete login. Please try again."));
    // A confirmed PIN is not enough: the session is neither marked nor stored unless the steps
    // after it succeed too.
    EXPECT_FALSE(state().isAuthenticated);
    EXPECT_FALSE(m_auth.secure().values().contains(QStringLiteral("session_phone")));
    EXPECT_FALSE(m_auth.secure().values().contains(QStringLiteral("last_remembered_phone")));
}

} // namespace
