/*
 * Checks how a PIN is hashed, how it is matched with a stored profile and how it is verified for
 * the current session. The expected hashes are computed here from Qt primitives and not by the
 * app, so a change to the pepper, the iteration count or the order of the joined parts shows up;
 * such a change would make hashes already stored stop matching. The session check is run against a
 * backend procedure with prepared replies and then against the local store, where the same call
 * reads the saved profile.
 */
#include "auth_fixture.h"
#include "services/app_state.h"

#include "platform/build_settings.h"

#include "platform/clock.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMessageAuthenticationCode>

namespace {

// PBKDF2-HMAC-SHA256 written out from RFC 8018, one block (dkLen 32).
QByteArray pbkdf2Block(const QByteArray &password, const QByteArray &salt, int iterations)
{
    // The four bytes are the block number 1 in big-endian order, which PBKDF2 appends to the salt.
    // Their length is passed explicitly because the literal begins with zero bytes and would
    // otherwise end at the first one. Qt takes the message first and the key second, so the
    // password is the second argument.
    QByteArray u = QMessageAuthenticationCode::hash(salt + QByteArray("\x00\x00\x00\x01", 4), password,
                                                    QCryptographicHash::Sha256);
    // u carries the latest round and t gathers the XOR of all of them. The first round is already
    // done above, so the loop starts at 1, and with one iteration t is returned as it stands.
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        u = QMessageAuthenticationCode::hash(u, password, QCryptographicHash::Sha256);
        for (int b = 0; b < t.size(); ++b)
            t[b] = static_cast<char>(t[b] ^ u[b]);
    }
    return t;
}

// Ties the helper to a value from outside this program. With one iteration the result depends on
// the salt block and on which argument is the key, as the loop is not entered.
TEST(PinHash, ReferencePbkdf2MatchesThePublishedVector)
{
    // RFC 7914 section 11 (PBKDF2-HMAC-SHA256, P "passwd", S "salt", c 1), first 32 bytes.
    EXPECT_EQ(pbkdf2Block("passwd", "salt", 1).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"));
}

// The pepper is appended to the PIN and the salt is passed separately. 10000 rounds give 32 bytes,
// hence 64 hex digits, and the case matters because hashes are compared as text.
TEST(PinHash, CurrentFormIsPbkdf2OfPinAndPepper)
{
    // Checked first because the expected values below spell the pepper out: an environment that
    // overrides it is then reported here by name and not just as a hash mismatch.
    EXPECT_EQ(BuildSettings::pinPepper(), QStringLiteral(":wovelinq_key_r7x")) << "the built-in default";
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("1234"), QStringLiteral("1700000000000000_+254700000000")},
        {QStringLiteral("0000"), QStringLiteral("1_+254711111111")},
        {QStringLiteral("9876"), QString()},
    };
    for (const auto &[pin, salt] : cases) {
        const QString hash = AppState::hashPin(pin, salt);
        const QByteArray expected =
            pbkdf2Block((pin + QStringLiteral(":wovelinq_key_r7x")).toUtf8(), salt.toUtf8(), 10000).toHex();
        EXPECT_EQ(hash, QString::fromLatin1(expected)) << pin.toStdString();
        EXPECT_EQ(hash.size(), 64);
        EXPECT_EQ(hash, hash.toLower());
    }
    // The same PIN under two salts must differ, so equal PINs of two accounts cannot be recognised
    // by equal hashes.
    EXPECT_NE(AppState::hashPin(QStringLiteral("1234"), QStringLiteral("a")),
              AppState::hashPin(QStringLiteral("1234"), QStringLiteral("b")));
}

