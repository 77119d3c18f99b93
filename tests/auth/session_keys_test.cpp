/*
 * Pins down what the application state writes under which key, and how it compares its own session
 * phone with the backend's. The local tests call a save method and then read the secure store or
 * the preferences directly, so the key names and value texts are part of what is checked. The
 * backend tests add a fake server and cover the phone-session check and the account preview,
 * including the answers given when there is no session, no connection or a failing query.
 */
#include "auth_fixture.h"

#include "support/log_capture.h"

namespace {

class SessionKeysTest : public LocalAuthTest
{
};

TEST_F(SessionKeysTest, SessionAndRememberedAccountKeys)
{
    state().sessionPhone = QStringLiteral("+254700000000");
    state().sessionName = QStringLiteral("Amina");
    state().isAuthenticated = true;
    runTask(state().saveSession());
    // A reference to the live values, so the later saves in this test are visible through it
    // without asking again.
    const auto &values = m_auth.secure().values();
    EXPECT_EQ(values.value(QStringLiteral("session_phone")), QStringLiteral("+254700000000"));
    EXPECT_EQ(values.value(QStringLiteral("session_name")), QStringLiteral("Amina"));
    EXPECT_EQ(values.value(QStringLiteral("session_authenticated")), QStringLiteral("true"));
    // Saving the session leaves the remembered-account keys alone; they have their own method,
    // called next.
    EXPECT_FALSE(values.contains(QStringLiteral("last_remembered_phone")));

    // Uses a different phone and name from the session's, so a mix-up between the two sets of keys
    // would show.
    runTask(state().saveLastRememberedUser(QStringLiteral("+254711111111"), QStringLiteral("Baraka")));
    EXPECT_EQ(state().lastRememberedPhone, QStringLiteral("+254711111111"));
    EXPECT_EQ(state().lastRememberedName, QStringLiteral("Baraka"));
    EXPECT_EQ(values.value(QStringLiteral("last_remembered_phone")), QStringLiteral("+254711111111"));
    EXPECT_EQ(values.value(QStringLiteral("last_remembered_name")), QStringLiteral("Baraka"));

    // Signing out is stored as the text "false"; the key is not removed.
    state().isAuthenticated = false;
    runTask(state().saveSession());
    EXPECT_EQ(values.value(QStringLiteral("session_authenticated")), QStringLiteral("false"));
}

// The registry is stored in two parts: one list with the phones, and one name entry per phone
// whose key ends in that phone.
TEST_F(SessionKeysTest, RegistryWritesPhonesAndNames)
{
    // The higher number goes in first, so a registry that sorted its keys would return the list
    // the other way round.
    state().deviceRegistry.insert(QStringLiteral("+254711111111"), QStringLiteral("Baraka"));
    state().deviceRegistry.insert(QStringLiteral("+254700000000"), QStringLiteral("Amina"));
    runTask(state().persistRegistry());
    const QStringList phones = m_auth.prefs().stringList(QStringLiteral("registry_phones")).value_or(QStringList{});
    EXPECT_EQ(phones, (QStringList{QStringLiteral("+254711111111"), QStringLiteral("+254700000000")})) << "in the order added";
    EXPECT_EQ(m_auth.prefs().string(QStringLiteral("registry_name_+254711111111")), QStringLiteral("Baraka"));
    EXPECT_EQ(m_auth.prefs().string(QStringLiteral("registry_name_+254700000000")), QStringLiteral("Amina"));

    // Detaches the state from its store. The fixture still holds that store, which is how the last
    // check can prove that nothing was written.
    state().preferences = nullptr;
    state().deviceRegistry.insert(QStringLiteral("+254722222222"), QStringLiteral("C"));
    runTask(state().persistRegistry()); // a closed store: nothing happens, nothing fails
    EXPECT_FALSE(m_auth.prefs().contains(QStringLiteral("registry_name_+254722222222")));
}

TEST_F(SessionKeysTest, LanguageChoice)
{
    // The match is exact: "SW" selects Kiswahili but "sw" does not, and a trailing space is enough
    // to miss. Whatever is not recognised, the empty text included, falls back to English.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"Kiswahili", "Kiswahili"}, {"SW", "Kiswahili"}, {"Swahili", "Kiswahili"}, {"sw", "English"},
        {"Kiswahili ", "English"},  {"English", "English"}, {"", "English"}};
    int notified = 0;
    state().addListener([&notified] { ++notified; });
    for (const auto &[given, chosen] : cases) {
        state().setLanguage(QString::fromUtf8(given));
        EXPECT_EQ(state().language, QString::fromUtf8(chosen)) << given;
        EXPECT_EQ(m_auth.prefs().string(QStringLiteral("language")), QString::fromUtf8(chosen)) << given;
    }
    // Each call notifies, even when the language stays the same: the first three cases all end at
    // Kiswahili, yet the seven calls give seven notifications.
    EXPECT_EQ(notified, static_cast<int>(cases.size()));
}

