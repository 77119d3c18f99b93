/*
 * Tests the one-time code paths of the app state: asking for a code, verifying it, and deciding
 * whether a typed phone needs a code, an account switch or just the local unlock. The tests set up
 * a session or a failing reply, run one operation to its end, then check its result, the requests
 * the fake backend received and the state left behind. The local fixtures cover the same
 * operations without a backend. Phones are typed in several forms on purpose, since they have to
 * end up as one account.
 */
#include "auth_fixture.h"

#include "support/log_capture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>

namespace {


class OtpTest : public BackendAuthTest
{
};

TEST_F(OtpTest, AcceptedCodeEstablishesTheSessionWithOneCall)
{
    // `verifyOtp` is given only the code; the phone comes from the state, so it has to be set
    // first.
    state().sessionPhone = kPhone;
    state().sessionRecoveryRequired = true;
    // Put there to be removed: an accepted code drops the enrollments stored for this phone.
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_+254700000000"), QStringLiteral("{}"));
    // The blanks around the code have to be removed before sending, as the single request below is
    // accepted without a fallback.
    EXPECT_TRUE(runTask(state().verifyOtp(QStringLiteral(" 123456 "))));
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/verify")), 1);
    EXPECT_FALSE(state().sessionRecoveryRequired);
    EXPECT_FALSE(m_auth.prefs().contains(QStringLiteral("user_role_enrollments_+254700000000")));
    EXPECT_TRUE(state().hasCurrentSupabasePhoneSession());
}

TEST_F(OtpTest, RejectedCodeTriesDigitsOnlyThenRecovery)
{
    state().sessionPhone = kPhone;
    LogCapture log;
    EXPECT_FALSE(runTask(state().verifyOtp(QStringLiteral("987654"))));
    const QList<FakeRequest> calls = m_backend.requestsTo(QStringLiteral("/auth/v1/verify"));
    // The attempts run in a fixed order: +254700000000 as "sms", 254700000000 as "sms", then
    // +254700000000 as "recovery". The size is asserted because the checks below index the list.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].json().value("phone").toString(), kPhone);
    EXPECT_EQ(calls[0].json().value("type").toString(), QStringLiteral("sms"));
    EXPECT_EQ(calls[1].json().value("phone").toString(), QStringLiteral("254700000000"));
    EXPECT_EQ(calls[1].json().value("type").toString(), QStringLiteral("sms"));
    EXPECT_EQ(calls[2].json().value("phone").toString(), kPhone);
    EXPECT_EQ(calls[2].json().value("type").toString(), QStringLiteral("recovery"));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[OTP VERIFY ERROR] Formatted phone verify failed: ")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("[OTP VERIFY ERROR] Fallback digits-only verification failed: ")));
    EXPECT_FALSE(log.text().contains(QStringLiteral("987654"))) << "the code never reaches a log line";
}

TEST_F(OtpTest, AReplyWithoutASessionEndsAfterOneCall)
{
    state().sessionPhone = kPhone;
    m_backend.failNext(FakeReply::json(200, QJsonObject{{"user", QJsonObject{{"id", "user-1"}}}}),
                       QStringLiteral("/auth/v1/verify"));
    // A 200 without a session counts as a failure, but unlike a rejected code it starts no
    // fallback.
    EXPECT_FALSE(runTask(state().verifyOtp(QStringLiteral("123456"))));
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/verify")), 1);
}

TEST_F(OtpTest, TheSecondAttemptCanSucceed)
{
    state().sessionPhone = kPhone;
    // Only the first attempt is refused. The next one, with the digits-only phone, reaches the
    // fake's normal answer, so two requests are expected and "recovery" isn't tried.
    m_backend.failNext(FakeReply::json(403, QJsonObject{{"error_code", "otp_expired"}, {"msg", "expired"}}),
                       QStringLiteral("/auth/v1/verify"));
    LogCapture log;
    EXPECT_TRUE(runTask(state().verifyOtp(QStringLiteral("123456"))));
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/verify")), 2);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[OTP VERIFY SUCCESS] Session established with digits-only phone for ")));
}