// Here everything is joined into one text and hashed once: PIN, colon, salt, pepper. The second
// colon in the expected text belongs to the pepper itself.
TEST(PinHash, LegacyFormIsSha256OfPinColonSaltPepper)
{
    EXPECT_EQ(BuildSettings::legacyPinPepper(), QStringLiteral(":wovelinq_mark_r3k"));
    const QString salt = QStringLiteral("1700000000000000_+254700000000");
    const QByteArray expected =
        QCryptographicHash::hash(QByteArray("1234:1700000000000000_+254700000000:wovelinq_mark_r3k"),
                                 QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(AppState::legacyHashPin(QStringLiteral("1234"), salt), QString::fromLatin1(expected));
}

TEST(PinHash, PeppersComeFromTheBuildSettings)
{
    const QString salt = QStringLiteral("5_+254700000000");
    const QString builtIn = AppState::legacyHashPin(QStringLiteral("1234"), salt);
    // The variable applies to the whole process, so it has to be unset before another test makes a
    // legacy hash. The final comparison shows that the setting is read again on each call and not
    // kept from the first.
    qputenv("KAVENDU_LEGACY_PIN_PEPPER", ":other");
    EXPECT_EQ(BuildSettings::legacyPinPepper(), QStringLiteral(":other")) << "the environment overrides the setting";
    qunsetenv("KAVENDU_LEGACY_PIN_PEPPER");
    EXPECT_EQ(AppState::legacyHashPin(QStringLiteral("1234"), salt), builtIn);
}

// The result names the stored form that fitted, not just whether the PIN was right. The salt
// decides which forms count: with one, the typed PIN is hashed and compared with the stored hash
// in the current and legacy forms; without one, only the plain stored PIN is compared, even if a
// hash is present.
TEST(PinMatch, FollowsTheStoredForm)
{
    const QString salt = QStringLiteral("1700000000000000_+254700000000");
    struct Case {
        const char *name;
        QString storedPin, storedSalt, storedHash, typed;
        AppState::PinMatch expected;
    };
    const std::vector<Case> cases{
        {"current hash", {}, salt, AppState::hashPin(QStringLiteral("1234"), salt), QStringLiteral("1234"),
         AppState::PinMatch::current},
        {"legacy hash", {}, salt, AppState::legacyHashPin(QStringLiteral("1234"), salt), QStringLiteral("1234"),
         AppState::PinMatch::legacy},
        {"wrong pin", {}, salt, AppState::hashPin(QStringLiteral("1234"), salt), QStringLiteral("4321"),
         AppState::PinMatch::none},
        {"no salt: the plain pin decides even with a hash", QStringLiteral("5555"), {},
         AppState::hashPin(QStringLiteral("1234"), salt), QStringLiteral("5555"), AppState::PinMatch::plain},
        {"no salt: the hashed pin is not accepted", QStringLiteral("5555"), {},
         AppState::hashPin(QStringLiteral("1234"), salt), QStringLiteral("1234"), AppState::PinMatch::none},
        {"empty plain pin matches only an empty pin", {}, {}, {}, QString(), AppState::PinMatch::plain},
        {"empty plain pin refuses a typed pin", {}, {}, {}, QStringLiteral("0000"), AppState::PinMatch::none},
    };
    for (const Case &c : cases) {
        // A fresh profile for each row keeps the fields of one case from leaking into the next.
        FarmerProfile p = makeProfile(QStringLiteral("+254700000000"));
        p.pin = c.storedPin;
        p.salt = c.storedSalt;
        p.pinHash = c.storedHash;
        EXPECT_EQ(AppState::matchPin(p, c.typed), c.expected) << c.name;
    }
}

// The time makes salts of one phone differ from one moment to another, and the phone separates
// accounts that set a PIN at the same moment.
TEST(PinSalt, IsMicrosecondsUnderscorePhone)
{
    const QString salt = AppState::makePinSalt(QStringLiteral("+254700000000"));
    const QStringList parts = salt.split(QLatin1Char('_'));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[1], QStringLiteral("+254700000000"));
    // The clock counts milliseconds, so the microsecond part is that value times 1000. Exact
    // equality needs both readings to fall in the same millisecond.
    EXPECT_EQ(parts[0].toLongLong(), Clock::current().msecsSinceEpoch() * 1000);
}

// Signs in and sets the same number as session phone, so that the PIN check reaches the procedure;
// a test then chooses the reply.
class VerifyPinOnlineTest : public BackendAuthTest
{
protected:
    void SetUp() override
    {
        BackendAuthTest::SetUp();
        signInToBackend(QStringLiteral("+254700000000"));
        state().sessionPhone = QStringLiteral("+254700000000");
    }
    // The reply is captured by value because the handler runs after this function has returned.
    // Calling it again replaces the earlier answer, which the table test relies on for its rows.
    void replyWith(const QJsonObject &reply)
    {
        m_backend.onRpc(QStringLiteral("verify_current_account_pin"), [reply, this](const QJsonObject &params) {
            m_lastParams = params;
            return FakeReply::json(200, reply);
        });
    }
    QJsonObject m_lastParams;
};

