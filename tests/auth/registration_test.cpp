/*
 * Follows a new account from registerUser to completeRegistrationWithPin. The first step only
 * keeps a pending record, in memory and in secure storage under the phone; online, sendOtp and
 * verifyOtp then open the session, and completion turns the record into a profile. A pending
 * record can be restored for 24 hours and is dropped when the attempt is abandoned. Without a
 * backend, duplicates are looked up on the device and completion also fills a local registry.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>

namespace {

// Ends in the normalised form of the phone, the same as kPhone, so records are found however the
// number was typed.
const QString kPendingKey = QStringLiteral("pending_registration_+254700000000");

class RegistrationTest : public BackendAuthTest
{
};

TEST_F(RegistrationTest, RecordIsKeptInMemoryAndSecureStorage)
{
    // The name comes with blanks around it and the phone in a local spelling: the record must hold
    // the trimmed name and be filed under kPhone.
    EXPECT_EQ(runTask(state().registerUser(QStringLiteral("12345678"), QStringLiteral("National ID"),
                                           QStringLiteral("  Amina "), QStringLiteral("0700 000 000"))),
              std::nullopt);
    ASSERT_TRUE(state().pendingRegistrations.contains(kPhone));
    const PendingRegistration record = state().pendingRegistrations.value(kPhone);
    EXPECT_EQ(record.name, QStringLiteral("Amina"));
    EXPECT_EQ(record.createdAt, clock().nowUtc().toString(Qt::ISODateWithMs));
    EXPECT_TRUE(record.createdAt.endsWith(QLatin1Char('Z')));
    const QString stored = m_auth.secure().values().value(kPendingKey);
    // The text is compared as a whole, so the order of the members counts. A plain QJsonObject
    // would write its keys sorted, with createdAt first.
    EXPECT_EQ(stored, QStringLiteral("{\"name\":\"Amina\",\"idType\":\"National ID\",\"idNumber\":\"12345678\","
                                     "\"createdAt\":\"%1\"}")
                          .arg(record.createdAt));
    EXPECT_TRUE(state().sessionPhone.isEmpty()) << "the code request sets the session phone, not this step";
}

TEST_F(RegistrationTest, OfflineWithBackendRefusesAtOnce)
{
    // The phone is already taken on the device, which shows that the connection is checked before
    // any duplicate: the answer is the offline message.
    runTask(store().saveFarmerProfile(makeProfile(kPhone)));
    state().isOnline = false;
    EXPECT_EQ(runTask(state().registerUser(QStringLiteral("1"), QStringLiteral("National ID"), QStringLiteral("A"), kPhone)),
              QStringLiteral("Internet connection is required to create a new account. Please check your connection "
                             "and try again."));
    EXPECT_TRUE(state().pendingRegistrations.isEmpty());
}

// The age counts back from the test clock, so a negative one puts createdAt in the future.
struct WindowCase {
    const char *name;
    std::optional<qint64> ageSeconds; // nullopt: "createdAt" is not a date
    bool restored;
};

class PendingWindowTest : public BackendAuthTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(PendingWindowTest, RestoresOnlyWithin24Hours)
{
    const WindowCase &c = GetParam();
    signInToBackend(kPhone);
    PendingRegistration record{QStringLiteral("Amina"), QStringLiteral("National ID"), QStringLiteral("12345678"),
                               c.ageSeconds ? clock().nowUtc().addSecs(-*c.ageSeconds).toString(Qt::ISODateWithMs)
                                            : QStringLiteral("yesterday")};
    // Written straight to secure storage and not through registerUser, so memory starts empty, as
    // it would after a restart of the app.
    runTask(m_auth.secure().write(kPendingKey, record.toJson()));

    EXPECT_EQ(runTask(state().restorePendingRegistrationForCurrentSession()), c.restored) << c.name;
    EXPECT_EQ(state().pendingRegistrations.contains(kPhone), c.restored);
    EXPECT_EQ(m_auth.secure().values().contains(kPendingKey), c.restored) << "an expired record is deleted";
    if (c.restored) {
        // Compares the whole record, so each field has to survive the way through JSON and back.
        EXPECT_EQ(state().pendingRegistrations.value(kPhone), record);
        EXPECT_EQ(state().sessionPhone, kPhone);
    }
}

// The limit is inclusive: 24 * 3600 = 86400 seconds is still restored and 86401 is not. A time in
// the future counts as recent, and an unreadable one as expired. The case names serve as test
// names unchanged and so must be plain letters and digits.
INSTANTIATE_TEST_SUITE_P(Window, PendingWindowTest,
                         ::testing::Values(WindowCase{"23h59m", 23 * 3600 + 59 * 60, true},
                                           WindowCase{"exactly24h", 24 * 3600, true},
                                           WindowCase{"24h1s", 24 * 3600 + 1, false},
                                           WindowCase{"future", -3600, true},
                                           WindowCase{"notADate", std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegistrationTest, RestoreNeedsTheSessionOfThatPhone)
{
    // The same broken record is met twice, first without a session and then with one. Only the
    // second call may touch it, since the session tells whose record to look for.
    runTask(m_auth.secure().write(kPendingKey, QStringLiteral("{not json")));
    EXPECT_FALSE(runTask(state().restorePendingRegistrationForCurrentSession())) << "no backend session";
    EXPECT_TRUE(m_auth.secure().values().contains(kPendingKey)) << "neither restored nor deleted";
    signInToBackend(kPhone);
    EXPECT_FALSE(runTask(state().restorePendingRegistrationForCurrentSession()));
    EXPECT_FALSE(m_auth.secure().values().contains(kPendingKey)) << "undecodable: treated as expired";
}

// A session alone still means a new account. Only a profile row linked to that session turns the
// path into adding a role.
TEST_F(RegistrationTest, PathFollowsTheLinkedProfile)
{
    EXPECT_EQ(runTask(state().resolveRegistrationPath()), RegistrationPath::newAccount) << "no session";
    signInToBackend(kPhone);
    EXPECT_EQ(runTask(state().resolveRegistrationPath()), RegistrationPath::newAccount);
    QJsonObject row;
    row.insert(QStringLiteral("auth_user_id"), QStringLiteral("user-1"));
    row.insert(QStringLiteral("phone"), kPhone);
    m_backend.table(QStringLiteral("profiles")).insert(row);
    EXPECT_EQ(runTask(state().resolveRegistrationPath()), RegistrationPath::addRole);
    EXPECT_EQ(toString(RegistrationPath::addRole), QStringLiteral("RegistrationPath.addRole"));
}

TEST_F(RegistrationTest, CompletionOnlineUpsertsTheProfileWithoutThePin)
{
    // Completion upserts by phone, so the fake table needs this key to recognise a row for the
    // same account.
    m_backend.table(QStringLiteral("profiles")).setKey({QStringLiteral("phone")});
    ASSERT_EQ(runTask(state().registerUser(QStringLiteral("12345678"), QStringLiteral("National ID"),
                                           QStringLiteral("Amina"), kPhone)),
              std::nullopt);
    // The order is required: this step sets the session phone, and the code check after it opens
    // the session that completion relies on.
    ASSERT_EQ(runTask(state().sendOtp(kPhone)), std::nullopt);
    ASSERT_TRUE(runTask(state().verifyOtp(m_backend.otpCode())));

    // The second argument is the choice for biometrics, which is checked in the state below.
    EXPECT_EQ(runTask(state().completeRegistrationWithPin(QStringLiteral("4826"), true)), std::nullopt);

    EXPECT_TRUE(state().isAuthenticated);
    EXPECT_EQ(state().sessionName, QStringLiteral("Amina"));
    EXPECT_EQ(state().pinHash, AppState::hashPin(QStringLiteral("4826"), state().pinSalt));
    EXPECT_TRUE(state().pinSalt.endsWith(QStringLiteral("_+254700000000")));
    EXPECT_TRUE(state().isBiometricEnabled);
    const QList<QJsonObject> &rows = m_backend.table(QStringLiteral("profiles")).rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("kyc_status").toString(), QStringLiteral("Draft"));
    // Read with -1 as the default, so a missing counter would fail and not pass as zero.
    EXPECT_EQ(rows[0].value("failed_pin_attempts").toInt(-1), 0);
    EXPECT_EQ(rows[0].value("pin_hash").toString(), state().pinHash);
    EXPECT_FALSE(rows[0].contains(QStringLiteral("pin")));
    const QByteArray body = m_backend.requestsTo(QStringLiteral("/rest/v1/profiles")).value(0).body;
    EXPECT_FALSE(body.contains("4826")) << "the PIN itself never leaves the device";

    const auto &secure = m_auth.secure().values();
    EXPECT_EQ(secure.value(QStringLiteral("session_authenticated")), QStringLiteral("true"));
    EXPECT_FALSE(secure.contains(QStringLiteral("last_remembered_phone"))) << "remembered at the first PIN sign-in";
    EXPECT_FALSE(secure.contains(kPendingKey));
    // Differs from completion without a backend, which records the phone and the name there.
    EXPECT_TRUE(state().deviceRegistry.isEmpty()) << "an online completion leaves the registry alone";
}

class LocalRegistrationTest : public LocalAuthTest
{
};

TEST_F(LocalRegistrationTest, DuplicatesAreRefusedOnTheDevice)
{
    runTask(store().saveFarmerProfile(makeProfile(QStringLiteral("+254711111111"), QStringLiteral("ID-9"))));
    struct Case {
        const char *phone;
        const char *idNumber;
        std::optional<QString> expected;
    };
    // Phones are compared after normalisation, ID numbers character by character. "ID-9" is
    // refused, while "ID-9 " with a trailing blank and "id-9" in lower case pass as new.
    const std::vector<Case> cases{
        {"0711111111", "new", QStringLiteral("This phone number is already registered. Please log in instead.")},
        {"0722222222", "ID-9", QStringLiteral("This ID number is already registered. Please log in instead.")},
        {"0722222222", "ID-9 ", std::nullopt},
        {"0733333333", "id-9", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(state().registerUser(QString::fromUtf8(c.idNumber), QStringLiteral("National ID"),
                                               QStringLiteral("A"), QString::fromUtf8(c.phone))),
                  c.expected)
            << c.phone << " " << c.idNumber;
    }
    // No profile is stored for this number; an entry in the registry is enough to refuse it.
    state().deviceRegistry.insert(QStringLiteral("+254744444444"), QStringLiteral("B"));
    EXPECT_EQ(runTask(state().registerUser(QStringLiteral("x"), QStringLiteral("National ID"), QStringLiteral("A"),
                                           QStringLiteral("0744444444"))),
              QStringLiteral("This phone number is already registered. Please log in instead."));
}

TEST_F(LocalRegistrationTest, CompletionOfflineWritesTheRegistry)
{
    // With no pending record there is nothing to complete, whatever the PIN.
    EXPECT_EQ(runTask(state().completeRegistrationWithPin(QStringLiteral("1234"), false)),
              QStringLiteral("Registration session expired. Please start over."));
    ASSERT_EQ(runTask(state().registerUser(QStringLiteral("12345678"), QStringLiteral("National ID"),
                                           QStringLiteral("Amina"), kPhone)),
              std::nullopt);
    // No code is requested in this test, so the session phone, which that request would set, is
    // put in by hand.
    state().sessionPhone = kPhone;
    EXPECT_EQ(runTask(state().completeRegistrationWithPin(QStringLiteral("1234"), false)), std::nullopt);
    EXPECT_EQ(state().deviceRegistry.value(kPhone), QStringLiteral("Amina"));
    // The registry is kept in the preferences as one list of phones plus one name entry for each
    // phone.
    EXPECT_EQ(m_auth.prefs().stringList(QStringLiteral("registry_phones")), QStringList{kPhone});
    EXPECT_EQ(m_auth.prefs().string(QStringLiteral("registry_name_+254700000000")), QStringLiteral("Amina"));
    EXPECT_TRUE(state().isAuthenticated);

    // The account now signs in offline with its PIN.
    state().isAuthenticated = false;
    EXPECT_EQ(runTask(state().loginWithPin(QStringLiteral("0700000000"), QStringLiteral("1234"))), std::nullopt);
}

TEST_F(RegistrationTest, AbandoningDropsTheRecordAndTheSession)
{
    ASSERT_EQ(runTask(state().registerUser(QStringLiteral("1"), QStringLiteral("National ID"), QStringLiteral("A"), kPhone)),
              std::nullopt);
    ASSERT_EQ(runTask(state().sendOtp(kPhone)), std::nullopt);
    ASSERT_TRUE(runTask(state().verifyOtp(m_backend.otpCode())));
    // The listener must be attached before the attempt is abandoned, or the sign-out would pass
    // unnoticed and the last two checks would prove nothing.
    state().listenForAuthStateChanges();

    runTask(state().abandonRegistrationAttempt());
    // Lets queued notifications arrive before the checks, so that a sign-out event delivered late
    // is also taken into account.
    QCoreApplication::processEvents();

    EXPECT_TRUE(state().sessionPhone.isEmpty());
    EXPECT_TRUE(state().pendingRegistrations.isEmpty());
    EXPECT_FALSE(m_auth.secure().values().contains(kPendingKey));
    EXPECT_FALSE(state().hasBackendSession());
    EXPECT_FALSE(state().sessionRecoveryRequired) << "our own sign-out is expected";
    // Back at zero, the sign-out that was announced has been matched with the one that came. A
    // count left over would still be waiting for another.
    EXPECT_EQ(state().expectedSignOuts, 0);
}

} // namespace