TEST_F(OtpTest, SignInCodeRequest)
{
    signInToBackend(kPhone); // the fake auth knows the account now
    // Stored under the phone without its plus sign. This older session data has to go as well when
    // a code is requested.
    m_auth.prefs().setValue(QStringLiteral("user_role_enrollments_254700000000"), QStringLiteral("{}"));
    // The local form becomes the international one: blanks go and the leading 0 turns into +254,
    // giving +254700000000.
    EXPECT_EQ(runTask(state().requestLoginOtp(QStringLiteral("0700 000 000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, kPhone);
    EXPECT_FALSE(m_auth.prefs().contains(QStringLiteral("user_role_enrollments_254700000000")));
    const QList<FakeRequest> sent = m_backend.requestsTo(QStringLiteral("/auth/v1/otp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().value("phone").toString(), kPhone);
    // The default of true makes a missing field fail here. The registration test uses false for
    // the same reason.
    EXPECT_FALSE(sent[0].json().value("create_user").toBool(true)) << "sign-in never creates users";

    m_backend.failNext(FakeReply::dropped(), QStringLiteral("/auth/v1/otp"), 3); // the transport retries a drop
    EXPECT_EQ(runTask(state().requestLoginOtp(kPhone)),
              QStringLiteral("Unable to connect to Kavendu servers. Please check your internet connection."));
    // Drops any fault that wasn't used up, so the next request meets the 422 and not a leftover
    // dropped connection.
    m_backend.clearFaults();
    m_backend.failNext(FakeReply::json(422, QJsonObject{{"error_code", "otp_disabled"}, {"msg", "Signups not allowed"}}),
                       QStringLiteral("/auth/v1/otp"));
    EXPECT_EQ(runTask(state().requestLoginOtp(kPhone)),
              QStringLiteral("Unable to send a sign-in code. Confirm the registered phone number and try again."));
}

TEST_F(OtpTest, RegistrationCodeRequest)
{
    EXPECT_EQ(runTask(state().sendOtp(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, kPhone);
    const QList<FakeRequest> sent = m_backend.requestsTo(QStringLiteral("/auth/v1/otp"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].json().value("create_user").toBool(false));

    m_backend.failNext(FakeReply::json(400, QJsonObject{{"error_code", "sms_send_failed"}, {"msg", "x"}}),
                       QStringLiteral("/auth/v1/otp"));
    EXPECT_EQ(runTask(state().sendOtp(kPhone)),
              QStringLiteral("Unable to send a verification SMS. Confirm the phone number and try again."));
    state().isOnline = false;
    // Another number than before, so that the check of `sessionPhone` below can tell that the
    // refused call changed it.
    EXPECT_EQ(runTask(state().sendOtp(QStringLiteral("0711111111"))),
              QStringLiteral("Internet connection is required to send a verification SMS."));
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254711111111")) << "the phone is set before any check";
}

class OtpWithoutBackendTest : public LocalAuthTest
{
};

// With no backend configured the registration code cannot be sent: the refusal says why
// and names the settings, whether or not the device is online.
TEST_F(OtpWithoutBackendTest, RefusalNamesTheBackendSettings)
{
    const QString expected = QStringLiteral("No backend is configured, so no verification SMS can be sent: set "
                                            "KAVENDU_SUPABASE_URL and KAVENDU_SUPABASE_ANON_KEY and start Kavendu again.");
    // The missing backend is reported ahead of the missing connection, so the offline round must
    // not give the offline message.
    for (const bool online : {true, false}) {
        state().isOnline = online;
        EXPECT_EQ(runTask(state().sendOtp(QStringLiteral("0700000000"))), expected) << online;
    }
}

struct RequirementCase {
    const char *name;
    const char *backendSessionPhone; // nullptr: no backend session
    bool online;
    // The client still holds its session but the server no longer accepts it, which shows only
    // when the server is asked.
    bool serverForgotSession;
    const char *typed;
    LoginRequirement expected;
};

class LoginRequirementTest : public BackendAuthTest, public ::testing::WithParamInterface<RequirementCase>
{
};

TEST_P(LoginRequirementTest, DecidesInOrder)
{
    const RequirementCase &c = GetParam();
    // The order matters: there must be a session before it can be revoked, and the device goes
    // offline only after both.
    if (c.backendSessionPhone)
        signInToBackend(QString::fromUtf8(c.backendSessionPhone));
    if (c.serverForgotSession)
        m_backend.revokeSession();
    state().isOnline = c.online;
    // The streamed part is evaluated only when the check fails. The value it prints is then from a
    // second run, on whatever state the first one left.
    EXPECT_EQ(runTask(state().resolveLoginRequirement(QString::fromUtf8(c.typed))), c.expected)
        << c.name << ": " << toString(runTask(state().resolveLoginRequirement(QString::fromUtf8(c.typed)))).toStdString();
}

// The phones are compared first, by their digits, so another phone means a switch even offline.
// For the same phone the server is asked only when online: offline unlocks locally, while a
// session the server has forgotten needs a code.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginRequirementTest,
    ::testing::Values(
        RequirementCase{"no session", nullptr, true, false, "0700000000", LoginRequirement::otpRequired},
        RequirementCase{"other phone", "+254711111111", true, false, "0700000000", LoginRequirement::switchAccount},
        RequirementCase{"other phone offline", "+254711111111", false, false, "0700000000",
                        LoginRequirement::switchAccount},
        RequirementCase{"same digits offline", "254700000000", false, false, "0700 000 000",
                        LoginRequirement::localUnlock},
        RequirementCase{"same digits, server agrees", "+254700000000", true, false, "0700 000 000",
                        LoginRequirement::localUnlock},
        RequirementCase{"same digits, server forgot it", "+254700000000", true, true, "0700000000",
                        LoginRequirement::otpRequired}),
    [](const auto &info) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must
        // differ. "same digits, server agrees" becomes "same_digits__server_agrees".
        QString name = QString::fromUtf8(info.param.name);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

TEST_F(OtpTest, SwitchingAccountsSignsOutThenSendsTheCode)
{
    signInToBackend(QStringLiteral("+254711111111"));
    // The state has to be signed in as the other account too, so that the lock checked below is a
    // real change.
    state().sessionPhone = QStringLiteral("+254711111111");
    state().isAuthenticated = true;
    EXPECT_EQ(runTask(state().beginAccountAuthentication(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/logout")), 1);
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/otp")), 1);
    EXPECT_FALSE(state().isAuthenticated) << "the other account was locked";
    EXPECT_EQ(state().sessionPhone, kPhone);
    // Lets queued events run, so that a recovery flag raised late by the sign-out would be seen by
    // the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state().sessionRecoveryRequired);

    m_backend.clearRequests();
    signInToBackend(kPhone);
    EXPECT_EQ(runTask(state().beginAccountAuthentication(kPhone)), std::nullopt);
    EXPECT_EQ(requestCount(QStringLiteral("/auth/v1/otp")), 0) << "the session's own phone needs no code";
}

class LocalOtpTest : public LocalAuthTest
{
};

TEST_F(LocalOtpTest, WithoutBackendOnlyRegisteredPhonesProceed)
{
    // A third number, neither typed nor registered, so that a refused request which still set the
    // phone would show.
    state().sessionPhone = QStringLiteral("+254799999999");
    EXPECT_EQ(runTask(state().requestLoginOtp(QStringLiteral("0700000000"))),
              QStringLiteral("No account found for this number. Please sign up first."));
    EXPECT_EQ(state().sessionPhone, QStringLiteral("+254799999999")) << "unchanged";
    // Registered in the international form, while the request below types the local one; the
    // lookup has to go by the converted number.
    state().deviceRegistry.insert(kPhone, QStringLiteral("Amina"));
    EXPECT_EQ(runTask(state().requestLoginOtp(QStringLiteral("0700000000"))), std::nullopt);
    EXPECT_EQ(state().sessionPhone, kPhone);
    EXPECT_EQ(runTask(state().resolveLoginRequirement(kPhone)), LoginRequirement::localUnlock);
    EXPECT_FALSE(runTask(state().verifyOtp(QStringLiteral("123456")))) << "nothing to verify without a backend";
}

} // namespace