TEST_F(VerifyPinOnlineTest, TurnsTheProcedureReplyIntoMessages)
{
    struct Case {
        QJsonObject reply;
        std::optional<QString> expected;
    };
    // Seconds are rounded up to minutes: 61 gives 2, while 60 gives 1. A locked reply without a
    // usable wait, including -30 and 2e11, falls back to 15 minutes. Remaining attempts are
    // mentioned only when above zero, so 0 reads like a missing count, and an empty reply is a
    // wrong PIN and not a failure.
    const std::vector<Case> cases{
        {QJsonObject{{"verified", true}}, std::nullopt},
        {QJsonObject{{"verified", false}, {"locked", true}},
         QStringLiteral("Account is temporarily locked. Try again in 15 minute(s).")},
        {QJsonObject{{"locked", true}, {"retry_after_seconds", 61}},
         QStringLiteral("Account is temporarily locked. Try again in 2 minute(s).")},
        {QJsonObject{{"locked", true}, {"retry_after_seconds", 60}},
         QStringLiteral("Account is temporarily locked. Try again in 1 minute(s).")},
        // Waits no whole number of seconds can hold read as absent: the default wait.
        {QJsonObject{{"locked", true}, {"retry_after_seconds", 1e19}},
         QStringLiteral("Account is temporarily locked. Try again in 15 minute(s).")},
        {QJsonObject{{"locked", true}, {"retry_after_seconds", 1e300}},
         QStringLiteral("Account is temporarily locked. Try again in 15 minute(s).")},
        {QJsonObject{{"locked", true}, {"retry_after_seconds", -30}},
         QStringLiteral("Account is temporarily locked. Try again in 15 minute(s).")},
        {QJsonObject{{"locked", true}, {"retry_after_seconds", 2e11}},
         QStringLiteral("Account is temporarily locked. Try again in 15 minute(s).")},
        {QJsonObject{{"verified", false}, {"attempts_remaining", 3}},
         QStringLiteral("Incorrect PIN. Attempts remaining: 3.")},
        {QJsonObject{{"attempts_remaining", 0}}, QStringLiteral("Incorrect PIN.")},
        {QJsonObject{}, QStringLiteral("Incorrect PIN.")},
    };
    for (const Case &c : cases) {
        replyWith(c.reply);
        EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))), c.expected)
            << QJsonDocument(c.reply).toJson().toStdString();
    }
    // The PIN is the only parameter: no phone is sent, so the account has to follow from the
    // signed-in session.
    EXPECT_EQ(m_lastParams, (QJsonObject{{"p_pin", "1234"}}));
}

TEST_F(VerifyPinOnlineTest, FailuresAndMissingSessions)
{
    // A reply that would verify the PIN is installed first, so the two error messages that follow
    // can only come from the injected faults.
    replyWith(QJsonObject{{"verified", true}});
    m_backend.failNext(FakeReply::dropped(), QStringLiteral("/rest/v1/rpc/"), 3); // the transport retries a drop
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))),
              QStringLiteral("Unable to verify your PIN online. Please check your connection."));
    // Removes what may be left of the drops, so that the next call meets the 500 answer and
    // nothing else.
    m_backend.clearFaults();
    // The server did answer this time, so the message leaves out the hint about the connection
    // that a dropped request gets.
    m_backend.failNext(FakeReply::json(500, QJsonObject{{"message", "boom"}}), QStringLiteral("/rest/v1/rpc/"));
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))),
              QStringLiteral("Unable to verify your PIN. Please try again."));
    m_backend.clearFaults();
    // A reply that is not a map cannot be read: a failure, not a wrong PIN.
    m_backend.onRpc(QStringLiteral("verify_current_account_pin"),
                    [](const QJsonObject &) { return FakeReply::json(200, QJsonArray{QJsonObject{{"verified", true}}}); });
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))),
              QStringLiteral("Unable to verify your PIN. Please try again."));

    // The backend sign-in still belongs to +254700000000, so changing the session phone alone is
    // enough to make the two disagree.
    state().sessionPhone = QStringLiteral("+254799999999");
    m_backend.clearRequests();
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))),
              QStringLiteral("Sign in again before continuing."));
    EXPECT_EQ(requestCount(QStringLiteral("/rest/v1/rpc/")), 0) << "no phone session: the backend is not asked";
}

class VerifyPinLocalTest : public LocalAuthTest
{
};

// The first call comes before the profile is saved, which separates an unknown account from a
// wrong PIN.
TEST_F(VerifyPinLocalTest, ChecksTheLocalProfileWithoutCounting)
{
    state().sessionPhone = QStringLiteral("+254700000000");
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))),
              QStringLiteral("No registered account found for this session."));
    runTask(store().saveFarmerProfile(profileWithPin(QStringLiteral("+254700000000"), QStringLiteral("1234"))));
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("1234"))), std::nullopt);
    EXPECT_EQ(runTask(state().verifyPinForCurrentSession(QStringLiteral("9999"))),
              QStringLiteral("Incorrect PIN. Please try again."));
    // Read from the store again after the wrong PIN, so that a count written by the check would be
    // seen here.
    const std::optional<FarmerProfile> after = runTask(store().getFarmerProfile(QStringLiteral("+254700000000")));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->failedPinAttempts, 0) << "the session check counts nothing";
}

} // namespace
