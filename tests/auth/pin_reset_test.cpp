/*
 * Walks the forgotten-PIN flow in its two steps: initiatePinReset picks the account and sets the
 * session phone, then completePinReset stores the new hash and signs in. One fixture works on the
 * device store alone. The other uses a fake backend, where a verified session and a linked profile
 * row are needed before completion. Success is an empty optional, and refusals are compared with
 * the exact message shown to the user.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

namespace {


class LocalPinResetTest : public LocalAuthTest
{
};

TEST_F(LocalPinResetTest, PhoneDigitCountIsChecked)
{
    // This eight-digit number exists as an account, so the first case shows that a matching record
    // does not excuse a number that is too short.
    runTask(store().saveFarmerProfile(makeProfile(QStringLiteral("+12345678"))));
    struct Case {
        const char *phone;
        bool accepted;
    };
    // Digits after normalisation: "+" keeps the code, so these are exact digit counts.
    const std::vector<Case> cases{{"+12345678", false},       {"+123456789", true}, {"+123456789012345", true},
                                  {"+1234567890123456", false}, {"none", false},      {"0700000000", true}};
    // The bounds lie at 9 and 15 digits: 8 and 16 are refused, and "none" fails because it has no
    // digits.
    for (const Case &c : cases) {
        const std::optional<QString> message = runTask(state().initiatePinReset(QString::fromUtf8(c.phone)));
        // Accepted means only that this one message did not come. A well-formed number without an
        // account gets another message and still counts as accepted.
        const bool refusedForShape = message == QStringLiteral("Enter the phone number used when you registered.");
        EXPECT_EQ(!refusedForShape, c.accepted) << c.phone;
    }
}

// The typed number is brought to its country-code form, while the stored phone is compared by its
// bare digits. Typing 0700000000 gives 254700000000, which matches a record with or without the
// plus. A record stored as 0711111111 keeps its ten digits and is missed by the twelve of
// 254711111111.
TEST_F(LocalPinResetTest, TheAccountIsFoundByEqualDigitsOnly)
{
    runTask(store().saveFarmerProfile(makeProfile(kPhone)));
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, kPhone);

    // The session takes the record's phone exactly as it is stored.
    runTask(store().deleteFarmerProfile(kPhone));
    runTask(store().saveFarmerProfile(makeProfile(QStringLiteral("254700000000"))));
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, QStringLiteral("254700000000"));

    runTask(store().deleteFarmerProfile(QStringLiteral("254700000000")));
    runTask(store().saveFarmerProfile(makeProfile(QStringLiteral("0711111111"))));
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("+254711111111"))),
              QStringLiteral("No account found for this phone number. No backend is configured, so only the accounts "
                             "kept on this device can be found: set KAVENDU_SUPABASE_URL and KAVENDU_SUPABASE_ANON_KEY "
                             "and start Kavendu again."))
        << "0711111111 and +254711111111 have different digits";
}

TEST_F(LocalPinResetTest, CompletionClearsTheLockAndSignsIn)
{
    FarmerProfile locked = profileWithPin(kPhone, QStringLiteral("1111"));
    // A plain PIN is set beside the hash so that the check for an empty pin after completion has
    // something to clear.
    locked.pin = QStringLiteral("1111");
    locked.failedPinAttempts = 5;
    locked.lockedUntil = clock().now().addSecs(600);
    runTask(store().saveFarmerProfile(locked));
    // The lock still has 600 seconds to run here, and it does not stop a reset from starting.
    ASSERT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700 000 000"))), std::nullopt);

    // A PIN that is too short leaves the reset open: the next call succeeds without a new
    // initiatePinReset.
    EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("123"))), QStringLiteral("PIN must be at least 4 digits."));
    EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("2222"))), std::nullopt);

    const FarmerProfile after = *runTask(store().getFarmerProfile(kPhone));
    EXPECT_TRUE(after.pin.value().isEmpty());
    EXPECT_EQ(after.failedPinAttempts, 0);
    EXPECT_FALSE(after.lockedUntil);
    EXPECT_EQ(after.pinHash, AppState::hashPin(QStringLiteral("2222"), after.salt));
    // The salt is the clock in microseconds, an underscore and the stored phone. The equality
    // holds only while the test clock stands still between completion and this line.
    EXPECT_EQ(after.salt, QString::number(clock().msecsSinceEpoch() * 1000) + QStringLiteral("_") + kPhone);
    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(m_auth.secure().values().value(QStringLiteral("session_phone")), kPhone);

    // The login starts signed out. A leftover lock or the old hash would make it fail.
    state().isAuthenticated = false;
    EXPECT_EQ(runTask(state().loginWithPin(kPhone, QStringLiteral("2222"))), std::nullopt)
        << "the new PIN unlocks at once";
}

TEST_F(LocalPinResetTest, ASignedInSessionKeepsItsIdentity)
{
    runTask(store().saveFarmerProfile(makeProfile(kPhone)));
    runTask(store().saveFarmerProfile(makeProfile(QStringLiteral("+254711111111"))));
    state().sessionPhone = kPhone;
    state().isAuthenticated = true;
    // The other number is well formed and has a stored account, yet it gets the message for a
    // malformed number. A signed-in session can start a reset for its own phone but not move to
    // another account through one.
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0711111111"))),
              QStringLiteral("Enter the phone number used when you registered."));
    EXPECT_EQ(state().sessionPhone, kPhone);

    // The settings sheet's change of the own PIN, left halfway, gives the session its phone back.
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700 000 000"))), std::nullopt);
    state().cancelPinReset();
    EXPECT_EQ(state().sessionPhone, kPhone);

    // Signed out (forgot PIN): the typed account's phone stays the session phone.
    state().isAuthenticated = false;
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0711111111"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254711111111"));
    // Cancelling restores nothing when signed out: kPhone, held before this reset began, does not
    // come back.
    state().cancelPinReset();
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254711111111"));
}

class BackendPinResetTest : public BackendAuthTest
{
protected:
    // Takes a JSON value and not a string, so that a row can also carry a null phone.
    void addProfile(const QJsonValue &phone)
    {
        QJsonObject row;
        // This id ties the row to the account that signInToBackend signs in. Without such a row
        // completion answers that no account is linked.
        row.insert(QStringLiteral("auth_user_id"), QStringLiteral("user-1"));
        row.insert(QStringLiteral("phone"), phone);
        row.insert(QStringLiteral("full_name"), QStringLiteral("Amina"));
        // The counter and the lock start out set, so that their clearing on completion can be
        // seen.
        row.insert(QStringLiteral("failed_pin_attempts"), 4);
        row.insert(QStringLiteral("locked_until"), QStringLiteral("2026-03-02T10:00:00Z"));
        m_backend.table(QStringLiteral("profiles")).insert(row);
    }
};

TEST_F(BackendPinResetTest, CodeRequestRewordsItsMessage)
{
    signInToBackend(kPhone); // the fake auth knows the account now
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, kPhone);
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/otp")), 1);
    // The server's own error code and text must not reach the user; the general message below
    // replaces them.
    m_backend.failNext(FakeReply::json(422, QJsonObject{{"error_code", "otp_disabled"}, {"msg", "no"}}),
                       QStringLiteral("/auth/v1/otp"));
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))),
              QStringLiteral("Unable to send a PIN-reset code. Confirm the registered phone number and try again."));
    // The fault has to outlast the retries. If one attempt got through, the call would succeed and
    // the connection message would not appear.
    m_backend.failNext(FakeReply::dropped(), QStringLiteral("/auth/v1/otp"), 3); // the transport retries a drop
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))),
              QStringLiteral("Unable to connect to Kavendu servers. Please check your internet connection."));
    // With the faults gone, the last refusal can come only from the isOnline flag.
    m_backend.clearFaults();
    state().isOnline = false;
    EXPECT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))),
              QStringLiteral("Internet connection is required to reset your PIN. Please check your connection and try "
                             "again."));
}

// Completion is tried at each stage: without a session, with a verified session but no linked row,
// and finally with both. Only the last writes anything, and it has to bring the backend row and
// the device copy to the same hash.
TEST_F(BackendPinResetTest, CompletionWritesTheBackendRowAndTheDevice)
{
    EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("2222"))),
              QStringLiteral("Verify the SMS code before resetting your PIN."));
    signInToBackend(kPhone);
    ASSERT_EQ(runTask(state().initiatePinReset(QStringLiteral("0700000000"))), std::nullopt);
    ASSERT_TRUE(runTask(state().verifyOtp(m_backend.otpCode())));
    EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("2222"))),
              QStringLiteral("No registered account is linked to this verified phone number."));
    // The row stores the phone without the plus while the session was opened with kPhone. The two
    // still match, because the digits are equal.
    addProfile(QStringLiteral("254700000000"));
    FarmerProfile local = profileWithPin(kPhone, QStringLiteral("1111"));
    local.failedPinAttempts = 5;
    local.lockedUntil = clock().now().addSecs(300);
    runTask(store().saveFarmerProfile(local));

    EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("2222"))), std::nullopt);

    const QJsonObject row = m_backend.table(QStringLiteral("profiles")).rows()[0];
    EXPECT_EQ(row.value("pin_hash").toString(), AppState::hashPin(QStringLiteral("2222"), row.value("salt").toString()));
    EXPECT_TRUE(row.value("salt").toString().endsWith(QStringLiteral("_254700000000")))
        << "the salt carries the phone as the row stores it";
    // The default of -1 makes a missing or non-numeric field fail, so a real 0 must have been
    // written.
    EXPECT_EQ(row.value("failed_pin_attempts").toInt(-1), 0);
    EXPECT_TRUE(row.value("locked_until").isNull());
    EXPECT_EQ(state().sessionPhone, QStringLiteral("254700000000")) << "the phone as the row stores it";
    EXPECT_TRUE(state().isAuthenticated);
    // The device copy is still found under kPhone, plus included, although the session has taken
    // the row's spelling.
    const FarmerProfile after = *runTask(store().getFarmerProfile(kPhone));
    EXPECT_EQ(after.pinHash, row.value("pin_hash").toString());
    EXPECT_FALSE(after.lockedUntil);
}

TEST_F(BackendPinResetTest, APhoneMismatchWritesNothing)
{
    signInToBackend(kPhone);
    // One phone has other digits and one is null; a row without a phone is a mismatch, not a free
    // pass.
    for (const QJsonValue &phone : {QJsonValue(QStringLiteral("+254711111111")), QJsonValue(QJsonValue::Null)}) {
        m_backend.table(QStringLiteral("profiles")).clear();
        addProfile(phone);
        // The log is emptied after the sign-in, so the count below covers completePinReset alone.
        // A write to the row would show up as a second request.
        m_backend.clearRequests();
        EXPECT_EQ(runTask(state().completePinReset(QStringLiteral("2222"))),
                  QStringLiteral("The verified phone number does not match this account."));
        EXPECT_EQ(m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")).size(), 1) << "the lookup only";
        EXPECT_FALSE(state().isAuthenticated);
    }
}

} // namespace