// With no backend configured there is no session to compare against, so the check passes and the
// ensure call returns no message.
TEST_F(SessionKeysTest, WithoutBackendTheSessionNeverContradicts)
{
    EXPECT_TRUE(state().hasCurrentSupabasePhoneSession());
    EXPECT_EQ(runTask(state().ensureCurrentSupabasePhoneSession()), std::nullopt);
    state().sessionRecoveryRequired = true;
    state().clearSessionRecoveryRequirement();
    EXPECT_FALSE(state().sessionRecoveryRequired);
}

// Adds rows for the account "user-1", so that a profile and its enrolments belong together.
class BackendSessionKeysTest : public BackendAuthTest
{
protected:
    // The name is a QJsonValue, so a row can also carry a null or a value that is not text.
    void addProfile(const QString &phone, const QJsonValue &fullName)
    {
        QJsonObject row;
        row.insert(QStringLiteral("auth_user_id"), QStringLiteral("user-1"));
        row.insert(QStringLiteral("phone"), phone);
        row.insert(QStringLiteral("full_name"), fullName);
        m_backend.table(QStringLiteral("profiles")).insert(row);
    }
    void addEnrolment(const QString &role)
    {
        QJsonObject row;
        row.insert(QStringLiteral("account_id"), QStringLiteral("user-1"));
        row.insert(QStringLiteral("role"), role);
        row.insert(QStringLiteral("status"), QStringLiteral("verified"));
        m_backend.table(QStringLiteral("user_role_enrollments")).insert(row);
    }
};

// The ensure call returns a message to show, or nullopt when the session is in order.
TEST_F(BackendSessionKeysTest, PhoneSessionIsMatchedByDigits)
{
    state().sessionPhone = QStringLiteral("+254700000000");
    EXPECT_FALSE(state().hasCurrentSupabasePhoneSession()) << "no backend session";
    EXPECT_EQ(runTask(state().ensureCurrentSupabasePhoneSession()),
              QStringLiteral("Your secure session has ended. Verify an SMS code to continue."));
    signInToBackend(QStringLiteral("+254700000000")); // the fake stores 254700000000
    EXPECT_TRUE(state().hasCurrentSupabasePhoneSession());
    EXPECT_EQ(runTask(state().ensureCurrentSupabasePhoneSession()), std::nullopt);
    // The phones still match, as the lines above showed, but being offline is reported anyway: a
    // matching session is not enough without a connection.
    state().isOnline = false;
    EXPECT_EQ(runTask(state().ensureCurrentSupabasePhoneSession()),
              QStringLiteral("Internet connection is required to verify your secure phone session."));
}

TEST_F(BackendSessionKeysTest, PreviewOfTheSessionAccount)
{
    EXPECT_EQ(runTask(state().loadAuthenticatedAccountPreview()), std::nullopt) << "no session";
    signInToBackend(QStringLiteral("+254700000000"));
    EXPECT_EQ(runTask(state().loadAuthenticatedAccountPreview()), std::nullopt) << "no profiles row";

    // The profile's phone differs from the session's, so the masked text tells which one was used:
    // ending in 333 means the profile, 000 the session. The name "Farmer" is a role word and is
    // not shown as a person's name; the general account label takes its place.
    addProfile(QStringLiteral("0711 222 333"), QStringLiteral("Farmer"));
    addEnrolment(QStringLiteral("farmer"));
    addEnrolment(QStringLiteral("aggregator"));
    const std::optional<AuthenticatedAccountPreview> preview = runTask(state().loadAuthenticatedAccountPreview());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->displayName, QStringLiteral("Kavendu account"));
    EXPECT_EQ(preview->maskedPhone, QStringLiteral("+254***333"));
    EXPECT_EQ(preview->roleCount, 2);

    // The prefix matches the enrolment query but not the profiles query, so the profile is still
    // readable. The preview nevertheless falls back as a whole: session phone, general label and
    // no roles.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "down"}}), QStringLiteral("/rest/v1/user_role"));
    // Has to exist before the call, or the line logged during it would be missed.
    LogCapture log;
    const std::optional<AuthenticatedAccountPreview> fallback = runTask(state().loadAuthenticatedAccountPreview());
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->displayName, QStringLiteral("Kavendu account"));
    EXPECT_EQ(fallback->maskedPhone, QStringLiteral("+254***000")) << "the session phone, masked";
    EXPECT_EQ(fallback->roleCount, 0);
    EXPECT_TRUE(log.text().contains(QStringLiteral("[AuthRegistration] Unable to load account preview: ")));
}

} // namespace
